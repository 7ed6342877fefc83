#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace trimora {

/// Encodes `image` as a PNG: each row's filter chosen by the smallest sum of its filtered bytes, the rows
/// compressed by libdeflate. The pixel layout follows Qt's PNG writer (colour, colour with alpha, grey, 16-bit,
/// palettes of 1, 2, 4 or 8 bits with their transparency), so the same pixels read back; the colour profile
/// (iCCP), resolution (pHYs) and text entries (tEXt, or iTXt beyond Latin-1) travel with them. Text entries
/// whose key a PNG cannot carry are left out.
bool encodePng(const QImage &image, QIODevice *device, QString *error);

/// What reading a PNG with libdeflate came to.
struct DecodedPng
{
    enum class Status {
        Decoded,    ///< `image` holds the picture
        NotHandled, ///< a layout or chunk left to Qt's reader (interlaced, transparency, colour chunks, ...)
        Damaged,    ///< refused: `why` says what is wrong
    };
    Status status = Status::NotHandled;
    QImage image;
    QString why;
};

/// Reads a non-interlaced PNG of 8 or 16 bits without transparency or colour chunks: every chunk's CRC checked,
/// the joined IDAT data inflated by libdeflate (its adler32 checked) into exactly the picture's size, and the
/// rows unfiltered. The picture comes out as Qt's reader gives it (RGB32, ARGB32, Grayscale8, Grayscale16,
/// RGBX64, RGBA64, Indexed8), with its resolution (pHYs) and text (tEXt, zTXt, iTXt). Any other PNG is left to
/// Qt's reader.
DecodedPng decodePng(const QByteArray &png);

} // namespace trimora
