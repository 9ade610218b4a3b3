// The window as the constructor builds it, the build selector's effect on the
// labels, the mask and dragging by the title strip.
#include "inspector.h"
#include "mainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace {

const char *const extraLabelLetters = "YZCDTVFGXB";

template <typename T>
T *childWithText(QWidget &w, const QString &text)
{
    for (T *c : w.findChildren<T *>(QString(), Qt::FindDirectChildrenOnly))
        if (c->text() == text)
            return c;
    return nullptr;
}

// Sends a mouse event; returns whether the window accepted it.
bool sendMouse(MainWindow &w, QEvent::Type type, QPointF local, QPointF screen,
               Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, local, screen, button, buttons, Qt::NoModifier);
    e.setAccepted(false);
    QCoreApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

// The same with the screen position that agrees with the window-local one
// and the window's place now, as a real pointer's does.
bool sendMouse(MainWindow &w, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    return sendMouse(w, type, local, w.mapToGlobal(QPoint()) + local, button, buttons);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void metaObject();
    void windowItself();
    void fixedWidgets_data();
    void fixedWidgets();
    void buildSelectorAtStart();
    void windowButtons();
    void skillRows_data();
    void skillRows();
    void buildChangesLabels_data();
    void buildChangesLabels();
    void choosingCurrentBuildRunsNothing();
    void mask_data();
    void mask();
    void press_data();
    void press();
    void move_data();
    void move();
    void dragFollowsPointer();
    void lateMotion_data();
    void lateMotion();
};

void TestMainWindow::metaObject()
{
    const QMetaObject &mo = MainWindow::staticMetaObject;
    QCOMPARE(mo.className(), "MainWindow");
    QCOMPARE(mo.superClass(), &QMainWindow::staticMetaObject);

    const QList<QByteArray> expected = {"getChooseType(int)", "startEvent()", "velkD()", "velkX()",
                                        "velkC()", "velkY()", "velkF()", "velkB()",
                                        "velkZ()", "velkG()", "velkT()", "velkV()"};
    QList<QByteArray> own;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        own << m.methodSignature();
        QCOMPARE(m.methodType(), QMetaMethod::Slot);
        QCOMPARE(m.access(), QMetaMethod::Private);
        QCOMPARE(m.returnType(), int(QMetaType::Void));
    }
    QCOMPARE(own, expected);
    QCOMPARE(mo.method(mo.methodOffset()).parameterNames(), QList<QByteArray>{"index"});
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
    QCOMPARE(mo.enumeratorCount(), mo.enumeratorOffset());
    QCOMPARE(mo.classInfoCount(), mo.classInfoOffset());
    QCOMPARE(mo.constructorCount(), 0);

    MainWindow w;
    QVERIFY(w.inherits("QMainWindow"));
}

