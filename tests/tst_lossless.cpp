// JPEG results cut from the source's coded blocks, compared with what jpegtran -crop makes of the same source.
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "imageio/JpegLossless.h"
#include "imageio/PngCodec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "imageio/Exiv2Compat.h"

#include <exiv2/exiv2.hpp>

using namespace trimora;

namespace {

// A white picture with noisy content in `content`, so that every block inside it codes something different.
QImage noisyContent(QSize size, QRect content)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A fixed seed makes every call with the same arguments produce the same pixels, so each run
    // of a row codes an identical JPEG and a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x)
            image.setPixel(x, y, qRgb(40 + random.bounded(120), x % 200, 255 - y % 256));
    return image;
}

// Runs a program with `input` on its standard input and returns its standard output. It returns an
// empty array when the program cannot start or exits with a nonzero code, so callers treat empty
// as failure.
QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing the write channel gives the program end of file on its standard input; a filter such
    // as jpegtran or wrjpgcom would otherwise wait for more input until the timeout.
    process.closeWriteChannel();
    // Waits up to 60 seconds. The exit code read on the next line decides whether the output
    // counts.
    process.waitForFinished(60000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// The picture coded as a JPEG by an outside encoder: ImageMagick's convert (arguments before the output) or
// cjpeg (its arguments), from a PPM.
QByteArray outsideJpeg(const QImage &image, const QStringList &encoder, const QString &folder)
{
    // The PPM is written into the caller's temporary folder under one fixed name, so a second call
    // in the same folder overwrites it.
    const QString ppm = folder + QStringLiteral("/source.ppm");
    // Converted to 24-bit RGB first, so the PPM holds three 8-bit samples per pixel whatever
    // format the picture had.
    image.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
    // The first entry only selects the program; mid(1) drops it and passes the rest as options.
    // cjpeg takes the PPM as its last argument and writes the JPEG to standard output.
    if (encoder.first() == u"cjpeg")
        return run(QStringLiteral("cjpeg"), encoder.mid(1) + QStringList{ppm});
    // For convert the PPM comes first, then the options, then "jpeg:-", which asks for JPEG on
    // standard output.
    return run(QStringLiteral("convert"), QStringList{ppm} + encoder.mid(1) + QStringList{QStringLiteral("jpeg:-")});
}

// Crops `jpeg` with jpegtran, keeping all markers, and returns the cut or empty on failure. The
// geometry is WxH+X+Y, so QRect(32, 16, 80, 60) becomes "80x60+32+16".
QByteArray jpegtranCrop(const QByteArray &jpeg, const QRect &rect)
{
    return run(QStringLiteral("jpegtran"),
               {QStringLiteral("-copy"), QStringLiteral("all"), QStringLiteral("-crop"),
                QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y())},
               jpeg);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unopenable file and an empty one both give an empty array, and the tests read either as
    // "nothing written".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The restart interval a JPEG's DRI segment gives; 0 without one.
int restartInterval(const QByteArray &jpeg)
{
    // Looks for the first FF DD marker followed by the fixed segment length of 4. The two bytes
    // after that hold the interval, high byte first.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDD\x00\x04", 4));
    // Bytes 00 03 after the length give (0 << 8) | 3 = 3.
    return at < 0 ? 0 : (uchar(jpeg.at(at + 4)) << 8) | uchar(jpeg.at(at + 5));
}

// The pixels as libjpeg decodes them: the CMYK samples of a CMYK picture, the colour or grey ones otherwise.
QImage decoded(const QByteArray &jpeg)
{
    DecodedJpeg out = decodeJpeg(jpeg);
    // A CMYK source decodes to a non-null `cmyk` image. Comparing that, rather than a colour
    // conversion of it, compares the samples the JPEG actually holds.
    return out.cmyk.isNull() ? out.image : out.cmyk;
}

// What one trim run produced: its report, and the bytes of the file it wrote, empty when it wrote
// nothing.
struct Cut
{
    ItemReport report;
    QByteArray result;
};

// Writes `jpeg` to folder/name.jpg, trims it into folder/out with opaque white as the blank
// colour, and returns the report with the written bytes. If the source cannot be written in full,
// it returns an empty Cut whose result is empty.
Cut trimmed(const QString &folder, const QByteArray &jpeg, const TrimOptions &options, const QString &name)
{
    const QString source = folder + u'/' + name + QStringLiteral(".jpg");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return {};
    file.close();
    const QString out = folder + QStringLiteral("/out");
    // The output folder is shared by every call with the same folder, so names must differ between
    // calls whose results are read.
    QDir().mkpath(out);
    Cut cut;
    cut.report = cropPictureFile(source, 0xFFFFFFFF, out, {}, options);
    // The result is looked for under the source's own name in the output folder. It is empty if
    // the run wrote nothing there.
    cut.result = readFile(out + u'/' + name + QStringLiteral(".jpg"));
    return cut;
}

// Replaces the file's EXIF with a camera-like set and adds XMP and IPTC, so the tests can check
// which metadata a cut keeps, changes or drops. The file is rewritten in place.
void setCameraMetadata(const QString &file, int orientation, QSize storedSize)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
    image->readMetadata();
    // A fresh ExifData replaces whatever EXIF the encoder wrote, so only the fields set here are
    // present.
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Block 8";
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    // The pixel dimensions are given as stored, before any turn, matching the coded picture's
    // size.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(storedSize.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(storedSize.height());
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    // A small JPEG thumbnail is embedded so the tests can check that the cut result carries none.
    QImage(16, 8, QImage::Format_RGB32).save(&buffer, "JPEG");
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.creator"] = "Blocky";
    image->setXmpData(xmp);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = "blocks";
    image->setIptcData(iptc);
    image->writeMetadata();
}

} // namespace

// Qt Test runs each private slot. A slot with a matching _data slot runs once per row that the
// _data slot adds, and QFETCH reads that row's columns.
class LosslessTest : public QObject
{
    Q_OBJECT
private slots:
    void blocksCutLikeJpegtran_data();
    void blocksCutLikeJpegtran();
    void gridRuleInEveryOrientation_data();
    void gridRuleInEveryOrientation();
    void cutWithoutTheOptionOnlyOnTheGrid_data();
    void cutWithoutTheOptionOnlyOnTheGrid();
    void damagedDataRefused_data();
    void damagedDataRefused();
    void commandLineGivesBothRectangles();
    void blocksFindThePixelsContent_data();
    void blocksFindThePixelsContent();
    void blockPathReportsAsThePixelPath_data();
    void blockPathReportsAsThePixelPath();
    void pngReadsBackAsWritten_data();
    void pngReadsBackAsWritten();
    void pngResultsBitExact_data();
    void pngResultsBitExact();
    void damagedPngRefused_data();
    void damagedPngRefused();
};

