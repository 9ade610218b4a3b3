// The real program on an X server of its own, used as a user would: the
// mouse presses its buttons, the keyboard its hotkeys, and another
// application (the receiver) must get the keys the tool types.
//
// The test's keys come from the server's own keyboard device, as a player's
// keyboard beside the XTest device the tool types on: each device counts its
// own keys down, so a key the player holds is down while the tool types.
//
// The receiver also gets the test's own keys. They are told apart by their
// place: the hotkey's Ctrl press comes before anything the tool types, and a
// release of the hotkey letter before the tool has pressed that letter is the
// user letting go of it (its press went to the tool through the grab), or the
// tool letting go of the letter the player still holds before it types it.
#include "clients.h"
#include "sequences.h"
#include "xdriver.h"

#include <QHash>
#include <QRect>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <X11/keysym.h>

namespace {

// The frameless window sits where it places itself, there being no window
// manager; these are screen positions of its controls.
const QPoint startButton(400 + 150 + 40, 10 + 600 + 10);
const QRect startButtonArea(400 + 150, 10 + 600, 80, 20);
const QPoint buildSelector(400 + 160, 10 + 50);
// Outside the tool's window, where the pointer waits while nothing is clicked.
const QPoint restingPointer(100, 100);

const int Timeout = 10000;
// The key that closes a recording: everything before its press is complete.
const xcb_keysym_t Sentinel = XK_F9;

QString keyName(quint32 keysym)
{
    switch (keysym) {
    case XK_Control_L: return QStringLiteral("ctrl");
    case XK_Control_R: return QStringLiteral("rctrl");
    case XK_Shift_L: return QStringLiteral("shift");
    case XK_Alt_L: return QStringLiteral("alt");
    default:
        if (keysym >= 0x20 && keysym < 0x7F)
            return QString(QChar(char(keysym)));
        return QString::number(keysym, 16);
    }
}

QString token(bool press, quint32 keysym, quint16 state)
{
    return QStringLiteral("%1%2@%3").arg(press ? '+' : '-').arg(keyName(keysym)).arg(state, 0, 16);
}

// Each event by its key (the first group's unshifted keysym), or by the
// character the application reads for it.
QStringList tokens(const QVector<KeyEvent> &events, bool characters = false)
{
    QStringList list;
    for (const KeyEvent &e : events)
        list << token(e.press, characters ? e.character : e.keysym, e.state);
    return list;
}

// What the tool types for a hotkey: the user's Ctrl key let go, then taps
// of the letters; '|' marks the pause. Letters carry no modifier, only the
// state of the locks and the layout group.
QStringList macroTokens(const QString &taps, quint16 state, quint32 ctrl = XK_Control_L)
{
    QStringList list{token(false, ctrl, XCB_MOD_MASK_CONTROL | state)};
    for (QChar c : taps) {
        if (c == QLatin1Char('|'))
            continue;
        const quint32 keysym = c.toLower().toLatin1();
        list << token(true, keysym, state) << token(false, keysym, state);
    }
    return list;
}

// Runs setxkbmap with the arguments on the test's display.
bool setxkbmap(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

// A skill's taps with the first build (冰雷Velk), from the tests' own table.
QString firstBuildTaps(char letter)
{
    const xclient::SkillKeys *skill = xclient::skillKeysOf(char(letter - 'a' + 'A'));
    if (!skill)
        return QString();
    QString taps = QString::fromLatin1(skill->keys).toUpper() + QStringLiteral("RWWW");
    if (skill->finalKey)
        taps += QLatin1Char('|') + QChar(skill->letter);
    return taps;
}

QString lines(const QStringList &list)
{
    return QLatin1Char('\n') + list.join(QLatin1Char('\n'));
}

} // namespace

class EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void macros_data();
    void macros();
    void strokesReachTheFocusedWindowWhileTheHotkeyIsHeld();
    void otherKeysReachTheFocusedWindow_data();
    void otherKeysReachTheFocusedWindow();
    void secondCopy();
    void hotkeysAreFreeOnceTheToolEnds();
    void anyCtrlKey_data();
    void anyCtrlKey();
    void layoutSwitch_data();
    void layoutSwitch();
    void refusedOnItsNewKey();
    void secondLayoutGroup();
    void layoutGroups_data();
    void layoutGroups();

private:
    // A hotkey as the user presses it: which key holds Ctrl, which key
    // carries the letter, and the names the receiver gives them.
    struct Hotkey
    {
        xcb_keycode_t ctrl = 0;
        xcb_keycode_t key = 0;
        quint32 ctrlName = 0;
        quint32 letter = 0;
    };
    // The letter's hotkey on the current keyboard map; with the left Ctrl
    // unless another Ctrl key is given.
    Hotkey hotkey(xcb_keysym_t letter, xcb_keycode_t ctrl = 0);
    // Switches the keyboard map as a desktop's layout switcher does (the
    // arguments go to setxkbmap), and the test's own idea of it with it;
    // false when setxkbmap failed.
    bool setLayout(const QStringList &arguments);

