#include "TiffReader.h"

#include "PictureReader.h"
#include "TiffMemory.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace trimora {

namespace {

using TiffPtr = TiffHandle;

TiffPtr openTiff(TiffMemory &file, QString *firstError = nullptr)
{
    quietLibtiff();
    return openTiffMemory(file, "r", firstError);
}

// The file opened at one of its pages; null when there is no such page.
TiffPtr openPage(TiffMemory &file, int page, QString *firstError = nullptr)
{
    TiffPtr tiff = openTiff(file, firstError);
    if (tiff && page > 0 && !TIFFSetDirectory(tiff.get(), tdir_t(page)))
        return nullptr;
    return tiff;
}

template<typename T>
T field(TIFF *tiff, ttag_t tag, T fallback)
{
    T value = fallback;
    if (!TIFFGetFieldDefaulted(tiff, tag, &value))
        return fallback;
    return value;
}

} // namespace

void quietLibtiff()
{
    static const bool quiet = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return true;
    }();
    Q_UNUSED(quiet);
}

namespace {

// Decodes every strip or tile of the first page once, into one scratch buffer: Qt's reader passes over decoding
// errors and would hand out the pixels it could not decode.
QString firstDecodingError(TIFF *tiff, const QString &libtiffSays)
{
    const bool tiled = TIFFIsTiled(tiff);
    const tmsize_t chunk = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (chunk <= 0 || chunks == 0)
        return libtiffSays.isEmpty() ? QCoreApplication::translate("trimora", "it holds no picture data") : libtiffSays;
    // Hostile headers declare strips of gigabytes; no picture Trimora reads needs one over this.
    constexpr tmsize_t LargestChunk = tmsize_t(512) << 20;
    if (chunk > LargestChunk)
        return QCoreApplication::translate("trimora", "its %1 of %2 MB is larger than Trimora reads")
            .arg(tiled ? QStringLiteral("tile") : QStringLiteral("strip"))
            .arg(qint64(chunk) >> 20);
    QByteArray scratch;
    scratch.resize(qsizetype(chunk));
    for (uint32_t i = 0; i < chunks; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, i, scratch.data(), chunk)
                                   : TIFFReadEncodedStrip(tiff, i, scratch.data(), chunk);
        if (got < 0 || !libtiffSays.isEmpty())
            return libtiffSays.isEmpty()
                       ? QCoreApplication::translate("trimora", "part %1 of its data cannot be decoded").arg(i)
                       : libtiffSays;
    }
    return {};
}

} // namespace

namespace {

// The layouts read sample by sample here rather than through libtiff's 8-bit RGBA interface: 8- and 16-bit
// unsigned samples of grey (with alpha), RGB (with alpha), CMYK, and JPEG-coded YCbCr (which libjpeg turns into
// RGB), in strips or tiles, contiguous or in separate planes. 16-bit pictures keep their depth.
struct SampleLayout
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t samples = 1;
    uint16_t bits = 8;
    bool planar = false;
    bool alpha = false;
    bool premultiplied = false;
};

std::optional<SampleLayout> sampleLayout(TIFF *tiff)
{
    SampleLayout layout;
    layout.bits = field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    layout.samples = field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    layout.photometric = field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    layout.planar = field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
    if ((layout.bits != 8 && layout.bits != 16)
        || field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT)
        return std::nullopt;
    const uint16_t compression = field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    int colours = 0;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        colours = 3;
        break;
    case PHOTOMETRIC_YCBCR:
        if (compression != COMPRESSION_JPEG || layout.bits != 8 || layout.planar)
            return std::nullopt;
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        colours = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (field<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
            return std::nullopt;
        colours = 4;
        break;
    default:
        return std::nullopt;
    }
    if (layout.samples < colours || layout.samples > colours + 1)
        return std::nullopt;
    if (layout.samples > colours && colours != 4) {
        uint16_t count = 0;
        uint16_t *extra = nullptr;
        layout.alpha = true;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0 && extra)
            layout.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return layout;
}