void TestMainWindow::windowItself()
{
    MainWindow w;
    // Qt itself marks a parentless widget as a window; the only hint is ours.
    QVERIFY(w.isWindow());
    QCOMPARE(w.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
    QCOMPARE(w.geometry(), QRect(400, 10, 400, 660));
    QVERIFY(qAbs(w.windowOpacity() - 0.9) < 0.005);
    QVERIFY(w.windowTitle().isEmpty());
    QVERIFY(!w.centralWidget());
    QVERIFY(!w.isVisible());
    QCOMPARE(MainWindowInspector::buildType(w), 0);
    QCOMPARE(MainWindowInspector::dragOrigin(w), QPoint(0, 0));
    QCOMPARE(MainWindowInspector::started(w), 0);

    // The eleven pointers: distinct direct children.
    QSet<QObject *> pointers{MainWindowInspector::startButton(w)};
    for (const char *l = extraLabelLetters; *l; ++l)
        pointers << MainWindowInspector::extraKeyLabel(w, *l);
    QCOMPARE(pointers.size(), 11);
    for (QObject *p : pointers)
        QVERIFY(p && p->parent() == &w);

    // Exactly the four object names, on push buttons.
    QStringList names;
    for (QWidget *c : w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")))
            names << c->objectName();
    names.sort();
    QCOMPARE(names, QStringList({"closeButton", "hide", "normalButton", "title"}));
}

void TestMainWindow::fixedWidgets_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("title") << "QPushButton" << "title" << QStringLiteral("Velk改键器version:1.0") << QRect(7, 7, 385, 30);
    QTest::newRow("close") << "QPushButton" << "closeButton" << QString() << QRect(363, 7, 30, 30);
    QTest::newRow("minimise") << "QPushButton" << "hide" << QString() << QRect(333, 7, 30, 30);
    QTest::newRow("start") << "QPushButton" << "normalButton" << QStringLiteral("开始改键") << QRect(150, 600, 80, 20);
    QTest::newRow("hint") << "QLabel" << QString() << QStringLiteral("按下ctrl+技能切换技能") << QRect(20, 70, 300, 30);
    QTest::newRow("extra caption") << "QLabel" << QString() << QStringLiteral("额外按键") << QRect(250, 40, 80, 20);
    QTest::newRow("build caption") << "QLabel" << QString() << QStringLiteral("选择Velk类型") << QRect(20, 40, 100, 20);
}

void TestMainWindow::fixedWidgets()
{
    QFETCH(QString, className);
    QFETCH(QString, objectName);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    MainWindow w;
    QWidget *found = nullptr;
    if (!objectName.isEmpty()) {
        found = w.findChild<QWidget *>(objectName, Qt::FindDirectChildrenOnly);
    } else {
        found = childWithText<QLabel>(w, text);
    }
    QVERIFY(found);
    QCOMPARE(QString(found->metaObject()->className()), className);
    QCOMPARE(found->geometry(), geometry);
    if (auto *b = qobject_cast<QPushButton *>(found)) {
        QCOMPARE(b->text(), text);
        QVERIFY(b->icon().isNull());
    } else {
        QCOMPARE(qobject_cast<QLabel *>(found)->text(), text);
    }
    QVERIFY(found->toolTip().isEmpty());
    // Only the title lets presses through, to the window that drags itself.
    QCOMPARE(found->testAttribute(Qt::WA_TransparentForMouseEvents), objectName == "title");
    if (objectName == "normalButton")
        QCOMPARE(found, MainWindowInspector::startButton(w));
}

void TestMainWindow::buildSelectorAtStart()
{
    MainWindow w;
    const auto selectors = w.findChildren<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(selectors.size(), 1);
    QComboBox *box = selectors.first();
    QCOMPARE(box->geometry(), QRect(120, 40, 80, 20));
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QStringLiteral("冰雷Velk"));
    QCOMPARE(box->itemText(1), QStringLiteral("火Velk"));
    QCOMPARE(box->itemText(2), QStringLiteral("默认"));
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(!box->isEditable());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(box->itemIcon(i).isNull());
        QVERIFY(!box->itemData(i).isValid());
    }
}

void TestMainWindow::windowButtons()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Both squares lie over the title button, which must not take the clicks:
    // the widget under each is the button itself.
    QWidget *minimise = w.childAt(333 + 15, 7 + 15);
    QVERIFY(minimise);
    QCOMPARE(minimise->objectName(), QStringLiteral("hide"));
    QTest::mouseClick(minimise, Qt::LeftButton);
    QTRY_VERIFY(w.isMinimized());
    QVERIFY(w.isVisible());

    w.showNormal();
    QWidget *close = w.childAt(363 + 15, 7 + 15);
    QVERIFY(close);
    QCOMPARE(close->objectName(), QStringLiteral("closeButton"));
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
    // Closed, not destroyed.
    QCOMPARE(MainWindowInspector::startButton(w)->text(), QStringLiteral("开始改键"));
}

