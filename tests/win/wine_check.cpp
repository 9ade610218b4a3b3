// Runs the Windows key-stroke and hotkey layers against a real Win32 (Wine
// on the development machines): a window of ours takes the strokes that the
// macros type through the platform backend, with no Ctrl held and with either
// Ctrl held as after the hotkey, and hotkeys are taken, refused, released and
// pressed as other programs would see them.
//
// Qt-free on purpose: Debian has no Qt for Windows to link against.
//
//   wine_check [--log FILE]          all checks; results to stdout and FILE
//   wine_check --register VK MODS    (child) exit code: 0 when registerHotkey
//                                    succeeded, else GetLastError()
#include "hotkey_win32.h"
#include "keyinput.h"
#include "skilltable.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------- reporting

// A GUI-less run on Windows may have no console: the file keeps the results.
FILE *logFile = nullptr;
int passed = 0;
int failed = 0;

void out(const char *format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (logFile) {
        std::fputs(line, logFile);
        std::fflush(logFile);
    }
}

// The detail says what was seen; it is shown for failures.
bool check(bool ok, const std::string &name, const std::string &detail = std::string())
{
    (ok ? passed : failed)++;
    if (ok || detail.empty())
        out("%s %s\n", ok ? "PASS" : "FAIL", name.c_str());
    else
        out("FAIL %s: %s\n", name.c_str(), detail.c_str());
    return ok;
}

std::string format(const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// ------------------------------------------------------- window and messages

// The Ctrl keys GetKeyState shows down, as bits.
enum CtrlBits : unsigned { CtrlAny = 1, CtrlLeft = 2, CtrlRight = 4 };

unsigned ctrlKeyState()
{
    const auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return (down(VK_CONTROL) ? CtrlAny : 0u) | (down(VK_LCONTROL) ? CtrlLeft : 0u)
           | (down(VK_RCONTROL) ? CtrlRight : 0u);
}

// The same from GetAsyncKeyState: the keyboard as it is now, whatever this
// thread has read of its queue.
unsigned ctrlAsyncState()
{
    const auto down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
    return (down(VK_CONTROL) ? CtrlAny : 0u) | (down(VK_LCONTROL) ? CtrlLeft : 0u)
           | (down(VK_RCONTROL) ? CtrlRight : 0u);
}

std::string ctrlBitsText(unsigned bits)
{
    return format("VK_CONTROL %s, VK_LCONTROL %s, VK_RCONTROL %s", bits & CtrlAny ? "down" : "up",
                  bits & CtrlLeft ? "down" : "up", bits & CtrlRight ? "down" : "up");
}

struct KeyMessage
{
    unsigned vk;
    bool down;
    bool extended;  // bit 24 of lParam: for Ctrl, the right one
    unsigned scan;  // bits 16-23 of lParam
    DWORD time;     // GetMessageTime(): when the stroke was put in
    unsigned ctrl;  // ctrlKeyState() as the window handles the message
};

// Our window and what its thread's queue delivered.
class Receiver
{
public:
    HWND window = nullptr;
    std::vector<KeyMessage> keys;
    std::vector<MSG> hotkeys;

    bool create()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelkWineCheck";
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        if (!RegisterClassW(&wc))
            return false;
        window = CreateWindowExW(0, wc.lpszClassName, L"velk wine check",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        return window != nullptr;
    }

    // Brings the window to the front with the keyboard focus; the strokes of
    // keybd_event go to whichever window has it.
    bool takeFocus()
    {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        SetForegroundWindow(window);
        SetActiveWindow(window);
        SetFocus(window);
        return pumpUntil([this] { return GetForegroundWindow() == window && GetFocus() == window; },
                         5000);
    }

    // Pumps this thread's queue until done() holds or timeoutMs has passed.
    bool pumpUntil(const std::function<bool()> &done, DWORD timeoutMs)
    {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                take(msg);
                DispatchMessageW(&msg);
            }
            if (done())
                return true;
            const ULONGLONG now = GetTickCount64();
            if (now >= end)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(50, end - now)),
                                      QS_ALLINPUT);
        }
    }

    // Pumps until nothing new has come for quietMs (at most maxMs), so that
    // a stroke too many would be seen too.
    void settle(DWORD quietMs, DWORD maxMs)
    {
        std::size_t seen = keys.size() + hotkeys.size();
        ULONGLONG lastChange = GetTickCount64();
        pumpUntil(
            [&] {
                const std::size_t now = keys.size() + hotkeys.size();
                if (now != seen) {
                    seen = now;
                    lastChange = GetTickCount64();
                }
                return GetTickCount64() - lastChange >= quietMs;
            },
            maxMs);
    }

    void clear()
    {
        keys.clear();
        hotkeys.clear();
    }