// `w` pixels of decoded samples (of one plane, `plane`, where the samples lie in planes) into 16-bit RGBA.
void samplesToRgba64(const uchar *in, quint16 *out, int w, const SampleLayout &layout, int plane)
{
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
    const int perPixel = layout.planar ? 1 : layout.samples;
    const int bytes = layout.bits / 8;
    for (int x = 0; x < w; ++x) {
        for (int k = 0; k < perPixel; ++k, in += bytes) {
            const int sample = layout.planar ? plane : k;
            quint16 value = quint16(*in * 257);
            if (bytes == 2)
                std::memcpy(&value, in, 2);
            if (grey && sample == 0) {
                if (layout.photometric == PHOTOMETRIC_MINISWHITE)
                    value = quint16(65535 - value);
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = value;
            } else if (grey) {
                out[4 * x + 3] = value;
            } else if (sample < 4) {
                out[4 * x + sample] = value;
            }
        }
    }
}

// The 16-bit RGBA of every sample read, in the picture's own format: CMYK turned into RGB, opaque where there is
// no alpha, grey as grey, 8 bits kept where the samples had them.
QImage finishedSamples(QImage &image, const SampleLayout &layout)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto *px = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, px += 4) {
            if (layout.photometric == PHOTOMETRIC_SEPARATED) {
                const quint32 k = 65535u - px[3];
                for (int c = 0; c < 3; ++c)
                    px[c] = quint16((65535u - px[c]) * k / 65535u);
                px[3] = 65535;
            } else if (!layout.alpha) {
                px[3] = 65535;
            }
        }
    }
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && !layout.alpha) {
        // The grey samples as they are: Qt's conversion from colour weighs and rounds them.
        QImage greys(width, height, layout.bits == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
        for (int y = 0; y < height && !greys.isNull(); ++y) {
            const auto *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            uchar *out = greys.scanLine(y);
            for (int x = 0; x < width; ++x) {
                if (layout.bits == 16)
                    reinterpret_cast<quint16 *>(out)[x] = in[4 * x];
                else
                    out[x] = uchar(in[4 * x] >> 8);
            }
        }
        return greys;
    }
    if (layout.bits == 16)
        return layout.alpha ? image : image.convertToFormat(QImage::Format_RGBX64);
    return image.convertToFormat(layout.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Every strip or tile decoded into a 16-bit RGBA picture; the CMYK of a separated one is turned into RGB
// (R = (1 - C)(1 - K), as libtiff and ImageMagick do without a profile).
QImage readSamples(TIFF *tiff, const SampleLayout &layout, int width, int height, QString *error)
{
    const bool tiled = TIFFIsTiled(tiff);
    const tmsize_t chunkBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    constexpr tmsize_t LargestChunk = tmsize_t(512) << 20;
    if (chunkBytes <= 0 || chunkBytes > LargestChunk || chunks == 0) {
        *error = QCoreApplication::translate("trimora", "it holds no picture data");
        return {};
    }
    const uint32_t chunkWidth = tiled ? field<uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0) : uint32_t(width);
    const uint32_t chunkHeight =
        tiled ? field<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0)
              : std::min<uint32_t>(field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), uint32_t(height));
    const int perPixel = layout.planar ? 1 : layout.samples;
    const int bytes = layout.bits / 8;
    if (chunkWidth == 0 || chunkHeight == 0
        || qint64(chunkWidth) * chunkHeight * perPixel * bytes > qint64(chunkBytes)) {
        *error = QCoreApplication::translate("trimora", "its strips or tiles do not fit its size");
        return {};
    }
    const uint32_t across = (uint32_t(width) + chunkWidth - 1) / chunkWidth;
    const uint32_t down = (uint32_t(height) + chunkHeight - 1) / chunkHeight;
    const uint32_t perPlane = across * down;
    if (qint64(perPlane) * (layout.planar ? layout.samples : 1) > chunks) {
        *error = QCoreApplication::translate("trimora", "it lacks some of its strips or tiles");
        return {};
    }
    QImage image(width, height, layout.premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64);
    if (image.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory for %1 x %2 pixels").arg(width).arg(height);
        return {};
    }
    image.fill(Qt::black);
    QByteArray scratch(qsizetype(chunkBytes), '\0');
    for (uint32_t chunk = 0; chunk < perPlane * (layout.planar ? layout.samples : 1); ++chunk) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, chunk, scratch.data(), chunkBytes)
                                   : TIFFReadEncodedStrip(tiff, chunk, scratch.data(), chunkBytes);
        if (got < 0) {
            *error = QCoreApplication::translate("trimora", "part %1 of its data cannot be decoded").arg(chunk);
            return {};
        }
        const int plane = int(chunk / perPlane);
        const uint32_t at = chunk % perPlane;
        const int x0 = int((at % across) * chunkWidth);
        const int y0 = int((at / across) * chunkHeight);
        const int w = std::min<int>(int(chunkWidth), width - x0);
        const int h = std::min<int>(int(chunkHeight), height - y0);
        const auto *data = reinterpret_cast<const uchar *>(scratch.constData());
        for (int y = 0; y < h; ++y)
            samplesToRgba64(data + qsizetype(y) * chunkWidth * perPixel * bytes,
                            reinterpret_cast<quint16 *>(image.scanLine(y0 + y)) + 4 * x0, w, layout, plane);
    }
    return finishedSamples(image, layout);
}

} // namespace