void TestMainWindow::skillRows_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("initialLabel");

    QTest::newRow("Y") << 'Y' << QStringLiteral("急速冷却") << 100 << "WWW Y";
    QTest::newRow("G") << 'G' << QStringLiteral("寒冰之墙") << 150 << "WWW ";
    QTest::newRow("V") << 'V' << QStringLiteral("幽灵漫步") << 200 << "WWW V";
    QTest::newRow("C") << 'C' << QStringLiteral("电磁脉冲") << 250 << "WWW C";
    QTest::newRow("Z") << 'Z' << QStringLiteral("灵动迅捷") << 300 << "WWW Z";
    QTest::newRow("X") << 'X' << QStringLiteral("强袭飓风") << 350 << "WWW X";
    QTest::newRow("T") << 'T' << QStringLiteral("炎阳冲击") << 400 << "WWW T";
    QTest::newRow("F") << 'F' << QStringLiteral("熔炉精灵") << 450 << "WWW F";
    QTest::newRow("D") << 'D' << QStringLiteral("混沌陨石") << 500 << "WWW D";
    QTest::newRow("B") << 'B' << QStringLiteral("超震声波") << 550 << "WWW B";
}

void TestMainWindow::skillRows()
{
    QFETCH(char, letter);
    QFETCH(QString, name);
    QFETCH(int, y);
    QFETCH(QString, initialLabel);

    MainWindow w;
    QLabel *nameLabel = childWithText<QLabel>(w, name);
    QVERIFY(nameLabel);
    QCOMPARE(nameLabel->geometry(), QRect(70, y + 5, 80, 20));

    QPushButton *icon = w.childAt(20 + 15, y + 15) ? qobject_cast<QPushButton *>(w.childAt(35, y + 15)) : nullptr;
    QVERIFY(icon);
    QCOMPARE(icon->geometry(), QRect(20, y, 30, 30));
    QCOMPARE(icon->iconSize(), QSize(30, 30));
    QVERIFY(icon->text().isEmpty());
    QVERIFY(icon->objectName().isEmpty());
    // The icon is the skill's own picture from the resources.
    const QImage shown = icon->icon().pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(QStringLiteral(":/skill%1.png").arg(QLatin1Char(letter)))
                                .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    QCOMPARE(shown, expected);

    // Each extra-key label sits in its own skill's row, although the labels
    // are created in another order than the rows.
    QLabel *extra = MainWindowInspector::extraKeyLabel(w, letter);
    QVERIFY(extra);
    QCOMPARE(extra->geometry(), QRect(250, y, 120, 30));
    QCOMPARE(extra->text(), initialLabel);
    QCOMPARE(extra->font().family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(extra->font().pointSize(), 18);
    QCOMPARE(extra->font().weight(), int(QFont::Bold));
    QVERIFY(!extra->font().italic());
}

void TestMainWindow::buildChangesLabels_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("texts"); // in the order Y G V C Z X T F D B

    QTest::newRow("fire") << 1 << QStringList{"EEE Y", "EEE", "WWW V", "EEE C", "EEE Z", "EEE X", "EEE T", "EEE F", "EEE D", "EEE B"};
    QTest::newRow("default") << 2 << QStringList{"Y", QStringLiteral("无"), "WWW V", "C", "Z", "X", "T", "F", "D", "B"};
    QTest::newRow("back to ice") << 0 << QStringList{"WWW Y", "WWW", "WWW V", "WWW C", "WWW Z", "WWW X", "WWW T", "WWW F", "WWW D", "WWW B"};
}

void TestMainWindow::buildChangesLabels()
{
    QFETCH(int, index);
    QFETCH(QStringList, texts);

    MainWindow w;
    auto *box = w.findChild<QComboBox *>();
    // Reach index 0 through another build, as a player would.
    box->setCurrentIndex(index == 0 ? 2 : 0);
    box->setCurrentIndex(index);
    QCOMPARE(MainWindowInspector::buildType(w), index);
    const char *rows = "YGVCZXTFDB";
    for (int i = 0; i < 10; ++i)
        QCOMPARE(MainWindowInspector::extraKeyLabel(w, rows[i])->text(), texts[i]);
    QCOMPARE(QStringLiteral("无"), QString(QChar(0x65E0)));
}

