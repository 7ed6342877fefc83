// Odd and hostile files, each a few hundred bytes made here: every one gives a right result or a clear
// refusal, never a crash, a stall, pixels the decoder never set, or runaway memory.
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "imageio/MemoryBudget.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"
#include "imageio/WmfRenderer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QtTest>

#include <atomic>

#include <tiffio.h>

using namespace trimora;

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(qint64 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(quint32(v), b.data());
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A Windows BMP: file header, 40-byte info header, palette, then `pixels` as they are.
QByteArray windowsBmp(qint32 width, qint32 height, int bpp, quint32 compression, const QList<QRgb> &palette,
                      const QByteArray &pixels)
{
    QByteArray colours;
    for (QRgb c : palette)
        colours += le32(qint64(c & 0xFFFFFF));
    const qint64 offBits = 14 + 40 + colours.size();
    return QByteArray("BM") + le32(offBits + pixels.size()) + le32(0) + le32(offBits) + le32(40) + le32(width)
           + le32(height) + le16(1) + le16(bpp) + le32(compression) + le32(pixels.size()) + le32(2835) + le32(2835)
           + le32(palette.size()) + le32(0) + colours + pixels;
}

// An RLE8 picture of 35 x 1: runs of three colours, then (when whole) end of line and end of bitmap.
QByteArray rle8Bmp(bool whole)
{
    QByteArray data = QByteArray::fromHex("0a010a020f03");
    if (whole)
        data += QByteArray::fromHex("00000001");
    return windowsBmp(35, 1, 8, 1, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}, data);
}

// An OS/2 1.x BMP (12-byte header, 3-byte palette entries) of 4 x 2 pixels at 8 bits with only 3 colours.
QByteArray os2ShortPaletteBmp()
{
    const QByteArray palette = QByteArray::fromHex("0000ff"
                                                   "00ff00"
                                                   "ff0000"); // B, G, R: red, green, blue
    const QByteArray rows = QByteArray::fromHex("00010201"
                                                "02010000"); // bottom row first
    const qint64 offBits = 14 + 12 + palette.size();
    return QByteArray("BM") + le32(offBits + rows.size()) + le32(0) + le32(offBits) + le32(12) + le16(4) + le16(2)
           + le16(1) + le16(8) + palette + rows;
}

// A 16-bit RGB PNG whose tRNS chunk makes one colour transparent.
QByteArray png16WithColourKey(QSize size, QRect content, QRgba64 background, QRgba64 fill)
{
    QImage image(size, QImage::Format_RGBX64);
    image.fill(QColor::fromRgba64(background));
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x)
            image.setPixelColor(x, y, QColor::fromRgba64(fill));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    QByteArray key(6, '\0');
    qToBigEndian<quint16>(background.red(), key.data());
    qToBigEndian<quint16>(background.green(), key.data() + 2);
    qToBigEndian<quint16>(background.blue(), key.data() + 4);
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.left(idat) + pngChunk("tRNS", key) + png.mid(idat);
}

// A one-entry icon whose entry is a PNG that only declares its size in its header.
QByteArray iconWithPngEntry(quint32 width, quint32 height)
{
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray::fromHex("0806000000");
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr)
                           + pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", {});
    return le16(0) + le16(1) + le16(1) + QByteArray(2, '\0') + le16(0) + le16(1) + le16(32) + le32(png.size())
           + le32(22) + png;
}

// A JPEG with an EXIF orientation written with the given TIFF type (3 SHORT, 4 LONG, 9 SLONG).
QByteArray jpegWithOrientation(const QByteArray &jpeg, int orientation, int type)
{
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(1) + le16(0x0112) + le16(type) + le32(1);
    tiff += type == 3 ? le16(orientation) + le16(0) : le32(orientation);
    tiff += le32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray length(2, '\0');
    qToBigEndian<quint16>(quint16(payload.size() + 2), length.data());
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + length + payload + jpeg.mid(2);
}

