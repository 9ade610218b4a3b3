// The X server's keyboard as one snapshot: which key carries which keysym,
// and which keys the modifier mapping puts on each modifier. Read through
// xcb-util-keysyms, and free of Qt, so the tool and the tests' own X clients
// read the keyboard the same way.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace x11 {

// The modifier indexes of the core protocol (the bit is 1 << index).
enum Modifier { ShiftIndex = 0, LockIndex, ControlIndex, Mod1Index, Mod2Index, Mod3Index, Mod4Index, Mod5Index };

class Keymap
{
public:
    Keymap();
    ~Keymap();
    Keymap(Keymap &&) noexcept;
    Keymap &operator=(Keymap &&) noexcept;

    // Reads the keyboard and modifier mappings as the server has them now,
    // in one round trip. False, leaving the snapshot empty, when the server
    // answered neither.
    bool load(xcb_connection_t *connection);
    bool isEmpty() const { return !m_symbols; }

    // The key that types the keysym, preferring one where it needs neither
    // Shift nor another group: so under a second layout group the keys stay
    // those of the first, as Windows keeps a virtual key on its key. 0 when
    // no key has it.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const;
    // The keysym in a column of a key's row: 0 unshifted and 1 shifted in
    // the first group, 2 and 3 in the second.
    xcb_keysym_t keysym(xcb_keycode_t keycode, int column) const;
    // The keysym an application reads from a key event: the event state's
    // group (bits 13 and 14) and Shift pick the column.
    xcb_keysym_t keysymForState(xcb_keycode_t keycode, std::uint16_t state) const;
    // A key with no keysym at all; 0 when every key has one.
    xcb_keycode_t unusedKeycode() const;

    // The keys the modifier mapping puts on a modifier.
    std::vector<xcb_keycode_t> modifierKeys(Modifier modifier) const;
    // The bit of the modifier that a keysym's key sets; 0 when none does.
    std::uint16_t modifierMask(xcb_keysym_t keysym) const;

private:
    xcb_keycode_t m_min = 0;
    xcb_keycode_t m_max = 0;
    struct FreeSymbols
    {
        void operator()(xcb_key_symbols_t *symbols) const;
    };
    std::unique_ptr<xcb_key_symbols_t, FreeSymbols> m_symbols;
    int m_keysPerModifier = 0;
    std::vector<xcb_keycode_t> m_modifierKeys;
    std::uint16_t m_modeSwitchMask = 0;
};

} // namespace x11
