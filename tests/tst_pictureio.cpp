/*
 * Exercises picture reading, output naming and writing, mostly end to end through cropPictureFile
 * with white as the margin colour, and partly through readPicture, readPictureData, writeResult,
 * encodeGif and estimateJpegQuality directly. Fixtures are encoded in memory, sometimes with
 * hand-built byte structures spliced in (EXIF segments, icon directories, a PNG with a chunk
 * removed), then written into temporary folders and read back. The checks cover result size,
 * format and file name, pixel values and alpha, JPEG quality, colour space, resolution, and the
 * verdicts and messages for unreadable sources and unusable output folders.
 */
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

using namespace trimora;

namespace {

// Opaque white, used as the margin colour that the crops trim away.
constexpr QRgb White = 0xFFFFFFFF;

// GIF bytes come from the encodeGif under test instead of QImageWriter; a negative quality leaves
// the writer's default in place.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (qstrcmp(format, "gif") == 0) {
        encodeGif(image, &buffer, nullptr);
        return bytes;
    }
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A picture with a transparent margin, an opaque red block with a transparent hole at (10, 10), and a
// half-transparent blue block.
QImage transparentFixture()
{
    // Content spans x 6 to 29 and y 5 to 19, so the crop is 24 x 15 from (6, 5). Red fills result
    // columns 0 to 11 and half-transparent blue columns 12 to 23, and the hole at (10, 10) lands
    // at (4, 5) in the result.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 5; y < 20; ++y)
        for (int x = 6; x < 30; ++x)
            image.setPixel(x, y, x < 18 ? 0xFFFF0000 : 0x800000FF);
    image.setPixel(10, 10, 0x00000000);
    return image;
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so any extra file in the output folder, hidden or not, fails
    // the checks.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A JPEG with an EXIF orientation tag spliced in after SOI.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // EXIF data opens with a little-endian TIFF header whose first directory starts at offset 8.
    // The 18-byte directory holds a 2-byte entry count, one 12-byte entry and a zero 4-byte
    // next-directory offset, with the SHORT value stored inline at offset 10.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    uchar ifd[18] = {};
    qToLittleEndian<quint16>(1, ifd);          // one entry
    qToLittleEndian<quint16>(0x0112, ifd + 2); // Orientation
    qToLittleEndian<quint16>(3, ifd + 4);      // SHORT
    qToLittleEndian<quint32>(1, ifd + 6);
    qToLittleEndian<quint16>(orientation, ifd + 10);
    tiff.append(reinterpret_cast<const char *>(ifd), 18);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    uchar length[2];
    // The segment length counts the two length bytes and the payload, but not the marker.
    qToBigEndian<quint16>(quint16(payload.size() + 2), length);
    app1.append(reinterpret_cast<const char *>(length), 2).append(payload);
    // The first two bytes are the start-of-image marker; the new segment goes right after them.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A JPEG as a camera writes it: an EXIF segment holding a thumbnail, itself a whole JPEG with its own scan and
// end marker, before the picture's own segments.
QByteArray withExifThumbnail(const QByteArray &jpeg, const QByteArray &thumbnail)
{
    // The 6 zero bytes are a directory with no entries and no next directory, so nothing points at
    // the thumbnail. Its own start, scan and end markers simply sit inside the segment, ahead of
    // the real picture.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append(QByteArray(6, '\0')); // an empty first directory, no next one
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff + thumbnail;
    QByteArray app1("\xFF\xE1", 2);
    uchar length[2];
    qToBigEndian<quint16>(quint16(payload.size() + 2), length);
    app1.append(reinterpret_cast<const char *>(length), 2).append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The PNG without its pHYs chunk, as many writers leave it.
QByteArray withoutPhys(const QByteArray &png)
{
    // Keeps the 8-byte signature, then walks chunks of 12 + length bytes (length, type, data, CRC)
    // and copies every one whose type is not pHYs; the loop stops once fewer than 12 bytes remain.
    QByteArray out = png.left(8);
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + pos);
        if (png.mid(pos + 4, 4) != "pHYs")
            out += png.mid(pos, 12 + length);
        pos += 12 + length;
    }
    return out;
}

} // namespace