// A metafile that keeps libwmf busy for some 45 seconds (found by fuzzing the renderer).
QByteArray stallingWmf()
{
    return QByteArray::fromHex("d7cdc69a000000000000204e200360000000000071570100090000f0180000000200085600000000"
                               "050000000c022095204e070000001b040a000a000000000003000000000000");
}

// A TIFF made by libtiff with the given layout; sample (x, y, channel) gives each value.
struct TiffLayout
{
    int width = 10, height = 6, channels = 3, bits = 16;
    uint16_t planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_RGB, format = SAMPLEFORMAT_UINT;
    int tile = 0; // tile edge, 0 for strips
    uint16_t compression = COMPRESSION_NONE;
};

QByteArray makeTiff(const TiffLayout &l, const std::function<double(int, int, int)> &sample)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("made.tif")));
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    if (l.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.channels : 1;
    const int perPixel = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.channels;
    const int bytes = l.bits / 8;
    const auto put = [&](uchar *at, int x, int y, int c) {
        if (l.bits % 8)
            return;
        const double v = (x < l.width && y < l.height) ? sample(x, y, c) : 0;
        if (l.format == SAMPLEFORMAT_IEEEFP) {
            const float f = float(v);
            std::memcpy(at, &f, 4);
        } else {
            const quint64 u = quint64(v);
            std::memcpy(at, &u, size_t(bytes)); // little-endian host, as libtiff writes natively
        }
    };
    if (l.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
        QByteArray buffer(qsizetype(TIFFTileSize(tiff)), '\0');
        for (int plane = 0; plane < planes; ++plane) {
            for (int ty = 0; ty < l.height; ty += l.tile)
                for (int tx = 0; tx < l.width; tx += l.tile) {
                    auto *b = reinterpret_cast<uchar *>(buffer.data());
                    for (int y = 0; y < l.tile; ++y)
                        for (int x = 0; x < l.tile; ++x)
                            for (int c = 0; c < perPixel; ++c)
                                put(b + ((qsizetype(y) * l.tile + x) * perPixel + c) * bytes, tx + x, ty + y,
                                    planes > 1 ? plane : c);
                    TIFFWriteTile(tiff, b, uint32_t(tx), uint32_t(ty), 0, uint16_t(plane));
                }
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.height);
        // Samples that are not whole bytes (12 bits) stay zero: only their layout matters here.
        QByteArray row(qsizetype(TIFFScanlineSize(tiff)), '\0');
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < l.height; ++y) {
                auto *b = reinterpret_cast<uchar *>(row.data());
                for (int x = 0; x < l.width; ++x)
                    for (int c = 0; c < perPixel; ++c)
                        put(b + (qsizetype(x) * perPixel + c) * bytes, x, y, planes > 1 ? plane : c);
                TIFFWriteScanline(tiff, b, uint32_t(y), uint16_t(plane));
            }
    }
    TIFFClose(tiff);
    QFile file(dir.filePath(QStringLiteral("made.tif")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// 16-bit colour with a block of content at (3, 2) of 4 x 3 on white.
double colourSample(int x, int y, int c)
{
    const bool content = x >= 3 && x < 7 && y >= 2 && y < 5;
    if (!content)
        return 65535;
    return c == 0 ? 0x2000 : c == 1 ? 0x8000 : 0xC000;
}

} // namespace

class HostileTest : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void readRight_data();
    void readRight();
    void tiffLayouts_data();
    void tiffLayouts();
    void sixteenBitWhiteIsWhite_data();
    void sixteenBitWhiteIsWhite();
    void png16ColourKeyIsApplied();
    void os2ShortPaletteKeepsItsColours();
    void orientationOfAnyIntegerType_data();
    void orientationOfAnyIntegerType();
    void stallingMetafileIsGivenUp();
    void stoppedMetafileEndsAtOnce();
    void writableDespiteOddMetadata();
    void budgetBoundsPicturesAtOnce();
};