private:
    void take(const MSG &msg)
    {
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (msg.hwnd == window) {
                const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
                const auto scan = unsigned((DWORD(msg.lParam) >> 16) & 0xFF);
                const bool extended = (DWORD(msg.lParam) >> 24) & 1;
                keys.push_back({unsigned(msg.wParam), down, extended, scan, msg.time, ctrlKeyState()});
            }
            break;
        case WM_HOTKEY:
            hotkeys.push_back(msg);
            break;
        default:
            break;
        }
    }
};

std::string keyName(unsigned vk)
{
    if (vk == VK_CONTROL)
        return "Ctrl";
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, char(vk));
    return format("vk%02X", vk);
}

std::string describe(const std::vector<KeyMessage> &keys)
{
    std::string text;
    for (const KeyMessage &k : keys)
        text += (text.empty() ? "" : " ") + std::string(k.down ? "+" : "-") + keyName(k.vk)
                + (k.extended ? "(ext)" : "");
    return text.empty() ? "(none)" : text;
}

// ------------------------------------------------------------------- macros

struct Stroke
{
    unsigned vk;
    bool down;
    bool extended;
};

// What each macro must type, written out by hand rather than derived from the
// skill table, so a wrong table entry shows too.
struct MacroCase
{
    char skill;
    int build;
    const char *taps; // after the Ctrl release: keys pressed and released in turn
    char finalKey;    // after the pause; 0 for none
};

const MacroCase macroCases[] = {
    {'D', 0, "EEWRWWW", 'D'}, // build 0: extra keys W W W
    {'X', 1, "WWQREEE", 'X'}, // build 1: extra keys E E E
    {'G', 2, "QQER", 0},      // build 2: no extra keys, and G has no final key
    {'V', 1, "QQWRWWW", 'V'}, // V types W W W whatever the build
};

// The Ctrl keys the player still holds when the hotkey's macro starts.
struct CtrlCase
{
    const char *what; // nullptr for none
    bool left;
    bool right;
};

const CtrlCase noCtrlHeld = {nullptr, false, false};

const CtrlCase heldCtrlCases[] = {
    // The macro's one Ctrl release is all there is to type.
    {"left Ctrl held", true, false},
    // The backend lets go of the right Ctrl too, as an extended key.
    {"right Ctrl held", false, true},
    {"both Ctrl keys held", true, true},
};

std::vector<Stroke> expectedStrokes(const MacroCase &m, const CtrlCase &c)
{
    std::vector<Stroke> strokes{{VK_CONTROL, false, false}};
    // Whatever the vk sent, the window hears of either Ctrl as VK_CONTROL.
    if (c.right)
        strokes.push_back({VK_CONTROL, false, true});
    const auto tap = [&](char key) {
        strokes.push_back({unsigned(key), true, false});
        strokes.push_back({unsigned(key), false, false});
    };
    for (const char *key = m.taps; *key; ++key)
        tap(*key);
    if (m.finalKey)
        tap(m.finalKey);
    return strokes;
}

// Presses the case's Ctrl keys as the keyboard driver does (the right one
// as VK_RCONTROL with the extended-key flag) and waits until the window
// has seen them. Lets go of whatever Ctrl is still down when it goes, however
// the check ended, so that no later check starts with Ctrl held.
class CtrlHolder
{
public:
    CtrlHolder(Receiver &receiver, const CtrlCase &c) : m_receiver(receiver)
    {
        if (c.left)
            keybd_event(VK_CONTROL, scan(VK_CONTROL), 0, 0);
        if (c.right)
            keybd_event(VK_RCONTROL, scan(VK_RCONTROL), KEYEVENTF_EXTENDEDKEY, 0);
        const unsigned want = (c.left ? CtrlLeft : 0u) | (c.right ? CtrlRight : 0u);
        m_receiver.pumpUntil([&] { return (ctrlKeyState() & (CtrlLeft | CtrlRight)) == want; }, 5000);
    }

