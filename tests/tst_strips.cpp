// Pictures trimmed in strips, never held whole: the threshold set low, each result compared with what the
// ordinary path (the picture read whole) makes of the same source. Sources come from ImageMagick's encoder.
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <tiffio.h>
#include <zlib.h>

using namespace trimora;

namespace {

// Runs a tool and waits up to a minute for it; false when it cannot start, times out, crashes or
// exits non-zero, while standard output is still handed back whenever the process finished.
bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A page of about `ground` with noise of up to two levels, a solid block, a faint speck (three levels off the
// ground) near the top-left corner and a half-transparent stroke near the bottom-right one, so that tolerance,
// the automatic blank colour and alpha all change the rectangle.
QImage fixture(QSize size, QRgb ground, bool blank = false)
{
    // ARGB32 so that the half-transparent stroke keeps its alpha.
    QImage image(size, QImage::Format_ARGB32);
    // A fixed seed, so every call with the same size and ground makes the same noise and the
    // variants of a source differ only in what is drawn on them.
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // bounded(5) gives 0 to 4, so n runs from -2 to 2 and moves all three channels alike;
            // the clamp keeps grounds near 0 or 255 in range.
            const int n = int(random.bounded(5)) - 2;
            image.setPixel(x, y,
                           qRgb(std::clamp(qRed(ground) + n, 0, 255), std::clamp(qGreen(ground) + n, 0, 255),
                                std::clamp(qBlue(ground) + n, 0, 255)));
        }
    // The blank variant is the noisy ground alone, with no block, speck or stroke.
    if (blank)
        return image;
    // The block covers x 50 to 129 and y 40 to 89, its colour varying with both so it is never
    // uniform.
    for (int y = 40; y < 90; ++y)
        for (int x = 50; x < 130; ++x)
            image.setPixel(x, y, qRgb(30 + x % 50, 90, 200 - y));
    // Only the red channel of the speck moves, clamped at zero, so it stands off the ground's
    // noise by a small margin.
    image.setPixel(9, 7, qRgb(std::max(qRed(ground) - 5, 0), qGreen(ground), qBlue(ground)));
    // Thirty pixels of black at alpha 100, twelve rows above the bottom edge.
    for (int x = 140; x < 170; ++x)
        image.setPixel(x, size.height() - 12, qRgba(0, 0, 0, 100));
    return image;
}

// The picture written by ImageMagick as a PNG of `colourType` and `depth`, with no chunk besides the picture's.
QString outsidePng(const QImage &image, int colourType, int depth, const QString &path)
{
    // Qt writes a staged copy first and convert re-encodes it; the staged file is removed only
    // when the conversion succeeded.
    const QString staged = path + QStringLiteral(".staged.png");
    if (!image.save(staged, "PNG"))
        return {};
    // The output prefix picks the encoder: colour type 6 gives PNG32 or PNG64, type 2 gives PNG24
    // or PNG48, and grey falls back to plain PNG with its type and depth given by defines.
    const QString prefix = colourType == 6   ? QStringLiteral("PNG%1:").arg(depth == 8 ? 32 : 64)
                           : colourType == 2 ? QStringLiteral("PNG%1:").arg(depth == 8 ? 24 : 48)
                                             : QStringLiteral("PNG:");
    QStringList args{staged};
    // Grey drops alpha, converts to Gray and asks for colour type 0 and the bit depth explicitly.
    if (colourType == 0)
        args << QStringLiteral("-alpha") << QStringLiteral("off") << QStringLiteral("-colorspace")
             << QStringLiteral("Gray") << QStringLiteral("-depth") << QString::number(depth)
             << QStringLiteral("-define") << QStringLiteral("png:color-type=0") << QStringLiteral("-define")
             << QStringLiteral("png:bit-depth=%1").arg(depth);
    else if (colourType == 2) // with no alpha left, so that no tRNS chunk is written either
        args << QStringLiteral("-alpha") << QStringLiteral("off");
    // Colour layouts get their 16-bit depth here; grey already set its depth in its own branch.
    if (colourType != 0 && depth == 16)
        args << QStringLiteral("-depth") << QStringLiteral("16");
    // exclude-chunks=all leaves only the picture's chunks, so the PNG layouts the strip path
    // declines are not hit by accident.
    args << QStringLiteral("-define") << QStringLiteral("png:exclude-chunks=all") << prefix + path;
    // An empty return means the tool failed or is missing, which initTestCase reports.
    if (!runTool(QStringLiteral("convert"), args))
        return {};
    QFile::remove(staged);
    return path;
}

// The colour type and depth a PNG's header gives.
std::pair<int, int> pngLayout(const QString &path)
{
    // (-1, -1) when the file cannot be opened or is shorter than the header.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray head = file.read(26);
    // The PNG signature (8 bytes), the IHDR length and type (8) and width and height (8) put the
    // bit depth at byte 24 and the colour type at 25; the pair is (colour type, depth), the order
    // of Layout.
    return head.size() == 26 ? std::pair{int(uchar(head[25])), int(uchar(head[24]))} : std::pair{-1, -1};
}

// A TIFF's fields that say how its first page is laid out and coded, and how many pages it has.
QList<qint64> tiffFields(const QString &path)
{
    // Silences libtiff's warnings, such as those on tags it does not know.
    TIFFSetWarningHandler(nullptr);
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return {};
    QList<qint64> fields;
    // Width and height are 32-bit tags and are read into uint32_t; the tags below are 16-bit, and
    // TIFFGetFieldDefaulted needs a variable of the tag's own size.
    for (const ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH}) {
        uint32_t value = 0;
        TIFFGetFieldDefaulted(tiff, tag, &value);
        fields << value;
    }
    // Indices in the list: 0 width, 1 height, 2 bits per sample, 3 samples per pixel, 4
    // photometric, 5 compression, 6 predictor, 7 planar configuration, 8 resolution unit, then 9
    // rows per strip, 10 x resolution, 11 tiled flag, 12 page count and 13 big-endian flag.
    for (const ttag_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_COMPRESSION,
                             TIFFTAG_PREDICTOR, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT}) {
        uint16_t value = 0;
        TIFFGetFieldDefaulted(tiff, tag, &value);
        fields << value;
    }
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    float x = 0;
    // TIFFGetField without defaults, so x stays 0 when the file has no XResolution.
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    // The resolution is scaled by 1000 and rounded so that it compares as an integer.
    fields << rows << qRound(x * 1000) << TIFFIsTiled(tiff) << TIFFNumberOfDirectories(tiff) << TIFFIsBigEndian(tiff);
    TIFFClose(tiff);
    return fields;
}

// The picture written by ImageMagick as a TIFF: 64 x 64 tiles, or strips when `tile` is empty.
QString outsideTiff(const QString &png, const QStringList &coding, const QString &path)
{
    // Alpha is turned off first and the coding follows it, so an -alpha on in the coding turns it
    // back on.
    QStringList args{png, QStringLiteral("-alpha"), QStringLiteral("off")};
    // "TIFF64:" first: a BigTIFF.
    const bool big = coding.value(0) == u"TIFF64:";
    args << coding.mid(big ? 1 : 0) << (big ? QStringLiteral("TIFF64:") + path : path);
    return runTool(QStringLiteral("convert"), args) ? path : QString();
}

