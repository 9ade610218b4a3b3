// System-wide hotkeys on Windows: thin wrappers of RegisterHotKey and
// UnregisterHotKey for the calling thread, and the reading of the WM_HOTKEY
// message they cause. Free of Qt, and of <windows.h> in this header, so the
// Qt side never sees Win32 macros and the layer can be tested on its own.
#pragma once

struct tagMSG; // MSG of <windows.h>

namespace hotkey {

// The MOD_* modifier flags of RegisterHotKey and of WM_HOTKEY's lParam.
constexpr unsigned ModAlt = 0x0001;     // MOD_ALT
constexpr unsigned ModControl = 0x0002; // MOD_CONTROL
constexpr unsigned ModShift = 0x0004;   // MOD_SHIFT
constexpr unsigned ModWin = 0x0008;     // MOD_WIN
constexpr unsigned ModAll = ModAlt | ModControl | ModShift | ModWin;

// Range of the ids an application may give RegisterHotKey (shared DLLs take
// 0xC000 and above).
constexpr int MaxId = 0xBFFF;

// The hotkey id of a combination: distinct for distinct combinations and
// within 0..MaxId; -1 when vk is no key code (1..0xFE) or mods has other bits
// than ModAll.
int hotkeyId(unsigned vk, unsigned mods);

// Takes the combination for the calling thread: WM_HOTKEY reaches its queue
// (with no window) each time the combination is pressed, auto-repeat
// included. False when refused; GetLastError() then tells why, e.g.
// ERROR_HOTKEY_ALREADY_REGISTERED when another program holds it.
bool registerHotkey(unsigned vk, unsigned mods);
// Releases a combination taken by registerHotkey on this thread. False when
// refused, e.g. ERROR_HOTKEY_NOT_REGISTERED for one never taken.
bool unregisterHotkey(unsigned vk, unsigned mods);

// Reads a WM_HOTKEY message into its key code and MOD_* flags; false, with
// the outputs untouched, for any other message.
bool decodeHotkeyMessage(const tagMSG &msg, unsigned *vk, unsigned *mods);

} // namespace hotkey
