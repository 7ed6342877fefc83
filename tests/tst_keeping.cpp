// What a result keeps of its source besides its pixels' place: colour model, chroma subsampling, quantisation,
// frames, pages and entries. Sources are made here with the format's own library; results are read back with
// a second decoder (Qt's, or the library's).
#include "TestSupport.h"
#include "batch/CropJob.h"
#include "imageio/HeifCodec.h"
#include "imageio/JxlCodec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <csetjmp>
#include <cstdio>
#include <numeric>

#include "imageio/Exiv2Compat.h"

#include <exiv2/exiv2.hpp>
#include <gif_lib.h>
#include <jpeglib.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

using namespace trimora;

namespace {

// A JPEG written by libjpeg as a camera or a print workflow would: the given colour model and sampling.
struct JpegSource
{
    // The colour model stored in the file; hLuma and vLuma are the first component's sampling
    // factors, and an empty icc means no profile is written.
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
    // A YCCK file is fed CMYK samples, and the library converts them while coding.
    const bool cmyk = source.space == JCS_CMYK || source.space == JCS_YCCK;
    const bool grey = source.space == JCS_GRAYSCALE;
    cinfo.input_components = cmyk ? 4 : grey ? 1 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults come first, because setting the colour space afterwards resets each component's
    // sampling, which is then overridden for the first component only.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, source.space);
    jpeg_set_quality(&cinfo, source.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = source.hLuma;
    cinfo.comp_info[0].v_samp_factor = source.vLuma;
    if (source.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // The profile has to be written after compression starts and before the first scanline.
    if (!source.icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(source.icc.constData()),
                               unsigned(source.icc.size()));
    // One row holds width times components bytes, for example 160 x 4 = 640 for CMYK.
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
    // The output buffer was allocated by the library's memory destination; it is copied into the
    // QByteArray and then released with free.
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

// Walks the segments after the start-of-image marker and stops at start-of-scan, since coded data
// follows it and is not segmented.
JpegFacts jpegFacts(const QByteArray &jpeg)
{
    JpegFacts facts;
    const auto *b = reinterpret_cast<const uchar *>(jpeg.constData());
    for (qsizetype pos = 2; pos + 4 <= jpeg.size();) {
        const int marker = b[pos + 1];
        // The big-endian length counts its own two bytes, so a segment's payload is length - 2
        // bytes and the next marker lies at pos + 2 + length.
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
            // The frame header holds the precision byte, height at +1, width at +3, the component
            // count at +5, then three bytes per component (id, sampling, table), so the sampling
            // byte lies at 6 + 3c + 1.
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
    // Samples are taken raw, with no conversion; every row is read in order because scanlines can
    // only be decoded sequentially, and just the row at.y() is kept. A point outside the image
    // yields an empty list.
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

// The write callback for giflib: UserData is the QByteArray passed to EGifOpen, and returning
// length reports that every byte was taken.
int appendToBytes(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

// One frame of a GIF fixture: where it lies on the canvas, its colour index everywhere, and a block of
// another index.
struct GifFrame
{
    QRect place;
    int fill = 0;
    QRect block; // on the canvas
    int blockIndex = 0;
    int delay = 10; // hundredths of a second
    int disposal = DISPOSE_DO_NOT;
    int transparent = NO_TRANSPARENT_COLOR;
};

// An animated GIF of 64 x 48 with white, red, blue and black, looping `loops` times.
QByteArray makeGif(const QList<GifFrame> &frames, int loops)
{
    QByteArray bytes;
    int status = 0;
    GifFileType *gif = EGifOpen(&bytes, appendToBytes, &status);
    EGifSetGifVersion(gif, true);
    const GifColorType colours[4] = {{255, 255, 255}, {200, 0, 0}, {0, 0, 200}, {0, 0, 0}};
    ColorMapObject *map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 64, 48, 8, 0, map);
    // The looping block: sub-block id 1, then the count as a little-endian 16-bit number, so 3
    // loops gives {1, 3, 0}.
    GifByteType loop[3] = {1, GifByteType(loops & 0xFF), GifByteType(loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    for (const GifFrame &frame : frames) {
        // Each frame's control block must come before its image descriptor to apply to it.
        GraphicsControlBlock gcb{frame.disposal, false, frame.delay, frame.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, frame.place.x(), frame.place.y(), frame.place.width(), frame.place.height(), false,
                         nullptr);
        QByteArray line(frame.place.width(), char(frame.fill));
        for (int y = frame.place.top(); y <= frame.place.bottom(); ++y) {
            for (int x = frame.place.left(); x <= frame.place.right(); ++x)
                line[x - frame.place.x()] = char(frame.block.contains(x, y) ? frame.blockIndex : frame.fill);
            EGifPutLine(gif, reinterpret_cast<GifPixelType *>(line.data()), frame.place.width());
        }
    }
    EGifCloseFile(gif, &status);
    GifFreeMapObject(map);
    return bytes;
}

// What giflib reads of a GIF: each frame's place and control block.
struct GifFacts
{
    QSize canvas;
    QList<QRect> places;
    QList<GraphicsControlBlock> controls;
};

// The read callback for giflib, taking bytes from the open QBuffer held in UserData; a short count
// tells giflib the data ran out.
int readFromBytes(GifFileType *gif, GifByteType *bytes, int length)
{
    auto *source = static_cast<QBuffer *>(gif->UserData);
    return int(source->read(reinterpret_cast<char *>(bytes), length));
}

GifFacts gifFacts(const QByteArray &bytes)
{
    GifFacts facts;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int status = 0;
    GifFileType *gif = DGifOpen(&buffer, readFromBytes, &status);
    // A file that cannot be opened or read whole gives empty facts, which no test expects.
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return facts;
    facts.canvas = QSize(gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const GifImageDesc &desc = gif->SavedImages[i].ImageDesc;
        facts.places << QRect(desc.Left, desc.Top, desc.Width, desc.Height);
        GraphicsControlBlock gcb{};
        // The control block is taken from the frame's saved extensions; a frame without one keeps
        // the zeroed block.
        DGifSavedExtensionToGCB(gif, i, &gcb);
        facts.controls << gcb;
    }
    DGifCloseFile(gif, &status);
    return facts;
}

// One page of a TIFF fixture: white with a dark block, in the layout and compression given.
struct TiffPage
{
    QSize size;
    QRect block;
    int bits = 8;    // 1, 8 or 16
    int samples = 1; // 1 grey or bilevel, 3 RGB
    int compression = COMPRESSION_LZW;
    float dpi = 300;
};

// Writes each page as a directory of its own, with strips of eight rows, and returns the file's
// bytes. A bilevel page is min-is-white, so a set bit is ink.
QByteArray makeTiff(const QList<TiffPage> &pages, const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    for (const TiffPage &page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.size.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.size.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bits));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(page.samples));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     page.samples == 3 ? PHOTOMETRIC_RGB
                     : page.bits == 1  ? PHOTOMETRIC_MINISWHITE
                                       : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(page.compression));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.dpi);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
        // Rounded up to whole bytes: 200 pixels at 1 bit give 25 bytes, 120 RGB pixels at 8 bits
        // give 360.
        const int rowBytes = (page.size.width() * page.bits * page.samples + 7) / 8;
        for (int y = 0; y < page.size.height(); ++y) {
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < page.size.width(); ++x) {
                const bool ink = page.block.contains(x, y);
                if (page.bits == 1) {
                    if (ink) // min-is-white: a set bit is black
                        row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
                } else if (page.bits == 16) {
                    // 16-bit samples are copied in the machine's byte order, as scanlines are
                    // handed to libtiff.
                    const quint16 v = ink ? 3000 : 65535;
                    std::memcpy(row.data() + 2 * x, &v, 2);
                } else {
                    for (int c = 0; c < page.samples; ++c)
                        row[x * page.samples + c] = char(ink ? 40 + 60 * c : 255);
                }
            }
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return readAll(path);
}

// What libtiff reads of each page of a TIFF.
struct TiffPageFacts
{
    QSize size;
    int bits = 0;
    int samples = 0;
    int compression = 0;
    float dpi = 0;
};

// Reads every directory in turn; the defaulted getters supply the format's default when a tag is
// absent, while a page without a resolution tag keeps dpi 0.
QList<TiffPageFacts> tiffFacts(const QString &path)
{
    QList<TiffPageFacts> pages;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return pages;
    do {
        TiffPageFacts page;
        uint32_t w = 0, h = 0;
        uint16_t bits = 0, samples = 0, compression = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.dpi);
        page.size = QSize(int(w), int(h));
        page.bits = bits;
        page.samples = samples;
        page.compression = compression;
        pages << page;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

// A source written under `name` into a folder of its own and trimmed into out/ beside it.
struct Trimmed
{
    // Held by pointer so that a Trimmed can be returned by value while its folder, and the result
    // inside it, live as long as the struct.
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    ItemReport report;
    QString resultPath;
    QByteArray result;
};

// Writes the source under name into a fresh folder, makes out/ beside it and trims into it; result
// stays empty when no file was written.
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
    void animatedGifKeepsEveryFrame();
    void animatedWebpKeepsEveryFrame();
    void damagedAnimationWritesNothing_data();
    void damagedAnimationWritesNothing();
    void tiffKeepsEveryPage();
    void tiffKeepsItsMetadata();
    void cursorHotSpotsMoveWithTheTrim();
    void todaysFormatsReadAndWrittenInKind_data();
    void todaysFormatsReadAndWrittenInKind();
};

void KeepingTest::jpegCodedLikeItsSource_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("hLuma");
    QTest::addColumn<int>("vLuma");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QList<int>>("sampling");
    // Sampling is written as h * 16 + v per component, so 4:2:2 luma (2, 1) is 0x21; chroma keeps
    // 0x11 in each row.
    QTest::newRow("4:4:4") << int(JCS_YCbCr) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11};
    QTest::newRow("4:2:2") << int(JCS_YCbCr) << 2 << 1 << false << QList<int>{0x21, 0x11, 0x11};
    QTest::newRow("4:2:0 progressive") << int(JCS_YCbCr) << 2 << 2 << true << QList<int>{0x22, 0x11, 0x11};
    QTest::newRow("grey") << int(JCS_GRAYSCALE) << 1 << 1 << false << QList<int>{0x11};
    QTest::newRow("RGB") << int(JCS_RGB) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11};
    QTest::newRow("CMYK") << int(JCS_CMYK) << 1 << 1 << false << QList<int>{0x11, 0x11, 0x11, 0x11};
    // In YCCK the fourth component keeps the 2 x 2 sampling the library gave it, since only the
    // first is set by the source.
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
    // A quality other than the default, so identical quantisation tables show they were taken from
    // the source.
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
    // The source is 160 x 120 with a 48 x 32 block, so a result under half in each direction shows
    // the margins were removed.
    QVERIFY2(facts.size.width() < 80 && facts.size.height() < 60,
             qPrintable(QStringLiteral("%1 x %2").arg(facts.size.width()).arg(facts.size.height())));
    // Qt reads the result back, with its content where the trim put it.
    const QImage back = QImageReader(trimmed.resultPath).read();
    QCOMPARE(back.size(), report.resultSize);
    // The result is the dark red block, so its centre is far darker than the white margin.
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
    // The result carries the marker segment that records inverted CMYK.
    QVERIFY(jpegFacts(result).adobe);
    const QList<int> inside = cmykSampleAt(result, QPoint(24, 16));
    const QList<int> expected{90, 20, 40, 200};
    QCOMPARE(inside.size(), 4);
    // Re-coding may shift each sample slightly, so a difference of 3 is allowed.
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
    // The profile read back must equal the one written, byte for byte.
    QCOMPARE(back.colorSpace().iccProfile(), source.icc);
}

// Red block in frame 1, blue block in frame 2 (a frame of its own size, restored to the background after it),
// and a frame that changes only the margin: one rectangle holds both blocks and the animation stays aligned.
QList<GifFrame> threeFrames()
{
    // Delays are 10, 25 and 40 hundredths. The red block spans x 10 to 15 and the blue frame x 30
    // to 37 and y 20 to 27, so one rectangle from (10, 8) to (37, 27) holds both; the third frame
    // lies wholly in the margin.
    return {
        {QRect(0, 0, 64, 48), 0, QRect(10, 8, 6, 6), 1, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR},
        {QRect(30, 20, 8, 8), 2, QRect(30, 20, 8, 8), 2, 25, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR},
        {QRect(60, 0, 4, 4), 0, QRect(), 0, 40, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR},
    };
}

void KeepingTest::animatedGifKeepsEveryFrame()
{
    const Trimmed trimmed = trimSource(QStringLiteral("spin.gif"), makeGif(threeFrames(), 3));
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(trimmed.report.frames, 3);
    // Width 37 - 10 + 1 = 28 and height 27 - 8 + 1 = 20.
    QCOMPARE(trimmed.report.kept, QRect(10, 8, 28, 20)); // from the red block to the blue one

    // Qt shows the same animation: three frames, the delays, the loop count, each frame's content in place.
    QImageReader reader(trimmed.resultPath);
    QCOMPARE(reader.imageCount(), 3);
    QCOMPARE(reader.loopCount(), 3);
    QList<int> delays;
    QList<QImage> shown;
    for (int i = 0; i < 3; ++i) {
        shown << reader.read();
        delays << reader.nextImageDelay();
    }
    // Qt reports delays in milliseconds: 10 hundredths are 100.
    QCOMPARE(delays, (QList<int>{100, 250, 400}));
    QCOMPARE(shown[0].size(), QSize(28, 20));
    QCOMPARE(shown[0].pixel(2, 2), qRgb(200, 0, 0));
    // The blue block's corner (30, 20) moves by (-10, -8) to (20, 12), so (22, 14) lies inside it;
    // the red block drawn by frame 1 stays under frame 2.
    QCOMPARE(shown[1].pixel(22, 14), qRgb(0, 0, 200));
    QCOMPARE(shown[1].pixel(2, 2), qRgb(200, 0, 0));

    // giflib: the frames are cut, not redrawn: the second keeps its own place and its disposal.
    const GifFacts facts = gifFacts(trimmed.result);
    QCOMPARE(facts.canvas, QSize(28, 20));
    // The second frame keeps its 8 x 8 size, shifted by (-10, -8).
    QCOMPARE(facts.places.value(1), QRect(20, 12, 8, 8));
    QCOMPARE(facts.controls.value(1).DisposalMode, DISPOSE_BACKGROUND);
    QCOMPARE(facts.controls.value(0).DelayTime, 10);
}

// An animated WebP of 64 x 48, lossless: white frames with the red block, then also the blue one, then a black
// dot between them.
QByteArray makeAnimatedWebp(int loops)
{
    // Lossless frames, so the colours read back are exact.
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.anim_params.loop_count = loops;
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(64, 48, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    const QList<QList<std::pair<QRect, QRgb>>> frames = {
        {{QRect(10, 8, 6, 6), qRgb(200, 0, 0)}},
        {{QRect(10, 8, 6, 6), qRgb(200, 0, 0)}, {QRect(30, 20, 8, 8), qRgb(0, 0, 200)}},
        {{QRect(20, 15, 2, 2), qRgb(0, 0, 0)}}};
    // Frame start times in milliseconds; the final call at 750 closes the last frame, giving
    // durations of 100, 250 and 400.
    const int starts[] = {0, 100, 350};
    for (int i = 0; i < 3; ++i) {
        QImage frame(64, 48, QImage::Format_RGBA8888);
        frame.fill(Qt::white);
        for (const auto &[block, colour] : frames[i])
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x)
                    frame.setPixel(x, y, colour);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = 64;
        picture.height = 48;
        WebPPictureImportRGBA(&picture, frame.constBits(), int(frame.bytesPerLine()));
        WebPAnimEncoderAdd(encoder, &picture, starts[i], &config);
        WebPPictureFree(&picture);
    }
    WebPAnimEncoderAdd(encoder, nullptr, 750, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    QByteArray bytes(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

void KeepingTest::animatedWebpKeepsEveryFrame()
{
    const Trimmed trimmed = trimSource(QStringLiteral("spin.webp"), makeAnimatedWebp(3));
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(trimmed.report.frames, 3);
    QCOMPARE(trimmed.report.kept, QRect(10, 8, 28, 20));
    // libwebp's demuxer: the canvas, the frames and the loop count.
    const WebPData data{reinterpret_cast<const uint8_t *>(trimmed.result.constData()), size_t(trimmed.result.size())};
    WebPDemuxer *demux = WebPDemux(&data);
    QVERIFY(demux);
    QCOMPARE(int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)), 28);
    QCOMPARE(int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)), 20);
    QCOMPARE(int(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT)), 3);
    QCOMPARE(int(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT)), 3);
    WebPDemuxDelete(demux);
    // Qt shows the same animation: times and content in place.
    QImageReader reader(trimmed.resultPath);
    QList<int> delays;
    QList<QImage> shown;
    for (int i = 0; i < reader.imageCount(); ++i) {
        shown << reader.read();
        delays << reader.nextImageDelay();
    }
    QCOMPARE(delays, (QList<int>{100, 250, 400}));
    QCOMPARE(shown.value(0).size(), QSize(28, 20));
    QCOMPARE(shown.value(0).pixel(2, 2), qRgb(200, 0, 0));
    QCOMPARE(shown.value(1).pixel(22, 14), qRgb(0, 0, 200));
    // The black dot at (20, 15) moves to (10, 7), and frame 3 draws no red block, so (2, 2) is
    // white there.
    QCOMPARE(shown.value(2).pixel(10, 7), qRgb(0, 0, 0));
    QCOMPARE(shown.value(2).pixel(2, 2), qRgb(255, 255, 255));
}

