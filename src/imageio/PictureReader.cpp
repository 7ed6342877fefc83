#include "PictureReader.h"

#include <QCoreApplication>

#include "FormatRepairs.h"
#include "HeifCodec.h"
#include "JpegSegments.h"
#include "JxlCodec.h"
#include "MemoryBudget.h"
#include "PngCodec.h"
#include "TiffReader.h"
#include "WmfRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace trimora {

namespace {

// Qt refuses pictures over 256 MB decoded by default. Allow the largest picture we read in the widest
// format a reader may decode to (16-bit RGBA), and refuse larger ones ourselves with a clear message.
void raiseAllocationLimit()
{
    static const bool raised = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 8 / (1024 * 1024)) + 64);
        return true;
    }();
    Q_UNUSED(raised);
}

SourcePicture failure(SourcePicture::Status status, const QString &message)
{
    SourcePicture picture;
    picture.status = status;
    picture.message = message;
    return picture;
}

QString tooLargeMessage(const QString &name, QSize size)
{
    return QCoreApplication::translate("trimora",
                                       "%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels "
                                       "(20000 x 20000).")
        .arg(name)
        .arg(size.width())
        .arg(size.height());
}

bool isIcon(const QByteArray &data)
{
    if (data.size() < 6)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const quint16 type = qFromLittleEndian<quint16>(b + 2);
    return qFromLittleEndian<quint16>(b) == 0 && (type == 1 || type == 2) && qFromLittleEndian<quint16>(b + 4) > 0;
}

// An icon's entry and its real size, read from the entry's own header (a PNG's IHDR or a BMP's info header),
// never from the directory's byte, which hostile files set to anything.
struct IconEntry
{
    int index = -1;
    QSize size;
    int bitsPerPixel = 0;
    bool bitmap = false; // a BMP entry rather than a PNG one
    QPoint hotSpot;      // a cursor's, from its directory entry
};

QList<IconEntry> iconEntries(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int count = qFromLittleEndian<quint16>(b + 4);
    QList<IconEntry> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        if (entry + 16 > data.size())
            break;
        const quint32 bytes = qFromLittleEndian<quint32>(b + entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(b + entry + 12);
        if (bytes < 16 || qint64(offset) + bytes > data.size())
            continue;
        const uchar *payload = b + offset;
        IconEntry found{i, QSize(b[entry] == 0 ? 256 : b[entry], b[entry + 1] == 0 ? 256 : b[entry + 1]),
                        qFromLittleEndian<quint16>(b + entry + 6), false,
                        QPoint(qFromLittleEndian<quint16>(b + entry + 4), qFromLittleEndian<quint16>(b + entry + 6))};
        if (bytes >= 24 && std::memcmp(payload, "\x89PNG\r\n\x1a\n", 8) == 0) {
            found.size = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(payload + 16), INT_MAX)),
                               int(std::min<quint32>(qFromBigEndian<quint32>(payload + 20), INT_MAX)));
            found.bitsPerPixel = 32;
        } else if (qFromLittleEndian<quint32>(payload) >= 40) {
            const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(payload + 8))) / 2; // colour and mask
            const qint64 width = std::abs(qint64(qFromLittleEndian<qint32>(payload + 4)));
            found.size = QSize(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
            found.bitsPerPixel = qFromLittleEndian<quint16>(payload + 14);
            found.bitmap = true;
            // The colour rows must be there: an entry claiming more than its bytes hold is no entry.
            const qint64 stride = ((width * std::clamp(found.bitsPerPixel, 1, 32) + 31) / 32) * 4;
            if (height > 0 && stride > (qint64(bytes) - 40) / height)
                continue;
        }
        if (found.size.width() > 0 && found.size.height() > 0)
            entries << found;
    }
    return entries;
}

IconEntry largestIconEntry(const QList<IconEntry> &entries)
{
    IconEntry best;
    std::pair<qint64, int> bestScore{-1, -1}; // pixels, then bits per pixel
    for (const IconEntry &entry : entries) {
        const std::pair<qint64, int> score{qint64(entry.size.width()) * entry.size.height(), entry.bitsPerPixel};
        if (score > bestScore) {
            bestScore = score;
            best = entry;
        }
    }
    return best;
}

