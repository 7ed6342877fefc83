#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace trimora {

/// HEIF pictures (HEIC, as phones save them, and AVIF) through libheif.
bool looksLikeHeif(const QByteArray &data);

/// The primary picture's size, before decoding; invalid when the file cannot be opened.
QSize heifSize(const QByteArray &data);

struct DecodedHeif
{
    /// The primary picture, upright (its rotation and mirroring applied): RGB32 or ARGB32, RGBX64 or RGBA64 when
    /// its samples have more than 8 bits (10 or 12); null on failure.
    QImage image;
    QString error;
    /// Bits per sample the file stores.
    int bits = 8;
    /// EXIF from its TIFF header on, and the XMP packet, as the file keeps them beside the picture.
    QByteArray exif;
    QByteArray xmp;
    /// More than the primary picture (a burst, a sequence): only the primary is read.
    int pictures = 1;
};

DecodedHeif decodeHeif(const QByteArray &data);

/// Encodes HEIC (HEVC) or, with `av1`, AVIF, lossy at `quality`, with the ICC profile of `image`'s colour
/// space and the given EXIF and XMP blocks. A picture of 16-bit samples is coded with `bits` (10 or 12) per
/// sample when more than 8 are asked for, others with 8.
bool encodeHeif(const QImage &image, bool av1, int quality, const QByteArray &exif, const QByteArray &xmp,
                QIODevice *device, QString *error, int bits = 8);

} // namespace trimora