void HostileTest::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("RLE8 BMP without its end") << rle8Bmp(false) << "ends before the picture does";
    QTest::newRow("RLE8 BMP writing past its edge") << windowsBmp(35, 1, 8, 1, {0xFFFFFF, 0xFF0000},
                                                                  QByteArray::fromHex("28010000"
                                                                                      "0a01"
                                                                                      "0001"))
                                                    << "runs past the picture's edge";
    QTest::newRow("palette index past the palette")
        << windowsBmp(4, 1, 8, 0, {0xFFFFFF, 0x000000}, QByteArray::fromHex("00010500")) << "palette does not hold";
    QTest::newRow("BMP of width INT_MIN")
        << windowsBmp(std::numeric_limits<qint32>::min(), 1, 24, 0, {}, QByteArray(12, '\0')) << "could not be read";
    QTest::newRow("BMP whose rows pass 2^63 bytes")
        << windowsBmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, {}, QByteArray(16, '\0')) << "could not be read";
    QTest::newRow("icon entry declaring 20100 x 20100") << iconWithPngEntry(20100, 20100) << "20100 x 20100";
    // Found by fuzzing: a 58-byte GIF whose first frame is empty, on a canvas of 8541 x 28259 that was all made up.
    QTest::newRow("GIF with an empty first frame")
        << QByteArray::fromHex("4749463837615d21000080ff0000000000000021f90408000000002c0069636e02be000000000000"
                               "00080400010552000000000000000420003b")
        << "first frame is empty";
    {
        QByteArray gif;
        QBuffer buffer(&gif);
        buffer.open(QIODevice::WriteOnly);
        encodeGif(test::pictureWithContent({2, 2}, {0, 0, 1, 1}), &buffer, nullptr);
        // The same few bytes of picture data, declared to cover 4000 x 4000 pixels.
        const qsizetype frame = gif.indexOf('\x2C');
        for (qsizetype at : {qsizetype(6), qsizetype(8), frame + 5, frame + 7})
            qToLittleEndian<quint16>(4000, gif.data() + at);
        QTest::newRow("GIF data far too short for its frame") << gif << "ends before the picture does";
    }
    QTest::newRow("BMP of 2 bits per pixel")
        << windowsBmp(4, 1, 2, 0, {0xFFFFFF, 0, 0xFF0000, 0x00FF00}, QByteArray::fromHex("1b000000"))
        << "2 bits per pixel";
    TiffLayout lzw;
    lzw.channels = 1;
    lzw.bits = 8;
    lzw.width = 64;
    lzw.height = 64;
    lzw.photometric = PHOTOMETRIC_MINISBLACK;
    lzw.compression = COMPRESSION_LZW;
    QByteArray damaged = makeTiff(lzw, [](int x, int y, int) { return (x * 7 + y * 13) % 256; });
    for (qsizetype i = 40; i < 200; i += 3)
        damaged[i] = char(damaged[i] ^ 0xA5); // inside the one strip, which follows the header
    QTest::newRow("TIFF whose data cannot be decoded") << damaged << "damaged TIFF data";
    QTest::newRow("metafile on a 20000 x 20000 canvas")
        << test::wmfFile(test::wmfRecord(0x041B, {10, 10, 0, 0}), 0, 0, 20000, 20000, 96)
        << "more than Trimora renders";
}

void HostileTest::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QElapsedTimer clock;
    clock.start();
    const SourcePicture picture = readPictureData(bytes, QStringLiteral("hostile"));
    QVERIFY(!picture.ok());
    QVERIFY2(picture.message.contains(reason), qPrintable(picture.message));
    QVERIFY(picture.image.isNull());
    QVERIFY(!picture.message.contains(QStringLiteral("Unknown error")));
}

