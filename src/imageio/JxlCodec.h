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
    /// The picture (the first frame of an animation), upright, RGB32 or ARGB32; null on failure.
    QImage image;
    QString error;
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
/// and XMP blocks.
bool encodeJxl(const QImage &image, bool lossless, const QByteArray &exif, const QByteArray &xmp, QIODevice *device,
               QString *error);

} // namespace trimora
