// The keyboard of the application's X connection, kept current: the key
// strokes and the hotkeys both take their keys from here. It reloads on
// every kind of mapping change (a new XKB keymap such as setxkbmap makes, an
// XKB map change, a core MappingNotify), follows the locked layout group (a
// desktop's layout switcher locks another group of the same keymap), and
// announces each change, so the hotkeys can move to the keys that now carry
// their letters.
#pragma once

#include "keymap_x11.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <array>
#include <vector>

class X11Keyboard : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The keyboard of the running application's X connection, made on first
    // use; nullptr when the application does not run on X11.
    static X11Keyboard *instance();

    xcb_connection_t *connection() const { return m_connection; }
    const x11::Keymap &keymap() const { return m_keymap; }
    bool hasXTest() const { return m_hasXTest; }

    // The locked layout group (0 the first).
    int lockedGroup() const { return m_group; }
    // The key that carries the keysym in the locked group, as a virtual key
    // is on Windows the key that carries it in the active layout (see
    // x11::Keymap::keycode for groups without it).
    xcb_keycode_t keycode(xcb_keysym_t keysym) const { return m_keymap.keycode(keysym, m_group); }
    // The same for a Windows virtual-key code (0 where none has it); a table
    // look-up, never a round trip.
    xcb_keycode_t keycodeOfVirtualKey(unsigned vk) const { return vk < m_keycodes.size() ? m_keycodes[vk] : 0; }
    // Every key that holds the Control modifier: left, right, or a Caps key
    // made a Ctrl key.
    const std::vector<xcb_keycode_t> &controlKeys() const { return m_controlKeys; }
    // The modifier bit of NumLock; 0 when no key sets one.
    quint16 numLockMask() const { return m_numLockMask; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

Q_SIGNALS:
    // The mapping was read again after the server announced a change, or
    // another group was locked.
    void changed();

private:
    X11Keyboard(xcb_connection_t *connection, QObject *parent);
    // Reads the mapping again; false when it is the one already read.
    bool reload();
    void fillVirtualKeys();

    xcb_connection_t *m_connection;
    bool m_hasXTest = false;
    quint8 m_xkbFirstEvent = 0;
    x11::Keymap m_keymap;
    int m_group = 0;
    std::array<xcb_keycode_t, 256> m_keycodes {};
    std::vector<xcb_keycode_t> m_controlKeys;
    quint16 m_numLockMask = 0;
};
