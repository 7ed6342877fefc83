#include "PngCodec.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include "imageio/formats/FormatSupport.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace trimora {

namespace {

// libdeflate's level 4 packs photographs some 8 % tighter than zlib's level 4 (what results were written with
// before), and a little tighter than zlib's level 6, in under half the time of either.
constexpr int CompressionLevel = 4;
// IDAT data is split into chunks of this size, as encoders commonly do.
constexpr qsizetype IdatChunk = 1 << 18;

struct Compressor
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(CompressionLevel);
    ~Compressor() { libdeflate_free_compressor(c); }
};

void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    uchar crc[4];
    qToBigEndian<quint32>(libdeflate_crc32(0, png.constData() + start, size_t(png.size() - start)), crc);
    png.append(reinterpret_cast<const char *>(crc), 4);
}

QByteArray zlibCompressed(libdeflate_compressor *compressor, const uchar *data, size_t size)
{
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor, size)), Qt::Uninitialized);
    const size_t written = libdeflate_zlib_compress(compressor, data, size, out.data(), size_t(out.size()));
    out.truncate(qsizetype(written));
    return out;
}

bool isPngKeyword(const QString &key)
{
    if (key.isEmpty() || key.size() > 79 || key.startsWith(u' ') || key.endsWith(u' ')
        || key.contains(QStringLiteral("  ")))
        return false;
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 32 && u <= 126) || (u >= 161 && u <= 255);
    });
}

bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 255; });
}

// How the pixels are laid out in the file.
struct Layout
{
    QImage pixels; // in a format the rows are taken from directly (see rowBytes)
    int colourType = 2;
    int bitDepth = 8;
    int channels = 3; // samples per pixel
};

int paletteDepth(int colours)
{
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

Layout layoutFor(const QImage &image)
{
    Layout layout;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        layout = {image, 0, 8, 1};
        break;
    case QImage::Format_Grayscale16:
        layout = {image, 0, 16, 1};
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        QImage indexed =
            image.format() == QImage::Format_Indexed8 ? image : image.convertToFormat(QImage::Format_Indexed8);
        // Every index the pixels use has a palette entry (black when the picture's table is short).
        int used = 0;
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar *line = indexed.constScanLine(y);
            used = std::max(used, int(*std::max_element(line, line + indexed.width())) + 1);
        }
        if (indexed.colorCount() < used) {
            QList<QRgb> table = indexed.colorTable();
            table.resize(used, qRgb(0, 0, 0));
            indexed.setColorTable(table);
        }
        // Qt reads a palette of 1 bit as a Mono picture, of 2, 4 or 8 bits as an Indexed8 one.
        const int depth = paletteDepth(int(indexed.colorCount()));
        layout = {indexed, 3, image.format() == QImage::Format_Indexed8 ? std::max(depth, 2) : depth, 1};
        break;
    }
    case QImage::Format_RGBX64:
        layout = {image, 2, 16, 3};
        break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
        if (image.hasAlphaChannel())
            layout = {image.convertToFormat(QImage::Format_RGBA64), 6, 16, 4};
        else
            layout = {image.convertToFormat(QImage::Format_RGBX64), 2, 16, 3};
        break;
    case QImage::Format_RGB32: // taken row by row, without a converted copy of the whole picture
        layout = {image, 2, 8, 3};
        break;
    case QImage::Format_ARGB32:
        layout = {image, 6, 8, 4};
        break;
    default:
        if (image.hasAlphaChannel())
            layout = {image.convertToFormat(QImage::Format_RGBA8888), 6, 8, 4};
        else
            layout = {image.convertToFormat(QImage::Format_RGB888), 2, 8, 3};
        break;
    }
    if (layout.colourType == 2 && layout.bitDepth == 16)
        layout.pixels = layout.pixels.convertToFormat(QImage::Format_RGBX64);
    return layout;
}

