/*
 * Works directly on the bytes of BMP and PNG files, at fixed header offsets read little-endian for
 * BMP and big-endian for PNG. It tells whether a file can be read or why not, or turns the file
 * into bytes or an image that can be. The BMP helpers that call windowsBmp accept only a "BM" file
 * of at least 54 bytes with an info header of at least 40 bytes, so their fixed offsets below 54
 * lie inside the data. A 16-bit PNG's colour key is taken out of the file before decoding, and the
 * key returned is what applyColourKey later makes transparent in the decoded image.
 */
#include "FormatRepairs.h"

#include <QCoreApplication>

#include <QtEndian>

#include <algorithm>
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

// The bytes of a BMP file whose info header is a Windows one (40 bytes or more), or null for any other file.
const uchar *windowsBmp(const QByteArray &bmp)
{
    const auto *b = reinterpret_cast<const uchar *>(bmp.constData());
    return bmp.size() >= 54 && b[0] == 'B' && b[1] == 'M' && le32(b + 14) >= 40 ? b : nullptr;
}

} // namespace

// Walks the RLE8 or RLE4 records from pos, tracking only the cursor and never reading pixel
// values. A run or an absolute block advances x, end-of-line moves to the next row, and a delta
// jumps. The answer is Overruns as soon as a record would place pixels past the width or below the
// last row, Whole at the end-of-bitmap mark, and EndsEarly when the bytes run out first.
static BmpCheck checkRle(const uchar *b, qsizetype n, qsizetype pos, bool fourBits, qint64 width, qint64 height)
{
    qint64 x = 0;
    qint64 y = 0;
    const auto place = [&](qint64 pixels) {
        x += pixels;
        // x may equal width, so a run that exactly fills the row passes: with width 10 and x at 6,
        // a run of 4 reaches 10 and is allowed.
        return x <= width && y < height;
    };
    // Records are two bytes each, so a single trailing byte is never read.
    while (pos + 1 < n) {
        const uchar count = b[pos];
        const uchar value = b[pos + 1];
        pos += 2;
        if (count != 0) {
            if (!place(count))
                return BmpCheck::Overruns;
            continue;
        }
        if (value == 1)
            return BmpCheck::Whole; // end of bitmap
        if (value == 0) {
            x = 0; // end of line
            ++y;
            continue;
        }
        // For a delta, the next two bytes are unsigned right and down offsets; unlike a run, a
        // delta may land on a y equal to height, just past the last row.
        if (value == 2) {
            if (pos + 1 >= n)
                return BmpCheck::EndsEarly;
            x += b[pos];
            y += b[pos + 1];
            pos += 2;
            if (x > width || y > height)
                return BmpCheck::Overruns;
            continue;
        }
        // Absolute mode: `value` pixels follow, padded to a 16-bit boundary.
        if (!place(value))
            return BmpCheck::Overruns;
        // In RLE4 two pixels share a byte, so 5 pixels take 3 bytes, padded to 4 to keep 16-bit
        // alignment; in RLE8, 5 pixels take 5 bytes, padded to 6.
        const qsizetype bytes = fourBits ? (qsizetype(value) + 1) / 2 : value;
        pos += bytes + (bytes & 1);
    }
    return BmpCheck::EndsEarly;
}

namespace {} // namespace

