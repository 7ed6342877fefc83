#include "TiffWriter.h"

#include "TiffMemory.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace trimora {

namespace {

enum class Layout { Bilevel, Grey8, Grey16, Palette, Rgb8, Rgba8, Rgb16, Rgba16 };

Layout layoutOf(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return image.colorCount() == 2 ? Layout::Bilevel : Layout::Palette;
    case QImage::Format_Grayscale8:
        return Layout::Grey8;
    case QImage::Format_Grayscale16:
        return Layout::Grey16;
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        const bool opaque = std::all_of(table.cbegin(), table.cend(), [](QRgb c) { return qAlpha(c) == 255; });
        return opaque && !table.isEmpty() ? Layout::Palette : Layout::Rgba8;
    }
    case QImage::Format_RGBX64:
        return Layout::Rgb16;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return Layout::Rgba16;
    default:
        return image.hasAlphaChannel() ? Layout::Rgba8 : Layout::Rgb8;
    }
}

bool canCompress(Layout layout, int compression)
{
    if (!TIFFIsCODECConfigured(uint16_t(compression)))
        return false;
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return true;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return layout == Layout::Bilevel;
    case COMPRESSION_JPEG:
        return layout == Layout::Grey8 || layout == Layout::Rgb8;
    default:
        return false;
    }
}

// Dots per inch for whole dots per metre. A whole number of dots per inch (300 dpi) comes back whole: within
// half a dot per metre of it, it is what the source said, not 299.9994 dpi.
float inches(int dotsPerMetre)
{
    const double dpi = dotsPerMetre * 0.0254;
    return float(std::abs(dpi - std::round(dpi)) <= 0.0127 ? std::round(dpi) : dpi);
}

// Sets one EXIF or GPS entry the way libtiff's definition of its tag wants it passed; entries whose value does
// not fit that definition are left out.
void setExifEntry(TIFF *tiff, const PictureMetadata::Entry &entry)
{
    const TIFFField *field = TIFFFieldWithTag(tiff, uint32_t(entry.tag));
    if (!field)
        return;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int writeCount = TIFFFieldWriteCount(field);
    const bool passCount = TIFFFieldPassCount(field);
    const int size = TIFFFieldSetGetSize(field);
    const uint32_t tag = uint32_t(entry.tag);
    if (type == TIFF_ASCII) {
        if (!entry.text.isEmpty())
            TIFFSetField(tiff, tag, entry.text.constData());
        return;
    }
    // The values as libtiff stores them: bytes, 16- or 32-bit integers, floats or doubles.
    const bool integral = type != TIFF_RATIONAL && type != TIFF_SRATIONAL && type != TIFF_FLOAT && type != TIFF_DOUBLE;
    QByteArray values;
    if (type == TIFF_BYTE || type == TIFF_UNDEFINED || type == TIFF_SBYTE) {
        values = entry.bytes;
        if (values.isEmpty())
            for (const double n : entry.numbers)
                values.append(char(int(n)));
    } else {
        for (const double n : entry.numbers) {
            char raw[8] = {};
            if (!integral && size == 4) {
                const float f = float(n);
                std::memcpy(raw, &f, 4);
            } else if (!integral) {
                std::memcpy(raw, &n, 8);
            } else if (size == 2) {
                const uint16_t v = uint16_t(n);
                std::memcpy(raw, &v, 2);
            } else if (size == 4) {
                const uint32_t v = uint32_t(n);
                std::memcpy(raw, &v, 4);
            } else {
                return;
            }
            values.append(raw, size == 1 ? 1 : size);
        }
    }
    const int count = size > 0 ? int(values.size() / size) : 0;
    if (count == 0)
        return;
    if (passCount) {
        if (writeCount == TIFF_VARIABLE2)
            TIFFSetField(tiff, tag, uint32_t(count), values.constData());
        else
            TIFFSetField(tiff, tag, int(std::min(count, 65535)), values.constData());
    } else if (writeCount == 1 && count >= 1) {
        // One value, passed as varargs promote it.
        if (!integral)
            TIFFSetField(tiff, tag, entry.numbers.value(0));
        else if (size == 2)
            TIFFSetField(tiff, tag, int(uint16_t(entry.numbers.value(0))));
        else if (size == 4)
            TIFFSetField(tiff, tag, uint32_t(entry.numbers.value(0)));
        else if (size == 1)
            TIFFSetField(tiff, tag, int(uchar(values.at(0))));
    } else if (writeCount > 1 && count >= writeCount) {
        TIFFSetField(tiff, tag, values.constData());
    }
}

