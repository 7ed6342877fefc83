/*
 * Writes a picture as a 32-bit BMP whose V5 info header carries bit masks, alpha among them. The
 * whole header is built in one buffer and written first. The rows then follow bottom-up, each
 * pixel a little-endian 32-bit ARGB word. The function fails with a message when conversion runs
 * out of memory, the file would pass the 32-bit size field, or the device fails.
 */
#include "PictureWriter.h"

#include <QCoreApplication>

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace trimora {

bool encodeBmpWithAlpha(const QImage &image, QIODevice *device, QString *error)
{
    // Straight (not premultiplied) alpha, as BMP readers take it; B, G, R, A in memory on any machine.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    const qint64 w = argb.width();
    const qint64 h = argb.height();
    constexpr qint64 FileHeader = 14;
    constexpr qint64 InfoHeader = 124; // BITMAPV5HEADER
    const qint64 pixelBytes = w * h * 4;
    // The size fields are 32 bits. For example, 30000×30000 pixels need 3.6e9 bytes plus 138 for
    // the header, which fits; 33000×33000 need about 4.36e9 bytes, which does not.
    if (FileHeader + InfoHeader + pixelBytes > 0xFFFFFFFFLL) {
        *error = QCoreApplication::translate("trimora", "the picture is too large for a BMP file");
        return false;
    }
    QByteArray header(FileHeader + InfoHeader, '\0');
    auto *b = reinterpret_cast<uchar *>(header.data());
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(FileHeader + InfoHeader + pixelBytes), b + 2);
    qToLittleEndian<quint32>(quint32(FileHeader + InfoHeader), b + 10);
    uchar *info = b + FileHeader;
    qToLittleEndian<quint32>(quint32(InfoHeader), info);
    qToLittleEndian<qint32>(qint32(w), info + 4);
    qToLittleEndian<qint32>(qint32(h), info + 8); // rows bottom-up
    qToLittleEndian<quint16>(1, info + 12);
    qToLittleEndian<quint16>(32, info + 14);
    qToLittleEndian<quint32>(3, info + 16); // BI_BITFIELDS: the masks below, alpha among them
    qToLittleEndian<quint32>(quint32(pixelBytes), info + 20);
    qToLittleEndian<qint32>(argb.dotsPerMeterX(), info + 24);
    qToLittleEndian<qint32>(argb.dotsPerMeterY(), info + 28);
    // These are the red, green, blue and alpha masks in header order, and they match the ARGB32
    // word as written: 0x80FF0000 is half-transparent red.
    qToLittleEndian<quint32>(0x00FF0000, info + 40);
    qToLittleEndian<quint32>(0x0000FF00, info + 44);
    qToLittleEndian<quint32>(0x000000FF, info + 48);
    qToLittleEndian<quint32>(0xFF000000, info + 52);
    std::memcpy(info + 56, "BGRs", 4);       // LCS_sRGB, stored as its little-endian word
    qToLittleEndian<quint32>(4, info + 108); // LCS_GM_IMAGES
    if (device->write(header) != header.size()) {
        *error = device->errorString();
        return false;
    }
    // At 4 bytes per pixel every row is already a multiple of 4 bytes, so no padding is needed and
    // one buffer serves each row.
    QByteArray row(qsizetype(w) * 4, '\0');
    // The last row goes first, matching the positive height stored in the header.
    for (qint64 y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(int(y)));
        for (qint64 x = 0; x < w; ++x)
            qToLittleEndian<quint32>(line[x], row.data() + 4 * x);
        if (device->write(row) != row.size()) {
            *error = device->errorString();
            return false;
        }
    }
    return true;
}

} // namespace trimora
