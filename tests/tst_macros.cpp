// What each skill slot types, through a recording backend: every stroke's
// code, direction, scan look-up and the place of the pause.
#include "inspector.h"
#include "mainwindow.h"
#include "recordingbackend.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Each test triggers skill slots on a MainWindow by name and checks the calls the recording
// backend kept in place of typing.
class TestMacros : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sequence_data();
    void sequence();
    void strokesPerBuild_data();
    void strokesPerBuild();
    void buildTakesEffectOnNextRun();
    void clickingRowsTypesNothing();

private:
    RecordingBackend recorder;
    keyinput::Backend *previous = nullptr;
};

void TestMacros::init()
{
    // A fresh recorder restarts the look-up serial at 0, which sequence() counts from when it
    // recomputes each expected scan code.
    recorder = RecordingBackend();
    previous = keyinput::setBackend(&recorder);
}

void TestMacros::cleanup()
{
    keyinput::setBackend(previous);
}

void TestMacros::sequence_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("build");
    QTest::addColumn<QByteArray>("keys"); // "^c" Ctrl up, a letter a tap, "|" the 200 ms pause

    // Slot, then build 0 ("冰雷Velk"), 1 ("火Velk") and 2 ("默认").
    const struct { const char *slot; const char *keys[3]; } table[] = {
        {"velkD", {"^cEEWRWWW|D", "^cEEWREEE|D", "^cEEWR|D"}},
        {"velkX", {"^cWWQRWWW|X", "^cWWQREEE|X", "^cWWQR|X"}},
        {"velkC", {"^cWWWRWWW|C", "^cWWWREEE|C", "^cWWWR|C"}},
        {"velkY", {"^cQQQRWWW|Y", "^cQQQREEE|Y", "^cQQQR|Y"}},
        {"velkF", {"^cEEQRWWW|F", "^cEEQREEE|F", "^cEEQR|F"}},
        {"velkB", {"^cQWERWWW|B", "^cQWEREEE|B", "^cQWER|B"}},
        {"velkZ", {"^cWWERWWW|Z", "^cWWEREEE|Z", "^cWWER|Z"}},
        {"velkG", {"^cQQERWWW", "^cQQEREEE", "^cQQER"}},
        {"velkT", {"^cEEERWWW|T", "^cEEEREEE|T", "^cEEER|T"}},
        {"velkV", {"^cQQWRWWW|V", "^cQQWRWWW|V", "^cQQWRWWW|V"}},
    };
    // Ten slots times three builds make 30 rows, named like "velkD build 1". Build 0 puts WWW
    // after R, build 1 EEE and build 2 nothing; velkV keeps WWW in every build, and velkG never
    // pauses or adds its letter.
    for (const auto &row : table)
        for (int build = 0; build < 3; ++build)
            QTest::addRow("%s build %d", row.slot, build) << QByteArray(row.slot) << build
                                                          << QByteArray(row.keys[build]);
}

void TestMacros::sequence()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, build);
    QFETCH(QByteArray, keys);

    MainWindow w;
    if (build != 0)
        w.findChild<QComboBox *>()->setCurrentIndex(build);
    // DirectConnection runs the slot before invokeMethod returns, so the recorder is complete for
    // the comparison; false means no invokable member has that name.
    QVERIFY(QMetaObject::invokeMethod(&w, slot.constData(), Qt::DirectConnection));

    QCOMPARE(QByteArray::fromStdString(recorder.keys()), keys);

    // Every key event follows its own fresh look-up of the same code and
    // carries the low byte of that answer; flags are 0 or KEYUP, extra 0.
    const auto &calls = recorder.calls;
    unsigned serial = 0;
    bool ctrlPressed = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const RecordedCall &c = calls[i];
        if (c.kind == RecordedCall::Lookup) {
            QCOMPARE(c.mapType, 0u);
            QVERIFY(i + 1 < calls.size());
            QCOMPARE(int(calls[i + 1].kind), int(RecordedCall::Key));
            QCOMPARE(calls[i + 1].vk, c.vk);
            // answer is 0x1200 + vk + 3 * serial. A look-up of E (0x45) as serial 0 gives 0x1245
            // and scan 0x45; as serial 1 it gives 0x1248 and scan 0x48. A stroke reusing an older
            // look-up is off by a multiple of 3.
            QCOMPARE(calls[i + 1].scan, RecordingBackend::answer(c.vk, serial) & 0xFF);
            ++serial;
        } else if (c.kind == RecordedCall::Key) {
            QVERIFY(i > 0 && calls[i - 1].kind == RecordedCall::Lookup);
            QVERIFY(c.flags == 0 || c.flags == keyinput::KeyEventKeyUp);
            QCOMPARE(c.extra, 0ull);
            // Any Ctrl press is collected here; the macros may only release Ctrl.
            ctrlPressed |= (c.vk == keyinput::VkControl && c.flags == 0);
        } else if (c.kind == RecordedCall::Sleep) {
            // Strokes buffered by the platform must be out before the pause.
            QVERIFY(i > 0 && calls[i - 1].kind == RecordedCall::Flush);
        }
    }
    QVERIFY(!ctrlPressed);
    QVERIFY(!calls.empty());
    // The run must end with a flush, so no stroke stays buffered.
    QCOMPARE(int(calls.back().kind), int(RecordedCall::Flush));
}