// Qt's icon reader lists every entry, PNG-compressed ones included. It takes a bitmap entry's size from the
// directory, so the directory is first made to say what the entry's own header says.
QImage readIconEntry(const QByteArray &data, const QList<IconEntry> &entries, int index)
{
    QByteArray fixed = data;
    for (const IconEntry &entry : entries) {
        if (entry.bitmap && entry.size.width() <= 256 && entry.size.height() <= 256) {
            fixed[6 + 16 * entry.index] = char(entry.size.width() % 256);
            fixed[6 + 16 * entry.index + 1] = char(entry.size.height() % 256);
        }
    }
    QBuffer buffer;
    buffer.setData(fixed);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (index >= reader.imageCount() || !reader.jumpToImage(index))
        return {};
    return reader.read();
}

// What decoding a picture of `size` takes at most at once: the decoded pixels and the copy a result may need.
qint64 decodingCost(QSize size)
{
    return qint64(size.width()) * size.height() * 8;
}

// Qt's readers decode what they can of a cut-off BMP, GIF or JPEG and fill the rest, which would be
// written out as if it were the picture. These checks find the cut, or a frame with nothing in it, before that
// happens; they say what is wrong, or nothing. A BMP's check is made once, by the caller.
QString damage(const QByteArray &data, const QByteArray &format, BmpCheck bmp)
{
    const QString EndsEarly = QCoreApplication::translate("trimora", "the file ends before the picture does");
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    if (format == "bmp")
        return bmp == BmpCheck::EndsEarly ? EndsEarly : QString();
    if (format == "gif" && n >= 13) {
        // Walk the blocks up to the end of the first image's data.
        qsizetype pos = 13;
        if (b[10] & 0x80)
            pos += 3 * (qsizetype(1) << ((b[10] & 0x07) + 1));
        qint64 dataBytes = 0;
        const auto skipSubBlocks = [&]() {
            while (pos < n) {
                const int size = b[pos++];
                if (size == 0)
                    return true;
                pos += size;
                dataBytes += size;
            }
            return false;
        };
        while (pos < n) {
            const uchar block = b[pos++];
            if (block == 0x21) {
                ++pos; // label
                if (!skipSubBlocks())
                    return EndsEarly;
            } else if (block == 0x2C) {
                if (pos + 9 > n)
                    return EndsEarly;
                const qint64 pixels =
                    qint64(qFromLittleEndian<quint16>(b + pos + 4)) * qFromLittleEndian<quint16>(b + pos + 6);
                if (pixels == 0)
                    return QCoreApplication::translate("trimora",
                                                       "its first frame is empty"); // the picture would be all made up
                const uchar flags = b[pos + 8];
                pos += 9;
                if (flags & 0x80)
                    pos += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
                if (pos >= n)
                    return EndsEarly;
                const int minCodeSize = std::clamp<int>(b[pos++], 2, 11);
                dataBytes = 0;
                if (!skipSubBlocks())
                    return EndsEarly;
                // Each LZW code (at least minCodeSize + 1 bits) stands for at most 4096 pixels: data too short
                // for the frame cannot fill it, and the decoder would make up the rest.
                const qint64 codes = dataBytes * 8 / (minCodeSize + 1);
                return pixels > (codes + 1) * 4096 ? EndsEarly : QString();
            } else {
                return block != 0x3B ? EndsEarly : QString();
            }
        }
        return EndsEarly;
    }
    if (format == "jpeg") {
        // A sequential Huffman-coded picture spends at least two bits (a DC code and an end-of-block code) on
        // each 8 x 8 block: bytes too few for the blocks cannot be the picture, and the decoder would make up
        // the rest. (Progressive pictures skip blocks by runs, and are not bounded so.)
        qint64 pixels = 0;
        if (walkJpegSegments(data,
                             [&](const JpegSegment &segment) {
                                 if ((segment.marker == 0xC0 || segment.marker == 0xC1) && segment.dataLength >= 5)
                                     pixels = qint64(qFromBigEndian<quint16>(b + segment.dataOffset + 1))
                                              * qFromBigEndian<quint16>(b + segment.dataOffset + 3);
                                 return true;
                             })
            == JpegWalk::Truncated)
            return EndsEarly;
        return pixels > qint64(n) * 256 + 65536 ? EndsEarly : QString();
    }
    return {};
}