void KeepingTest::damagedAnimationWritesNothing_data()
{
    QTest::addColumn<int>("cut"); // bytes cut off the end
    const QByteArray whole = makeGif(threeFrames(), 0);
    // The second frame starts where a file of the first frame alone has its trailer.
    const qsizetype second = makeGif(threeFrames().mid(0, 1), 0).size() - 1;
    QTest::newRow("cut in the last frame") << 8;
    // The cut leaves 20 bytes of the second frame.
    QTest::newRow("cut in the second frame") << int(whole.size() - (second + 20));
}

void KeepingTest::damagedAnimationWritesNothing()
{
    QFETCH(int, cut);
    QByteArray bytes = makeGif(threeFrames(), 0);
    bytes.chop(cut);
    const Trimmed trimmed = trimSource(QStringLiteral("cut.gif"), bytes);
    QCOMPARE(trimmed.report.verdict, Verdict::ReadFailed);
    // The message begins with the file's name, and no result is written for a damaged source.
    QVERIFY2(trimmed.report.message.startsWith(QStringLiteral("cut.gif")), qPrintable(trimmed.report.message));
    QVERIFY(!QFileInfo::exists(trimmed.dir->filePath(QStringLiteral("out/cut.gif"))));
}

void KeepingTest::tiffKeepsEveryPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.tif"));
    // Three pages: bilevel fax-coded at 300 dpi, RGB with LZW at 150, and 16-bit grey with deflate
    // at 600; each block gives its page's trimmed size.
    const QByteArray bytes = makeTiff({{QSize(200, 100), QRect(20, 10, 30, 20), 1, 1, COMPRESSION_CCITTFAX4, 300},
                                       {QSize(120, 80), QRect(60, 40, 10, 10), 8, 3, COMPRESSION_LZW, 150},
                                       {QSize(100, 50), QRect(5, 5, 40, 4), 16, 1, COMPRESSION_ADOBE_DEFLATE, 600}},
                                      path);
    const Trimmed trimmed = trimSource(QStringLiteral("letter.tif"), bytes);
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(trimmed.report.frames, 3);
    const QList<TiffPageFacts> pages = tiffFacts(trimmed.resultPath);
    QCOMPARE(pages.size(), 3);
    // Each page trimmed to its own content, in its own layout, compression and resolution.
    QCOMPARE(pages[0].size, QSize(30, 20));
    QCOMPARE(pages[0].bits, 1);
    QCOMPARE(pages[0].compression, COMPRESSION_CCITTFAX4);
    QCOMPARE(pages[0].dpi, 300.f);
    QCOMPARE(pages[1].size, QSize(10, 10));
    QCOMPARE(pages[1].samples, 3);
    QCOMPARE(pages[1].compression, COMPRESSION_LZW);
    QCOMPARE(pages[1].dpi, 150.f);
    QCOMPARE(pages[2].size, QSize(40, 4));
    QCOMPARE(pages[2].bits, 16);
    QCOMPARE(pages[2].compression, COMPRESSION_ADOBE_DEFLATE);
    QCOMPARE(pages[2].dpi, 600.f);
    // Qt reads the pages back with their ink.
    QImageReader reader(trimmed.resultPath);
    QCOMPARE(reader.imageCount(), 3);
    QVERIFY(reader.jumpToImage(1));
    // Page 2's block begins at (60, 40), so (5, 5) in the result is ink in its colours 40, 100,
    // 160.
    QCOMPARE(reader.read().pixel(5, 5), qRgb(40, 100, 160));

    // The second page's LZW data garbled: no shorter document is written.
    QByteArray damaged = bytes;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // Directory 1 is the second page, the RGB one coded with LZW.
    QVERIFY(tiff && TIFFSetDirectory(tiff, 1));
    uint64_t *offsets = nullptr;
    QVERIFY(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets));
    // With eight rows per strip, the third strip holds rows 16 to 23; sixteen of its bytes are
    // overwritten.
    const qsizetype strip = qsizetype(offsets[2]);
    TIFFClose(tiff);
    for (qsizetype i = strip; i < strip + 16; ++i)
        damaged[i] = char(0xFF);
    const Trimmed broken = trimSource(QStringLiteral("letter.tif"), damaged);
    QCOMPARE(broken.report.verdict, Verdict::ReadFailed);
    // The message names the failing page and the page count.
    QVERIFY2(broken.report.message.contains(QStringLiteral("page 2 of 3")), qPrintable(broken.report.message));
    QVERIFY(!QFileInfo::exists(broken.report.resultPath));
}

