// The tests' X client (xclient::Display) as the QtTest programs like it:
// Qt's types, keys named by keysym, and input sent at once.
#pragma once

#include "display.h"

#include <QByteArray>
#include <QRect>
#include <QVector>

class XDriver
{
public:
    bool isValid() const { return m_x.ok(); }
    xclient::Display &display() { return m_x; }
    xcb_connection_t *connection() const { return m_x.connection(); }
    xcb_window_t root() const { return m_x.root(); }

    // The keyboard map, as last read.
    void reloadKeymap() { m_x.reloadKeymap(); }
    xcb_keycode_t keycode(xcb_keysym_t keysym) const { return m_x.keycode(keysym); }
    // The keysym of a key, unshifted and in the first layout group.
    xcb_keysym_t keysymOf(xcb_keycode_t keycode) const { return m_x.keysym(keycode); }
    quint16 modifierMask(xcb_keysym_t keysym) const { return m_x.modifierMask(keysym); }
    xcb_keycode_t unusedKeycode() const { return m_x.keymap().unusedKeycode(); }

    // Keys from now on on the server's own keyboard device, the player's,
    // rather than XTest's; false when the server has none.
    bool usePlayerKeyboard() { return m_x.playerKeyboard(); }
    void setAutoRepeat(bool on) { m_x.setAutoRepeat(on); }

    // Input as a user's, sent at once.
    void key(xcb_keysym_t keysym, bool press) { keycodeKey(keycode(keysym), press); }
    void keycodeKey(xcb_keycode_t keycode, bool press) { m_x.key(keycode, press); m_x.flush(); }
    void tap(xcb_keysym_t keysym) { m_x.tap(keycode(keysym)); m_x.flush(); }
    void moveTo(int x, int y) { m_x.moveTo(x, y); m_x.flush(); }
    void button(int button, bool press) { m_x.button(button, press); m_x.flush(); }
    void click(int x, int y) { m_x.click(x, y); m_x.flush(); }
    void sync() { m_x.sync(); }
    bool lockGroup(int group) { return m_x.lockGroup(group); }
    // Every key and button up, the locks off, the first group.
    void reset() { m_x.reset(); }

    QVector<xcb_keycode_t> keysDown() { return toQVector(m_x.keysDown()); }
    quint16 modifierState() { return m_x.modifierState(); }
    xcb_window_t inputFocus() { return m_x.focus(); }
    void setInputFocus(xcb_window_t window) { m_x.setFocus(window); }
    QVector<xcb_window_t> viewableWindows(qint64 pid, bool overrideRedirectOnly = false)
    {
        return toQVector(m_x.topLevels(pid, overrideRedirectOnly));
    }
    // A window's place on the screen and its size; null once it is gone.
    QRect geometry(xcb_window_t window)
    {
        xclient::Rect r;
        return m_x.geometry(window, &r) ? QRect(r.x, r.y, r.width, r.height) : QRect();
    }
    // A viewable top-level window with exactly this geometry; 0 if none.
    xcb_window_t topLevelWindow(const QRect &place)
    {
        for (xcb_window_t window : m_x.topLevels(0, false, place.width(), place.height()))
            if (geometry(window) == place)
                return window;
        return 0;
    }
    // The screen's pixels in a rectangle.
    QByteArray capture(const QRect &rect)
    {
        const std::vector<std::uint8_t> pixels = m_x.capture({rect.x(), rect.y(), rect.width(), rect.height()});
        return QByteArray(reinterpret_cast<const char *>(pixels.data()), int(pixels.size()));
    }

    bool grabKey(xcb_keycode_t keycode, quint16 modifiers) { return m_x.grabKey(keycode, modifiers); }
    void ungrabKey(xcb_keycode_t keycode, quint16 modifiers) { m_x.ungrabKey(keycode, modifiers); }
    bool grabbedElsewhere(xcb_keycode_t keycode, quint16 modifiers) { return m_x.grabbedElsewhere(keycode, modifiers); }

private:
    template <typename T>
    static QVector<T> toQVector(const std::vector<T> &v) { return QVector<T>(v.begin(), v.end()); }

    xclient::Display m_x;
};