// One row of the picture as the PNG stores it, before filtering: samples big-endian, palette indices packed.
void storedRow(const Layout &layout, int y, uchar *out, qsizetype rowBytes)
{
    const uchar *in = layout.pixels.constScanLine(y);
    const int width = layout.pixels.width();
    if (layout.colourType == 3 && layout.bitDepth < 8) {
        std::memset(out, 0, size_t(rowBytes));
        const int perByte = 8 / layout.bitDepth;
        for (int x = 0; x < width; ++x)
            out[x / perByte] |= uchar(in[x] << (8 - layout.bitDepth * (x % perByte + 1)));
        return;
    }
    const QImage::Format format = layout.pixels.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        const auto *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(pixels[x]));
            *out++ = uchar(qGreen(pixels[x]));
            *out++ = uchar(qBlue(pixels[x]));
            if (layout.channels == 4)
                *out++ = uchar(qAlpha(pixels[x]));
        }
        return;
    }
    if (layout.bitDepth == 8) {
        std::memcpy(out, in, size_t(rowBytes));
        return;
    }
    // 16-bit: Grayscale16 words, or RGBA64/RGBX64 with the alpha word dropped for colour without alpha.
    const auto *words = reinterpret_cast<const quint16 *>(in);
    const int stride = layout.pixels.format() == QImage::Format_Grayscale16 ? 1 : 4;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < layout.channels; ++c) {
            const quint16 v = words[x * stride + c];
            *out++ = uchar(v >> 8);
            *out++ = uchar(v);
        }
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters `row` (with `prior`, the row above, zeros for the first) by `type` into `out`; returns the sum of the
// filtered bytes taken as signed, the measure libpng's heuristic picks the filter by. One plain loop per filter
// type, so that the compiler vectorises each.
unsigned filterRow(int type, const uchar *row, const uchar *prior, qsizetype n, int bpp, uchar *out)
{
    const qsizetype head = std::min<qsizetype>(bpp, n);
    switch (type) {
    case 0:
        std::memcpy(out, row, size_t(n));
        break;
    case 1:
        std::memcpy(out, row, size_t(head));
        for (qsizetype i = bpp; i < n; ++i)
            out[i] = uchar(row[i] - row[i - bpp]);
        break;
    case 2:
        for (qsizetype i = 0; i < n; ++i)
            out[i] = uchar(row[i] - prior[i]);
        break;
    case 3:
        for (qsizetype i = 0; i < head; ++i)
            out[i] = uchar(row[i] - prior[i] / 2);
        for (qsizetype i = bpp; i < n; ++i)
            out[i] = uchar(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        break;
    default:
        for (qsizetype i = 0; i < head; ++i)
            out[i] = uchar(row[i] - prior[i]); // Paeth with a and c zero predicts b
        for (qsizetype i = bpp; i < n; ++i) {
            const int a = row[i - bpp];
            const int b = prior[i];
            const int c = prior[i - bpp];
            const int pa = std::abs(b - c);
            const int pb = std::abs(a - c);
            const int pc = std::abs(a + b - 2 * c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            out[i] = uchar(row[i] - predicted);
        }
        break;
    }
    unsigned sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned v = out[i];
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

// The row as stored: its filter type byte, then the row filtered by the type whose sum is smallest (`trial`
// holds one row's bytes meanwhile); unfiltered for palettes and bits packed below a byte.
void filteredRow(const uchar *row, const uchar *prior, qsizetype rowBytes, int bpp, bool unfiltered, uchar *out,
                 uchar *trial)
{
    out[0] = 0;
    if (unfiltered) {
        std::memcpy(out + 1, row, size_t(rowBytes));
        return;
    }
    unsigned best = filterRow(0, row, prior, rowBytes, bpp, out + 1);
    for (int type = 1; type <= 4; ++type) {
        const unsigned sum = filterRow(type, row, prior, rowBytes, bpp, trial);
        if (sum < best) {
            best = sum;
            out[0] = uchar(type);
            std::memcpy(out + 1, trial, size_t(rowBytes));
        }
    }
}

// The chunks before the picture data: signature, IHDR, the colour profile, resolution, palette and text, for a
// picture of `size` laid out as `layout` with `image`'s profile, resolution and text.
QByteArray pngHeader(const QImage &image, const Layout &layout, QSize size, libdeflate_compressor *compressor)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(layout.bitDepth);
    header[9] = char(layout.colourType);
    appendChunk(png, "IHDR", header);

    // A grey PNG can only carry a grey profile (libpng drops any other, as Qt's writer did).
    const bool grey = layout.colourType == 0;
    if (const QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
        icc.size() > 20 && (icc.mid(16, 4) == "GRAY") == grey)
        appendChunk(
            png, "iCCP",
            QByteArray("ICC profile\0\0", 13)
                + zlibCompressed(compressor, reinterpret_cast<const uchar *>(icc.constData()), size_t(icc.size())));
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray phys(9, '\0');
        qToBigEndian<quint32>(quint32(image.dotsPerMeterX()), phys.data());
        qToBigEndian<quint32>(quint32(image.dotsPerMeterY()), phys.data() + 4);
        phys[8] = 1; // metres
        appendChunk(png, "pHYs", phys);
    }
    if (layout.colourType == 3) {
        const QList<QRgb> colours = layout.pixels.colorTable();
        QByteArray palette;
        QByteArray alpha;
        for (const QRgb colour : colours) {
            palette.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
            alpha.append(char(qAlpha(colour)));
        }
        if (palette.isEmpty())
            palette = QByteArray(3, '\0');
        appendChunk(png, "PLTE", palette);
        while (!alpha.isEmpty() && uchar(alpha.back()) == 255)
            alpha.chop(1);
        if (!alpha.isEmpty())
            appendChunk(png, "tRNS", alpha);
    }
    for (const QString &key : image.textKeys()) {
        if (!isPngKeyword(key))
            continue;
        const QString text = image.text(key);
        if (isLatin1(text))
            appendChunk(png, "tEXt", key.toLatin1() + '\0' + text.toLatin1());
        else // keyword, compression flag and method, no language tag, no translated keyword
            appendChunk(png, "iTXt", key.toLatin1() + QByteArray("\0\0\0\0\0", 5) + text.toUtf8());
    }

    return png;
}

} // namespace