// Writes the Exif and GPS sub-directories ahead of the page that points to them; their offsets, or 0.
std::pair<uint64_t, uint64_t> writeExifDirectories(TIFF *tiff, const PictureMetadata &metadata, QSize size)
{
    uint64_t offsets[2] = {0, 0};
    for (const bool gps : {false, true}) {
        const QList<PictureMetadata::Entry> entries = metadata.exifDirectory(gps, size);
        if (entries.isEmpty())
            continue;
        // These return 0 when the directory is set up.
        if ((gps ? TIFFCreateGPSDirectory(tiff) : TIFFCreateEXIFDirectory(tiff)) != 0)
            continue;
        for (const PictureMetadata::Entry &entry : entries)
            setExifEntry(tiff, entry);
        uint64_t offset = 0;
        if (TIFFWriteCustomDirectory(tiff, &offset))
            offsets[gps ? 1 : 0] = offset;
    }
    if (offsets[0] || offsets[1])
        TIFFCreateDirectory(tiff); // back to a main directory for the page
    return {offsets[0], offsets[1]};
}

} // namespace

struct TiffPageWriter::Data
{
    TiffMemory buffer;
    QString firstError;
    TiffHandle tiff;
};

TiffPageWriter::TiffPageWriter()
    : d(std::make_unique<Data>())
{
    d->tiff = openTiffMemory(d->buffer, "w", &d->firstError);
}

TiffPageWriter::~TiffPageWriter() = default;

