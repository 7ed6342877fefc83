// Icons and cursors written by our own encoder: Qt's leaves the padding of each mask row uninitialised and writes
// no cursors.
#include "PictureWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

namespace trimora {

namespace {

// Qt maps PNG quality q to zlib level (100 - q) * 9 / 91.
constexpr int PngQuality = 50;

// One icon entry's data: up to 256 x 256 a 32-bit bitmap with its mask, larger a PNG (an icon directory can
// only describe up to 256 x 256; readers take a PNG entry at the PNG's own size).
QByteArray iconEntryData(const QImage &image, QString *error)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    if (w > 256 || h > 256) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(PngQuality);
        if (!writer.write(argb)) {
            *error = writer.errorString();
            return {};
        }
        return png;
    }
    // Qt's own writer leaves the padding of each mask row uninitialised, so the same picture gave different bytes
    // each time, some of them left over from other memory.
    const qsizetype maskStride = ((qsizetype(w) + 31) / 32) * 4;
    const qsizetype pixelBytes = qsizetype(w) * h * 4;
    QByteArray entry(40 + pixelBytes + maskStride * h, '\0');
    auto *header = reinterpret_cast<uchar *>(entry.data());
    qToLittleEndian<quint32>(40, header);
    qToLittleEndian<qint32>(w, header + 4);
    qToLittleEndian<qint32>(2 * h, header + 8); // the colour rows, then the mask rows
    qToLittleEndian<quint16>(1, header + 12);
    qToLittleEndian<quint16>(32, header + 14);
    qToLittleEndian<quint32>(quint32(pixelBytes + maskStride * h), header + 20);
    uchar *pixels = header + 40;
    uchar *mask = pixels + pixelBytes;
    for (int y = 0; y < h; ++y) {
        // Rows bottom-up; ARGB32 words are stored as B, G, R, A as the format wants.
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(h - 1 - y));
        uchar *out = pixels + qsizetype(y) * w * 4;
        uchar *maskRow = mask + qsizetype(y) * maskStride;
        for (int x = 0; x < w; ++x) {
            qToLittleEndian<quint32>(line[x], out + 4 * qsizetype(x));
            if (qAlpha(line[x]) == 0)
                maskRow[x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return entry;
}

} // namespace

bool encodeIcon(const QList<QImage> &entries, const QList<QPoint> &hotSpots, QIODevice *device, QString *error)
{
    const bool cursor = !hotSpots.isEmpty();
    QList<QByteArray> data;
    for (const QImage &image : entries) {
        data << iconEntryData(image, error);
        if (data.last().isEmpty())
            return false;
    }
    QByteArray file(6 + 16 * entries.size(), '\0');
    auto *b = reinterpret_cast<uchar *>(file.data());
    qToLittleEndian<quint16>(cursor ? 2 : 1, b + 2); // icon or cursor
    qToLittleEndian<quint16>(quint16(entries.size()), b + 4);
    quint32 offset = quint32(file.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        uchar *dir = b + 6 + 16 * i;
        const QImage &image = entries.at(i);
        dir[0] = uchar(image.width() >= 256 ? 0 : image.width());
        dir[1] = uchar(image.height() >= 256 ? 0 : image.height());
        // An icon's planes and bits per pixel; a cursor's hot spot.
        const QPoint hotSpot = hotSpots.value(i);
        qToLittleEndian<quint16>(cursor ? quint16(hotSpot.x()) : 1, dir + 4);
        qToLittleEndian<quint16>(cursor ? quint16(hotSpot.y()) : 32, dir + 6);
        qToLittleEndian<quint32>(quint32(data.at(i).size()), dir + 8);
        qToLittleEndian<quint32>(offset, dir + 12);
        offset += quint32(data.at(i).size());
    }
    for (const QByteArray &entry : std::as_const(data))
        file += entry;
    if (device->write(file) != file.size()) {
        *error = device->errorString();
        return false;
    }
    return true;
}

} // namespace trimora