void HostileTest::readRight_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("RLE8 BMP with its end") << rle8Bmp(true) << QSize(35, 1);
    QTest::newRow("OS/2 BMP, short palette") << os2ShortPaletteBmp() << QSize(4, 2);
    // The clipboard's bitmap: the info header first, no file header.
    QTest::newRow("headerless DIB") << rle8Bmp(true).mid(14).replace(16, 4, le32(0)).left(40 + 16)
                                           + QByteArray::fromHex("0102030400000000")
                                    << QSize(35, 1);
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(test::pictureWithContent({12, 7}, {2, 2, 3, 3}));
        QByteArray bmp = windowsBmp(12, 7, 0, 5, {}, png); // compression 5: the pixels are a PNG
        QTest::newRow("BMP holding a PNG") << bmp << QSize(12, 7);
    }
    {
        QList<QRgb> palette(300, 0x000000);
        palette[0] = 0xFFFFFF;
        QTest::newRow("palette of 300 colours at 8 bits")
            << windowsBmp(4, 1, 8, 0, palette, QByteArray::fromHex("00010000")) << QSize(4, 1);
    }
    QTest::newRow("icon entry of 48 x 48 behind a directory saying 16") << [] {
        QByteArray ico;
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "ico").write(test::pictureWithContent({48, 48}, {4, 4, 8, 8}));
        ico[6] = 16;
        ico[7] = 16;
        return ico;
    }() << QSize(48, 48);
}

void HostileTest::readRight()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const SourcePicture picture = readPictureData(bytes, QStringLiteral("odd"));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.size(), size);
}

void HostileTest::tiffLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read, content at (3, 2) of 4 x 3
    TiffLayout planes;
    planes.planar = PLANARCONFIG_SEPARATE;
    QTest::newRow("16-bit RGB, separate planes") << makeTiff(planes, colourSample) << QString();
    TiffLayout tiled;
    tiled.tile = 16; // one tile larger than the picture
    QTest::newRow("16-bit RGB, one tile larger than the picture") << makeTiff(tiled, colourSample) << QString();
    TiffLayout grey12;
    grey12.channels = 1;
    grey12.bits = 12;
    grey12.photometric = PHOTOMETRIC_MINISBLACK;
    QTest::newRow("12-bit grey") << makeTiff(grey12, [](int x, int y, int) {
        return x >= 3 && x < 7 && y >= 2 && y < 5 ? 100 : 4095;
    }) << "12-bit";
    TiffLayout floats = grey12;
    floats.bits = 32;
    floats.format = SAMPLEFORMAT_IEEEFP;
    QTest::newRow("32-bit floating-point grey")
        << makeTiff(floats, [](int, int, int) { return 0.5; }) << "floating-point";
    TiffLayout ints = grey12;
    ints.bits = 32;
    QTest::newRow("32-bit integer grey") << makeTiff(ints, [](int, int, int) { return 7.0; }) << "32-bit samples";
}

void HostileTest::tiffLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const SourcePicture picture = readPictureData(bytes, QStringLiteral("layout.tif"));
    if (!refusal.isEmpty()) {
        QVERIFY(!picture.ok());
        QVERIFY2(picture.message.contains(refusal), qPrintable(picture.message));
        return;
    }
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.size(), QSize(10, 6));
    const QImage image = picture.image.convertToFormat(QImage::Format_RGB32);
    // 16-bit samples come down to 8 bits, rounded either way.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
               && std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool content = x >= 3 && x < 7 && y >= 2 && y < 5;
            QVERIFY2(near(image.pixel(x, y), content ? 0xFF2080C0u : 0xFFFFFFFFu),
                     qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(image.pixel(x, y), 0, 16)));
        }
}

void HostileTest::sixteenBitWhiteIsWhite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Two pixels a row: white, then a mid colour. Rows padded to 4 bytes.
    QTest::newRow("5-5-5") << windowsBmp(2, 1, 16, 0, {},
                                         QByteArray::fromHex("ff7f"
                                                             "1042"));
    const QByteArray masks = le32(0xF800) + le32(0x07E0) + le32(0x001F);
    QByteArray rgb565 = windowsBmp(2, 1, 16, 3, {},
                                   masks
                                       + QByteArray::fromHex("ffff"
                                                             "1084"));
    rgb565.replace(10, 4, le32(14 + 40 + 12)); // the masks sit between the header and the pixels
    QTest::newRow("5-6-5 with masks") << rgb565;
}