void TestMainWindow::choosingCurrentBuildRunsNothing()
{
    MainWindow w;
    auto *box = w.findChild<QComboBox *>();
    box->setCurrentIndex(0);
    // Had getChooseType run, G's label would read "WWW" without the blank.
    QCOMPARE(MainWindowInspector::extraKeyLabel(w, 'G')->text(), QStringLiteral("WWW "));
    QCOMPARE(MainWindowInspector::buildType(w), 0);
}

void TestMainWindow::mask_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");

    QTest::newRow("top left corner") << QPoint(0, 0) << false;
    QTest::newRow("top right corner") << QPoint(399, 0) << false;
    QTest::newRow("bottom left corner") << QPoint(0, 659) << false;
    QTest::newRow("bottom right corner") << QPoint(399, 659) << false;
    // The corners are 14 px across and 23 px down (7 per cent of the size).
    QTest::newRow("beside the tall corner curve") << QPoint(1, 8) << false;
    QTest::newRow("within the corner curve") << QPoint(7, 5) << true;
    QTest::newRow("centre") << QPoint(200, 330) << true;
    QTest::newRow("top middle") << QPoint(200, 0) << true;
    QTest::newRow("bottom middle") << QPoint(200, 659) << true;
    QTest::newRow("left middle") << QPoint(0, 330) << true;
    QTest::newRow("right middle") << QPoint(399, 330) << true;

    // Both sides of each corner's curve, a quarter ellipse 14 px across and
    // 23.1 px down: the pixels 1.75 px inside and outside it along its
    // normal, which turns in steps of 5 degrees. Their centres lie at least
    // 1 px off the curve, and rounding the polygon moves the edge by less
    // than that; corners 7 or 15 px round, 14 x 14 or 28 x 46 px have some
    // of these pixels on the wrong side.
    const double across = 14, down = 23.1, margin = 1.75;
    const QRect window(0, 0, 400, 660);
    const char *const corners[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int corner = 0; corner < 4; ++corner) {
        const bool right = corner & 1, bottom = corner & 2;
        const QPointF centre(right ? window.width() - across : across, bottom ? window.height() - down : down);
        for (int degrees = 20; degrees <= 70; degrees += 5) {
            // The outward normal, and the point of the curve that has it.
            const QPointF normal(std::cos(qDegreesToRadians(double(degrees))) * (right ? 1 : -1),
                                 std::sin(qDegreesToRadians(double(degrees))) * (bottom ? 1 : -1));
            const QPointF onCurve = centre + QPointF(across * across * normal.x(), down * down * normal.y())
                                                 / std::hypot(across * normal.x(), down * normal.y());
            for (bool inside : {true, false}) {
                const QPointF probe = onCurve + normal * (inside ? -margin : margin);
                const QPoint pixel(qFloor(probe.x()), qFloor(probe.y()));
                // Beyond the window's edge a pixel tells nothing.
                if (window.contains(pixel))
                    QTest::addRow("%s curve, normal at %d degrees, %s: (%d, %d)", corners[corner], degrees,
                                  inside ? "inside" : "outside", pixel.x(), pixel.y())
                        << pixel << inside;
            }
        }
    }
}

void TestMainWindow::mask()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    MainWindow w;
    QCOMPARE(w.mask().contains(point), inside);
}