class PictureIoTest : public QObject
{
    Q_OBJECT
private slots:
    void naming_data();
    void naming();
    void losslessRoundTrips_data();
    void losslessRoundTrips();
    void transparencyKeptOrFlattened_data();
    void transparencyKeptOrFlattened();
    void jpegKeepsSourceQuality_data();
    void jpegKeepsSourceQuality();
    void gifPalette();
    void gifWithManyColoursIsDithered();
    void cutOffCameraJpeg_data();
    void cutOffCameraJpeg();
    void resolutionOfResults_data();
    void resolutionOfResults();
    void iconResultHoldsNothingElse();
    void everyIconEntryKept();
    void modernIconWithPngEntry();
    void largeResultIcon();
    void wmfRenderedAtNaturalSize();
    void exifOrientationApplied();
    void colourProfileKept();
    void largePictureLoads();
    void existingResultIsNeverReplaced();
    void unknownExtensionGivesBmp();
    void webpStaysWebp_data();
    void webpStaysWebp();
    void badInput_data();
    void badInput();
    void missingOutputFolderFails();
};

void PictureIoTest::naming_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("format");
    // The rows pin the naming rules: the extension is lower-cased, .jpeg, .jpe and .jfif become
    // .jpg, .TIFF becomes .tif, only the last dot counts, and WMF, unknown or missing extensions
    // give BMP.
    QTest::newRow("PHOTO.JPG") << "PHOTO.JPG"
                               << "PHOTO.jpg" << int(OutputFormat::Jpeg);
    QTest::newRow("x.jpeg") << "x.jpeg"
                            << "x.jpg" << int(OutputFormat::Jpeg);
    QTest::newRow("x.jpe") << "x.jpe"
                           << "x.jpg" << int(OutputFormat::Jpeg);
    QTest::newRow("x.jfif") << "x.jfif"
                            << "x.jpg" << int(OutputFormat::Jpeg);
    QTest::newRow("x.wmf") << "x.wmf"
                           << "x.bmp" << int(OutputFormat::Bmp);
    QTest::newRow("a.b.c.gif") << "a.b.c.gif"
                               << "a.b.c.gif" << int(OutputFormat::Gif);
    QTest::newRow("scan.TIFF") << "scan.TIFF"
                               << "scan.tif" << int(OutputFormat::Tiff);
    QTest::newRow("scan.tif") << "scan.tif"
                              << "scan.tif" << int(OutputFormat::Tiff);
    QTest::newRow("icon.ico") << "icon.ico"
                              << "icon.ico" << int(OutputFormat::Ico);
    QTest::newRow("Shot.Png") << "Shot.Png"
                              << "Shot.png" << int(OutputFormat::Png);
    QTest::newRow("pic.bmp") << "pic.bmp"
                             << "pic.bmp" << int(OutputFormat::Bmp);
    QTest::newRow("Phone.WebP") << "Phone.WebP"
                                << "Phone.webp" << int(OutputFormat::Webp);
    QTest::newRow("no dot") << "picture"
                            << "picture.bmp" << int(OutputFormat::Bmp);
    QTest::newRow("other format") << "photo.tga"
                                  << "photo.bmp" << int(OutputFormat::Bmp);
}

void PictureIoTest::naming()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(int, format);
    const QString sep = QDir::separator();
    // The source sits in a folder named "in.d", so the "no dot" row shows that a dot in a folder
    // name is not taken as the extension.
    const QString sourcePath = sep + QStringLiteral("in.d") + sep + source;
    // The output folder is given both with and without a trailing separator; both must yield
    // exactly one separator before the name.
    for (const QString &folder : {sep + QStringLiteral("out"), sep + QStringLiteral("out") + sep}) {
        const OutputPlan plan = planOutput(sourcePath, folder);
        QCOMPARE(plan.path, sep + QStringLiteral("out") + sep + result);
        QCOMPARE(int(plan.format), format);
    }
}

void PictureIoTest::losslessRoundTrips_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "png" << QByteArray("png");
    QTest::newRow("bmp") << "bmp" << QByteArray("bmp");
    QTest::newRow("tif") << "tif" << QByteArray("tiff");
    QTest::newRow("gif") << "gif" << QByteArray("gif");
    QTest::newRow("ico") << "ico" << QByteArray("ico");
}