void LosslessTest::blocksCutLikeJpegtran_data()
{
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("content");
    // `grid` is the coded block (MCU) size the encoder's sampling gives, the step a lossless cut's
    // left and top must fall on.
    QTest::addColumn<QSize>("grid");

    // 2x2 sampling gives 16x16 MCUs and 2x1 gives 16x8. 1x1 sampling, grey and CMYK give 8x8.
    const QStringList yuv420{"convert", "-sampling-factor", "2x2", "-quality", "90"};
    const QStringList yuv422{"convert", "-sampling-factor", "2x1", "-quality", "90"};
    const QStringList yuv444{"convert", "-sampling-factor", "1x1", "-quality", "92"};
    const QStringList grey{"cjpeg", "-grayscale", "-quality", "85"};
    const QStringList cmyk{"convert", "-colorspace", "CMYK", "-quality", "90"};
    const QStringList progressive{"cjpeg", "-progressive", "-sample", "2x2", "-quality", "80"};
    // "-restart 3B" puts a restart marker after every three MCUs, so the cut must rebuild the
    // restart intervals around the kept blocks.
    const QStringList restarts{"cjpeg", "-restart", "3B", "-sample", "2x1", "-quality", "88"};
    // 203 x 151 is a multiple of neither 8 nor 16, so the blocks on the right and bottom edges are
    // partial.
    const QSize odd(203, 151);
    // Left 37 and top 29 are off every grid. With 16x16 blocks the kept left becomes 32 and the
    // top 16; with 16x8 the top becomes 24. The right edge stays at 126 and the bottom at 89.
    const QRect inside(37, 29, 90, 61);
    QTest::newRow("4:2:0") << yuv420 << odd << inside << QSize(16, 16);
    QTest::newRow("4:2:2") << yuv422 << odd << inside << QSize(16, 8);
    QTest::newRow("4:4:4") << yuv444 << odd << inside << QSize(8, 8);
    QTest::newRow("grey") << grey << odd << inside << QSize(8, 8);
    QTest::newRow("CMYK") << cmyk << odd << inside << QSize(8, 8);
    QTest::newRow("progressive") << progressive << odd << inside << QSize(16, 16);
    QTest::newRow("restart interval") << restarts << odd << inside << QSize(16, 8);
    QTest::newRow("touching the left") << yuv420 << odd << QRect(0, 40, 70, 50) << QSize(16, 16);
    QTest::newRow("touching the top") << yuv422 << odd << QRect(50, 0, 70, 50) << QSize(16, 8);
    // Right edge 60 + 143 - 1 = 202, the last column of a 203-wide picture. The row below reaches
    // the last row in the same way: 60 + 91 - 1 = 150.
    QTest::newRow("touching the right") << yuv420 << odd << QRect(60, 45, 143, 50) << QSize(16, 16);
    QTest::newRow("touching the bottom") << progressive << odd << QRect(45, 60, 50, 91) << QSize(16, 16);
    // In 97 x 83 the content ends at column 96 and row 82, both in partial edge blocks.
    QTest::newRow("touching the right and bottom, odd")
        << restarts << QSize(97, 83) << QRect(21, 19, 76, 64) << QSize(16, 8);
    // Content fills the whole picture, so nothing can be trimmed and the kept rectangle starts at
    // 0, 0.
    QTest::newRow("no margin at all") << yuv420 << QSize(45, 37) << QRect(0, 0, 45, 37) << QSize(16, 16);
    // With 8x8 blocks a single pixel at 30, 33 gives a kept left of 24 and a top of 32, so the
    // result is at least 7 x 2 pixels, more where the decode spreads the pixel.
    QTest::newRow("one pixel of content") << grey << QSize(61, 59) << QRect(30, 33, 1, 1) << QSize(8, 8);
}

void LosslessTest::blocksCutLikeJpegtran()
{
    QFETCH(QStringList, encoder);
    QFETCH(QSize, size);
    QFETCH(QRect, content);
    QFETCH(QSize, grid);

    QTemporaryDir dir;
    const QByteArray source = outsideJpeg(noisyContent(size, content), encoder, dir.path());
    QVERIFY2(!source.isEmpty(), qPrintable(encoder.first() + QStringLiteral(" made no JPEG")));
    TrimOptions lossless;
    lossless.losslessJpeg = true;
    const Cut cut = trimmed(dir.path(), source, lossless, QStringLiteral("p"));
    QCOMPARE(cut.report.verdict, Verdict::Written);

    // The exact rectangle is the one the ordinary trim finds in the decoded source.
    const SourcePicture picture = readPictureData(source, QStringLiteral("p"));
    // JPEG coding spreads the content's edges into nearby margin pixels, so the trim of the
    // decoded source can be larger than `content`. Hence the check below is containment, not
    // equality.
    const QRect exact = trimPicture(picture.image, 0xFFFFFFFF).kept;
    QCOMPARE(cut.report.exact, exact);
    QVERIFY(exact.contains(content));
    // Left and top on the grid, at most a block further out; right and bottom exact.
    const QRect kept = cut.report.kept;
    QCOMPARE(kept.x() % grid.width(), 0);
    QCOMPARE(kept.y() % grid.height(), 0);
    // Left and top move out to the block before, never by a whole block or more. An exact left of
    // 37 on a 16 grid gives 32, a difference of 5.
    QVERIFY(exact.x() - kept.x() < grid.width());
    QVERIFY(exact.y() - kept.y() < grid.height());
    // Only left and top are rounded: the right and bottom edges of a lossless cut may end inside a
    // block, as jpegtran's may.
    QCOMPARE(kept.right(), exact.right());
    QCOMPARE(kept.bottom(), exact.bottom());
    QCOMPARE(cut.report.resultSize, kept.size());

    // Pixel for pixel what jpegtran's cut decodes to, coded the same way as the source.
    const QByteArray reference = jpegtranCrop(source, kept);
    QVERIFY(!reference.isEmpty());
    const QImage ours = decoded(cut.result);
    QCOMPARE(ours.size(), kept.size());
    QCOMPARE(ours, decoded(reference));
    const DecodedJpeg from = decodeJpeg(source);
    const DecodedJpeg to = decodeJpeg(cut.result);
    // Colour model, progressive coding, sampling factors and tables must all match the source's,
    // so the result is the same coded data rather than a fresh encode.
    QCOMPARE(to.layout->model, from.layout->model);
    QCOMPARE(to.layout->progressive, from.layout->progressive);
    QCOMPARE(to.layout->hSampling, from.layout->hSampling);
    QCOMPARE(to.layout->vSampling, from.layout->vSampling);
    QCOMPARE(to.layout->tables, from.layout->tables);
    QCOMPARE(restartInterval(cut.result), restartInterval(source));
}