    ~CtrlHolder()
    {
        const unsigned held = ctrlAsyncState();
        if (held & CtrlLeft)
            keybd_event(VK_CONTROL, scan(VK_CONTROL), KEYEVENTF_KEYUP, 0);
        if (held & CtrlRight)
            keybd_event(VK_RCONTROL, scan(VK_RCONTROL), KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
        m_receiver.pumpUntil([] { return ctrlKeyState() == 0; }, 5000);
        m_receiver.clear();
    }

    CtrlHolder(const CtrlHolder &) = delete;
    CtrlHolder &operator=(const CtrlHolder &) = delete;

private:
    static BYTE scan(unsigned vk) { return BYTE(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)); }

    Receiver &m_receiver;
};

// The skill's hotkey, taken for as long as its macro types, as the tool
// holds it; released however the check ends.
class HotkeyHolder
{
public:
    explicit HotkeyHolder(unsigned vk)
        : m_vk(vk), m_held(hotkey::registerHotkey(vk, MOD_CONTROL)), m_error(m_held ? 0 : GetLastError())
    {
    }
    ~HotkeyHolder()
    {
        if (m_held)
            hotkey::unregisterHotkey(m_vk, MOD_CONTROL);
    }
    bool held() const { return m_held; }
    DWORD error() const { return m_error; }

    HotkeyHolder(const HotkeyHolder &) = delete;
    HotkeyHolder &operator=(const HotkeyHolder &) = delete;

private:
    unsigned m_vk;
    bool m_held;
    DWORD m_error;
};

void checkMacro(Receiver &receiver, const MacroCase &m, const CtrlCase &c)
{
    std::string name = format("macro %c build %d", m.skill, m.build);
    if (c.what)
        name += std::string(", ") + c.what;
    const Skill *skill = findSkill(m.skill);
    if (!check(skill != nullptr, name + ": skill exists"))
        return;
    const std::vector<Stroke> expected = expectedStrokes(m, c);

    receiver.clear();
    CtrlHolder ctrl(receiver, c);
    if (c.what) {
        // The backend goes by GetAsyncKeyState; it must tell the sides apart.
        const unsigned held = ctrlAsyncState();
        const unsigned want = CtrlAny | (c.left ? CtrlLeft : 0u) | (c.right ? CtrlRight : 0u);
        if (!check(held == want, name + ": GetAsyncKeyState shows the Ctrl keys held",
                   "pressed " + std::string(c.left ? "left " : "") + (c.right ? "right " : "")
                       + "Ctrl, shows " + ctrlBitsText(held)))
            return;
    }
    receiver.clear();
    HotkeyHolder hotkey(unsigned(m.skill));

    // The macro blocks in its pause, so it runs on a thread of its own while
    // this one takes the window's messages as they come.
    std::atomic<bool> done{false};
    std::thread player([&] {
        playSkill(*skill, m.build, keyinput::platformBackend());
        done = true;
    });
    receiver.pumpUntil([&] { return done && receiver.keys.size() >= expected.size(); }, 15000);
    player.join();
    receiver.settle(300, 3000);

    const std::vector<KeyMessage> &got = receiver.keys;
    std::vector<KeyMessage> want;
    for (const Stroke &s : expected)
        want.push_back({s.vk, s.down, s.extended, 0, 0, 0});
    const bool sameStrokes =
        got.size() == want.size()
        && std::equal(got.begin(), got.end(), want.begin(), [](const KeyMessage &a, const KeyMessage &b) {
               return a.vk == b.vk && a.down == b.down && a.extended == b.extended;
           });
    check(sameStrokes, name + ": keys, directions and order",
          "got [" + describe(got) + "] want [" + describe(want) + "]");

    // Ctrl still down under a letter makes it Ctrl+letter to the game, and
    // the final letter the hotkey again.
    std::vector<KeyMessage> ctrlUnder;
    std::copy_if(got.begin(), got.end(), std::back_inserter(ctrlUnder),
                 [](const KeyMessage &k) { return k.vk != VK_CONTROL && k.ctrl != 0; });
    check(ctrlUnder.empty(), name + ": no Ctrl down as the window handles each letter",
          ctrlUnder.empty() ? std::string()
                            : "Ctrl down under [" + describe(ctrlUnder)
                                  + "], first: " + ctrlBitsText(ctrlUnder.front().ctrl));
    check(hotkey.held() && receiver.hotkeys.empty(),
          name + format(": Ctrl+%c held by us, not fired by the macro", m.skill),
          hotkey.held() ? format("%u WM_HOTKEY", unsigned(receiver.hotkeys.size()))
                        : format("registering Ctrl+%c failed: error %lu", m.skill, hotkey.error()));
    const unsigned after = ctrlAsyncState() | ctrlKeyState();
    check(after == 0, name + ": no Ctrl down afterwards", ctrlBitsText(after));
    if (!sameStrokes)
        return;

    // Each stroke carries the scan code the system's own table gives its key.
    std::string wrongScans;
    for (const KeyMessage &k : got) {
        const unsigned expectedScan = MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC) & 0xFF;
        if (k.scan != expectedScan)
            wrongScans += format(" %s%s scan %02X, MapVirtualKeyW %02X", k.down ? "+" : "-",
                                 keyName(k.vk).c_str(), k.scan, expectedScan);
    }
    check(wrongScans.empty(), name + ": scan codes as MapVirtualKeyW gives them", wrongScans);

    if (m.finalKey) {
        // The game needs the combo to land before the skill key: 200 ms in
        // the macro, checked loosely. Message times are stamped as the strokes
        // come in, so a slow pump does not matter.
        const KeyMessage &lastExtraUp = got[got.size() - 3];
        const KeyMessage &finalDown = got[got.size() - 2];
        const long pause = long(finalDown.time - lastExtraUp.time);
        check(pause >= 150,
              name + format(": pause before the final key (%ld ms, at least 150)", pause),
              format("%ld ms between -%s and +%s", pause, keyName(lastExtraUp.vk).c_str(),
                     keyName(finalDown.vk).c_str()));
    }
}