void HostileTest::sixteenBitWhiteIsWhite()
{
    // Qt widens 5-bit channels by shifting, so a white margin came out as 248 and was not trimmed.
    QFETCH(QByteArray, bytes);
    const SourcePicture picture = readPictureData(bytes, QStringLiteral("sixteen.bmp"));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.size(), QSize(2, 1));
    QCOMPARE(picture.image.pixel(0, 0), 0xFFFFFFFFu);
    QVERIFY(picture.image.pixel(1, 0) != 0xFFFFFFFFu);
}

void HostileTest::png16ColourKeyIsApplied()
{
    const QRgba64 paper = QRgba64::fromRgba64(0xF000, 0xF100, 0xF200, 0xFFFF);
    const QRgba64 ink = QRgba64::fromRgba64(0x1234, 0x5678, 0x9ABC, 0xFFFF);
    const QByteArray png = png16WithColourKey({30, 20}, {4, 5, 10, 6}, paper, ink);
    const SourcePicture picture = readPictureData(png, QStringLiteral("key.png"));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QCOMPARE(picture.image.size(), QSize(30, 20));
    const QImage image = picture.image.convertToFormat(QImage::Format_RGBA64);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(29, 19).alpha(), 0);
    QCOMPARE(image.pixelColor(4, 5).rgba64(), ink);
    QCOMPARE(image.pixelColor(13, 10).rgba64(), ink);
    // Trimmed as the transparent margin it is.
    QTemporaryDir out;
    const QString path = test::writeFile(out.filePath(QStringLiteral("key.png")), png);
    QTemporaryDir results;
    const ItemReport report = cropPictureFile(path, 0xFFFFFFFF, results.path());
    QCOMPARE(report.resultSize, QSize(10, 6));
}

void HostileTest::os2ShortPaletteKeepsItsColours()
{
    const SourcePicture picture = readPictureData(os2ShortPaletteBmp(), QStringLiteral("os2.bmp"));
    QVERIFY(picture.ok());
    const QImage image = picture.image.convertToFormat(QImage::Format_RGB32);
    // Top row (stored last): 2 1 0 0 -> blue green red red; bottom row: 0 1 2 1.
    const QList<QRgb> top{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000};
    const QList<QRgb> bottom{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00};
    for (int x = 0; x < 4; ++x) {
        QCOMPARE(image.pixel(x, 0), top.at(x));
        QCOMPARE(image.pixel(x, 1), bottom.at(x));
    }
}

void HostileTest::orientationOfAnyIntegerType_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("type");
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (int type : {3, 4, 9})
            QTest::addRow("%d as %s", orientation,
                          type == 3   ? "SHORT"
                          : type == 4 ? "LONG"
                                      : "SLONG")
                << orientation << type;
}

void HostileTest::orientationOfAnyIntegerType()
{
    QFETCH(int, orientation);
    QFETCH(int, type);
    // A picture no turn or mirror leaves the same.
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(Qt::white);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            source.setPixel(x, y, 0xFF000000);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(source);

    // What Qt itself makes of the orientation written as SHORT is the reference.
    QByteArray reference = jpegWithOrientation(jpeg, orientation, 3);
    QBuffer referenceBuffer(&reference);
    QImageReader qtReader(&referenceBuffer, "jpeg");
    qtReader.setAutoTransform(true);
    const QImage expected = qtReader.read().convertToFormat(QImage::Format_RGB32);

    const SourcePicture picture = readPictureData(jpegWithOrientation(jpeg, orientation, type), QStringLiteral("t"));
    QVERIFY(picture.ok());
    const QImage got = picture.image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(qGray(got.pixel(2, 2)) < 128, qGray(expected.pixel(2, 2)) < 128);
    QCOMPARE(qGray(got.pixel(got.width() - 3, 2)) < 128, qGray(expected.pixel(expected.width() - 3, 2)) < 128);
    QCOMPARE(qGray(got.pixel(2, got.height() - 3)) < 128, qGray(expected.pixel(2, expected.height() - 3)) < 128);
}