void LosslessTest::gridRuleInEveryOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<QSize>("grid");
    // Eight EXIF orientations, each with 8x8 and 16x8 blocks, give 16 rows.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("%d, 4:4:4", orientation) << orientation << QStringList{"cjpeg", "-sample", "1x1"} << QSize(8, 8);
        QTest::addRow("%d, 4:2:2", orientation)
            << orientation << QStringList{"cjpeg", "-sample", "2x1"} << QSize(16, 8);
    }
}

// The cut is made in the stored pixels, which keep their orientation; the report speaks of the upright picture.
void LosslessTest::gridRuleInEveryOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QStringList, encoder);
    QFETCH(QSize, grid);

    QTemporaryDir dir;
    const QSize stored(117, 90);
    // Content 27..87 by 21..65 lies off both grids on every side of the 117 x 90 stored picture.
    const QByteArray plain = outsideJpeg(noisyContent(stored, QRect(27, 21, 61, 45)), encoder, dir.path());
    QVERIFY(!plain.isEmpty());
    const QString withExif = dir.filePath(QStringLiteral("exif.jpg"));
    QFile file(withExif);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(plain) == plain.size());
    file.close();
    // The orientation tag goes into the file after encoding, so the coded pixels stay as stored
    // and only readers that honour the tag turn them.
    setCameraMetadata(withExif, orientation, stored);
    const QByteArray source = readFile(withExif);

    TrimOptions lossless;
    lossless.losslessJpeg = true;
    const Cut cut = trimmed(dir.path(), source, lossless, QStringLiteral("o"));
    QCOMPARE(cut.report.verdict, Verdict::Written);
    const SourcePicture upright = readPictureData(source, QStringLiteral("o"));
    // readPictureData returns the picture turned upright, so this trim and the report both speak
    // of upright coordinates.
    QCOMPARE(cut.report.exact, trimPicture(upright.image, 0xFFFFFFFF).kept);
    QVERIFY(cut.report.kept.contains(cut.report.exact));

    // In stored pixels: left and top on the grid, right and bottom exact.
    const QRect storedKept = orientedRect(cut.report.kept, upright.image.size(),
                                          orientation == 6   ? 8
                                          : orientation == 8 ? 6
                                                             : orientation);
    const QRect storedExact = orientedRect(cut.report.exact, upright.image.size(),
                                           orientation == 6   ? 8
                                           : orientation == 8 ? 6
                                                              : orientation);
    // The grid rule holds in stored pixels. After a turn the rounded edges in the upright report
    // can be its right or bottom.
    QCOMPARE(storedKept.x() % grid.width(), 0);
    QCOMPARE(storedKept.y() % grid.height(), 0);
    QCOMPARE(storedKept.right(), storedExact.right());
    QCOMPARE(storedKept.bottom(), storedExact.bottom());
    // jpegtran cuts stored pixels, so it is handed the stored rectangle.
    QCOMPARE(decoded(cut.result), decoded(jpegtranCrop(source, storedKept)));

    // The result keeps its orientation: read upright, it is the part of the source the report names (4:4:4
    // decodes block by block, so the cut changes no pixel).
    const SourcePicture result = readPictureData(cut.result, QStringLiteral("r"));
    // The result, read upright, has the report's kept size, which shows the result keeps the
    // source's orientation tag rather than being turned.
    QCOMPARE(result.image.size(), cut.report.kept.size());
    if (grid == QSize(8, 8))
        QCOMPARE(result.image, upright.image.copy(cut.report.kept));

    // EXIF: the orientation kept, the stored size of the cut, no thumbnail; XMP and IPTC carried.
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(cut.result.constData()),
                                           size_t(cut.result.size()));
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    // The orientation tag must be the one written into the source.
    QCOMPARE(int(exiv2Integer(*exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")))), orientation);
    // The pixel dimensions must describe the cut in stored terms, so for the quarter turns the
    // width and height swap relative to the report.
    QCOMPARE(int(exiv2Integer(*exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")))), storedKept.width());
    QCOMPARE(int(exiv2Integer(*exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")))), storedKept.height());
    // The source's thumbnail showed the whole picture, so the result must carry none.
    QVERIFY(exiv2Bytes(Exiv2::ExifThumbC(exif).copy()).isEmpty());
    QCOMPARE(QString::fromStdString(image->xmpData()["Xmp.dc.creator"].toString()), QStringLiteral("Blocky"));
    QCOMPARE(QString::fromStdString(image->iptcData()["Iptc.Application2.Keywords"].toString()),
             QStringLiteral("blocks"));
}

void LosslessTest::cutWithoutTheOptionOnlyOnTheGrid_data()
{
    QTest::addColumn<QRect>("content");
    QTest::addColumn<bool>("cut");
    // 4:4:4 at quality 100: a white block decodes to white, so the content's blocks are the exact rectangle.
    QTest::newRow("starts on the grid") << QRect(16, 24, 50, 37) << true;
    QTest::newRow("at the corner") << QRect(0, 0, 50, 37) << true;
    // Left 20 is 4 past a block edge and top 26 is 2 past one, so these contents cannot be cut
    // from the blocks.
    QTest::newRow("left off the grid") << QRect(20, 24, 50, 37) << false;
    QTest::newRow("top off the grid") << QRect(16, 26, 50, 37) << false;
}

void LosslessTest::cutWithoutTheOptionOnlyOnTheGrid()
{
    QFETCH(QRect, content);
    QFETCH(bool, cut);

    QTemporaryDir dir;
    // A Display P3 ICC profile is written to a file so cjpeg can embed it. The result is then
    // checked for keeping it.
    const QString icc = dir.filePath(QStringLiteral("profile.icc"));
    QFile profile(icc);
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    profile.close();
    // The source is cjpeg's JPEG piped through wrjpgcom, which adds a comment marker. The inner
    // call runs first and its bytes become wrjpgcom's input.
    const QByteArray source =
        run(QStringLiteral("wrjpgcom"), {QStringLiteral("-comment"), QStringLiteral("kept as it was")},
            outsideJpeg(noisyContent(QSize(99, 77), content),
                        {"cjpeg", "-sample", "1x1", "-quality", "100", "-icc", icc}, dir.path()));
    QVERIFY(!source.isEmpty());
    TrimOptions tolerant; // quality 100 still leaves an error of a level or two beside the content
    tolerant.tolerancePercent = 3;
    // losslessJpeg is left unset: the run may cut from the blocks only when the content already
    // lies on the grid.
    const Cut result = trimmed(dir.path(), source, tolerant, QStringLiteral("g"));
    QCOMPARE(result.report.verdict, Verdict::Written);
    QCOMPARE(result.report.kept, content);
    // A valid `exact` appears only in the on-grid rows, the rows whose result is compared with
    // jpegtran's cut below.
    QCOMPARE(result.report.exact.isValid(), cut);
    if (cut) {
        QCOMPARE(decoded(result.result), decoded(jpegtranCrop(source, content)));
        // The comment and the ICC profile of the source must come through the block cut.
        QVERIFY(result.result.contains("kept as it was"));
        QCOMPARE(decodeJpeg(result.result).layout->iccProfile, decodeJpeg(source).layout->iccProfile);
        // Ensures the source really has a profile, so the equality above does not just compare two
        // empty profiles.
        QVERIFY(!decodeJpeg(source).layout->iccProfile.isEmpty());
    }
}

void LosslessTest::damagedDataRefused_data()
{
    QTest::addColumn<int>("damage"); // 0 cut off, 1 scan data overwritten, 2 no picture at all
    QTest::newRow("cut off") << 0;
    QTest::newRow("scan data overwritten") << 1;
    QTest::newRow("no JPEG") << 2;
}

void LosslessTest::damagedDataRefused()
{
    QFETCH(int, damage);
    QTemporaryDir dir;
    QByteArray jpeg =
        outsideJpeg(noisyContent(QSize(96, 64), QRect(10, 10, 70, 40)), {"cjpeg", "-sample", "2x2"}, dir.path());
    QVERIFY(!jpeg.isEmpty());
    // Cutting the file to two thirds removes the end of the scan and the end-of-image marker.
    if (damage == 0)
        jpeg.truncate(jpeg.size() * 2 / 3);
    else if (damage == 1)
        for (qsizetype i = jpeg.size() / 2; i < jpeg.size() / 2 + 24; i += 2)
            jpeg[i] = char(0xFF), jpeg[i + 1] = char(0xD3); // restart markers where none belong
    else
        jpeg = QByteArray("this is no JPEG at all");

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // A 32 x 32 cut from the start must fail on each damage and explain why.
    QVERIFY(!cutJpegBlocks(jpeg, QRect(0, 0, 32, 32), {}, &buffer, &error));
    QVERIFY(!error.isEmpty());

    // Through a run: nothing is written, and the reason is given.
    TrimOptions lossless;
    lossless.losslessJpeg = true;
    const Cut cut = trimmed(dir.path(), jpeg, lossless, QStringLiteral("d"));
    // Through a whole run the same damage must fail the item, leave no output file and give a
    // message.
    QVERIFY(cut.report.failed());
    QVERIFY(cut.result.isEmpty());
    QVERIFY(!cut.report.message.isEmpty());
}

// trimora-cli --lossless-jpeg: the result line gives the rectangle kept, the report that and the exact one.
void LosslessTest::commandLineGivesBothRectangles()
{
    QTemporaryDir dir;
    const QByteArray jpeg =
        outsideJpeg(noisyContent(QSize(203, 151), QRect(37, 29, 90, 61)), {"cjpeg", "-sample", "2x2"}, dir.path());
    const QString source = dir.filePath(QStringLiteral("c.jpg"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    const QRect exact = trimPicture(readPictureData(jpeg, QStringLiteral("c")).image, 0xFFFFFFFF).kept;
    // Rounds the exact left and top down to the 16-pixel blocks of 2x2 sampling and keeps the
    // exact right and bottom. An exact left of 37 becomes 32, and the width grows by 5.
    const QRect kept(exact.x() / 16 * 16, exact.y() / 16 * 16, exact.right() + 1 - exact.x() / 16 * 16,
                     exact.bottom() + 1 - exact.y() / 16 * 16);
    // If the exact rectangle already lay on the grid, the test could not tell the two rectangles
    // apart.
    QVERIFY(kept != exact);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    // A dry run writes nothing; its standard output must name the kept rectangle in the WxH+X+Y
    // form, set between spaces.
    const QByteArray line =
        run(QStringLiteral(TRIMORA_CLI_PATH),
            {QStringLiteral("--lossless-jpeg"), QStringLiteral("--dry-run"), QStringLiteral("--output"), out, source});
    QVERIFY2(line.contains(QStringLiteral(" %1x%2+%3+%4 ")
                               .arg(kept.width())
                               .arg(kept.height())
                               .arg(kept.x())
                               .arg(kept.y())
                               .toLatin1()),
             line.constData());

    // "--report -" sends the JSON report to standard output. This run is not a dry run, so it also
    // writes out/c.jpg, which is checked last.
    const QByteArray report =
        run(QStringLiteral(TRIMORA_CLI_PATH), {QStringLiteral("--lossless-jpeg"), QStringLiteral("--report"),
                                               QStringLiteral("-"), QStringLiteral("--output"), out, source});
    const QJsonObject fields = QJsonDocument::fromJson(report).object();
    // Reads a rectangle object with x, y, width and height. A missing key reads as 0, so a missing
    // rectangle fails the comparisons.
    const auto rect = [&](const char *key) {
        const QJsonObject r = fields.value(QLatin1String(key)).toObject();
        return QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(), r.value("height").toInt());
    };
    QCOMPARE(rect("kept"), kept);
    QCOMPARE(rect("exact"), exact);
    QCOMPARE(fields.value("result_width").toInt(), kept.width());
    QCOMPARE(decoded(readFile(out + QStringLiteral("/c.jpg"))), decoded(jpegtranCrop(jpeg, kept)));
}

namespace {

// Pictures whose content meets the block grid, the picture's edges and the decoder's rounding in different ways.
QImage testPicture(const QString &kind, QSize size, QRgb background)
{
    // The noisy content, half the picture's size from 37, 29. White can appear only in the margin,
    // so swapping it for `background` puts the content on that colour.
    if (kind == u"noisy") {
        QImage image = noisyContent(size, QRect(37, 29, size.width() / 2, size.height() / 2));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (image.pixel(x, y) == 0xFFFFFFFF)
                    image.setPixel(x, y, background);
        return image;
    }
    // Kinds not named below, such as "blank", come out as nothing but the background.
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    if (kind == u"on the grid") {
        // Solid content filling whole 16-pixel cells, and one touching the right and bottom edges.
        painter.fillRect(QRect(32, 16, 48, 32), QColor(120, 20, 30));
        painter.fillRect(QRect(96, 64, size.width() - 96, size.height() - 64), QColor(10, 90, 200));
    } else if (kind == u"thin lines") {
        // One-pixel lines: the coded blocks ring around them, the margin beside them holds near-white pixels.
        painter.setPen(QColor(0, 0, 0));
        painter.drawLine(41, 35, 41, size.height() - 30);
        painter.drawLine(41, 35, size.width() - 22, 35);
        painter.setPen(QColor(200, 30, 30));
        painter.drawLine(60, size.height() - 19, size.width() - 9, size.height() - 19);
    } else if (kind == u"lines on cell edges") {
        // Each outermost line on the far side of its cell from the margin: the first or last line of a block row
        // or column, where a band decoded without the next cells' context differs.
        painter.setPen(QColor(30, 30, 160));
        // Column 31 and row 47 are the last of their cells, column 144 and row 112 the first of
        // theirs.
        painter.drawLine(31, 47, 144, 47);
        painter.drawLine(31, 112, 144, 112);
        painter.drawLine(31, 47, 31, 112);
        painter.drawLine(144, 47, 144, 112);
    } else if (kind == u"texture beside colour") {
        // Above and left of a strong colour that starts on a cell's edge, cells whose faint texture the blocks
        // cannot prove blank but whose pixels are within a tolerance: the colour bleeds only into the last line
        // of the blank cells beside it, which must still be found.
        QRandomGenerator random(5);
        // Texture over 16..55 by 16..31 and 16..31 by 48..107.
        for (const QRect &area : {QRect(16, 16, 40, 16), QRect(16, 48, 16, 60)})
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    // d runs from -3 to 3. Red moves by d and green by -d, so each pixel is at
                    // most three levels off the background.
                    const int d = int(random.bounded(7)) - 3;
                    image.setPixel(x, y,
                                   qRgb(std::clamp(qRed(background) + d, 0, 255),
                                        std::clamp(qGreen(background) - d, 0, 255), qBlue(background)));
                }
        // 96, 32 and 48, 80 are multiples of 16, so each colour starts on a cell's edge.
        painter.fillRect(QRect(96, 32, 64, 40), QColor(230, 0, 40));
        painter.fillRect(QRect(48, 80, 40, 30), QColor(0, 40, 230));
    } else if (kind == u"faint") {
        // Content a few levels off the blank colour: content exactly, margin with a tolerance.
        painter.fillRect(QRect(20, 18, 70, 50), QColor(248, 250, 246));
        painter.fillRect(QRect(110, 60, 40, 40), QColor(225, 232, 240));
    } else if (kind == u"at the edges") {
        // A strip three pixels wide against the left edge, and a 2 x 9 patch in the bottom right
        // corner, both reaching the picture's border.
        painter.fillRect(QRect(0, 7, 3, 20), QColor(0, 0, 0));
        painter.fillRect(QRect(size.width() - 2, size.height() - 9, 2, 9), QColor(0, 120, 0));
    }
    return image;
}

// The content the exact pixel trim finds in a JPEG's decoded pixels (stored, not turned), and what the blocks
// give for the same blank colour and tolerance.
std::optional<QRect> pixelContent(const QByteArray &jpeg, QRgb blank, const TrimOptions &options)
{
    // Decodes the whole picture without turning it and runs the exact pixel search on it. That is
    // the reference the block path must match; no content gives nullopt.
    const ContentBounds bounds = findContentBounds(decodeJpeg(jpeg).image, blank, options);
    return bounds.hasContent ? std::optional<QRect>(bounds.rect) : std::nullopt;
}

// A photo-like picture: smooth random shapes (noise enlarged smoothly) with a little grain, as a camera's.
QImage photoLike(QSize size)
{
    // A coarse grid of random colours, one per 12 pixels plus two. For 301 x 203 that is 27 x 18.
    QImage coarse(size.width() / 12 + 2, size.height() / 12 + 2, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < coarse.height(); ++y)
        for (int x = 0; x < coarse.width(); ++x)
            coarse.setPixel(x, y, random.generate() | 0xFF000000);
    // Smooth scaling turns the coarse grid into gradients, shapes without sharp edges as in a
    // photograph.
    QImage image = coarse.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Grain of -2 to 2 is added equally to each channel, clamped to 0..255.
            const int grain = int(random.bounded(5)) - 2;
            image.setPixel(x, y,
                           qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                                std::clamp(qBlue(p) + grain, 0, 255)));
        }
    return image;
}

// A 37 x 23 indexed picture using every colour of a table with `colours` entries. With
// `transparent`, each entry whose index is a multiple of 3 has alpha equal to its index, so entry
// 0 is fully transparent.
QImage withPalette(int colours, bool transparent)
{
    QImage image(37, 23, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table << qRgba(i * 7 & 255, 255 - i, i * 3 & 255, transparent && i % 3 == 0 ? i % 256 : 255);
    image.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x * 5 + y * 3) % colours));
    return image;
}

// Encodes `image` as PNG with the program's own encoder or with Qt's writer, and returns empty if
// encoding fails.
QByteArray encodedWith(const QImage &image, bool ours)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (ours)
        return encodePng(image, &buffer, &error) ? bytes : QByteArray();
    QImageWriter writer(&buffer, "png");
    writer.setQuality(50); // zlib level 4, as results were written before
    return writer.write(image) ? bytes : QByteArray();
}

QImage readBack(const QByteArray &png)
{
    QImage image;
    // A failed load leaves a null image, which the callers check.
    image.loadFromData(png, "PNG");
    return image;
}

} // namespace

void LosslessTest::blocksFindThePixelsContent_data()
{
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("blank");

    // Nine codings: three samplings, grey, CMYK, RGB coded without colour conversion, progressive,
    // a low quality and 4:1:1 with restarts every two MCUs.
    const QList<std::pair<const char *, QStringList>> encoders{
        {"4:2:0", {"convert", "-sampling-factor", "2x2", "-quality", "90"}},
        {"4:2:2", {"convert", "-sampling-factor", "2x1", "-quality", "85"}},
        {"4:4:4", {"cjpeg", "-sample", "1x1", "-quality", "95"}},
        {"grey", {"cjpeg", "-grayscale", "-quality", "85"}},
        {"CMYK", {"convert", "-colorspace", "CMYK", "-quality", "90"}},
        {"RGB coded", {"cjpeg", "-rgb", "-quality", "90"}},
        {"progressive", {"cjpeg", "-progressive", "-sample", "2x2", "-quality", "80"}},
        {"4:2:0 at quality 30", {"cjpeg", "-sample", "2x2", "-quality", "30"}},
        {"4:1:1 restarts", {"cjpeg", "-sample", "4x1", "-restart", "2B", "-quality", "75"}},
    };
    const QStringList kinds{"noisy", "on the grid",  "thin lines", "lines on cell edges",
                            "faint", "at the edges", "blank",      "texture beside colour"};
    // Nine codings by eight kinds give 72 rows, all 203 x 151 on white, before the three rows
    // below.
    for (const auto &[name, encoder] : encoders)
        for (const QString &kind : kinds)
            QTest::addRow("%s, %s", name, qPrintable(kind)) << encoder << kind << QSize(203, 151) << QRgb(0xFFFFFFFF);
    QTest::newRow("4:2:0, noisy on a tint")
        << encoders[0].second << QStringLiteral("noisy") << QSize(203, 151) << qRgb(200, 220, 255);
    QTest::newRow("grey, lines on grey") << encoders[3].second << QStringLiteral("thin lines") << QSize(150, 97)
                                         << qRgb(128, 128, 128);
    // 640 x 480 with the noisy content a quarter of the area: wide margins that should not need
    // decoding.
    QTest::newRow("4:2:0, large margins")
        << encoders[0].second << QStringLiteral("noisy") << QSize(640, 480) << QRgb(0xFFFFFFFF);
}

// The content found from the coded blocks is the one the pixel trim finds, to the pixel, for every tolerance.
void LosslessTest::blocksFindThePixelsContent()
{
    QFETCH(QStringList, encoder);
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(QRgb, blank);

    QTemporaryDir dir;
    const QByteArray jpeg = outsideJpeg(testPicture(kind, size, blank), encoder, dir.path());
    QVERIFY2(!jpeg.isEmpty(), qPrintable(encoder.first() + QStringLiteral(" made no JPEG")));
    qint64 provenAtSomeTolerance = 0;
    // Tolerance 0 needs exact blank pixels, and the larger tolerances let more of the near-blank
    // margin count as blank.
    for (const double tolerance : {0.0, 1.0, 4.0, 12.0}) {
        TrimOptions options;
        options.tolerancePercent = tolerance;
        options.toleranceToMargin = false; // the threshold as given, for the blocks and the pixels alike
        // A fresh reader for each tolerance, so the counts read after findContent belong to this
        // tolerance alone.
        JpegBlocks blocks(jpeg);
        QVERIFY(blocks.readBlocks());
        const std::optional<QRect> found =
            blocks.findContent(blank, options.threshold(), [&](const QImage &pixels) -> std::optional<QRect> {
                const ContentBounds bounds = findContentBounds(pixels, blank, options);
                return bounds.hasContent ? std::optional<QRect>(bounds.rect) : std::nullopt;
            });
        QVERIFY(blocks.ok());
        const std::optional<QRect> expected = pixelContent(jpeg, blank, options);
        // On a mismatch both rectangles are printed, with -1 for each field of a result that found
        // no content.
        QVERIFY2(found == expected, qPrintable(QStringLiteral("tolerance %1: blocks %2 %3 %4 %5, pixels %6 %7 %8 %9")
                                                   .arg(tolerance)
                                                   .arg(found ? found->x() : -1)
                                                   .arg(found ? found->y() : -1)
                                                   .arg(found ? found->width() : -1)
                                                   .arg(found ? found->height() : -1)
                                                   .arg(expected ? expected->x() : -1)
                                                   .arg(expected ? expected->y() : -1)
                                                   .arg(expected ? expected->width() : -1)
                                                   .arg(expected ? expected->height() : -1)));
        // Only the largest count is kept: some tolerances may prove no cell blank, but one of them
        // must.
        provenAtSomeTolerance = std::max(provenAtSomeTolerance, blocks.provenBlankCells());
        if (size == QSize(640, 480) && tolerance == 0)
            // Wide white margins are proven blank from their coefficients, not decoded.
            QVERIFY(blocks.decodedPixels() < qint64(size.width()) * size.height() / 2);
    }
    // Some of the margin was proven blank (at the latest with the largest tolerance), or the path would be no
    // faster than decoding.
    QVERIFY(provenAtSomeTolerance > 0);
}

void LosslessTest::blockPathReportsAsThePixelPath_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("edges");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("kind");
    const QStringList yuv420{"cjpeg", "-sample", "2x2", "-quality", "85"};
    const QStringList yuv422{"cjpeg", "-sample", "2x1", "-quality", "90"};
    // The eight orientation rows alternate codings: odd orientations use 4:2:0, even ones 4:2:2.
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation << (orientation % 2 ? yuv420 : yuv422) << 0
                                                     << int(TrimOptions::AllEdges) << 0.0 << QStringLiteral("noisy");
    QTest::newRow("margin, turned") << 6 << yuv420 << 5 << int(TrimOptions::AllEdges) << 2.0
                                    << QStringLiteral("thin lines");
    // Only the right and bottom edges are trimmed, under a mirroring, so the upright edges kept
    // map to other stored edges.
    QTest::newRow("top and left kept, mirrored")
        << 2 << yuv422 << 0 << int(TrimOptions::Right | TrimOptions::Bottom) << 0.0 << QStringLiteral("on the grid");
    // Blank pictures check that both paths agree on the all-blank case, with and without a margin
    // or tolerance.
    QTest::newRow("all blank") << 1 << yuv420 << 0 << int(TrimOptions::AllEdges) << 0.0 << QStringLiteral("blank");
    QTest::newRow("all blank, turned") << 8 << yuv422 << 3 << int(TrimOptions::AllEdges) << 4.0
                                       << QStringLiteral("blank");
}

// A run that finds the content from the blocks reports and writes what the one that decodes the picture does.
void LosslessTest::blockPathReportsAsThePixelPath()
{
    QFETCH(int, orientation);
    QFETCH(QStringList, encoder);
    QFETCH(int, margin);
    QFETCH(int, edges);
    QFETCH(double, tolerance);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    // 157 x 109 is a multiple of neither block size, so every orientation meets partial edge
    // blocks.
    const QSize stored(157, 109);
    const QByteArray plain = outsideJpeg(testPicture(kind, stored, 0xFFFFFFFF), encoder, dir.path());
    QVERIFY(!plain.isEmpty());
    const QString source = dir.filePath(QStringLiteral("turned.jpg"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(plain) == plain.size());
    file.close();
    setCameraMetadata(source, orientation, stored);

    TrimOptions options;
    options.losslessJpeg = true;
    options.margin = margin;
    options.edges = edges;
    options.tolerancePercent = tolerance;
    options.toleranceToMargin = false; // a threshold the blocks can prove without the decoded margin
    // Separate output folders let the two paths write files of the same name, which are compared
    // byte for byte at the end.
    const QString fromBlocks = dir.filePath(QStringLiteral("blocks"));
    const QString fromPixels = dir.filePath(QStringLiteral("pixels"));
    QDir().mkpath(fromBlocks);
    QDir().mkpath(fromPixels);
    // The dry run and the writing run must both give the same report on each path.
    for (const CropMode mode : {CropMode::DryRun, CropMode::Write}) {
        // An empty optional from the block path would mean it declined the file; the test requires
        // it to handle every row.
        const std::optional<ItemReport> blocks = cropJpegFromBlocks(source, 0xFFFFFFFF, fromBlocks, {}, options, mode);
        QVERIFY(blocks.has_value());
        const ItemReport pixels =
            cropLoadedPicture(readPicture(source), source, 0xFFFFFFFF, fromPixels, {}, options, mode);
        QCOMPARE(blocks->verdict, pixels.verdict);
        QCOMPARE(blocks->sourceSize, pixels.sourceSize);
        QCOMPARE(blocks->kept, pixels.kept);
        QCOMPARE(blocks->exact, pixels.exact);
        QCOMPARE(blocks->resultSize, pixels.resultSize);
        QCOMPARE(blocks->allBlank, pixels.allBlank);
        // Only the "blank" kind may be reported as all blank.
        QCOMPARE(blocks->allBlank, kind == u"blank");
    }
    const QByteArray written = readFile(fromBlocks + QStringLiteral("/turned.jpg"));
    QVERIFY(!written.isEmpty());
    // Both paths must write the very same bytes, metadata included.
    QCOMPARE(written, readFile(fromPixels + QStringLiteral("/turned.jpg")));
}

void LosslessTest::pngReadsBackAsWritten_data()
{
    QTest::addColumn<QImage>("image");
    const QImage photo = photoLike(QSize(301, 203));
    // A small crop carrying text keys, one with characters outside Latin-1, and different
    // horizontal and vertical resolutions.
    QImage text = photo.copy(0, 0, 40, 30);
    text.setText(QStringLiteral("Title"), QStringLiteral("Margins"));
    text.setText(QStringLiteral("Author"), QStringLiteral("Zoë Ødegård 東京"));
    text.setDotsPerMeterX(11811);
    text.setDotsPerMeterY(5906);
    QImage profiled = photo.copy(0, 0, 30, 20);
    profiled.setColorSpace(QColorSpace::DisplayP3);
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); x += 3)
            alpha.setPixel(x, y, qRgba(x & 255, y & 255, 9, (x + y) & 255));
    QImage grey16(53, 31, QImage::Format_Grayscale16);
    for (int y = 0; y < grey16.height(); ++y)
        for (int x = 0; x < grey16.width(); ++x)
            reinterpret_cast<quint16 *>(grey16.scanLine(y))[x] = quint16(x * 1237 + y * 311);
    QImage mono(45, 17, QImage::Format_Mono);
    mono.fill(0);
    // The mono picture is all 0 except a diagonal of 17 pixels at (2i, i).
    for (int i = 0; i < 17; ++i)
        mono.setPixel(i * 2, i, 1);

    QTest::newRow("RGB, photo-like") << photo;
    QTest::newRow("RGB with text, both resolutions") << text;
    QTest::newRow("ICC profile") << profiled;
    QTest::newRow("alpha") << alpha;
    QTest::newRow("alpha premultiplied") << alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("grey 8") << photo.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey 16") << grey16;
    QTest::newRow("RGBA 16") << alpha.convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("RGB 16") << photo.convertToFormat(QImage::Format_RGBX64);
    QTest::newRow("mono") << mono;
    QTest::newRow("palette of 2") << withPalette(2, false);
    QTest::newRow("palette of 4") << withPalette(4, false);
    QTest::newRow("palette of 16, transparent") << withPalette(16, true);
    QTest::newRow("palette of 200, transparent") << withPalette(200, true);
    // A 1 x 1 picture tests rows and filtering at their smallest.
    QTest::newRow("one pixel") << photo.copy(5, 5, 1, 1);
}

// Our encoder's PNG reads back as the picture Qt's own writer would have stored. (Its size against zlib's is
// measured on photographs by bench/compare-peers.)
void LosslessTest::pngReadsBackAsWritten()
{
    QFETCH(QImage, image);
    const QByteArray ours = encodedWith(image, true);
    const QByteArray qts = encodedWith(image, false);
    QVERIFY(!ours.isEmpty() && !qts.isEmpty());
    const QImage mine = readBack(ours);
    const QImage reference = readBack(qts);
    QVERIFY(!mine.isNull());
    // Qt's reader chooses the format from the PNG's colour type and depth, so equal formats mean
    // our encoder chose the same type and depth as Qt's writer.
    QCOMPARE(mine.format(), reference.format());
    QCOMPARE(mine, reference);
    QCOMPARE(mine.textKeys(), reference.textKeys());
    for (const QString &key : reference.textKeys())
        QCOMPARE(mine.text(key), reference.text(key));
    QCOMPARE(mine.dotsPerMeterX(), reference.dotsPerMeterX());
    QCOMPARE(mine.dotsPerMeterY(), reference.dotsPerMeterY());
    QCOMPARE(mine.colorSpace(), reference.colorSpace());
    // An outside decoder that checks every CRC and the adler32 accepts it.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.png")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ours) == ours.size());
    file.close();
    // Python with PIL verifies the file and then fully loads it. Either step failing gives a
    // nonzero exit, hence empty output and a failed check.
    QVERIFY(!run(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).verify()\n"
                                 "im = Image.open(sys.argv[1]); im.load(); print(im.mode)"),
                  file.fileName()})
                 .isEmpty());
}

