// What a result keeps of its source besides its pixels' place: colour model, chroma subsampling, quantisation,
// frames, pages and entries. Sources are made here with the format's own library; results are read back with
// a second decoder (Qt's, or the library's).
#include "TestSupport.h"
#include "batch/CropJob.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

using namespace trimora;

namespace {

// A JPEG written by libjpeg as a camera or a print workflow would: the given colour model and sampling.
struct JpegSource
{
    J_COLOR_SPACE space = JCS_YCbCr;
    int hLuma = 2, vLuma = 2;
    int quality = 85;
    bool progressive = false;
    QByteArray icc;
};

// A white page with a dark red block at (40, 30) of 48 x 32, in the colour model asked for.
QByteArray makeJpeg(const JpegSource &source, QSize size = QSize(160, 120))
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    const bool cmyk = source.space == JCS_CMYK || source.space == JCS_YCCK;
    const bool grey = source.space == JCS_GRAYSCALE;
    cinfo.input_components = cmyk ? 4 : grey ? 1 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, source.space);
    jpeg_set_quality(&cinfo, source.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = source.hLuma;
    cinfo.comp_info[0].v_samp_factor = source.vLuma;
    if (source.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (!source.icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(source.icc.constData()),
                               unsigned(source.icc.size()));
    QByteArray row(size.width() * cinfo.input_components, '\0');
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < size.width(); ++x) {
            const bool ink = x >= 40 && x < 88 && y >= 30 && y < 62;
            char *p = row.data() + x * cinfo.input_components;
            if (cmyk) { // stored inverted, as Adobe writes CMYK: 255 is no ink
                p[0] = char(ink ? 90 : 255);
                p[1] = char(ink ? 20 : 255);
                p[2] = char(ink ? 40 : 255);
                p[3] = char(ink ? 200 : 255);
            } else if (grey) {
                p[0] = char(ink ? 60 : 255);
            } else {
                p[0] = char(ink ? 150 : 255);
                p[1] = char(ink ? 20 : 255);
                p[2] = char(ink ? 30 : 255);
            }
        }
        auto *line = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// What a JPEG's frame header and markers say, read straight from its bytes.
struct JpegFacts
{
    int frameMarker = 0; // 0xC0 baseline, 0xC2 progressive
    QSize size;
    QList<int> sampling; // h * 16 + v per component
    bool adobe = false;
    QByteArray quantTables; // every DQT segment's payload, in order
};

JpegFacts jpegFacts(const QByteArray &jpeg)
{
    JpegFacts facts;
    const auto *b = reinterpret_cast<const uchar *>(jpeg.constData());
    for (qsizetype pos = 2; pos + 4 <= jpeg.size();) {
        const int marker = b[pos + 1];
        const int length = qFromBigEndian<quint16>(b + pos + 2);
        const uchar *data = b + pos + 4;
        if (marker == 0xDA)
            break;
        if (marker == 0xEE)
            facts.adobe = true;
        if (marker == 0xDB)
            facts.quantTables += QByteArray(reinterpret_cast<const char *>(data), length - 2);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            facts.frameMarker = marker;
            facts.size = QSize(qFromBigEndian<quint16>(data + 3), qFromBigEndian<quint16>(data + 1));
            for (int c = 0; c < data[5]; ++c)
                facts.sampling << data[6 + 3 * c + 1];
        }
        pos += 2 + length;
    }
    return facts;
}

// A CMYK JPEG's samples at one point, decoded by libjpeg.
QList<int> cmykSampleAt(const QByteArray &jpeg, QPoint at)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    QByteArray row(int(cinfo.output_width) * 4, '\0');
    QList<int> sample;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        auto *line = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_read_scanlines(&cinfo, &line, 1);
        if (y == at.y())
            for (int c = 0; c < 4; ++c)
                sample << uchar(row[at.x() * 4 + c]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return sample;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A source written under `name` into a folder of its own and trimmed into out/ beside it.
struct Trimmed
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    ItemReport report;
    QString resultPath;
    QByteArray result;
};

Trimmed trimSource(const QString &name, const QByteArray &bytes, const TrimOptions &options = {})
{
    Trimmed trimmed;
    const QString path = trimmed.dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    file.close();
    QDir(trimmed.dir->path()).mkdir(QStringLiteral("out"));
    trimmed.report = cropPictureFile(path, 0xFFFFFFFF, trimmed.dir->filePath(QStringLiteral("out")), {}, options);
    trimmed.resultPath = trimmed.report.resultPath;
    trimmed.result = readAll(trimmed.resultPath);
    return trimmed;
}

} // namespace

