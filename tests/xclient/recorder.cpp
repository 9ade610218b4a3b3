#include "recorder.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace xclient {

constexpr Rect RecordingWindow::DefaultPlace;

RecordingWindow::RecordingWindow(Display &display, const Rect &place, const char *title)
    : m_display(display)
{
    if (!display.ok())
        return;
    xcb_connection_t *c = display.connection();
    m_window = xcb_generate_id(c);
    const std::uint32_t values[] = {display.screen()->white_pixel,
                                    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
                                        | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, display.root(), std::int16_t(place.x),
                      std::int16_t(place.y), std::uint16_t(place.width), std::uint16_t(place.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display.screen()->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (title)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(std::strlen(title)), title);
    const char timeName[] = "VELK_SERVER_TIME";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof timeName - 1, timeName), nullptr);
    m_timeAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    xcb_map_window(c, m_window);
    xcb_flush(c);
    // Our own MapNotify: the window is viewable, the focus can go to it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!m_mapped && pump(deadline)) {
    }
}

bool RecordingWindow::nextKey(KeyEvent *out, Clock::time_point deadline)
{
    while (m_keys.empty() && pump(deadline)) {
    }
    if (m_keys.empty())
        return false;
    *out = m_keys.front();
    m_keys.pop_front();
    return true;
}

std::vector<KeyEvent> RecordingWindow::keysUntilQuiet(int quietMs, int maxMs)
{
    std::vector<KeyEvent> keys;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(maxMs);
    KeyEvent e;
    for (;;) {
        const Clock::time_point quiet = Clock::now() + std::chrono::milliseconds(quietMs);
        if (!nextKey(&e, quiet < end ? quiet : end))
            break;
        keys.push_back(e);
    }
    return keys;
}

void RecordingWindow::discardKeys()
{
    m_display.sync();
    pump(Clock::now());
    m_keys.clear();
}

bool RecordingWindow::serverTime(std::uint32_t *out, int timeoutMs)
{
    m_propertyTimes.clear();
    xcb_change_property(m_display.connection(), XCB_PROP_MODE_APPEND, m_window, m_timeAtom, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    m_display.flush();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_propertyTimes.empty() && pump(deadline)) {
    }
    if (m_propertyTimes.empty())
        return false;
    *out = m_propertyTimes.front();
    return true;
}

void RecordingWindow::watchTopLevels()
{
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_display.connection(), m_display.root(), XCB_CW_EVENT_MASK, &mask);
    m_display.sync();
}

bool RecordingWindow::nextMap(MapEvent *out, Clock::time_point deadline)
{
    while (m_maps.empty() && pump(deadline)) {
    }
    if (m_maps.empty())
        return false;
    *out = m_maps.front();
    m_maps.pop_front();
    return true;
}

bool RecordingWindow::awaitTopLevel(int width, int height, Clock::time_point deadline, MapEvent *out)
{
    while (nextMap(out, deadline)) {
        Rect r;
        if (m_display.geometry(out->window, &r) && r.width == width && r.height == height)
            return true;
    }
    return false;
}

void RecordingWindow::discardMaps()
{
    m_display.sync();
    pump(Clock::now());
    m_maps.clear();
}

bool RecordingWindow::pump(Clock::time_point deadline)
{
    xcb_connection_t *c = m_display.connection();
    for (;;) {
        bool any = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            any = true;
            take(event);
            std::free(event);
        }
        if (any)
            return true;
        if (xcb_connection_has_error(c))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        // One millisecond more than left, so a deadline is never missed by
        // rounding down; the loop decides on the deadline itself.
        poll(&fd, 1, int(left.count()) + 1);
        if (Clock::now() > deadline && !(fd.revents & POLLIN))
            return false;
    }
}

void RecordingWindow::take(const xcb_generic_event_t *event)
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
        else if (m->event == m_display.root() && !m->override_redirect)
            m_maps.push_back({m->window, now});
        break;
    }
    case XCB_MAPPING_NOTIFY:
        m_display.reloadKeymap();
        break;
    default:
        break;
    }
}

} // namespace xclient
