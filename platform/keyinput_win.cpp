// The Windows backend: the four calls go straight to the system.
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
