// The real tool under a burst of hotkeys: 100 presses of mixed skills, all
// written in one go, while another window (the game) has the focus. Every
// press must come out as its skill's whole sequence, in the order pressed,
// never interleaved with another, and no key may stay down afterwards.
#include "sequences.h"

#include <QProcess>
#include <QtTest>

#include <X11/keysym.h>

#include <algorithm>

using xclient::KeyEvent;
using xclient::Stroke;

namespace {

constexpr int Presses = 100;

// The start button's middle on the screen: window (400, 10) plus the
// button's (150, 600, 80, 20).
constexpr int StartX = 400 + 150 + 40, StartY = 10 + 600 + 10;

// Ten of each skill in a shuffled order that is the same on every run (so a
// failure can be replayed), with neighbours that repeat a skill too.
std::string pressOrder()
{
    std::string order;
    for (int round = 0; round < Presses / 10; ++round)
        for (const auto &e : xclient::skillKeys)
            order += e.letter;
    std::uint32_t seed = 20240611;
    for (int i = int(order.size()) - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(order[std::size_t(i)], order[(seed >> 8) % std::uint32_t(i + 1)]);
    }
    return order;
}

QString describeAt(const std::vector<KeyEvent> &got, std::size_t at)
{
    QStringList parts;
    const std::size_t from = at > 4 ? at - 4 : 0;
    for (std::size_t i = from; i < got.size() && i < at + 6; ++i)
        parts << QStringLiteral("%1%2%3(state %4)")
                     .arg(i == at ? QStringLiteral(">") : QString())
                     .arg(got[i].press ? '+' : '-')
                     .arg(got[i].keycode)
                     .arg(got[i].state, 0, 16);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void burst_data();
    void burst();

private:
    bool setLocks(bool on);

    xclient::Display x;
    xclient::RecordingWindow game{x};
    QProcess tool;
    unsigned ctrl = 0;
    unsigned numLockMask = 0;
};

bool TestStress::setLocks(bool on)
{
    const unsigned wanted = on ? (XCB_MOD_MASK_LOCK | numLockMask) : 0;
    const unsigned have = x.modifierState() & (XCB_MOD_MASK_LOCK | numLockMask);
    if ((have ^ wanted) & XCB_MOD_MASK_LOCK)
        x.tap(x.keycode(XK_Caps_Lock));
    if ((have ^ wanted) & numLockMask)
        x.tap(x.keycode(XK_Num_Lock));
    x.flush();
    x.sync();
    return (x.modifierState() & (XCB_MOD_MASK_LOCK | numLockMask)) == wanted;
}

void TestStress::initTestCase()
{
    QVERIFY2(x.ok() && game.ok(), "no X server with XTest (run under with-xvfb)");
    ctrl = x.keycode(XK_Control_L);
    numLockMask = x.modifierMask(XK_Num_Lock);
    QVERIFY(ctrl != 0);
    QVERIFY2(numLockMask != 0, "the keyboard mapping has no NumLock modifier");
    for (const auto &e : xclient::skillKeys)
        QVERIFY(xclient::letterKeycode(x, e.letter) != 0);

    game.watchTopLevels();
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(VELK_REMAPPER), QStringList());
    QVERIFY(tool.waitForStarted());
    xclient::MapEvent mapped;
    const bool found = game.awaitTopLevel(400, 660, xclient::Clock::now() + std::chrono::seconds(20), &mapped);
    QVERIFY2(found, "the tool's window was not mapped");

    // Qt gives its window the focus on a press; the game takes it back after.
    QVERIFY2(x.clickAndAwaitFocus(StartX, StartY), "the tool did not take the click");
    QVERIFY(game.takeFocus());

    // One hotkey on its own first: it proves the click was handled and the
    // hotkeys are taken before the burst relies on them.
    std::vector<Stroke> got, expected;
    QVERIFY2(xclient::hotkeysAnswer(x, game, 50, &got, &expected),
             qPrintable(QStringLiteral("Ctrl+G gave %1, expected %2")
                            .arg(QString::fromStdString(xclient::describeKeys(got)),
                                 QString::fromStdString(xclient::describeKeys(expected)))));
}

void TestStress::cleanupTestCase()
{
    // Keys, buttons and locks that a failed run left held.
    if (x.ok())
        x.reset();
    if (tool.state() != QProcess::NotRunning) {
        tool.terminate();
        if (!tool.waitForFinished(5000))
            tool.kill();
        tool.waitForFinished(5000);
    }
}

void TestStress::burst_data()
{
    QTest::addColumn<bool>("locks");
    QTest::newRow("no lock keys") << false;
    QTest::newRow("NumLock and CapsLock on") << true;
}

