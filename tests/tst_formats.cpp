// One table of promises every format keeps: the sources are made by outside encoders (ImageMagick, cjxl,
// heif-enc, cwebp, tiffcp, exiftool), so that our own writer cannot hide a fault in our reader, and each result
// is decoded by ImageMagick and compared with the source's decoded crop.
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "imageio/JpegSegments.h"
#include "imageio/PictureWriter.h"
#include "imageio/formats/FormatHandler.h"

#include <QColorSpace>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <jxl/decode.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cmath>
#include <memory>

using namespace trimora;

namespace {

// Runs an outside tool; its standard output, or nothing with `ok` false.
QByteArray run(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool done = process.waitForFinished(120000);
    const bool fine = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = fine;
    if (!fine)
        qWarning().noquote() << program << arguments.join(u' ') << process.readAllStandardError();
    return process.readAllStandardOutput();
}

bool tool(const QString &program, const QStringList &arguments)
{
    bool ok = false;
    run(program, arguments, &ok);
    return ok;
}

// 16-bit RGBA samples of a picture, as ImageMagick decodes it.
struct Pixels
{
    QSize size;
    bool alpha = false;
    QList<quint16> rgba; // four samples a pixel, opaque where the picture has no alpha

    quint16 at(int x, int y, int c) const { return rgba.at((qsizetype(y) * size.width() + x) * 4 + c); }
};

Pixels magickPixels(const QString &path, bool toSrgb = false)
{
    QStringList arguments{path + QStringLiteral("[0]")};
    if (toSrgb)
        arguments << QStringLiteral("-colorspace") << QStringLiteral("sRGB");
    arguments << QStringLiteral("-depth") << QStringLiteral("16") << QStringLiteral("pam:-");
    bool ok = false;
    const QByteArray pam = run(QStringLiteral("convert"), arguments, &ok);
    Pixels pixels;
    if (!ok)
        return pixels;
    const qsizetype end = pam.indexOf("ENDHDR\n");
    if (end < 0)
        return pixels;
    int width = 0, height = 0, depth = 0;
    for (const QByteArray &line : pam.left(end).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "WIDTH")
            width = words[1].toInt();
        else if (words[0] == "HEIGHT")
            height = words[1].toInt();
        else if (words[0] == "DEPTH")
            depth = words[1].toInt();
    }
    const auto *b = reinterpret_cast<const uchar *>(pam.constData()) + end + 7;
    if (depth < 1 || depth > 4 || pam.size() - end - 7 < qsizetype(width) * height * depth * 2)
        return pixels;
    pixels.size = QSize(width, height);
    pixels.alpha = depth == 2 || depth == 4;
    for (qsizetype i = 0; i < qsizetype(width) * height; ++i) {
        const auto s = [&](int c) { return qFromBigEndian<quint16>(b + 2 * (i * depth + c)); };
        const bool grey = depth <= 2;
        pixels.rgba << s(0) << (grey ? s(0) : s(1)) << (grey ? s(0) : s(2))
                    << (pixels.alpha ? s(depth - 1) : quint16(65535));
    }
    return pixels;
}

// How far a result's pixels are from the source's crop: the largest difference of a sample (in 16-bit units;
// colour not counted where both are transparent) and the PSNR in 8-bit terms. Empty when the sizes differ.
struct Difference
{
    int largest = 0;
    double psnr = 0;
    QString where;
};

std::optional<Difference> compare(const Pixels &source, const QRect &kept, const Pixels &result,
                                  bool opaqueColourOnly = false)
{
    if (result.size != kept.size() || source.size.isEmpty())
        return std::nullopt;
    Difference d;
    double squares = 0;
    qint64 count = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
            const quint16 sourceAlpha = source.at(kept.x() + x, kept.y() + y, 3);
            const bool bothClear = sourceAlpha == 0 && result.at(x, y, 3) == 0;
            const bool colourCounted = !bothClear && (!opaqueColourOnly || sourceAlpha == 65535);
            for (int c = colourCounted ? 0 : 3; c < 4; ++c) {
                const int diff = std::abs(int(source.at(kept.x() + x, kept.y() + y, c)) - int(result.at(x, y, c)));
                if (diff > d.largest) {
                    d.largest = diff;
                    d.where = QStringLiteral("(%1, %2) sample %3").arg(x).arg(y).arg(c);
                }
                squares += std::pow(diff / 257.0, 2);
                ++count;
            }
        }
    const double mse = count ? squares / double(count) : 0;
    d.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    return d;
}