// ------------------------------------------------------------------ hotkeys

constexpr int ChildRegistered = 0;
constexpr int ChildBadArguments = 0xFFFE;
constexpr int ChildNoError = 0xFFFF;

// The child's side: one registration attempt by another process.
int childRegister(unsigned vk, unsigned mods)
{
    if (hotkey::registerHotkey(vk, mods)) {
        hotkey::unregisterHotkey(vk, mods);
        return ChildRegistered;
    }
    const DWORD error = GetLastError();
    return error ? int(error) : ChildNoError;
}

// Starts this program again to register a combination; its exit code, or -1
// when it could not be run.
long registerInChild(unsigned vk, unsigned mods)
{
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH))
        return -1;
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --register "
                               + std::to_wstring(vk) + L" " + std::to_wstring(mods);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    else
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return long(code);
}

std::string childResult(long code)
{
    switch (code) {
    case ChildRegistered: return "registered";
    case -1: return "could not be run";
    case ERROR_HOTKEY_ALREADY_REGISTERED: return "ERROR_HOTKEY_ALREADY_REGISTERED";
    case ChildNoError: return "refused without an error code";
    default: return format("error %ld", code);
    }
}

void pressCtrlD()
{
    const auto scan = [](unsigned vk) { return BYTE(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)); };
    keybd_event(VK_CONTROL, scan(VK_CONTROL), 0, 0);
    keybd_event('D', scan('D'), 0, 0);
    keybd_event('D', scan('D'), KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, scan(VK_CONTROL), KEYEVENTF_KEYUP, 0);
}

