/*
 * Turns the bytes of a picture file into a SourcePicture carrying a status and a message meant for
 * the user. readPicture loads the file and hands the bytes to readPictureData. That function
 * tries, in order, a WMF renderer, its own icon-directory reader and then Qt's content-sniffing
 * reader. Before Qt decodes anything, the declared size is checked against MaxPicturePixels, and
 * BMP, GIF and JPEG data are checked for a cut-off end, so a partly filled picture is not returned
 * as Ok. For JPEG input the encoder quality is estimated from the luminance quantisation table.
 */
#include "PictureReader.h"

#include "WmfRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <limits>

namespace trimora {

namespace {

// Qt refuses pictures over 256 MB decoded by default. Allow the largest picture we read in the widest
// format a reader may decode to (16-bit RGBA), and refuse larger ones ourselves with a clear message.
void raiseAllocationLimit()
{
    // The static local runs the lambda only on the first call, so the process-wide limit is set
    // once. The limit is in megabytes: MaxPicturePixels times eight bytes, converted to megabytes,
    // plus 64 of headroom.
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
    return QStringLiteral("%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels "
                          "(20000 x 20000).")
        .arg(name)
        .arg(size.width())
        .arg(size.height());
}

// Checks the ICO/CUR header: a zero reserved word, a type of 1 or 2, and at least one directory
// entry. Data shorter than six bytes is never taken for an icon.
bool isIcon(const QByteArray &data)
{
    if (data.size() < 6)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const quint16 type = qFromLittleEndian<quint16>(b + 2);
    return qFromLittleEndian<quint16>(b) == 0 && (type == 1 || type == 2) && qFromLittleEndian<quint16>(b + 4) > 0;
}

// Qt's icon reader refuses the PNG-compressed entries that most modern icons carry, so the directory is
// read here: the largest entry is taken, decoded as PNG when it is one, otherwise handed to Qt's reader
// as an icon of that one entry.
QImage readLargestIconEntry(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int count = qFromLittleEndian<quint16>(b + 4);
    // Each directory entry is 16 bytes after the 6-byte header. A file too short for the directory
    // it declares yields a null picture, and readPictureData then falls back to Qt's reader.
    if (data.size() < 6 + 16 * qsizetype(count))
        return {};

    int best = -1;
    qint64 bestScore = -1;
    for (int i = 0; i < count; ++i) {
        const uchar *entry = b + 6 + 16 * i;
        // A stored width or height of 0 means 256.
        const int w = entry[0] == 0 ? 256 : entry[0];
        const int h = entry[1] == 0 ? 256 : entry[1];
        const int bpp = qFromLittleEndian<quint16>(entry + 6);
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        // Empty entries, and entries whose data would run past the end of the file, are skipped.
        if (size == 0 || qint64(offset) + size > data.size())
            continue;
        // Area dominates because pixels are weighted by 64, so a bit depth under 64 only decides
        // between entries of equal area. For example, 256x256 at 32 bpp scores 65536*64+32 =
        // 4194336. Of equal scores the first entry is kept.
        const qint64 score = qint64(w) * h * 64 + bpp;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0)
        return {};

    const uchar *entry = b + 6 + 16 * best;
    const quint32 size = qFromLittleEndian<quint32>(entry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    const QByteArray payload = data.mid(offset, size);
    // A payload that starts with the PNG signature is decoded directly.
    if (payload.startsWith("\x89PNG\r\n\x1a\n"))
        return QImage::fromData(payload, "PNG");

    // Otherwise a one-entry icon file is built: the original 6-byte header with its count set to
    // 1, the chosen directory entry with its data offset rewritten to 22 (6 + 16), then the
    // entry's data.
    QByteArray single;
    single.reserve(22 + payload.size());
    single.append(data.constData(), 6);
    qToLittleEndian<quint16>(1, reinterpret_cast<uchar *>(single.data()) + 4);
    QByteArray dirEntry(reinterpret_cast<const char *>(entry), 16);
    qToLittleEndian<quint32>(22, reinterpret_cast<uchar *>(dirEntry.data()) + 12);
    single.append(dirEntry).append(payload);
    return QImage::fromData(single, "ICO");
}

// Qt's readers decode what they can of a cut-off BMP, GIF or JPEG and fill the rest, which would be
// written out as if it were the picture. These checks find the cut before that happens.
bool isTruncated(const QByteArray &data, const QByteArray &format)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    // Only BMPs whose info header is at least 40 bytes are checked; smaller core headers are
    // passed as whole.
    if (format == "bmp" && n >= 30) {
        const quint32 offBits = qFromLittleEndian<quint32>(b + 10);
        const quint32 headerSize = qFromLittleEndian<quint32>(b + 14);
        if (headerSize < 40)
            return false;
        const qint64 width = qAbs(qFromLittleEndian<qint32>(b + 18));
        const qint64 height = qAbs(qFromLittleEndian<qint32>(b + 22));
        const int bpp = qFromLittleEndian<quint16>(b + 28);
        const quint32 compression = n >= 34 ? qFromLittleEndian<quint32>(b + 30) : 0;
        if (compression != 0 && compression != 3 && compression != 6)
            return false; // run-length data has no fixed size
        // Rows are padded to multiples of 4 bytes: width 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12
        // bytes. The file is cut off when the pixel array's offset plus stride times height passes
        // its end. A negative (top-down) height counts by its size.
        const qint64 stride = ((width * bpp + 31) / 32) * 4;
        return qint64(offBits) + stride * height > n;
    }
    if (format == "gif" && n >= 13) {
        // Walk the blocks up to the end of the first image's data.
        qsizetype pos = 13;
        // When the global colour table flag is set, the table takes 3 * 2^(n+1) bytes for the low
        // three bits n; n = 7 gives 768.
        if (b[10] & 0x80)
            pos += 3 * (qsizetype(1) << ((b[10] & 0x07) + 1));
        // Each data sub-block begins with a length byte, and a zero length ends the chain. Running
        // out of data before that terminator returns false.
        const auto skipSubBlocks = [&]() {
            while (pos < n) {
                const int size = b[pos++];
                if (size == 0)
                    return true;
                pos += size;
            }
            return false;
        };
        while (pos < n) {
            const uchar block = b[pos++];
            // An extension: its label byte and its sub-blocks are stepped over.
            if (block == 0x21) {
                ++pos; // label
                if (!skipSubBlocks())
                    return true;
            } else if (block == 0x2C) {
                // An image descriptor needs its nine bytes of position, size and flags, then an
                // optional local colour table, the LZW code-size byte and the image data. Only the
                // first image is checked, and it counts as whole when its sub-blocks reach their
                // terminator.
                if (pos + 9 > n)
                    return true;
                const uchar flags = b[pos + 8];
                pos += 9;
                if (flags & 0x80)
                    pos += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
                ++pos; // LZW minimum code size
                return !skipSubBlocks();
            } else {
                // A trailer met before any image counts as complete; any other byte here is
                // reported as a cut.
                return block != 0x3B;
            }
        }
        // Running out of data before an image descriptor counts as a cut.
        return true;
    }
    if (format == "jpeg") {
        // The data is cut when a start-of-scan marker exists but no end-of-image marker follows
        // it; lastIndexOf gives -1 when there is none. A JPEG without a scan is not judged.
        const qsizetype scan = data.indexOf("\xFF\xDA");
        return scan >= 0 && data.lastIndexOf("\xFF\xD9") < scan;
    }
    // Other formats are not checked here and are left to Qt's reader.
    return false;
}

} // namespace

// Returns nothing for data that does not begin with the start-of-image marker, or that has no
// luminance table (id 0) before the first scan.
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
    const qsizetype n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;

