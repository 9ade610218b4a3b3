/*
 * Drives an X server for tests over one XCB connection. It caches the core keymap, sends key,
 * button and motion events through XTest, and queries keys, modifiers, focus, windows and pixels.
 * Keys named by keysym go through keycode(), which searches the map copied by reloadKeymap(), so
 * the map must be reloaded after it changes on the server. Input requests are flushed at once, but
 * the server may not have applied them yet. sync() waits for a round trip, and resetKeyboard() and
 * lockGroup() call it before reading state back. Replies are held in Reply, so they are freed on
 * every return path.
 */
#include "xdriver.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Deleter for XCB replies, which XCB allocates with malloc and the caller must release with
// free().
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

XDriver::XDriver()
{
    int screenNumber = 0;
    // A null display name makes XCB use the DISPLAY variable, and screenNumber receives the screen
    // it names. The roots iterator is stepped that many times to reach it, so ":0.1" gives 1 and
    // the second root.
    m_connection = xcb_connect(nullptr, &screenNumber);
    // On a failed connection nothing else is read, and isValid() is false because the connection
    // error is checked first.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;

    const char pidName[] = "_NET_WM_PID";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof pidName - 1, pidName), nullptr));
    // Atom 0 (None) when the request failed.
    m_pidAtom = atom ? atom->atom : 0;
    reloadKeymap();
}

XDriver::~XDriver()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XDriver::isValid() const
{
    return m_connection && !xcb_connection_has_error(m_connection) && m_root;
}

// Copies the core keyboard mapping for the whole keycode range as one flat array with
// keysymsPerKeycode entries per key. The keysyms of keycode k start at (k - min_keycode) *
// keysymsPerKeycode. If the reply fails, the previous map is kept.
void XDriver::reloadKeymap()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_firstKeycode = setup->min_keycode;
    // The range is inclusive, so 8..255 gives 248 keycodes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
    if (!reply)
        return;
    m_keysymsPerKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

// Searches column by column across all keys, so a key that has the keysym unshifted wins over one
// that needs Shift for it. With 2 keysyms per key, column 0 of key i is at index 2*i, and a match
// at i = 30 returns firstKeycode + 30. Returns 0 when the map is empty or the keysym is absent.
xcb_keycode_t XDriver::keycode(xcb_keysym_t keysym) const
{
    if (!m_keysymsPerKeycode)
        return 0;
    const std::size_t count = m_keysyms.size() / std::size_t(m_keysymsPerKeycode);
    for (int column = 0; column < m_keysymsPerKeycode; ++column)
        for (std::size_t i = 0; i < count; ++i)
            if (m_keysyms[i * std::size_t(m_keysymsPerKeycode) + std::size_t(column)] == keysym)
                return xcb_keycode_t(m_firstKeycode + i);
    return 0;
}

// Scans from the highest keycode down and returns the first one whose every column is NoSymbol.
// Returns 0 when no key is free or the map is empty.
xcb_keycode_t XDriver::unusedKeycode() const
{
    const std::size_t per = std::size_t(m_keysymsPerKeycode);
    // i-- > 0 tests and then decrements, so i runs from count-1 down to 0 without wrapping.
    for (std::size_t i = per ? m_keysyms.size() / per : 0; i-- > 0;) {
        bool empty = true;
        for (std::size_t column = 0; column < per && empty; ++column)
            empty = m_keysyms[i * per + column] == XCB_NO_SYMBOL;
        if (empty)
            return xcb_keycode_t(m_firstKeycode + i);
    }
    return 0;
}

// The modifier map has eight rows (Shift, Lock, Control, Mod1 to Mod5), each keycodes_per_modifier
// wide, and the row holding the key gives the bit. Num_Lock in row 4 gives 0x10. The keycode comes
// from the cached map. Returns 0 when no key has the keysym, the key is no modifier, or the
// request fails.
quint16 XDriver::modifierMask(xcb_keysym_t keysym)
{
    const xcb_keycode_t wanted = keycode(keysym);
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply || !wanted)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < reply->keycodes_per_modifier; ++i)
            if (codes[modifier * reply->keycodes_per_modifier + i] == wanted)
                return quint16(1u << modifier);
    return 0;
}

xcb_keysym_t XDriver::keysymOf(xcb_keycode_t keycode) const
{
    // Column 0 is the unshifted keysym. A keycode below the first one fails the first test and
    // gives NoSymbol, as does one past the end of the map.
    const std::size_t index = std::size_t(keycode - m_firstKeycode) * std::size_t(m_keysymsPerKeycode);
    return keycode >= m_firstKeycode && index < m_keysyms.size() ? m_keysyms[index] : XCB_NO_SYMBOL;
}

void XDriver::key(xcb_keysym_t keysym, bool press)
{
    keycodeKey(keycode(keysym), press);
}

// Press or release through XTest on the core keyboard, flushed but not synced.
void XDriver::keycodeKey(xcb_keycode_t keycode, bool press)
{
    xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

// Asks for XKB on each call. It locks the core keyboard's group (lock flag 1 with the group as its
// value) and leaves the modifier locks alone. It then syncs so the lock is applied, and reads bits
// 13-14 of the state: group 1 shows as 0x2000, and (0x2000 >> 13) & 3 = 1.
bool XDriver::lockGroup(int group)
{
    Reply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    if (!xkb || !xkb->supported)
        return false;
    xcb_xkb_latch_lock_state(m_connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, uint8_t(group), 0, 0, 0);
    sync();
    return ((modifierState() >> 13) & 3) == group;
}

void XDriver::tap(xcb_keysym_t keysym)
{
    key(keysym, true);
    key(keysym, false);
}

// Absolute motion relative to the root, with x and y cut to 16 bits.
void XDriver::moveTo(int x, int y)
{
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(x),
                        int16_t(y), 0);
    xcb_flush(m_connection);
}

