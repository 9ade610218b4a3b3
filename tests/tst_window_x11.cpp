// The window on a real X server: where it maps, what its mask lets through,
// dragging with a real pointer, and the close square ending the program.
// The pointer is driven through XTest on a connection of the test's own
// (XDriver), as a user's mouse would be.
#include "inspector.h"
#include "mainwindow.h"
#include "xdriver.h"

#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts the presses that reach a widget, with their window-local positions.
class PressLog : public QObject
{
public:
    QList<QPoint> presses;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            presses << static_cast<QMouseEvent *>(e)->pos();
        return false;
    }
};

} // namespace

class TestWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mapsAtItsPlace();
    void maskedCornerLetsPressesThrough();
    void dragByTitleText();
    void closeSquareEndsProgram();

private:
    XDriver m_x;
};

void TestWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_x.isValid());
}

void TestWindowX11::mapsAtItsPlace()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(m_x.geometry(xcb_window_t(w.winId())), QRect(400, 10, 400, 660));
}

void TestWindowX11::maskedCornerLetsPressesThrough()
{
    MainWindow w;
    PressLog log;
    w.installEventFilter(&log);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    m_x.click(400, 10);                 // window-local (0, 0): outside the mask
    m_x.click(400 + 200, 10 + 300);     // the middle of the window
    QTRY_COMPARE(log.presses.size(), 1);
    QCOMPARE(log.presses.first(), QPoint(200, 300));
}

void TestWindowX11::dragByTitleText()
{
    MainWindow w;
    auto *title = w.findChild<QPushButton *>(QStringLiteral("title"));
    QSignalSpy titlePressed(title, SIGNAL(pressed()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Press on the title text, drag 30 right and 5 down, release.
    m_x.moveTo(400 + 100, 10 + 20);
    m_x.button(1, true);
    QTRY_COMPARE(MainWindowInspector::dragOrigin(w), QPoint(100, 20));
    m_x.moveTo(400 + 115, 10 + 22);
    m_x.moveTo(400 + 130, 10 + 25);
    QTRY_COMPARE(w.pos(), QPoint(430, 15));
    m_x.button(1, false);
    QTRY_COMPARE(m_x.geometry(xcb_window_t(w.winId())), QRect(430, 15, 400, 660));
    QCOMPARE(MainWindowInspector::dragOrigin(w), QPoint(100, 20));
    QCOMPARE(titlePressed.count(), 0);

    // With no button held, moving over the strip moves nothing.
    m_x.moveTo(430 + 200, 15 + 20);
    QTest::qWait(100);
    QCOMPARE(w.pos(), QPoint(430, 15));
}

void TestWindowX11::closeSquareEndsProgram()
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(VELK_EXECUTABLE), QStringList());
    QVERIFY(tool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_x.topLevelWindow(QRect(400, 10, 400, 660)) != 0, 10000);
    QTest::qWait(200); // let it finish its first paint before the click

    m_x.click(400 + 363 + 15, 10 + 7 + 15);
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
}

QTEST_MAIN(TestWindowX11)
#include "tst_window_x11.moc"
