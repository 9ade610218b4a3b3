// The style-sheet step of start-up, and the compiled-in resources it reads.
#include "inspector.h"
#include "mainwindow.h"
#include "stylesheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

namespace {
QString commandLineSheet; // the -stylesheet value this process was started with
}

class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void missingResourceKeepsCommandLineSheet();
    void decoding_data();
    void decoding();
    void compiledInSheetBytes();
    void compiledInPictures_data();
    void compiledInPictures();
    void sheetNamesOnlyCompiledInPictures();
    void windowIsStyled();
};

void TestStyleSheet::missingResourceKeepsCommandLineSheet()
{
    // Runs first: the application still has the sheet from "-stylesheet".
    QVERIFY(qApp->styleSheet().startsWith(QLatin1String("file:///")));
    QString text;
    QFile file(QStringLiteral(":/no-such.qss"));
    applyStyleSheet(*qApp, file, text);
    QVERIFY(text.isNull());
    QCOMPARE(qApp->styleSheet(), commandLineSheet);
}

void TestStyleSheet::decoding_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("expected");

    QTest::newRow("NUL ends the sheet") << ":/fixtures/nul-middle.qss" << "QLabel{color:red}";
    // é stored as UTF-8 arrives as two Latin-1 characters.
    QTest::newRow("bytes are Latin-1") << ":/fixtures/high-byte.qss"
                                       << QStringLiteral("QLabel{font-family:\"") + QChar(0xC3) + QChar(0xA9) + "\"}";
    QTest::newRow("empty file") << ":/fixtures/empty.qss" << "";
    QTest::newRow("NUL first") << ":/fixtures/nul-first.qss" << "";
}

void TestStyleSheet::decoding()
{
    QFETCH(QString, resource);
    QFETCH(QString, expected);

    QString text;
    QFile file(resource);
    applyStyleSheet(*qApp, file, text);
    QCOMPARE(text, expected);
    QCOMPARE(qApp->styleSheet(), expected);
    QVERIFY(!file.isOpen());
}

void TestStyleSheet::compiledInSheetBytes()
{
    QFile file(QStringLiteral(":/profile.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 1675);
    for (char c : bytes)
        QVERIFY2(c >= 0x20 || c == '\r' || c == '\n', "only printable ASCII and CR LF");
    QCOMPARE(bytes.count("\r\n"), 15);
    QCOMPARE(bytes.count('\r'), 15);
    QCOMPARE(bytes.count('\n'), 15);
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.left(bytes.size() - 2).split('\n');
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[0], QByteArray("*{font-size:15px}\r"));
    QVERIFY(lines[4].endsWith("rgb(0,0,255))}\r"));
    QCOMPARE(lines[2], QByteArray("\r"));
    QCOMPARE(lines[6], QByteArray("\r"));
    QCOMPARE(bytes.count("border:10px ;"), 5);
    QCOMPARE(lines[14], QByteArray("QComboBox,QComboBox *{font:bold;border:2px solid rgb(102,204,255);"
                                   "border-radius:5px;background:rgb(1,39,65);color:rgb(102,204,255)}"));

    // What main() reads is what the repository holds.
    QFile source(QStringLiteral(VELK_SOURCE_DIR "/resources/profile.qss"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), bytes);
}

void TestStyleSheet::compiledInPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opaque");
    for (const char *n : {"skillB", "skillC", "skillD", "skillF", "skillG", "skillT", "skillV", "skillX", "skillY", "skillZ"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
    for (const char *n : {"close", "closeHover", "closePressed", "hide", "hideHover"})
        QTest::newRow(n) << QString::fromLatin1(n) << false;
}

void TestStyleSheet::compiledInPictures()
{
    QFETCH(QString, name);
    QFETCH(bool, opaque);
    const QImage image(QStringLiteral(":/") + name + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(30, 30));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)) == 255, opaque);
}

void TestStyleSheet::sheetNamesOnlyCompiledInPictures()
{
    // A misspelt name draws nothing, silently: Qt reports no missing picture.
    QFile file(QStringLiteral(":/profile.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    QStringList named, missing;
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QRegularExpressionMatchIterator urls = url.globalMatch(sheet);
    while (urls.hasNext()) {
        const QString name = urls.next().captured(1);
        named << name;
        if (!name.startsWith(QLatin1String(":/")) || QImage(name).isNull())
            missing << name;
    }
    QVERIFY2(!named.isEmpty(), "the sheet names no picture");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no such picture: ") + missing.join(QStringLiteral(", "))));
}

void TestStyleSheet::windowIsStyled()
{
    QString text;
    QFile file(QStringLiteral(":/profile.qss"));
    applyStyleSheet(*qApp, file, text);
    QCOMPARE(text.size(), 1675);

    MainWindow w;
    w.ensurePolished();
    // The sheet's font size beats the 18-point font set in code; the family stays.
    const QFont f = MainWindowInspector::extraKeyLabel(w, 'D')->font();
    QCOMPARE(f.pixelSize(), 15);
    QVERIFY(f.bold());
    QCOMPARE(f.family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(MainWindowInspector::extraKeyLabel(w, 'D')->palette().color(QPalette::WindowText),
             QColor(255, 60, 0));
    QCOMPARE(MainWindowInspector::startButton(w)->palette().color(QPalette::ButtonText),
             QColor(255, 69, 0));
}

int main(int argc, char *argv[])
{
    // Start as a user would with "-stylesheet file": Qt takes the option.
    QTemporaryFile sheet;
    sheet.open();
    sheet.write("QLabel{color:green}");
    sheet.flush();
    QByteArray sheetPath = sheet.fileName().toLocal8Bit();
    QByteArray option("-stylesheet");
    QVector<char *> args(argv, argv + argc);
    args.insert(1, sheetPath.data());
    args.insert(1, option.data());
    int count = args.size();
    args.append(nullptr);
    QApplication app(count, args.data());
    commandLineSheet = app.styleSheet();
    TestStyleSheet test;
    return QTest::qExec(&test, count, args.data());
}

#include "tst_stylesheet.moc"
