// The Windows backend: the four calls go straight to the system, but for
// the release of Ctrl, which lets go of the right Ctrl as well.
#include "keyinput.h"

#include <windows.h>

// keyinput.h spells these out to stay free of <windows.h>.
static_assert(keyinput::VkControl == VK_CONTROL, "VK_CONTROL");
static_assert(keyinput::KeyEventKeyUp == KEYEVENTF_KEYUP, "KEYEVENTF_KEYUP");
static_assert(keyinput::MapVkToVsc == MAPVK_VK_TO_VSC, "MAPVK_VK_TO_VSC");

namespace keyinput {

namespace {

class WindowsBackend final : public Backend
{
public:
    unsigned mapVirtualKey(unsigned code, unsigned mapType) override
    {
        return MapVirtualKeyW(code, mapType);
    }

    void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                    std::uintptr_t extraInfo) override
    {
        keybd_event(vk, scan, flags, extraInfo);
        // A plain VK_CONTROL release lets go of the left Ctrl only. A player
        // who pressed the hotkey with the right one still holds it: every
        // letter typed next would carry Ctrl, and the last one fire the
        // hotkey again. So the right Ctrl is released too where it is down,
        // as its own key sends it: VK_RCONTROL with the extended-key flag
        // (Wine goes by the flag alone, hooks see the vk).
        constexpr DWORD sideFlags = KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY;
        if (vk == VK_CONTROL && (flags & sideFlags) == KEYEVENTF_KEYUP
            && (GetAsyncKeyState(VK_RCONTROL) & 0x8000) != 0) {
            const auto rightScan = static_cast<BYTE>(MapVirtualKeyW(VK_RCONTROL, MAPVK_VK_TO_VSC));
            keybd_event(VK_RCONTROL, rightScan, sideFlags, extraInfo);
        }
    }

    void sleep(unsigned milliseconds) override { Sleep(milliseconds); }

    // keybd_event has handed each stroke to the system already.
    void flush() override {}
};

} // namespace

Backend &platformBackend()
{
    static WindowsBackend backend;
    return backend;
}

} // namespace keyinput