BmpCheck checkBmp(const QByteArray &bmp)
{
    const uchar *b = windowsBmp(bmp);
    const qsizetype n = bmp.size();
    // Files this check cannot parse as a Windows BMP pass as Whole, leaving the verdict to the
    // decoder.
    if (!b)
        return BmpCheck::Whole;
    const qint64 offBits = le32(b + 10);
    // 64-bit arithmetic throughout: a header may hold INT_MIN or sizes whose product passes 2^63.
    const qint64 width = std::llabs(qint64(qFromLittleEndian<qint32>(b + 18)));
    const qint64 height = std::llabs(qint64(qFromLittleEndian<qint32>(b + 22)));
    const int bpp = le16(b + 28);
    const quint32 compression = le32(b + 30);
    // Compression 1 is RLE8 and 2 is RLE4, and their records must start inside the file.
    if (compression == 1 || compression == 2)
        return offBits >= n ? BmpCheck::EndsEarly : checkRle(b, n, offBits, compression == 2, width, height);
    // Compressions 3 and 6 are bit-field layouts stored as plain rows, like 0, so the stride check
    // applies to them too.
    if (compression != 0 && compression != 3 && compression != 6)
        return BmpCheck::Whole; // JPEG or PNG inside: their own decoders tell
    // Rows are padded to 32 bits: width 3 at 24 bpp is 72 bits, rounded up to 96, giving a stride
    // of 12 bytes.
    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    // This stops before stride times height could overflow; such a product exceeds any file size,
    // so the file is reported as ending early.
    if (height != 0 && stride > (std::numeric_limits<qint64>::max() - offBits) / height)
        return BmpCheck::EndsEarly;
    if (offBits + stride * height > n)
        return BmpCheck::EndsEarly;
    // Indices past the palette name colours the file does not have.
    const qint64 colours = le32(b + 46) != 0 ? qint64(le32(b + 46)) : (qint64(1) << std::min(bpp, 16));
    // Only a palette shorter than 2^bpp can be indexed past its end. An 8-bit file with 200
    // colours is scanned pixel by pixel and fails at the first index of 200 or more.
    if (compression == 0 && (bpp == 4 || bpp == 8) && colours < (qint64(1) << bpp)) {
        for (qint64 y = 0; y < height; ++y) {
            const uchar *row = b + offBits + y * stride;
            for (qint64 x = 0; x < width; ++x) {
                // In 4-bit rows the high nibble holds the left pixel of each pair.
                const int index = bpp == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                if (index >= colours)
                    return BmpCheck::BadIndex;
            }
        }
    }
    return BmpCheck::Whole;
}

std::optional<QImage> decodeBmpBitfields(const QByteArray &bmp)
{
    const uchar *b = windowsBmp(bmp);
    const qsizetype n = bmp.size();
    if (!b)
        return std::nullopt;
    const quint32 headerSize = le32(b + 14);
    const int bpp = le16(b + 28);
    const quint32 compression = le32(b + 30);
    // Accepts 16- or 32-bit pixels with explicit masks (compression 3 or 6), or plain 16-bit
    // pixels with default masks; anything else gets nullopt so another decoder can take it.
    if ((bpp != 16 && bpp != 32) || !(compression == 3 || compression == 6 || (compression == 0 && bpp == 16)))
        return std::nullopt;
    quint32 masks[4] = {0x7C00, 0x03E0, 0x001F, 0}; // 16-bit without masks: 5-5-5
    if (compression != 0) {
        // The masks start 40 bytes into the info header: inside a header of 52 bytes or more, or
        // just after a 40-byte one; any other header is followed by them directly.
        const qsizetype at = 14 + (headerSize >= 52 ? 40 : qsizetype(headerSize));
        // The alpha mask is read when the header has room for it (56 bytes or more) or compression
        // 6 says one follows.
        const int count = headerSize >= 56 || compression == 6 ? 4 : 3;
        if (at + 4 * count > n)
            return std::nullopt;
        for (int i = 0; i < count; ++i)
            masks[i] = le32(b + at + 4 * i);
    }
    const qint64 width = qFromLittleEndian<qint32>(b + 18);
    const qint64 rawHeight = qFromLittleEndian<qint32>(b + 22);
    const qint64 height = std::llabs(rawHeight);
    const qint64 offBits = le32(b + 10);
    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    // The width must be positive and the whole pixel area must lie inside the file, or no image is
    // made.
    if (width <= 0 || height == 0 || offBits + stride * height > n)
        return std::nullopt;

    struct Channel
    {
        quint32 mask;
        int shift;
        quint64 max;
    };
    Channel channels[4];
    // For each mask, shift is the position of its lowest set bit and max is the mask shifted down:
    // 0x03E0 gives shift 5 and max 31.
    for (int i = 0; i < 4; ++i) {
        const quint32 mask = masks[i];
        int shift = 0;
        while (mask && !((mask >> shift) & 1u))
            ++shift;
        channels[i] = {mask, shift, mask ? quint64(mask >> shift) : 0};
    }
    // Scales a field to 0..255 with rounding: a 5-bit 31 gives 255, and 16 gives (16·255+15)/31 =
    // 132. An empty mask gives 0.
    const auto eight = [](quint32 value, const Channel &c) {
        return c.max == 0 ? 0 : int((quint64((value & c.mask) >> c.shift) * 255 + c.max / 2) / c.max);
    };
    // An alpha mask selects ARGB32; without one, alpha is set to 255 below.
    QImage image(int(width), int(height), channels[3].mask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    for (qint64 y = 0; y < height; ++y) {
        // A positive height means the file stores rows bottom-up, so output row y reads file row
        // height−1−y.
        const uchar *row = b + offBits + (rawHeight > 0 ? height - 1 - y : y) * stride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            const quint32 value = bpp == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
            line[x] = qRgba(eight(value, channels[0]), eight(value, channels[1]), eight(value, channels[2]),
                            channels[3].mask ? eight(value, channels[3]) : 255);
        }
    }
    return image;
}