// Presses go straight to the window as QMouseEvents with fractional
// positions, which real pointers cannot produce, to pin the rounding.
void TestMainWindow::press_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QPoint>("origin"); // expected; (0,0) = unchanged
    QTest::addColumn<bool>("accepted");

    const int press = QEvent::MouseButtonPress;
    const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    QTest::newRow("top left of strip") << press << L << L << QPointF(7, 7) << QPoint(7, 7) << true;
    QTest::newRow("bottom left of strip") << press << L << L << QPointF(7, 37) << QPoint(7, 37) << true;
    QTest::newRow("title end") << press << L << L << QPointF(332, 7) << QPoint(332, 7) << true;
    QTest::newRow("bottom right of strip") << press << L << L << QPointF(392, 37) << QPoint(392, 37) << true;
    QTest::newRow("x 6") << press << L << L << QPointF(6, 20) << QPoint() << false;
    QTest::newRow("x 393") << press << L << L << QPointF(393, 20) << QPoint() << false;
    QTest::newRow("y 6") << press << L << L << QPointF(100, 6) << QPoint() << false;
    QTest::newRow("y 38") << press << L << L << QPointF(100, 38) << QPoint() << false;
    QTest::newRow("6.5 rounds in") << press << L << L << QPointF(6.5, 20) << QPoint(7, 20) << true;
    QTest::newRow("37.5 rounds out") << press << L << L << QPointF(100, 37.5) << QPoint() << false;
    QTest::newRow("6.4 rounds out") << press << L << L << QPointF(6.4, 20) << QPoint() << false;
    QTest::newRow("negative") << press << L << L << QPointF(-2.5, 20) << QPoint() << false;
    QTest::newRow("skill row") << press << L << L << QPointF(200, 300) << QPoint() << false;
    QTest::newRow("right button") << press << R << R << QPointF(100, 20) << QPoint() << false;
    QTest::newRow("middle button") << press << M << M << QPointF(100, 20) << QPoint() << false;
    QTest::newRow("left while right held") << press << L << (L | R) << QPointF(100, 20) << QPoint(100, 20) << true;
    QTest::newRow("right while left held") << press << R << (L | R) << QPointF(100, 20) << QPoint() << false;
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << L << L << QPointF(50, 30) << QPoint(50, 30) << true;
}

void TestMainWindow::press()
{
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(QPointF, pos);
    QFETCH(QPoint, origin);
    QFETCH(bool, accepted);

    MainWindow w;
    const bool wasAccepted = sendMouse(w, QEvent::Type(type), pos, Qt::MouseButton(button),
                                       Qt::MouseButtons(buttons));
    QCOMPARE(MainWindowInspector::dragOrigin(w), origin);
    QCOMPARE(wasAccepted, accepted);
    QCOMPARE(w.pos(), QPoint(400, 10));
}

void TestMainWindow::move_data()
{
    QTest::addColumn<QPoint>("pressAt"); // left press first; (-1,-1) = none
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QPointF>("moveTo");
    QTest::addColumn<QPoint>("windowPos");

    const int L = Qt::LeftButton, R = Qt::RightButton;
    const QPoint none(-1, -1);
    QTest::newRow("plain drag") << QPoint(100, 20) << L << QPointF(130, 25) << QPoint(430, 15);
    QTest::newRow("right edge moves") << QPoint(100, 20) << L << QPointF(392, 20) << QPoint(692, 10);
    QTest::newRow("bottom edge moves") << QPoint(100, 20) << L << QPointF(100, 37) << QPoint(400, 27);
    QTest::newRow("x 393 stays") << QPoint(100, 20) << L << QPointF(393, 20) << QPoint(400, 10);
    QTest::newRow("y 38 stays") << QPoint(100, 20) << L << QPointF(100, 38) << QPoint(400, 10);
    QTest::newRow("above strip stays") << QPoint(100, 20) << L << QPointF(100, 6) << QPoint(400, 10);
    QTest::newRow("no button") << QPoint(100, 20) << 0 << QPointF(130, 25) << QPoint(400, 10);
    QTest::newRow("any button moves") << QPoint(100, 20) << R << QPointF(130, 25) << QPoint(430, 15);
    // Before any left press the origin is (0,0): the corner jumps under the pointer.
    QTest::newRow("right drag without origin") << none << R << QPointF(100, 20) << QPoint(500, 30);
    QTest::newRow("rounding 392.5 is out") << QPoint(100, 20) << L << QPointF(392.5, 20) << QPoint(400, 10);
}

void TestMainWindow::move()
{
    QFETCH(QPoint, pressAt);
    QFETCH(int, buttons);
    QFETCH(QPointF, moveTo);
    QFETCH(QPoint, windowPos);

    MainWindow w;
    if (pressAt != QPoint(-1, -1))
        sendMouse(w, QEvent::MouseButtonPress, pressAt, Qt::LeftButton, Qt::LeftButton);
    const bool accepted = sendMouse(w, QEvent::MouseMove, moveTo, Qt::NoButton,
                                    Qt::MouseButtons(buttons));
    QCOMPARE(w.pos(), windowPos);
    QCOMPARE(accepted, windowPos != QPoint(400, 10));
}