void PictureIoTest::losslessRoundTrips()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, format);
    QTemporaryDir in, out;
    // A 48 x 40 picture with a 30 x 20 block at (5, 7); the marker pixel at (10, 10) ends up at
    // (5, 3) in the result.
    QImage source = test::pictureWithContent(QSize(48, 40), QRect(5, 7, 30, 20), White, 0xFF3366CC);
    source.setPixel(10, 10, 0xFFCC3300);
    const QString path =
        test::writeFile(in.filePath(QStringLiteral("pic.") + extension), encoded(source, format.constData()));

    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Written));
    QCOMPARE(outcome.resultSize, QSize(30, 20));
    // Exactly one file, named like the source and with the same extension.
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("pic.") + extension});

    QImageReader reader(outcome.resultPath);
    // The format is read from the bytes, not the extension, so a result written in the wrong
    // format under the right name would fail.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format == "tiff" ? QByteArray("tiff") : format);
    const QImage result = readPicture(outcome.resultPath).image;
    QCOMPARE(result.size(), QSize(30, 20));
    // Alpha is forced to opaque before comparing, so the check is on colour alone.
    QCOMPARE(result.pixel(5, 3) | 0xFF000000u, 0xFFCC3300u);
    QCOMPARE(result.pixel(0, 0) | 0xFF000000u, 0xFF3366CCu);
}

void PictureIoTest::transparencyKeptOrFlattened_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("keepsAlpha");
    QTest::newRow("png") << "png" << QByteArray("png") << true;
    QTest::newRow("tif") << "tif" << QByteArray("tiff") << true;
    QTest::newRow("ico") << "ico" << QByteArray("ico") << true;
    QTest::newRow("gif") << "gif" << QByteArray("gif") << true;
    QTest::newRow("bmp") << "bmp" << QByteArray("png") << true; // 32 bits with an alpha mask (V5 header)
    QTest::newRow("jpg") << "jpg" << QByteArray("png") << false;
}

void PictureIoTest::transparencyKeptOrFlattened()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, format);
    QFETCH(bool, keepsAlpha);
    QTemporaryDir in, out;
    // Qt writes no BMP with transparency, and JPEG has none, so those rows start from a PNG under their name.
    const QString path = test::writeFile(in.filePath(QStringLiteral("t.") + extension),
                                         encoded(transparentFixture(), format.constData()));
    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Written));
    // 24 x 15 is the fixture's content box: the fully transparent margin is trimmed even though
    // the blank colour given is white.
    QCOMPARE(outcome.resultSize, QSize(24, 15));
    const QImage result = readPicture(outcome.resultPath).image;
    QCOMPARE(result.hasAlphaChannel(), keepsAlpha);
    // Result pixel (0, 0) is the corner of the opaque red block.
    QVERIFY(qRed(result.pixel(0, 0)) > 240);
    const QRgb hole = result.pixel(4, 5);
    if (keepsAlpha) {
        QCOMPARE(qAlpha(hole), 0);
        if (format != "gif") // a GIF has no partial transparency
            QVERIFY(qAbs(qAlpha(result.pixel(20, 5)) - 128) <= 1);
    } else {
        // Flattened over the blank colour: the hole is white (JPEG blurs its colour into the red around
        // it, but not its lightness), the half-transparent blue a light blue.
        const int floor = extension == u"jpg" ? 100 : 240;
        QVERIFY(qRed(hole) > 240 && qGreen(hole) > floor && qBlue(hole) > floor);
        // Half-transparent blue over white: red becomes about 255 x 127 / 255 = 127 and blue stays
        // 255; the margin of 12 allows for JPEG.
        QVERIFY(qAbs(qRed(result.pixel(20, 5)) - 127) < 12 && qBlue(result.pixel(20, 5)) > 240);
    }
}

void PictureIoTest::jpegKeepsSourceQuality_data()
{
    QTest::addColumn<int>("quality");
    QTest::newRow("40") << 40;
    QTest::newRow("77") << 77;
    QTest::newRow("90") << 90;
    QTest::newRow("97") << 97;
}

void PictureIoTest::jpegKeepsSourceQuality()
{
    QFETCH(int, quality);
    QTemporaryDir in, out;
    const QImage source = test::pictureWithContent(QSize(64, 48), QRect(16, 8, 32, 32), White, 0xFF000000);
    const QByteArray jpeg = encoded(source, "jpeg", quality);
    // The estimate must give back the exact encoder quality before cropping, so a mismatch after
    // cropping points at the writer, not the estimator.
    QCOMPARE(estimateJpegQuality(jpeg), std::optional<int>(quality));

    const QString path = test::writeFile(in.filePath(QStringLiteral("photo.jpeg")), jpeg);
    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Written));
    QVERIFY(outcome.resultPath.endsWith(QStringLiteral("photo.jpg")));
    QFile result(outcome.resultPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(estimateJpegQuality(result.readAll()), std::optional<int>(quality));
}