    ToolProcess *startTool();
    // The first copy, started and with its hotkeys on.
    ToolProcess *runningTool();
    bool openBuildSelector(ToolProcess *tool);
    // Picks an entry of the build selector; -1 closes it unchanged.
    bool chooseBuild(ToolProcess *tool, int index);
    // Returns once the tool has handled all input sent before: a popup it
    // opens on a later click proves it.
    bool syncWithTool(ToolProcess *tool);
    bool focusReceiver();
    // Presses the hotkey as a player does: Ctrl stays down until the tool's
    // own release of it has reached the receiver (or a key came first, which
    // then carries Ctrl); the letter is let go at once, or, held, stays down
    // for the caller to let go of.
    void pressHotkey(const Hotkey &hotkey, bool holdLetter);
    // Types the sentinel and returns the receiver's events before it.
    QVector<KeyEvent> recording();
    // The receiver's events from the hotkey on, less the user's own.
    QVector<KeyEvent> toolEvents(const QVector<KeyEvent> &events, const Hotkey &hotkey);
    // Presses the hotkey and checks what the tool typed; *typed gets the
    // tool's events.
    // The key that carries a letter unshifted in a layout group, read off
    // the core mapping's columns (two to a group) as a core client reads
    // them, where the tool reads the XKB keymap; in the first group that
    // has it where that group has none.
    xcb_keycode_t letterKey(xcb_keysym_t letter, int group)
    {
        return m_x.display().keymap().keycode(letter, group);
    }
    // A held letter is let go only once the tool has typed everything.
    // The typed keys are compared by the characters the receiver reads for
    // them where asked, else by the first group's keysyms.
    void checkMacro(const Hotkey &hotkey, const QString &taps, quint16 state,
                    QVector<KeyEvent> *typedOut = nullptr, bool holdLetter = false, bool characters = false);
    // The combination reaches the receiver as typed: no hotkey holds it.
    void checkReachesReceiver(xcb_keycode_t ctrl, xcb_keycode_t key);
    // The start button's pixels once the tool has drawn all it had to.
    QByteArray settledStartButton(ToolProcess *tool);

    XDriver m_x;
    ReceiverProcess *m_receiver = nullptr;
    ToolProcess *m_tool = nullptr;
    bool m_startClicked = false;
    bool m_toolStarted = false;
};

void EndToEnd::initTestCase()
{
    QVERIFY2(m_x.isValid(), "run on an X server (tests/support/with-xvfb)");
    QVERIFY2(m_x.usePlayerKeyboard(), "the X server has no keyboard device of its own");
    // Keys are held for as long as the tool takes, which on a busy machine
    // may outlast the repeat delay.
    m_x.setAutoRepeat(false);

    m_receiver = new ReceiverProcess(this);
    QVERIFY(m_receiver->start(QStringLiteral(VELK_TEST_RECEIVER)));
}

void EndToEnd::init()
{
    m_x.moveTo(restingPointer.x(), restingPointer.y());
}

void EndToEnd::cleanup()
{
    // A failed check may have left keys down, a lock on or another group.
    m_x.reset();
}

ToolProcess *EndToEnd::startTool()
{
    auto *tool = new ToolProcess(this);
    if (!tool->start(QStringLiteral(VELK_REMAPPER)) || !tool->waitForWindow(m_x, Timeout))
        return nullptr;
    return tool;
}

ToolProcess *EndToEnd::runningTool()
{
    if (!m_tool)
        m_tool = startTool();
    if (m_tool && !m_startClicked) {
        m_x.click(startButton.x(), startButton.y());
        m_startClicked = true;
    }
    if (m_tool && !m_toolStarted)
        m_toolStarted = syncWithTool(m_tool);
    return m_toolStarted && m_tool->process()->state() == QProcess::Running ? m_tool : nullptr;
}

bool EndToEnd::openBuildSelector(ToolProcess *tool)
{
    // The list grabs the keyboard only some time after it shows; with the
    // focus on the tool the keys for the list reach it either way.
    m_x.setInputFocus(tool->window());
    m_x.click(buildSelector.x(), buildSelector.y());
    return QTest::qWaitFor([&] { return !m_x.viewableWindows(tool->pid(), true).isEmpty(); }, Timeout);
}

bool EndToEnd::chooseBuild(ToolProcess *tool, int index)
{
    if (!openBuildSelector(tool))
        return false;
    m_x.tap(XK_Home);
    for (int i = 0; i < index; ++i)
        m_x.tap(XK_Down);
    m_x.tap(index < 0 ? XK_Escape : XK_Return);
    const bool closed = QTest::qWaitFor([&] { return m_x.viewableWindows(tool->pid(), true).isEmpty(); }, Timeout);
    m_x.moveTo(restingPointer.x(), restingPointer.y());
    return closed;
}

bool EndToEnd::syncWithTool(ToolProcess *tool)
{
    return chooseBuild(tool, -1);
}

bool EndToEnd::focusReceiver()
{
    return m_receiver->takeFocus() && m_x.inputFocus() == m_receiver->window();
}

