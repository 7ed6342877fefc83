#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace trimora {

/// True when a BMP file ends before its picture does: the pixel rows of an uncompressed one are missing, or
/// the run-length data of an RLE4/RLE8 one stops before its end-of-bitmap code (the decoder would leave the
/// rest of the picture unset).
bool bmpEndsEarly(const QByteArray &bmp);

/// An OS/2 1.x BMP (12-byte header) rewritten as a Windows BMP of the same pixels: Qt misplaces the pixels of
/// those whose palette is shorter than their bit depth allows. Nothing for any other file.
std::optional<QByteArray> os2BmpAsWindowsBmp(const QByteArray &bmp);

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
