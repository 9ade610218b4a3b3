/*
 * Holds one XCB connection for tests and turns calls into X requests. Input is injected with
 * XTest, either on the core keyboard or, once playerKeyboard() succeeds, on a chosen server
 * keyboard device. State is read back with round-trip queries. Input methods only queue requests:
 * flush() sends them, and sync() waits until the server has handled them. Keys held on the player
 * device are tracked in m_playerDown so that reset() can release them. The cached keymap and the
 * XKB flag set by lockGroup() are the other state the calls share.
 */
#include "display.h"

#include <X11/keysym.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace xclient {

namespace {

struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

// Formats a Rect as "(x, y, width x height)", so {10, 20, 300, 200} gives "(10, 20, 300 x 200)".
std::string describe(const Rect &r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x "
           + std::to_string(r.height) + ")";
}

// Joins (pressed, keycode) pairs with spaces, using "+" for a press and "-" for a release. {true,
// 38}, {false, 38} gives "+38 -38", and empty input gives an empty string.
std::string describeKeys(const std::vector<std::pair<bool, unsigned>> &keys)
{
    std::string out;
    for (const auto &k : keys)
        out += (out.empty() ? "" : " ") + std::string(k.first ? "+" : "-") + std::to_string(k.second);
    return out;
}

Display::Display()
{
    int screenNumber = 0;
    m_c = xcb_connect(nullptr, &screenNumber);
    // On a failed connection nothing else is read and ok() is false.
    if (xcb_connection_has_error(m_c))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.data;
    m_root = m_screen->root;
    // XTest presence comes from the extension data that XCB keeps for the connection.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_c, &xcb_test_id);
    m_xtest = xtest && xtest->present;
    m_pidAtom = internAtom("_NET_WM_PID");
    reloadKeymap();
}

Display::~Display()
{
    if (m_c)
        xcb_disconnect(m_c);
}

bool Display::ok() const
{
    // Also needs XTest and a nonempty keymap, because key, button and motion input all go through
    // XTest and keys are looked up in the map.
    return m_c && !xcb_connection_has_error(m_c) && m_root && m_xtest && !m_keymap.isEmpty();
}

xcb_atom_t Display::internAtom(const char *name)
{
    // only_if_exists 0 creates the atom if needed. Returns None when the request fails.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void Display::reloadKeymap()
{
    m_keymap.load(m_c);
}

// Without a player device, this sends a core key event. With one, it uses the device's key event
// types, and m_playerDown holds each pressed keycode once. A repeated press is not recorded twice,
// and releasing a key that is not held leaves the list unchanged.
void Display::key(xcb_keycode_t keycode, bool press)
{
    if (!m_playerDevice) {
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        return;
    }
    // XTest sends an XInput device event on the device it names.
    const std::uint8_t type = press ? m_deviceKeyPress : std::uint8_t(m_deviceKeyPress + 1);
    xcb_test_fake_input(m_c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, m_playerDevice);
    const auto held = std::find(m_playerDown.begin(), m_playerDown.end(), keycode);
    if (press && held == m_playerDown.end())
        m_playerDown.push_back(keycode);
    else if (!press && held != m_playerDown.end())
        m_playerDown.erase(held);
}

// Picks the first X extension keyboard whose name lacks "XTEST", and records its id and event base
// for later key() calls. Returns false when XInput is absent, the device list fails, or no such
// keyboard exists. Any earlier choice then stays in place.
bool Display::playerKeyboard()
{
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(m_c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return false;
    Reply<xcb_input_list_input_devices_reply_t> devices(
        xcb_input_list_input_devices_reply(m_c, xcb_input_list_input_devices(m_c), nullptr));
    if (!devices)
        return false;
    xcb_input_device_info_iterator_t device = xcb_input_list_input_devices_devices_iterator(devices.get());
    // The names come in their own list, one per device in the same order, so both iterators
    // advance together.
    xcb_str_iterator_t name = xcb_input_list_input_devices_names_iterator(devices.get());
    for (; device.rem; xcb_input_device_info_next(&device), xcb_str_next(&name)) {
        // The server's own keyboards are extension keyboards beside XTest's,
        // which the server names "<core keyboard> XTEST keyboard".
        const std::string deviceName(xcb_str_name(name.data), std::size_t(xcb_str_name_length(name.data)));
        if (device.data->device_use != XCB_INPUT_DEVICE_USE_IS_X_EXTENSION_KEYBOARD
            || deviceName.find("XTEST") != std::string::npos)
            continue;
        m_playerDevice = device.data->device_id;
        // The first XInput event is DeviceValuator; key press and release follow.
        m_deviceKeyPress = std::uint8_t(xinput->first_event + 1);
        return true;
    }
    return false;
}

void Display::tap(xcb_keycode_t keycode)
{
    key(keycode, true);
    key(keycode, false);
}

// Only queues the request; flush() sends it.
void Display::moveTo(int x, int y)
{
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(x), std::int16_t(y), 0);
}

void Display::button(int button, bool press)
{
    xcb_test_fake_input(m_c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// Moves the pointer, then presses and releases the given button there.
void Display::click(int x, int y, int which)
{
    moveTo(x, y);
    button(which, true);
    button(which, false);
}

// The returned time is taken after the queued requests have been written.
Clock::time_point Display::flush()
{
    xcb_flush(m_c);
    return Clock::now();
}

// A round trip with no other effect. The reply arrives only after every earlier request on this
// connection has been handled.
void Display::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

// While the grab holds, the server handles requests only from this connection until
// ungrabServer().
void Display::grabServer()
{
    xcb_grab_server(m_c);
}

void Display::ungrabServer()
{
    xcb_ungrab_server(m_c);
}

std::vector<xcb_keycode_t> Display::keysDown()
{
    std::vector<xcb_keycode_t> down;
    Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(m_c, xcb_query_keymap(m_c), nullptr));
    if (!reply)
        return down;
    for (int code = 0; code < 256; ++code)
        if (reply->keys[code / 8] & (1u << (code % 8)))
            down.push_back(xcb_keycode_t(code));
    return down;
}

// The raw mask: modifiers in bits 0-7, buttons 1-5 in bits 8-12 and the XKB group in bits 13-14.
// Returns 0 if the query fails.
std::uint16_t Display::pointerAndModifierState()
{
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
    return reply ? reply->mask : 0;
}

xcb_window_t Display::focus()
{
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

// focus() is a round trip, so the result shows the server's focus after the set request.
bool Display::setFocus(xcb_window_t window)
{
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    return focus() == window;
}

// Clicks at (x, y), moves the pointer to (0, 0), then polls the focus every 5 ms. It succeeds once
// the focus differs from the focus before the click and is a real window rather than None or
// PointerRoot. Returns false at the deadline.
bool Display::clickAndAwaitFocus(int x, int y, int timeoutMs)
{
    const xcb_window_t before = focus();
    click(x, y);
    moveTo(0, 0);
    flush();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const xcb_window_t now = focus();
        if (now != before && now != XCB_NONE && now != XCB_INPUT_FOCUS_POINTER_ROOT)
            return true;
        poll(nullptr, 0, 5);
    }
    return false;
}

bool Display::geometry(xcb_window_t window, Rect *out)
{
    Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr));
    if (!size || !place)
        return false;
    *out = Rect{place->dst_x, place->dst_y, size->width, size->height};
    return true;
}

// Returns the viewable root children that pass the filters. Override-redirect is required only if
// asked for. Width and height are checked only when nonzero, and pid only when nonzero. Width 300
// with height 0 keeps every viewable window 300 wide. Geometry and the property are fetched only
// when a filter needs them.
std::vector<xcb_window_t> Display::topLevels(std::int64_t pid, bool overrideRedirectOnly, int width, int height)
{
    std::vector<xcb_window_t> found;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (overrideRedirectOnly && !attributes->override_redirect)
            continue;
        if (width || height) {
            Rect r;
            if (!geometry(window, &r) || (width && r.width != width) || (height && r.height != height))
                continue;
        }
        if (pid) {
            Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (!property || xcb_get_property_value_length(property.get()) != 4
                || *static_cast<const std::uint32_t *>(xcb_get_property_value(property.get()))
                       != std::uint32_t(pid))
                continue;
        }
        found.push_back(window);
    }
    return found;
}