EndToEnd::Hotkey EndToEnd::hotkey(xcb_keysym_t letter, xcb_keycode_t ctrl)
{
    Hotkey h;
    h.ctrl = ctrl ? ctrl : m_x.keycode(XK_Control_L);
    h.key = m_x.keycode(letter);
    h.ctrlName = m_x.keysymOf(h.ctrl);
    h.letter = letter;
    return h;
}

bool EndToEnd::setLayout(const QStringList &arguments)
{
    const bool done = setxkbmap(arguments);
    m_x.reloadKeymap();
    return done;
}

void EndToEnd::pressHotkey(const Hotkey &hotkey, bool holdLetter)
{
    const int before = m_receiver->events().size();
    m_x.keycodeKey(hotkey.ctrl, true);
    m_x.keycodeKey(hotkey.key, true);
    // A tapped letter's release goes with its press to the tool while the
    // press's grab lasts, or else arrives before the tool types that letter.
    if (!holdLetter)
        m_x.keycodeKey(hotkey.key, false);
    // The player's Ctrl is down until the tool lets go of it: the tool must
    // find it, whichever key it is. Should a key arrive first, it arrives
    // with Ctrl, which the caller's checks report.
    (void)QTest::qWaitFor([&] {
        const QVector<KeyEvent> events = m_receiver->events().mid(before);
        for (const KeyEvent &e : events)
            if (e.keycode == hotkey.ctrl ? !e.press : e.press)
                return true;
        return false;
    }, Timeout);
    m_x.keycodeKey(hotkey.ctrl, false);
}

QVector<KeyEvent> EndToEnd::recording()
{
    const int before = m_receiver->events().size();
    const int sentinel = m_x.keycode(Sentinel);
    m_x.tap(Sentinel);
    const bool complete = QTest::qWaitFor([&] {
        const QVector<KeyEvent> &events = m_receiver->events();
        return events.size() > before && !events.last().press && events.last().keycode == sentinel;
    }, Timeout);
    QVector<KeyEvent> events = m_receiver->events();
    if (!complete)
        return events;
    for (int i = events.size() - 1; i >= before; --i)
        if (events[i].press && events[i].keycode == sentinel)
            return events.mid(0, i);
    return events;
}

QVector<KeyEvent> EndToEnd::toolEvents(const QVector<KeyEvent> &events, const Hotkey &hotkey)
{
    QVector<KeyEvent> typed;
    bool letterPressed = false;
    for (int i = 0; i < events.size(); ++i) {
        const KeyEvent &e = events[i];
        const bool hotkeyCtrl = i == 0 && e.press && e.keycode == hotkey.ctrl;
        const bool letGo = !e.press && e.keycode == hotkey.key && !letterPressed;
        if (hotkeyCtrl || letGo)
            continue;
        letterPressed = letterPressed || (e.press && e.keycode == hotkey.key);
        typed << e;
    }
    return typed;
}

void EndToEnd::checkMacro(const Hotkey &hotkey, const QString &taps, quint16 state, QVector<KeyEvent> *typedOut,
                          bool holdLetter, bool characters)
{
    QVERIFY(hotkey.ctrl && hotkey.key);
    const QStringList expected = macroTokens(taps, state, hotkey.ctrlName);
    const int before = m_receiver->events().size();
    pressHotkey(hotkey, holdLetter);

    const bool arrived = QTest::qWaitFor([&] { return toolEvents(m_receiver->events().mid(before), hotkey).size() >= expected.size(); }, Timeout);
    if (holdLetter)
        m_x.keycodeKey(hotkey.key, false);
    QVERIFY2(arrived, qPrintable(QStringLiteral("the tool's strokes did not all arrive:\n") + m_receiver->dump()));
    const QVector<KeyEvent> events = recording().mid(before);
    const QVector<KeyEvent> typed = toolEvents(events, hotkey);
    if (typedOut)
        *typedOut = typed;

    QVERIFY2(!events.isEmpty() && events.first().press && events.first().keycode == hotkey.ctrl,
             qPrintable(QStringLiteral("the hotkey's Ctrl press should come first:") + lines(tokens(events))));
    QCOMPARE(events.first().state, state);
    // The hotkey letter's press went to the tool alone, and no key the tool
    // typed carries Control (which would make its last letter a hotkey again).
    for (const KeyEvent &e : events)
        QVERIFY2(!(e.press && e.state & XCB_MOD_MASK_CONTROL),
                 qPrintable(QStringLiteral("a key arrived with Ctrl held:") + lines(tokens(events))));
    // As one line each, so a failure shows both sequences.
    QCOMPARE(tokens(typed, characters).join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));

    const int pause = taps.indexOf(QLatin1Char('|'));
    if (pause >= 0) {
        // The pause falls before the press of the last letter: the longest
        // gap between the tool's strokes.
        const int last = 1 + 2 * pause;
        const qint64 gap = qint64(typed[last].time) - qint64(typed[last - 1].time);
        for (int i = 1; i < typed.size(); ++i)
            QVERIFY2(i == last || qint64(typed[i].time) - qint64(typed[i - 1].time) < gap,
                     qPrintable(QStringLiteral("a longer gap than the pause's %1 ms before stroke %2").arg(gap).arg(i)));
        // Server times: a busy server may handle the strokes before the pause
        // late, which shortens the gap it shows. The pause cannot begin
        // before the hotkey reached the tool, so from the hotkey on it shows whole.
        const qint64 sinceHotkey = qint64(typed[last].time) - qint64(events.first().time);
        QVERIFY2(sinceHotkey >= 200, qPrintable(QStringLiteral("%1 ms from the hotkey to the last letter").arg(sinceHotkey)));
    }
    QVERIFY2(m_x.keysDown().isEmpty(), "a key is still down");
}

