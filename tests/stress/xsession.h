// One X client that plays the user around the tool, for the stress test and
// the benchmark: a focused window that records every key event it receives
// (the game), and the XTest keyboard and mouse that press the hotkeys and
// click the start button. Plain xcb, so nothing of Qt sits between the
// server and the measurements.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace xsession {

using Clock = std::chrono::steady_clock;

// X keysyms used here (values of <X11/keysym.h>, kept local so xcb suffices).
constexpr std::uint32_t KsControlL = 0xffe3;
constexpr std::uint32_t KsCapsLock = 0xffe5;
constexpr std::uint32_t KsNumLock = 0xff7f;
constexpr std::uint32_t keysymOfLetter(char c)
{
    return std::uint32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

struct KeyEvent
{
    bool press = false;
    unsigned keycode = 0;
    unsigned state = 0;      // modifiers and buttons before the event
    std::uint32_t time = 0;  // server time, ms
    Clock::time_point seen;  // when this client read it
};

struct MapEvent
{
    xcb_window_t window = 0;
    Clock::time_point seen;
};

class Session
{
public:
    // Window of the receiver: clear of the tool's (400, 10, 400, 660).
    static constexpr int ReceiverX = 20, ReceiverY = 720, ReceiverW = 300, ReceiverH = 200;

    Session()
    {
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;

        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_c, &xcb_test_id);
        if (!xtest || !xtest->present)
            return;
        loadKeyboardMapping();

        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {it.data->white_pixel,
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
                                            | XCB_EVENT_MASK_PROPERTY_CHANGE
                                            | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, ReceiverX, ReceiverY,
                          ReceiverW, ReceiverH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          it.data->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        m_timeAtom = internAtom("VELK_SERVER_TIME");
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        // Our own MapNotify: the window is viewable, focus can be given to it.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (!m_mapped && pump(deadline)) {
        }
        m_ok = m_mapped;
    }

    ~Session()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool ok() const { return m_ok && !xcb_connection_has_error(m_c); }
    xcb_connection_t *connection() const { return m_c; }
    xcb_window_t window() const { return m_window; }
    xcb_window_t root() const { return m_root; }

    // The key code that types the keysym unshifted (0 when none does).
    unsigned keycode(std::uint32_t keysym) const
    {
        for (std::size_t i = 0; m_perKeycode && i < m_keysyms.size(); i += m_perKeycode)
            if (m_keysyms[i] == keysym)
                return unsigned(m_firstKeycode + i / m_perKeycode);
        return 0;
    }
    unsigned letterKeycode(char letter) const { return keycode(keysymOfLetter(letter)); }

    // The modifier bit of the key that has the keysym (e.g. NumLock's Mod2).
    unsigned modifierMask(std::uint32_t keysym)
    {
        const unsigned code = keycode(keysym);
        auto *reply = xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        unsigned mask = 0;
        if (reply && code) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
            for (int m = 0; m < 8 && !mask; ++m)
                for (int i = 0; i < reply->keycodes_per_modifier; ++i)
                    if (codes[m * reply->keycodes_per_modifier + i] == code)
                        mask = 1u << m;
        }
        std::free(reply);
        return mask;
    }

    // Gives the receiver the keyboard focus; true once the server says so.
    bool takeFocus()
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        return hasFocus();
    }
    bool hasFocus() { return focus() == m_window; }
    // The focus window now (PointerRoot is 1, None 0).
    xcb_window_t focus()
    {
        auto *reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }
    // Clicks and waits for the window clicked to take the focus, as Qt's
    // windows do on a press when no window manager runs; false if it never
    // came (the click missed, or the program was not listening yet).
    bool clickAndAwaitFocus(int x, int y, int timeoutMs = 5000)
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

    // XTest strokes and clicks, queued on the connection until flush().
    void key(unsigned keycode, bool down)
    {
        xcb_test_fake_input(m_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, xcb_keycode_t(keycode),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void tap(unsigned keycode)
    {
        key(keycode, true);
        key(keycode, false);
    }
    void moveTo(int x, int y)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(x),
                            std::int16_t(y), 0);
    }
    void click(int x, int y)
    {
        moveTo(x, y);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void grabServer() { xcb_grab_server(m_c); }
    void ungrabServer() { xcb_ungrab_server(m_c); }
    // Hands everything queued to the server; returns the moment it was written.
    Clock::time_point flush()
    {
        xcb_flush(m_c);
        return Clock::now();
    }
    // Waits until the server has handled every request sent so far.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // The server's clock now: a zero-length append to a property of ours
    // comes back as a PropertyNotify stamped with the server time.
    bool serverTime(std::uint32_t *out, int timeoutMs = 5000)
    {
        m_propertyTimes.clear();
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_timeAtom, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_c);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_propertyTimes.empty() && pump(deadline)) {
        }
        if (m_propertyTimes.empty())
            return false;
        *out = m_propertyTimes.front();
        return true;
    }

    // The next key event the receiver got, waiting until the deadline.
    bool nextKey(KeyEvent *out, Clock::time_point deadline)
    {
        while (m_keys.empty() && pump(deadline)) {
        }
        if (m_keys.empty())
            return false;
        *out = m_keys.front();
        m_keys.pop_front();
        return true;
    }
    bool nextKey(KeyEvent *out, int timeoutMs)
    {
        return nextKey(out, Clock::now() + std::chrono::milliseconds(timeoutMs));
    }

    // Every key event until none has come for quietMs (or maxMs have passed).
    std::vector<KeyEvent> keysUntilQuiet(int quietMs, int maxMs)
    {
        std::vector<KeyEvent> keys;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(maxMs);
        KeyEvent e;
        for (;;) {
            Clock::time_point quiet = Clock::now() + std::chrono::milliseconds(quietMs);
            if (!nextKey(&e, quiet < end ? quiet : end))
                break;
            keys.push_back(e);
        }
        return keys;
    }

    // Drops the key events read so far and those already on their way.
    void discardKeys()
    {
        sync();
        pump(Clock::now());
        m_keys.clear();
    }

    // Reports top-level windows as they are mapped (see nextMap).
    void watchTopLevels()
    {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    bool nextMap(MapEvent *out, Clock::time_point deadline)
    {
        while (m_maps.empty() && pump(deadline)) {
        }
        if (m_maps.empty())
            return false;
        *out = m_maps.front();
        m_maps.pop_front();
        return true;
    }
    // The next top-level window of this size to be mapped.
    bool awaitTopLevel(int width, int height, Clock::time_point deadline, MapEvent *out)
    {
        while (nextMap(out, deadline)) {
            int w = 0, h = 0;
            if (size(out->window, &w, &h) && w == width && h == height)
                return true;
        }
        return false;
    }
    void discardMaps()
    {
        sync();
        pump(Clock::now());
        m_maps.clear();
    }

    // Size of a window, or false once it is gone.
    bool size(xcb_window_t w, int *width, int *height)
    {
        auto *reply = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        if (!reply)
            return false;
        *width = reply->width;
        *height = reply->height;
        std::free(reply);
        return true;
    }

    // The key codes the server holds down now, from XQueryKeymap.
    std::vector<unsigned> keysDown()
    {
        std::vector<unsigned> down;
        auto *reply = xcb_query_keymap_reply(m_c, xcb_query_keymap(m_c), nullptr);
        if (!reply)
            return {0};
        for (unsigned code = 0; code < 256; ++code)
            if (reply->keys[code / 8] & (1u << (code % 8)))
                down.push_back(code);
        std::free(reply);
        return down;
    }

    // The core modifier state now (locked modifiers included).
    unsigned modifierState()
    {
        auto *reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const unsigned mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_atom_t internAtom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::char_traits<char>::length(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    void loadKeyboardMapping()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        m_firstKeycode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *reply = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, std::uint8_t(count)), nullptr);
        if (!reply)
            return;
        m_perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    // Reads what has arrived, waiting for something until the deadline;
    // false once the deadline has passed with nothing new.
    bool pump(Clock::time_point deadline)
    {
        for (;;) {
            bool any = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                any = true;
                take(event);
                std::free(event);
            }
            if (any)
                return true;
            if (xcb_connection_has_error(m_c))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            if (left.count() < 0)
                return false;
            pollfd fd = {xcb_get_file_descriptor(m_c), POLLIN, 0};
            // One millisecond more than left, so a deadline is never missed by
            // rounding down; the loop decides on the deadline itself.
            poll(&fd, 1, int(left.count()) + 1);
            if (Clock::now() > deadline && !(fd.revents & POLLIN))
                return false;
        }
    }

    void take(const xcb_generic_event_t *event)
    {
        const Clock::time_point now = Clock::now();
        switch (event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto *k = reinterpret_cast<const xcb_key_press_event_t *>(event);
            if (k->event != m_window)
                break;
            KeyEvent e;
            e.press = (event->response_type & 0x7F) == XCB_KEY_PRESS;
            e.keycode = k->detail;
            e.state = k->state;
            e.time = k->time;
            e.seen = now;
            m_keys.push_back(e);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (p->window == m_window && p->atom == m_timeAtom)
                m_propertyTimes.push_back(p->time);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *m = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (m->window == m_window)
                m_mapped = true;
            else if (m->event == m_root && !m->override_redirect)
                m_maps.push_back({m->window, now});
            break;
        }
        case XCB_MAPPING_NOTIFY:
            loadKeyboardMapping();
            break;
        default:
            break;
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_timeAtom = XCB_ATOM_NONE;
    bool m_ok = false;
    bool m_mapped = false;
    int m_firstKeycode = 0;
    int m_perKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms;
    std::deque<KeyEvent> m_keys;
    std::deque<MapEvent> m_maps;
    std::deque<std::uint32_t> m_propertyTimes;
};

