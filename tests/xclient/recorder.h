// A window of the test's own that plays the game: it takes the keyboard
// focus and records every key event it receives, with the server's time
// stamp and the moment this client read it. It is the one reader of its
// display's events, so it also reports top-level windows as they are mapped
// and the server's clock, and keeps the display's keyboard map current.
#pragma once

#include "display.h"

#include <deque>

namespace xclient {

struct KeyEvent
{
    bool press = false;
    xcb_keycode_t keycode = 0;
    std::uint16_t state = 0; // modifiers, buttons and group before the event
    std::uint32_t time = 0;  // server time, ms
    Clock::time_point seen;  // when this client read it
};

struct MapEvent
{
    xcb_window_t window = 0;
    Clock::time_point seen;
};

class RecordingWindow
{
public:
    // Where the receiving window goes by default: clear of the tool's
    // window at (400, 10, 400, 660).
    static constexpr Rect DefaultPlace{20, 720, 300, 200};

    // Creates and maps the window; ok() once it is viewable.
    explicit RecordingWindow(Display &display, const Rect &place = DefaultPlace, const char *title = nullptr);
    RecordingWindow(const RecordingWindow &) = delete;
    RecordingWindow &operator=(const RecordingWindow &) = delete;

    bool ok() const { return m_mapped && m_display.ok(); }
    xcb_window_t window() const { return m_window; }

    // Gives the window the keyboard focus; true once the server has it there.
    bool takeFocus() { return m_display.setFocus(m_window); }
    bool hasFocus() { return m_display.focus() == m_window; }

    // The next key event the window got, waiting until the deadline.
    bool nextKey(KeyEvent *out, Clock::time_point deadline);
    bool nextKey(KeyEvent *out, int timeoutMs)
    {
        return nextKey(out, Clock::now() + std::chrono::milliseconds(timeoutMs));
    }
    // Every key event until none has come for quietMs (or maxMs have passed).
    std::vector<KeyEvent> keysUntilQuiet(int quietMs, int maxMs);
    // Drops the key events read so far and those already on their way.
    void discardKeys();

    // The server's clock now: a zero-length append to a property of the
    // window comes back as a PropertyNotify with the server's time.
    bool serverTime(std::uint32_t *out, int timeoutMs = 5000);

    // Reports top-level windows as they are mapped (see nextMap).
    void watchTopLevels();
    bool nextMap(MapEvent *out, Clock::time_point deadline);
    // The next top-level window of this size to be mapped.
    bool awaitTopLevel(int width, int height, Clock::time_point deadline, MapEvent *out);
    void discardMaps();

    // Reads what has arrived, waiting for something until the deadline;
    // false once the deadline has passed with nothing new.
    bool pump(Clock::time_point deadline);

private:
    void take(const xcb_generic_event_t *event);

    Display &m_display;
    xcb_window_t m_window = 0;
    xcb_atom_t m_timeAtom = XCB_ATOM_NONE;
    bool m_mapped = false;
    std::deque<KeyEvent> m_keys;
    std::deque<MapEvent> m_maps;
    std::deque<std::uint32_t> m_propertyTimes;
};

} // namespace xclient