// Bits per sample a file stores, read from its own header by its own library.
int storedBits(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"png")
        return bytes.size() > 25 ? b[24] : 0;
    if (suffix == u"bmp")
        return bytes.size() > 30 ? qFromLittleEndian<quint16>(b + 28) : 0;
    if (suffix == u"tif") {
        TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        uint16_t bits = 0;
        if (tiff)
            TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        if (tiff)
            TIFFClose(tiff);
        return bits;
    }
    if (suffix == u"jxl") {
        std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)> dec(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO);
        JxlDecoderSetInput(dec.get(), b, size_t(bytes.size()));
        JxlDecoderCloseInput(dec.get());
        JxlBasicInfo info{};
        if (JxlDecoderProcessInput(dec.get()) == JXL_DEC_BASIC_INFO
            && JxlDecoderGetBasicInfo(dec.get(), &info) == JXL_DEC_SUCCESS)
            return int(info.bits_per_sample);
        return 0;
    }
    if (suffix == u"heic" || suffix == u"avif") {
        std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
        heif_image_handle *handle = nullptr;
        int bits = 0;
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
                    .code
                == heif_error_Ok
            && heif_context_get_primary_image_handle(context.get(), &handle).code == heif_error_Ok) {
            bits = heif_image_handle_get_luma_bits_per_pixel(handle);
            heif_image_handle_release(handle);
        }
        return bits;
    }
    return 0;
}

QString exiftoolTag(const QString &path, const QString &tag)
{
    return QString::fromUtf8(run(QStringLiteral("exiftool"),
                                 {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-") + tag, path}))
        .trimmed();
}

// A sheet with a white margin and a block of colours in it, with a half-transparent corner when `alpha`.
// ImageMagick makes it from this text: 64 x 48, the block at 16..47 x 16..31 (16-pixel boundaries, so that
// JPEG's blocks hold either margin or content).
QString drawSheet(const QString &dir, bool alpha, int bits = 16)
{
    const QString path = dir + QStringLiteral("/sheet.png");
    QStringList arguments{QStringLiteral("-size"),
                          QStringLiteral("64x48"),
                          QStringLiteral("xc:white"),
                          QStringLiteral("("),
                          QStringLiteral("-size"),
                          QStringLiteral("32x16"),
                          QStringLiteral("gradient:rgb(200,40,30)-rgb(20,90,220)"),
                          QStringLiteral(")"),
                          QStringLiteral("-geometry"),
                          QStringLiteral("+16+16"),
                          QStringLiteral("-composite")};
    // Copied over, not drawn: the corner's alpha replaces the sheet's.
    if (alpha)
        arguments << QStringLiteral("-alpha") << QStringLiteral("set") << QStringLiteral("(") << QStringLiteral("-size")
                  << QStringLiteral("4x4") << QStringLiteral("xc:rgba(0,200,0,0.5)") << QStringLiteral(")")
                  << QStringLiteral("-geometry") << QStringLiteral("+16+16") << QStringLiteral("-compose")
                  << QStringLiteral("copy") << QStringLiteral("-composite");
    arguments << QStringLiteral("-depth") << QString::number(bits) << path;
    return tool(QStringLiteral("convert"), arguments) ? path : QString();
}

struct Result
{
    ItemReport report;
    QString resultPath;
};

Result trimFile(const QString &source, const QString &out, const TrimOptions &options = {})
{
    QDir().mkpath(out);
    Result result;
    result.report = cropPictureFile(source, 0xFFFFFFFF, out, {}, options);
    result.resultPath = result.report.resultPath;
    return result;
}

QString requireTools(const QStringList &tools)
{
    for (const QString &name : tools)
        if (QStandardPaths::findExecutable(name).isEmpty())
            return name;
    return {};
}

} // namespace

class FormatsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tiffLayouts_data();
    void tiffLayouts();
    void jpegInTiffKeepsItsCoding();
    void formatKeepsItsPromise_data();
    void formatKeepsItsPromise();
    void orientationTrimmedAsDisplayed_data();
    void orientationTrimmedAsDisplayed();
    void damagedDataRefusedWithItsReason_data();
    void damagedDataRefusedWithItsReason();
    void jpegMetadataWrittenOnce();
    void profileAndMetadataKept_data();
    void profileAndMetadataKept();
    void jpegHeaderWalkedOnce();
    void handlersTellWhatThePictureHas_data();
    void handlersTellWhatThePictureHas();

private:
    QTemporaryDir m_dir;
};

void FormatsTest::initTestCase()
{
    // scripts/install-deps installs every one of them.
    const QString missing =
        requireTools({QStringLiteral("convert"), QStringLiteral("cjxl"), QStringLiteral("heif-enc"),
                      QStringLiteral("cwebp"), QStringLiteral("tiffcp"), QStringLiteral("exiftool")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" is missing: run scripts/install-deps")));
    QVERIFY(m_dir.isValid());
}

