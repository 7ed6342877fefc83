#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace trimora {

/// JPEG XL pictures through libjxl.
bool looksLikeJxl(const QByteArray &data);

struct DecodedJxl
{
    /// The picture (the first frame of an animation), upright: RGB32 or ARGB32, RGBX64 or RGBA64 when its samples
    /// have more than 8 bits; null on failure.
    QImage image;
    QString error;
    /// Bits per sample the file stores.
    int bits = 8;
    /// Stored losslessly (in its original colour space, as lossless files are).
    bool lossless = false;
    /// EXIF from its TIFF header on, and the XMP packet, from the file's boxes.
    QByteArray exif;
    QByteArray xmp;
};

/// The picture's size from its header; invalid when it cannot be told.
QSize jxlSize(const QByteArray &data);

DecodedJxl decodeJxl(const QByteArray &data);

/// Encodes a JPEG XL, lossless or at visually lossless distance, with `image`'s ICC profile and the given EXIF
/// and XMP blocks. A picture of 16-bit samples is written with `bits` (9 to 16) per sample, others with 8.
bool encodeJxl(const QImage &image, bool lossless, const QByteArray &exif, const QByteArray &xmp, QIODevice *device,
               QString *error, int bits = 16);

} // namespace trimora