bool encodePng(const QImage &image, QIODevice *device, QString *error)
{
    const Layout layout = layoutFor(image);
    if (layout.pixels.isNull() || image.width() <= 0 || image.height() <= 0) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = (qsizetype(width) * layout.channels * layout.bitDepth + 7) / 8;
    const int bpp = std::max(1, layout.channels * layout.bitDepth / 8);
    std::vector<uchar> filtered;
    try {
        filtered.resize(size_t((rowBytes + 1) * height));
    } catch (const std::bad_alloc &) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    std::vector<uchar> rows(size_t(rowBytes * 2), 0);
    std::vector<uchar> trial(size_t(rowBytes), 0);
    uchar *prior = rows.data();
    uchar *row = rows.data() + rowBytes;
    // Palettes and bits packed below a byte compress best unfiltered, as libpng's heuristic also holds.
    const bool unfiltered = layout.colourType == 3 || layout.bitDepth < 8;
    for (int y = 0; y < height; ++y) {
        storedRow(layout, y, row, rowBytes);
        filteredRow(row, prior, rowBytes, bpp, unfiltered, filtered.data() + (rowBytes + 1) * y, trial.data());
        std::swap(prior, row);
    }

    Compressor compressor;
    if (!compressor.c) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    QByteArray png = pngHeader(image, layout, image.size(), compressor.c);
    const QByteArray data = zlibCompressed(compressor.c, filtered.data(), filtered.size());
    if (data.isEmpty()) {
        *error = QCoreApplication::translate("trimora", "the PNG compressor refused this picture");
        return false;
    }
    std::vector<uchar>().swap(filtered);
    for (qsizetype at = 0; at < data.size(); at += IdatChunk)
        appendChunk(png, "IDAT", data.mid(at, IdatChunk));
    appendChunk(png, "IEND", {});
    if (device->write(png) != png.size()) {
        *error = device->errorString();
        return false;
    }
    return true;
}