// Whether the file itself gives the picture's resolution, the way Qt's reader for its format takes it; nothing
// when that cannot be told from the bytes.
std::optional<bool> statesResolution(const QByteArray &data, const QByteArray &format)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    if (format == "png") {
        // Qt takes pHYs in pixels per metre only.
        for (qsizetype pos = 8; pos + 12 <= n;) {
            const qsizetype length = qFromBigEndian<quint32>(b + pos);
            const QByteArray type = data.mid(pos + 4, 4);
            if (type == "pHYs" && length >= 9 && pos + 8 + 9 <= n)
                return b[pos + 16] == 1 && qFromBigEndian<quint32>(b + pos + 8) > 0
                       && qFromBigEndian<quint32>(b + pos + 12) > 0;
            if (type == "IDAT" || type == "IEND")
                break;
            pos += 12 + length;
        }
        return false;
    }
    if (format == "jpeg") {
        // Qt takes the JFIF density when its unit is inches or centimetres.
        bool stated = false;
        walkJpegSegments(data, [&](const JpegSegment &segment) {
            if (segment.marker == 0xDA)
                return false;
            if (segment.marker == 0xE0 && segment.dataLength >= 12
                && data.mid(segment.dataOffset, 5) == QByteArray("JFIF\0", 5)) {
                const uchar *d = b + segment.dataOffset;
                stated = (d[7] == 1 || d[7] == 2) && qFromBigEndian<quint16>(d + 8) > 0
                         && qFromBigEndian<quint16>(d + 10) > 0;
                return false;
            }
            return true;
        });
        return stated;
    }
    if (format == "bmp") {
        if (n < 46 || qFromLittleEndian<quint32>(b + 14) < 40)
            return false;
        return qFromLittleEndian<qint32>(b + 38) > 0 && qFromLittleEndian<qint32>(b + 42) > 0;
    }
    if (format == "tiff" || format == "tif")
        return tiffStatesResolution(data);
    if (format == "gif" || format == "ico" || format == "cur" || format == "wmf" || format == "heif" || format == "jxl")
        return false;
    return std::nullopt;
}

// 96 dpi: the resolution of a picture that gives none.
void setDefaultResolution(QImage &image)
{
    constexpr int DotsPerMeterAt96Dpi = 3780;
    image.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(DotsPerMeterAt96Dpi);
}

// A result carries its source's resolution. A source that gives none would otherwise get whatever the process
// assumes (the screen's in the window, 100 dpi without one), so such pictures get 96 dpi wherever they are read.
void settleResolution(QImage &image, const QByteArray &data, const QByteArray &format)
{
    const std::optional<bool> stated = statesResolution(data, format);
    const bool given = stated ? *stated : image.dotsPerMeterX() != QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    // A resolution no scanner or screen has (some files overflow it) is no resolution: writers refuse it.
    constexpr int MostDotsPerMeter = 1000000; // 25400 dpi
    const auto sane = [](int dpm) { return dpm > 0 && dpm <= MostDotsPerMeter; };
    if (!given || !sane(image.dotsPerMeterX()) || !sane(image.dotsPerMeterY()))
        setDefaultResolution(image);
}

// The orientation (1 to 8) an EXIF block gives, from its TIFF header on, whatever integer type the tag is written
// with: Qt takes only SHORT, while cameras and editors also write LONG and SLONG.
std::optional<int> exifOrientation(const uchar *tiff, qsizetype size)
{
    if (size < 8)
        return std::nullopt;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return std::nullopt;
    const auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at);
    };
    const auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at);
    };
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > size)
        return std::nullopt;
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        if (entry + 12 > size)
            break;
        if (u16(entry) != 0x0112)
            continue;
        const int type = u16(entry + 2);
        qint64 value = -1;
        if (type == 3)
            value = u16(entry + 8);
        else if (type == 4 || type == 9)
            value = type == 9 ? qint64(qint32(u32(entry + 8))) : qint64(u32(entry + 8));
        if (value >= 1 && value <= 8)
            return int(value);
        break;
    }
    return std::nullopt;
}

