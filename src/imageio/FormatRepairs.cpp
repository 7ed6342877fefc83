#include "FormatRepairs.h"

#include <QtEndian>

#include <cstdlib>
#include <limits>

namespace trimora {

namespace {

quint32 le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

// Walks RLE4 or RLE8 data; true when the end-of-bitmap code is reached within the file.
bool rleReachesEnd(const uchar *b, qsizetype n, qsizetype pos, bool fourBits)
{
    while (pos + 1 < n) {
        const uchar count = b[pos];
        const uchar value = b[pos + 1];
        pos += 2;
        if (count != 0)
            continue; // a run: count pixels of one value
        if (value == 1)
            return true; // end of bitmap
        if (value == 0)
            continue; // end of line
        if (value == 2) {
            pos += 2; // delta
            continue;
        }
        // Absolute mode: `value` pixels follow, padded to a 16-bit boundary.
        const qsizetype bytes = fourBits ? (qsizetype(value) + 1) / 2 : value;
        pos += bytes + (bytes & 1);
    }
    return false;
}

} // namespace

bool bmpEndsEarly(const QByteArray &bmp)
{
    const auto *b = reinterpret_cast<const uchar *>(bmp.constData());
    const qsizetype n = bmp.size();
    if (n < 30 || b[0] != 'B' || b[1] != 'M')
        return false;
    const qint64 offBits = le32(b + 10);
    const quint32 headerSize = le32(b + 14);
    if (headerSize < 40 || n < 34)
        return false;
    // 64-bit arithmetic throughout: a header may hold INT_MIN or sizes whose product passes 2^63.
    const qint64 width = std::llabs(qint64(qFromLittleEndian<qint32>(b + 18)));
    const qint64 height = std::llabs(qint64(qFromLittleEndian<qint32>(b + 22)));
    const int bpp = le16(b + 28);
    const quint32 compression = le32(b + 30);
    if (compression == 1 || compression == 2)
        return offBits >= n || !rleReachesEnd(b, n, offBits, compression == 2);
    if (compression != 0 && compression != 3 && compression != 6)
        return false; // JPEG or PNG inside: their own decoders tell
    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    if (height != 0 && stride > (std::numeric_limits<qint64>::max() - offBits) / height)
        return true;
    return offBits + stride * height > n;
}

std::optional<QByteArray> os2BmpAsWindowsBmp(const QByteArray &bmp)
{
    const auto *b = reinterpret_cast<const uchar *>(bmp.constData());
    const qsizetype n = bmp.size();
    if (n < 26 || b[0] != 'B' || b[1] != 'M' || le32(b + 14) != 12)
        return std::nullopt;
    const quint32 offBits = le32(b + 10);
    const int bpp = le16(b + 24);
    if (offBits < 26 || offBits > n)
        return std::nullopt;
    const qsizetype maxColours = bpp <= 8 ? (qsizetype(1) << bpp) : 0;
    const qsizetype colours = std::min<qsizetype>((offBits - 26) / 3, maxColours);

    const qsizetype headerBytes = 14 + 40 + colours * 4;
    QByteArray out(headerBytes, '\0');
    auto *o = reinterpret_cast<uchar *>(out.data());
    o[0] = 'B';
    o[1] = 'M';
    qToLittleEndian<quint32>(quint32(headerBytes + (n - offBits)), o + 2);
    qToLittleEndian<quint32>(quint32(headerBytes), o + 10);
    qToLittleEndian<quint32>(40, o + 14);
    qToLittleEndian<qint32>(le16(b + 18), o + 18);
    qToLittleEndian<qint32>(le16(b + 20), o + 22); // OS/2 1.x rows are stored bottom-up
    qToLittleEndian<quint16>(1, o + 26);
    qToLittleEndian<quint16>(quint16(bpp), o + 28);
    qToLittleEndian<quint32>(quint32(colours), o + 46);
    for (qsizetype i = 0; i < colours; ++i) {
        const uchar *in = b + 26 + 3 * i;
        uchar *entry = o + 54 + 4 * i;
        entry[0] = in[0];
        entry[1] = in[1];
        entry[2] = in[2];
    }
    out.append(bmp.constData() + offBits, n - offBits);
    return out;
}

bool looksLikeDib(const QByteArray &data)
{
    if (data.size() < 40)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const quint32 headerSize = le32(b);
    const int bpp = le16(b + 14);
    return (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124)
           && le16(b + 12) == 1 && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)
           && qFromLittleEndian<qint32>(b + 4) > 0 && qFromLittleEndian<qint32>(b + 8) != 0;
}

std::optional<PngColourKey> takePng16ColourKey(QByteArray &png)
{
    const auto *b = reinterpret_cast<const uchar *>(png.constData());
    const qsizetype n = png.size();
    if (n < 33 || png.left(8) != QByteArray("\x89PNG\r\n\x1a\n", 8) || png.mid(12, 4) != "IHDR")
        return std::nullopt;
    const int depth = b[24];
    const int colourType = b[25];
    if (depth != 16 || (colourType != 0 && colourType != 2))
        return std::nullopt;
    for (qsizetype pos = 8; pos + 12 <= n;) {
        const qint64 length = qFromBigEndian<quint32>(b + pos);
        const QByteArray type = png.mid(pos + 4, 4);
        if (length > n - pos - 12)
            return std::nullopt;
        if (type == "tRNS") {
            const uchar *d = b + pos + 8;
            PngColourKey key;
            if (colourType == 0 && length >= 2) {
                key.red = key.green = key.blue = qFromBigEndian<quint16>(d);
            } else if (colourType == 2 && length >= 6) {
                key.red = qFromBigEndian<quint16>(d);
                key.green = qFromBigEndian<quint16>(d + 2);
                key.blue = qFromBigEndian<quint16>(d + 4);
            } else {
                return std::nullopt;
            }
            png.remove(pos, 12 + length);
            return key;
        }
        if (type == "IDAT" || type == "IEND")
            break;
        pos += 12 + length;
    }
    return std::nullopt;
}

QImage applyColourKey(const QImage &image, const PngColourKey &key)
{
    QImage out = image.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x].red() == key.red && line[x].green() == key.green && line[x].blue() == key.blue)
                line[x] = QRgba64::fromRgba64(0, 0, 0, 0);
        }
    }
    return out;
}

} // namespace trimora