void FormatsTest::tiffLayouts_data()
{
    QTest::addColumn<QStringList>("type");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("compression");
    QTest::addColumn<bool>("planar");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<bool>("cmyk");
    struct Kind
    {
        const char *name;
        QStringList type;
        bool alpha;
        bool cmyk;
    };
    const QList<Kind> kinds{
        {"RGB", {QStringLiteral("-type"), QStringLiteral("TrueColor")}, false, false},
        {"RGBA", {QStringLiteral("-type"), QStringLiteral("TrueColorAlpha")}, true, false},
        {"grey", {QStringLiteral("-type"), QStringLiteral("Grayscale")}, false, false},
        {"grey+alpha", {QStringLiteral("-type"), QStringLiteral("GrayscaleAlpha")}, true, false},
        {"palette", {QStringLiteral("-type"), QStringLiteral("Palette")}, false, false},
        {"CMYK", {QStringLiteral("-colorspace"), QStringLiteral("CMYK")}, false, true},
        {"bilevel", {QStringLiteral("-type"), QStringLiteral("Bilevel")}, false, false},
    };
    for (const int bits : {8, 16})
        for (const Kind &kind : kinds)
            for (const char *compression : {"None", "LZW", "Zip", "JPEG"})
                for (const bool planar : {false, true})
                    for (const bool tiled : {false, true}) {
                        const QString name(QString::fromLatin1(kind.name));
                        // Palette and bilevel pictures have no depth of 16 nor JPEG coding; JPEG has no 16 bits.
                        if ((name == u"palette" || name == u"bilevel")
                            && (bits == 16 || qstrcmp(compression, "JPEG") == 0))
                            continue;
                        if (bits == 16 && qstrcmp(compression, "JPEG") == 0)
                            continue;
                        QTest::addRow("%d-bit %s %s %s %s", bits, kind.name, compression,
                                      planar ? "planar" : "contiguous", tiled ? "tiles" : "strips")
                            << kind.type << kind.alpha << bits << QString::fromLatin1(compression) << planar << tiled
                            << kind.cmyk;
                    }
}

// Every layout ImageMagick writes: read (never refused, never a crash), trimmed to the block, written as a TIFF
// whose pixels are the source's crop: exactly when stored losslessly, closely for JPEG; 16-bit stays 16-bit.
void FormatsTest::tiffLayouts()
{
    QFETCH(QStringList, type);
    QFETCH(bool, alpha);
    QFETCH(int, bits);
    QFETCH(QString, compression);
    QFETCH(bool, planar);
    QFETCH(bool, tiled);
    QFETCH(bool, cmyk);
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), alpha);
    QVERIFY(!sheet.isEmpty());
    const QString source = dir.filePath(QStringLiteral("layout.tif"));
    QStringList arguments{sheet};
    arguments << type << QStringLiteral("-depth") << QString::number(bits) << QStringLiteral("-compress") << compression
              << QStringLiteral("-interlace") << (planar ? QStringLiteral("Plane") : QStringLiteral("None"));
    if (tiled)
        arguments << QStringLiteral("-define") << QStringLiteral("tiff:tile-geometry=16x16");
    else
        arguments << QStringLiteral("-define") << QStringLiteral("tiff:rows-per-strip=16");
    arguments << source;
    QVERIFY(tool(QStringLiteral("convert"), arguments));

    const bool jpeg = compression == u"JPEG";
    TrimOptions options;
    options.tolerancePercent = jpeg ? 12 : 0; // past the codec's noise in the margin
    const Result result = trimFile(source, dir.filePath(QStringLiteral("out")), options);
    QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
    QCOMPARE(result.report.kept, QRect(16, 16, 32, 16));
    const Pixels before = magickPixels(source, cmyk);
    if (before.size.isEmpty())
        QSKIP("ImageMagick cannot read back this layout it wrote (tiled JPEG): no reference to compare with");
    const Pixels after = magickPixels(result.resultPath);
    QCOMPARE(after.alpha, alpha);
    // ImageMagick reads JPEG-coded TIFFs through libtiff's RGBA interface, which premultiplies their colours by
    // their alpha: the colours of pixels not opaque are no reference there.
    const std::optional<Difference> difference = compare(before, result.report.kept, after, jpeg && alpha);
    QVERIFY(difference);
    if (jpeg) {
        QVERIFY2(difference->psnr >= 36, qPrintable(QString::number(difference->psnr)));
    } else {
        // CMYK becomes RGB by (1 - C)(1 - K): ImageMagick's rounding and ours may part by one 8-bit level.
        const int allowed = cmyk ? 257 : 0;
        QVERIFY2(difference->largest <= allowed,
                 qPrintable(QStringLiteral("%1 at %2").arg(difference->largest).arg(difference->where)));
    }
    if (bits == 16)
        QCOMPARE(storedBits(result.resultPath), 16);
}