namespace {

struct Decompressor
{
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

// A zTXt or compressed iTXt text, inflated; null when it is damaged or unreasonably large.
QByteArray inflated(libdeflate_decompressor *d, const QByteArray &data)
{
    constexpr qsizetype MostText = 1 << 24;
    for (qsizetype size = std::max<qsizetype>(256, data.size() * 4); size <= MostText; size *= 4) {
        QByteArray out(size, Qt::Uninitialized);
        size_t actual = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress(d, data.constData(), size_t(data.size()), out.data(), size_t(size), &actual);
        if (result == LIBDEFLATE_SUCCESS) {
            out.truncate(qsizetype(actual));
            return out;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            return {};
    }
    return {};
}

// The text of a tEXt, zTXt or iTXt chunk as Qt's reader takes it: key, then value; nothing when unreadable.
std::optional<std::pair<QString, QString>> textOf(libdeflate_decompressor *d, const QByteArray &type,
                                                  const QByteArray &data)
{
    const qsizetype end = data.indexOf('\0');
    if (end <= 0)
        return std::nullopt;
    const QString key = QString::fromLatin1(data.left(end));
    if (type == "tEXt")
        return std::pair{key, QString::fromLatin1(data.mid(end + 1))};
    if (type == "zTXt") {
        if (end + 2 > data.size() || data.at(end + 1) != 0)
            return std::nullopt;
        const QByteArray text = inflated(d, data.mid(end + 2));
        return text.isNull() ? std::nullopt : std::optional(std::pair{key, QString::fromLatin1(text)});
    }
    // iTXt: compression flag and method, language tag, translated keyword, text.
    if (end + 3 > data.size())
        return std::nullopt;
    const bool compressed = data.at(end + 1) != 0;
    const qsizetype language = data.indexOf('\0', end + 3);
    const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
    if (translated < 0)
        return std::nullopt;
    QByteArray text = data.mid(translated + 1);
    if (compressed)
        text = inflated(d, text);
    return text.isNull() ? std::nullopt : std::optional(std::pair{key, QString::fromUtf8(text)});
}

void unfilter(int type, uchar *row, const uchar *prior, qsizetype n, int bpp)
{
    switch (type) {
    case 1:
        for (qsizetype i = bpp; i < n; ++i)
            row[i] = uchar(row[i] + row[i - bpp]);
        break;
    case 2:
        for (qsizetype i = 0; i < n; ++i)
            row[i] = uchar(row[i] + prior[i]);
        break;
    case 3:
        for (qsizetype i = 0; i < n; ++i)
            row[i] = uchar(row[i] + ((i >= bpp ? row[i - bpp] : 0) + prior[i]) / 2);
        break;
    case 4:
        for (qsizetype i = 0; i < n; ++i)
            row[i] = uchar(row[i] + paeth(i >= bpp ? row[i - bpp] : 0, prior[i], i >= bpp ? prior[i - bpp] : 0));
        break;
    default:
        break;
    }
}

// An unfiltered row of `width` pixels of `channels` samples of `depth` bits as a scanline of the format
// decodePng() gives: 8-bit grey or palette indices as they are, 8-bit colour as 32-bit pixels, 16-bit samples
// in native order with an opaque alpha word after colour without alpha.
void pixelRow(const uchar *in, uchar *line, int width, int channels, int depth)
{
    if (depth == 8 && channels == 1) {
        std::memcpy(line, in, size_t(width));
    } else if (depth == 8) {
        auto *pixels = reinterpret_cast<QRgb *>(line);
        for (int x = 0; x < width; ++x, in += channels)
            pixels[x] = qRgba(in[0], in[1], in[2], channels == 4 ? in[3] : 255);
    } else {
        auto *words = reinterpret_cast<quint16 *>(line);
        const qsizetype samples = qsizetype(width) * channels;
        for (qsizetype i = 0, w = 0; i < samples; ++i) {
            words[w++] = quint16(in[2 * i] << 8 | in[2 * i + 1]);
            if (channels == 3 && i % 3 == 2)
                words[w++] = 0xFFFF;
        }
    }
}

} // namespace

DecodedPng decodePng(const QByteArray &png)
{
    DecodedPng out;
    const auto damaged = [&out](const QString &why) {
        out.status = DecodedPng::Status::Damaged;
        out.image = QImage();
        out.why = why;
        return out;
    };
    const auto *b = reinterpret_cast<const uchar *>(png.constData());
    const qsizetype n = png.size();
    if (n < 8 + 25 || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0
        || qFromBigEndian<quint32>(b + 8) != 13)
        return out;
    const quint32 width = qFromBigEndian<quint32>(b + 16);
    const quint32 height = qFromBigEndian<quint32>(b + 20);
    const int depth = b[24];
    const int colourType = b[25];
    // Interlaced, or no size the reader takes (Qt's reader refuses what is too large): Qt's.
    if (b[26] != 0 || b[27] != 0 || b[28] != 0 || width == 0 || height == 0 || width > 100000 || height > 100000
        || qint64(width) * height > 20000LL * 20000)
        return out;
    int channels = 0;
    QImage::Format format = QImage::Format_Invalid;
    if (colourType == 0 && (depth == 8 || depth == 16)) {
        channels = 1;
        format = depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16;
    } else if (colourType == 2 && (depth == 8 || depth == 16)) {
        channels = 3;
        format = depth == 8 ? QImage::Format_RGB32 : QImage::Format_RGBX64;
    } else if (colourType == 6 && (depth == 8 || depth == 16)) {
        channels = 4;
        format = depth == 8 ? QImage::Format_ARGB32 : QImage::Format_RGBA64;
    } else if (colourType == 3 && depth == 8) {
        channels = 1;
        format = QImage::Format_Indexed8;
    } else {
        return out;
    }

    Decompressor decompressor;
    if (!decompressor.d)
        return out;
    QByteArray data;
    QList<QRgb> palette;
    QList<std::pair<QString, QString>> texts;
    QSize dotsPerMetre;
    bool ended = false;
    for (qsizetype pos = 8; !ended;) {
        if (pos + 12 > n)
            return damaged(QCoreApplication::translate("trimora", "the file ends before the picture does"));
        const qsizetype length = qFromBigEndian<quint32>(b + pos);
        if (length > 0x7FFFFFFF || length > n - pos - 12)
            return damaged(QCoreApplication::translate("trimora", "the file ends before the picture does"));
        const QByteArray type = png.mid(pos + 4, 4);
        const bool critical = (type.at(0) & 0x20) == 0;
        const quint32 crc = libdeflate_crc32(0, b + pos + 4, size_t(length + 4));
        if (crc != qFromBigEndian<quint32>(b + pos + 8 + length)) {
            // libpng refuses a critical chunk with a wrong CRC, and passes over an ancillary one.
            if (critical)
                return damaged(QCoreApplication::translate("trimora", "the CRC of its %1 chunk is wrong")
                                   .arg(QString::fromLatin1(type)));
            pos += 12 + length;
            continue;
        }
        const uchar *d = b + pos + 8;
        if (type == "IHDR") {
            if (pos != 8)
                return out;
        } else if (type == "IDAT") {
            data.append(reinterpret_cast<const char *>(d), length);
        } else if (type == "IEND") {
            ended = true;
        } else if (type == "PLTE") {
            if (length % 3 != 0 || length == 0 || length > 768)
                return out;
            for (qsizetype i = 0; i < length; i += 3)
                palette << qRgb(d[i], d[i + 1], d[i + 2]);
        } else if (type == "pHYs") {
            if (length >= 9 && d[8] == 1)
                dotsPerMetre = QSize(int(qFromBigEndian<quint32>(d)), int(qFromBigEndian<quint32>(d + 4)));
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            if (auto text = textOf(decompressor.d, type, png.mid(pos + 8, length)))
                texts << *text;
        } else if (critical || type == "tRNS" || type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP"
                   || type == "sBIT" || type == "oFFs" || type == "cICP" || type == "acTL") {
            return out; // what Qt's reader makes of these is its own
        }
        pos += 12 + length;
    }
    if (format == QImage::Format_Indexed8 && palette.isEmpty())
        return out;

    const qsizetype rowBytes = qsizetype(width) * channels * depth / 8;
    const int bpp = channels * depth / 8;
    const size_t rawSize = size_t((rowBytes + 1) * qsizetype(height));
    QImage image(int(width), int(height), format);
    if (image.isNull())
        return damaged(QCoreApplication::translate("trimora", "not enough memory to decode the picture"));
    // The inflated rows go to the end of the picture's own memory when each of its rows is longer than theirs
    // (RGB into 32-bit pixels): a row written to its place then never reaches a row not yet read, and the
    // filtered data and the picture are never held side by side. Otherwise they get a buffer of their own,
    // left uninitialised: the inflated data fills it, or the picture is refused.
    const size_t pictureSize = size_t(image.sizeInBytes());
    const bool inPlace = image.bytesPerLine() >= rowBytes + 1 && rawSize <= pictureSize;
    std::unique_ptr<uchar[]> own(inPlace ? nullptr : new (std::nothrow) uchar[rawSize]);
    uchar *raw = inPlace ? image.bits() + (pictureSize - rawSize) : own.get();
    if (!raw)
        return damaged(QCoreApplication::translate("trimora", "not enough memory to decode the picture"));
    size_t actual = 0;
    const libdeflate_result inflatedData =
        libdeflate_zlib_decompress(decompressor.d, data.constData(), size_t(data.size()), raw, rawSize, &actual);
    data = QByteArray(); // the compressed data is not needed any more
    if (inflatedData == LIBDEFLATE_INSUFFICIENT_SPACE)
        return out; // more data than the picture holds: Qt's reader decides
    if (inflatedData != LIBDEFLATE_SUCCESS)
        return damaged(QCoreApplication::translate("trimora", "its compressed picture data is damaged"));
    if (actual != rawSize)
        return damaged(QCoreApplication::translate("trimora", "the file ends before the picture does"));

    // Each unfiltered row is copied out before its place in the picture is written: the next row's prior.
    std::vector<uchar> previous(size_t(rowBytes), 0);
    for (quint32 y = 0; y < height; ++y) {
        uchar *row = raw + (rowBytes + 1) * qsizetype(y);
        if (row[0] > 4)
            return damaged(QCoreApplication::translate("trimora", "row %1 has an unknown filter type (%2)")
                               .arg(y + 1)
                               .arg(row[0]));
        unfilter(row[0], row + 1, previous.data(), rowBytes, bpp);
        std::memcpy(previous.data(), row + 1, size_t(rowBytes));
        pixelRow(previous.data(), image.scanLine(int(y)), int(width), channels, depth);
    }
    if (format == QImage::Format_Indexed8) {
        // Indices past the palette show black.
        int used = 0;
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            used = std::max(used, int(*std::max_element(line, line + image.width())) + 1);
        }
        if (palette.size() < used)
            palette.resize(used, qRgb(0, 0, 0));
        image.setColorTable(palette);
    }
    if (dotsPerMetre.width() > 0 && dotsPerMetre.height() > 0) {
        image.setDotsPerMeterX(dotsPerMetre.width());
        image.setDotsPerMeterY(dotsPerMetre.height());
    }
    for (const auto &[key, value] : std::as_const(texts))
        image.setText(key, value);
    out.status = DecodedPng::Status::Decoded;
    out.image = std::move(image);
    return out;
}

// ---- Row by row ----

namespace {

// Chunks whose meaning Qt's reader applies its own way: a picture with them is read whole, by Qt.
bool leftToQt(const QByteArray &type)
{
    return type == "tRNS" || type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP" || type == "sBIT"
           || type == "oFFs" || type == "cICP" || type == "acTL" || type == "PLTE";
}

// The largest ancillary chunk read in strips: larger ones leave the picture to the whole reader.
constexpr qint64 MostAncillary = 64 << 20;

} // namespace

struct PngStripReader::State
{
    QIODevice *device = nullptr;
    enum class Status { Ok, NotHandled, Damaged } status = Status::NotHandled;
    QString why;
    quint32 width = 0, height = 0;
    int depth = 8, channels = 3;
    QImage::Format format = QImage::Format_Invalid;
    int orientation = 1;
    bool statesResolution = false; // a pHYs chunk in metres before the data
    QList<std::pair<QString, QString>> texts;
    QSize dotsPerMetre;
    QByteArray chunks; // signature, IHDR and ancillary chunks, for the metadata
    Decompressor decompressor;
    z_stream z{};
    bool zReady = false, zEnded = false;
    qint64 dataLeft = 0; // of the current IDAT chunk
    quint32 crc = 0;     // of the current IDAT chunk so far
    bool inData = false; // the chunks read are IDAT ones
    QByteArray pending;  // the header (length and type) of the chunk after the data, once read
    std::vector<uchar> input = std::vector<uchar>(size_t(1) << 16);
    qsizetype rowBytes = 0;
    int bpp = 1;
    std::vector<uchar> raw, previous;
    int next = 0;
    QString badFilter; // the first row whose filter type is unknown

