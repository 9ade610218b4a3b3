// Checks the committed pictures in resources/ and that picgen still draws
// exactly those bytes, so the generator stays their only source.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Directory that holds the committed pictures. Every path checked below is built from it, so
// `committedPng`, `appIcon`, `appRc` and the generator comparison all read the same files.
const QString kResources = QStringLiteral(PICGEN_RESOURCES_DIR);

enum class Kind { Skill, Button };

// Expected properties of one picture. For `Skill` entries, `probe`, `fill` and `figure` stay
// default-constructed and are never read, because `committedPng` returns before the button checks.
struct PictureInfo {
    const char *file;
    Kind kind;
    QPoint probe;    // a pixel inside the button figure
    QColor fill;     // the figure's fill colour at the probe
    QRect figure;    // pixels the button figure reaches, outline included
};

// The X spans pixels 6..23 across and 6..24 down; the arrow 4..23 across and
// rows 3..23, with its shaft at columns 9..19.
const QRect kCloseBox(QPoint(6, 6), QPoint(23, 24));
const QRect kHideBox(QPoint(4, 3), QPoint(23, 23));
const QPoint kCloseCentre(15, 15);
const QPoint kHideShaft(14, 8);

// This table supplies both the rows of `committedPng` and the file list that
// `generatorReproducesResources` expects. An entry added here must exist under the same name in
// `resources/` and in picgen's output.
const PictureInfo kPictures[] = {
    {"close.png", Kind::Button, kCloseCentre, QColor(0, 0, 0), kCloseBox},
    {"closeHover.png", Kind::Button, kCloseCentre, QColor(199, 39, 23), kCloseBox},
    {"closePressed.png", Kind::Button, kCloseCentre, QColor(255, 237, 0), kCloseBox},
    {"hide.png", Kind::Button, kHideShaft, QColor(0, 0, 0), kHideBox},
    {"hideHover.png", Kind::Button, kHideShaft, QColor(179, 30, 35), kHideBox},
    {"skillB.png", Kind::Skill, {}, {}, {}},
    {"skillC.png", Kind::Skill, {}, {}, {}},
    {"skillD.png", Kind::Skill, {}, {}, {}},
    {"skillF.png", Kind::Skill, {}, {}, {}},
    {"skillG.png", Kind::Skill, {}, {}, {}},
    {"skillT.png", Kind::Skill, {}, {}, {}},
    {"skillV.png", Kind::Skill, {}, {}, {}},
    {"skillX.png", Kind::Skill, {}, {}, {}},
    {"skillY.png", Kind::Skill, {}, {}, {}},
    {"skillZ.png", Kind::Skill, {}, {}, {}},
};

// Returns an empty array when the file cannot be opened. Callers turn that into a failure through
// their size or emptiness checks rather than testing the open itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Big-endian read of four bytes. Each byte goes through `quint8` first so a `char` above 127 is
// not sign-extended. Example: bytes 00 00 00 0D give 13. There is no bounds check, so the caller
// must have checked the size.
quint32 be32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16)
        | (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

quint32 le16(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 le32(const QByteArray &b, int at)
{
    // Builds the value from two little-endian halves. Example: bytes 16 00 00 00 give 22 | (0 <<
    // 16) = 22.
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Smallest rectangle holding every pixel that is not fully transparent.
QRect visibleBounds(const QImage &img)
{
    // Starts as a null rectangle. Uniting a null rectangle with the first visible pixel yields
    // just that pixel, and a fully transparent image returns a null rectangle. Example: visible
    // pixels only at (6,6) and (23,24) give `QRect(6,6,18,19)`, which equals `kCloseBox`.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

// Needed so `Kind` can be a `QTest` data column and be read back with `QFETCH`.
Q_DECLARE_METATYPE(Kind)

class TstPictures : public QObject
{
    Q_OBJECT

private slots:
    void committedPng_data();
    void committedPng();
    void appIcon();
    void appRc();
    void generatorReproducesResources();
};

void TstPictures::committedPng_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QRect>("figure");
    // Each row is named after its file, so a failure reports which picture broke.
    for (const PictureInfo &p : kPictures)
        QTest::newRow(p.file) << QString::fromLatin1(p.file) << p.kind << p.probe << p.fill
                              << p.figure;
}

void TstPictures::committedPng()
{
    QFETCH(QString, file);
    QFETCH(Kind, kind);
    QFETCH(QPoint, probe);
    QFETCH(QColor, fill);
    QFETCH(QRect, figure);

    const QString path = kResources + QLatin1Char('/') + file;
    const QByteArray bytes = readAll(path);
    // Guarantees that every fixed offset read below, up to byte 28, lies inside the array. A
    // missing file gives an empty array and fails here, naming the path.
    QVERIFY2(bytes.size() > 33, qPrintable(path));

    // Header read by hand: the app and Windows rely on exactly this format.
    QCOMPARE(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The IHDR chunk's data length must be 13.
    QCOMPARE(be32(bytes, 8), 13u);
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(be32(bytes, 16), 30u); // width
    QCOMPARE(be32(bytes, 20), 30u); // height
    QCOMPARE(int(quint8(bytes[24])), 8); // bit depth
    QCOMPARE(int(quint8(bytes[25])), 6); // colour type: RGBA
    QCOMPARE(int(quint8(bytes[28])), 0); // not interlaced

    QImage img;
    QVERIFY(img.loadFromData(bytes, "PNG"));
    // Converting gives `pixel` and `qAlpha` one known layout, whatever format the decoder
    // produced.
    img = img.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), QSize(30, 30));

    // Skill pictures must have alpha 255 everywhere. The return then skips the button-only checks,
    // whose columns are empty for these rows.
    if (kind == Kind::Skill) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) != 255)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1,%2) is not opaque").arg(x).arg(y)));
        return;
    }

    // Both corners must be fully transparent, as they lie outside every button figure.
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(img.pixel(29, 29)), 0);
    // `QColor(r,g,b)` carries alpha 255, so the probe pixel must be fully opaque as well as the
    // exact colour.
    QCOMPARE(img.pixelColor(probe), fill);
    // Must match exactly. A single faint pixel outside the figure widens the bounds and fails.
    QCOMPARE(visibleBounds(img), figure);
}