void TestStress::burst()
{
    QFETCH(bool, locks);
    QVERIFY(tool.state() == QProcess::Running);
    QVERIFY(setLocks(locks));
    QVERIFY(game.takeFocus());
    // Sequences still typing from a row that failed would mix into this one.
    game.keysUntilQuiet(500, 40000);
    const unsigned lockState = locks ? (XCB_MOD_MASK_LOCK | numLockMask) : 0;

    const std::string order = pressOrder();
    QCOMPARE(int(order.size()), Presses);

    // The whole burst in one write, inside a server grab so that the tool's
    // first strokes cannot be handled between two of its requests.
    x.grabServer();
    for (char letter : order) {
        x.key(ctrl, true);
        x.tap(xclient::letterKeycode(x, letter));
        x.key(ctrl, false);
    }
    x.ungrabServer();
    x.flush();

    // The receiver has the focus, so our own Ctrl presses and releases reach
    // it first, all of them before the tool has seen a single hotkey. The
    // letters went to the tool, whose grab they activated.
    std::vector<Stroke> expected;
    for (int i = 0; i < Presses; ++i) {
        expected.push_back({true, ctrl});
        expected.push_back({false, ctrl});
    }
    const std::size_t ownEvents = expected.size();
    // Where each press's sequence starts in the stream, for the messages.
    std::vector<std::size_t> starts;
    for (char letter : order) {
        starts.push_back(expected.size());
        const auto sequence = xclient::expectedStrokes(x, letter);
        // The tool's first stroke lets go of Ctrl, which our burst released
        // already; the server drops a release of a key that is up.
        expected.insert(expected.end(), sequence.begin() + 1, sequence.end());
    }

    // Each event is checked as it comes, so a wrong one ends the run at once.
    // 90 presses pause 200 ms each: about 18 s in all.
    std::vector<KeyEvent> got;
    const auto deadline = xclient::Clock::now() + std::chrono::seconds(60);
    const auto fail = [&](std::size_t i, const char *what) {
        const std::vector<KeyEvent> more = game.keysUntilQuiet(300, 1000);
        got.insert(got.end(), more.begin(), more.end());
        QString where = QStringLiteral("our own Ctrl events");
        if (i >= ownEvents) {
            const auto press = std::upper_bound(starts.begin(), starts.end(), i) - starts.begin() - 1;
            where = QStringLiteral("press %1, Ctrl+%2").arg(press + 1).arg(QLatin1Char(order[std::size_t(press)]));
        }
        return QStringLiteral("event %1 (%2): %3; expected %4%5, got: %6")
            .arg(i)
            .arg(where, QLatin1String(what))
            .arg(i < expected.size() ? (expected[i].first ? '+' : '-') : '?')
            .arg(i < expected.size() ? expected[i].second : 0)
            .arg(describeAt(got, i));
    };
    KeyEvent e;
    while (got.size() < expected.size()) {
        const std::size_t i = got.size();
        if (!game.nextKey(&e, deadline))
            QFAIL(qPrintable(fail(i, "missing")));
        got.push_back(e);
        if (e.press != expected[i].first || e.keycode != expected[i].second)
            QFAIL(qPrintable(fail(i, "wrong key")));
        // Our own Ctrl events carry Ctrl in their state only on release; the
        // tool's strokes never do, or the game would read Ctrl+letter.
        const unsigned ctrlState = (i < ownEvents && !e.press) ? XCB_MOD_MASK_CONTROL : 0;
        if ((e.state & XCB_MOD_MASK_CONTROL) != ctrlState)
            QFAIL(qPrintable(fail(i, "wrong Ctrl state")));
        if ((e.state & (XCB_MOD_MASK_LOCK | numLockMask)) != lockState)
            QFAIL(qPrintable(fail(i, "wrong lock state")));
    }
    // A quiet second: nothing may be typed beyond the last sequence.
    const std::vector<KeyEvent> extra = game.keysUntilQuiet(1000, 5000);
    if (!extra.empty()) {
        got.insert(got.end(), extra.begin(), extra.end());
        QFAIL(qPrintable(fail(expected.size(), "beyond the last sequence")));
    }

    const std::vector<xcb_keycode_t> down = x.keysDown();
    QVERIFY2(down.empty(), qPrintable(QStringLiteral("keys still down: %1")
                                          .arg(QString::fromStdString(xclient::describeKeys([&] {
                                              std::vector<Stroke> d;
                                              for (unsigned k : down)
                                                  d.push_back({true, k});
                                              return d;
                                          }())))));
}

QTEST_GUILESS_MAIN(TestStress)
#include "tst_stress.moc"