// One PNG layout of the sources: a name for file names and row tags, and the colour type and bit
// depth as the PNG header records them.
struct Layout
{
    const char *name;
    int colourType;
    int depth;
};
// Six layouts, each made into three sources: name.png, name-beige.png and name-blank.png.
const Layout Layouts[] = {{"rgb8", 2, 8},    {"rgba8", 6, 8},  {"grey8", 0, 8},
                          {"grey16", 0, 16}, {"rgb16", 2, 16}, {"rgba16", 6, 16}};

// One PNG chunk: length, type, data and CRC (computed here, bit by bit).
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The first four bytes hold the big-endian length of the data alone.
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    // The CRC covers the type and data, not the length, hence the start at index 4; it is the
    // standard reflected CRC-32 with polynomial 0xEDB88320, started at all ones and complemented
    // at the end.
    quint32 sum = 0xFFFFFFFFu;
    for (qsizetype i = 4; i < chunk.size(); ++i) {
        sum ^= uchar(chunk[i]);
        for (int k = 0; k < 8; ++k)
            sum = (sum >> 1) ^ (0xEDB88320u & (0u - (sum & 1u)));
    }
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(~sum, crc.data());
    return chunk + crc;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Empty when the file cannot be opened, which is why the byte comparisons below also check for
    // a non-empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Default options with only the tolerance changed.
TrimOptions tolerance(double percent)
{
    TrimOptions options;
    options.tolerancePercent = percent;
    return options;
}

} // namespace