// A cursor of two entries, each a transparent square with an opaque block, written as a 32-bit bitmap with its
// hot spot in the directory.
QByteArray makeCursor(const QList<std::tuple<int, QRect, QPoint>> &entries)
{
    // A six-byte header (type 2 marks a cursor, then the entry count), then one 16-byte directory
    // entry per image.
    QByteArray file(6 + 16 * entries.size(), '\0');
    auto *b = reinterpret_cast<uchar *>(file.data());
    qToLittleEndian<quint16>(2, b + 2);
    qToLittleEndian<quint16>(quint16(entries.size()), b + 4);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &[side, block, hotSpot] = entries.at(i);
        // Mask rows are padded to four bytes: 32 or 16 pixels both need a 4-byte row.
        const qsizetype maskStride = ((side + 31) / 32) * 4;
        QByteArray bitmap(40 + side * side * 4 + maskStride * side, '\0');
        auto *h = reinterpret_cast<uchar *>(bitmap.data());
        qToLittleEndian<quint32>(40, h);
        qToLittleEndian<qint32>(side, h + 4);
        // The stored height is twice the side because it counts the colour rows and the mask rows
        // together.
        qToLittleEndian<qint32>(2 * side, h + 8);
        qToLittleEndian<quint16>(1, h + 12);
        qToLittleEndian<quint16>(32, h + 14);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) // rows bottom-up
                qToLittleEndian<quint32>(block.contains(x, y) ? 0xFF203040u : 0u,
                                         h + 40 + (qsizetype(side - 1 - y) * side + x) * 4);
        auto *dir = reinterpret_cast<uchar *>(file.data()) + 6 + 16 * i;
        dir[0] = uchar(side);
        dir[1] = uchar(side);
        // In a cursor's directory entry the two fields at +4 and +6 hold the hot spot.
        qToLittleEndian<quint16>(quint16(hotSpot.x()), dir + 4);
        qToLittleEndian<quint16>(quint16(hotSpot.y()), dir + 6);
        qToLittleEndian<quint32>(quint32(bitmap.size()), dir + 8);
        file += bitmap;
    }
    // Each entry's data follows the previous one's.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto *dir = reinterpret_cast<uchar *>(file.data()) + 6 + 16 * i;
        qToLittleEndian<quint32>(offset, dir + 12);
        offset += qFromLittleEndian<quint32>(dir + 8);
    }
    return file;
}