void HostileTest::stallingMetafileIsGivenUp()
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    WmfLimits limits;
    limits.seconds = 2;
    const QImage image = renderWmf(stallingWmf(), &error, {}, limits);
    QVERIFY(image.isNull());
    QVERIFY2(error.contains(QStringLiteral("took longer than 2 seconds")), qPrintable(error));
    QVERIFY(clock.elapsed() < 15000);
    // The helper's stall was its own: the next metafile renders at once.
    QVERIFY(!renderWmf(test::smallWmf(QRect(100, 100, 1000, 800)), &error).isNull());
}

void HostileTest::stoppedMetafileEndsAtOnce()
{
    std::atomic<bool> stop{false};
    QString error;
    auto rendering = QtConcurrent::run([&] { return renderWmf(stallingWmf(), &error, [&] { return stop.load(); }); });
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    stop = true;
    QVERIFY(rendering.result().isNull());
    QVERIFY2(error.contains(QStringLiteral("stopped")), qPrintable(error));
    QVERIFY(clock.elapsed() < 5000);
}

void HostileTest::writableDespiteOddMetadata()
{
    QTemporaryDir in, out;
    // PNG text keywords that libpng reads but cannot write (nothing printable is left of the second). The picture is
    // all margin, so it is written whole, text and all.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(picture);
    }
    const qsizetype idat = png.indexOf("IDAT") - 4;
    png = png.left(idat) + pngChunk("tEXt", QByteArray("Bad\x01Key") + '\0' + "control character")
          + pngChunk("tEXt", QByteArray("\x7F\x01") + '\0' + "nothing printable")
          + pngChunk("tEXt", QByteArray("Title\0fine", 10)) + png.mid(idat);
    const ItemReport fromPng =
        cropPictureFile(test::writeFile(in.filePath(QStringLiteral("text.png")), png), 0xFFFFFFFF, out.path());
    QVERIFY2(fromPng.verdict == Verdict::Written, qPrintable(fromPng.message));
    QCOMPARE(QImage(out.filePath(QStringLiteral("text.png"))).text(QStringLiteral("Title")), QStringLiteral("fine"));

    // A TIFF whose resolution overflowed.
    picture = test::pictureWithContent({30, 20}, {3, 3, 10, 10});
    picture.setDotsPerMeterX(2000000000);
    picture.setDotsPerMeterY(2000000000);
    QVERIFY(picture.save(in.filePath(QStringLiteral("overflow.tif")), "tiff"));
    const ItemReport fromTiff = cropPictureFile(in.filePath(QStringLiteral("overflow.tif")), 0xFFFFFFFF, out.path());
    QVERIFY2(fromTiff.verdict == Verdict::Written, qPrintable(fromTiff.message));
    QCOMPARE(fromTiff.resultSize, QSize(10, 10));
}

void HostileTest::budgetBoundsPicturesAtOnce()
{
    MemoryBudget budget(100);
    auto first = budget.reserve(80);
    QVERIFY(first);
    std::atomic<bool> secondHeld{false};
    MemoryBudget::Reservation second;
    auto waiting = QtConcurrent::run([&] {
        second = budget.reserve(50);
        secondHeld = true;
    });
    QTest::qWait(200);
    QVERIFY(!secondHeld); // 80 + 50 does not fit: it waits
    first.reset();
    waiting.waitForFinished();
    QVERIFY(secondHeld.load());
    QCOMPARE(budget.held(), 50);
    // One larger than the whole budget is granted once nothing else is held; a stop ends a wait.
    QVERIFY(!budget.reserve(500, [] { return true; }));
    second.reset();
    QCOMPARE(budget.held(), 0);
    QVERIFY(budget.reserve(500));
    QCOMPARE(budget.held(), 0);
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