std::optional<QByteArray> os2BmpAsWindowsBmp(const QByteArray &bmp)
{
    const auto *b = reinterpret_cast<const uchar *>(bmp.constData());
    const qsizetype n = bmp.size();
    // Only the 12-byte OS/2 1.x core header qualifies, with its 16-bit width and height at offsets
    // 18 and 20.
    if (n < 26 || b[0] != 'B' || b[1] != 'M' || le32(b + 14) != 12)
        return std::nullopt;
    const quint32 offBits = le32(b + 10);
    const int bpp = le16(b + 24);
    if (offBits < 26 || offBits > n)
        return std::nullopt;
    const qsizetype maxColours = bpp <= 8 ? (qsizetype(1) << bpp) : 0;
    // OS/2 palette entries are 3 bytes each. The count is what fits between the 26 header bytes
    // and the pixels, capped at 2^bpp, with no palette above 8 bpp: offBits 794 at 8 bpp gives
    // 256.
    const qsizetype colours = std::min<qsizetype>((offBits - 26) / 3, maxColours);

    // The new file has a 14-byte file header, a 40-byte info header and 4-byte palette entries
    // with the fourth byte zero; the pixel bytes are appended unchanged.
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

std::optional<QByteArray> bmpEmbeddedPicture(const QByteArray &bmp)
{
    const uchar *b = windowsBmp(bmp);
    if (!b)
        return std::nullopt;
    const quint32 compression = le32(b + 30);
    const qint64 offBits = le32(b + 10);
    // Compression 4 or 5 means the pixel data is a whole JPEG or PNG file, so everything from
    // offBits on is returned as that file.
    if ((compression != 4 && compression != 5) || offBits >= bmp.size())
        return std::nullopt;
    return bmp.mid(offBits);
}

QString bmpUnsupportedReason(const QByteArray &bmp)
{
    const auto *b = reinterpret_cast<const uchar *>(bmp.constData());
    // An empty string means there is nothing to report, which is also the answer for input that is
    // not a BMP.
    if (bmp.size() < 30 || b[0] != 'B' || b[1] != 'M')
        return {};
    const quint32 headerSize = le32(b + 14);
    if (headerSize != 12 && headerSize != 16 && headerSize != 40 && headerSize != 52 && headerSize != 56
        && headerSize != 64 && headerSize != 108 && headerSize != 124)
        return QCoreApplication::translate("trimora", "its header has an unknown size (%1 bytes)").arg(headerSize);
    const bool os2 = headerSize == 12;
    // The core header has 16-bit width and height, so its planes and depth fields sit 4 bytes
    // earlier than in a Windows header.
    const int planes = le16(b + (os2 ? 22 : 26));
    const int bpp = le16(b + (os2 ? 24 : 28));
    if (planes != 1)
        return QCoreApplication::translate("trimora", "its header gives %1 colour planes instead of 1").arg(planes);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return QCoreApplication::translate("trimora", "it has %1 bits per pixel, which Trimora does not read").arg(bpp);
    // The palette count and width are checked only in headers that have those fields, and only
    // when the file is long enough to hold them.
    if (headerSize >= 40 && bmp.size() >= 54) {
        const quint32 colours = le32(b + 46);
        if (bpp <= 8 && colours > (1u << bpp))
            return QCoreApplication::translate("trimora",
                                               "its palette claims %1 colours, more than %2 bits per pixel can use")
                .arg(colours)
                .arg(bpp);
        if (qFromLittleEndian<qint32>(b + 18) <= 0)
            return QCoreApplication::translate("trimora", "its header gives a width of %1")
                .arg(qFromLittleEndian<qint32>(b + 18));
    }
    return {};
}

std::optional<QByteArray> bmpWithPaletteItCanUse(const QByteArray &bmp)
{
    const uchar *b = windowsBmp(bmp);
    if (!b)
        return std::nullopt;
    const int bpp = le16(b + 28);
    const quint32 colours = le32(b + 46);
    if (bpp > 8 || colours <= (1u << bpp))
        return std::nullopt;
    // Only when the file holds that many entries: then the extra ones are simply never used.
    const qint64 present = (qint64(le32(b + 10)) - 14 - le32(b + 14)) / 4;
    if (present < qint64(colours))
        return std::nullopt;
    QByteArray fixed = bmp;
    // Only the colour-count field of the copy changes, clamped to 2^bpp; the pixels and palette
    // stay as they are.
    qToLittleEndian<quint32>(1u << bpp, fixed.data() + 46);
    return fixed;
}

bool looksLikeDib(const QByteArray &data)
{
    // A DIB is a BMP without its 14-byte file header, so the info header starts at offset 0, with
    // planes at 12 and bpp at 14. The width must be positive, while the height may be negative for
    // top-down rows.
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
    // Requires the PNG signature with IHDR as the first chunk, whose depth and colour type sit at
    // bytes 24 and 25.
    if (n < 33 || png.left(8) != QByteArray("\x89PNG\r\n\x1a\n", 8) || png.mid(12, 4) != "IHDR")
        return std::nullopt;
    const int depth = b[24];
    const int colourType = b[25];
    // Only grey (type 0) and truecolour (type 2) images at 16 bits carry a colour key taken here.
    if (depth != 16 || (colourType != 0 && colourType != 2))
        return std::nullopt;
    // Each chunk holds length, type, data and CRC, which is 12 bytes beyond its data.
    for (qsizetype pos = 8; pos + 12 <= n;) {
        const qint64 length = qFromBigEndian<quint32>(b + pos);
        const QByteArray type = png.mid(pos + 4, 4);
        // A chunk whose length would run past the end stops the search without changing png.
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
            // The whole chunk, CRC included, is cut from png in place, so the decoder sees no
            // colour key; png is modified only when a key is returned.
            png.remove(pos, 12 + length);
            return key;
        }
        // PNG places tRNS before the image data, so the search ends at IDAT or IEND.
        if (type == "IDAT" || type == "IEND")
            break;
        pos += 12 + length;
    }
    return std::nullopt;
}

QImage applyColourKey(const QImage &image, const PngColourKey &key)
{
    // Converting to 16 bits per channel lets the key's 16-bit values be compared exactly. Matching
    // pixels become fully transparent black whatever their alpha was.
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