void KeepingTest::cursorHotSpotsMoveWithTheTrim()
{
    // The hot spot of the first lies inside its block; the second's lies in the margin and is clamped.
    const QByteArray cursor =
        makeCursor({{32, QRect(8, 4, 12, 20), QPoint(10, 6)}, {16, QRect(4, 4, 6, 6), QPoint(1, 14)}});
    const Trimmed trimmed = trimSource(QStringLiteral("hand.cur"), cursor);
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(QFileInfo(trimmed.resultPath).fileName(), QStringLiteral("hand.cur"));
    const auto *b = reinterpret_cast<const uchar *>(trimmed.result.constData());
    QVERIFY(trimmed.result.size() > 6 + 32);
    QCOMPARE(qFromLittleEndian<quint16>(b + 2), quint16(2)); // a cursor
    QCOMPARE(qFromLittleEndian<quint16>(b + 4), quint16(2)); // both entries
    const auto entry = [b](int i) {
        const uchar *dir = b + 6 + 16 * i;
        return std::make_pair(QSize(dir[0], dir[1]),
                              QPoint(qFromLittleEndian<quint16>(dir + 4), qFromLittleEndian<quint16>(dir + 6)));
    };
    // The first hot spot (10, 6) minus the block's corner (8, 4) gives (2, 2). The second, (1,
    // 14), lies outside its block, which spans 4 to 9; clamping gives (4, 9), or (0, 5) relative
    // to it.
    QCOMPARE(entry(0), std::make_pair(QSize(12, 20), QPoint(2, 2)));
    QCOMPARE(entry(1), std::make_pair(QSize(6, 6), QPoint(0, 5)));
    // Qt reads the result as a cursor would be shown: the block is there.
    QImageReader reader(trimmed.resultPath, "ico");
    QCOMPARE(reader.imageCount(), 2);
    QCOMPARE(reader.read().pixel(0, 0), qRgb(0x20, 0x30, 0x40));
}

