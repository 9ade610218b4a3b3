// The real program in a Wayland session: a compositor (headless weston) runs,
// XDG_SESSION_TYPE is wayland and WAYLAND_DISPLAY names it. Qt would pick its
// Wayland plugin there, where the tool can take no hotkey; the tool must run
// as an X11 program instead, unless the user asked Qt for a platform.
//
// The test's Xvfb stands in for the session's X server (XWayland).
#include "clients.h"
#include "xdriver.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>
#include <sys/stat.h>

#include <memory>

namespace {

// Screen positions of the tool's controls: with no window manager, the
// frameless window sits where it places itself.
const QPoint startButton(400 + 150 + 40, 10 + 600 + 10);
const QPoint buildSelector(400 + 160, 10 + 50);
const QPoint restingPointer(100, 100);

const int Timeout = 10000;
const QString SocketName = QStringLiteral("velk-test-wayland");
// The key that closes a recording: everything before its press is complete.
const xcb_keysym_t Sentinel = XK_F9;

bool isSocket(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

class Session : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runsAsX11Program_data();
    void runsAsX11Program();
    void platformTheUserNamedIsKept();

private:
    // The tool's environment in the session: the test's own, which is an X
    // session's, made a Wayland session's.
    QProcessEnvironment sessionEnvironment() const;
    // Started, and its window mapped on the test's X display.
    ToolProcess *startX11Tool(const QProcessEnvironment &environment);
    // Returns once the tool has handled all input sent before: a popup it
    // opens on a later click proves it.
    bool syncWithTool(ToolProcess *tool);

    XDriver m_x;
    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    std::unique_ptr<QProcess> m_weston;
    std::unique_ptr<ToolProcess> m_tool;
    std::unique_ptr<ReceiverProcess> m_receiver;
};

void Session::initTestCase()
{
    QVERIFY2(m_x.isValid(), "run on an X server (tests/support/with-xvfb)");
    // Without it Qt cannot pick Wayland, and the tool runs on X11 whatever it asks.
    const QString plugin = QLibraryInfo::location(QLibraryInfo::PluginsPath)
                           + QStringLiteral("/platforms/libqwayland-generic.so");
    QVERIFY2(QFile::exists(plugin), qPrintable(plugin + QStringLiteral(" missing: install qtwayland5 (script/bootstrap)")));
}

void Session::init()
{
    m_x.moveTo(restingPointer.x(), restingPointer.y());

    // The compositor's socket goes to a runtime folder of the test's own.
    m_runtimeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtimeDir->isValid());
    QVERIFY(QFile::setPermissions(m_runtimeDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Weston's own clients (the desktop shell's panel, an on-screen keyboard)
    // are its children, not the test's, and outlive it: the kiosk shell
    // starts none, and an empty input-method path starts no keyboard.
    const QString config = QDir(m_runtimeDir->path()).filePath(QStringLiteral("weston.ini"));
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly) && configFile.write("[input-method]\npath=\n") > 0);
    configFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
    environment.remove(QStringLiteral("DISPLAY"));
    m_weston = std::make_unique<QProcess>();
    m_weston->setProcessEnvironment(environment);
    m_weston->setProcessChannelMode(QProcess::MergedChannels);
    m_weston->start(QStringLiteral("weston"),
                    {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + SocketName,
                     QStringLiteral("--idle-time=0"), QStringLiteral("--shell=kiosk-shell.so"),
                     QStringLiteral("--config=") + config});
    QVERIFY2(m_weston->waitForStarted(Timeout), "weston does not start: install weston (script/bootstrap)");
    const QString socket = QDir(m_runtimeDir->path()).filePath(SocketName);
    QVERIFY2(QTest::qWaitFor([&] { return isSocket(socket) || m_weston->state() != QProcess::Running; }, Timeout)
                 && isSocket(socket),
             qPrintable(QStringLiteral("weston made no socket:\n") + QString::fromLocal8Bit(m_weston->readAll())));
}

void Session::cleanup()
{
    m_tool.reset();
    m_receiver.reset();
    if (m_weston) {
        m_weston->terminate();
        if (!m_weston->waitForFinished(Timeout))
            m_weston->kill();
        m_weston->waitForFinished(Timeout);
        if (QTest::currentTestFailed())
            qWarning("weston's log:\n%s", m_weston->readAll().constData());
        m_weston.reset();
    }
    m_runtimeDir.reset();
    // A failed check may have left keys down.
    m_x.reset();
}

QProcessEnvironment Session::sessionEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Qt ignores a Wayland session on GNOME: the desktop the test runs on
    // must not decide.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("XDG_SESSION_DESKTOP"));
    return environment;
}

