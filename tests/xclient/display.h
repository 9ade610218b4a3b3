// One X client of the tests' and the benchmark's own, free of Qt: to the
// server it is one more client, as the user's keyboard and mouse, a window
// manager or the game would be. It reads the keyboard through the same
// reader as the tool, sends input through XTest, and asks the server what
// the checks need to know.
#pragma once

#include "keymap_x11.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace xclient {

using Clock = std::chrono::steady_clock;

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rect &o) const { return !(*this == o); }
};

std::string describe(const Rect &r);

class Display
{
public:
    // Connects to the display that DISPLAY names.
    Display();
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Connected, with XTest.
    bool ok() const;
    xcb_connection_t *connection() const { return m_c; }
    const xcb_screen_t *screen() const { return m_screen; }
    xcb_window_t root() const { return m_root; }

    // ---- the keyboard map, as last read
    const x11::Keymap &keymap() const { return m_keymap; }
    // Reads it again: after the test changed it, or the server announced it.
    void reloadKeymap();
    xcb_keycode_t keycode(xcb_keysym_t keysym) const { return m_keymap.keycode(keysym); }
    // The keysym a key has unshifted in the first group.
    xcb_keysym_t keysym(xcb_keycode_t keycode) const { return m_keymap.keysym(keycode, 0); }
    std::uint16_t modifierMask(xcb_keysym_t keysym) const { return m_keymap.modifierMask(keysym); }

    // ---- input, as a user's keyboard and mouse make it. Queued until
    // flush() or sync(), so a burst reaches the server in one write.
    // Keys go through XTest's own keyboard device, the one the tool types
    // on, unless playerKeyboard() chose the server's own keyboard.
    void key(xcb_keycode_t keycode, bool press);
    void tap(xcb_keycode_t keycode);
    // Sends the keys from now on through the server's own keyboard device,
    // as a player's keyboard beside XTest's: each device counts its own keys
    // down, and the server's core keyboard merges them. False, and nothing
    // changed, when the server has no such device.
    bool playerKeyboard();
    void moveTo(int x, int y);
    void button(int button, bool press);
    void click(int x, int y, int button = 1);
    // Hands what is queued to the server; returns the moment it was written.
    Clock::time_point flush();
    // Returns once the server has handled every request sent so far.
    void sync();
    void grabServer();
    void ungrabServer();

    // ---- what the server has now (each a round trip)
    std::vector<xcb_keycode_t> keysDown();
    // Modifiers and locks (bits 0-7), pressed pointer buttons (8-12), and,
    // once lockGroup() made this an XKB client, the layout group (13-14).
    std::uint16_t pointerAndModifierState();
    std::uint16_t modifierState() { return pointerAndModifierState() & 0x60FF; }
    xcb_window_t focus();
    // Gives a window the keyboard focus; true once the server has it there.
    bool setFocus(xcb_window_t window);
    // Clicks and waits for the focus to move to some window, as Qt's windows
    // take it on a press when no window manager runs; false if it never did.
    bool clickAndAwaitFocus(int x, int y, int timeoutMs = 5000);
    // A window's place on the screen and size; false once it is gone.
    bool geometry(xcb_window_t window, Rect *out);
    // The viewable top-level windows of a process (by _NET_WM_PID; 0 for
    // any process), optionally only those the window manager is bypassed for
    // (pop-ups) and only those of a size (0 for any).
    std::vector<xcb_window_t> topLevels(std::int64_t pid, bool overrideRedirectOnly = false, int width = 0,
                                        int height = 0);
    // The screen's pixels in a rectangle, as the server stores them.
    std::vector<std::uint8_t> capture(const Rect &rect);

    // ---- what another program would hold or switch
    // A passive grab of a combination on the root window, as a program
    // holding a hotkey has; false when another client holds it already.
    bool grabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    // Whether another client holds the combination: the server refuses ours
    // then. A grab we get is given back at once.
    bool grabbedElsewhere(xcb_keycode_t keycode, std::uint16_t modifiers);
    // Locks the layout group (0 the first), as a layout switcher does; true
    // once the server reports it. Makes this an XKB client.
    bool lockGroup(int group);

    // Turns the keyboard's auto-repeat on or off: a test that holds a key
    // for as long as the tool takes would otherwise see repeats on a busy
    // machine.
    void setAutoRepeat(bool on);

    // Puts keyboard and pointer back to rest: every key and button up,
    // CapsLock and NumLock off, the first group. For a check that failed
    // while it held something.
    void reset();

private:
    xcb_atom_t internAtom(const char *name);

    xcb_connection_t *m_c = nullptr;
    const xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_root = 0;
    bool m_xtest = false;
    bool m_xkb = false;
    // The player's keyboard device, and the XInput event code of a device
    // key press (the release is the next one); 0 while keys go through XTest.
    std::uint8_t m_playerDevice = 0;
    std::uint8_t m_deviceKeyPress = 0;
    // The keys the player's device holds: the core keyboard may show them
    // up (another device let go of them) while the device still counts them
    // down, and so would drop the device's next press of them.
    std::vector<xcb_keycode_t> m_playerDown;
    xcb_atom_t m_pidAtom = 0;
    x11::Keymap m_keymap;
};

// "+24 -24 -37": press and release of key codes, for failure messages.
std::string describeKeys(const std::vector<std::pair<bool, unsigned>> &keys);

} // namespace xclient