// Button 1 at (x, y), moved there first so the press lands at that point.
void XDriver::click(int x, int y)
{
    moveTo(x, y);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

// A round trip with no other effect. The reply comes only after the server has handled every
// earlier request on this connection, so injected input is applied before the next query.
void XDriver::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// The reply holds 32 bytes, one bit per keycode: keycode 38 is bit 6 of byte 4. A failed query
// gives an empty vector.
QVector<xcb_keycode_t> XDriver::keysDown()
{
    QVector<xcb_keycode_t> down;
    Reply<xcb_query_keymap_reply_t> reply(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (!reply)
        return down;
    for (int code = 0; code < 256; ++code)
        if (reply->keys[code / 8] & (1u << (code % 8)))
            down.append(xcb_keycode_t(code));
    return down;
}

// The state comes from a pointer query on the root. A mask of 0x2102 (Lock, button 1, group 1)
// gives 0x2002.
quint16 XDriver::modifierState()
{
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // Modifiers, locks and the layout group; not the pointer buttons.
    return reply ? quint16(reply->mask & 0x60FF) : 0;
}

// Releases every key the server reports down, then syncs so the releases show in the state. It
// then taps Caps Lock and Num Lock when they are locked, which toggles each off. Num Lock has no
// fixed bit, so its mask is looked up in the modifier map. Buttons and the group are left as they
// are.
void XDriver::resetKeyboard()
{
    for (xcb_keycode_t code : keysDown())
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    const quint16 state = modifierState();
    if (state & XCB_MOD_MASK_LOCK)
        tap(XK_Caps_Lock);
    const quint16 numLock = modifierMask(XK_Num_Lock);
    if (numLock && (state & numLock))
        tap(XK_Num_Lock);
    sync();
}

// Asks for a passive grab of the key with these modifiers on the root (owner_events 1, both modes
// asynchronous) and waits for the result. The request fails when another client holds the same
// grab.
bool XDriver::grabKey(xcb_keycode_t keycode, quint16 modifiers)
{
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return !error;
}

// Synced, so the grab is gone before the caller goes on.
void XDriver::ungrabKey(xcb_keycode_t keycode, quint16 modifiers)
{
    xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
    sync();
}

// Probes with a grab of its own: failure means another client holds the grab, and success is
// undone at once.
bool XDriver::grabbedElsewhere(xcb_keycode_t keycode, quint16 modifiers)
{
    if (!grabKey(keycode, modifiers))
        return true;
    ungrabKey(keycode, modifiers);
    return false;
}

// Window 0 when the query fails. The focus can also be None or PointerRoot.
xcb_window_t XDriver::inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply ? reply->focus : 0;
}

// If the window later goes away, focus reverts to its parent. The call is synced, so inputFocus()
// then reads the new value.
void XDriver::setInputFocus(xcb_window_t window)
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    sync();
}

// Checks only direct children of the root, in stacking order with the bottom first. A window is
// kept when it is viewable, when it is override-redirect if that is asked for, and when its
// _NET_WM_PID holds one CARDINAL equal to pid, compared as 32 bits.
QVector<xcb_window_t> XDriver::viewableWindows(qint64 pid, bool overrideRedirectOnly)
{
    QVector<xcb_window_t> found;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (overrideRedirectOnly && !attributes->override_redirect)
            continue;
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // A value length of 4 bytes means exactly one 32-bit item came back. A missing property or
        // one of another type fails this test.
        if (property && xcb_get_property_value_length(property.get()) == 4
            && *static_cast<const quint32 *>(xcb_get_property_value(property.get())) == quint32(pid))
            found.append(window);
    }
    return found;
}

// Reads all planes (~0u) of the root area in Z format. The bytes are in the server's pixel layout
// with its row padding. A failed request gives an empty array.
QByteArray XDriver::capture(const QRect &rect)
{
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr));
    if (!image)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image.get())),
                      xcb_get_image_data_length(image.get()));
}

void XDriver::button(int button, bool press)
{
    xcb_test_fake_input(m_connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                        uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

// Releases each of buttons 1-5 that the pointer state shows down. Button b is mask bit 8 + b - 1,
// so button 3 is 0x400. Synced afterwards.
void XDriver::releaseButtons()
{
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply)
        return;
    for (int b = 1; b <= 5; ++b)
        if (reply->mask & (XCB_BUTTON_MASK_1 << (b - 1)))
            button(b, false);
    sync();
}

// The size comes from the geometry request, which leaves out the border. The position comes from
// translating the window's origin to root coordinates, so it is absolute. Returns a null QRect
// when either request fails, as when the window is gone.
QRect XDriver::geometry(xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!size || !place)
        return QRect();
    return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

// Returns the first viewable root child, bottom of the stack first, whose geometry equals the
// given one exactly. Each candidate costs further round trips.
xcb_window_t XDriver::topLevelWindow(const QRect &geometry)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && this->geometry(children[i]) == geometry)
            return children[i];
    }
    return 0;
}