void checkHotkeyIds()
{
    // Every combination the layer accepts has an id of its own in range.
    std::vector<bool> taken(hotkey::MaxId + 1, false);
    std::string trouble;
    for (unsigned mods = 0; mods <= hotkey::ModAll && trouble.empty(); ++mods) {
        for (unsigned vk = 1; vk <= 0xFE; ++vk) {
            const int id = hotkey::hotkeyId(vk, mods);
            if (id < 0 || id > hotkey::MaxId) {
                trouble = format("vk %02X mods %X: id %d out of range", vk, mods, id);
                break;
            }
            if (taken[std::size_t(id)]) {
                trouble = format("vk %02X mods %X: id %04X given twice", vk, mods, id);
                break;
            }
            taken[std::size_t(id)] = true;
        }
    }
    check(trouble.empty(), "hotkey ids distinct and within 0..0xBFFF", trouble);

    // What is no combination is refused before the system is asked.
    struct Invalid
    {
        const char *what;
        unsigned vk;
        unsigned mods;
    };
    const Invalid invalid[] = {
        {"no key", 0, MOD_CONTROL},
        {"key code 0xFF", 0xFF, MOD_CONTROL},
        {"key code above a byte", 0x144, MOD_CONTROL},
        {"MOD_NOREPEAT", 'D', MOD_CONTROL | 0x4000},
        {"unknown modifier bit", 'D', 0x10},
    };
    for (const Invalid &i : invalid) {
        const int id = hotkey::hotkeyId(i.vk, i.mods);
        SetLastError(0);
        const bool registered = hotkey::registerHotkey(i.vk, i.mods);
        const DWORD error = GetLastError();
        check(id == -1 && !registered && error == ERROR_INVALID_PARAMETER,
              std::string("invalid combination refused: ") + i.what,
              format("id %d, register %d, error %lu", id, int(registered), error));
    }
}

void checkDecode()
{
    struct Case
    {
        const char *what;
        UINT message;
        LPARAM lParam;
        bool isHotkey;
        unsigned vk;
        unsigned mods;
    };
    const Case cases[] = {
        {"Ctrl+D", WM_HOTKEY, MAKELPARAM(MOD_CONTROL, 'D'), true, 'D', MOD_CONTROL},
        {"Alt+Shift+F5", WM_HOTKEY, MAKELPARAM(MOD_ALT | MOD_SHIFT, VK_F5), true, VK_F5,
         MOD_ALT | MOD_SHIFT},
        {"Win+9", WM_HOTKEY, MAKELPARAM(MOD_WIN, '9'), true, '9', MOD_WIN},
        {"key press is no hotkey", WM_KEYDOWN, MAKELPARAM(MOD_CONTROL, 'D'), false, 0, 0},
        {"WM_CHAR is no hotkey", WM_CHAR, MAKELPARAM(MOD_CONTROL, 'D'), false, 0, 0},
    };
    for (const Case &c : cases) {
        MSG msg = {};
        msg.message = c.message;
        msg.wParam = 7;
        msg.lParam = c.lParam;
        unsigned vk = 0xDEAD;
        unsigned mods = 0xBEEF;
        const bool decoded = hotkey::decodeHotkeyMessage(msg, &vk, &mods);
        const bool ok = c.isHotkey ? decoded && vk == c.vk && mods == c.mods
                                   : !decoded && vk == 0xDEAD && mods == 0xBEEF;
        check(ok, std::string("decode WM_HOTKEY: ") + c.what,
              format("decoded %d vk %X mods %X", int(decoded), vk, mods));
    }
}

