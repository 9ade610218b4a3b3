// The tool's benchmark (script/bench runs it on an Xvfb of its own). It plays
// the user and the game around the real program: a focused window of its own
// receives the keys, the server's own keyboard device presses the hotkeys (a
// player's keyboard, beside the XTest device the tool types on), and each
// measure is taken
// over many runs and printed as min / median / max:
//
//   latency   hotkey written to the server -> the tool's first key (Ctrl up)
//   run time  hotkey written to the server -> the last key of the sequence
//   overhead  run time less the sequence's 200 ms pause
//   the same for xdotool typing the same 17 events (the scripted reference)
//   start-up  process start -> window mapped, against a bare Qt program
//   memory    resident set with the hotkeys taken, against the bare program
//   at rest   CPU time in an idle span with the hotkeys taken
//
//   velk-bench [--runs N] [--idle-seconds S] [--verbose]   (--verbose: each run's times)
//   velk-bench idle-one S     (one idle measure; run by the bench itself,
//                              each under a display of its own)
#include "sequences.h"

#include <X11/keysym.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

using xclient::Clock;
using xclient::KeyEvent;
using xclient::Stroke;

namespace {

// The user and the game around the tool: one X client of our own, with the
// focused window that records what the game would receive.
struct Session
{
    xclient::Display x;
    xclient::RecordingWindow game{x};
    bool ok() const { return x.ok() && game.ok(); }
};

constexpr int WindowW = 400, WindowH = 660;
// The start button's middle on the screen: window (400, 10) plus (150, 600, 80, 20).
constexpr int StartX = 400 + 150 + 40, StartY = 10 + 600 + 10;
constexpr double PauseMs = 200;

// What xdotool types for the reference: Ctrl+D's sequence with the default build.
const std::vector<std::string> xdotoolArgs = {XDOTOOL, "keyup", "ctrl", "key", "--delay", "0",
                                              "e", "e", "w", "r", "w", "w", "w", "sleep", "0.2",
                                              "key", "--delay", "0", "d"};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- processes -------------------------------------------------------------

pid_t spawn(const std::vector<std::string> &args, int stdoutFd = -1)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a child; false if it still runs after the timeout.
bool reap(pid_t pid, int timeoutMs, int *status = nullptr)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int st = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid || r < 0) {
            if (status)
                *status = st;
            return true;
        }
        if (Clock::now() > end)
            return false;
        pause(2);
    }
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!reap(pid, 5000)) {
        kill(pid, SIGKILL);
        reap(pid, 5000);
    }
}

// CPU time of all the process's threads, in ms (the scheduler's nanosecond
// account where the kernel keeps one, else the tick-grained utime + stime).
double cpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    bool any = false;
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *d = readdir(dir)) {
            if (d->d_name[0] == '.')
                continue;
            std::ifstream in(tasks + "/" + d->d_name + "/schedstat");
            double run = 0;
            if (in >> run) {
                ns += run;
                any = true;
            }
        }
        closedir(dir);
    }
    if (any)
        return ns / 1e6;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; rest >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double rssMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

// ---- the programs under test -------------------------------------------------

struct Running
{
    pid_t pid = -1;
    double startupMs = 0;
};

bool launch(Session &s, const std::string &program, Running *out)
{
    s.game.discardMaps();
    const Clock::time_point start = Clock::now();
    out->pid = spawn({program});
    if (out->pid < 0)
        return false;
    xclient::MapEvent mapped;
    if (!s.game.awaitTopLevel(WindowW, WindowH, start + std::chrono::seconds(30), &mapped)) {
        stop(out->pid);
        return false;
    }
    out->startupMs = msBetween(start, mapped.seen);
    return true;
}

// Clicks the tool's start button and gets the focus back for the receiver;
// true once a hotkey has been answered.
bool startHotkeys(Session &s)
{
    if (!s.x.clickAndAwaitFocus(StartX, StartY) || !s.game.takeFocus())
        return false;
    std::vector<Stroke> got, expected;
    return xclient::hotkeysAnswer(s.x, s.game, 20, &got, &expected);
}