// A JPEG-coded TIFF's result keeps its photometric interpretation, subsampling and quantisation tables.
void FormatsTest::jpegInTiffKeepsItsCoding()
{
    const QString sheet = drawSheet(m_dir.path(), false);
    struct Facts
    {
        uint16_t photometric = 0;
        uint16_t h = 0, v = 0;
        QByteArray tables;
    };
    const auto facts = [](const QString &path) {
        Facts f;
        TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff)
            return f;
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &f.h, &f.v);
        uint32_t size = 0;
        void *data = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &size, &data) && data) {
            // The DQT segments of the shared tables.
            const QByteArray all(static_cast<const char *>(data), qsizetype(size));
            for (qsizetype at = all.indexOf("\xFF\xDB"); at >= 0; at = all.indexOf("\xFF\xDB", at + 2))
                f.tables += all.mid(at, 2 + qFromBigEndian<quint16>(all.constData() + at + 2));
        }
        TIFFClose(tiff);
        return f;
    };
    for (const QString &coding : {QStringLiteral("jpeg:60"), QStringLiteral("jpeg:r:85")}) {
        const QString plain = m_dir.filePath(QStringLiteral("plain.tif"));
        const QString source = m_dir.filePath(QStringLiteral("coded-%1.tif").arg(coding.size()));
        QVERIFY(tool(QStringLiteral("convert"), {sheet, QStringLiteral("-depth"), QStringLiteral("8"),
                                                 QStringLiteral("-compress"), QStringLiteral("None"), plain}));
        QVERIFY(tool(QStringLiteral("tiffcp"),
                     {QStringLiteral("-c"), coding, QStringLiteral("-r"), QStringLiteral("16"), plain, source}));
        TrimOptions options;
        options.tolerancePercent = 12;
        const Result result = trimFile(source, m_dir.filePath(QStringLiteral("out-%1").arg(coding.size())), options);
        QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
        const Facts was = facts(source);
        const Facts is = facts(result.resultPath);
        QVERIFY(!was.tables.isEmpty());
        QCOMPARE(is.photometric, was.photometric);
        QCOMPARE(is.h, was.h);
        QCOMPARE(is.v, was.v);
        QCOMPARE(is.tables.toHex(), was.tables.toHex());
    }
}

void FormatsTest::formatKeepsItsPromise_data()
{
    // How the source is made from the 16-bit sheet (with transparency where `alpha`): a tool and its arguments,
    // %1 the sheet, %2 the source.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("bits");
    QTest::newRow("PNG 16-bit") << "deep.png" << false << QStringList{"convert", "%1", "-depth", "16", "%2"} << true
                                << 16;
    QTest::newRow("PNG alpha") << "clear.png" << true << QStringList{"convert", "%1", "-depth", "8", "%2"} << true << 8;
    QTest::newRow("PNG 16-bit alpha") << "deepclear.png" << true << QStringList{"convert", "%1", "-depth", "16", "%2"}
                                      << true << 16;
    QTest::newRow("TIFF 16-bit") << "deep.tif" << false
                                 << QStringList{"convert", "%1", "-depth", "16", "-compress", "LZW", "%2"} << true
                                 << 16;
    QTest::newRow("BMP alpha (V5)") << "clear.bmp" << true
                                    << QStringList{"convert", "%1", "-depth", "8", "-define", "bmp:format=bmp4", "%2"}
                                    << true << 32;
    QTest::newRow("WebP lossless alpha") << "clear.webp" << true
                                         << QStringList{"cwebp", "-quiet", "-lossless", "-exact", "%1", "-o", "%2"}
                                         << true << 0;
    QTest::newRow("JPEG XL 16-bit lossless")
        << "deep.jxl" << false << QStringList{"cjxl", "--quiet", "-d", "0", "%1", "%2"} << true << 16;
    QTest::newRow("JPEG XL alpha lossless")
        << "clear.jxl" << true << QStringList{"cjxl", "--quiet", "-d", "0", "%1", "%2"} << true << 8;
    QTest::newRow("HEIC 12-bit") << "deep.heic" << false
                                 << QStringList{"heif-enc", "-q", "90", "-b", "12", "%1", "-o", "%2"} << false << 12;
    QTest::newRow("HEIC 10-bit") << "ten.heic" << false
                                 << QStringList{"heif-enc", "-q", "90", "-b", "10", "%1", "-o", "%2"} << false << 10;
    QTest::newRow("AVIF 10-bit") << "deep.avif" << false
                                 << QStringList{"heif-enc", "-A",         "-q", "90", "-b", "10",
                                                "-p",       "chroma=422", "%1", "-o", "%2"}
                                 << false << 10;
}