void TstPictures::appIcon()
{
    const QByteArray ico = readAll(kResources + QStringLiteral("/app.ico"));
    // 32 by 32 pixels at 4 bytes each gives 4096. The 1-bit mask takes 4 bytes per 32-pixel row,
    // so 128. The image is 40 + 4096 + 128 = 4264 bytes, and the whole file is 6 + 16 + 4264 =
    // 4286.
    const int pixelBytes = 32 * 32 * 4;
    const int maskBytes = 32 * 4;
    const int imageBytes = 40 + pixelBytes + maskBytes;
    QCOMPARE(ico.size(), 6 + 16 + imageBytes);

    // ICONDIR: reserved, type 1 (icon), one image.
    QCOMPARE(le16(ico, 0), 0u);
    QCOMPARE(le16(ico, 2), 1u);
    QCOMPARE(le16(ico, 4), 1u);
    // ICONDIRENTRY
    QCOMPARE(int(quint8(ico[6])), 32);
    QCOMPARE(int(quint8(ico[7])), 32);
    QCOMPARE(le16(ico, 10), 1u);  // planes
    QCOMPARE(le16(ico, 12), 32u); // bits per pixel
    // Size of the image data, which must match the file layout computed above.
    QCOMPARE(le32(ico, 14), quint32(imageBytes));
    // The image starts right after the 6-byte header and the 16-byte entry.
    QCOMPARE(le32(ico, 18), 22u);
    // BITMAPINFOHEADER: height doubled for the AND mask, uncompressed.
    QCOMPARE(le32(ico, 22), 40u);
    QCOMPARE(le32(ico, 26), 32u);
    // 64 is twice the 32-pixel height, covering the colour rows plus the mask rows.
    QCOMPARE(le32(ico, 30), 64u);
    QCOMPARE(le16(ico, 36), 32u);
    QCOMPARE(le32(ico, 38), 0u);

    // Pixel data begins after the 22 bytes of directory and the 40-byte header, at offset 62.
    const int pixels = 22 + 40;
    // Byte 3 of each 4-byte pixel is its alpha, and each must be 255.
    for (int i = 0; i < 32 * 32; ++i)
        if (quint8(ico[pixels + i * 4 + 3]) != 255)
            QFAIL(qPrintable(QStringLiteral("icon pixel %1 is not opaque").arg(i)));
    // Everything after the pixels is the mask, and it must be all zero bytes.
    QCOMPARE(ico.mid(pixels + pixelBytes), QByteArray(maskBytes, '\0'));
}

void TstPictures::appRc()
{
    const QString rc = QString::fromUtf8(readAll(kResources + QStringLiteral("/app.rc")));
    // `MultilineOption` lets `^` and `$` match at each line, so some line must consist of exactly
    // this statement, with any whitespace between its words.
    const QRegularExpression line(QStringLiteral("^IDI_ICON1\\s+ICON\\s+\"app\\.ico\"\\s*$"),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(line.match(rc).hasMatch(), qPrintable(rc));
}

void TstPictures::generatorReproducesResources()
{
    // The directory and picgen's output are removed when `out` goes out of scope.
    QTemporaryDir out;
    QVERIFY(out.isValid());

    QProcess picgen;
    // picgen receives the output directory as its only argument.
    picgen.start(QStringLiteral(PICGEN), {out.path()});
    // Waits up to 60 seconds. A timeout or failed start fails here with the process error text.
    QVERIFY2(picgen.waitForFinished(60000), qPrintable(picgen.errorString()));
    QCOMPARE(picgen.exitStatus(), QProcess::NormalExit);
    // On a nonzero exit, picgen's stderr becomes the failure message.
    QVERIFY2(picgen.exitCode() == 0, picgen.readAllStandardError().constData());

    QStringList expected{QStringLiteral("app.ico")};
    for (const PictureInfo &p : kPictures)
        expected << QString::fromLatin1(p.file);
    // Sorted so it can be compared with the name-ordered listing. Any extra or missing output file
    // makes the comparison fail.
    expected.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name), expected);

    for (const QString &name : expected) {
        const QByteArray made = readAll(QDir(out.path()).filePath(name));
        const QByteArray committed = readAll(kResources + QLatin1Char('/') + name);
        // Without this check, a file missing from both places would read as two equal empty arrays
        // and pass.
        QVERIFY2(!made.isEmpty(), qPrintable(name));
        QVERIFY2(made == committed,
                 qPrintable(name + QStringLiteral(" differs from the committed file; run the "
                                                  "regenerate-pictures target")));
    }
}

QTEST_GUILESS_MAIN(TstPictures)
#include "tst_pictures.moc"