// ---- one sequence ----------------------------------------------------------

struct Timing
{
    double latencyMs = 0, runMs = 0;             // this client's clock
    double latencyServerMs = 0, runServerMs = 0; // the server's event times
    double pauseMs = 0; // the longest gap between two events, as seen here
};

// Reads the expected key events (the first is our own Ctrl press, sent with
// the hotkey; the second the sequence's first) and times them from t0, the
// moment the trigger was written to the server.
bool timeSequence(Session &s, Clock::time_point t0, const std::vector<Stroke> &expected, Timing *t,
                  std::string *error)
{
    std::vector<KeyEvent> got;
    KeyEvent e;
    const Clock::time_point deadline = t0 + std::chrono::seconds(5);
    while (got.size() < expected.size() && s.game.nextKey(&e, deadline)) {
        if (e.press != expected[got.size()].first || e.keycode != expected[got.size()].second) {
            *error = "event " + std::to_string(got.size()) + " is " + (e.press ? "+" : "-")
                     + std::to_string(e.keycode) + ", expected: " + xclient::describeKeys(expected);
            return false;
        }
        // Only our own press may carry Ctrl: the game must see bare letters.
        if (!got.empty() && e.press && (e.state & XCB_MOD_MASK_CONTROL)) {
            *error = "key " + std::to_string(e.keycode) + " typed with Ctrl held";
            return false;
        }
        got.push_back(e);
    }
    if (got.size() < expected.size()) {
        *error = "only " + std::to_string(got.size()) + " of " + std::to_string(expected.size())
                 + " key events came";
        return false;
    }
    if (!s.game.keysUntilQuiet(30, 1000).empty()) {
        *error = "key events beyond the sequence";
        return false;
    }
    if (!s.x.keysDown().empty()) {
        *error = "a key is still down after the sequence";
        return false;
    }
    t->latencyMs = msBetween(t0, got[1].seen);
    t->runMs = msBetween(t0, got.back().seen);
    for (std::size_t i = 2; i < got.size(); ++i)
        t->pauseMs = std::max(t->pauseMs, msBetween(got[i - 1].seen, got[i].seen));
    t->latencyServerMs = double(got[1].time - got[0].time);
    t->runServerMs = double(got.back().time - got[0].time);
    return true;
}

// ---- statistics --------------------------------------------------------------

struct Stats
{
    double min = 0, median = 0, max = 0;
    std::size_t n = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t m = v.size() / 2;
    s.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    return s;
}

void row(const char *name, const Stats &s, int decimals = 3)
{
    std::printf("%-38s %10.*f %10.*f %10.*f   (%zu runs)\n", name, decimals, s.min, decimals, s.median,
                decimals, s.max, s.n);
}

std::vector<double> minus(std::vector<double> v, double d)
{
    for (double &x : v)
        x -= d;
    return v;
}

// ---- idle ----------------------------------------------------------------------

// One idle measure on the display we were given: prints "idle_cpu_ms <ms>".
int idleOne(double seconds)
{
    Session s;
    if (!s.ok()) {
        std::fprintf(stderr, "idle-one: no X server with XTest\n");
        return 2;
    }
    s.game.watchTopLevels();
    Running tool;
    if (!launch(s, VELK_REMAPPER, &tool)) {
        std::fprintf(stderr, "idle-one: the tool's window did not map\n");
        return 1;
    }
    pause(200);
    if (!startHotkeys(s)) {
        std::fprintf(stderr, "idle-one: the tool's hotkeys do not answer\n");
        stop(tool.pid);
        return 1;
    }
    pause(1000); // whatever the start and the first hotkey left to do
    const double before = cpuMs(tool.pid);
    pause(int(seconds * 1000));
    const double used = cpuMs(tool.pid) - before;
    const bool alive = waitpid(tool.pid, nullptr, WNOHANG) == 0;
    stop(tool.pid);
    if (!alive) {
        std::fprintf(stderr, "idle-one: the tool ended while idle\n");
        return 1;
    }
    std::printf("idle_cpu_ms %.6f\n", used);
    return 0;
}