// Depth above 8 bits and alpha kept, pixels the source's crop (exactly where the source is lossless).
void FormatsTest::formatKeepsItsPromise()
{
    QFETCH(QString, name);
    QFETCH(bool, alpha);
    QFETCH(QStringList, make);
    QFETCH(bool, lossless);
    QFETCH(int, bits);
    QTemporaryDir dir;
    // djxl cannot write out a JPEG XL whose alpha has fewer bits than its colours: the sheet with alpha has 8.
    const QString sheet = drawSheet(dir.path(), alpha, name.endsWith(QStringLiteral(".jxl")) && alpha ? 8 : 16);
    const QString source = dir.filePath(name);
    QStringList arguments;
    for (const QString &word : make.mid(1))
        arguments << (word == u"%1" ? sheet : word == u"%2" ? source : word);
    QVERIFY(tool(make.first(), arguments));
    const int sourceBits = storedBits(source);

    TrimOptions options;
    options.tolerancePercent = lossless ? 0 : 12;
    const Result result = trimFile(source, dir.filePath(QStringLiteral("out")), options);
    QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
    QCOMPARE(QFileInfo(result.resultPath).suffix(), QFileInfo(name).suffix());
    if (bits)
        QCOMPARE(storedBits(result.resultPath), bits);
    if (bits && sourceBits)
        QCOMPARE(storedBits(result.resultPath), sourceBits);
    // ImageMagick reads JPEG XL and HEIF through djxl and heif-dec where it has no delegate: decode to PNG first.
    const auto decoded = [&](const QString &path) {
        const QString suffix = QFileInfo(path).suffix();
        if (suffix != u"jxl" && suffix != u"heic" && suffix != u"avif")
            return magickPixels(path);
        const QString png = path + QStringLiteral(".png");
        if (suffix == u"jxl")
            tool(QStringLiteral("djxl"), {path, png, QStringLiteral("--quiet")});
        else
            tool(QStringLiteral("heif-convert"), {path, png});
        return magickPixels(png);
    };
    const Pixels before = decoded(source);
    const Pixels after = decoded(result.resultPath);
    QCOMPARE(after.alpha, alpha);
    if (lossless)
        QCOMPARE(result.report.kept, QRect(16, 16, 32, 16));
    const std::optional<Difference> difference = compare(before, result.report.kept, after);
    QVERIFY(difference);
    if (lossless)
        QVERIFY2(difference->largest == 0,
                 qPrintable(QStringLiteral("%1 at %2").arg(difference->largest).arg(difference->where)));
    else
        QVERIFY2(difference->psnr >= 34, qPrintable(QString::number(difference->psnr)));
}

void FormatsTest::orientationTrimmedAsDisplayed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::newRow("JPEG") << "turned.jpg" << QStringList{"convert", "%1", "-quality", "95", "%2"};
    QTest::newRow("PNG (eXIf)") << "turned.png" << QStringList{"convert", "%1", "-depth", "8", "%2"};
    QTest::newRow("WebP (EXIF)") << "turned.webp" << QStringList{"cwebp", "-quiet", "-lossless", "%1", "-o", "%2"};
    QTest::newRow("TIFF") << "turned.tif" << QStringList{"convert", "%1", "-depth", "8", "%2"};
}