QByteArray EndToEnd::settledStartButton(ToolProcess *tool)
{
    // The tool paints a new text before it handles a later click, and the
    // server draws what a client sent in the order sent.
    return syncWithTool(tool) ? m_x.capture(startButtonArea) : QByteArray();
}

void EndToEnd::macros_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locks"); // "caps", "num"
    QTest::addColumn<QString>("taps");
    // The player still holds the letter when the tool types it.
    QTest::addColumn<bool>("held");

    // Builds as the selector lists them: 冰雷Velk, 火Velk, 默认.
    QTest::newRow("Ctrl+D, 冰雷Velk") << 'd' << 0 << QString() << QStringLiteral("EEWRWWW|D") << false;
    QTest::newRow("Ctrl+X, 火Velk") << 'x' << 1 << QString() << QStringLiteral("WWQREEE|X") << false;
    QTest::newRow("Ctrl+G, 默认") << 'g' << 2 << QString() << QStringLiteral("QQER") << false;
    QTest::newRow("Ctrl+V, 默认") << 'v' << 2 << QString() << QStringLiteral("QQWRWWW|V") << false;
    QTest::newRow("Ctrl+C, NumLock on") << 'c' << 0 << QStringLiteral("num") << QStringLiteral("WWWRWWW|C") << false;
    QTest::newRow("Ctrl+T, both locks on") << 't' << 1 << QStringLiteral("caps num") << QStringLiteral("EEEREEE|T") << false;
    QTest::newRow("Ctrl+D held, 冰雷Velk") << 'd' << 0 << QString() << QStringLiteral("EEWRWWW|D") << true;
    QTest::newRow("Ctrl+Z held, 冰雷Velk") << 'z' << 0 << QString() << QStringLiteral("WWERWWW|Z") << true;
    QTest::newRow("Ctrl+F held, 火Velk") << 'f' << 1 << QString() << QStringLiteral("EEQREEE|F") << true;
    QTest::newRow("Ctrl+Y held, 火Velk") << 'y' << 1 << QString() << QStringLiteral("QQQREEE|Y") << true;
    QTest::newRow("Ctrl+B held, 默认") << 'b' << 2 << QString() << QStringLiteral("QWER|B") << true;
    QTest::newRow("Ctrl+V held, 默认") << 'v' << 2 << QString() << QStringLiteral("QQWRWWW|V") << true;
    QTest::newRow("Ctrl+G held, 冰雷Velk") << 'g' << 0 << QString() << QStringLiteral("QQERWWW") << true;
    QTest::newRow("Ctrl+X held, NumLock on") << 'x' << 1 << QStringLiteral("num") << QStringLiteral("WWQREEE|X") << true;
}

void EndToEnd::macros()
{
    QFETCH(char, letter);
    QFETCH(int, build);
    QFETCH(QString, locks);
    QFETCH(QString, taps);
    QFETCH(bool, held);

    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    QVERIFY(chooseBuild(tool, build));

    quint16 lockState = 0;
    if (locks.contains(QLatin1String("caps"))) {
        m_x.tap(XK_Caps_Lock);
        lockState |= XCB_MOD_MASK_LOCK;
    }
    if (locks.contains(QLatin1String("num"))) {
        m_x.tap(XK_Num_Lock);
        lockState |= m_x.modifierMask(XK_Num_Lock);
    }
    m_x.sync();
    QCOMPARE(m_x.modifierState(), lockState);

    QVERIFY(focusReceiver());
    checkMacro(hotkey(xcb_keysym_t(letter)), taps, lockState, nullptr, held);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

void EndToEnd::strokesReachTheFocusedWindowWhileTheHotkeyIsHeld()
{
    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    QVERIFY(focusReceiver());

    // The user keeps Ctrl+G down until the tool has typed everything. The
    // server grabbed the keyboard for the tool at the press of G and would
    // keep that grab until G goes up: had the tool not given it back before
    // typing, every stroke would go back to the tool and the receiver would
    // get none of them. (G types no G itself, which a held G would swallow.)
    const QStringList expected = macroTokens(QStringLiteral("QQERWWW"), 0);
    m_x.key(XK_Control_L, true);
    m_x.key(XK_g, true);
    QVERIFY2(m_receiver->waitForEvents(1 + expected.size(), Timeout),
             qPrintable(QStringLiteral("the strokes did not reach the receiver:\n") + m_receiver->dump()));
    m_x.key(XK_g, false);
    m_x.key(XK_Control_L, false);

    const QStringList got = tokens(recording());
    // The user's Ctrl is let go by the tool; the user's own release of Ctrl
    // finds it up already and is no event.
    const QStringList whole = QStringList{token(true, XK_Control_L, 0)} + expected
                              + QStringList{token(false, XK_g, 0)};
    QCOMPARE(got, whole);
    QVERIFY2(m_x.keysDown().isEmpty(), "a key is still down");
}

void EndToEnd::otherKeysReachTheFocusedWindow_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<int>("key");

    const int ctrl = XK_Control_L;
    // Before the start button is pressed, no hotkey is taken.
    QTest::newRow("Ctrl+C before start") << false << QList<int>{ctrl} << int(XK_c);
    QTest::newRow("Ctrl+A") << true << QList<int>{ctrl} << int(XK_a);
    QTest::newRow("plain d") << true << QList<int>() << int(XK_d);
    QTest::newRow("Ctrl+Shift+D") << true << QList<int>{ctrl, int(XK_Shift_L)} << int(XK_d);
    QTest::newRow("Alt+X") << true << QList<int>{int(XK_Alt_L)} << int(XK_x);
}