TiffDecision decideTiffReader(const QByteArray &bytes, int page)
{
    TiffMemory file;
    file.source = &bytes;
    QString libtiffSays;
    const TiffPtr tiff = openPage(file, page, &libtiffSays);
    if (!tiff)
        return {}; // Qt's reader says what is wrong
    const auto bits = field<uint16_t>(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
    const auto format = field<uint16_t>(tiff.get(), TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const auto planar = field<uint16_t>(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const auto photometric = field<uint16_t>(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);

    if (format == SAMPLEFORMAT_IEEEFP)
        return {TiffDecision::Reader::Refuse,
                QCoreApplication::translate(
                    "trimora", "it is a TIFF of %1-bit floating-point samples, which Trimora does not read")
                    .arg(bits)};
    if (bits > 16)
        return {TiffDecision::Reader::Refuse,
                QCoreApplication::translate("trimora", "it is a TIFF of %1-bit samples, which Trimora does not read")
                    .arg(bits)};
    // Qt reads contiguous strips right, except CMYK (given an alpha channel it has not, and refused past 8 bits)
    // and pictures with alpha (premultiplied, which changes the colour of every pixel not opaque); those, tiles
    // and separate planes are read here.
    uint16_t extras = 0;
    uint16_t *kinds = nullptr;
    const bool alpha = TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0;
    const bool qtReadsIt = (bits == 1 || bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG
                           && !TIFFIsTiled(tiff.get()) && photometric != PHOTOMETRIC_SEPARATED && !alpha;
    if (qtReadsIt) {
        const QString error = firstDecodingError(tiff.get(), libtiffSays);
        if (!error.isEmpty())
            return {TiffDecision::Reader::Refuse,
                    QCoreApplication::translate("trimora", "damaged TIFF data (%1)").arg(error)};
        return {};
    }
    if (sampleLayout(tiff.get()))
        return {TiffDecision::Reader::Libtiff, {}};
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return {TiffDecision::Reader::Refuse,
                QCoreApplication::translate("trimora", "it is a TIFF that Trimora does not read (%1)")
                    .arg(QString::fromLatin1(message))};
    return {TiffDecision::Reader::Libtiff, {}};
}

namespace {

// A page through libtiff's 8-bit RGBA interface, upright whatever orientation the file gives; null on failure.
QImage readRgba(TIFF *tiff, int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    static_assert(sizeof(uint32_t) == 4);
    auto *raster = reinterpret_cast<uint32_t *>(image.bits());
    if (image.bytesPerLine() != qsizetype(width) * 4
        || !TIFFReadRGBAImageOriented(tiff, uint32_t(width), uint32_t(height), raster, ORIENTATION_TOPLEFT, 1))
        return {};
    // libtiff packs R in the lowest byte: in memory R, G, B, A on little-endian machines, A, B, G, R on others.
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
            raster[i] = ((raster[i] & 0xFF) << 24) | ((raster[i] >> 8 & 0xFF) << 16) | ((raster[i] >> 16 & 0xFF) << 8)
                        | (raster[i] >> 24);
    // An alpha channel only where the page has one: libtiff gives every page one.
    uint16_t extras = 0;
    uint16_t *kinds = nullptr;
    const bool alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0;
    return image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// What Qt's reader would keep of the page: its resolution and colour profile.
void describePage(TIFF *tiff, QImage &image)
{
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x)
        && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0 && x < 1e6f && y < 1e6f) {
        const double perMeter = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / 0.0254;
        image.setDotsPerMeterX(qRound(x * perMeter));
        image.setDotsPerMeterY(qRound(y * perMeter));
    }
    uint32_t iccSize = 0;
    void *icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
        image.setColorSpace(
            QColorSpace::fromIccProfile(QByteArray(static_cast<const char *>(icc), qsizetype(iccSize))));
}

} // namespace

QImage readTiffWithLibtiff(const QByteArray &bytes, QString *error, int page)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    TiffMemory file;
    file.source = &bytes;
    QString libtiffSays;
    const TiffPtr tiff = openPage(file, page, &libtiffSays);
    const auto damaged = [&] {
        return fail(libtiffSays.isEmpty()
                        ? QCoreApplication::translate("trimora", "damaged TIFF data")
                        : QCoreApplication::translate("trimora", "damaged TIFF data (%1)").arg(libtiffSays));
    };
    if (!tiff)
        return damaged();
    const auto width = field<uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
    const auto height = field<uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return fail(QCoreApplication::translate("trimora", "a TIFF without a valid size"));
    QImage result;
    if (const std::optional<SampleLayout> layout = sampleLayout(tiff.get())) {
        QString why;
        result = readSamples(tiff.get(), *layout, int(width), int(height), &why);
        if (result.isNull())
            return fail(QCoreApplication::translate("trimora", "damaged TIFF data (%1)")
                            .arg(libtiffSays.isEmpty() ? why : libtiffSays));
        result = turnUpright(std::move(result), field<uint16_t>(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    } else {
        result = readRgba(tiff.get(), int(width), int(height));
        if (result.isNull())
            return damaged();
    }
    describePage(tiff.get(), result);
    return result;
}

} // namespace trimora

namespace trimora {

bool tiffStatesResolution(const QByteArray &bytes, int page)
{
    TiffMemory file;
    file.source = &bytes;
    const TiffPtr tiff = openPage(file, page);
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!tiff)
        return false;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    return unit != RESUNIT_NONE && TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x)
           && TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0;
}

} // namespace trimora

namespace trimora {

QSize tiffPageSize(const QByteArray &bytes, int page)
{
    TiffMemory file;
    file.source = &bytes;
    const TiffPtr tiff = openPage(file, page);
    if (!tiff)
        return {};
    const auto width = field<uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
    const auto height = field<uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return {};
    return QSize(int(width), int(height));
}

} // namespace trimora

namespace trimora {

int tiffPageCount(const QByteArray &bytes)
{
    TiffMemory file;
    file.source = &bytes;
    const TiffPtr tiff = openTiff(file);
    return tiff ? int(TIFFNumberOfDirectories(tiff.get())) : 0;
}

TiffCoding tiffPageCoding(const QByteArray &bytes, int page)
{
    TiffCoding coding;
    TiffMemory file;
    file.source = &bytes;
    const TiffPtr tiff = openPage(file, page);
    if (!tiff)
        return coding;
    coding.compression = field<uint16_t>(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (coding.compression != COMPRESSION_JPEG)
        return coding;
    coding.photometric = field<uint16_t>(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    uint16_t h = 2;
    uint16_t v = 2;
    if (TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v) && (h == 1 || h == 2 || h == 4)
        && (v == 1 || v == 2 || v == 4)) {
        coding.hSubsampling = h;
        coding.vSubsampling = v;
    }
    // The tables shared by every strip or tile are a JPEG stream of their own (SOI, DQT, DHT, EOI).
    uint32_t size = 0;
    void *tables = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_JPEGTABLES, &size, &tables) && tables && size > 4)
        coding.jpegQuality = estimateJpegQuality(QByteArray(static_cast<const char *>(tables), qsizetype(size)))
                                 .value_or(coding.jpegQuality);
    return coding;
}

// ---- Tile row by tile row ----

struct TiffStripReader::Data
{
    TiffPtr tiff;
    QString libtiffSays, why;
    bool ok = false, damaged = false;
    int width = 0, height = 0;
    SampleLayout layout;
    // 8-bit grey or RGB without alpha go straight into the band's format; the rest through 16-bit RGBA, as the
    // whole reader takes them.
    bool direct = true;
    uint32_t tileWidth = 0, tileHeight = 0;
    QImage tiles;       // the current row of tiles, decoded
    int tilesFrom = -1; // its first row
    int next = 0;
    QByteArray scratch;
    QImage::Format format = QImage::Format_RGB32;
    QImage description; // resolution and profile

    bool fail(const QString &reason)
    {
        ok = false;
        damaged = true;
        why = QCoreApplication::translate("trimora", "damaged TIFF data (%1)")
                  .arg(libtiffSays.isEmpty() ? reason : libtiffSays);
        return false;
    }

    // The row of tiles holding picture row `row`; in a picture coded in strips, row `row` alone.
    bool loadTiles(int row)
    {
        if (!TIFFIsTiled(tiff.get())) {
            // Scanlines, which libtiff decodes in order whatever a strip holds: one row in memory.
            if (TIFFReadScanline(tiff.get(), scratch.data(), uint32_t(row), 0) < 0)
                return fail(QCoreApplication::translate("trimora", "row %1 of its data cannot be decoded").arg(row));
            copyRow(reinterpret_cast<const uchar *>(scratch.constData()), 0, 0, width);
            tilesFrom = row;
            return true;
        }
        const int top = int(uint32_t(row) / tileHeight * tileHeight);
        const int across = int((uint32_t(width) + tileWidth - 1) / tileWidth);
        const int h = std::min<int>(int(tileHeight), height - top);
        const qsizetype tileRow = qsizetype(tileWidth) * layout.samples * (layout.bits / 8);
        for (int i = 0; i < across; ++i) {
            const uint32_t tile = TIFFComputeTile(tiff.get(), uint32_t(i) * tileWidth, uint32_t(top), 0, 0);
            if (TIFFReadEncodedTile(tiff.get(), tile, scratch.data(), scratch.size()) < 0)
                return fail(QCoreApplication::translate("trimora", "part %1 of its data cannot be decoded").arg(tile));
            const int x0 = i * int(tileWidth);
            const int w = std::min<int>(int(tileWidth), width - x0);
            for (int y = 0; y < h; ++y)
                copyRow(reinterpret_cast<const uchar *>(scratch.constData()) + qsizetype(y) * tileRow, y, x0, w);
        }
        tilesFrom = top;
        return true;
    }

    // `w` pixels of `in` into row `y` of the tiles from column `x0` on.
    void copyRow(const uchar *in, int y, int x0, int w)
    {
        uchar *line = tiles.scanLine(y);
        if (!direct)
            samplesToRgba64(in, reinterpret_cast<quint16 *>(line) + 4 * x0, w, layout, 0);
        else if (layout.samples == 1)
            std::memcpy(line + x0, in, size_t(w));
        else
            for (QRgb *out = reinterpret_cast<QRgb *>(line) + x0, *end = out + w; out != end; ++out, in += 3)
                *out = qRgb(in[0], in[1], in[2]);
    }
};

TiffStripReader::TiffStripReader(QFile *file)
    : d(std::make_unique<Data>())
{
    quietLibtiff();
    if (!file->seek(0))
        return;
    d->tiff = openTiffFile(file, "r", &d->libtiffSays);
    TIFF *tiff = d->tiff.get();
    if (!tiff || TIFFNumberOfDirectories(tiff) != 1)
        return;
    const bool tiled = TIFFIsTiled(tiff);
    const auto width = field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
    const auto height = field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    const std::optional<SampleLayout> layout = sampleLayout(tiff);
    // Strips are read a row at a time: a row is their tile.
    d->tileWidth = tiled ? field<uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0) : width;
    d->tileHeight = tiled ? field<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0) : 1;
    // Grey or RGB of 8 or 16 bits, with or without alpha, its samples interleaved in tiles or strips, upright,
    // coded by anything but JPEG; the rest is read whole.
    if (width == 0 || height == 0 || width > (1u << 20) || height > 0x7FFFFFFF || !layout || layout->planar
        || (layout->photometric != PHOTOMETRIC_MINISBLACK && layout->photometric != PHOTOMETRIC_RGB)
        || field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG
        || field<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT || d->tileWidth == 0
        || d->tileHeight == 0 || d->tileHeight > 4096 || (tiled && d->tileWidth > 4096))
        return;
    d->width = int(width);
    d->height = int(height);
    d->layout = *layout;
    d->direct = layout->bits == 8 && !layout->alpha;
    const tmsize_t chunk = tiled ? TIFFTileSize(tiff) : TIFFScanlineSize(tiff);
    if (chunk < tmsize_t(d->tileWidth) * d->tileHeight * layout->samples * (layout->bits / 8))
        return;
    // The format the whole reader gives the page.
    const bool grey = layout->photometric == PHOTOMETRIC_MINISBLACK;
    d->format = d->direct                ? (grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
                : grey && !layout->alpha ? QImage::Format_Grayscale16
                : layout->bits == 8      ? QImage::Format_ARGB32
                : !layout->alpha         ? QImage::Format_RGBX64
                : layout->premultiplied  ? QImage::Format_RGBA64_Premultiplied
                                         : QImage::Format_RGBA64;
    d->scratch = QByteArray(qsizetype(chunk), '\0');
    d->tiles = QImage(d->width, int(d->tileHeight),
                      d->direct               ? d->format
                      : layout->premultiplied ? QImage::Format_RGBA64_Premultiplied
                                              : QImage::Format_RGBA64);
    if (d->tiles.isNull())
        return;
    if (!d->direct)
        d->tiles.fill(Qt::black);
    d->description = QImage(1, 1, d->format);
    describePage(tiff, d->description);
    d->ok = true;
}

