// The programs an end-to-end test runs: the receiving application and the
// tool itself. Both are children of their QObject: destroying it ends the
// process, so a failed check leaves nothing running.
#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVector>

#include <xcb/xcb.h>

class XDriver;

// One line of the receiver's log.
struct KeyEvent
{
    bool press = false;
    int keycode = 0;
    quint32 keysym = 0;    // the key: unshifted, first group
    quint16 state = 0;
    quint32 time = 0;      // server time, ms
    quint32 character = 0; // what the application reads: group and Shift applied

    QString toString() const;
};

class ReceiverProcess : public QObject
{
    Q_OBJECT

public:
    explicit ReceiverProcess(QObject *parent = nullptr);

    // Starts the receiver and waits until its window is mapped.
    bool start(const QString &program);
    // Gives the receiver the input focus and forgets the events so far.
    bool takeFocus();
    xcb_window_t window() const { return m_window; }

    const QVector<KeyEvent> &events() const { return m_events; }
    // Waits until the receiver logged at least count events.
    bool waitForEvents(int count, int timeoutMs = 10000);
    // The receiver's events in a readable form, for failure messages.
    QString dump() const;

private:
    void readLines();
    bool waitForLine(const QString &line, int timeoutMs);

    QProcess *m_process;
    QByteArray m_pending;
    QStringList m_replies;
    QVector<KeyEvent> m_events;
    xcb_window_t m_window = 0;
};

class ToolProcess : public QObject
{
    Q_OBJECT

public:
    explicit ToolProcess(QObject *parent = nullptr);

    // Starts the tool in the test's environment, or in the one given.
    bool start(const QString &program,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    // Waits until the tool shows its one window on the test's X server and
    // takes it as the tool's window; false if it shows none, or several.
    bool waitForWindow(XDriver &x, int timeoutMs = 10000);
    qint64 pid() const { return m_process->processId(); }
    QProcess *process() const { return m_process; }
    // Its main window, once the test found it.
    xcb_window_t window() const { return m_window; }
    void setWindow(xcb_window_t window) { m_window = window; }
    // What it wrote to stderr so far.
    QByteArray standardError();
    // The QxtGlobalShortcut warnings on stderr so far, in order.
    QStringList shortcutWarnings();

private:
    QProcess *m_process;
    QByteArray m_stderr;
    xcb_window_t m_window = 0;
};