namespace {

// A page's pixels as the TIFF stores them, with the fields that say how.
struct PagePixels
{
    Layout layout = Layout::Rgb8;
    QImage page;
    int samples = 3; // as written: an opaque 16-bit page held as RGBA64 drops its alpha row by row
    int bits = 8;
    uint16_t photometric = PHOTOMETRIC_RGB;
};

PagePixels pagePixels(const QImage &source)
{
    PagePixels p;
    p.layout = layoutOf(source);
    switch (p.layout) {
    case Layout::Bilevel:
        p.page = source.convertToFormat(QImage::Format_Mono);
        p.samples = 1;
        p.bits = 1;
        // A set bit is ink: the bit whose colour is the darker one.
        p.photometric =
            qGray(p.page.color(1)) < qGray(p.page.color(0)) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        break;
    case Layout::Grey8:
    case Layout::Grey16:
        p.page = source;
        p.samples = 1;
        p.bits = p.layout == Layout::Grey16 ? 16 : 8;
        p.photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case Layout::Palette:
        p.page = source.convertToFormat(QImage::Format_Indexed8);
        p.samples = 1;
        p.photometric = PHOTOMETRIC_PALETTE;
        break;
    case Layout::Rgb8:
        p.page = source.convertToFormat(QImage::Format_RGB888);
        break;
    case Layout::Rgba8:
        p.page = source.convertToFormat(QImage::Format_RGBA8888);
        p.samples = 4;
        break;
    case Layout::Rgb16:
    case Layout::Rgba16:
        // 16-bit samples in the machine's order, which libtiff records.
        p.page = source.convertToFormat(QImage::Format_RGBA64);
        p.samples = p.layout == Layout::Rgb16 ? 3 : 4;
        p.bits = 16;
        break;
    }
    return p;
}

// The fields of the samples' layout and coding: size, samples, photometric, compression (JPEG with the source's
// tables, colour model and subsampling), predictor, alpha, palette.
void setLayoutFields(TIFF *tiff, const PagePixels &p, const TiffCoding &coding, int compression)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.page.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.page.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (compression == COMPRESSION_JPEG) {
        // The source page's tables (IJG-scaled ones come back the same), colour model and subsampling.
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, std::clamp(coding.jpegQuality, 1, 100));
        if (p.samples == 3 && coding.photometric != PHOTOMETRIC_RGB) {
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(coding.hSubsampling), uint16_t(coding.vSubsampling));
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR,
                     p.bits >= 8 && p.layout != Layout::Palette ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    if (p.samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (p.layout == Layout::Palette) {
        std::vector<uint16_t> red(256), green(256), blue(256);
        const QList<QRgb> table = p.page.colorTable();
        for (int i = 0; i < std::min<int>(256, int(table.size())); ++i) {
            red[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            green[size_t(i)] = uint16_t(qGreen(table[i]) * 257);
            blue[size_t(i)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
}

// What the page carries besides its samples: resolution, ICC profile, and the source's text tags, XMP and IPTC.
void setDescriptionFields(TIFF *tiff, const QImage &source, uint16_t photometric, const PictureMetadata *metadata)
{
    if (source.dotsPerMeterX() > 0 && source.dotsPerMeterY() > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, inches(source.dotsPerMeterX()));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, inches(source.dotsPerMeterY()));
    }
    // A profile of the page's colour model: an RGB one for RGB and palette pages, a grey one for grey pages.
    const QByteArray icc = source.colorSpace().isValid() ? source.colorSpace().iccProfile() : QByteArray();
    if (icc.size() > 20
        && (icc.mid(16, 4) == "GRAY")
               == (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE))
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    if (!metadata)
        return;
    for (const auto &[tag, text] : metadata->tiffTextTags())
        TIFFSetField(tiff, ttag_t(tag), text.constData());
    const QByteArray xmp = metadata->xmpPacket(true); // the pages are written upright
    if (!xmp.isEmpty())
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
    // libtiff takes the IPTC tag as bytes.
    const QByteArray iptc = metadata->iptcRecords();
    if (!iptc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc.size()), iptc.constData());
}

// The rows, an opaque 16-bit page's without their alpha samples, as rows `first` on; false when libtiff refuses
// one.
bool writeRows(TIFF *tiff, const PagePixels &p, int first = 0)
{
    std::vector<uint16_t> rgb16;
    for (int y = 0; y < p.page.height(); ++y) {
        void *row = const_cast<uchar *>(p.page.constScanLine(y));
        if (p.layout == Layout::Rgb16) {
            const auto *in = reinterpret_cast<const uint16_t *>(p.page.constScanLine(y));
            rgb16.resize(size_t(p.page.width()) * 3);
            for (int x = 0; x < p.page.width(); ++x)
                std::copy(in + 4 * x, in + 4 * x + 3, rgb16.begin() + 3 * x);
            row = rgb16.data();
        }
        if (TIFFWriteScanline(tiff, row, uint32_t(first + y), 0) < 0)
            return false;
    }
    return true;
}

} // namespace

bool TiffPageWriter::addPage(const QImage &source, const TiffCoding &coding, QString *error,
                             const PictureMetadata *metadata)
{
    TIFF *tiff = d->tiff.get();
    const auto failed = [&](const QString &fallback) {
        *error = d->firstError.isEmpty() ? fallback : d->firstError;
        return false;
    };
    if (!tiff)
        return failed(QCoreApplication::translate("trimora", "the TIFF encoder could not start"));
    const PagePixels pixels = pagePixels(source);
    if (pixels.page.isNull())
        return failed(QCoreApplication::translate("trimora", "not enough memory to write the page"));
    const int compression = canCompress(pixels.layout, coding.compression) ? coding.compression : COMPRESSION_LZW;

    // A source's EXIF and GPS directories come first, so the page can point to them as it is written.
    const auto [exifOffset, gpsOffset] =
        metadata ? writeExifDirectories(tiff, *metadata, source.size()) : std::pair<uint64_t, uint64_t>{0, 0};
    if (exifOffset)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    if (gpsOffset)
        TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset);
    setLayoutFields(tiff, pixels, coding, compression);
    setDescriptionFields(tiff, source, pixels.photometric, metadata);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (qsizetype(TIFFScanlineSize(tiff)) > pixels.page.bytesPerLine())
        return failed(QCoreApplication::translate("trimora", "the TIFF encoder refused the page's layout"));
    if (!writeRows(tiff, pixels))
        return failed(QCoreApplication::translate("trimora", "the TIFF encoder refused the page"));
    if (!TIFFWriteDirectory(tiff))
        return failed(QCoreApplication::translate("trimora", "the TIFF encoder could not end the page"));
    return true;
}