void LosslessTest::pngResultsBitExact_data()
{
    // The last entry is a format prefix such as "PNG24:". It is glued to the output path so
    // convert writes that PNG flavour.
    QTest::addColumn<QStringList>("convert"); // ImageMagick's arguments between the source and the PNG
    QTest::newRow("RGB") << QStringList{"PNG24:"};
    QTest::newRow("RGBA") << QStringList{"-alpha", "set", "-channel", "A", "-fx", "0.5+i/w/3", "PNG32:"};
    QTest::newRow("RGB 16") << QStringList{"-depth", "16", "PNG48:"};
    QTest::newRow("RGBA 16") << QStringList{"-alpha", "set", "-depth", "16", "PNG64:"};
    QTest::newRow("grey") << QStringList{"-colorspace", "Gray", "-depth", "8", "PNG:"};
    QTest::newRow("grey 16") << QStringList{"-colorspace", "Gray", "-depth", "16", "PNG:"};
    QTest::newRow("palette") << QStringList{"-colors", "50", "PNG8:"};
    QTest::newRow("palette, transparent") << QStringList{"-colors", "50", "-transparent", "white", "PNG8:"};
    // Black marked transparent in an RGB PNG stores a colour key rather than an alpha channel.
    QTest::newRow("colour key") << QStringList{"-transparent", "#000000", "-define", "png:format=png24", "PNG24:"};
    QTest::newRow("text") << QStringList{"-set", "comment", "trimmed margins", "-set", "Title", "A page", "PNG24:"};
}