void EndToEnd::otherKeysReachTheFocusedWindow()
{
    QFETCH(bool, started);
    QFETCH(QList<int>, modifiers);
    QFETCH(int, key);

    if (!m_tool)
        m_tool = startTool();
    QVERIFY(m_tool);
    QVERIFY(started ? runningTool() != nullptr : syncWithTool(m_tool));
    QCOMPARE(m_toolStarted, started);
    QCOMPARE(m_tool->process()->state(), QProcess::Running);
    QVERIFY(focusReceiver());

    // Exactly the keys typed, each with the modifiers down at the time.
    QStringList expected;
    quint16 state = 0;
    for (int modifier : modifiers) {
        m_x.key(xcb_keysym_t(modifier), true);
        expected << token(true, quint32(modifier), state);
        state |= m_x.modifierMask(xcb_keysym_t(modifier));
    }
    m_x.tap(xcb_keysym_t(key));
    expected << token(true, quint32(key), state) << token(false, quint32(key), state);
    for (int i = modifiers.size() - 1; i >= 0; --i) {
        m_x.key(xcb_keysym_t(modifiers[i]), false);
        expected << token(false, quint32(modifiers[i]), state);
        state &= ~m_x.modifierMask(xcb_keysym_t(modifiers[i]));
    }
    QCOMPARE(tokens(recording()), expected);
}

void EndToEnd::secondCopy()
{
    ToolProcess *first = startTool();
    QVERIFY(first);
    const QByteArray unstarted = settledStartButton(first);
    m_tool = first;
    QVERIFY(runningTool());
    const QByteArray started = settledStartButton(first);
    QVERIFY(!unstarted.isEmpty() && !started.isEmpty());
    QVERIFY2(started != unstarted, "the first copy's start button did not change");

    // The second window opens on top of the first, at the same place.
    ToolProcess *second = startTool();
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(m_x.capture(startButtonArea), unstarted, Timeout);
    m_x.click(startButton.x(), startButton.y());
    m_x.moveTo(restingPointer.x(), restingPointer.y());

    // Every hotkey is held by the first copy.
    const QStringList letters{"D", "X", "C", "Y", "T", "F", "B", "Z", "G", "V"};
    QStringList refused;
    for (const QString &letter : letters)
        refused << QStringLiteral("QxtGlobalShortcut failed to register: \"Ctrl+%1\"").arg(letter);
    QTRY_COMPARE_WITH_TIMEOUT(second->shortcutWarnings().size(), refused.size(), Timeout);
    QCOMPARE(second->shortcutWarnings(), refused);
    // Its button reads as the first copy's does once started.
    QTRY_COMPARE_WITH_TIMEOUT(m_x.capture(startButtonArea), started, Timeout);

    // Pressed again, the button closes the second copy, which lets go of
    // nothing it never held.
    m_x.click(startButton.x(), startButton.y());
    QVERIFY(second->process()->waitForFinished(Timeout));
    QCOMPARE(second->process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process()->exitCode(), 0);
    QStringList released = second->shortcutWarnings().mid(refused.size());
    released.sort();
    QStringList expectedReleased;
    for (const QString &letter : letters)
        expectedReleased << QStringLiteral("QxtGlobalShortcut failed to unregister: \"Ctrl+%1\"").arg(letter);
    expectedReleased.sort();
    QCOMPARE(released, expectedReleased);

    // The first copy still has its hotkeys.
    m_x.moveTo(restingPointer.x(), restingPointer.y());
    QVERIFY(focusReceiver());
    checkMacro(hotkey(XK_d), QStringLiteral("EEWRWWW|D"), 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first->shortcutWarnings(), QStringList());
}

