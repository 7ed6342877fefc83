#include "TiffReader.h"

#include <QCoreApplication>

#include <QColorSpace>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace trimora {

namespace {

// libtiff reads the bytes already in memory through these.
struct MemoryFile
{
    const QByteArray *data;
    toff_t position = 0;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const qint64 left = std::max<qint64>(0, file->data->size() - qint64(file->position));
    const tmsize_t n = tmsize_t(std::min<qint64>(left, size));
    if (n > 0)
        std::memcpy(buffer, file->data->constData() + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = qint64(file->position);
    else if (whence == SEEK_END)
        base = file->data->size();
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return toff_t(-1);
    file->position = toff_t(target);
    return file->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->data->size());
}

// The bytes are in memory already: libtiff reads them as a mapped file, as it does files it opens itself (its
// mapped path takes tiles whose stored size is larger than their pixels, which some writers leave).
int mapProc(thandle_t handle, void **base, toff_t *size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    *base = const_cast<char *>(file->data->constData());
    *size = toff_t(file->data->size());
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

// libtiff reports through handlers; each open file gets its own, which keeps the first error for the message.
int keepFirstError(TIFF *, void *userData, const char *, const char *format, va_list args)
{
    auto *first = static_cast<QString *>(userData);
    if (first && first->isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *first = QString::fromLocal8Bit(text);
    }
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr openTiff(MemoryFile &file, QString *firstError = nullptr)
{
    quietLibtiff();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, firstError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFF *tiff = TIFFClientOpenExt("memory", "r", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                   unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tiff);
}

// The file opened at one of its pages; null when there is no such page.
TiffPtr openPage(MemoryFile &file, int page, QString *firstError = nullptr)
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

TiffDecision decideTiffReader(const QByteArray &bytes, int page)
{
    MemoryFile file{&bytes};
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
    const bool qtReadsIt = (bits == 1 || bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG
                           && (bits <= 8 || (!TIFFIsTiled(tiff.get()) && photometric != PHOTOMETRIC_SEPARATED));
    if (qtReadsIt) {
        const QString error = firstDecodingError(tiff.get(), libtiffSays);
        if (!error.isEmpty())
            return {TiffDecision::Reader::Refuse,
                    QCoreApplication::translate("trimora", "damaged TIFF data (%1)").arg(error)};
        return {};
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return {TiffDecision::Reader::Refuse,
                QCoreApplication::translate("trimora", "it is a TIFF that Trimora does not read (%1)")
                    .arg(QString::fromLatin1(message))};
    return {TiffDecision::Reader::Libtiff, {}};
}

QImage readTiffWithLibtiff(const QByteArray &bytes, QString *error, int page)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    MemoryFile file{&bytes};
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
    // The reading below is done upright, whatever orientation the file gives.
    QImage image(int(width), int(height), QImage::Format_RGBA8888);
    if (image.isNull())
        return fail(
            QCoreApplication::translate("trimora", "not enough memory for %1 x %2 pixels").arg(width).arg(height));
    static_assert(sizeof(uint32_t) == 4);
    auto *raster = reinterpret_cast<uint32_t *>(image.bits());
    if (image.bytesPerLine() != qsizetype(width) * 4
        || !TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 1))
        return damaged();
    // libtiff packs R in the lowest byte: in memory R, G, B, A on little-endian machines, A, B, G, R on others.
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
            raster[i] = ((raster[i] & 0xFF) << 24) | ((raster[i] >> 8 & 0xFF) << 16) | ((raster[i] >> 16 & 0xFF) << 8)
                        | (raster[i] >> 24);
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // What Qt's reader would keep of the page: its resolution and colour profile.
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x)
        && TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0 && x < 1e6f && y < 1e6f) {
        const double perMeter = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / 0.0254;
        result.setDotsPerMeterX(qRound(x * perMeter));
        result.setDotsPerMeterY(qRound(y * perMeter));
    }
    uint32_t iccSize = 0;
    void *icc = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
        result.setColorSpace(
            QColorSpace::fromIccProfile(QByteArray(static_cast<const char *>(icc), qsizetype(iccSize))));
    return result;
}

} // namespace trimora

namespace trimora {

bool tiffStatesResolution(const QByteArray &bytes, int page)
{
    MemoryFile file{&bytes};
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
    MemoryFile file{&bytes};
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
    MemoryFile file{&bytes};
    const TiffPtr tiff = openTiff(file);
    return tiff ? int(TIFFNumberOfDirectories(tiff.get())) : 0;
}

int tiffPageCompression(const QByteArray &bytes, int page)
{
    MemoryFile file{&bytes};
    const TiffPtr tiff = openPage(file, page);
    return tiff ? field<uint16_t>(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE) : COMPRESSION_NONE;
}

} // namespace trimora
