#include "keyboard_x11.h"

#include <QCoreApplication>
#include <QPointer>
#include <QX11Info>
#include <QAbstractEventDispatcher>

#include <X11/keysym.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

// The X keysym a Windows virtual-key code stands for; 0 for codes without one.
xcb_keysym_t keysymOfVirtualKey(unsigned vk)
{
    // Letters' codes are the upper-case ASCII codes; the key's keysym is the
    // lower-case letter, as the unshifted key produces it.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) // VK_NUMPAD0..9
        return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) // VK_F1..F24
        return XK_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x10: case 0xA0: return XK_Shift_L;   // VK_SHIFT, VK_LSHIFT
    case 0xA1: return XK_Shift_R;
    case 0x11: case 0xA2: return XK_Control_L; // VK_CONTROL, VK_LCONTROL
    case 0xA3: return XK_Control_R;
    case 0x12: case 0xA4: return XK_Alt_L;     // VK_MENU, VK_LMENU
    case 0xA5: return XK_Alt_R;
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    default: return 0;
    }
}

// Asks the server for the XKB notifications of a new keymap, of map changes
// and of state changes. The first two are how a layout switch (setxkbmap)
// reaches a client that uses XKB: such a client gets no core MappingNotify
// for it. A desktop's layout switcher instead locks another group, which
// only a state change tells. Qt asks for the same on this connection (the
// state with all its details); asking again with the same parts leaves its
// selection as it was.
quint8 selectKeymapNotifications(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return 0;
    xcb_discard_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence);
    const quint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                           | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const quint16 parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
    return xkb->first_event;
}

QPointer<X11Keyboard> current;

} // namespace

X11Keyboard *X11Keyboard::instance()
{
    xcb_connection_t *connection = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    if (!connection || !QCoreApplication::instance())
        return nullptr;
    // Made again should the application, and with it the connection, change.
    if (!current || current->m_connection != connection)
        current = new X11Keyboard(connection, QCoreApplication::instance());
    return current;
}

X11Keyboard::X11Keyboard(xcb_connection_t *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // Asked now rather than on the first stroke, which must not wait.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    m_hasXTest = xtest && xtest->present;
    m_xkbFirstEvent = selectKeymapNotifications(connection);
    reload();
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->installNativeEventFilter(this);
    // The base class's destructor removes the filter again. The connection
    // is gone by then (the keyboard dies with the application), so nothing
    // here touches it on the way out.
}

bool X11Keyboard::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7F;
    bool remapped = false;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = static_cast<const xcb_mapping_notify_event_t *>(message);
        remapped = mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER;
    } else if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
        // XKB's events share one code; the second byte tells them apart.
        const quint8 xkbType = event->pad0;
        remapped = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
        if (xkbType == XCB_XKB_STATE_NOTIFY) {
            // A group held down or latched for one key is no switch of
            // layout; only the locked group is followed. The keymap is the
            // same, so the table is filled again without asking the server.
            const auto *state = static_cast<const xcb_xkb_state_notify_event_t *>(message);
            if ((state->changed & XCB_XKB_STATE_PART_GROUP_LOCK) && state->lockedGroup != m_group) {
                m_group = state->lockedGroup;
                fillVirtualKeys();
                emit changed();
            }
        }
    }
    // Read at once, inside the event's own processing: a hotkey press that
    // follows the change in the queue must already find the new keys.
    if (remapped && reload())
        emit changed();
    return false;
}

bool X11Keyboard::reload()
{
    x11::Keymap fresh;
    fresh.load(m_connection);
    // The server announces a new keyboard also when its keys come from
    // another device than the last ones did: the player's keyboard after
    // XTest's, at every hotkey pressed after the tool typed. Where the
    // mapping is the same there is nothing to read further, and no hotkey
    // to move; the hotkey that follows is not kept waiting for either.
    if (!m_keymap.isEmpty() && fresh.sameCoreMapping(m_keymap))
        return false;
    m_keymap = std::move(fresh);
    m_group = 0;
    // A server without XKB has one group, and no request for its state.
    if (m_xkbFirstEvent) {
        const xcb_xkb_get_state_cookie_t state = xcb_xkb_get_state(m_connection, XCB_XKB_ID_USE_CORE_KBD);
        // Qt's connection is an XKB client already, so reading the groups
        // costs it nothing in how the server reports events to it.
        m_keymap.loadGroups(m_connection);
        if (xcb_xkb_get_state_reply_t *reply = xcb_xkb_get_state_reply(m_connection, state, nullptr)) {
            m_group = reply->lockedGroup;
            std::free(reply);
        }
    }
    fillVirtualKeys();
    m_controlKeys = m_keymap.modifierKeys(x11::ControlIndex);
    m_numLockMask = m_keymap.modifierMask(XK_Num_Lock);
    return true;
}

void X11Keyboard::fillVirtualKeys()
{
    for (unsigned vk = 0; vk < m_keycodes.size(); ++vk)
        m_keycodes[vk] = keycode(keysymOfVirtualKey(vk));
}