// Where a picture keeps its EXIF: a JPEG in its APP1 segment, a PNG in its eXIf chunk, a WebP in its EXIF chunk.
// The orientation found there, by the same rule for each.
std::optional<int> storedOrientation(const QByteArray &data, const QByteArray &format)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    // Some writers put the JPEG's "Exif\0\0" before the TIFF header in the other formats too.
    const auto fromBlock = [&](qsizetype at, qsizetype length) {
        if (length >= 6 && std::memcmp(b + at, "Exif\0\0", 6) == 0) {
            at += 6;
            length -= 6;
        }
        return exifOrientation(b + at, length);
    };
    std::optional<int> orientation;
    if (format == "jpeg" || format == "jpg") {
        walkJpegSegments(data, [&](const JpegSegment &segment) {
            if (segment.marker == 0xDA)
                return false;
            if (segment.marker != 0xE1 || segment.dataLength < 14
                || data.mid(segment.dataOffset, 6) != QByteArray("Exif\0\0", 6))
                return true;
            orientation = fromBlock(segment.dataOffset, segment.dataLength);
            return false;
        });
    } else if (format == "png") {
        for (qsizetype pos = 8; pos + 12 <= n;) {
            const qint64 length = qFromBigEndian<quint32>(b + pos);
            if (length > n - pos - 12)
                break;
            if (std::memcmp(b + pos + 4, "eXIf", 4) == 0)
                return fromBlock(pos + 8, qsizetype(length));
            if (std::memcmp(b + pos + 4, "IEND", 4) == 0)
                break;
            pos += 12 + qsizetype(length);
        }
    } else if (format == "webp") {
        for (qsizetype pos = 12; pos + 8 <= n;) {
            const qint64 length = qFromLittleEndian<quint32>(b + pos + 4);
            if (length > n - pos - 8)
                break;
            if (std::memcmp(b + pos, "EXIF", 4) == 0)
                return fromBlock(pos + 8, qsizetype(length));
            pos += 8 + qsizetype(length) + (length & 1);
        }
    }
    return orientation;
}

} // namespace

QImage turnUpright(QImage image, int orientation)
{
    QTransform quarterTurn;
    quarterTurn.rotate(90);
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    case 5:
        return std::move(image).mirrored(false, true).transformed(quarterTurn);
    case 6:
        return image.transformed(quarterTurn);
    case 7:
        return std::move(image).mirrored(true, false).transformed(quarterTurn);
    case 8: {
        QTransform threeQuarters;
        threeQuarters.rotate(270);
        return image.transformed(threeQuarters);
    }
    default:
        return image;
    }
}

namespace {

// The frames of an animation, as Qt's reader for its format counts them.
int frameCount(const QByteArray &bytes, const QByteArray &format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return std::max(1, reader.imageCount());
}

// A picture whose own library gives its size, its pixels already upright and its metadata as blocks (HEIF,
// JPEG XL): checked against the size limit, paid for from the memory budget, decoded.
template<typename Decode>
SourcePicture readThroughLibrary(const QByteArray &data, const QString &name, const StopFn &stop, QSize size,
                                 const char *format, SourcePicture picture, const Decode &decode)
{
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, size));
    if (size.isValid())
        picture.memory = MemoryBudget::process().reserve(decodingCost(size), stop);
    auto decoded = decode();
    if (decoded.image.isNull())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, decoded.error));
    picture.image = std::move(decoded.image);
    settleResolution(picture.image, data, format);
    picture.metadata = PictureMetadata::fromBlocks(decoded.exif, decoded.xmp);
    if constexpr (std::is_same_v<decltype(decoded), DecodedJxl>)
        picture.storedLossless = decoded.lossless;
    picture.bitsPerSample = decoded.bits;
    // The decoder applied the file's rotation and mirroring: an EXIF orientation must not turn it again.
    picture.turnedUpright = true;
    picture.status = SourcePicture::Status::Ok;
    return picture;
}

} // namespace

