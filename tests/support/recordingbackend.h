// A key-stroke backend that records every call instead of typing, so the
// macros can be checked without any X server.
#pragma once

#include "keyinput.h"

#include <string>
#include <vector>

struct RecordedCall
{
    enum Kind { Lookup, Key, Sleep, Flush } kind;
    unsigned vk = 0;       // Lookup, Key
    unsigned scan = 0;     // Key
    unsigned flags = 0;    // Key
    unsigned long long extra = 0; // Key
    unsigned mapType = 0;  // Lookup
    unsigned ms = 0;       // Sleep
};

class RecordingBackend : public keyinput::Backend
{
public:
    std::vector<RecordedCall> calls;
    // Each look-up answers differently (and above 8 bits), so a test can tell
    // whether a stroke used its own fresh look-up and kept only the low byte.
    unsigned lookups = 0;

    static unsigned answer(unsigned vk, unsigned serial) { return 0x1200 + vk + 3 * serial; }

    unsigned mapVirtualKey(unsigned code, unsigned mapType) override
    {
        RecordedCall c{RecordedCall::Lookup};
        c.vk = code;
        c.mapType = mapType;
        calls.push_back(c);
        return answer(code, lookups++);
    }
    void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override
    {
        RecordedCall c{RecordedCall::Key};
        c.vk = vk;
        c.scan = scan;
        c.flags = flags;
        c.extra = extra;
        calls.push_back(c);
    }
    void sleep(unsigned ms) override
    {
        RecordedCall c{RecordedCall::Sleep};
        c.ms = ms;
        calls.push_back(c);
    }
    void flush() override { calls.push_back(RecordedCall{RecordedCall::Flush}); }

    // The key events in a compact form: "^c" Ctrl up, a letter for a tap
    // (press immediately followed by release), "|" for a 200 ms pause.
    // Anything irregular shows up as "?".
    std::string keys() const
    {
        std::string out;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const RecordedCall &c = calls[i];
            if (c.kind == RecordedCall::Sleep) {
                out += c.ms == 200 ? "|" : "?";
            } else if (c.kind == RecordedCall::Key) {
                if (c.vk == keyinput::VkControl && c.flags == keyinput::KeyEventKeyUp) {
                    out += "^c";
                } else if (c.flags == 0) {
                    // A tap: the release must be the next key event.
                    std::size_t j = i + 1;
                    while (j < calls.size() && calls[j].kind == RecordedCall::Lookup)
                        ++j;
                    if (j < calls.size() && calls[j].kind == RecordedCall::Key && calls[j].vk == c.vk
                        && calls[j].flags == keyinput::KeyEventKeyUp) {
                        out += char(c.vk);
                        i = j;
                    } else {
                        out += "?";
                    }
                } else {
                    out += "?";
                }
            }
        }
        return out;
    }
};