void EndToEnd::hotkeysAreFreeOnceTheToolEnds()
{
    ToolProcess *tool = runningTool();
    QVERIFY(tool);

    // The second press of the start button ends the program, which lets go
    // of every hotkey it held without a complaint.
    m_x.click(startButton.x(), startButton.y());
    QVERIFY(tool->process()->waitForFinished(Timeout));
    QCOMPARE(tool->process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool->process()->exitCode(), 0);
    QCOMPARE(tool->shortcutWarnings(), QStringList());

    m_x.moveTo(restingPointer.x(), restingPointer.y());
    QVERIFY(focusReceiver());
    const int before = m_receiver->events().size();
    m_x.key(XK_Control_L, true);
    m_x.tap(XK_c);
    m_x.key(XK_Control_L, false);
    const QVector<KeyEvent> events = recording().mid(before);
    const quint16 ctrl = XCB_MOD_MASK_CONTROL;
    QCOMPARE(tokens(events), QStringList({token(true, XK_Control_L, 0), token(true, XK_c, ctrl),
                                          token(false, XK_c, ctrl), token(false, XK_Control_L, ctrl)}));
}

void EndToEnd::checkReachesReceiver(xcb_keycode_t ctrl, xcb_keycode_t key)
{
    QVERIFY(ctrl && key);
    const int before = m_receiver->events().size();
    m_x.keycodeKey(ctrl, true);
    m_x.keycodeKey(key, true);
    m_x.keycodeKey(key, false);
    m_x.keycodeKey(ctrl, false);
    const QVector<KeyEvent> events = recording().mid(before);
    const quint32 ctrlName = m_x.keysymOf(ctrl);
    const quint32 keyName = m_x.keysymOf(key);
    const quint16 held = XCB_MOD_MASK_CONTROL;
    QCOMPARE(tokens(events), QStringList({token(true, ctrlName, 0), token(true, keyName, held),
                                          token(false, keyName, held), token(false, ctrlName, held)}));
}

void EndToEnd::anyCtrlKey_data()
{
    QTest::addColumn<QString>("ctrlKey"); // "right", "caps"
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("taps");

    QTest::newRow("right Ctrl, Ctrl+D, 冰雷Velk") << QStringLiteral("right") << 'd' << 0 << QStringLiteral("EEWRWWW|D");
    QTest::newRow("right Ctrl, Ctrl+G, 火Velk") << QStringLiteral("right") << 'g' << 1 << QStringLiteral("QQEREEE");
    QTest::newRow("right Ctrl, Ctrl+V, 默认") << QStringLiteral("right") << 'v' << 2 << QStringLiteral("QQWRWWW|V");
    QTest::newRow("Caps made Ctrl, Ctrl+C, 默认") << QStringLiteral("caps") << 'c' << 2 << QStringLiteral("WWWR|C");
    QTest::newRow("Caps made Ctrl, Ctrl+Z, 冰雷Velk") << QStringLiteral("caps") << 'z' << 0 << QStringLiteral("WWERWWW|Z");
}

void EndToEnd::anyCtrlKey()
{
    QFETCH(QString, ctrlKey);
    QFETCH(char, letter);
    QFETCH(int, build);
    QFETCH(QString, taps);

    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    auto restore = qScopeGuard([&] { setLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString()}); });
    xcb_keycode_t ctrl = m_x.keycode(XK_Control_R);
    if (ctrlKey == QLatin1String("caps")) {
        // The Caps key becomes one more key on Control while the tool runs;
        // the tool learns of it from the server, as it would on a desktop.
        ctrl = m_x.keycode(XK_Caps_Lock);
        QVERIFY(setLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString(),
                           QStringLiteral("-option"), QStringLiteral("ctrl:nocaps")}));
        QCOMPARE(m_x.keysymOf(ctrl), xcb_keysym_t(XK_Control_L));
    }
    QVERIFY(ctrl);
    QVERIFY(chooseBuild(tool, build));
    QVERIFY(focusReceiver());

    checkMacro(hotkey(xcb_keysym_t(letter), ctrl), taps, 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

void EndToEnd::layoutSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The hotkeys pressed once the layout is switched, and what each types
    // (build 冰雷Velk).
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QStringList>("taps");
    // Keys that carried a hotkey's letter before and carry none after.
    QTest::addColumn<QString>("freedKeysNow");

    // German swaps Y and Z; French swaps Q with A and W with Z, so the
    // macros' own Q and W move too.
    QTest::newRow("us to de") << QStringLiteral("us") << QStringLiteral("de") << QStringLiteral("yzd")
                              << QStringList{"QQQRWWW|Y", "WWERWWW|Z", "EEWRWWW|D"} << QString();
    QTest::newRow("de to fr") << QStringLiteral("de") << QStringLiteral("fr") << QStringLiteral("zdy")
                              << QStringList{"WWERWWW|Z", "EEWRWWW|D", "QQQRWWW|Y"} << QStringLiteral("w");
    QTest::newRow("fr to us") << QStringLiteral("fr") << QStringLiteral("us") << QStringLiteral("zxy")
                              << QStringList{"WWERWWW|Z", "WWQRWWW|X", "QQQRWWW|Y"} << QStringLiteral("w");
}