QImage readTiffPage(const QByteArray &tiff, int page, QString *why)
{
    const TiffDecision decision = decideTiffReader(tiff, page);
    if (decision.reader == TiffDecision::Reader::Refuse) {
        *why = decision.why;
        return {};
    }
    QImage image;
    if (decision.reader == TiffDecision::Reader::Libtiff) {
        image = readTiffWithLibtiff(tiff, why, page);
    } else {
        QBuffer buffer;
        buffer.setData(tiff);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        reader.setAutoTransform(true);
        if (reader.jumpToImage(page))
            image = reader.read();
        if (image.isNull())
            *why = reader.error() == QImageReader::UnknownError
                       ? QCoreApplication::translate("trimora", "damaged picture data")
                       : reader.errorString();
    }
    if (!image.isNull() && !tiffStatesResolution(tiff, page))
        setDefaultResolution(image); // as for any picture that gives none
    return image;
}

std::optional<int> estimateJpegQuality(const QByteArray &jpeg)
{
    // The IJG base luminance table in natural order, and the zig-zag order in which DQT stores entries.
    static constexpr std::array<int, 64> base = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static constexpr std::array<int, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

    const auto *b = reinterpret_cast<const uchar *>(jpeg.constData());
    std::optional<std::array<int, 64>> table; // luminance table (id 0), in zig-zag order
    walkJpegSegments(jpeg, [&](const JpegSegment &segment) {
        if (segment.marker == 0xDA)
            return false; // the tables a picture uses come before its first scan
        if (segment.marker != 0xDB)
            return true;
        qsizetype p = segment.dataOffset;
        const qsizetype end = segment.dataOffset + segment.dataLength;
        while (p < end) {
            const int precision = b[p] >> 4;
            const int id = b[p] & 0x0F;
            const qsizetype bytes = precision ? 128 : 64;
            if (p + 1 + bytes > end)
                break;
            if (id == 0) {
                std::array<int, 64> values{};
                for (int i = 0; i < 64; ++i)
                    values[i] = precision ? qFromBigEndian<quint16>(b + p + 1 + 2 * i) : b[p + 1 + i];
                table = values;
                return false;
            }
            p += 1 + bytes;
        }
        return true;
    });
    if (!table)
        return std::nullopt;

    // The quality whose IJG-scaled table lies nearest the file's.
    int bestQuality = 90;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int quality = 1; quality <= 100; ++quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        qint64 distance = 0;
        for (int i = 0; i < 64; ++i) {
            const int expected = std::clamp((base[zigzag[i]] * scale + 50) / 100, 1, 255);
            distance += std::abs(expected - (*table)[i]);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            bestQuality = quality;
        }
    }
    return bestQuality;
}