    ~State()
    {
        if (zReady)
            inflateEnd(&z);
    }

    bool fail(Status to, const QString &reason = {})
    {
        status = to;
        why = reason;
        return false;
    }

    bool readExactly(char *to, qint64 size) { return device->read(to, size) == size; }

    // One whole chunk after its header: its data and CRC checked. False (the status set) when the picture cannot
    // go on in strips; `skip` set for an ancillary chunk with a wrong CRC, which is passed over.
    bool chunkData(const QByteArray &head, QByteArray *data, bool *skip)
    {
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        const bool critical = (type.at(0) & 0x20) == 0;
        if (length > 0x7FFFFFFF)
            return fail(Status::Damaged, endsEarly());
        if (length > MostAncillary)
            return fail(Status::NotHandled);
        data->resize(length + 4);
        if (!readExactly(data->data(), length + 4))
            return fail(Status::Damaged, endsEarly());
        quint32 sum = libdeflate_crc32(0, head.constData() + 4, 4);
        sum = libdeflate_crc32(sum, data->constData(), size_t(length));
        *skip = sum != qFromBigEndian<quint32>(data->constData() + length);
        if (*skip && critical)
            return fail(Status::Damaged, QCoreApplication::translate("trimora", "the CRC of its %1 chunk is wrong")
                                             .arg(QString::fromLatin1(type)));
        data->chop(4);
        return true;
    }