void PictureIoTest::gifPalette()
{
    QImage source(20, 10, QImage::Format_RGB32);
    source.fill(White);
    // Five colours that a careless palette would merge must each come back exactly: two are near
    // black, and one is a single step from the white background.
    const QList<QRgb> colours{0xFF010203, 0xFF102030, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFE};
    for (int i = 0; i < colours.size(); ++i)
        source.setPixel(3 + i, 4, colours.at(i));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(encodeGif(source, &buffer, nullptr));
    const QImage back = QImage::fromData(buffer.data(), "GIF");
    QCOMPARE(back.size(), source.size());
    for (int x = 0; x < source.width(); ++x)
        QCOMPARE(back.pixel(x, 4) | 0xFF000000u, source.pixel(x, 4));
}

void PictureIoTest::gifWithManyColoursIsDithered()
{
    QImage source(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY2(encodeGif(source, &buffer, &error), qPrintable(error));
    const QImage back = QImage::fromData(buffer.data(), "GIF").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(back.size(), source.size());
    // Close to the source on average, though no palette can hold every colour.
    qint64 error2 = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            error2 += qAbs(qRed(back.pixel(x, y)) - qRed(source.pixel(x, y)));
    // The mean absolute red error per pixel, using integer division, must stay under 24 of 255.
    QVERIFY(error2 / (64 * 64) < 24);
}

void PictureIoTest::iconResultHoldsNothingElse()
{
    // An odd width leaves padding at the end of every mask row: it must be zero, not memory left over.
    QImage source(102, 37, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 3; y < 30; ++y)
        for (int x = 5; x < 100; ++x)
            source.setPixel(x, y, (x + y) % 3 ? 0xFF2050A0 : 0x80FF0000);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("odd.ico"));
    QVERIFY(writeResult(source, {path, OutputFormat::Ico}, {}).written());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype maskStride = 16; // 102 bits, padded to 4 bytes
    // The file is 22 bytes of header and single directory entry (6 + 16), then a 40-byte bitmap
    // header and 4 bytes per pixel, then the 1-bit mask of 16 x 37 = 592 bytes.
    QCOMPARE(bytes.size(), 22 + 40 + 102 * 37 * 4 + maskStride * 37);
    const auto *mask = reinterpret_cast<const uchar *>(bytes.constData()) + 22 + 40 + 102 * 37 * 4;
    for (int row = 0; row < 37; ++row) {
        const uchar *m = mask + row * maskStride;
        // Byte 12 covers pixels 96 to 103, so only its low two bits lie past the picture.
        QCOMPARE(int(m[12] & 0x03), 0); // the 2 bits after pixel 101
        QCOMPARE(int(m[13]) | int(m[14]) | int(m[15]), 0);
        const int y = 36 - row; // rows run bottom-up
        for (int x = 0; x < 102; ++x)
            QCOMPARE(bool(m[x / 8] & (0x80 >> (x % 8))), qAlpha(source.pixel(x, y)) == 0);
    }
    const QImage back = readPicture(path).image.convertToFormat(QImage::Format_ARGB32);
    // The read-back picture must equal the source pixel for pixel, half-transparent pixels
    // included.
    QCOMPARE(back, source);
}