class KeepingTest : public QObject
{
    Q_OBJECT
private slots:
    void jpegCodedLikeItsSource_data();
    void jpegCodedLikeItsSource();
    void cmykSamplesKept();
    void jpegIccProfileKeptByteForByte();
};

void KeepingTest::jpegCodedLikeItsSource_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("hLuma");
    QTest::addColumn<int>("vLuma");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QList<int>>("sampling");
    QTest::newRow("4:4:4") << int(JCS_YCbCr) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11};
    QTest::newRow("4:2:2") << int(JCS_YCbCr) << 2 << 1 << false << QList<int>{0x21, 0x11, 0x11};
    QTest::newRow("4:2:0 progressive") << int(JCS_YCbCr) << 2 << 2 << true << QList<int>{0x22, 0x11, 0x11};
    QTest::newRow("grey") << int(JCS_GRAYSCALE) << 1 << 1 << false << QList<int>{0x11};
    QTest::newRow("RGB") << int(JCS_RGB) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11};
    QTest::newRow("CMYK") << int(JCS_CMYK) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11, 0x11};
    QTest::newRow("YCCK 4:2:0") << int(JCS_YCCK) << 2 << 2 << false << QList<int>{0x22, 0x11, 0x11, 0x22};
}

void KeepingTest::jpegCodedLikeItsSource()
{
    QFETCH(int, space);
    QFETCH(int, hLuma);
    QFETCH(int, vLuma);
    QFETCH(bool, progressive);
    QFETCH(QList<int>, sampling);
    JpegSource source;
    source.space = J_COLOR_SPACE(space);
    source.hLuma = hLuma;
    source.vLuma = vLuma;
    source.progressive = progressive;
    source.quality = 77;
    const QByteArray bytes = makeJpeg(source);
    const Trimmed trimmed = trimSource(QStringLiteral("page.jpg"), bytes);
    const ItemReport &report = trimmed.report;
    QCOMPARE(report.verdict, Verdict::Written);
    const JpegFacts facts = jpegFacts(trimmed.result);
    QCOMPARE(facts.sampling, sampling);
    QCOMPARE(facts.frameMarker, progressive ? 0xC2 : 0xC0);
    // The source's quantisation, table for table: the result loses no more than re-coding must.
    QCOMPARE(facts.quantTables, jpegFacts(bytes).quantTables);
    QCOMPARE(facts.size, report.resultSize);
    QVERIFY2(facts.size.width() < 80 && facts.size.height() < 60,
             qPrintable(QStringLiteral("%1 x %2").arg(facts.size.width()).arg(facts.size.height())));
    // Qt reads the result back, with its content where the trim put it.
    const QImage back = QImageReader(trimmed.resultPath).read();
    QCOMPARE(back.size(), report.resultSize);
    const QRgb centre = back.pixel(back.width() / 2, back.height() / 2);
    QVERIFY2(qGray(centre) < 160, qPrintable(QString::number(centre, 16)));
}

void KeepingTest::cmykSamplesKept()
{
    JpegSource source;
    source.space = JCS_CMYK;
    source.hLuma = source.vLuma = 1;
    source.quality = 95;
    const Trimmed trimmed = trimSource(QStringLiteral("print.jpg"), makeJpeg(source));
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    // The blank was judged on the colour a viewer shows: the block alone is kept.
    QCOMPARE(trimmed.report.kept, QRect(40, 30, 48, 32));
    const QByteArray &result = trimmed.result;
    QVERIFY(jpegFacts(result).adobe);
    const QList<int> inside = cmykSampleAt(result, QPoint(24, 16));
    const QList<int> expected{90, 20, 40, 200};
    QCOMPARE(inside.size(), 4);
    for (int c = 0; c < 4; ++c)
        QVERIFY2(qAbs(inside[c] - expected[c]) <= 3,
                 qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(inside[c])));
}

void KeepingTest::jpegIccProfileKeptByteForByte()
{
    // Display P3's profile as Qt makes it, written by libjpeg into the source.
    JpegSource source;
    source.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QVERIFY(!source.icc.isEmpty());
    const Trimmed trimmed = trimSource(QStringLiteral("p3.jpg"), makeJpeg(source));
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    const QImage back = QImageReader(trimmed.resultPath).read();
    QCOMPARE(back.colorSpace().iccProfile(), source.icc);
}

QTEST_GUILESS_MAIN(KeepingTest)
#include "tst_keeping.moc"
