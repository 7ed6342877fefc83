#include "PngCodec.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <libdeflate.h>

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
        uchar *out = filtered.data() + (rowBytes + 1) * y;
        if (unfiltered) {
            out[0] = 0;
            std::memcpy(out + 1, row, size_t(rowBytes));
        } else {
            unsigned best = filterRow(0, row, prior, rowBytes, bpp, out + 1);
            out[0] = 0;
            for (int type = 1; type <= 4; ++type) {
                const unsigned sum = filterRow(type, row, prior, rowBytes, bpp, trial.data());
                if (sum < best) {
                    best = sum;
                    out[0] = uchar(type);
                    std::memcpy(out + 1, trial.data(), size_t(rowBytes));
                }
            }
        }
        std::swap(prior, row);
    }

    Compressor compressor;
    if (!compressor.c) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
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
                + zlibCompressed(compressor.c, reinterpret_cast<const uchar *>(icc.constData()), size_t(icc.size())));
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
        const uchar *in = previous.data();
        uchar *line = image.scanLine(int(y));
        if (depth == 8 && (channels == 1)) {
            std::memcpy(line, in, size_t(rowBytes));
        } else if (depth == 8) {
            auto *pixels = reinterpret_cast<QRgb *>(line);
            for (quint32 x = 0; x < width; ++x, in += channels)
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

} // namespace trimora