void PictureIoTest::everyIconEntryKept()
{
    // Three sizes, each with its own margin: every one is kept, trimmed to its own content, in the source's order.
    QTemporaryDir in, out;
    const QList<QImage> entries{test::pictureWithContent({16, 16}, {2, 3, 10, 9}),
                                test::pictureWithContent({48, 48}, {4, 4, 40, 36}),
                                test::pictureWithContent({32, 32}, {1, 2, 28, 20})};
    // A 6-byte header (type 1 and count 3, written at offsets 2 and 4) followed by three 16-byte
    // directory entries.
    QByteArray ico(6 + 16 * 3, '\0');
    qToLittleEndian<quint16>(1, ico.data() + 2);
    qToLittleEndian<quint16>(3, ico.data() + 4);
    QByteArray payloads;
    for (int i = 0; i < 3; ++i) {
        // Each entry is first encoded as a one-image icon, and the offset at byte 18 of that file
        // locates its payload. The copied 16-byte entry then gets its offset field (byte 12 of the
        // entry) rewritten to where the payload will sit: 54 for the first, after 54 bytes of
        // header and directory.
        const QByteArray single = encoded(entries.at(i), "ico");
        const QByteArray payload = single.mid(qFromLittleEndian<quint32>(single.constData() + 18));
        QByteArray dir = single.mid(6, 16);
        qToLittleEndian<quint32>(quint32(ico.size() + payloads.size()), dir.data() + 12);
        ico.replace(6 + 16 * i, 16, dir);
        payloads += payload;
    }
    // The payloads follow the directory of three entries.
    const QString path = test::writeFile(in.filePath(QStringLiteral("sizes.ico")), ico + payloads);
    const ItemReport report = cropPictureFile(path, White, out.path());
    QCOMPARE(int(report.verdict), int(Verdict::Written));
    // The reported size is the largest entry's, which comes from the 48 x 48 image.
    QCOMPARE(report.resultSize, QSize(40, 36)); // the largest entry's
    QImageReader reader(report.resultPath, "ico");
    QCOMPARE(reader.imageCount(), 3);
    // Each entry is trimmed to its own content and kept in the source's order of 16, 48, 32, not
    // sorted by size.
    const QList<QSize> expected{QSize(10, 9), QSize(40, 36), QSize(28, 20)};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(reader.jumpToImage(i));
        QCOMPARE(reader.read().size(), expected.at(i));
    }
}

void PictureIoTest::modernIconWithPngEntry()
{
    QImage big = test::pictureWithContent(QSize(256, 256), QRect(40, 50, 100, 120), White, 0xFF008000);
    const QByteArray png = encoded(big, "png");
    const QByteArray small = encoded(QImage(16, 16, QImage::Format_ARGB32), "ico");
    // Directory of two: the classic 16 x 16 entry and a 256 x 256 PNG entry.
    QByteArray ico(6 + 32, '\0');
    auto *h = reinterpret_cast<uchar *>(ico.data());
    qToLittleEndian<quint16>(1, h + 2);
    qToLittleEndian<quint16>(2, h + 4);
    const QByteArray smallPayload = small.mid(qFromLittleEndian<quint32>(small.constData() + 18));
    // The header and two entries take 6 + 32 = 38 bytes, so the 16 x 16 payload starts at 38 and
    // the PNG right after it.
    const quint32 smallOffset = 38;
    const quint32 pngOffset = smallOffset + quint32(smallPayload.size());
    // These are the width and height bytes of the first entry. The second entry's are left at
    // zero, which in an icon directory means 256.
    h[6] = 16;
    h[7] = 16;
    qToLittleEndian<quint16>(32, h + 12);
    qToLittleEndian<quint32>(quint32(smallPayload.size()), h + 14);
    qToLittleEndian<quint32>(smallOffset, h + 18);
    // The second entry's fields sit 16 bytes after the first's: bit count at 28, size at 30 and
    // offset at 34.
    qToLittleEndian<quint16>(32, h + 28);
    qToLittleEndian<quint32>(quint32(png.size()), h + 30);
    qToLittleEndian<quint32>(pngOffset, h + 34);
    ico += smallPayload + png;

    const SourcePicture picture = readPictureData(ico, QStringLiteral("modern.ico"));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    // The 256 x 256 PNG entry is the one returned, not the classic 16 x 16 one.
    QCOMPARE(picture.image.size(), QSize(256, 256));
}

void PictureIoTest::largeResultIcon()
{
    QTemporaryDir out;
    // Content fills the whole picture, so nothing is trimmed. At 300 x 280 it is larger than the
    // 256 that the directory's one-byte size fields can state, yet the round trip must still give
    // 300 x 280.
    const QImage image = test::pictureWithContent(QSize(300, 280), QRect(0, 0, 300, 280), White, 0xFF112233);
    const WriteOutcome written = writeResult(image, {out.filePath(QStringLiteral("big.ico")), OutputFormat::Ico}, {});
    QVERIFY2(written.written(), qPrintable(written.message));
    const SourcePicture back = readPicture(out.filePath(QStringLiteral("big.ico")));
    QVERIFY(back.ok());
    QCOMPARE(back.image.size(), QSize(300, 280));
}

