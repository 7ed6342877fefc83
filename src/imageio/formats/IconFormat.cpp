// ICO and CUR: each entry's real size from its own header (a PNG's IHDR or a BMP's info header), never the
// directory's byte, which hostile files set to anything; the entries read by Qt's icon reader, every one of them
// kept for the result, a cursor's hot spots with them.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace trimora {

namespace {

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
QByteArray directoryAsEntriesSay(const QByteArray &data, const QList<IconEntry> &entries)
{
    QByteArray fixed = data;
    for (const IconEntry &entry : entries) {
        if (entry.bitmap && entry.size.width() <= 256 && entry.size.height() <= 256) {
            fixed[6 + 16 * entry.index] = char(entry.size.width() % 256);
            fixed[6 + 16 * entry.index + 1] = char(entry.size.height() % 256);
        }
    }
    return fixed;
}

QImage readIconEntry(const QByteArray &fixed, int index)
{
    QtReading qt(fixed, "ico", false);
    if (index >= qt.reader().imageCount() || !qt.reader().jumpToImage(index))
        return {};
    return qt.reader().read();
}

bool fits(const QImage &image)
{
    return !image.isNull() && qint64(image.width()) * image.height() <= MaxPicturePixels;
}

class IconHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "ico"; }

    bool sniff(const QByteArray &data) const override
    {
        if (data.size() < 6)
            return false;
        const auto *b = reinterpret_cast<const uchar *>(data.constData());
        const quint16 type = qFromLittleEndian<quint16>(b + 2);
        return qFromLittleEndian<quint16>(b) == 0 && (type == 1 || type == 2) && qFromLittleEndian<quint16>(b + 4) > 0;
    }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.statesResolution = false;
        const QList<IconEntry> entries = iconEntries(data);
        const IconEntry largest = largestIconEntry(entries);
        probe.bytes = directoryAsEntriesSay(data, entries);
        probe.frames = std::max<int>(1, int(entries.size()));
        if (largest.index >= 0) {
            probe.size = largest.size;
            probe.bitsPerSample = largest.bitsPerPixel;
        }
        probe.own = entries;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        const auto &entries = std::any_cast<const QList<IconEntry> &>(probe.own);
        const IconEntry largest = largestIconEntry(entries);
        const QImage icon = largest.index >= 0 ? readIconEntry(probe.bytes, largest.index) : QImage();
        if (!fits(icon)) {
            // No entry of its own to take: the file as Qt's icon reader takes it, when it does.
            QtReading qt(probe.bytes, "ico", true);
            QString why;
            picture.image = qt.read(&why);
            return fits(picture.image) ? QString() : why;
        }
        picture.image = icon;
        const bool cursor = qFromLittleEndian<quint16>(probe.bytes.constData() + 2) == 2;
        if (cursor)
            picture.hotSpots << largest.hotSpot;
        if (entries.size() <= 1)
            return {};
        // The other entries go into the result too; one that cannot be read fails the file rather than leave it
        // silently shorter.
        for (const IconEntry &other : entries) {
            const QImage image = other.index == largest.index ? picture.image : readIconEntry(probe.bytes, other.index);
            if (!fits(image))
                return QCoreApplication::translate("trimora", "entry %1 of the icon is damaged").arg(other.index + 1);
            picture.iconEntries << image;
        }
        if (cursor) {
            picture.hotSpots.clear();
            for (const IconEntry &other : entries)
                picture.hotSpots << other.hotSpot;
        }
        return {};
    }

    Sequence sequence() const override { return Sequence::Entries; }
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Ico; }

    // Every entry of the source in its order; a cursor keeps its hot spots (one without them points from its
    // corner).
    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        const QList<QImage> entries = options.iconEntries.isEmpty() ? QList<QImage>{image} : options.iconEntries;
        QList<QPoint> hotSpots; // none for an icon
        if (format == OutputFormat::Cur)
            hotSpots = options.hotSpots.size() == entries.size() ? options.hotSpots
                                                                 : QList<QPoint>(entries.size(), QPoint(0, 0));
        return encodeIcon(entries, hotSpots, device, error);
    }
};

} // namespace

const FormatHandler &iconHandler()
{
    static const IconHandler handler;
    return handler;
}

} // namespace trimora
