// The tests' own X connection: a user's keyboard and mouse through XTest, and
// the queries the checks need. Separate from any connection Qt opens, so to
// the server it is one more client, as the user's input device and a window
// manager would be.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QVector>

#include <xcb/xcb.h>

#include <vector>

class XDriver
{
public:
    XDriver();
    ~XDriver();
    XDriver(const XDriver &) = delete;
    XDriver &operator=(const XDriver &) = delete;

    bool isValid() const;
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // The key of a keysym in the keyboard mapping as it was last loaded.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const;
    void reloadKeymap();
    // A key code the mapping gives no symbol; 0 if every key has one.
    xcb_keycode_t unusedKeycode() const;
    // The modifier bit a keysym's key sets (Num_Lock: Mod2 usually); 0 if none.
    quint16 modifierMask(xcb_keysym_t keysym);

    // The keysym of a key, unshifted and in the first layout group.
    xcb_keysym_t keysymOf(xcb_keycode_t keycode) const;

    // Input as a user's, sent at once.
    void key(xcb_keysym_t keysym, bool press);
    void keycodeKey(xcb_keycode_t keycode, bool press);
    // Locks the keyboard's layout group (0 the first), as a layout switcher
    // does; true once the server reports it.
    bool lockGroup(int group);
    void tap(xcb_keysym_t keysym);
    void moveTo(int x, int y);
    void click(int x, int y);

    // Returns once the server has handled every request sent so far.
    void sync();

    // The keys the server has down now.
    QVector<xcb_keycode_t> keysDown();
    // Modifier and lock bits as the server has them now.
    quint16 modifierState();
    // Puts the keyboard back to rest: every key up, CapsLock and NumLock off.
    void resetKeyboard();

    // Whether another client holds a passive grab of the combination: the
    // server refuses ours then. A grab we get is given back at once.
    bool grabbedElsewhere(xcb_keycode_t keycode, quint16 modifiers);
    bool grabKey(xcb_keycode_t keycode, quint16 modifiers);
    void ungrabKey(xcb_keycode_t keycode, quint16 modifiers);

    xcb_window_t inputFocus();
    void setInputFocus(xcb_window_t window);
    // The viewable top-level windows of a process (by _NET_WM_PID).
    QVector<xcb_window_t> viewableWindows(qint64 pid, bool overrideRedirectOnly = false);
    // The screen's pixels in a rectangle.
    QByteArray capture(const QRect &rect);

    // A mouse button as a user's, sent at once (1 is the left one).
    void button(int button, bool press);
    // Lets go of every mouse button the server has down.
    void releaseButtons();
    // A window's place on the screen and its size; null once it is gone.
    QRect geometry(xcb_window_t window);
    // A viewable top-level window with exactly this geometry; 0 if none.
    xcb_window_t topLevelWindow(const QRect &geometry);

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    xcb_keycode_t m_firstKeycode = 0;
    int m_keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms;
};
