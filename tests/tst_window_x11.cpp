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
const char *const closePicture = ":/close.png";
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
    void squaresShowTheirHoverPictures_data();
    void squaresShowTheirHoverPictures();
    void closeSquareEndsProgram();
    void fastDragsEndUnderThePointer();

private:
    // Starts the tool and returns its window once it is mapped; 0 if none came.
    xcb_window_t startTool(QProcess &tool);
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
    m_x.reset();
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

xcb_window_t TestWindowX11::startTool(QProcess &tool)
{
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(VELK_REMAPPER), QStringList());
    if (!tool.waitForStarted(Timeout))
        return 0;
    xcb_window_t window = 0;
    return QTest::qWaitFor([&] { return (window = m_x.topLevelWindow(home)) != 0; }, Timeout)
               ? window : 0;
}

void TestWindowX11::squaresShowTheirHoverPictures_data()
{
    QTest::addColumn<QRect>("square"); // window-local
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("hoverPicture");

    QTest::newRow("close") << closeSquare << closePicture << closeHoverPicture;
    QTest::newRow("minimise") << QRect(333, 7, 30, 30) << ":/hide.png" << ":/hideHover.png";
}

// The real program, styled by its own sheet: each square changes its
// picture under the pointer and back once the pointer leaves.
void TestWindowX11::squaresShowTheirHoverPictures()
{
    QFETCH(QRect, square);
    QFETCH(QString, picture);
    QFETCH(QString, hoverPicture);
    QVERIFY(QImage(picture) != QImage(hoverPicture));

    QProcess tool;
    QVERIFY(startTool(tool));
    const QPoint at = home.topLeft() + square.topLeft();
    const QPoint middle = home.topLeft() + square.center();
    const auto showsWithin = [&](const QString &expected) {
        return QTest::qWaitFor([&] { return shows(at, qPrintable(expected)); }, Timeout);
    };
    QVERIFY2(showsWithin(picture), qPrintable(picture + QStringLiteral(" not shown")));
    m_x.moveTo(middle.x(), middle.y());
    QVERIFY2(showsWithin(hoverPicture), qPrintable(hoverPicture + QStringLiteral(" not shown under the pointer")));
    m_x.moveTo(restingPointer.x(), restingPointer.y());
    QVERIFY2(showsWithin(picture), qPrintable(picture + QStringLiteral(" not shown once the pointer left")));
}

void TestWindowX11::closeSquareEndsProgram()
{
    QProcess tool;
    QVERIFY(startTool(tool));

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

// The real program, so that it handles the motions while more are on their
// way, as it does under a user's hand: X gives each motion its window-local
// position against where the window was when the motion was made, and a
// move may land only after the next motion was made. Each drag must still
// end with the pressed point under the pointer. Drags run back and forth;
// the race shows in some drags only, so there are many.
void TestWindowX11::fastDragsEndUnderThePointer()
{
    QProcess tool;
    const xcb_window_t window = startTool(tool);
    QVERIFY(window);

    const QPoint grip(100, 22); // pressed, window-local: on the title text
    // The pointer's places from the press, sent back to back. Each keeps the
    // local position within the title strip against any place the window
    // had during the drag.
    const QPoint steps[] = {{15, 2}, {30, 5}, {45, 8}};
    const int Drags = 40;
    const auto where = [&] {
        const QRect got = m_x.geometry(window);
        return QStringLiteral("%1,%2").arg(got.x()).arg(got.y());
    };
    QRect place = home;
    for (int drag = 0; drag < Drags; ++drag) {
        const int sign = drag % 2 ? -1 : 1;
        const QPoint press = place.topLeft() + grip;
        const QPoint square = place.topLeft() + closeSquare.topLeft();

        // Off the close square: its normal picture shows the tool has handled
        // everything before, the last drag's input included.
        m_x.moveTo(press.x(), press.y());
        if (!QTest::qWaitFor([&] { return shows(square, closePicture); }, Timeout))
            QFAIL(qPrintable(QStringLiteral("drag %1: no normal close square at the window's place;"
                                            " the window is at %2").arg(drag).arg(where())));

        m_x.button(1, true);
        for (const QPoint &step : steps)
            m_x.moveTo(press.x() + sign * step.x(), press.y() + sign * step.y());
        m_x.button(1, false);

        const QRect expected = place.translated(sign * steps[2]);
        const QString wanted = QStringLiteral("%1,%2").arg(expected.x()).arg(expected.y());
        if (!QTest::qWaitFor([&] { return m_x.geometry(window) == expected; }, Timeout))
            QFAIL(qPrintable(QStringLiteral("drag %1 left the window at %2, not at %3")
                                 .arg(drag).arg(where(), wanted)));
        // Its hover picture there shows the tool has handled the whole drag:
        // the window has its final place.
        const QPoint landed = expected.topLeft() + closeSquare.topLeft();
        m_x.moveTo(landed.x() + 15, landed.y() + 15);
        if (!QTest::qWaitFor([&] { return shows(landed, closeHoverPicture); }, Timeout))
            QFAIL(qPrintable(QStringLiteral("drag %1: no hovered close square at %2; the window is at %3")
                                 .arg(drag).arg(wanted, where())));
        if (m_x.geometry(window) != expected)
            QFAIL(qPrintable(QStringLiteral("drag %1 moved the window on to %2 after it was at %3")
                                 .arg(drag).arg(where(), wanted)));
        place = expected;
    }
}

QTEST_MAIN(TestWindowX11)
#include "tst_window_x11.moc"
