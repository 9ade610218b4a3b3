// The application that should receive the tool's key strokes: a plain X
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
#include "recorder.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    // Where to put the window; the default keeps it clear of the tool's.
    xclient::Rect place = xclient::RecordingWindow::DefaultPlace;
    if (argc > 2) {
        place.x = std::atoi(argv[1]);
        place.y = std::atoi(argv[2]);
    }

    xclient::Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "receiver: cannot open the display\n");
        return 2;
    }
    xclient::RecordingWindow window(display, place, "velk test receiver");
    if (!window.ok()) {
        std::fprintf(stderr, "receiver: the window was not mapped\n");
        return 2;
    }
    std::printf("ready %#x\n", unsigned(window.window()));
    std::fflush(stdout);

    std::string pending;
    pollfd fds[2] = {{xcb_get_file_descriptor(display.connection()), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        xclient::KeyEvent e;
        while (window.nextKey(&e, xclient::Clock::now())) {
            const x11::Keymap &keymap = display.keymap();
            std::printf("%s %u %#x %#x %u %#x\n", e.press ? "press" : "release", unsigned(e.keycode),
                        unsigned(keymap.keysym(e.keycode, 0)), unsigned(e.state), unsigned(e.time),
                        unsigned(keymap.keysymForState(e.keycode, e.state)));
            std::fflush(stdout);
        }
        if (xcb_connection_has_error(display.connection()))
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
                if (line == "focus") {
                    std::printf(window.takeFocus() ? "focused\n" : "focus-refused\n");
                    std::fflush(stdout);
                }
            }
        }
    }
}
