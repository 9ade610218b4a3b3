/*
 * Runs the receiver and the tool as child processes for end-to-end tests. The receiver's stdout is
 * buffered and split into whole lines: key lines become KeyEvents, a "ready" line gives its
 * window, and any other line is kept as a reply for waitForLine to consume. The tool's stderr is
 * accumulated across reads, so earlier output stays available to later calls.
 */
#include "clients.h"
#include "xdriver.h"

#include <QProcessEnvironment>
#include <QTest>

QString KeyEvent::toString() const
{
    return QStringLiteral("%1 %2 %3 state %4 at %5 reads %6")
        .arg(press ? QStringLiteral("press") : QStringLiteral("release"))
        .arg(keycode)
        .arg(keysym, 0, 16)
        .arg(state, 0, 16)
        .arg(time)
        .arg(character, 0, 16);
}

ReceiverProcess::ReceiverProcess(QObject *parent)
    : QObject(parent), m_process(new QProcess(this))
{
    // Only stdout is parsed; the receiver's stderr goes straight to the test's output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ReceiverProcess::readLines);
}

bool ReceiverProcess::start(const QString &program)
{
    m_process->start(program, QStringList());
    if (!m_process->waitForStarted(10000))
        return false;
    // Stops waiting early if the receiver exits before announcing its window, but success still
    // needs the window to be known.
    return QTest::qWaitFor([&] { return m_window != 0 || m_process->state() != QProcess::Running; }, 10000)
           && m_window != 0;
}

bool ReceiverProcess::takeFocus()
{
    m_process->write("focus\n");
    const bool focused = waitForLine(QStringLiteral("focused"), 10000);
    // Events logged before focus was confirmed are dropped, so later counts start from zero.
    m_events.clear();
    return focused;
}

bool ReceiverProcess::waitForEvents(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_events.size() >= count; }, timeoutMs);
}

QString ReceiverProcess::dump() const
{
    QStringList lines;
    for (const KeyEvent &event : m_events)
        lines << event.toString();
    return lines.join(QLatin1Char('\n'));
}

void ReceiverProcess::readLines()
{
    m_pending += m_process->readAllStandardOutput();
    // A partial line stays in m_pending until its newline arrives. For example, "press 40 0x64 0x4
    // 1234 0x64" gives keycode 40, keysym 0x64, state 4 and time 1234.
    for (int end; (end = m_pending.indexOf('\n')) >= 0;) {
        const QString line = QString::fromLatin1(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 6 && (fields[0] == QLatin1String("press") || fields[0] == QLatin1String("release"))) {
            KeyEvent event;
            event.press = fields[0] == QLatin1String("press");
            event.keycode = fields[1].toInt();
            // Base 0 lets toUInt read the receiver's "0x"-prefixed hex fields.
            event.keysym = fields[2].toUInt(nullptr, 0);
            event.state = quint16(fields[3].toUInt(nullptr, 0));
            event.time = fields[4].toUInt();
            event.character = fields[5].toUInt(nullptr, 0);
            m_events.append(event);
        } else if (fields.size() == 2 && fields[0] == QLatin1String("ready")) {
            m_window = fields[1].toUInt(nullptr, 0);
        } else {
            m_replies.append(line);
        }
    }
}

bool ReceiverProcess::waitForLine(const QString &line, int timeoutMs)
{
    // removeOne consumes the reply, so waiting for the same line again needs a new one.
    return QTest::qWaitFor([&] { return m_replies.contains(line); }, timeoutMs) && m_replies.removeOne(line);
}

ToolProcess::ToolProcess(QObject *parent)
    : QObject(parent), m_process(new QProcess(this))
{
}

bool ToolProcess::start(const QString &program, QProcessEnvironment environment)
{
    // Warnings to stderr even where Qt would send them to the journal.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    m_process->start(program, QStringList());
    return m_process->waitForStarted(10000);
}

bool ToolProcess::waitForWindow(XDriver &x, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return !x.viewableWindows(pid()).isEmpty(); }, timeoutMs))
        return false;
    const QVector<xcb_window_t> windows = x.viewableWindows(pid());
    // Several windows from the same pid count as failure rather than picking one.
    if (windows.size() != 1)
        return false;
    m_window = windows.first();
    return true;
}

QByteArray ToolProcess::standardError()
{
    // Reading drains the pipe, so the output is kept in m_stderr for later calls.
    m_stderr += m_process->readAllStandardError();
    return m_stderr;
}

QStringList ToolProcess::shortcutWarnings()
{
    QStringList warnings;
    for (const QByteArray &line : standardError().split('\n'))
        if (line.contains("QxtGlobalShortcut"))
            warnings << QString::fromUtf8(line);
    return warnings;
}