// Through a run: the result, read back, is the source's part kept, pixel for pixel and format for format.
void LosslessTest::pngResultsBitExact()
{
    QFETCH(QStringList, convert);
    QTemporaryDir dir;
    QImage picture = noisyContent(QSize(120, 90), QRect(20, 15, 70, 50));
    // A black line across the content at row 20, columns 25 to 39, gives the colour-key row a
    // transparent colour inside the content.
    for (int x = 25; x < 40; ++x)
        picture.setPixel(x, 20, qRgb(0, 0, 0));
    const QString ppm = dir.filePath(QStringLiteral("s.ppm"));
    picture.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
    const QString source = dir.filePath(QStringLiteral("s.png"));
    QStringList args{ppm};
    // All entries but the last go between the PPM and the output. For "RGB" the arguments are the
    // PPM and "PNG24:" + the path.
    args += convert.mid(0, convert.size() - 1);
    args << convert.last() + source;
    run(QStringLiteral("convert"), args);
    QVERIFY2(QFile::exists(source), qPrintable(args.join(u' ')));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Default options: the PNG source is cut from decoded pixels and written again as PNG.
    const ItemReport report = cropPictureFile(source, 0xFFFFFFFF, out);
    QCOMPARE(report.verdict, Verdict::Written);
    const SourcePicture from = readPicture(source);
    const SourcePicture result = readPicture(out + QStringLiteral("/s.png"));
    QVERIFY(result.ok());
    // The result keeps the source's pixel format, so depth, alpha and palette survive the trim.
    QCOMPARE(result.image.format(), from.image.format());
    // A grey PNG cannot carry the colour profile ImageMagick's gAMA and cHRM give: the pixels are compared.
    QImage got = result.image;
    QImage kept = from.image.copy(report.kept);
    got.setColorSpace({});
    kept.setColorSpace({});
    QCOMPARE(got, kept);
    // Every text key of the source must come through with the same value.
    for (const QString &key : from.image.textKeys())
        QCOMPARE(result.image.text(key), from.image.text(key));
}