ToolProcess *Session::startX11Tool(const QProcessEnvironment &environment)
{
    m_tool = std::make_unique<ToolProcess>();
    if (!m_tool->start(QStringLiteral(VELK_REMAPPER), environment) || !m_tool->waitForWindow(m_x, Timeout))
        return nullptr;
    return m_tool.get();
}

bool Session::syncWithTool(ToolProcess *tool)
{
    m_x.setInputFocus(tool->window());
    m_x.click(buildSelector.x(), buildSelector.y());
    if (!QTest::qWaitFor([&] { return !m_x.viewableWindows(tool->pid(), true).isEmpty(); }, Timeout))
        return false;
    m_x.tap(XK_Escape);
    const bool closed = QTest::qWaitFor([&] { return m_x.viewableWindows(tool->pid(), true).isEmpty(); }, Timeout);
    m_x.moveTo(restingPointer.x(), restingPointer.y());
    return closed;
}

void Session::runsAsX11Program_data()
{
    // Qt reads an empty QT_QPA_PLATFORM as none.
    QTest::addColumn<bool>("emptyPlatform");
    QTest::newRow("QT_QPA_PLATFORM unset") << false;
    QTest::newRow("QT_QPA_PLATFORM empty") << true;
}

void Session::runsAsX11Program()
{
    QFETCH(bool, emptyPlatform);

    m_receiver = std::make_unique<ReceiverProcess>();
    QVERIFY(m_receiver->start(QStringLiteral(VELK_TEST_RECEIVER)));

    QProcessEnvironment environment = sessionEnvironment();
    if (emptyPlatform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
    ToolProcess *tool = startX11Tool(environment);
    QVERIFY2(tool, "the tool mapped no window on the X display");
    m_x.click(startButton.x(), startButton.y());
    QVERIFY(syncWithTool(tool));
    QVERIFY(m_receiver->takeFocus());
    QCOMPARE(m_x.inputFocus(), m_receiver->window());

    // Ctrl+D in the first build types E E W R W W W, then D; the user's
    // Ctrl press reaches the receiver before the hotkey does.
    const xcb_keycode_t ctrl = m_x.keycode(XK_Control_L);
    const xcb_keycode_t d = m_x.keycode(XK_d);
    m_x.keycodeKey(ctrl, true);
    m_x.keycodeKey(d, true);
    m_x.keycodeKey(d, false);
    m_x.keycodeKey(ctrl, false);
    const auto presses = [&] {
        QStringList keys;
        for (const KeyEvent &e : m_receiver->events())
            if (e.press)
                keys << (e.keysym == XK_Control_L ? QStringLiteral("ctrl")
                         : e.keysym == Sentinel   ? QStringLiteral("F9")
                                                  : QString(QLatin1Char(char(e.keysym))));
        return keys.join(QLatin1Char(' '));
    };
    const QString expected = QStringLiteral("ctrl e e w r w w w d");
    QVERIFY2(QTest::qWaitFor([&] { return presses().size() >= expected.size(); }, Timeout),
             qPrintable(QStringLiteral("the tool's strokes did not all arrive:\n") + m_receiver->dump()));
    // Nothing more comes before a key typed after them.
    m_x.tap(Sentinel);
    const xcb_keycode_t sentinel = m_x.keycode(Sentinel);
    QVERIFY(QTest::qWaitFor([&] {
        return !m_receiver->events().isEmpty() && m_receiver->events().last().keycode == sentinel;
    }, Timeout));
    QCOMPARE(presses(), expected + QStringLiteral(" F9"));
    QCOMPARE(tool->shortcutWarnings(), QStringList());
}

void Session::platformTheUserNamedIsKept()
{
    QProcessEnvironment environment = sessionEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // libwayland logs the protocol on stderr: what the compositor tells the tool.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    m_tool = std::make_unique<ToolProcess>();
    QVERIFY(m_tool->start(QStringLiteral(VELK_REMAPPER), environment));

    // The compositor shows the tool's surface on its output.
    const QRegularExpression shown(QStringLiteral("^\\[[0-9. ]+\\] wl_surface@[0-9]+\\.enter\\(wl_output@[0-9]+\\)$"),
                                   QRegularExpression::MultilineOption);
    const auto shownOnWeston = [&] { return QString::fromUtf8(m_tool->standardError()).contains(shown); };
    const bool shownOrEnded = QTest::qWaitFor(
        [&] { return shownOnWeston() || m_tool->process()->state() != QProcess::Running; }, Timeout);
    QVERIFY2(shownOrEnded && shownOnWeston(),
             qPrintable(QStringLiteral("the compositor showed no surface of the tool; its stderr:\n")
                        + QString::fromUtf8(m_tool->standardError().right(4000))));
    // And it made no X11 window.
    QCOMPARE(m_x.viewableWindows(m_tool->pid()), QVector<xcb_window_t>());
}

QTEST_GUILESS_MAIN(Session)
#include "tst_x11_session.moc"
