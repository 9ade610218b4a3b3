// The start button: the first press takes the ten hotkeys in order and wires
// each to its skill's macro; every later press closes the window. Runs on a
// real X server, with the real hotkey backend and a recording key backend.
#include "inspector.h"
#include "mainwindow.h"
#include "qxtglobalshortcut.h"
#include "recordingbackend.h"

#include <QPushButton>
#include <QtTest>

class TestStartButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstPressRegistersInOrder();
    void laterPressesClose();
    void secondHolderIsRefusedWithWarnings();
    void hotkeysReleasedWithWindow();

private:
    RecordingBackend recorder;
    keyinput::Backend *previous = nullptr;
};

void TestStartButton::init()
{
    recorder = RecordingBackend();
    previous = keyinput::setBackend(&recorder);
}

void TestStartButton::cleanup()
{
    keyinput::setBackend(previous);
}

void TestStartButton::firstPressRegistersInOrder()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.findChildren<QxtGlobalShortcut *>().isEmpty());

    QTest::mouseClick(MainWindowInspector::startButton(w), Qt::LeftButton);
    QCOMPARE(MainWindowInspector::started(w), 1);
    QCOMPARE(MainWindowInspector::startButton(w)->text(), QStringLiteral("关闭程序"));

    // Children come in creation order, so this is the registration order.
    QStringList order;
    QList<QxtGlobalShortcut *> shortcuts;
    for (QObject *c : w.children())
        if (auto *s = qobject_cast<QxtGlobalShortcut *>(c)) {
            shortcuts << s;
            order << s->shortcut().toString();
            QVERIFY2(s->isRegistered(), qPrintable(s->shortcut().toString()));
        }
    QCOMPARE(order, QStringList({"Ctrl+D", "Ctrl+X", "Ctrl+C", "Ctrl+Y", "Ctrl+T",
                                 "Ctrl+F", "Ctrl+B", "Ctrl+Z", "Ctrl+G", "Ctrl+V"}));

    // Each hotkey reaches the macro of its own letter.
    const char *expected[] = {"^cEEWRWWW|D", "^cWWQRWWW|X", "^cWWWRWWW|C", "^cQQQRWWW|Y", "^cEEERWWW|T",
                              "^cEEQRWWW|F", "^cQWERWWW|B", "^cWWERWWW|Z", "^cQQERWWW", "^cQQWRWWW|V"};
    for (int i = 0; i < shortcuts.size(); ++i) {
        recorder.calls.clear();
        emit shortcuts[i]->activated();
        QCOMPARE(recorder.keys(), std::string(expected[i]));
    }
}

void TestStartButton::laterPressesClose()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPushButton *start = MainWindowInspector::startButton(w);
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(w.isVisible());

    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(MainWindowInspector::started(w), 1);
    QCOMPARE(start->text(), QStringLiteral("关闭程序"));
    QCOMPARE(w.findChildren<QxtGlobalShortcut *>().size(), 10);

    // Closed, not destroyed: pressing again (as a queued click would) keeps
    // closing and never registers anything twice.
    QMetaObject::invokeMethod(&w, "startEvent", Qt::DirectConnection);
    QCOMPARE(w.findChildren<QxtGlobalShortcut *>().size(), 10);
}

void TestStartButton::secondHolderIsRefusedWithWarnings()
{
    MainWindow first;
    QMetaObject::invokeMethod(&first, "startEvent", Qt::DirectConnection);

    // A second window of the same process cannot take the combinations again.
    MainWindow second;
    for (const char *key : {"D", "X", "C", "Y", "T", "F", "B", "Z", "G", "V"})
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("QxtGlobalShortcut failed to register: \"Ctrl+%1\"").arg(key)));
    QMetaObject::invokeMethod(&second, "startEvent", Qt::DirectConnection);
    QCOMPARE(MainWindowInspector::started(second), 1);
    QCOMPARE(MainWindowInspector::startButton(second)->text(), QStringLiteral("关闭程序"));
    for (auto *s : second.findChildren<QxtGlobalShortcut *>())
        QVERIFY(!s->isRegistered());

    for (const char *key : {"D", "X", "C", "Y", "T", "F", "B", "Z", "G", "V"})
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("QxtGlobalShortcut failed to unregister: \"Ctrl+%1\"").arg(key)));
}

void TestStartButton::hotkeysReleasedWithWindow()
{
    {
        MainWindow w;
        QMetaObject::invokeMethod(&w, "startEvent", Qt::DirectConnection);
        QVERIFY(w.findChild<QxtGlobalShortcut *>()->isRegistered());
    }
    // Gone with the window: the combination can be taken again.
    QxtGlobalShortcut again(QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(again.isRegistered());
}

QTEST_MAIN(TestStartButton)
#include "tst_startbutton.moc"