// Stored on its side with Orientation 6: trimmed at its displayed top, the rectangle in displayed
// coordinates, and the result upright, saying so.
void FormatsTest::orientationTrimmedAsDisplayed()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), false);
    // Stored turned a quarter to the left, as a camera held on its side stores it: shown turned back.
    const QString stored = dir.filePath(QStringLiteral("stored.png"));
    QVERIFY(tool(QStringLiteral("convert"), {sheet, QStringLiteral("-rotate"), QStringLiteral("-90"), stored}));
    const QString source = dir.filePath(name);
    QStringList arguments;
    for (const QString &word : make.mid(1))
        arguments << (word == u"%1" ? stored : word == u"%2" ? source : word);
    QVERIFY(tool(make.first(), arguments));
    QVERIFY(tool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                              QStringLiteral("-Orientation#=6"), source}));
    QCOMPARE(exiftoolTag(source, QStringLiteral("Orientation")), QStringLiteral("6"));

    TrimOptions options;
    options.edges = TrimOptions::Top;
    options.tolerancePercent = name.endsWith(QStringLiteral(".jpg")) ? 12 : 0;
    const Result result = trimFile(source, dir.filePath(QStringLiteral("out")), options);
    QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
    // Displayed, the sheet is 64 x 48 with its block 16 from the top: only the top margin goes.
    QCOMPARE(result.report.kept, QRect(0, 16, 64, 32));
    const Pixels after = magickPixels(result.resultPath);
    QCOMPARE(after.size, QSize(64, 32));
    const QString orientation = exiftoolTag(result.resultPath, QStringLiteral("Orientation"));
    QVERIFY2(orientation.isEmpty() || orientation == u"1", qPrintable(orientation));
}

void FormatsTest::damagedDataRefusedWithItsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::newRow("PNG") << "cut.png" << QStringList{"convert", "%1", "%2"};
    QTest::newRow("JPEG") << "cut.jpg" << QStringList{"convert", "%1", "%2"};
    QTest::newRow("GIF") << "cut.gif" << QStringList{"convert", "%1", "%2"};
    QTest::newRow("BMP") << "cut.bmp" << QStringList{"convert", "%1", "%2"};
    QTest::newRow("TIFF") << "cut.tif" << QStringList{"convert", "%1", "-compress", "LZW", "%2"};
    QTest::newRow("WebP") << "cut.webp" << QStringList{"cwebp", "-quiet", "%1", "-o", "%2"};
    QTest::newRow("JPEG XL") << "cut.jxl" << QStringList{"cjxl", "--quiet", "%1", "%2"};
    QTest::newRow("HEIC") << "cut.heic" << QStringList{"heif-enc", "%1", "-o", "%2"};
}

// Cut to half its length: refused as unreadable, with the reason, never "Unknown error", and nothing written.
void FormatsTest::damagedDataRefusedWithItsReason()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), false);
    const QString whole = dir.filePath(QStringLiteral("whole.") + QFileInfo(name).suffix());
    QStringList arguments;
    for (const QString &word : make.mid(1))
        arguments << (word == u"%1" ? sheet : word == u"%2" ? whole : word);
    QVERIFY(tool(make.first(), arguments));
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile out(dir.filePath(name));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    const Result result = trimFile(out.fileName(), dir.filePath(QStringLiteral("out")));
    QCOMPARE(result.report.verdict, Verdict::ReadFailed);
    const QString message = result.report.message;
    QVERIFY2(!message.contains(QStringLiteral("Unknown error"), Qt::CaseInsensitive), qPrintable(message));
    // "NAME could not be read: REASON."
    const qsizetype colon = message.indexOf(QStringLiteral(": "));
    QVERIFY2(colon > 0 && message.size() > colon + 4, qPrintable(message));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/")) + name));
}