// What a skill types with the default build ("冰雷Velk"): written out here
// rather than read from the tool's table, so a wrong table is caught.
struct Expected
{
    char letter;
    const char *keys;  // the three keys before R
    bool finalKey;     // the skill's letter after the pause
};

constexpr Expected expectedSkills[] = {
    {'D', "eew", true}, {'X', "wwq", true}, {'C', "www", true}, {'Y', "qqq", true},
    {'T', "eee", true}, {'F', "eeq", true}, {'B', "qwe", true}, {'Z', "wwe", true},
    {'G', "qqe", false}, {'V', "qqw", true},
};

inline const Expected *expectedSkill(char letter)
{
    for (const Expected &e : expectedSkills)
        if (e.letter == letter)
            return &e;
    return nullptr;
}

// The key events (press flag, key code) of one sequence of the skill, as the
// receiver should see them: Ctrl up, the three keys, R, W W W, the letter.
inline std::vector<std::pair<bool, unsigned>> expectedStrokes(Session &s, char letter)
{
    std::vector<std::pair<bool, unsigned>> out;
    const Expected *e = expectedSkill(letter);
    if (!e)
        return out;
    out.push_back({false, s.keycode(KsControlL)});
    std::string taps = std::string(e->keys) + "rwww";
    if (e->finalKey)
        taps += char(keysymOfLetter(letter));
    for (char t : taps) {
        out.push_back({true, s.letterKeycode(t)});
        out.push_back({false, s.letterKeycode(t)});
    }
    return out;
}