namespace {

// The bit-at-a-time reflected CRC-32 PNG uses, over the bytes given, so the tests can build chunks
// with correct or deliberately wrong CRCs.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // A PNG chunk: big-endian length of the data, the type, the data, and the CRC of type and data
    // together.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

} // namespace

void LosslessTest::damagedPngRefused_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("why");
    // `why` is the reason the reader must give, set into its message. An empty reason marks the
    // sound file.
    QTest::newRow("IDAT CRC") << 0 << "the CRC of its IDAT chunk is wrong";
    QTest::newRow("adler32") << 1 << "its compressed picture data is damaged";
    QTest::newRow("filter type") << 2 << "row 3 has an unknown filter type (7)";
    QTest::newRow("data too short") << 3 << "the file ends before the picture does";
    QTest::newRow("cut off") << 4 << "the file ends before the picture does";
    QTest::newRow("sound, for comparison") << 5 << "";
}

// Every chunk's CRC, the compressed data's adler32, its length and the filter types are checked.
void LosslessTest::damagedPngRefused()
{
    QFETCH(int, damage);
    QFETCH(QString, why);
    // An 11 x 6 picture with three bytes per pixel. Each row is one filter-type byte and then 33
    // sample bytes.
    const int w = 11;
    const int h = 6;
    QByteArray rows;
    for (int y = 0; y < h; ++y) {
        // Filter types cycle through 0 to 4 by row. With damage 2, row index 2 gets 7, which the
        // message counts from one as "row 3".
        rows += char(damage == 2 && y == 2 ? 7 : y % 5);
        for (int x = 0; x < w * 3; ++x)
            rows += char(x * 29 + y * 7);
    }
    if (damage == 3)
        rows.chop(5);
    QByteArray zlib = qCompress(rows).mid(4); // qCompress puts the length before a zlib stream
    // A zlib stream ends with its adler32, so flipping the last bit damages only the checksum and
    // not the deflate data.
    if (damage == 1)
        zlib[zlib.size() - 1] = char(zlib.back() ^ 1);
    QByteArray header = be32(w) + be32(h) + QByteArray("\x08\x02\0\0\0", 5);
    QByteArray idat = pngChunk("IDAT", zlib);
    if (damage == 0)
        idat[idat.size() - 1] = char(idat.back() ^ 1);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
                     + pngChunk("tEXt", QByteArray("Title\0margins", 13)) + idat + pngChunk("IEND", {});
    if (damage == 4)
        png.chop(20);

    const SourcePicture picture = readPictureData(png, QStringLiteral("d.png"));
    // The sound file must decode as Qt decodes it and must keep its tEXt title.
    if (why.isEmpty()) {
        QVERIFY(picture.ok());
        QImage byQt;
        QVERIFY(byQt.loadFromData(png, "PNG"));
        QCOMPARE(picture.image, byQt);
        QCOMPARE(picture.image.text(QStringLiteral("Title")), QStringLiteral("margins"));
        return;
    }
    QCOMPARE(picture.status, SourcePicture::Status::Unreadable);
    // The message names the file, gives the reason and ends with a full stop.
    QCOMPARE(picture.message, QStringLiteral("d.png could not be read: %1.").arg(why));
}

QTEST_MAIN(LosslessTest)
#include "tst_lossless.moc"