void PictureIoTest::wmfRenderedAtNaturalSize()
{
    QTemporaryDir in, out;
    // A 3 x 2 inch frame (288 x 192 at 96 dpi) with a rectangle 1 inch in from the left and top.
    const QString path = test::writeFile(in.filePath(QStringLiteral("drawing.wmf")),
                                         test::smallWmf(QRect(QPoint(1440, 1440), QPoint(2880, 2160))));
    const SourcePicture picture = readPicture(path);
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.size(), QSize(288, 192));

    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Written));
    // WMF sources are written as BMP.
    QVERIFY(outcome.resultPath.endsWith(QStringLiteral("drawing.bmp")));
    // About 1 x 0.5 inch of blue; the renderer may round an edge by a pixel.
    QVERIFY2(qAbs(outcome.resultSize.width() - 96) <= 2 && qAbs(outcome.resultSize.height() - 48) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(outcome.resultSize.width()).arg(outcome.resultSize.height())));
    const QImage result = readPicture(outcome.resultPath).image;
    // The centre of the result lies inside the drawn rectangle, so it must have exactly that
    // colour.
    QCOMPARE(result.pixel(result.width() / 2, result.height() / 2), 0xFF0000C0u);
}

void PictureIoTest::exifOrientationApplied()
{
    QTemporaryDir in, out;
    // 60 wide, 20 high, content in the left part; orientation 6 turns it upright as 20 x 60.
    const QImage source = test::pictureWithContent(QSize(60, 20), QRect(8, 4, 16, 8), White, 0xFF000000);
    const QString path = test::writeFile(in.filePath(QStringLiteral("turned.jpg")),
                                         withExifOrientation(encoded(source, "jpeg", 100), 6));
    const SourcePicture picture = readPicture(path);
    QVERIFY(picture.ok());
    QCOMPARE(picture.image.size(), QSize(20, 60));
}

void PictureIoTest::colourProfileKept()
{
    QTemporaryDir in, out;
    QImage source = test::pictureWithContent(QSize(30, 30), QRect(5, 5, 10, 10), White, 0xFF804020);
    // The colour space is carried in both the PNG and the JPEG; each result must come back as
    // Display P3.
    source.setColorSpace(QColorSpace::DisplayP3);
    for (const char *format : {"png", "jpeg"}) {
        const QString path =
            test::writeFile(in.filePath(QStringLiteral("p3.") + QString::fromLatin1(format)), encoded(source, format));
        const ItemReport outcome = cropPictureFile(path, White, out.path());
        QCOMPARE(int(outcome.verdict), int(Verdict::Written));
        QCOMPARE(readPicture(outcome.resultPath).image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
}

void PictureIoTest::largePictureLoads()
{
    // Over Qt's default 256 MB decoding limit.
    QTemporaryDir in, out;
    QImage source(9000, 9000, QImage::Format_Grayscale8);
    source.fill(255);
    // A single black pixel in an otherwise white picture, so the crop is 1 x 1.
    source.setPixel(4500, 4000, 0);
    const QString path = in.filePath(QStringLiteral("huge.png"));
    QVERIFY(source.save(path, "png", 100));
    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QVERIFY2(outcome.verdict == Verdict::Written, qPrintable(outcome.message));
    QCOMPARE(outcome.resultSize, QSize(1, 1));
}

void PictureIoTest::existingResultIsNeverReplaced()
{
    QTemporaryDir in, out;
    const QImage source = test::pictureWithContent(QSize(20, 20), QRect(5, 5, 5, 5));
    const QString path = test::writeFile(in.filePath(QStringLiteral("same.png")), encoded(source, "png"));
    // A file already holds the result's name. The crop must leave it untouched, report Kept with
    // the taken path in native separators, and write nothing else.
    const QString taken = test::writeFile(out.filePath(QStringLiteral("same.png")), "the user's own file");

    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Kept));
    QVERIFY(outcome.message.contains(QDir::toNativeSeparators(taken)));
    QFile kept(taken);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's own file"));
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("same.png")});
}

void PictureIoTest::unknownExtensionGivesBmp()
{
    QTemporaryDir in, out;
    const QImage source = test::pictureWithContent(QSize(20, 20), QRect(2, 3, 4, 5));
    // PNG bytes under an unknown extension: the picture is still read, and the result gets the BMP
    // extension.
    const QString path = test::writeFile(in.filePath(QStringLiteral("scan.xyz")), encoded(source, "png"));
    const ItemReport outcome = cropPictureFile(path, White, out.path());
    QCOMPARE(int(outcome.verdict), int(Verdict::Written));
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("scan.bmp")});
    QCOMPARE(outcome.resultSize, QSize(4, 5));
}

void PictureIoTest::webpStaysWebp_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<QByteArray>("chunk");
    QTest::newRow("lossless") << 100 << QByteArray("VP8L");
    QTest::newRow("lossy") << 80 << QByteArray("VP8 ");
}