void KeepingTest::tiffKeepsItsMetadata()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.tif"));
    // A scanner's and an archivist's metadata, written into the source with libtiff.
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = "margins";
    const Exiv2::DataBuf records = Exiv2::IptcParser::encode(iptc);
    const QByteArray iptcRecords = exiv2Bytes(records);
    const QByteArray xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq>"
        "<rdf:li>Ana Archivist</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF>"
        "</x:xmpmeta><?xpacket end=\"w\"?>";
    // The source's EXIF and GPS directories, written ahead of its page, which points to them.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tiff);
    // The EXIF and GPS directories are written first so their offsets are known when the page's
    // tags point to them.
    QCOMPARE(TIFFCreateEXIFDirectory(tiff), 0);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2026:12:13 10:20:30");
    TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, 0.004);
    const uint16_t iso[] = {200};
    TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    uint64_t exifOffset = 0;
    QVERIFY(TIFFWriteCustomDirectory(tiff, &exifOffset));
    QCOMPARE(TIFFCreateGPSDirectory(tiff), 0);
    TIFFSetField(tiff, GPSTAG_LATITUDEREF, "N");
    const double latitude[] = {52, 31, 12};
    TIFFSetField(tiff, GPSTAG_LATITUDE, latitude);
    uint64_t gpsOffset = 0;
    QVERIFY(TIFFWriteCustomDirectory(tiff, &gpsOffset));
    // Starts the main page again after the custom directories.
    TIFFCreateDirectory(tiff);
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 80u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 60u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_MAKE, "ScanCo");
    TIFFSetField(tiff, TIFFTAG_ARTIST, "Ana Archivist");
    TIFFSetField(tiff, TIFFTAG_COPYRIGHT, "(c) 2026 The Archive");
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(iptcRecords.size()), iptcRecords.constData());
    // Grey level 30 in columns 10 to 29 and rows 10 to 29, so the trim gives 20 x 20.
    for (uint32_t y = 0; y < 60; ++y) {
        QByteArray row(80, char(255));
        if (y >= 10 && y < 30)
            row.replace(10, 20, QByteArray(20, char(30)));
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    QVERIFY(TIFFWriteDirectory(tiff));
    TIFFClose(tiff);
    {
        // The fixture is what it says: exiv2 reads its EXIF and GPS.
        auto source = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        source->readMetadata();
        // Checked on the source first, so a failure later points at the trim rather than at the
        // fixture.
        QCOMPARE(source->exifData()["Exif.GPSInfo.GPSLatitude"].toString(), std::string("52/1 31/1 12/1"));
    }

    const Trimmed trimmed = trimSource(QStringLiteral("archive.tif"), readAll(path));
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(tiffFacts(trimmed.resultPath).value(0).compression, COMPRESSION_ADOBE_DEFLATE);
    auto result = Exiv2::ImageFactory::open(QFile::encodeName(trimmed.resultPath).toStdString());
    result->readMetadata();
    QCOMPARE(result->exifData()["Exif.Image.Make"].toString(), std::string("ScanCo"));
    QCOMPARE(result->exifData()["Exif.Image.Artist"].toString(), std::string("Ana Archivist"));
    QCOMPARE(result->exifData()["Exif.Image.Copyright"].toString(), std::string("(c) 2026 The Archive"));
    QCOMPARE(result->xmpData()["Xmp.dc.creator"].toString(), std::string("Ana Archivist"));
    QCOMPARE(result->iptcData()["Iptc.Application2.Keywords"].toString(), std::string("margins"));
    QCOMPARE(result->exifData()["Exif.Photo.DateTimeOriginal"].toString(), std::string("2026:12:13 10:20:30"));
    QCOMPARE(result->exifData()["Exif.Photo.ISOSpeedRatings"].toString(), std::string("200"));
    QCOMPARE(result->exifData()["Exif.Photo.ExposureTime"].toFloat(), 0.004f);
    QCOMPARE(result->exifData()["Exif.GPSInfo.GPSLatitudeRef"].toString(), std::string("N"));
    QCOMPARE(result->exifData()["Exif.GPSInfo.GPSLatitude"].toString(), std::string("52/1 31/1 12/1"));
    // Still a TIFF every reader takes, of the trimmed size.
    QCOMPARE(QImageReader(trimmed.resultPath).read().size(), QSize(20, 20));
}