    // A chunk other than IDAT: what decodePng() takes from it, and whether strips can go on.
    bool take(const QByteArray &head, bool beforeData)
    {
        const QByteArray type = head.mid(4, 4);
        QByteArray data;
        bool skip = false;
        if (!chunkData(head, &data, &skip))
            return false;
        if (skip)
            return true;
        if (type == "IHDR")
            return fail(Status::NotHandled);
        if (type == "pHYs") {
            if (data.size() >= 9 && data.at(8) == 1)
                dotsPerMetre = QSize(int(qFromBigEndian<quint32>(data.constData())),
                                     int(qFromBigEndian<quint32>(data.constData() + 4)));
            statesResolution =
                statesResolution
                || (beforeData && data.size() >= 9 && data.at(8) == 1 && qFromBigEndian<quint32>(data.constData()) > 0
                    && qFromBigEndian<quint32>(data.constData() + 4) > 0);
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            if (auto text = textOf(decompressor.d, type, data))
                texts << *text;
        } else if (type == "eXIf" && beforeData && orientation == 1) {
            orientation = exifOrientation(reinterpret_cast<const uchar *>(data.constData()), data.size()).value_or(1);
        } else if ((type.at(0) & 0x20) == 0 || leftToQt(type)) {
            return fail(Status::NotHandled);
        }
        chunks += head + data + QByteArray(4, '\0');
        return true;
    }

    // More compressed data into the inflater, from the current IDAT chunk or the next one.
    bool refill()
    {
        while (dataLeft == 0) {
            char sum[4];
            if (!readExactly(sum, 4))
                return fail(Status::Damaged, endsEarly());
            if (crc != qFromBigEndian<quint32>(sum))
                return fail(Status::Damaged,
                            QCoreApplication::translate("trimora", "the CRC of its %1 chunk is wrong").arg(u"IDAT"));
            QByteArray head(8, '\0');
            if (!readExactly(head.data(), 8))
                return fail(Status::Damaged, endsEarly());
            if (head.mid(4, 4) != "IDAT") {
                // The data ends before the rows do: what libdeflate says of it.
                inData = false;
                pending = head;
                return fail(Status::Damaged,
                            QCoreApplication::translate("trimora", "its compressed picture data is damaged"));
            }
            dataLeft = qFromBigEndian<quint32>(head.constData());
            if (dataLeft > 0x7FFFFFFF)
                return fail(Status::Damaged, endsEarly());
            crc = libdeflate_crc32(0, "IDAT", 4);
        }
        const qint64 size = std::min<qint64>(dataLeft, qint64(input.size()));
        if (!readExactly(reinterpret_cast<char *>(input.data()), size))
            return fail(Status::Damaged, endsEarly());
        crc = libdeflate_crc32(crc, input.data(), size_t(size));
        dataLeft -= size;
        z.next_in = input.data();
        z.avail_in = uInt(size);
        return true;
    }

    // Inflates into `out` until it is full; false at damage or the stream's end before.
    bool inflateInto(uchar *out, size_t size)
    {
        z.next_out = out;
        z.avail_out = uInt(size);
        while (z.avail_out > 0) {
            if (z.avail_in == 0 && !refill())
                return false;
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                zEnded = true;
                if (z.avail_out > 0)
                    return fail(Status::Damaged, endsEarly());
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return fail(Status::Damaged,
                            QCoreApplication::translate("trimora", "its compressed picture data is damaged"));
            }
        }
        return true;
    }
};

PngStripReader::PngStripReader(QIODevice *device)
    : d(std::make_unique<State>())
{
    State &s = *d;
    s.device = device;
    QByteArray start(33, '\0');
    if (!s.readExactly(start.data(), 33) || !start.startsWith("\x89PNG\r\n\x1a\n") || start.mid(12, 4) != "IHDR"
        || qFromBigEndian<quint32>(start.constData() + 8) != 13)
        return;
    const auto *b = reinterpret_cast<const uchar *>(start.constData());
    s.width = qFromBigEndian<quint32>(b + 16);
    s.height = qFromBigEndian<quint32>(b + 20);
    s.depth = b[24];
    const int colourType = b[25];
    if (libdeflate_crc32(0, b + 12, 17) != qFromBigEndian<quint32>(b + 29)) {
        s.fail(State::Status::Damaged,
               QCoreApplication::translate("trimora", "the CRC of its %1 chunk is wrong").arg(u"IHDR"));
        return;
    }
    // Interlaced, or a size a band of rows cannot hold: the whole picture's reader decides.
    if (b[26] != 0 || b[27] != 0 || b[28] != 0 || s.width == 0 || s.height == 0 || s.width > (1u << 20)
        || s.height > 0x7FFFFFFF || (s.depth != 8 && s.depth != 16))
        return;
    s.channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
    if (s.channels == 0)
        return;
    s.format = colourType == 0   ? (s.depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16)
               : colourType == 2 ? (s.depth == 8 ? QImage::Format_RGB32 : QImage::Format_RGBX64)
                                 : (s.depth == 8 ? QImage::Format_ARGB32 : QImage::Format_RGBA64);
    s.chunks = start;
    s.status = State::Status::Ok;
    for (;;) {
        QByteArray head(8, '\0');
        if (!s.readExactly(head.data(), 8)) {
            s.fail(State::Status::Damaged, endsEarly());
            return;
        }
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT") {
            s.dataLeft = qFromBigEndian<quint32>(head.constData());
            s.crc = libdeflate_crc32(0, "IDAT", 4);
            s.inData = true;
            break;
        }
        if (type == "IEND") {
            s.fail(State::Status::Damaged, endsEarly());
            return;
        }
        if (!s.take(head, true))
            return;
    }
    s.rowBytes = qsizetype(s.width) * s.channels * s.depth / 8;
    s.bpp = s.channels * s.depth / 8;
    s.raw.resize(size_t(s.rowBytes + 1));
    s.previous.assign(size_t(s.rowBytes), 0);
    if (inflateInit(&s.z) != Z_OK || !s.decompressor.d) {
        s.fail(State::Status::NotHandled);
        return;
    }
    s.zReady = true;
}