void PictureIoTest::webpStaysWebp()
{
    QFETCH(int, quality);
    QFETCH(QByteArray, chunk);
    QTemporaryDir in, out;
    QImage source = transparentFixture();
    const QString path = test::writeFile(in.filePath(QStringLiteral("sticker.webp")), encoded(source, "webp", quality));
    // A non-empty file shows that the WebP plugin could encode the source at all.
    QVERIFY(QFile(path).size() > 0);
    const ItemReport report = cropPictureFile(path, White, out.path());
    QCOMPARE(int(report.verdict), int(Verdict::Written));
    QVERIFY(report.resultPath.endsWith(QStringLiteral("sticker.webp")));
    QFile result(report.resultPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    // A RIFF container with the WEBP form type at bytes 8 to 11.
    QVERIFY(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
    QVERIFY2(bytes.indexOf(chunk) >= 0, chunk.constData()); // lossless stays lossless, lossy stays lossy
    const QImage back = readPicture(report.resultPath).image;
    QCOMPARE(back.size(), report.resultSize);
    QVERIFY(back.hasAlphaChannel());
    if (quality == 100) // transparency and every pixel as they were
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32),
                 source.copy(QRect(6, 5, 24, 15)).convertToFormat(QImage::Format_ARGB32));
}

void PictureIoTest::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QImage picture = test::pictureWithContent(QSize(64, 64), QRect(10, 10, 40, 40), White, 0xFF336699);
    QTest::newRow("zero bytes") << "empty.jpg" << QByteArray();
    QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("These are my notes, not a picture.\n");
    // Each format gives two rows: the first third of the file, and the file with every seventh
    // byte from byte 12 on flipped by XOR 0x5A, which leaves the opening bytes untouched.
    for (const char *format : {"png", "jpeg", "bmp", "gif", "tiff", "ico"}) {
        const QByteArray whole = encoded(picture, format);
        QTest::addRow("truncated %s", format)
            << QStringLiteral("cut.") + QString::fromLatin1(format) << whole.left(whole.size() / 3);
        QByteArray corrupt = whole;
        for (qsizetype i = 12; i < corrupt.size(); i += 7)
            corrupt[i] = char(corrupt[i] ^ 0x5A);
        QTest::addRow("corrupt %s", format) << QStringLiteral("bad.") + QString::fromLatin1(format) << corrupt;
    }
    // A WMF cut to 40 bytes adds the vector format to the truncated cases.
    QTest::newRow("truncated wmf") << "cut.wmf" << test::smallWmf(QRect(10, 10, 100, 100)).left(40);

    // A PNG header that declares 100000 x 100000 pixels.
    QByteArray png = encoded(picture, "png");
    // Byte 16 is where IHDR's width starts, after the 8-byte signature and the chunk's 4-byte
    // length and 4-byte type.
    auto *ihdr = reinterpret_cast<uchar *>(png.data()) + 16;
    qToBigEndian<quint32>(100000, ihdr);
    qToBigEndian<quint32>(100000, ihdr + 4);
    QTest::newRow("declares 100000 x 100000") << "huge.png" << png;
}

void PictureIoTest::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir in, out;
    const QString path = test::writeFile(in.filePath(name), bytes);
    const ItemReport outcome = cropPictureFile(path, White, out.path());
    // Either failure verdict is accepted; beyond that, nothing may be written and the message must
    // name the file.
    QVERIFY2(outcome.verdict == Verdict::ReadFailed || outcome.verdict == Verdict::NotAPicture,
             qPrintable(outcome.message));
    QVERIFY(outcome.message.contains(name));
    QVERIFY(filesIn(out.path()).isEmpty());
}

void PictureIoTest::missingOutputFolderFails()
{
    QTemporaryDir in, out;
    const QString path = test::writeFile(in.filePath(QStringLiteral("a.png")),
                                         encoded(test::pictureWithContent(QSize(9, 9), QRect(2, 2, 3, 3)), "png"));
    // The output folder does not exist, so the verdict is WriteFailed and outputFolderLost is set;
    // a missing source instead gives ReadFailed.
    const ItemReport outcome = cropPictureFile(path, White, out.filePath(QStringLiteral("gone")));
    QCOMPARE(int(outcome.verdict), int(Verdict::WriteFailed));
    QVERIFY(outcome.outputFolderLost);
    QVERIFY(outcome.message.contains(QStringLiteral("a.png")));
    QVERIFY(outcome.message.contains(QStringLiteral("no longer exists")));

    const ItemReport missing = cropPictureFile(in.filePath(QStringLiteral("nothere.png")), White, out.path());
    QCOMPARE(int(missing.verdict), int(Verdict::ReadFailed));
    QVERIFY(missing.message.contains(QStringLiteral("nothere.png")));
}