// A camera's EXIF as a HEIF or JPEG XL file keeps it: from the TIFF header on.
QByteArray cameraExif(QSize size)
{
    // Encoded little-endian from the TIFF header on; the pixel dimensions record the untrimmed
    // size, and the test later expects the result's width there.
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "TrimCam";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
}

// What libheif reads of a HEIF result: its brand, size and EXIF (from the TIFF header on).
struct HeifFacts
{
    QString mime;
    QSize size;
    QByteArray exif;
};

// Returns empty fields when the data cannot be read; the brand comes from the file's leading bytes
// alone.
HeifFacts heifFacts(const QByteArray &bytes)
{
    HeifFacts facts;
    facts.mime = QString::fromLatin1(
        heif_get_file_mime_type(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size())));
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr).code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        facts.size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        heif_item_id id = 0;
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle, id)), '\0');
            heif_image_handle_get_metadata(handle, id, block.data());
            // The metadata block starts with a big-endian offset to the TIFF header, so 4 + offset
            // bytes are skipped.
            facts.exif = block.mid(4 + qFromBigEndian<quint32>(block.constData()));
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return facts;
}

// libjxl's own reading of a JPEG XL result's header: its size, and whether it keeps its original colours (as
// lossless files do).
std::pair<QSize, bool> jxlHeader(const QByteArray &bytes)
{
    // Only the basic information is asked for, and the input is closed so the decoder does not
    // wait for more; an unreadable file gives an empty size and false.
    JxlDecoder *dec = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO);
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    JxlDecoderCloseInput(dec);
    JxlBasicInfo info{};
    std::pair<QSize, bool> header;
    if (JxlDecoderProcessInput(dec) == JXL_DEC_BASIC_INFO && JxlDecoderGetBasicInfo(dec, &info) == JXL_DEC_SUCCESS)
        header = {QSize(int(info.xsize), int(info.ysize)), bool(info.uses_original_profile)};
    JxlDecoderDestroy(dec);
    return header;
}