// A JPEG's EXIF, XMP and IPTC are written once, by the encoder: one segment of each, the result's EXIF saying
// what exiftool put into the source.
void FormatsTest::jpegMetadataWrittenOnce()
{
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), false);
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(tool(QStringLiteral("convert"), {sheet, QStringLiteral("-quality"), QStringLiteral("90"), source}));
    QVERIFY(tool(QStringLiteral("exiftool"),
                 {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Artist=Trim Tester"),
                  QStringLiteral("-XMP-dc:Title=Margins"), QStringLiteral("-IPTC:Keywords=sheet"), source}));
    TrimOptions options;
    options.tolerancePercent = 12;
    const Result result = trimFile(source, dir.filePath(QStringLiteral("out")), options);
    QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
    QCOMPARE(exiftoolTag(result.resultPath, QStringLiteral("Artist")), QStringLiteral("Trim Tester"));
    QCOMPARE(exiftoolTag(result.resultPath, QStringLiteral("XMP-dc:Title")), QStringLiteral("Margins"));
    QCOMPARE(exiftoolTag(result.resultPath, QStringLiteral("IPTC:Keywords")), QStringLiteral("sheet"));
    const QString segments = QString::fromUtf8(
        run(QStringLiteral("exiftool"), {QStringLiteral("-v1"), QStringLiteral("-q"), result.resultPath}));
    QCOMPARE(segments.count(QStringLiteral("JPEG APP1 (")), 2); // EXIF, XMP
    QCOMPARE(segments.count(QStringLiteral("JPEG APP13 (")), 1);
    // The XMP packet is the encoder's, one element a line: a second pass of exiv2 over the encoded bytes wrote
    // it again, all on one line.
    const QByteArray xmp =
        run(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), result.resultPath});
    QVERIFY2(xmp.contains("?>\n<x:xmpmeta"), xmp.left(120).constData());
}

void FormatsTest::profileAndMetadataKept_data()
{
    // How the source is made from the 8-bit sheet with a Display P3 profile (a PNG ImageMagick wrote): a tool
    // and its arguments, %1 the sheet, %2 the source.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    // Where exiftool cannot write into the format, the metadata goes into a JPEG first and the source is made
    // from it; where it cannot read the profile from the result, djxl decodes the result to a PNG that holds it.
    QTest::addColumn<bool>("taggedBefore");
    QTest::newRow("JPEG") << "tagged.jpg" << QStringList{"convert", "%1", "-quality", "92", "%2"} << false;
    QTest::newRow("PNG") << "tagged.png" << QStringList{"convert", "%1", "%2"} << false;
    QTest::newRow("TIFF (palette)") << "tagged.tif" << QStringList{"convert", "%1", "-compress", "LZW", "%2"} << false;
    QTest::newRow("TIFF (RGB)") << "rgb.tif" << QStringList{"convert", "%1", "-type", "TrueColor", "%2"} << false;
    QTest::newRow("WebP") << "tagged.webp" << QStringList{"convert", "%1", "-define", "webp:lossless=true", "%2"}
                          << false;
    QTest::newRow("HEIC") << "tagged.heic" << QStringList{"heif-enc", "-q", "90", "%1", "-o", "%2"} << false;
    QTest::newRow("JPEG XL") << "tagged.jxl" << QStringList{"cjxl", "--quiet", "-d", "0", "%1", "%2"} << true;
}

// The source's ICC profile, EXIF and XMP reach the result: the profile assigned by ImageMagick, the metadata
// written by exiftool, both read back by exiftool.
void FormatsTest::profileAndMetadataKept()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(bool, taggedBefore);
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("p3.icc"));
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    }
    QString sheet = dir.filePath(QStringLiteral("p3.png"));
    QVERIFY(
        tool(QStringLiteral("convert"), {drawSheet(dir.path(), false, 8), QStringLiteral("-profile"), profile, sheet}));
    const auto tag = [](const QString &path) {
        return tool(QStringLiteral("exiftool"),
                    {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                     QStringLiteral("-EXIF:Artist=Trim Tester"), QStringLiteral("-XMP-dc:Title=Margins"), path});
    };
    const QString description = exiftoolTag(sheet, QStringLiteral("ICC_Profile:ProfileDescription"));
    QVERIFY2(!description.isEmpty(), "the source has no profile to keep");
    if (taggedBefore) {
        const QString tagged = dir.filePath(QStringLiteral("tagged-first.jpg"));
        QVERIFY(tool(QStringLiteral("convert"), {sheet, QStringLiteral("-quality"), QStringLiteral("95"), tagged}));
        QVERIFY(tag(tagged));
        sheet = tagged;
    }
    const QString source = dir.filePath(name);
    QStringList arguments;
    for (const QString &word : make.mid(1))
        arguments << (word == u"%1" ? sheet : word == u"%2" ? source : word);
    QVERIFY(tool(make.first(), arguments));
    if (!taggedBefore) {
        QVERIFY(tag(source));
        QCOMPARE(exiftoolTag(source, QStringLiteral("ICC_Profile:ProfileDescription")), description);
    }

    TrimOptions options;
    options.tolerancePercent = 12;
    const Result result = trimFile(source, dir.filePath(QStringLiteral("out")), options);
    QVERIFY2(result.report.verdict == Verdict::Written, qPrintable(result.report.message));
    QCOMPARE(result.report.kept, QRect(16, 16, 32, 16));
    QString profiled = result.resultPath;
    if (taggedBefore) {
        profiled = dir.filePath(QStringLiteral("result-decoded.png"));
        QVERIFY(tool(QStringLiteral("djxl"), {result.resultPath, profiled}));
    }
    QCOMPARE(exiftoolTag(profiled, QStringLiteral("ICC_Profile:ProfileDescription")), description);
    QCOMPARE(exiftoolTag(result.resultPath, QStringLiteral("EXIF:Artist")), QStringLiteral("Trim Tester"));
    QCOMPARE(exiftoolTag(result.resultPath, QStringLiteral("XMP-dc:Title")), QStringLiteral("Margins"));
}