void PictureIoTest::cutOffCameraJpeg_data()
{
    QTest::addColumn<double>("kept"); // the share of the file that is there
    QTest::addColumn<bool>("readable");
    QTest::newRow("whole") << 1.0 << true;
    QTest::newRow("cut in the scan") << 0.6 << false;
    // A negative share means bytes chopped from the end: -2.0 removes the last two, the end
    // marker.
    QTest::newRow("cut just before the end marker") << -2.0 << false;
}

void PictureIoTest::cutOffCameraJpeg()
{
    QFETCH(double, kept);
    QFETCH(bool, readable);
    QImage photo(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xFF));
    const QByteArray thumbnail = encoded(photo.scaled(40, 30), "jpeg", 80);
    // The thumbnail, at quality 80 and with its own end marker, sits before the quality-90
    // picture.
    const QByteArray whole = withExifThumbnail(encoded(photo, "jpeg", 90), thumbnail);
    // For the 0.6 row, left keeps 60% of the bytes, rounded down by the cast.
    const QByteArray file = kept > 0 ? whole.left(qsizetype(whole.size() * kept)) : whole.chopped(qsizetype(-kept));
    const SourcePicture picture = readPictureData(file, QStringLiteral("camera.jpg"));
    QCOMPARE(picture.ok(), readable);
    if (readable) {
        QCOMPARE(picture.image.size(), QSize(160, 120));
        QCOMPARE(picture.jpegQuality, std::optional<int>(90)); // the picture's tables, not the thumbnail's
    } else {
        // A cut file must fail rather than decode in part, and it must fail with this message.
        QVERIFY2(picture.message.contains(QStringLiteral("ends before the picture does")), qPrintable(picture.message));
    }
}

void PictureIoTest::resolutionOfResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dotsPerMeter");

    QImage picture = test::pictureWithContent(QSize(24, 16), QRect(4, 4, 8, 8));
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(11811);
    QTest::newRow("PNG with pHYs") << encoded(picture, "png") << 11811;
    // A source without a resolution gets 3780 dots per meter, which is 96 / 0.0254 = 3779.5
    // rounded; 11811 is 300 / 0.0254 rounded.
    QTest::newRow("PNG without") << withoutPhys(encoded(picture, "png")) << 3780;
    QTest::newRow("JPEG at 300 dpi") << encoded(picture, "jpeg") << 11811;
    QByteArray aspectOnly = encoded(picture, "jpeg");
    // The byte 7 past the JFIF identifier is cleared, and the expected value then falls back to
    // 3780.
    aspectOnly[aspectOnly.indexOf(QByteArray("JFIF\0", 5)) + 7] = 0; // density gives the aspect ratio only
    QTest::newRow("JPEG without") << aspectOnly << 3780;
    QTest::newRow("BMP at 300 dpi") << encoded(picture, "bmp") << 11811;
    QByteArray noPels = encoded(picture, "bmp");
    // Clearing bytes 38 to 45 of the BMP leaves it without a resolution, so 3780 is expected.
    for (int i = 38; i < 46; ++i)
        noPels[i] = 0;
    QTest::newRow("BMP without") << noPels << 3780;
    // GIF and the WMF fixture supply no resolution, so they get the fallback too.
    QTest::newRow("GIF") << encoded(picture, "gif") << 3780;
    QTest::newRow("WMF") << test::smallWmf(QRect(100, 100, 1000, 800)) << 3780;
}

void PictureIoTest::resolutionOfResults()
{
    // A source that gives no resolution gets 96 dpi, so that the window and the command line (which know
    // different screens, or none) write the same files.
    QFETCH(QByteArray, bytes);
    QFETCH(int, dotsPerMeter);
    const SourcePicture picture = readPictureData(bytes, QStringLiteral("source"));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.dotsPerMeterX(), dotsPerMeter);
    QCOMPARE(picture.image.dotsPerMeterY(), dotsPerMeter);
}

// Runs the tests under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(PictureIoTest)
#include "tst_pictureio.moc"