// Runs idle-one under throwaway displays, a few at a time.
std::vector<double> idleRuns(int runs, double seconds, std::string *error)
{
    char self[4096] = {};
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        *error = "cannot find the bench's own program";
        return {};
    }
    const int parallel = std::max(2, std::min(runs, 2 * int(std::thread::hardware_concurrency())));
    std::vector<double> values;
    std::string secs = std::to_string(seconds);
    for (int done = 0; done < runs;) {
        const int batch = std::min(parallel, runs - done);
        std::vector<std::pair<pid_t, int>> children;
        for (int i = 0; i < batch; ++i) {
            int fds[2];
            if (pipe(fds) != 0)
                break;
            const pid_t pid = spawn({WITH_XVFB, self, "idle-one", secs}, fds[1]);
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                continue;
            }
            children.push_back({pid, fds[0]});
        }
        for (const auto &child : children) {
            std::string out;
            char buf[256];
            for (ssize_t n; (n = read(child.second, buf, sizeof buf)) > 0;)
                out.append(buf, std::size_t(n));
            close(child.second);
            int status = 0;
            reap(child.first, 60000, &status);
            double v = 0;
            if (std::sscanf(out.c_str(), "idle_cpu_ms %lf", &v) == 1)
                values.push_back(v);
            else if (error->empty())
                *error = "an idle run failed";
        }
        done += batch;
    }
    return values;
}

// ---- the whole benchmark ---------------------------------------------------------