// The reader walks a JPEG's segments once: its size, damage checks, resolution, orientation, quality and the
// EXIF, XMP and IPTC blocks all come from that one walk (libjpeg then decodes the pixels; exiv2 reads no file).
void FormatsTest::jpegHeaderWalkedOnce()
{
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), false);
    const QString source = dir.filePath(QStringLiteral("camera.jpg"));
    QVERIFY(tool(QStringLiteral("convert"), {sheet, QStringLiteral("-quality"), QStringLiteral("85"), source}));
    QVERIFY(tool(QStringLiteral("exiftool"),
                 {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"),
                  QStringLiteral("-Artist=Trim Tester"), QStringLiteral("-XResolution=300"),
                  QStringLiteral("-XMP-dc:Title=Margins"), QStringLiteral("-IPTC:Keywords=sheet"), source}));
    const quint64 before = jpegSegmentWalks();
    const SourcePicture picture = readPicture(source);
    QCOMPARE(jpegSegmentWalks() - before, quint64(1));
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    // What the walk found reached the picture.
    QCOMPARE(picture.orientation, 6);
    QCOMPARE(picture.image.size(), QSize(48, 64));
    QCOMPARE(picture.jpegQuality, std::optional<int>(85));
    QVERIFY(!picture.metadata.exifBlock(picture.image.size(), true).isEmpty());
    QVERIFY(picture.metadata.xmpPacket(true).contains("Margins"));
    QVERIFY(picture.metadata.iptcRecords().contains("sheet"));
}

// Callers ask the handler what a picture has: its sequence and the result that keeps it in kind.
void FormatsTest::handlersTellWhatThePictureHas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("frames");
    QTest::newRow("GIF animation") << "anim.gif"
                                   << QStringList{"convert", "-delay", "10", "%1", "-rotate", "180", "%1", "%2"}
                                   << int(FormatHandler::Sequence::Animation) << 2;
    QTest::newRow("TIFF pages") << "pages.tif" << QStringList{"convert", "%1", "-rotate", "90", "%1", "%2"}
                                << int(FormatHandler::Sequence::Pages) << 2;
    QTest::newRow("WebP still") << "still.webp" << QStringList{"cwebp", "-quiet", "-lossless", "%1", "-o", "%2"}
                                << int(FormatHandler::Sequence::Animation) << 1;
    QTest::newRow("JPEG") << "still.jpg" << QStringList{"convert", "%1", "%2"} << int(FormatHandler::Sequence::None)
                          << 1;
    QTest::newRow("ICO entries") << "two.ico" << QStringList{"convert", "%1", "-define", "icon:auto-resize=32,16", "%2"}
                                 << int(FormatHandler::Sequence::Entries) << 1;
}

void FormatsTest::handlersTellWhatThePictureHas()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(int, sequence);
    QFETCH(int, frames);
    QTemporaryDir dir;
    const QString sheet = drawSheet(dir.path(), false, 8);
    const QString path = dir.filePath(name);
    QStringList arguments;
    for (const QString &a : make.mid(1))
        arguments << QString(a).replace(QStringLiteral("%1"), sheet).replace(QStringLiteral("%2"), path);
    QVERIFY(tool(make.first(), arguments));
    const SourcePicture picture = readPicture(path);
    QVERIFY2(picture.ok(), qPrintable(picture.message));
    QVERIFY(picture.handler);
    QCOMPARE(int(picture.handler->sequence()), sequence);
    QCOMPARE(picture.frames, frames);
    QCOMPARE(picture.handler->inKind(), std::optional<OutputFormat>(planOutput(path, dir.path()).format));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(handlerFor(file.readAll()), picture.handler);
}

QTEST_GUILESS_MAIN(FormatsTest)
#include "tst_formats.moc"