SourcePicture readPictureData(const QByteArray &data, const QString &name, const StopFn &stop)
{
    raiseAllocationLimit();
    if (data.isEmpty())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 is empty.").arg(name));

    SourcePicture picture;
    if (looksLikeWmf(data)) {
        QString error;
        picture.image = renderWmf(data, &error, stop);
        if (picture.image.isNull())
            return failure(SourcePicture::Status::Unreadable, QStringLiteral("%1: %2").arg(name, error));
        settleResolution(picture.image, data, "wmf");
        picture.status = SourcePicture::Status::Ok;
        return picture;
    }

    if (isIcon(data)) {
        const QList<IconEntry> entries = iconEntries(data);
        const IconEntry entry = largestIconEntry(entries);
        if (entry.index >= 0 && qint64(entry.size.width()) * entry.size.height() > MaxPicturePixels)
            return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, entry.size));
        if (entry.index >= 0)
            picture.memory = MemoryBudget::process().reserve(decodingCost(entry.size), stop);
        const QImage icon = entry.index >= 0 ? readIconEntry(data, entries, entry.index) : QImage();
        if (!icon.isNull() && qint64(icon.width()) * icon.height() <= MaxPicturePixels) {
            picture.image = icon;
            settleResolution(picture.image, data, "ico");
            const bool cursor = qFromLittleEndian<quint16>(data.constData() + 2) == 2;
            if (cursor)
                picture.hotSpots << entry.hotSpot;
            // The other entries go into the result too; one that cannot be read fails the file rather than
            // leave it silently shorter.
            if (entries.size() > 1) {
                for (const IconEntry &other : entries) {
                    const QImage image =
                        other.index == entry.index ? picture.image : readIconEntry(data, entries, other.index);
                    if (image.isNull() || qint64(image.width()) * image.height() > MaxPicturePixels)
                        return failure(SourcePicture::Status::Unreadable,
                                       QCoreApplication::translate(
                                           "trimora", "%1 could not be read: entry %2 of the icon is damaged.")
                                           .arg(name)
                                           .arg(other.index + 1));
                    picture.iconEntries << image;
                }
                if (cursor) {
                    picture.hotSpots.clear();
                    for (const IconEntry &other : entries)
                        picture.hotSpots << other.hotSpot;
                }
            }
            picture.status = SourcePicture::Status::Ok;
            return picture;
        }
        // Given back before the other readers try: a thread waiting on the budget must hold none of it.
        picture.memory.reset();
    }

    if (looksLikeHeif(data))
        return readThroughLibrary(data, name, stop, heifSize(data), "heif", std::move(picture),
                                  [&data] { return decodeHeif(data); });
    if (looksLikeJxl(data))
        return readThroughLibrary(data, name, stop, jxlSize(data), "jxl", std::move(picture),
                                  [&data] { return decodeJxl(data); });

    // A BMP that only wraps a JPEG or a PNG is that picture.
    if (auto embedded = bmpEmbeddedPicture(data))
        return readPictureData(*embedded, name, stop);

    // Files Qt's readers get wrong are repaired into ones they read right, or decoded with help.
    QByteArray bytes = data;
    if (auto windows = os2BmpAsWindowsBmp(bytes))
        bytes = std::move(*windows);
    if (auto usable = bmpWithPaletteItCanUse(bytes))
        bytes = std::move(*usable);
    const std::optional<PngColourKey> colourKey = takePng16ColourKey(bytes);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty() && looksLikeDib(bytes))
        format = "dib"; // a bitmap without its file header, as the clipboard keeps it
    if (format.isEmpty())
        return failure(
            SourcePicture::Status::NotAPicture,
            QCoreApplication::translate("trimora", "%1 is not a picture in a format Trimora reads.").arg(name));
    QImageReader reader(&buffer, format);
    // JPEG, PNG and WebP orientation is applied below from our own reading of the EXIF; other formats' by Qt.
    const bool isJpeg = format == "jpeg" || format == "jpg";
    const bool ownOrientation = isJpeg || format == "png" || format == "webp";
    reader.setAutoTransform(!ownOrientation);

    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, size));

    const BmpCheck bmpCheck = format == "bmp" ? checkBmp(bytes) : BmpCheck::Whole;
    if (const QString damaged = damage(bytes, format, bmpCheck); !damaged.isEmpty())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, damaged));
    if (bmpCheck == BmpCheck::Overruns)
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate(
                           "trimora", "%1 could not be read: its run-length data runs past the picture's edge.")
                           .arg(name));
    if (bmpCheck == BmpCheck::BadIndex)
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be read: it uses colours its palette does not hold.")
                .arg(name));
    const bool isTiff = format == "tiff" || format == "tif";
    if (isTiff)
        quietLibtiff();
    const int pages = isTiff ? tiffPageCount(bytes) : 1;
    const int animationFrames = format == "gif" || format == "webp" ? frameCount(bytes, format) : 1;
    if (size.isValid()) {
        // The pages of a TIFF are trimmed one after another in this reservation: it must hold the largest.
        // Cutting an animation holds the first frame, another decoder's canvas and the encoder's frames: twice.
        qint64 cost = decodingCost(size) * (animationFrames > 1 ? 2 : 1);
        for (int page = 1; page < pages; ++page) {
            const QSize other = tiffPageSize(bytes, page);
            if (qint64(other.width()) * other.height() > MaxPicturePixels)
                return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, other));
            cost = std::max(cost, decodingCost(other));
        }
        picture.memory = MemoryBudget::process().reserve(cost, stop);
        if (!picture.memory)
            return failure(SourcePicture::Status::Unreadable,
                           QCoreApplication::translate("trimora", "%1 was not read: the run was stopped.").arg(name));
    }
    const TiffDecision tiff = isTiff ? decideTiffReader(bytes) : TiffDecision{};
    if (tiff.reader == TiffDecision::Reader::Refuse)
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, tiff.why));
    if (tiff.reader == TiffDecision::Reader::Libtiff) {
        // libtiff's own reading of the size is the one that counts here; Qt's may have failed.
        const QSize page = tiffPageSize(bytes);
        if (!page.isValid())
            return failure(
                SourcePicture::Status::Unreadable,
                QCoreApplication::translate("trimora", "%1 could not be read: its TIFF header gives no valid size.")
                    .arg(name));
        if (qint64(page.width()) * page.height() > MaxPicturePixels)
            return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, page));
        if (!size.isValid())
            picture.memory = MemoryBudget::process().reserve(decodingCost(page), stop);
        QString why;
        picture.image = readTiffWithLibtiff(bytes, &why);
        if (picture.image.isNull())
            return failure(SourcePicture::Status::Unreadable,
                           QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, why));
    } else if (auto bitfields = format == "bmp" ? decodeBmpBitfields(bytes) : std::nullopt) {
        picture.image = std::move(*bitfields);
    } else if (isJpeg) {
        // libjpeg-turbo straight into the trim's pixel format, keeping what the result is coded with.
        DecodedJpeg jpeg = decodeJpeg(bytes);
        if (jpeg.image.isNull())
            return failure(SourcePicture::Status::Unreadable,
                           QCoreApplication::translate("trimora", "%1 could not be read: %2.")
                               .arg(name, jpeg.error.isEmpty()
                                              ? QCoreApplication::translate("trimora", "damaged picture data")
                                              : jpeg.error));
        picture.image = std::move(jpeg.image);
        picture.jpegCmyk = std::move(jpeg.cmyk);
        picture.jpegLayout = std::move(jpeg.layout);
    } else if (DecodedPng png = format == "png" ? decodePng(bytes) : DecodedPng();
               png.status != DecodedPng::Status::NotHandled) {
        // libdeflate and our own unfiltering; layouts and chunks Qt interprets its own way stay with Qt.
        if (png.status == DecodedPng::Status::Damaged)
            return failure(SourcePicture::Status::Unreadable,
                           QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, png.why));
        picture.image = std::move(png.image);
    } else {
        picture.image = reader.read();
    }
    if (colourKey && !picture.image.isNull())
        picture.image = applyColourKey(picture.image, *colourKey);
    // An animation is cut frame by frame as it is stored: only still pictures are turned.
    if (ownOrientation && !picture.image.isNull() && animationFrames == 1)
        if (const auto orientation = storedOrientation(bytes, format)) {
            picture.image = turnUpright(std::move(picture.image), *orientation);
            if (!picture.jpegCmyk.isNull())
                picture.jpegCmyk = turnUpright(std::move(picture.jpegCmyk), *orientation);
            picture.turnedUpright = *orientation > 1;
            if (*orientation >= 1 && *orientation <= 8)
                picture.orientation = *orientation;
        }
    if (!picture.image.isNull() && (isJpeg || format == "png" || format == "webp" || isTiff))
        picture.metadata = PictureMetadata::read(bytes);
    if (format == "webp") // RIFF....WEBP, then the first chunk: VP8L lossless, VP8 lossy, VP8X extended
        picture.storedLossless = bytes.indexOf("VP8L", 12) >= 0 && bytes.indexOf("VP8 ", 12) < 0;
    if (picture.image.isNull()) {
        QString why = reader.error() == QImageReader::UnknownError ? QString() : reader.errorString();
        if (format == "bmp" && !bmpUnsupportedReason(bytes).isEmpty())
            why = bmpUnsupportedReason(bytes);
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be read: %2.")
                .arg(name, why.isEmpty() ? QCoreApplication::translate("trimora", "damaged picture data") : why));
    }
    settleResolution(picture.image, bytes, format);
    if (isTiff)
        picture.tiffCoding = tiffPageCoding(bytes, 0);
    picture.frames = isTiff ? std::max(pages, 1) : animationFrames;
    if (picture.frames > 1 || isJpeg) {
        picture.encoded = bytes;
        picture.format = format;
    }
    if (format == "jpeg" || format == "jpg")
        picture.jpegQuality = estimateJpegQuality(data);
    picture.status = SourcePicture::Status::Ok;
    return picture;
}

SourcePicture readPicture(const QString &path, const StopFn &stop)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be opened: %2.").arg(name, file.errorString()));
    if (QFileInfo(path).isDir())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 is a folder, not a picture.").arg(name));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, file.errorString()));
    return readPictureData(data, name, stop);
}

} // namespace trimora