// Reads all planes of the root area in Z format, in the server's pixel layout. A failed request
// gives an empty vector.
std::vector<std::uint8_t> Display::capture(const Rect &rect)
{
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x), std::int16_t(rect.y),
                      std::uint16_t(rect.width), std::uint16_t(rect.height), ~0u),
        nullptr));
    if (!image)
        return {};
    const std::uint8_t *data = xcb_get_image_data(image.get());
    return std::vector<std::uint8_t>(data, data + xcb_get_image_data_length(image.get()));
}

bool Display::grabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    // Reply frees the error if there is one; only whether an error came back is used.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !error;
}

void Display::ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    xcb_ungrab_key(m_c, keycode, m_root, modifiers);
    sync();
}

// Probes with a grab of its own: failure means another client holds the grab, and success is
// undone at once.
bool Display::grabbedElsewhere(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    if (!grabKey(keycode, modifiers))
        return true;
    ungrabKey(keycode, modifiers);
    return false;
}

bool Display::lockGroup(int group)
{
    // Only an XKB client can set the group, or see it in the state. Being
    // one costs the core MappingNotify, which the server then sends no
    // more for a new XKB keymap: so it is asked for here, not at the start.
    if (!m_xkb) {
        Reply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
            m_c, xcb_xkb_use_extension(m_c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        if (!xkb || !xkb->supported)
            return false;
        m_xkb = true;
    }
    // The lock flag is 1 with the group as its value. The modifier-lock mask is 0, so no modifier
    // lock changes.
    xcb_xkb_latch_lock_state(m_c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, std::uint8_t(group), 0, 0, 0);
    sync();
    // Group 1 sets bit 13, and (0x2000 >> 13) & 3 = 1.
    return ((pointerAndModifierState() >> 13) & 3) == group;
}

// This setting applies to the whole server. It is synced so it takes effect before the next input.
void Display::setAutoRepeat(bool on)
{
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(m_c, XCB_KB_AUTO_REPEAT_MODE, &mode);
    sync();
}

// Releases in order: keys held on the player device, keys the core keyboard reports down, and
// buttons 1-5 from the pointer state. After a sync it taps Caps Lock and Num Lock when they are
// locked. Last, it sets group 0 if lockGroup() has made this connection an XKB client.
void Display::reset()
{
    // The player's device first: its keys may be up on the core keyboard.
    for (xcb_keycode_t code : std::vector<xcb_keycode_t>(m_playerDown))
        key(code, false);
    for (xcb_keycode_t code : keysDown())
        key(code, false);
    // Shifting by 8 moves button 1 to bit 0, so a mask of 0x0500 gives 0x05, which means buttons 1
    // and 3.
    const std::uint16_t buttons = pointerAndModifierState() >> 8;
    for (int b = 1; b <= 5; ++b)
        if (buttons & (1u << (b - 1)))
            button(b, false);
    sync();
    const std::uint16_t state = modifierState();
    if (state & XCB_MOD_MASK_LOCK)
        tap(keycode(XK_Caps_Lock));
    const std::uint16_t numLock = modifierMask(XK_Num_Lock);
    if (numLock && (state & numLock))
        tap(keycode(XK_Num_Lock));
    sync();
    // Only an XKB client can lock the group, so reset() never makes the connection one itself.
    if (m_xkb)
        lockGroup(0);
}

} // namespace xclient