    std::optional<std::array<int, 64>> table; // luminance table (id 0), in zig-zag order
    qsizetype pos = 2;
    // Walks the marker segments until table id 0 is found. Stray bytes and 0xFF fill bytes are
    // stepped over one at a time.
    while (pos + 4 <= n && !table) {
        if (b[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uchar marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // Standalone markers (start of image, restart markers and TEM) have no length field.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // Quantisation tables precede the scan, so the search stops at start of scan or end of
        // image.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The big-endian length counts its own two bytes, so the next marker lies at pos + 2 +
        // length. A length below 2, or a segment running past the end, stops the walk.
        const qsizetype length = qFromBigEndian<quint16>(b + pos + 2);
        const qsizetype end = pos + 2 + length;
        if (length < 2 || end > n)
            break;
        if (marker == 0xDB) {
            qsizetype p = pos + 4;
            while (p < end) {
                // One DQT segment may hold several tables. Each starts with a byte holding the
                // precision (high nibble) and the id (low nibble), followed by 64 entries: one
                // byte each, or two big-endian bytes when the precision is nonzero.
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
                    break;
                }
                p += 1 + bytes;
            }
        }
        pos = end;
    }
    if (!table)
        return std::nullopt;

    // The quality whose IJG-scaled table lies nearest the file's.
    int bestQuality = 90;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    // Tries every quality with the IJG scaling: below 50 the scale is 5000/q, otherwise 200 - 2q.
    // At quality 75 the scale is 50, so the first base entry 16 becomes (16*50 + 50)/100 = 8. At
    // quality 50 the table equals the base table.
    for (int quality = 1; quality <= 100; ++quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        qint64 distance = 0;
        for (int i = 0; i < 64; ++i) {
            // The base table is in natural order and the file's table in zig-zag order, so stored
            // entry i is compared with base[zigzag[i]]. Scaled values are clamped to 1..255.
            const int expected = std::clamp((base[zigzag[i]] * scale + 50) / 100, 1, 255);
            distance += std::abs(expected - (*table)[i]);
        }
        // The summed absolute difference is minimised. Only a strictly smaller distance replaces
        // the best, so on a tie the lower quality is kept.
        if (distance < bestDistance) {
            bestDistance = distance;
            bestQuality = quality;
        }
    }
    return bestQuality;
}

SourcePicture readPictureData(const QByteArray &data, const QString &name)
{
    // Raised before the reader below is created, so pictures up to MaxPicturePixels are not
    // refused by Qt's default limit.
    raiseAllocationLimit();
    if (data.isEmpty())
        return failure(SourcePicture::Status::Unreadable, QStringLiteral("%1 is empty.").arg(name));

    SourcePicture picture;
    // WMF data is rendered by renderWmf, and its error text becomes the failure message.
    if (looksLikeWmf(data)) {
        QString error;
        picture.image = renderWmf(data, &error);
        if (picture.image.isNull())
            return failure(SourcePicture::Status::Unreadable, QStringLiteral("%1: %2").arg(name, error));
        picture.status = SourcePicture::Status::Ok;
        return picture;
    }

    // When the icon reader yields nothing, or an entry over MaxPicturePixels, the data goes on to
    // Qt's reader rather than failing here.
    if (isIcon(data)) {
        const QImage icon = readLargestIconEntry(data);
        if (!icon.isNull() && qint64(icon.width()) * icon.height() <= MaxPicturePixels) {
            picture.image = icon;
            picture.status = SourcePicture::Status::Ok;
            return picture;
        }
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is taken from the bytes, not the file name. Auto-transform applies orientation
    // stored in the file when reading.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return failure(SourcePicture::Status::NotAPicture,
                       QStringLiteral("%1 is not a picture in a format Trimora reads.").arg(name));

    // The size comes from the header without decoding. When the reader cannot tell it, this check
    // is passed and the raised allocation limit still bounds the decode.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, size));

    // Checked before read(), so a cut-off file is refused rather than returned with filled-in
    // pixels.
    if (isTruncated(data, format))
        return failure(SourcePicture::Status::Unreadable,
                       QStringLiteral("%1 could not be read: the file ends before the picture does.").arg(name));
    picture.image = reader.read();
    if (picture.image.isNull()) {
        const QString why = reader.errorString();
        return failure(SourcePicture::Status::Unreadable,
                       QStringLiteral("%1 could not be read: %2.")
                           .arg(name, why.isEmpty() ? QStringLiteral("damaged picture data") : why));
    }
    // Only JPEG sources get a quality; it stays empty when estimateJpegQuality finds no luminance
    // table.
    if (format == "jpeg" || format == "jpg")
        picture.jpegQuality = estimateJpegQuality(data);
    picture.status = SourcePicture::Status::Ok;
    return picture;
}

SourcePicture readPicture(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(SourcePicture::Status::Unreadable,
                       QStringLiteral("%1 could not be opened: %2.").arg(name, file.errorString()));
    // A path that opened but is a folder is refused with its own message.
    if (QFileInfo(path).isDir())
        return failure(SourcePicture::Status::Unreadable, QStringLiteral("%1 is a folder, not a picture.").arg(name));
    const QByteArray data = file.readAll();
    // A read error after a successful open is reported with the device's error text. A read that
    // yields no bytes reaches readPictureData's message for an empty file.
    if (file.error() != QFileDevice::NoError)
        return failure(SourcePicture::Status::Unreadable,
                       QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString()));
    return readPictureData(data, name);
}

} // namespace trimora