PngStripReader::~PngStripReader() = default;

bool PngStripReader::ok() const
{
    return d->status == State::Status::Ok;
}

bool PngStripReader::damaged() const
{
    return d->status == State::Status::Damaged;
}

int PngStripReader::orientation() const
{
    return d->orientation;
}

bool PngStripReader::statesResolution() const
{
    return d->statesResolution;
}

QSize PngStripReader::size() const
{
    return QSize(int(std::min<quint32>(d->width, INT_MAX)), int(std::min<quint32>(d->height, INT_MAX)));
}

int PngStripReader::nextRow() const
{
    return d->next;
}

QString PngStripReader::why() const
{
    return d->why;
}

QImage PngStripReader::band(int rows) const
{
    QImage band(int(d->width), rows, d->format);
    if (band.isNull())
        return band;
    if (d->dotsPerMetre.width() > 0 && d->dotsPerMetre.height() > 0) {
        band.setDotsPerMeterX(d->dotsPerMetre.width());
        band.setDotsPerMeterY(d->dotsPerMetre.height());
    }
    for (const auto &[key, value] : std::as_const(d->texts))
        band.setText(key, value);
    return band;
}

bool PngStripReader::read(QImage &band, int rows)
{
    State &s = *d;
    if (!ok() || rows > band.height() || qint64(s.next) + rows > qint64(s.height))
        return false;
    for (int i = 0; i < rows; ++i, ++s.next) {
        if (!s.inflateInto(s.raw.data(), s.raw.size()))
            return false;
        // Told once the data is known whole, as decodePng() inflates all of it before it looks at the rows.
        if (s.raw[0] > 4 && s.badFilter.isEmpty())
            s.badFilter = QCoreApplication::translate("trimora", "row %1 has an unknown filter type (%2)")
                              .arg(s.next + 1)
                              .arg(s.raw[0]);
        unfilter(s.raw[0], s.raw.data() + 1, s.previous.data(), s.rowBytes, s.bpp);
        std::memcpy(s.previous.data(), s.raw.data() + 1, size_t(s.rowBytes));
        pixelRow(s.previous.data(), band.scanLine(i), int(s.width), s.channels, s.depth);
    }
    return true;
}