class TestStrips : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of m_dir, where the sources stay for the whole run of the class.
    QString m_in;

    QString source(const QString &name) const { return m_in + u'/' + name; }

    // Both paths on one source into folders of their own, the strips a row high, a few rows high and the whole
    // picture high; the strip path must have been taken.
    void compareWithWhole(const QString &path, QRgb blank, const TrimOptions &options, CropMode mode)
    {
        // The whole-picture result goes to its own folder once and is reused for every band size.
        QTemporaryDir whole;
        const ItemReport read = cropLoadedPicture(readPicture(path), path, blank, whole.path(), {}, options, mode);
        // The current band size is restored by the guard even when a failed check leaves this
        // function early.
        const qint64 bandBytes = stripBandBytes();
        const auto restore = qScopeGuard([bandBytes] { setStripBandBytes(bandBytes); });
        // Band sizes in bytes: the smallest possible, a middling one and the size in force before
        // the call.
        for (const qint64 band : {qint64(1), qint64(6000), bandBytes}) {
            setStripBandBytes(band);
            compareBands(path, blank, options, mode, read, whole.path());
            // A failed check returns only from compareBands, not from this loop, so the warning
            // names the band size that failed.
            if (QTest::currentTestFailed())
                qWarning("bands of %lld bytes", band);
        }
    }

    void compareBands(const QString &path, QRgb blank, const TrimOptions &options, CropMode mode,
                      const ItemReport &read, const QString &wholeFolder)
    {
        QTemporaryDir strips;
        // nullopt means the strip path declined the picture, which this comparison treats as a
        // failure.
        const std::optional<ItemReport> streamed =
            cropInStrips(path, planOutput(path, strips.path()), blank, strips.path(), {}, options, mode);
        QVERIFY2(streamed, "the strip path was not taken");
        const QDir whole(wholeFolder);
        // Every field of the report must match the whole path's, the message included.
        QCOMPARE(streamed->verdict, read.verdict);
        QCOMPARE(streamed->message, read.message);
        QCOMPARE(streamed->sourceSize, read.sourceSize);
        QCOMPARE(streamed->kept, read.kept);
        QCOMPARE(streamed->resultSize, read.resultSize);
        QCOMPARE(streamed->allBlank, read.allBlank);
        const QString name = QFileInfo(planOutput(path, strips.path()).path).fileName();
        // A dry run must leave the folder empty, whatever the verdict.
        if (mode == CropMode::DryRun) {
            QVERIFY(test::filesIn(strips.path()).isEmpty());
            return;
        }
        const QString ours = strips.filePath(name);
        const QString theirs = whole.filePath(name);
        // No file either when the whole path did not write one.
        if (read.verdict != Verdict::Written) {
            QVERIFY(test::filesIn(strips.path()).isEmpty());
            return;
        }
        // A JPEG result is compared byte for byte, together with whether both cut it from the
        // blocks.
        if (name.endsWith(QStringLiteral(".jpg"))) {
            // Coded the same way, or cut from the same blocks: the same bytes.
            QCOMPARE(streamed->exact, read.exact);
            QVERIFY2(fileBytes(ours) == fileBytes(theirs), "the JPEG results differ");
            QVERIFY(!fileBytes(ours).isEmpty());
            return;
        }
        // The written layout is compared first: colour type and depth for a PNG, all of
        // tiffFields' fields for a TIFF.
        if (name.endsWith(QStringLiteral(".png")))
            QCOMPARE(pngLayout(ours), pngLayout(theirs));
        else
            QCOMPARE(tiffFields(ours), tiffFields(theirs));
        // Both results are read back through the same reader and compared in format, size, pixels,
        // horizontal resolution and text entries.
        const SourcePicture a = readPicture(ours);
        const SourcePicture b = readPicture(theirs);
        QVERIFY2(a.ok(), qPrintable(a.message));
        QVERIFY2(b.ok(), qPrintable(b.message));
        QCOMPARE(a.image.format(), b.image.format());
        QCOMPARE(a.image.size(), b.image.size());
        QVERIFY2(a.image == b.image, "the pixels differ");
        QCOMPARE(a.image.dotsPerMeterX(), b.image.dotsPerMeterX());
        QCOMPARE(a.image.textKeys(), b.image.textKeys());
        for (const QString &key : b.image.textKeys())
            QCOMPARE(a.image.text(key), b.image.text(key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_in = m_dir.path();
        // A threshold of one pixel, so every picture here is past it and goes to the strip path
        // unless a case changes it.
        setStripThreshold(1);
        // All three fixtures are 220 x 150, that is 33000 pixels, the number leftToWholePath's
        // threshold rows use.
        const QImage white = fixture(QSize(220, 150), 0xFFFAFAFA);
        const QImage beige = fixture(QSize(220, 150), 0xFFE8DCC0);
        const QImage empty = fixture(QSize(220, 150), 0xFFFAFAFA, true);
        // White with a grey block from (32, 48): the content's first row and column of blocks start on the grid
        // (grey, so that no chroma reaches across the blocks' border).
        QImage onGrid(220, 150, QImage::Format_RGB32);
        onGrid.fill(Qt::white);
        for (int y = 48; y < 120; ++y)
            for (int x = 32; x < 170; ++x)
                onGrid.setPixel(x, y, qRgb((x * y) % 200, (x * y) % 200, (x * y) % 200));
        // Saved by Qt, not ImageMagick; only the JPEG cases use it as a source.
        QVERIFY(onGrid.save(source(QStringLiteral("on-grid.png"))));
        // Only the first variant's header is checked against its layout.
        for (const Layout &layout : Layouts) {
            const QString name = QString::fromLatin1(layout.name);
            QVERIFY2(
                !outsidePng(white, layout.colourType, layout.depth, source(name + QStringLiteral(".png"))).isEmpty(),
                "ImageMagick's convert is needed (scripts/install-deps installs it)");
            QVERIFY(!outsidePng(beige, layout.colourType, layout.depth, source(name + QStringLiteral("-beige.png")))
                         .isEmpty());
            QVERIFY(!outsidePng(empty, layout.colourType, layout.depth, source(name + QStringLiteral("-blank.png")))
                         .isEmpty());
            QCOMPARE(pngLayout(source(name + QStringLiteral(".png"))), std::pair(layout.colourType, layout.depth));
        }
    }

    void sameAsWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRgb>("blank");
        QTest::addColumn<TrimOptions>("options");
        QTest::addColumn<bool>("dryRun");
        // Nine rows for each of the six layouts, tagged with the layout name and what the row
        // tries.
        for (const Layout &layout : Layouts) {
            const QString name = QString::fromLatin1(layout.name);
            const auto row = [&](const char *what, const QString &file, QRgb blank, const TrimOptions &options,
                                 bool dryRun = false) {
                QTest::addRow("%s %s", layout.name, what) << file << blank << options << dryRun;
            };
            // Exact: the noise of the ground is content, so only the ground's exact colour is trimmed.
            row("exact", name + QStringLiteral("-blank.png"), 0xFFFAFAFA, TrimOptions());
            row("tolerance", name + QStringLiteral(".png"), 0xFFFAFAFA, tolerance(1.0));
            // Wide enough to pass over the faint speck, not the half-transparent stroke.
            row("tolerance past the speck", name + QStringLiteral(".png"), 0xFFFAFAFA, tolerance(3.0));
            TrimOptions automatic = tolerance(5.0);
            automatic.autoBlank = true;
            row("automatic colour", name + QStringLiteral("-beige.png"), 0xFFFFFFFF, automatic);
            // So wide that only the cap the ring's noise sets keeps the half-transparent stroke.
            TrimOptions capped = tolerance(40.0);
            capped.autoBlank = true;
            row("automatic colour, tolerance capped", name + QStringLiteral("-beige.png"), 0xFFFFFFFF, capped);
            TrimOptions margin = tolerance(1.0);
            margin.margin = 7;
            row("margin", name + QStringLiteral(".png"), 0xFFFAFAFA, margin);
            TrimOptions edges = tolerance(1.0);
            edges.edges = TrimOptions::Top | TrimOptions::Left;
            row("top and left only", name + QStringLiteral(".png"), 0xFFFAFAFA, edges);
            // A tolerance of 2 covers the ground's noise of up to two levels, so the blank source
            // has no content left.
            row("all blank", name + QStringLiteral("-blank.png"), 0xFFFAFAFA, tolerance(2.0));
            // The margin options again, with nothing to be written.
            row("dry run", name + QStringLiteral(".png"), 0xFFFAFAFA, margin, true);
        }
    }

    void sameAsWhole()
    {
        QFETCH(QString, file);
        QFETCH(QRgb, blank);
        QFETCH(TrimOptions, options);
        QFETCH(bool, dryRun);
        compareWithWhole(source(file), blank, options, dryRun ? CropMode::DryRun : CropMode::Write);
    }

    // JPEGs: decoded by scanlines; the result coded again row by row, or cut from the coded blocks (kept in a
    // file meanwhile) when the rectangle starts on the block grid or the options ask for it.
    void jpegSameAsWhole_data()
    {
        QTest::addColumn<QString>("png");
        QTest::addColumn<QStringList>("coding");
        QTest::addColumn<QRgb>("blank");
        QTest::addColumn<TrimOptions>("options");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("fromBlocks"); // 1: cut from the blocks, 0: coded again, -1: either
        // ImageMagick options appended after quality 90 to make each JPEG coding.
        const QList<std::pair<const char *, QStringList>> codings{
            {"4:2:0", {QStringLiteral("-sampling-factor"), QStringLiteral("2x2")}},
            {"progressive", {QStringLiteral("-interlace"), QStringLiteral("JPEG")}},
            {"grey", {QStringLiteral("-colorspace"), QStringLiteral("Gray")}},
            {"4:4:4 at 300 dpi with a comment",
             {QStringLiteral("-sampling-factor"), QStringLiteral("1x1"), QStringLiteral("-density"),
              QStringLiteral("300"), QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
              QStringLiteral("-comment"), QStringLiteral("scanned")}},
            {"4:2:2 with restart intervals",
             {QStringLiteral("-sampling-factor"), QStringLiteral("2x1"), QStringLiteral("-define"),
              QStringLiteral("jpeg:restart-interval=1")}},
        };
        // Options shared by every coding: a lossless cut asked for, a margin, and only the bottom
        // and right edges trimmed.
        TrimOptions lossless = tolerance(3.0);
        lossless.losslessJpeg = true;
        TrimOptions margin = tolerance(1.0);
        margin.margin = 7;
        TrimOptions edges = tolerance(3.0);
        edges.edges = TrimOptions::Bottom | TrimOptions::Right;
        for (const auto &[what, coding] : codings) {
            // Sources starting with rgb8 have the off-white ground, while on-grid.png is pure
            // white.
            const auto row = [&](const char *how, const QString &png, const TrimOptions &options, int fromBlocks,
                                 bool dryRun = false) {
                const QRgb blank = png.startsWith(u"rgb8") ? 0xFFFAFAFA : 0xFFFFFFFF;
                QTest::addRow("%s, %s", what, how) << png << coding << blank << options << dryRun << fromBlocks;
            };
            // White up to the content's first blocks: cut from the blocks unasked where they start on the grid.
            row("on the grid", QStringLiteral("on-grid.png"), tolerance(3.0), 1);
            // Whether the noisy fixture's rectangle lands on the grid is not pinned down, so
            // either way of writing is accepted.
            row("off the grid", QStringLiteral("rgb8.png"), tolerance(3.0), -1);
            row("lossless", QStringLiteral("rgb8.png"), lossless, 1);
            row("margin", QStringLiteral("rgb8.png"), margin, -1);
            // The rectangle starts at the picture's corner, on every grid.
            row("bottom and right only", QStringLiteral("on-grid.png"), edges, 1);
            row("all blank", QStringLiteral("rgb8-blank.png"), tolerance(3.0), -1);
            row("lossless dry run", QStringLiteral("rgb8.png"), lossless, 1, true);
        }
    }

    void jpegSameAsWhole()
    {
        QFETCH(QString, png);
        QFETCH(QStringList, coding);
        QFETCH(QRgb, blank);
        QFETCH(TrimOptions, options);
        QFETCH(bool, dryRun);
        QFETCH(int, fromBlocks);
        // Each row gets its own JPEG, named from its data tag with every non-word character
        // replaced by a hyphen.
        const QString path = source(
            QStringLiteral("%1.jpg").arg(QString::fromLatin1(QTest::currentDataTag())
                                             .replace(QRegularExpression(QStringLiteral("\\W")), QStringLiteral("-"))));
        QVERIFY(runTool(QStringLiteral("convert"),
                        QStringList{source(png), QStringLiteral("-quality"), QStringLiteral("90")} + coding
                            + QStringList{path}));
        compareWithWhole(path, blank, options, dryRun ? CropMode::DryRun : CropMode::Write);
        // A second run with the band size compareWithWhole restored, to see how the result was
        // written.
        QTemporaryDir out;
        const std::optional<ItemReport> streamed =
            cropInStrips(path, planOutput(path, out.path()), blank, out.path(), {}, options,
                         dryRun ? CropMode::DryRun : CropMode::Write);
        QVERIFY(streamed);
        // -1 skips this check; 1 and 0 say whether the report's exact rectangle must be valid.
        if (fromBlocks >= 0)
            QCOMPARE(streamed->exact.isValid(), fromBlocks == 1);
        if (fromBlocks != 1 || dryRun)
            return;
        // The cut decodes as jpegtran's does.
        QByteArray theirs;
        // The kept rectangle becomes jpegtran's crop geometry, width x height + x + y, with no
        // markers copied; jpegtran's output is captured from its standard output.
        const QRect stored(streamed->kept);
        QVERIFY(runTool(
            QStringLiteral("jpegtran"),
            {QStringLiteral("-copy"), QStringLiteral("none"), QStringLiteral("-crop"),
             QStringLiteral("%1x%2+%3+%4").arg(stored.width()).arg(stored.height()).arg(stored.x()).arg(stored.y()),
             path},
            &theirs));
        // Our file and jpegtran's are each decoded by Qt and must give the same pixels.
        const QImage cut = QImage::fromData(fileBytes(out.filePath(QFileInfo(path).fileName())));
        QVERIFY(!cut.isNull());
        QVERIFY2(cut == QImage::fromData(theirs), "the cut decodes differently from jpegtran's");
    }

    // A run's job for a JPEG past the threshold whose blocks are to be cut: the same report and result as when
    // it is read whole.
    void jpegRunUsesStrips()
    {
        const QString path = source(QStringLiteral("run.jpg"));
        QVERIFY(runTool(QStringLiteral("convert"), {source(QStringLiteral("rgb8.png")), path}));
        TrimOptions lossless = tolerance(3.0);
        lossless.losslessJpeg = true;
        QTemporaryDir strips, whole;
        const qint64 bandBytes = stripBandBytes();
        // Bands of one byte for the strip run, then a threshold of 2^40 pixels so the second run
        // reads the picture whole; the threshold goes back to 1 afterwards.
        setStripBandBytes(1);
        const ItemReport streamed = cropPictureFile(path, 0xFFFAFAFA, strips.path(), {}, lossless);
        setStripBandBytes(bandBytes);
        setStripThreshold(qint64(1) << 40);
        const ItemReport read = cropPictureFile(path, 0xFFFAFAFA, whole.path(), {}, lossless);
        setStripThreshold(1);
        QCOMPARE(streamed.verdict, Verdict::Written);
        QCOMPARE(streamed.kept, read.kept);
        QCOMPARE(streamed.exact, read.exact);
        QVERIFY(streamed.exact.isValid());
        QVERIFY(!fileBytes(strips.filePath(QStringLiteral("run.jpg"))).isEmpty());
        QVERIFY(fileBytes(strips.filePath(QStringLiteral("run.jpg")))
                == fileBytes(whole.filePath(QStringLiteral("run.jpg"))));
        // takesStrips agrees that this file is one for the strip path.
        QVERIFY(takesStrips(path));
    }

    // What the whole picture's reader must take: CMYK samples kept beside the colour, and pixels stored turned.
    void jpegLeftToWholePath_data()
    {
        QTest::addColumn<QStringList>("convertArgs");
        QTest::addColumn<QStringList>("exiftoolArgs");
        // A CMYK JPEG, and one whose EXIF Orientation is set to 6 as a number (the # suffix).
        QTest::newRow("CMYK") << QStringList{QStringLiteral("-colorspace"), QStringLiteral("CMYK")} << QStringList();
        QTest::newRow("turned by EXIF") << QStringList() << QStringList{QStringLiteral("-Orientation#=6")};
    }

    void jpegLeftToWholePath()
    {
        QFETCH(QStringList, convertArgs);
        QFETCH(QStringList, exiftoolArgs);
        const QString path = source(QStringLiteral("left-%1.jpg").arg(QTest::currentDataTag()));
        QVERIFY(runTool(QStringLiteral("convert"),
                        QStringList{source(QStringLiteral("rgb8.png"))} + convertArgs + QStringList{path}));
        if (!exiftoolArgs.isEmpty())
            QVERIFY(runTool(QStringLiteral("exiftool"),
                            exiftoolArgs + QStringList{QStringLiteral("-overwrite_original"), path}));
        QTemporaryDir out;
        // The strip path declines both: takesStrips says no, cropInStrips returns nullopt and
        // writes nothing.
        QVERIFY(!takesStrips(path));
        QVERIFY(!cropInStrips(path, planOutput(path, out.path()), 0xFFFAFAFA, out.path(), {}, tolerance(1.0),
                              CropMode::Write));
        QVERIFY(test::filesIn(out.path()).isEmpty());
        // The whole run still trims it.
        QCOMPARE(cropPictureFile(path, 0xFFFAFAFA, out.path(), {}, tolerance(1.0)).verdict, Verdict::Written);
    }

    // Damage in the coded rows: what the whole reader refuses is refused with its reason, and what it steps over
    // is stepped over the same way (the blocks then are never cut).
    void jpegDamage_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("cut in the rows") << QByteArray("cut");
        QTest::newRow("a restart marker out of place") << QByteArray("marker");
    }

    void jpegDamage()
    {
        QFETCH(QByteArray, how);
        const QString path = source(QStringLiteral("damaged-%1.jpg").arg(QString::fromLatin1(how)));
        QVERIFY(runTool(QStringLiteral("convert"), {source(QStringLiteral("on-grid.png")), QStringLiteral("-quality"),
                                                    QStringLiteral("90"), path}));
        QByteArray bytes = fileBytes(path);
        // The first start-of-scan marker; the coded rows follow it, and middle is half-way through
        // the rest of the file.
        const qsizetype scan = bytes.indexOf("\xFF\xDA");
        QVERIFY(scan > 0);
        const qsizetype middle = scan + (bytes.size() - scan) / 2;
        if (how == "cut") {
            // Truncated half-way through the coded data.
            bytes.truncate(middle);
        } else {
            // After a byte that does not start a marker: the decoder resynchronises, the picture decodes damaged.
            const qsizetype at = bytes.indexOf(QByteArray(1, '\x00'), middle) + 1;
            bytes[at] = '\xFF';
            bytes[at + 1] = '\xD5';
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        compareWithWhole(path, 0xFFFFFFFF, tolerance(3.0), CropMode::Write);
        QTemporaryDir out;
        const std::optional<ItemReport> streamed = cropInStrips(path, planOutput(path, out.path()), 0xFFFFFFFF,
                                                                out.path(), {}, tolerance(3.0), CropMode::Write);
        QVERIFY(streamed);
        // A truncated file fails to read, while the misplaced marker is stepped over and the
        // result written; neither is cut from the blocks.
        QCOMPARE(streamed->verdict, how == "cut" ? Verdict::ReadFailed : Verdict::Written);
        QVERIFY(!streamed->exact.isValid());
    }

    // Tiled TIFFs: each row of tiles read once per pass, the result written strip by strip as a page read whole
    // is, with its coding and resolution.
    void tiffSameAsWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("coding");
        QTest::addColumn<QRgb>("blank");
        QTest::addColumn<TrimOptions>("options");
        // 64 x 64 tiles over 220 x 150 make four columns (the last 28 wide) and three rows (the
        // last 22 high).
        const QStringList tiles{QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=64x64")};
        const QStringList grey{QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-type"),
                               QStringLiteral("Grayscale")};
        const auto compress = [](const char *how) {
            return QStringList{QStringLiteral("-compress"), QString::fromLatin1(how)};
        };
        // 300 pixels per inch, which shows in tiffFields' resolution fields.
        const QStringList dpi{QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                              QStringLiteral("300")};
        TrimOptions margin = tolerance(1.0);
        margin.margin = 9;
        TrimOptions edges = tolerance(1.0);
        edges.edges = TrimOptions::Bottom | TrimOptions::Right;
        // A wide tolerance with the automatic colour, for the capped case.
        TrimOptions automatic = tolerance(40.0);
        automatic.autoBlank = true;
        QTest::newRow("rgb deflate, tolerance")
            << "rgb8.png" << tiles + compress("zip") << QRgb(0xFFFAFAFA) << tolerance(1.0);
        QTest::newRow("rgb lzw at 300 dpi, margin")
            << "rgb8.png" << tiles + compress("lzw") + dpi << QRgb(0xFFFAFAFA) << margin;
        QTest::newRow("rgb uncompressed, bottom and right only")
            << "rgb8.png" << tiles + compress("none") << QRgb(0xFFFAFAFA) << edges;
        QTest::newRow("rgb, automatic colour capped")
            << "rgb8-beige.png" << tiles + compress("zip") << QRgb(0xFFFFFFFF) << automatic;
        // TIFF64: comes first so that outsideTiff writes a BigTIFF; MSB makes it big-endian.
        QTest::newRow("BigTIFF source, big-endian")
            << "rgb8.png"
            << QStringList{QStringLiteral("TIFF64:"), QStringLiteral("-endian"), QStringLiteral("MSB")} + tiles
                   + compress("zip")
            << QRgb(0xFFFAFAFA) << tolerance(1.0);
        QTest::newRow("grey lzw, tolerance")
            << "rgb8.png" << tiles + grey + compress("lzw") << QRgb(0xFFFAFAFA) << tolerance(1.0);
        QTest::newRow("grey, exact") << "rgb8-blank.png" << tiles + grey + compress("zip") << QRgb(0xFFFAFAFA)
                                     << TrimOptions();
        QTest::newRow("grey, all blank") << "rgb8-blank.png" << tiles + grey + compress("zip") << QRgb(0xFFFAFAFA)
                                         << tolerance(2.0);
        // One 256 x 256 tile holds the whole 220 x 150 picture.
        QTest::newRow("tiles wider than the picture")
            << "rgb8.png"
            << QStringList{QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=256x256")} + compress("zip")
            << QRgb(0xFFFAFAFA) << tolerance(1.0);
        // Strips, read a scanline at a time: a few rows a strip, and the whole picture in one.
        const auto rowsPerStrip = [](int rows) {
            return QStringList{QStringLiteral("-define"), QStringLiteral("tiff:rows-per-strip=%1").arg(rows)};
        };
        QTest::newRow("strips, rgb lzw with a predictor, margin")
            << "rgb8.png"
            << rowsPerStrip(7) + compress("lzw")
                   + QStringList{QStringLiteral("-define"), QStringLiteral("tiff:predictor=2")}
            << QRgb(0xFFFAFAFA) << margin;
        QTest::newRow("strips, grey deflate at 300 dpi")
            << "rgb8.png" << rowsPerStrip(16) + grey + compress("zip") + dpi << QRgb(0xFFFAFAFA) << tolerance(1.0);
        // 150 rows per strip is the picture's height, so the page is one strip.
        QTest::newRow("one strip, rgb uncompressed")
            << "rgb8.png" << rowsPerStrip(150) + compress("none") << QRgb(0xFFFAFAFA) << edges;
        // Through 16-bit RGBA, as the whole reader takes them: the depth, and alpha as it is stored.
        const QStringList alpha{QStringLiteral("-alpha"), QStringLiteral("on")};
        const QStringList deep{QStringLiteral("-depth"), QStringLiteral("16")};
        QTest::newRow("16-bit grey tiles")
            << "grey16.png" << tiles + grey + deep + compress("zip") << QRgb(0xFFFAFAFA) << tolerance(1.0);
        QTest::newRow("16-bit rgb tiles")
            << "rgb16.png" << tiles + deep + compress("lzw") << QRgb(0xFFFAFAFA) << margin;
        QTest::newRow("16-bit rgb strips")
            << "rgb16.png" << rowsPerStrip(5) + deep + compress("lzw") << QRgb(0xFFFAFAFA) << margin;
        QTest::newRow("16-bit grey strips")
            << "grey16.png" << rowsPerStrip(5) + grey + deep + compress("zip") << QRgb(0xFFFAFAFA) << tolerance(1.0);
        QTest::newRow("rgba tiles") << "rgba8.png" << tiles + alpha + compress("zip") << QRgb(0xFFFAFAFA)
                                    << tolerance(1.0);
        QTest::newRow("16-bit rgba strips, automatic colour")
            << "rgba16-beige.png" << rowsPerStrip(9) + alpha + deep + compress("zip") << QRgb(0xFFFFFFFF) << automatic;
        QTest::newRow("rgba strips, alpha premultiplied")
            << "rgba8.png"
            << rowsPerStrip(9) + alpha + QStringList{QStringLiteral("-define"), QStringLiteral("tiff:alpha=associated")}
                   + compress("lzw")
            << QRgb(0xFFFAFAFA) << tolerance(1.0);
    }

    void tiffSameAsWhole()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, coding);
        QFETCH(QRgb, blank);
        QFETCH(TrimOptions, options);
        // The file name comes from the data tag with spaces and commas turned into hyphens.
        const QString path =
            outsideTiff(source(file), coding,
                        source(QStringLiteral("%1.tif").arg(
                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u',', u'-'))));
        QVERIFY2(!path.isEmpty(), "ImageMagick's convert is needed");
        // Tiled, or in strips of the rows asked for.
        QCOMPARE(tiffFields(path).value(11), QByteArray(QTest::currentDataTag()).contains("strip") ? 0 : 1);
        QCOMPARE(tiffFields(path).value(2), QByteArray(QTest::currentDataTag()).contains("16-bit") ? 16 : 8);
        QCOMPARE(tiffFields(path).value(3) % 2, QByteArray(QTest::currentDataTag()).contains("rgba") ? 0 : 1);
        compareWithWhole(path, blank, options, CropMode::Write);
        // Both keep the source's compression (a BigTIFF's too).
        QTemporaryDir out;
        // cropPictureFile on a file past the threshold; field 5, the compression, must match the
        // source's.
        QCOMPARE(cropPictureFile(path, blank, out.path(), {}, options).verdict, Verdict::Written);
        QCOMPARE(tiffFields(planOutput(path, out.path()).path).value(5), tiffFields(path).value(5));
    }

    // A TIFF's EXIF, XMP and text tags reach the result as from a page read whole.
    void tiffMetadataCarried()
    {
        // A tiled, deflate-coded TIFF that exiftool then tags.
        const QString path = outsideTiff(source(QStringLiteral("rgb8.png")),
                                         {QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=64x64"),
                                          QStringLiteral("-compress"), QStringLiteral("zip")},
                                         source(QStringLiteral("tagged.tif")));
        QVERIFY(!path.isEmpty());
        QVERIFY(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-Artist=Strip Tester"),
                         QStringLiteral("-ExifIFD:UserComment=tiles"), QStringLiteral("-XMP-dc:Title=Big map"), path}));
        QTemporaryDir strips, whole;
        QVERIFY(cropInStrips(path, planOutput(path, strips.path()), 0xFFFAFAFA, strips.path(), {}, tolerance(1.0),
                             CropMode::Write));
        QCOMPARE(cropLoadedPicture(readPicture(path), path, 0xFFFAFAFA, whole.path(), {}, tolerance(1.0)).verdict,
                 Verdict::Written);
        // exiftool's short tag names for the tags written, plus ExifImageWidth, so that any change
        // to a size tag also shows.
        const auto tags = [](const QString &file) {
            QByteArray out;
            runTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-s"), QStringLiteral("-Artist"), QStringLiteral("-UserComment"),
                     QStringLiteral("-Title"), QStringLiteral("-ExifImageWidth"), file},
                    &out);
            return out;
        };
        const QByteArray ours = tags(strips.filePath(QStringLiteral("tagged.tif")));
        QVERIFY2(ours.contains("Strip Tester") && ours.contains("tiles") && ours.contains("Big map"), ours.constData());
        // The strip result's tags must equal the whole path's as printed.
        QCOMPARE(ours, tags(whole.filePath(QStringLiteral("tagged.tif"))));
    }

    // A JPEG's EXIF (its sizes made the result's), XMP and IPTC reach the result coded again or cut from its
    // blocks, byte for byte as from the picture read whole.
    void jpegMetadataCarried_data()
    {
        QTest::addColumn<bool>("lossless");
        QTest::newRow("coded again") << false;
        QTest::newRow("cut from the blocks") << true;
    }

    void jpegMetadataCarried()
    {
        QFETCH(bool, lossless);
        // tagged-0.jpg for the recoded case and tagged-1.jpg for the cut one.
        const QString path = source(QStringLiteral("tagged-%1.jpg").arg(int(lossless)));
        QVERIFY(runTool(QStringLiteral("convert"), {source(QStringLiteral("rgb8.png")), path}));
        // ExifImageWidth is set to the source's 220, so the result's value shows whether the size
        // was made the result's.
        QVERIFY(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-Artist=Strip Tester"),
                         QStringLiteral("-ExifIFD:UserComment=rows"), QStringLiteral("-ExifImageWidth=220"),
                         QStringLiteral("-XMP-dc:Title=Big map"), QStringLiteral("-IPTC:Keywords=scan"), path}));
        TrimOptions options = tolerance(3.0);
        options.losslessJpeg = lossless;
        // The content starts on the grid; a pixel of margin moves it off, so that the result is coded again.
        options.margin = lossless ? 0 : 1;
        compareWithWhole(path, 0xFFFAFAFA, options, CropMode::Write);
        QTemporaryDir strips;
        const std::optional<ItemReport> streamed = cropInStrips(path, planOutput(path, strips.path()), 0xFFFAFAFA,
                                                                strips.path(), {}, options, CropMode::Write);
        QVERIFY(streamed);
        // Whether the result was cut from the blocks must follow the row.
        QCOMPARE(streamed->exact.isValid(), lossless);
        QByteArray tags;
        QVERIFY(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-s3"), QStringLiteral("-Artist"), QStringLiteral("-UserComment"),
                         QStringLiteral("-Title"), QStringLiteral("-Keywords"), QStringLiteral("-ExifImageWidth"),
                         strips.filePath(QFileInfo(path).fileName())},
                        &tags));
        // -s3 prints only the values, one line each in the order asked, so the last line is the
        // result's width.
        QCOMPARE(tags, QByteArray("Strip Tester\nrows\nBig map\nscan\n")
                           + QByteArray::number(streamed->resultSize.width()) + '\n');
    }

    // TIFFs the strips leave to the whole reader: nothing done, nothing written.
    void tiffLeftToWholePath_data()
    {
        QTest::addColumn<QStringList>("coding");
        const QStringList tiles{QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=64x64")};
        // Two TIFF codings the strip path declines: JPEG-coded tiles and colour planes stored
        // apart.
        QTest::newRow("JPEG tiles") << tiles + QStringList{QStringLiteral("-compress"), QStringLiteral("jpeg")};
        QTest::newRow("separate planes") << tiles + QStringList{QStringLiteral("-interlace"), QStringLiteral("plane")};
    }

    void tiffLeftToWholePath()
    {
        QFETCH(QStringList, coding);
        const QString path =
            outsideTiff(source(QStringLiteral("rgb8.png")), coding,
                        source(QStringLiteral("left-%1.tif").arg(QTest::currentDataTag()).replace(u' ', u'-')));
        QVERIFY(!path.isEmpty());
        QTemporaryDir out;
        QVERIFY(!cropInStrips(path, planOutput(path, out.path()), 0xFFFAFAFA, out.path(), {}, tolerance(1.0),
                              CropMode::Write));
        QVERIFY(!takesStrips(path));
        QVERIFY(test::filesIn(out.path()).isEmpty());
    }

    // Text, resolution and EXIF reach the result as they do from a picture read whole.
    void metadataCarried()
    {
        const QString path = source(QStringLiteral("tagged.png"));
        // A copy of rgb8.png, so that the tags written do not reach the shared source.
        QVERIFY(QFile::copy(source(QStringLiteral("rgb8.png")), path));
        QVERIFY(
            runTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-overwrite_original"), QStringLiteral("-Artist=Strip Tester"),
                     QStringLiteral("-PNG:Comment=after the rows"), QStringLiteral("-XMP-dc:Title=Big map"), path}));
        QTemporaryDir out;
        const std::optional<ItemReport> streamed = cropInStrips(path, planOutput(path, out.path()), 0xFFFAFAFA,
                                                                out.path(), {}, tolerance(1.0), CropMode::Write);
        QVERIFY(streamed);
        QCOMPARE(streamed->verdict, Verdict::Written);
        QByteArray tags;
        QVERIFY(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-s"), QStringLiteral("-Artist"), QStringLiteral("-Title"),
                         QStringLiteral("-Comment"), out.filePath(QStringLiteral("tagged.png"))},
                        &tags));
        QVERIFY2(tags.contains("Strip Tester"), tags.constData());
        QVERIFY2(tags.contains("Big map"), tags.constData());
        QVERIFY2(tags.contains("after the rows"), tags.constData());
        // The tagged file must also match the whole path in every respect compareBands checks.
        compareWithWhole(path, 0xFFFAFAFA, tolerance(1.0), CropMode::Write);
    }

    // Damage is found and told as a picture read whole tells it; nothing is written.
    void damageReported_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("cut in the rows") << QByteArray("cut");
        QTest::newRow("data CRC wrong") << QByteArray("crc");
        QTest::newRow("unknown filter type") << QByteArray("filter");
        QTest::newRow("compressed data damaged") << QByteArray("inflate");
        QTest::newRow("no end chunk") << QByteArray("noend");
    }

    void damageReported()
    {
        QFETCH(QByteArray, how);
        // Made here: 200 x 120 RGB rows, a block of content in the middle, row 60's filter byte 9 for "filter".
        QByteArray raw;
        // Each row is a filter byte then 200 RGB pixels; y of 59 is the sixtieth row.
        for (int y = 0; y < 120; ++y) {
            raw.append(char(how == "filter" && y == 59 ? 9 : 0));
            for (int x = 0; x < 200; ++x) {
                const bool content = x >= 50 && x < 150 && y >= 30 && y < 90;
                // Content pixels are one fixed colour, the rest the FA FA FA ground.
                raw.append(content ? "\x20\x40\x80" : "\xFA\xFA\xFA", 3);
            }
        }
        // qCompress puts a four-byte length before the zlib stream; mid(4) leaves the bare stream
        // that IDAT holds.
        QByteArray data = qCompress(raw).mid(4);
        if (how == "inflate")
            data[2] = char(data[2] | 0x06); // the first block's type: the reserved one
        // IHDR: width 200 and height 120 big-endian, bit depth 8 and colour type 2, RGB;
        // compression, filter and interlace stay zero.
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(200, header.data());
        qToBigEndian<quint32>(120, header.data() + 4);
        header[8] = 8;
        header[9] = 2;
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", header);
        // Where the IDAT chunk starts, so the damage below can find its data and CRC.
        const qsizetype dataAt = png.size();
        png += pngChunk("IDAT", data);
        if (how != "noend")
            png += pngChunk("IEND", {});
        // dataAt + 8 skips the chunk's length and type, so the file ends half-way through the
        // compressed data.
        if (how == "cut")
            png.truncate(dataAt + 8 + data.size() / 2);
        // The byte just after the data is the first of the CRC; XOR with 0x55 changes it.
        if (how == "crc")
            png[dataAt + 8 + data.size()] = char(png[dataAt + 8 + data.size()] ^ 0x55);
        const QString path =
            test::writeFile(source(QStringLiteral("damaged-%1.png").arg(QString::fromLatin1(how))), png);
        QTemporaryDir out;
        const std::optional<ItemReport> streamed = cropInStrips(path, planOutput(path, out.path()), 0xFFFAFAFA,
                                                                out.path(), {}, TrimOptions(), CropMode::Write);
        QVERIFY2(streamed, "the strip path was not taken");
        // The whole reader must refuse the same file, and the strip report must carry its exact
        // message.
        const SourcePicture whole = readPicture(path);
        QVERIFY(!whole.ok());
        QCOMPARE(streamed->verdict, Verdict::ReadFailed);
        QCOMPARE(streamed->message, whole.message);
        QVERIFY(test::filesIn(out.path()).isEmpty());
    }

    // What the strip path leaves to the ordinary one: nothing is done and nothing written.
    void leftToWholePath_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TrimOptions>("options");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<QString>("convertArgs"); // made from rgb8.png with these
        // 220 x 150 is 33000 pixels: a threshold of 33001 leaves the picture to the whole path,
        // while 33000 takes it.
        QTest::newRow("under the threshold") << "rgb8.png" << tolerance(1.0) << qint64(220 * 150 + 1) << QString();
        QTest::newRow("at the threshold is taken") << "rgb8.png" << tolerance(1.0) << qint64(220 * 150) << QString();
        // The convert options are split on spaces and the last one, a format prefix, gets the path
        // appended.
        QTest::newRow("palette") << "palette.png" << tolerance(1.0) << qint64(1)
                                 << QStringLiteral(
                                        "-alpha off +dither -colors 16 -define png:exclude-chunks=all PNG8:");
        QTest::newRow("interlaced") << "interlaced.png" << tolerance(1.0) << qint64(1)
                                    << QStringLiteral("-interlace PNG -define png:exclude-chunks=all PNG24:");
        QTest::newRow("gamma chunk") << "gamma.png" << tolerance(1.0) << qint64(1)
                                     << QStringLiteral("-define png:include-chunk=gAMA PNG24:");
        // Options the strip path does not apply to a picture small enough to be read whole.
        TrimOptions dust = tolerance(1.0);
        dust.dust = TrimOptions::Dust::Isolated;
        QTest::newRow("dust on a picture that fits") << "rgb8.png" << dust << qint64(1) << QString();
        TrimOptions automatic;
        automatic.automatic = true;
        QTest::newRow("automatic preset on a picture that fits") << "rgb8.png" << automatic << qint64(1) << QString();
        // The bytes of rgb8.png under a .bmp name.
        QTest::newRow("not a PNG result") << "named.bmp" << tolerance(1.0) << qint64(1) << QString();
    }

    void leftToWholePath()
    {
        QFETCH(QString, file);
        QFETCH(TrimOptions, options);
        QFETCH(qint64, threshold);
        QFETCH(QString, convertArgs);
        const QString path = source(file);
        if (!convertArgs.isEmpty()) {
            QStringList args = convertArgs.split(u' ');
            args.last() += path;
            QVERIFY(runTool(QStringLiteral("convert"), QStringList{source(QStringLiteral("rgb8.png"))} + args));
        } else if (!QFileInfo::exists(path)) {
            QVERIFY(QFile::copy(source(QStringLiteral("rgb8.png")), path));
        }
        setStripThreshold(threshold);
        // Threshold 1 comes back whatever the row checks.
        const auto restore = qScopeGuard([] { setStripThreshold(1); });
        QTemporaryDir out;
        const std::optional<ItemReport> streamed =
            cropInStrips(path, planOutput(path, out.path()), 0xFFFAFAFA, out.path(), {}, options, CropMode::Write);
        // Only the row whose tag says "is taken" expects the strip path.
        const bool taken = QByteArray(QTest::currentDataTag()).contains("is taken");
        QCOMPARE(streamed.has_value(), taken);
        // takesStrips also says yes for the dust, automatic and not-a-PNG rows, which cropInStrips
        // then declines; it says no under the threshold and for palette, interlaced and gamma
        // sources.
        QCOMPARE(takesStrips(path), taken
                                        || (QByteArray(QTest::currentDataTag()).startsWith("dust")
                                            || QByteArray(QTest::currentDataTag()).startsWith("automatic")
                                            || QByteArray(QTest::currentDataTag()).startsWith("not a PNG")));
        // One result file when the strip path took it, none otherwise.
        QCOMPARE(test::filesIn(out.path()).size(), taken ? 1 : 0);
    }

    // A picture past the limit of what is read whole (400 megapixels) is trimmed in strips, not refused; options
    // that need it whole are then not applied, and the report says so.
    void pastTheWholeReadersLimit()
    {
        // 20480 x 20000 is 409,600,000 pixels, just past the whole reader's 400 megapixels.
        constexpr int Width = 20480, Height = 20000; // 409.6 megapixels of 8-bit grey
        const QRect content(5000, 9000, 1000, 100);
        const QString path = source(QStringLiteral("huge.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Bit depth 8 with the colour type byte left at 0, grey.
            QByteArray header(13, '\0');
            qToBigEndian<quint32>(Width, header.data());
            qToBigEndian<quint32>(Height, header.data() + 4);
            header[8] = 8;
            file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header));
            // Deflate at level 1, the fastest.
            z_stream z{};
            QCOMPARE(deflateInit(&z, 1), Z_OK);
            // A row is the filter byte followed by Width samples, white by default.
            QByteArray row(Width + 1, char(0xFF));
            row[0] = 0;
            QByteArray out(1 << 20, '\0');
            // The pass with y equal to Height feeds no input and only finishes the stream.
            for (int y = 0; y <= Height; ++y) {
                const bool last = y == Height;
                row.fill(char(0xFF));
                row[0] = 0;
                // Rows 9000 to 9099 get black at columns 5000 to 5999; the + 1 skips the filter
                // byte.
                if (content.contains(content.left(), y))
                    std::fill(row.begin() + 1 + content.left(), row.begin() + 1 + content.left() + content.width(), 0);
                z.next_in = reinterpret_cast<Bytef *>(row.data());
                z.avail_in = last ? 0 : uInt(row.size());
                int result = Z_OK;
                // Deflate output is drained through a 1 MiB buffer and each piece becomes an IDAT
                // chunk of its own; the loop goes on while the buffer came back full, or on the
                // last pass until the stream has ended.
                do {
                    z.next_out = reinterpret_cast<Bytef *>(out.data());
                    z.avail_out = uInt(out.size());
                    result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                    if (const qsizetype made = out.size() - qsizetype(z.avail_out); made > 0)
                        file.write(pngChunk("IDAT", out.left(made)));
                } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
            }
            deflateEnd(&z);
            file.write(pngChunk("IEND", {}));
        }
        const SourcePicture whole = readPicture(path);
        QCOMPARE(whole.status, SourcePicture::Status::TooLarge);

        QTemporaryDir out;
        TrimOptions dust;
        dust.dust = TrimOptions::Dust::Isolated;
        // Dry runs with default options and with dust; only the dust one must say that options
        // were not applied.
        for (const TrimOptions &options : {TrimOptions(), dust}) {
            const std::optional<ItemReport> streamed =
                cropInStrips(path, planOutput(path, out.path()), 0xFFFFFFFF, out.path(), {}, options, CropMode::DryRun);
            QVERIFY(streamed);
            QCOMPARE(streamed->verdict, Verdict::Written);
            QCOMPARE(streamed->sourceSize, QSize(Width, Height));
            QCOMPARE(streamed->kept, content);
            QCOMPARE(streamed->message.contains(QStringLiteral("were not applied")),
                     options.dust != TrimOptions::Dust::Off);
        }
        // The command line says it beside the result line.
        const test::CliResult cli =
            test::runCli({QStringLiteral("--dry-run"), QStringLiteral("--dust"), QStringLiteral("isolated"),
                          QStringLiteral("--output"), out.path(), path});
        QCOMPARE(cli.exitCode, 0);
        // The result line gives the kept rectangle as width x height + x + y.
        QVERIFY2(cli.out.join(u'\n').contains(QStringLiteral("1000x100+5000+9000 (dry run)")),
                 qPrintable(cli.out.join(u'\n')));
        QVERIFY2(
            cli.err.join(u'\n').contains(QStringLiteral("huge.png is too large to be held whole: dust, shading, "
                                                        "scanner edges and the automatic preset were not applied")),
            qPrintable(cli.err.join(u'\n')));
        const std::optional<ItemReport> written = cropInStrips(path, planOutput(path, out.path()), 0xFFFFFFFF,
                                                               out.path(), {}, TrimOptions(), CropMode::Write);
        QVERIFY(written);
        QCOMPARE(written->verdict, Verdict::Written);
        const QImage result = readPicture(out.filePath(QStringLiteral("huge.png"))).image;
        QCOMPARE(result.size(), content.size());
        // The result keeps 8-bit grey and is the black block alone.
        QCOMPARE(result.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < result.height(); ++y)
            QVERIFY(std::all_of(result.constScanLine(y), result.constScanLine(y) + result.width(),
                                [](uchar v) { return v == 0; }));
    }

    // trimora-cli with the threshold from its environment: the same lines and results as a run that reads every
    // picture whole, for a list whose next pictures the run would read ahead.
    void commandLineRun()
    {
        const QStringList sources{source(QStringLiteral("rgb8.png")), source(QStringLiteral("grey16.png")),
                                  source(QStringLiteral("rgba8-beige.png"))};
        QTemporaryDir strips, whole;
        // Sets the threshold through the environment, runs trimora-cli with one job, the automatic
        // colour and tolerance 5, then clears the variable.
        const auto run = [&](const QString &out, const QByteArray &threshold) {
            qputenv("TRIMORA_STRIP_PIXELS", threshold);
            const test::CliResult result =
                test::runCli(QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--color"),
                                         QStringLiteral("auto"), QStringLiteral("--tolerance"), QStringLiteral("5"),
                                         QStringLiteral("--output"), out}
                             + sources);
            qunsetenv("TRIMORA_STRIP_PIXELS");
            return result;
        };
        // A threshold of 1 takes every source through the strips; 1000000000 is far past their
        // 33000 pixels, so the second run reads them whole.
        const test::CliResult a = run(strips.path(), "1");
        const test::CliResult b = run(whole.path(), "1000000000");
        QCOMPARE(a.exitCode, 0);
        QCOMPARE(b.exitCode, 0);
        // The output folders are replaced by OUT so that the lines of the two runs compare.
        QCOMPARE(QStringList(a.out).replaceInStrings(strips.path(), QStringLiteral("OUT")),
                 QStringList(b.out).replaceInStrings(whole.path(), QStringLiteral("OUT")));
        QCOMPARE(test::filesIn(strips.path()), test::filesIn(whole.path()));
        QCOMPARE(test::filesIn(strips.path()).size(), 3);
        for (const QString &name : test::filesIn(strips.path())) {
            const QImage ours = readPicture(strips.filePath(name)).image;
            QVERIFY(!ours.isNull());
            QVERIFY2(ours == readPicture(whole.filePath(name)).image, qPrintable(name));
            // Written by the strips: zlib's data, never libdeflate's byte for byte.
            QVERIFY2(QFileInfo(strips.filePath(name)).size() != QFileInfo(whole.filePath(name)).size(),
                     qPrintable(name));
        }
    }

    // The whole job of an entry, as a run does it, goes through the strips and gives the same result.
    void cropPictureFileUsesStrips()
    {
        const QString path = source(QStringLiteral("rgba16.png"));
        QTemporaryDir strips, whole;
        // Threshold 1 from initTestCase, so this run goes through the strips.
        const ItemReport streamed = cropPictureFile(path, 0xFFFAFAFA, strips.path(), {}, tolerance(1.0));
        // 2^40 pixels, so the second run reads the picture whole.
        setStripThreshold(qint64(1) << 40);
        const ItemReport read = cropPictureFile(path, 0xFFFAFAFA, whole.path(), {}, tolerance(1.0));
        setStripThreshold(1);
        QCOMPARE(streamed.verdict, Verdict::Written);
        QCOMPARE(streamed.kept, read.kept);
        const QImage a = readPicture(strips.filePath(QStringLiteral("rgba16.png"))).image;
        QVERIFY(!a.isNull());
        QVERIFY(a == readPicture(whole.filePath(QStringLiteral("rgba16.png"))).image);
        // The strip path writes with zlib, the whole one with libdeflate: the files differ, the pixels do not.
        QVERIFY(QFileInfo(strips.filePath(QStringLiteral("rgba16.png"))).size()
                != QFileInfo(whole.filePath(QStringLiteral("rgba16.png"))).size());
    }
};

// No GUI application object: these cases use no widgets.
QTEST_GUILESS_MAIN(TestStrips)
#include "tst_strips.moc"