void checkHotkeys(Receiver &receiver)
{
    const unsigned vk = 'D';
    const unsigned mods = MOD_CONTROL;

    if (!check(hotkey::registerHotkey(vk, mods), "register Ctrl+D",
               format("error %lu", GetLastError())))
        return;

    // Another program asking for a combination we hold is refused; one we
    // do not hold it gets, which shows the child itself works.
    struct ChildCase
    {
        const char *what;
        unsigned vk;
        unsigned mods;
        long expected;
    };
    const ChildCase held[] = {
        {"Ctrl+D, held by us, refused to another process", 'D', MOD_CONTROL,
         ERROR_HOTKEY_ALREADY_REGISTERED},
        {"Ctrl+Shift+D, free, granted to another process", 'D', MOD_CONTROL | MOD_SHIFT,
         ChildRegistered},
    };
    for (const ChildCase &c : held) {
        const long code = registerInChild(c.vk, c.mods);
        check(code == c.expected, c.what,
              "child: " + childResult(code) + ", want " + childResult(c.expected));
    }

    // The combination typed in arrives as WM_HOTKEY on this thread's queue.
    receiver.clear();
    pressCtrlD();
    receiver.pumpUntil([&] { return !receiver.hotkeys.empty(); }, 5000);
    if (check(!receiver.hotkeys.empty(), "Ctrl+D typed: WM_HOTKEY arrives")) {
        const MSG &msg = receiver.hotkeys.front();
        unsigned gotVk = 0;
        unsigned gotMods = 0;
        const bool decoded = hotkey::decodeHotkeyMessage(msg, &gotVk, &gotMods);
        check(decoded && gotVk == vk && gotMods == mods, "Ctrl+D typed: decoded as Ctrl+D",
              format("decoded %d vk %X mods %X", int(decoded), gotVk, gotMods));
        check(msg.hwnd == nullptr && int(msg.wParam) == hotkey::hotkeyId(vk, mods),
              "Ctrl+D typed: thread message with our id",
              format("hwnd %p id %X", static_cast<void *>(msg.hwnd), unsigned(msg.wParam)));
    }

    // Releasing what was never taken is refused with the system's reason.
    struct ReleaseCase
    {
        const char *what;
        unsigned vk;
        unsigned mods;
        bool expected;
        DWORD error;
    };
    const ReleaseCase releases[] = {
        {"release Ctrl+Alt+K, never taken: refused", 'K', MOD_CONTROL | MOD_ALT, false,
         ERROR_HOTKEY_NOT_REGISTERED},
        {"release Ctrl+D: granted", vk, mods, true, 0},
        {"release Ctrl+D again: refused", vk, mods, false, ERROR_HOTKEY_NOT_REGISTERED},
    };
    for (const ReleaseCase &r : releases) {
        SetLastError(0);
        const bool released = hotkey::unregisterHotkey(r.vk, r.mods);
        const DWORD error = GetLastError();
        check(released == r.expected && (r.expected || error == r.error), r.what,
              format("returned %d, error %lu", int(released), error));
    }

    // Released, the combination reaches the focused window as plain keys.
    // Its key release coming in shows the strokes went through; any
    // WM_HOTKEY would have been queued before it.
    receiver.clear();
    pressCtrlD();
    const bool typed = receiver.pumpUntil(
        [&] {
            return std::any_of(receiver.keys.begin(), receiver.keys.end(),
                               [](const KeyMessage &k) { return k.vk == 'D' && !k.down; });
        },
        5000);
    check(typed && receiver.hotkeys.empty(), "Ctrl+D typed after release: keys, no WM_HOTKEY",
          format("keys [%s], %u WM_HOTKEY", describe(receiver.keys).c_str(),
                 unsigned(receiver.hotkeys.size())));

    const long code = registerInChild(vk, mods);
    check(code == ChildRegistered, "Ctrl+D released: granted to another process",
          "child: " + childResult(code));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--register") == 0) {
        if (argc != 4)
            return ChildBadArguments;
        return childRegister(unsigned(std::strtoul(argv[2], nullptr, 10)),
                             unsigned(std::strtoul(argv[3], nullptr, 10)));
    }
    const char *logPath = "wine-check.log";
    if (argc == 3 && std::strcmp(argv[1], "--log") == 0)
        logPath = argv[2];
    // Plain \n line ends, as the scripts reading the results expect.
    _setmode(_fileno(stdout), _O_BINARY);
    logFile = std::fopen(logPath, "wb");
    if (!logFile)
        out("note: cannot write %s; results go to stdout only\n", logPath);
    out("wine_check: %u-bit build\n", unsigned(sizeof(void *) * 8));

    checkHotkeyIds();
    checkDecode();

    Receiver receiver;
    if (check(receiver.create(), "create the window", format("error %lu", GetLastError()))
        && check(receiver.takeFocus(), "window is in front with the keyboard focus",
                 format("foreground %p, focus %p, ours %p",
                        static_cast<void *>(GetForegroundWindow()),
                        static_cast<void *>(GetFocus()), static_cast<void *>(receiver.window)))) {
        for (const MacroCase &m : macroCases)
            checkMacro(receiver, m, noCtrlHeld);
        // The hotkey pressed with either Ctrl: its macro, as the tool runs it.
        for (const CtrlCase &c : heldCtrlCases)
            checkMacro(receiver, macroCases[0], c);
        checkHotkeys(receiver);
    }
    if (receiver.window)
        DestroyWindow(receiver.window);

    out("%d passed, %d failed\n", passed, failed);
    if (logFile)
        std::fclose(logFile);
    return failed == 0 && passed > 0 ? 0 : 1;
}