bool PngStripReader::readToEnd()
{
    State &s = *d;
    if (!ok())
        return false;
    if (s.next != int(s.height))
        return s.fail(State::Status::NotHandled);
    // The data must end with the last row (and its checksum hold); more rows than the picture has are Qt's.
    while (!s.zEnded) {
        uchar extra = 0;
        s.z.next_out = &extra;
        s.z.avail_out = 1;
        if (s.z.avail_in == 0 && !s.refill())
            return false;
        const int result = inflate(&s.z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            s.zEnded = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            return s.fail(State::Status::Damaged,
                          QCoreApplication::translate("trimora", "its compressed picture data is damaged"));
        if (s.z.avail_out == 0)
            return s.fail(State::Status::NotHandled);
    }
    if (!s.badFilter.isEmpty())
        return s.fail(State::Status::Damaged, s.badFilter);
    // What is left of the data, then the chunks after it.
    QByteArray head = s.pending;
    while (s.inData) {
        QByteArray rest(int(std::min<qint64>(s.dataLeft, 1 << 16)), '\0');
        if (s.dataLeft > 0) {
            if (!s.readExactly(rest.data(), rest.size()))
                return s.fail(State::Status::Damaged, endsEarly());
            s.crc = libdeflate_crc32(s.crc, rest.constData(), size_t(rest.size()));
            s.dataLeft -= rest.size();
            continue;
        }
        char sum[4];
        if (!s.readExactly(sum, 4))
            return s.fail(State::Status::Damaged, endsEarly());
        if (s.crc != qFromBigEndian<quint32>(sum))
            return s.fail(State::Status::Damaged,
                          QCoreApplication::translate("trimora", "the CRC of its %1 chunk is wrong").arg(u"IDAT"));
        head = QByteArray(8, '\0');
        if (!s.readExactly(head.data(), 8))
            return s.fail(State::Status::Damaged, endsEarly());
        s.inData = head.mid(4, 4) == "IDAT";
        if (s.inData) {
            s.dataLeft = qFromBigEndian<quint32>(head.constData());
            s.crc = libdeflate_crc32(0, "IDAT", 4);
        }
    }
    for (;;) {
        if (head.mid(4, 4) == "IEND")
            return true;
        if (head.mid(4, 4) == "IDAT" || !s.take(head, false))
            return s.fail(State::Status::NotHandled);
        head = QByteArray(8, '\0');
        if (!s.readExactly(head.data(), 8))
            return s.fail(State::Status::Damaged, endsEarly());
    }
}

QByteArray PngStripReader::metadataChunks() const
{
    QByteArray chunks = d->chunks;
    appendChunk(chunks, "IEND", {});
    return chunks;
}

struct PngStripWriter::State
{
    QIODevice *device = nullptr;
    Layout layout;
    QSize size;
    qsizetype rowBytes = 0;
    int bpp = 1;
    bool unfiltered = false;
    std::vector<uchar> rows, trial, filtered;
    uchar *prior = nullptr, *row = nullptr;
    z_stream z{};
    bool zReady = false;
    QByteArray out; // compressed data not yet written as IDAT chunks
    int written = 0;

    ~State()
    {
        if (zReady)
            deflateEnd(&z);
    }

    // Compresses `size` bytes (none with `flush` Z_FINISH at the end) and writes the full IDAT chunks made.
    bool deflateSome(const uchar *data, size_t length, int flush, QString *error)
    {
        z.next_in = const_cast<uchar *>(data);
        z.avail_in = uInt(length);
        int result = Z_OK;
        do {
            const qsizetype at = out.size();
            out.resize(at + IdatChunk);
            z.next_out = reinterpret_cast<uchar *>(out.data() + at);
            z.avail_out = uInt(IdatChunk);
            result = deflate(&z, flush);
            out.resize(at + IdatChunk - qsizetype(z.avail_out));
            if (result == Z_STREAM_ERROR) {
                *error = QCoreApplication::translate("trimora", "the PNG compressor refused this picture");
                return false;
            }
        } while (z.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        const bool last = flush == Z_FINISH;
        qsizetype at = 0;
        QByteArray chunks;
        for (; out.size() - at >= IdatChunk || (last && at < out.size()); at += IdatChunk)
            appendChunk(chunks, "IDAT", out.mid(at, IdatChunk));
        out.remove(0, std::min(at, out.size()));
        if (!chunks.isEmpty() && device->write(chunks) != chunks.size()) {
            *error = device->errorString();
            return false;
        }
        return true;
    }
};

QByteArray PngStripWriter::header(const QImage &like, QSize size)
{
    Compressor compressor;
    QByteArray png = pngHeader(like, layoutFor(like), size, compressor.c);
    appendChunk(png, "IEND", {});
    return png;
}

PngStripWriter::PngStripWriter(QIODevice *device, const QImage &like, QSize size)
    : d(std::make_unique<State>())
{
    State &s = *d;
    s.device = device;
    s.layout = layoutFor(like);
    s.size = size;
    s.rowBytes = (qsizetype(size.width()) * s.layout.channels * s.layout.bitDepth + 7) / 8;
    s.bpp = std::max(1, s.layout.channels * s.layout.bitDepth / 8);
    s.unfiltered = s.layout.colourType == 3 || s.layout.bitDepth < 8;
    s.rows.assign(size_t(s.rowBytes * 2), 0);
    s.trial.assign(size_t(s.rowBytes), 0);
    s.prior = s.rows.data();
    s.row = s.rows.data() + s.rowBytes;
    // Level 3: near level 6's size on photographs and scans, in about half its time.
    s.zReady = deflateInit(&s.z, 3) == Z_OK;
}

PngStripWriter::~PngStripWriter() = default;

bool PngStripWriter::start(const QByteArray &header, QString *error)
{
    const QByteArray chunks =
        header.endsWith(QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12)) ? header.chopped(12) : header;
    if (!d->zReady) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    if (d->device->write(chunks) != chunks.size()) {
        *error = d->device->errorString();
        return false;
    }
    return true;
}

bool PngStripWriter::write(const QImage &band, QString *error)
{
    State &s = *d;
    const Layout layout = layoutFor(band);
    if (layout.pixels.isNull() || band.width() != s.size.width() || s.written + band.height() > s.size.height()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    s.filtered.resize(size_t((s.rowBytes + 1) * band.height()));
    for (int y = 0; y < band.height(); ++y) {
        storedRow(layout, y, s.row, s.rowBytes);
        filteredRow(s.row, s.prior, s.rowBytes, s.bpp, s.unfiltered, s.filtered.data() + (s.rowBytes + 1) * y,
                    s.trial.data());
        std::swap(s.prior, s.row);
    }
    s.written += band.height();
    return s.deflateSome(s.filtered.data(), s.filtered.size(), Z_NO_FLUSH, error);
}

bool PngStripWriter::finish(QString *error)
{
    State &s = *d;
    if (s.written != s.size.height()) {
        *error = QCoreApplication::translate("trimora", "the PNG compressor refused this picture");
        return false;
    }
    if (!s.deflateSome(nullptr, 0, Z_FINISH, error))
        return false;
    QByteArray end;
    appendChunk(end, "IEND", {});
    if (s.device->write(end) != end.size()) {
        *error = s.device->errorString();
        return false;
    }
    return true;
}

} // namespace trimora
