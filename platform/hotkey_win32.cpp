#include "hotkey_win32.h"

#include <windows.h>

// The header spells the flags out to stay free of <windows.h>.
static_assert(hotkey::ModAlt == MOD_ALT, "MOD_ALT");
static_assert(hotkey::ModControl == MOD_CONTROL, "MOD_CONTROL");
static_assert(hotkey::ModShift == MOD_SHIFT, "MOD_SHIFT");
static_assert(hotkey::ModWin == MOD_WIN, "MOD_WIN");

namespace hotkey {

int hotkeyId(unsigned vk, unsigned mods)
{
    if (vk == 0 || vk > 0xFE || (mods & ~ModAll) != 0)
        return -1;
    // Modifiers above the key code: no two combinations share an id, which
    // a plain mods ^ vk would not give (Ctrl+D and F would both be 0x46).
    // The largest id, 0x0FFE, stays well below MaxId.
    return static_cast<int>(mods << 8 | vk);
}

bool registerHotkey(unsigned vk, unsigned mods)
{
    const int id = hotkeyId(vk, mods);
    if (id < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // No MOD_NOREPEAT: Windows Vista and older refuse the flag, and a held
    // combination is to repeat like any held key.
    return RegisterHotKey(nullptr, id, mods, vk) != FALSE;
}

bool unregisterHotkey(unsigned vk, unsigned mods)
{
    const int id = hotkeyId(vk, mods);
    if (id < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return UnregisterHotKey(nullptr, id) != FALSE;
}

bool decodeHotkeyMessage(const tagMSG &msg, unsigned *vk, unsigned *mods)
{
    if (msg.message != WM_HOTKEY)
        return false;
    // lParam: modifiers in the low word, key code in the high word.
    const auto bits = static_cast<DWORD>(msg.lParam);
    *vk = HIWORD(bits);
    *mods = LOWORD(bits);
    return true;
}

} // namespace hotkey
