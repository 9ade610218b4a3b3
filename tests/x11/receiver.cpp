// The application that should receive the tool's key strokes: a plain xcb
// window that logs every key event it gets, one line each, to stdout:
//
//   press|release <keycode> <key, hex> <modifier state, hex> <server time> <character, hex>
//
// The key is the keysym the key has unshifted in the first layout group, so
// a line names the key whatever the modifiers and the group; the character
// is the keysym an application reads for the event, which the group and
// Shift choose. Commands come on stdin, one a line:
//
//   focus   take the input focus; answers "focused" once the server has it
//
// It exits when stdin closes, so it never outlives the test that started it.
#include "keymap_x11.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void takeFocus(xcb_connection_t *c, xcb_window_t window)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    auto *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool ours = reply && reply->focus == window;
    std::free(reply);
    std::printf(ours ? "focused\n" : "focus-refused\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Where to put the window; the default keeps it clear of the tool's.
    const int x = argc > 1 ? std::atoi(argv[1]) : 20;
    const int y = argc > 2 ? std::atoi(argv[2]) : 720;

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "receiver: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    x11::Keymap keymap;
    keymap.load(c);

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
                                   | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), 300, 200,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "velk test receiver";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(c, window);
    xcb_flush(c);

    bool announced = false;
    std::string pending;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
                std::printf("%s %u %#x %#x %u %#x\n",
                            (event->response_type & 0x7F) == XCB_KEY_PRESS ? "press" : "release",
                            unsigned(key->detail), unsigned(keymap.keysym(key->detail, 0)),
                            unsigned(key->state), unsigned(key->time),
                            unsigned(keymap.keysymForState(key->detail, key->state)));
                std::fflush(stdout);
                break;
            }
            case XCB_MAP_NOTIFY:
                if (!announced) {
                    announced = true;
                    std::printf("ready %#x\n", unsigned(window));
                    std::fflush(stdout);
                }
                break;
            case XCB_MAPPING_NOTIFY:
                keymap.load(c);
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 3;

        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            pending.append(buffer, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line == "focus")
                    takeFocus(c, window);
            }
        }
    }
}