void EndToEnd::layoutSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, letters);
    QFETCH(QStringList, taps);
    QFETCH(QString, freedKeysNow);

    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    auto restore = qScopeGuard([&] { setLayout({QStringLiteral("us")}); });
    QVERIFY(setLayout({from}));
    QVERIFY(syncWithTool(tool));
    QVERIFY(chooseBuild(tool, 0));

    const QString hotkeyLetters = QStringLiteral("dxcytfbzgv");
    QSet<xcb_keycode_t> before;
    for (QChar c : hotkeyLetters)
        before.insert(m_x.keycode(xcb_keysym_t(c.toLatin1())));

    QVERIFY(setLayout({to}));
    // Once the tool has handled a click made after the switch, it has seen
    // the switch too, which reached it first.
    QVERIFY(syncWithTool(tool));
    QVERIFY(focusReceiver());

    for (int i = 0; i < letters.size(); ++i) {
        checkMacro(hotkey(xcb_keysym_t(letters[i].toLatin1())), taps[i], 0);
        if (QTest::currentTestFailed())
            return;
    }
    // A key that carried a hotkey's letter and carries none now is free.
    for (QChar c : hotkeyLetters)
        before.remove(m_x.keycode(xcb_keysym_t(c.toLatin1())));
    QSet<xcb_keycode_t> expectedFreed;
    for (QChar c : freedKeysNow)
        expectedFreed.insert(m_x.keycode(xcb_keysym_t(c.toLatin1())));
    QCOMPARE(before, expectedFreed);
    for (xcb_keycode_t freed : before) {
        checkReachesReceiver(m_x.keycode(XK_Control_L), freed);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

void EndToEnd::refusedOnItsNewKey()
{
    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    // Another program holds Ctrl with the key that French puts Z on.
    const xcb_keycode_t frenchZ = m_x.keycode(XK_w);
    const xcb_keycode_t usZ = m_x.keycode(XK_z);
    QVERIFY(m_x.grabKey(frenchZ, XCB_MOD_MASK_CONTROL));
    auto release = qScopeGuard([&] {
        m_x.ungrabKey(frenchZ, XCB_MOD_MASK_CONTROL);
        setLayout({QStringLiteral("us")});
    });

    QVERIFY(setLayout({QStringLiteral("fr")}));
    QVERIFY(syncWithTool(tool));
    QCOMPARE(m_x.keycode(XK_z), frenchZ);
    // Written before the tool handled the click, but read from its pipe
    // only as this process gets to it.
    QTRY_COMPARE_WITH_TIMEOUT(tool->shortcutWarnings(),
                              QStringList{QStringLiteral("QxtGlobalShortcut failed to register: \"Ctrl+Z\"")}, Timeout);

    // The other hotkeys work on, and Z's old key is not kept.
    QVERIFY(chooseBuild(tool, 0));
    QVERIFY(focusReceiver());
    checkMacro(hotkey(XK_d), QStringLiteral("EEWRWWW|D"), 0);
    if (QTest::currentTestFailed())
        return;
    checkReachesReceiver(m_x.keycode(XK_Control_L), usZ);
    if (QTest::currentTestFailed())
        return;

    // It ends as a refused hotkey does: its release fails too.
    m_x.click(startButton.x(), startButton.y());
    QVERIFY(tool->process()->waitForFinished(Timeout));
    QCOMPARE(tool->process()->exitCode(), 0);
    QCOMPARE(tool->shortcutWarnings(),
             QStringList({QStringLiteral("QxtGlobalShortcut failed to register: \"Ctrl+Z\""),
                          QStringLiteral("QxtGlobalShortcut failed to unregister: \"Ctrl+Z\"")}));
}

void EndToEnd::secondLayoutGroup()
{
    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    auto restore = qScopeGuard([&] {
        m_x.lockGroup(0);
        setLayout({QStringLiteral("us")});
    });
    QVERIFY(setLayout({QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    QVERIFY(syncWithTool(tool));
    QVERIFY(chooseBuild(tool, 0));
    QVERIFY(focusReceiver());

    // A second group without Latin letters keeps the first group's keys;
    // the application reads them as that group's characters, as a Windows
    // application reads the active layout's for the same virtual keys.
    QVERIFY(m_x.lockGroup(1));
    QCOMPARE(m_x.modifierState() & 0x6000, 1 << 13);
    // The receiver knows nothing of XKB: the server tells it the second
    // group by the modifier of Mode_switch.
    const quint16 secondGroup = m_x.modifierMask(XK_Mode_switch);
    QVERIFY(secondGroup);
    const QHash<quint32, quint32> russian{{XK_q, XK_Cyrillic_shorti}, {XK_w, XK_Cyrillic_tse},
                                          {XK_e, XK_Cyrillic_u},      {XK_r, XK_Cyrillic_ka},
                                          {XK_d, XK_Cyrillic_ve},     {XK_g, XK_Cyrillic_pe}};
    const QVector<QPair<xcb_keysym_t, QString>> presses{{XK_d, QStringLiteral("EEWRWWW|D")},
                                                        {XK_g, QStringLiteral("QQERWWW")}};
    for (const auto &press : presses) {
        QVector<KeyEvent> typed;
        checkMacro(hotkey(press.first), press.second, secondGroup, &typed);
        if (QTest::currentTestFailed())
            return;
        for (const KeyEvent &e : typed.mid(1))
            QVERIFY2(e.character == russian.value(e.keysym),
                     qPrintable(QStringLiteral("key %1 reads as %2").arg(e.keysym, 0, 16).arg(e.character, 0, 16)));
    }

    // And back in the first group, the same hotkeys, the same keys.
    QVERIFY(m_x.lockGroup(0));
    checkMacro(hotkey(XK_v), QStringLiteral("QQWRWWW|V"), 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

void EndToEnd::layoutGroups_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QString>("variants");
    QTest::addColumn<int>("group");
    // Letters whose key in that group is the key of another letter in the
    // first: "zy" reads "z is on y's key".
    QTest::addColumn<QStringList>("moved");
    // The group is locked and a hotkey pressed at once, with no waiting for
    // the tool in between.
    QTest::addColumn<bool>("atOnce");

    // Set while the tool runs, the first group active: each hotkey on the
    // key that carries its letter there, every combo typed as its letters.
    QTest::newRow("us,de") << QStringLiteral("us,de") << QString() << 0 << QStringList() << false;
    QTest::newRow("de,us") << QStringLiteral("de,us") << QString() << 0 << QStringList() << false;
    QTest::newRow("us,fr") << QStringLiteral("us,fr") << QString() << 0 << QStringList() << false;
    QTest::newRow("us,us(dvorak)") << QStringLiteral("us,us") << QStringLiteral(",dvorak") << 0 << QStringList()
                                   << false;
    // A second group locked as a desktop's switcher locks it.
    QTest::newRow("us,de, German locked") << QStringLiteral("us,de") << QString() << 1
                                          << QStringList{"zy", "yz"} << false;
    QTest::newRow("us,fr, French locked") << QStringLiteral("us,fr") << QString() << 1
                                          << QStringList{"qa", "aq", "wz", "zw"} << false;
    QTest::newRow("us,de, German locked, a hotkey at once") << QStringLiteral("us,de") << QString() << 1
                                                            << QStringList{"zy", "yz"} << true;
}

void EndToEnd::layoutGroups()
{
    QFETCH(QString, layouts);
    QFETCH(QString, variants);
    QFETCH(int, group);
    QFETCH(QStringList, moved);
    QFETCH(bool, atOnce);

    ToolProcess *tool = runningTool();
    QVERIFY(tool);
    auto restore = qScopeGuard([&] {
        m_x.lockGroup(0);
        setLayout({QStringLiteral("us")});
    });
    QVERIFY(chooseBuild(tool, 0));
    QVERIFY(setLayout({QStringLiteral("-layout"), layouts, QStringLiteral("-variant"), variants}));
    QVERIFY(syncWithTool(tool));
    // Once the tool has handled a click made after the lock, it has seen
    // the lock too; pressed at once, the hotkey follows the lock as closely
    // as the server lets a player.
    if (atOnce)
        QVERIFY(focusReceiver());
    if (group)
        QVERIFY(m_x.lockGroup(group));
    if (!atOnce) {
        QVERIFY(syncWithTool(tool));
        QVERIFY(focusReceiver());
    }
    // The receiver, a core client, learns of the second group by the
    // modifier of Mode_switch.
    const quint16 state = group ? m_x.modifierMask(XK_Mode_switch) : 0;
    QVERIFY(!group || state);
    for (const QString &pair : moved)
        QCOMPARE(m_x.keysymOf(letterKey(xcb_keysym_t(pair[0].toLatin1()), group)), xcb_keysym_t(pair[1].toLatin1()));

    // Pressed at once, the hotkeys whose keys trade places; else all ten.
    const QString letters = atOnce ? QStringLiteral("zy") : QStringLiteral("dxcytfbzgv");
    for (QChar c : letters) {
        const xcb_keysym_t letter = xcb_keysym_t(c.toLatin1());
        Hotkey h = hotkey(letter);
        h.key = letterKey(letter, group);
        checkMacro(h, firstBuildTaps(char(letter)), state, nullptr, false, true);
        if (QTest::currentTestFailed())
            return;
    }
    if (group) {
        // Back in the first group, the first group's keys again.
        QVERIFY(m_x.lockGroup(0));
        QVERIFY(syncWithTool(tool));
        QVERIFY(focusReceiver());
        for (xcb_keysym_t letter : {XK_z, XK_y, XK_d}) {
            Hotkey h = hotkey(letter);
            h.key = letterKey(letter, 0);
            checkMacro(h, firstBuildTaps(char(letter)), 0, nullptr, false, true);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

QTEST_GUILESS_MAIN(EndToEnd)
#include "tst_x11_endtoend.moc"