TiffStripReader::~TiffStripReader() = default;

bool TiffStripReader::ok() const
{
    return d->ok;
}

bool TiffStripReader::damaged() const
{
    return d->damaged;
}

QSize TiffStripReader::size() const
{
    return QSize(d->width, d->height);
}

int TiffStripReader::nextRow() const
{
    return d->next;
}

QString TiffStripReader::why() const
{
    return d->why;
}

QImage TiffStripReader::band(int rows) const
{
    QImage band(d->width, rows, d->format);
    if (band.isNull())
        return band;
    band.setDotsPerMeterX(d->description.dotsPerMeterX());
    band.setDotsPerMeterY(d->description.dotsPerMeterY());
    band.setColorSpace(d->description.colorSpace());
    return band;
}

bool TiffStripReader::read(QImage &band, int rows)
{
    if (!d->ok || rows > band.height() || qint64(d->next) + rows > d->height)
        return false;
    // Through 16-bit RGBA, the rows are turned into the band's format as the whole reader turns the page.
    QImage wide = d->direct ? QImage() : QImage(d->width, rows, d->tiles.format());
    QImage &into = d->direct ? band : wide;
    const size_t bytes = size_t(d->width) * size_t(into.depth() / 8);
    for (int i = 0; i < rows; ++i, ++d->next) {
        if ((d->tilesFrom < 0 || d->next >= d->tilesFrom + int(d->tileHeight)) && !d->loadTiles(d->next))
            return false;
        std::memcpy(into.scanLine(i), d->tiles.constScanLine(d->next - d->tilesFrom), bytes);
    }
    if (!d->direct) {
        const QImage turned = finishedSamples(wide, d->layout);
        if (turned.format() != band.format())
            return d->fail(QStringLiteral("unexpected format"));
        for (int i = 0; i < rows; ++i)
            std::memcpy(band.scanLine(i), turned.constScanLine(i), size_t(d->width) * size_t(band.depth() / 8));
    }
    return true;
}

} // namespace trimora