void TestMacros::strokesPerBuild_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("strokes");
    // Ice: nine slots send Ctrl up, seven taps and the letter tap, 1 + 14 + 2 = 17 events, and G
    // sends 15, so 153 + 15 = 168; fire counts the same. Default: eight slots give 1 + 8 + 2 = 11,
    // G gives 9 and V gives 17, so 88 + 9 + 17 = 114.
    QTest::newRow("ice") << 0 << 168;
    QTest::newRow("fire") << 1 << 168;
    QTest::newRow("default") << 2 << 114;
}

void TestMacros::strokesPerBuild()
{
    QFETCH(int, build);
    QFETCH(int, strokes);

    MainWindow w;
    w.findChild<QComboBox *>()->setCurrentIndex(build);
    for (const char *slot : {"velkD", "velkX", "velkC", "velkY", "velkF", "velkB", "velkZ", "velkG", "velkT", "velkV"})
        QVERIFY(QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection));
    int keyEvents = 0;
    for (const RecordedCall &c : recorder.calls)
        keyEvents += c.kind == RecordedCall::Key;
    QCOMPARE(keyEvents, strokes);
}

void TestMacros::buildTakesEffectOnNextRun()
{
    MainWindow w;
    auto *box = w.findChild<QComboBox *>();
    QVERIFY(QMetaObject::invokeMethod(&w, "velkY", Qt::DirectConnection));
    box->setCurrentIndex(1);
    QVERIFY(QMetaObject::invokeMethod(&w, "velkY", Qt::DirectConnection));
    box->setCurrentIndex(2);
    QVERIFY(QMetaObject::invokeMethod(&w, "velkY", Qt::DirectConnection));
    // Each velkY run follows the build chosen just before it, so the three sequences differ only
    // after R.
    QCOMPARE(QByteArray::fromStdString(recorder.keys()), QByteArray("^cQQQRWWW|Y^cQQQREEE|Y^cQQQR|Y"));
}

void TestMacros::clickingRowsTypesNothing()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const char *rows = "YGVCZXTFDB";
    for (int i = 0; i < 10; ++i) {
        // Rows lie 50 pixels apart from y 100, and + 15 lands inside each one: row 0 (Y) at 115,
        // row 9 (B) at 565.
        const int y = 100 + 50 * i + 15;
        QTest::mouseClick(w.childAt(35, y), Qt::LeftButton);                     // icon button
        QTest::mouseClick(w.childAt(100, y), Qt::LeftButton);                    // name label
        QTest::mouseClick(MainWindowInspector::extraKeyLabel(w, rows[i]), Qt::LeftButton);
    }
    // The clicks must record no backend call at all, leave the build at 0 and started at 0, and
    // leave the start button reading the literal below.
    QVERIFY(recorder.calls.empty());
    QCOMPARE(MainWindowInspector::buildType(w), 0);
    QCOMPARE(MainWindowInspector::started(w), 0);
    QCOMPARE(MainWindowInspector::startButton(w)->text(), QStringLiteral("开始改键"));
}

QTEST_MAIN(TestMacros)
#include "tst_macros.moc"