void TestMainWindow::dragFollowsPointer()
{
    // A drag keeps the pressed point under the pointer; it pauses while the
    // pointer is outside the strip and catches up by the whole offset.
    MainWindow w;
    sendMouse(w, QEvent::MouseButtonPress, QPointF(100, 20), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, QPointF(110, 22), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(410, 12));
    sendMouse(w, QEvent::MouseMove, QPointF(100, 60), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(410, 12));
    sendMouse(w, QEvent::MouseMove, QPointF(150, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(460, 22));
    sendMouse(w, QEvent::MouseButtonRelease, QPointF(100, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(MainWindowInspector::dragOrigin(w), QPoint(100, 20));
    QCOMPARE(w.pos(), QPoint(460, 22));
}

// On X11 a motion's window-local position is taken against the place the
// window had when the motion was made; a move the window asked for may land
// only after that, so the window's position and the event disagree. The
// press agrees with the window at (400, 10).
void TestMainWindow::lateMotion_data()
{
    QTest::addColumn<QPointF>("pressAt");          // screen
    QTest::addColumn<QVector<QPointF>>("motions"); // screen, left button held
    QTest::addColumn<QVector<QPoint>>("madeAt");   // the window's place as each was made
    QTest::addColumn<QPoint>("windowPos");
    QTest::addColumn<bool>("lastAccepted");

    using Motions = QVector<QPointF>;
    using Places = QVector<QPoint>;
    const QPoint home(400, 10);
    // The pointer went on before the first move landed.
    QTest::newRow("one late motion") << QPointF(500, 30) << Motions{{515, 32}, {530, 35}}
                                     << Places{home, home} << QPoint(430, 15) << true;
    QTest::newRow("late twice") << QPointF(500, 20) << Motions{{515, 22}, {530, 25}, {545, 30}}
                                << Places{home, home, {415, 12}} << QPoint(445, 20) << true;
    QTest::newRow("late, left and up") << QPointF(500, 30) << Motions{{485, 28}, {470, 25}}
                                       << Places{home, home} << QPoint(370, 5) << true;
    // Screen halves round up, as the local ones do.
    QTest::newRow("late, halves") << QPointF(500, 30) << Motions{{510.5, 32.5}, {520.5, 35.5}}
                                  << Places{home, home} << QPoint(421, 16) << true;
    // The strip is tested on the local position the event has: y 38 here,
    // although the window has moved down under the pointer since.
    QTest::newRow("late local outside the strip") << QPointF(500, 30) << Motions{{500, 40}, {500, 48}}
                                                  << Places{home, home} << QPoint(400, 20) << false;
}

void TestMainWindow::lateMotion()
{
    QFETCH(QPointF, pressAt);
    QFETCH(QVector<QPointF>, motions);
    QFETCH(QVector<QPoint>, madeAt);
    QFETCH(QPoint, windowPos);
    QFETCH(bool, lastAccepted);
    QCOMPARE(madeAt.size(), motions.size());

    MainWindow w;
    const QPointF home(w.pos());
    QVERIFY(sendMouse(w, QEvent::MouseButtonPress, pressAt - home, pressAt, Qt::LeftButton,
                      Qt::LeftButton));
    bool accepted = false;
    for (int i = 0; i < motions.size(); ++i)
        accepted = sendMouse(w, QEvent::MouseMove, motions[i] - QPointF(madeAt[i]), motions[i],
                             Qt::NoButton, Qt::LeftButton);
    // The pressed point ends under the pointer, however late the motions.
    QCOMPARE(w.pos(), windowPos);
    QCOMPARE(accepted, lastAccepted);
    QCOMPARE(MainWindowInspector::dragOrigin(w), (pressAt - home).toPoint());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
