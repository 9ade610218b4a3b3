// The keyboard of the application's X connection, kept current: the key
// strokes and the hotkeys both take their keys from here. It reloads on
// every kind of mapping change (a new XKB keymap such as setxkbmap makes, an
// XKB map change, a core MappingNotify) and then announces it, so the
// hotkeys can move to the keys that now carry their letters.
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

    // The key of a Windows virtual-key code (0 where none has it); a table
    // look-up, never a round trip.
    xcb_keycode_t keycodeOfVirtualKey(unsigned vk) const { return vk < m_keycodes.size() ? m_keycodes[vk] : 0; }
    // Every key that holds the Control modifier: left, right, or a Caps key
    // made a Ctrl key.
    const std::vector<xcb_keycode_t> &controlKeys() const { return m_controlKeys; }
    // The modifier bit of NumLock; 0 when no key sets one.
    quint16 numLockMask() const { return m_numLockMask; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

Q_SIGNALS:
    // The mapping was read again after the server announced a change.
    void changed();

private:
    X11Keyboard(xcb_connection_t *connection, QObject *parent);
    void reload();

    xcb_connection_t *m_connection;
    bool m_hasXTest = false;
    quint8 m_xkbFirstEvent = 0;
    x11::Keymap m_keymap;
    std::array<xcb_keycode_t, 256> m_keycodes {};
    std::vector<xcb_keycode_t> m_controlKeys;
    quint16 m_numLockMask = 0;
};