// Presses Ctrl+G (the shortest skill, no pause) until the tool answers with
// its whole sequence: proof that its hotkeys are taken. Ctrl and the letter
// are pressed and released in one write, so Ctrl is up again before the tool
// lets go of it: the server drops that release and the receiver sees our
// own Ctrl press and release, then the skill's taps. False, with what came
// last in *got, when no try of the given number brought exactly that.
inline bool hotkeysAnswer(Session &s, int tries, std::vector<std::pair<bool, unsigned>> *got,
                          std::vector<std::pair<bool, unsigned>> *expected)
{
    const unsigned ctrl = s.keycode(KsControlL);
    *expected = {{true, ctrl}, {false, ctrl}};
    const auto sequence = expectedStrokes(s, 'G');
    expected->insert(expected->end(), sequence.begin() + 1, sequence.end());
    for (int attempt = 0; attempt < tries; ++attempt) {
        s.keysUntilQuiet(50, 2000);
        s.key(ctrl, true);
        s.tap(s.letterKeycode('G'));
        s.key(ctrl, false);
        s.flush();
        got->clear();
        for (const KeyEvent &e : s.keysUntilQuiet(100, 2000))
            got->push_back({e.press, e.keycode});
        if (*got == *expected)
            return true;
    }
    return false;
}

// A readable form of key events for failure messages, e.g. "-37 +26 -26".
inline std::string describe(const std::vector<std::pair<bool, unsigned>> &strokes)
{
    std::string out;
    for (const auto &s : strokes)
        out += (out.empty() ? "" : " ") + std::string(s.first ? "+" : "-") + std::to_string(s.second);
    return out;
}

} // namespace xsession
