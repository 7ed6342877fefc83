#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace trimora {

/// What a BMP's pixel data comes to before it is decoded.
enum class BmpCheck {
    Whole,
    EndsEarly, ///< rows missing, or run-length data that stops before its end-of-bitmap code
    Overruns,  ///< run-length data that places pixels past the picture's edge
    BadIndex,  ///< palette indices past the colours the palette holds
};

/// Checks a BMP file's pixel data, so that no picture is written from pixels its decoder never set or had to
/// make up. Computed in 64 bits throughout: headers may hold INT_MIN or sizes whose product passes 2^63.
BmpCheck checkBmp(const QByteArray &bmp);

/// A 16-bit BMP, or one with colour masks (BI_BITFIELDS), decoded here: Qt widens 5- and 6-bit channels by
/// shifting (white comes out as 248), and misreads masks of more than 8 bits. Nothing for other BMPs.
std::optional<QImage> decodeBmpBitfields(const QByteArray &bmp);

/// An OS/2 1.x BMP (12-byte header) rewritten as a Windows BMP of the same pixels: Qt misplaces the pixels of
/// those whose palette is shorter than their bit depth allows. Nothing for any other file.
std::optional<QByteArray> os2BmpAsWindowsBmp(const QByteArray &bmp);

/// The JPEG or PNG a BMP holds whole (compression 4 or 5), to be read as such; nothing for other BMPs.
std::optional<QByteArray> bmpEmbeddedPicture(const QByteArray &bmp);

/// Why Qt cannot read a BMP, when its header says: a bit depth, plane count or header size it does not take.
QString bmpUnsupportedReason(const QByteArray &bmp);

/// A BMP whose palette claims more colours than its bit depth can use, when the file holds them all, with the
/// claim cut to what can be used (Qt refuses the file otherwise); nothing for other BMPs.
std::optional<QByteArray> bmpWithPaletteItCanUse(const QByteArray &bmp);

/// True for a headerless device-independent bitmap (the clipboard's format, ".dib"): an info header first.
bool looksLikeDib(const QByteArray &data);

/// A 16-bit grey or RGB PNG's transparent colour key. Qt misdecodes such files, so the key is taken out
/// (`png` loses its tRNS chunk) and applied afterwards with applyColourKey.
struct PngColourKey
{
    quint16 red = 0, green = 0, blue = 0;
};
std::optional<PngColourKey> takePng16ColourKey(QByteArray &png);

/// The picture with every pixel of exactly the key's colour made transparent, in 16 bits per channel.
QImage applyColourKey(const QImage &image, const PngColourKey &key);

} // namespace trimora