int bench(int runs, double idleSeconds, bool verbose)
{
    Session s;
    if (!s.ok()) {
        std::fprintf(stderr, "velk-bench: no X server with XTest (run it through script/bench)\n");
        return 2;
    }
    s.game.watchTopLevels();
    xclient::Display &x = s.x;
    // As on a desktop, where every hotkey comes from another device than
    // the keys the tool typed last, which the server announces to the tool.
    if (!x.playerKeyboard()) {
        std::fprintf(stderr, "velk-bench: the X server has no keyboard device of its own\n");
        return 2;
    }
    const xcb_keycode_t ctrl = x.keycode(XK_Control_L);
    const xcb_keycode_t d = xclient::letterKeycode(x, 'D');

    // The tool's Ctrl+D and xdotool type the same events; our own Ctrl press
    // comes first in both.
    std::vector<Stroke> expected = {{true, ctrl}};
    const auto sequence = xclient::expectedStrokes(x, 'D');
    expected.insert(expected.end(), sequence.begin(), sequence.end());

    std::vector<double> startTool, startBare, rssTool, rssBare;
    std::fprintf(stderr, "velk-bench: start-up and memory, %d runs each\n", runs);
    // One uncounted start of each first, so neither pays for a cold cache.
    for (int i = -1; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Alternating which goes first spreads any drift over both.
            const bool isTool = (k == 0) == (i % 2 == 0);
            Running r;
            if (!launch(s, isTool ? VELK_REMAPPER : BARE_QT_EXECUTABLE, &r)) {
                std::fprintf(stderr, "velk-bench: %s did not map its window\n",
                             isTool ? "the tool" : "the bare Qt program");
                return 1;
            }
            pause(200);
            if (isTool) {
                if (!startHotkeys(s)) {
                    std::fprintf(stderr, "velk-bench: the tool's hotkeys do not answer\n");
                    stop(r.pid);
                    return 1;
                }
            } else {
                // The same click, though it starts nothing here.
                x.clickAndAwaitFocus(StartX, StartY, 500);
                s.game.takeFocus();
            }
            pause(300);
            const double rss = rssMiB(r.pid);
            stop(r.pid);
            if (i < 0)
                continue;
            (isTool ? startTool : startBare).push_back(r.startupMs);
            (isTool ? rssTool : rssBare).push_back(rss);
        }
    }

    std::fprintf(stderr, "velk-bench: Ctrl+D and xdotool, %d runs each\n", runs);
    Running tool;
    if (!launch(s, VELK_REMAPPER, &tool)) {
        std::fprintf(stderr, "velk-bench: the tool did not map its window\n");
        return 1;
    }
    pause(200);
    if (!startHotkeys(s)) {
        std::fprintf(stderr, "velk-bench: the tool's hotkeys do not answer\n");
        stop(tool.pid);
        return 1;
    }
    std::vector<double> latTool, runTool, latToolSrv, runToolSrv;
    std::vector<double> latXdo, runXdo, latXdoSrv, runXdoSrv;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool isTool = (k == 0) == (i % 2 == 0);
            s.game.keysUntilQuiet(20, 2000);
            if (!s.game.hasFocus() && !s.game.takeFocus()) {
                std::fprintf(stderr, "velk-bench: the receiver lost the focus\n");
                stop(tool.pid);
                return 1;
            }
            Timing t;
            std::string error;
            bool ok = false;
            if (isTool) {
                // Ctrl down, D tapped: the grab ends with D's release, Ctrl
                // stays down for the tool to let go of.
                x.key(ctrl, true);
                x.tap(d);
                const Clock::time_point t0 = x.flush();
                ok = timeSequence(s, t0, expected, &t, &error);
            } else {
                x.key(ctrl, true);
                const Clock::time_point t0 = x.flush();
                const pid_t pid = spawn(xdotoolArgs);
                ok = pid > 0 && timeSequence(s, t0, expected, &t, &error);
                if (pid > 0)
                    reap(pid, 5000);
                if (pid <= 0)
                    error = "cannot start xdotool";
            }
            // The player lets go of Ctrl, which the tool or xdotool let go of
            // already: the device still counts it down.
            x.key(ctrl, false);
            x.flush();
            if (!ok) {
                std::fprintf(stderr, "velk-bench: %s, run %d: %s\n", isTool ? "Ctrl+D" : "xdotool",
                             i + 1, error.c_str());
                stop(tool.pid);
                return 1;
            }
            if (verbose)
                std::fprintf(stderr, "%-8s run %2d: latency %.3f ms (server %g), run time %.3f ms (server %g), "
                             "pause %.3f ms\n",
                             isTool ? "Ctrl+D" : "xdotool", i + 1, t.latencyMs, t.latencyServerMs, t.runMs,
                             t.runServerMs, t.pauseMs);
            (isTool ? latTool : latXdo).push_back(t.latencyMs);
            (isTool ? runTool : runXdo).push_back(t.runMs);
            (isTool ? latToolSrv : latXdoSrv).push_back(t.latencyServerMs);
            (isTool ? runToolSrv : runXdoSrv).push_back(t.runServerMs);
        }
    }
    stop(tool.pid);

    std::fprintf(stderr, "velk-bench: at rest, %d runs of %g s\n", runs, idleSeconds);
    std::string idleError;
    const std::vector<double> idle = idleRuns(runs, idleSeconds, &idleError);
    if (int(idle.size()) < runs) {
        std::fprintf(stderr, "velk-bench: %s\n", idleError.c_str());
        return 1;
    }

    char when[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
    std::printf("velk-bench, %s, %u cores, Xvfb, %d runs each\n", when,
                std::thread::hardware_concurrency(), runs);
    std::printf("times from the write of the XTest request to the receiver reading the event, on\n"
                "this client's clock; 'server times': the same from the X server's event stamps\n"
                "(1 ms grain), counted from our own Ctrl press\n");
    std::printf("%-38s %10s %10s %10s\n", "", "min", "median", "max");
    const Stats lat = stats(latTool), run = stats(runTool), over = stats(minus(runTool, PauseMs));
    const Stats xlat = stats(latXdo), xrun = stats(runXdo), xover = stats(minus(runXdo, PauseMs));
    row("latency, tool (ms)", lat);
    row("latency, tool, server times (ms)", stats(latToolSrv), 0);
    row("latency, xdotool (ms)", xlat);
    row("latency, xdotool, server times (ms)", stats(latXdoSrv), 0);
    row("run time, tool (ms)", run);
    row("run time, tool, server times (ms)", stats(runToolSrv), 0);
    row("run time, xdotool (ms)", xrun);
    row("run time, xdotool, server times (ms)", stats(runXdoSrv), 0);
    row("overhead, tool (ms over the pause)", over);
    row("overhead, xdotool (ms over the pause)", xover);
    const Stats st = stats(startTool), sb = stats(startBare);
    row("start-up to mapped, tool (ms)", st, 1);
    row("start-up to mapped, bare Qt (ms)", sb, 1);
    const Stats rt = stats(rssTool), rb = stats(rssBare);
    row("resident memory, tool (MiB)", rt, 1);
    row("resident memory, bare Qt (MiB)", rb, 1);
    char idleName[64];
    std::snprintf(idleName, sizeof idleName, "CPU at rest in %g s, tool (ms)", idleSeconds);
    const Stats ic = stats(idle);
    row(idleName, ic);

    const double vsXdotool = run.median / xrun.median;
    const double startupRatio = st.median / sb.median;
    const double rssRatio = rt.median / rb.median;
    std::printf("ratios of medians: run time tool/xdotool %.3f, latency tool/xdotool %.3f, "
                "overhead tool/xdotool %.3f, start-up tool/bare Qt %.3f, memory tool/bare Qt %.3f\n",
                vsXdotool, lat.median / xlat.median, over.median / xover.median, startupRatio,
                rssRatio);

    struct Target { const char *name; double value, limit; };
    const Target targets[] = {{"latency_ms", lat.median, 2},       {"overhead_ms", over.median, 3},
                              {"vs_xdotool", vsXdotool, 1.0},      {"startup_vs_qt", startupRatio, 1.3},
                              {"rss_vs_qt", rssRatio, 1.3},        {"idle_cpu_ms", ic.median, 5}};
    std::string missed;
    for (const Target &t : targets)
        if (!(t.value <= t.limit))
            missed += std::string(missed.empty() ? "" : ", ") + t.name;
    std::printf("targets: %s\n", missed.empty() ? "all met" : ("missed: " + missed).c_str());
    std::printf("summary: latency_ms=%.3f overhead_ms=%.3f vs_xdotool=%.3f startup_vs_qt=%.3f "
                "rss_vs_qt=%.3f idle_cpu_ms=%.3f\n",
                lat.median, over.median, vsXdotool, startupRatio, rssRatio, ic.median);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Line by line, so the table and the progress on stderr keep their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "idle-one") == 0)
        return idleOne(std::atof(argv[2]));

    // Qt complains on every start without one; the warning is noise here.
    // Made empty, left empty by the programs, removed at the end.
    struct RuntimeDir
    {
        char path[32] = "/tmp/velk-bench-XXXXXX";
        bool made = false;
        RuntimeDir()
        {
            if (!std::getenv("XDG_RUNTIME_DIR") && mkdtemp(path))
                made = setenv("XDG_RUNTIME_DIR", path, 1) == 0;
        }
        ~RuntimeDir()
        {
            if (made)
                rmdir(path);
        }
    } runtimeDir;

    int runs = 30;
    double idleSeconds = 10;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc)
            idleSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else {
            std::fprintf(stderr, "usage: velk-bench [--runs N] [--idle-seconds S] [--verbose]\n");
            return 2;
        }
    }
    if (runs < 1 || idleSeconds <= 0) {
        std::fprintf(stderr, "velk-bench: runs and idle seconds must be positive\n");
        return 2;
    }
    return bench(runs, idleSeconds, verbose);
}