QString exifValue(const QByteArray &tiff, const char *key)
{
    Exiv2::ExifData exif;
    // Distinct texts for a missing EXIF block and for a missing key make a failing comparison show
    // which one it was.
    if (tiff.isEmpty())
        return QStringLiteral("(no EXIF)");
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.constData()), uint32_t(tiff.size()));
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? QStringLiteral("(missing)") : QString::fromStdString(it->toString());
}

void KeepingTest::todaysFormatsReadAndWrittenInKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("HEIC") << "phone.heic" << false;
    QTest::newRow("AVIF") << "web.avif" << false;
    QTest::newRow("JPEG XL lossless") << "art.jxl" << true;
    QTest::newRow("JPEG XL lossy") << "photo.jxl" << false;
}

void KeepingTest::todaysFormatsReadAndWrittenInKind()
{
    QFETCH(QString, name);
    QFETCH(bool, lossless);
    // A white page with a block on 16-pixel boundaries, coded by the format's own library with a camera's EXIF.
    QImage page(128, 96, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The block covers x 32 to 79 and y 32 to 63, 48 x 32, so its edges fall on 16-pixel
    // boundaries.
    for (int y = 32; y < 64; ++y)
        for (int x = 32; x < 80; ++x)
            page.setPixel(x, y, qRgb(40, 90, 160));
    QByteArray source;
    QBuffer buffer(&source);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    const bool jxl = name.endsWith(QStringLiteral(".jxl"));
    const bool made = jxl ? encodeJxl(page, lossless, cameraExif(page.size()), {}, &buffer, &error)
                          : encodeHeif(page, name.endsWith(QStringLiteral(".avif")), 95, cameraExif(page.size()), {},
                                       &buffer, &error);
    QVERIFY2(made, qPrintable(error));

    TrimOptions options;
    // Lossy coding leaves noise in the white margin, so it is treated as blank only within the
    // tolerance.
    options.tolerancePercent = lossless ? 0 : 12; // past the codec's noise in the margin
    const Trimmed trimmed = trimSource(name, source, options);
    QCOMPARE(trimmed.report.verdict, Verdict::Written);
    QCOMPARE(QFileInfo(trimmed.resultPath).suffix(), QFileInfo(name).suffix());
    const QSize size = trimmed.report.resultSize;
    if (lossless)
        QCOMPARE(size, QSize(48, 32));
    else
        QVERIFY2(qAbs(size.width() - 48) <= 4 && qAbs(size.height() - 32) <= 4,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    QByteArray exif;
    if (jxl) {
        const auto [jxlSize, original] = jxlHeader(trimmed.result);
        QCOMPARE(jxlSize, size);
        // Lossless files keep their original colours, lossy ones do not.
        QCOMPARE(original, lossless);
        exif = decodeJxl(trimmed.result).exif;
    } else {
        const HeifFacts facts = heifFacts(trimmed.result);
        QCOMPARE(facts.mime,
                 name.endsWith(QStringLiteral(".avif")) ? QStringLiteral("image/avif") : QStringLiteral("image/heic"));
        QCOMPARE(facts.size, size);
        exif = facts.exif;
    }
    QCOMPARE(exifValue(exif, "Exif.Image.Make"), QStringLiteral("TrimCam"));
    // The dimension field is compared with the result's own width, not the source's.
    QCOMPARE(exifValue(exif, "Exif.Photo.PixelXDimension"), QString::number(size.width()));
}

// Only images are read and written here, so no windowed application is needed.
QTEST_GUILESS_MAIN(KeepingTest)
#include "tst_keeping.moc"
