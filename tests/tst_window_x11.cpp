// The window on a real X server: where it maps, what its mask lets through,
// dragging with a real pointer, and the close square ending the program.
// The pointer is driven through XTest on a connection of the test's own
// (XDriver), as a user's mouse would be.
#include "inspector.h"
#include "mainwindow.h"
#include "xdriver.h"

#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {

// Where the window places itself; with no window manager it stays there.
const QRect home(400, 10, 400, 660);
// The close square, window-local.
const QRect closeSquare(363, 7, 30, 30);
const char *const closeHoverPicture = ":/closeHover.png";
// Outside the window, where the pointer rests between tests.
const QPoint restingPointer(100, 100);
const int Timeout = 10000;

// The window-local positions of the mouse events of one type that reach an
// object, in order.
class MouseLog : public QObject
{
public:
    explicit MouseLog(QEvent::Type type) : type(type) {}
    QList<QPoint> positions;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type)
            positions << static_cast<QMouseEvent *>(e)->pos();
        return false;
    }

private:
    QEvent::Type type;
};

} // namespace

class TestWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mapsAtItsPlace();
    void maskedCornerLetsPressesThrough();
    void dragByTitleText();
    void closeSquareEndsProgram();

private:
    // Whether the screen shows every opaque pixel of a picture with its
    // top-left corner at a point.
    bool shows(const QPoint &at, const char *picture);

    XDriver m_x;
};

void TestWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_x.isValid());
}

void TestWindowX11::init()
{
    m_x.moveTo(restingPointer.x(), restingPointer.y());
}

void TestWindowX11::cleanup()
{
    // A failed check may have returned with a button or key still down, which
    // the next test's clicks would run into.
    m_x.releaseButtons();
    m_x.resetKeyboard();
}

bool TestWindowX11::shows(const QPoint &at, const char *picture)
{
    const QImage expected = QImage(QString::fromLatin1(picture)).convertToFormat(QImage::Format_ARGB32);
    const QByteArray pixels = m_x.capture(QRect(at, expected.size()));
    // The server's 24-bit screen is 32 bits a pixel, as RGB32 has it.
    if (expected.isNull() || pixels.size() != expected.width() * expected.height() * 4)
        return false;
    const QImage screen(reinterpret_cast<const uchar *>(pixels.constData()), expected.width(),
                        expected.height(), QImage::Format_RGB32);
    int opaque = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            if (qAlpha(want) != 255)
                continue;
            ++opaque;
            if ((screen.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF))
                return false;
        }
    }
    return opaque > 0;
}

void TestWindowX11::mapsAtItsPlace()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(m_x.geometry(xcb_window_t(w.winId())), home);
}

void TestWindowX11::maskedCornerLetsPressesThrough()
{
    MainWindow w;
    MouseLog presses(QEvent::MouseButtonPress);
    w.installEventFilter(&presses);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    m_x.click(400, 10);                 // window-local (0, 0): outside the mask
    m_x.click(400 + 200, 10 + 300);     // the middle of the window
    QTRY_COMPARE(presses.positions.size(), 1);
    QCOMPARE(presses.positions.first(), QPoint(200, 300));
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

    // With no button held, moving over the strip moves nothing. The window
    // sees every motion; once it has this one, the handlers are done with it.
    MouseLog moves(QEvent::MouseMove);
    w.windowHandle()->installEventFilter(&moves);
    m_x.moveTo(430 + 200, 15 + 20);
    QTRY_VERIFY(moves.positions.contains(QPoint(200, 20)));
    QCOMPARE(w.pos(), QPoint(430, 15));
    QCOMPARE(m_x.geometry(xcb_window_t(w.winId())), QRect(430, 15, 400, 660));
}

void TestWindowX11::closeSquareEndsProgram()
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(VELK_EXECUTABLE), QStringList());
    QVERIFY(tool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_x.topLevelWindow(home) != 0, Timeout);

    // The close square turning to its hover picture shows the tool painted
    // and following the pointer: a click now reaches the button.
    const QPoint square = home.topLeft() + closeSquare.topLeft();
    m_x.moveTo(square.x() + 15, square.y() + 15);
    QTRY_VERIFY_WITH_TIMEOUT(shows(square, closeHoverPicture), Timeout);
    m_x.click(square.x() + 15, square.y() + 15);
    QVERIFY(tool.waitForFinished(Timeout));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
}

QTEST_MAIN(TestWindowX11)
#include "tst_window_x11.moc"