bool TiffPageWriter::finish(QIODevice *device, QString *error)
{
    if (!d->tiff) {
        *error = QCoreApplication::translate("trimora", "the TIFF encoder could not start");
        return false;
    }
    d->tiff.reset(); // closing writes the last directory
    if (device->write(d->buffer.written) != d->buffer.written.size()) {
        *error = device->errorString();
        return false;
    }
    return true;
}

// ---- Row by row, into a file ----

struct TiffStripWriter::Data
{
    TiffHandle handle;
    TIFF *tiff = nullptr;
    PagePixels like;
    QSize size;
    int written = 0;
    bool ok = false;
    QString why;
};

TiffStripWriter::TiffStripWriter(QFile *file, const QImage &like, QSize size, const TiffCoding &coding,
                                 const PictureMetadata *metadata, bool big)
    : d(std::make_unique<Data>())
{
    d->size = size;
    d->like = pagePixels(like);
    d->handle = openTiffFile(file, big ? "w8" : "w", &d->why);
    d->tiff = d->handle.get();
    if (!d->tiff || d->like.page.isNull()) {
        d->why = QCoreApplication::translate("trimora", "the TIFF encoder could not start");
        return;
    }
    TIFF *tiff = d->tiff;
    const int compression = canCompress(d->like.layout, coding.compression) ? coding.compression : COMPRESSION_LZW;
    const auto [exifOffset, gpsOffset] =
        metadata ? writeExifDirectories(tiff, *metadata, size) : std::pair<uint64_t, uint64_t>{0, 0};
    if (exifOffset)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    if (gpsOffset)
        TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset);
    setLayoutFields(tiff, d->like, coding, compression);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    setDescriptionFields(tiff, like, d->like.photometric, metadata);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    d->ok = true;
}

TiffStripWriter::~TiffStripWriter() = default;

bool TiffStripWriter::write(const QImage &band, QString *error)
{
    // A band that shares a wider picture's rows is copied first: Qt 6.4 converts some formats (RGBX64 to RGBA64)
    // by copying whole source rows, which overruns a narrower result.
    const bool compact = band.bytesPerLine() == (qsizetype(band.width()) * band.depth() + 31) / 32 * 4;
    PagePixels rows = pagePixels(compact ? band : band.copy());
    if (!d->ok || rows.page.isNull() || band.width() != d->size.width() || d->written + band.height() > d->size.height()
        || qsizetype(TIFFScanlineSize(d->tiff)) > rows.page.bytesPerLine()) {
        *error = d->why.isEmpty() ? QCoreApplication::translate("trimora", "the TIFF encoder refused the page's layout")
                                  : d->why;
        return false;
    }
    if (!writeRows(d->tiff, rows, d->written)) {
        *error = QCoreApplication::translate("trimora", "the TIFF encoder refused the page");
        return false;
    }
    d->written += rows.page.height();
    return true;
}

bool TiffStripWriter::finish(QString *error)
{
    if (!d->ok || d->written != d->size.height() || !TIFFWriteDirectory(d->tiff)) {
        *error = QCoreApplication::translate("trimora", "the TIFF encoder could not end the page");
        return false;
    }
    d->tiff = nullptr;
    d->handle.reset(); // closing writes what is left
    return true;
}

} // namespace trimora
