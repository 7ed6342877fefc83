/*
 * Encodes one still picture as a single-frame GIF. The pixels are converted to 32-bit RGB or ARGB,
 * then indexed in one of two ways: with an exact palette when they use at most 256 distinct
 * colours, or else by ordered dithering onto a fixed colour cube. Indexed carries the palette, one
 * byte per pixel and the transparent index from the indexing step to encodeGif. encodeGif pads the
 * palette to a power of two and writes it through giflib to the device as the global colour table.
 */
#include "PictureWriter.h"

#include "GifDevice.h"

#include <QCoreApplication>

#include <QHash>
#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace trimora {

namespace {

// The 8 x 8 Bayer matrix, thresholds 0..63.
constexpr std::array<int, 64> Bayer8 = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                        12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                        3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                        15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

// A fixed 6 x 7 x 6 colour cube (252 colours; green gets the extra level, the eye sees it best).
constexpr int LevelsR = 6, LevelsG = 7, LevelsB = 6;

// transparentIndex stays -1 when no palette entry is transparent.
struct Indexed
{
    std::vector<GifColorType> palette;
    std::vector<GifByteType> pixels;
    int transparentIndex = -1;
};

// GIF transparency is on or off per pixel, so alpha below half counts as fully transparent and
// anything else as opaque.
bool isTransparent(QRgb p)
{
    return qAlpha(p) < 128;
}

// Exact palette when the picture has few enough colours.
bool indexExactly(const QImage &argb, Indexed &out)
{
    QHash<QRgb, int> indexOf;
    const bool hasAlpha = argb.hasAlphaChannel();
    const int limit = 256;
    const int w = argb.width();
    const int h = argb.height();
    out.pixels.resize(size_t(w) * size_t(h));
    // Neighbouring pixels mostly share their colour: the last look-up is kept.
    QRgb lastKey = 0;
    int lastIndex = -1;
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Every transparent pixel maps to key 0 whatever its colour, and opaque keys get alpha
            // 0xFF, so no opaque colour can be mistaken for the transparent key.
            const QRgb key = hasAlpha && isTransparent(row[x]) ? 0u : (row[x] | 0xFF000000u);
            // lastIndex < 0 forces a look-up for the first pixel, which a transparent first pixel
            // (key 0, equal to lastKey) would otherwise skip.
            if (key != lastKey || lastIndex < 0) {
                auto it = indexOf.constFind(key);
                if (it == indexOf.constEnd()) {
                    // A 257th distinct colour makes exact indexing fail with `pixels` only partly
                    // filled.
                    if (indexOf.size() == limit)
                        return false;
                    // Indices are given in the order colours first appear.
                    it = indexOf.insert(key, int(indexOf.size()));
                }
                lastKey = key;
                lastIndex = *it;
            }
            out.pixels[size_t(y) * size_t(w) + size_t(x)] = GifByteType(lastIndex);
        }
    }
    // The palette has at least two entries, so a one-colour picture still gets a table of size 2;
    // the spare entry stays black.
    out.palette.assign(size_t(std::max<qsizetype>(2, indexOf.size())), GifColorType{0, 0, 0});
    for (auto it = indexOf.cbegin(); it != indexOf.cend(); ++it) {
        // Only transparent pixels produce key 0, so its index becomes the transparent index.
        if (it.key() == 0u)
            out.transparentIndex = it.value();
        out.palette[size_t(it.value())] =
            GifColorType{GifByteType(qRed(it.key())), GifByteType(qGreen(it.key())), GifByteType(qBlue(it.key()))};
    }
    return true;
}

void indexDithered(const QImage &argb, Indexed &out)
{
    // The loop order makes the cube index (r * 7 + g) * 6 + b, as written below. Levels spread
    // evenly over 0..255; for example, red level 3 of 6 gives 3 * 255 / 5 = 153.
    for (int r = 0; r < LevelsR; ++r)
        for (int g = 0; g < LevelsG; ++g)
            for (int b = 0; b < LevelsB; ++b)
                out.palette.push_back(GifColorType{GifByteType(r * 255 / (LevelsR - 1)),
                                                   GifByteType(g * 255 / (LevelsG - 1)),
                                                   GifByteType(b * 255 / (LevelsB - 1))});
    const bool hasAlpha = argb.hasAlphaChannel();
    if (hasAlpha) {
        // The transparent entry comes after the 252 cube colours, at index 252.
        out.transparentIndex = int(out.palette.size());
        out.palette.push_back(GifColorType{0, 0, 0});
    }
    // Padding to 256 entries makes the table already a power of two.
    while (out.palette.size() < 256)
        out.palette.push_back(GifColorType{0, 0, 0});

    // Ordered dithering: each channel is offset by the Bayer threshold of its position, scaled to one
    // step of that channel, before it is quantised.
    const auto quantise = [](int value, int levels, int threshold) {
        const int steps = levels - 1;
        // The value in sixty-fourths of a step, plus the threshold in sixty-fourths. Example:
        // value 128 with 6 levels (5 steps) and threshold 32 gives 40960 + 8160 = 49120, and 49120
        // / 16320 gives level 3; with threshold 0 it gives 40960 / 16320, level 2.
        const int scaled = value * steps * 64 + threshold * 255;
        return std::min(steps, scaled / (255 * 64));
    };
    const int w = argb.width();
    const int h = argb.height();
    out.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        GifByteType *dst = out.pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            if (hasAlpha && isTransparent(p)) {
                dst[x] = GifByteType(out.transparentIndex);
                continue;
            }
            // The threshold pattern repeats every 8 pixels across and down.
            const int t = Bayer8[(y & 7) * 8 + (x & 7)];
            const int r = quantise(qRed(p), LevelsR, t);
            const int g = quantise(qGreen(p), LevelsG, t);
            const int b = quantise(qBlue(p), LevelsB, t);
            dst[x] = GifByteType((r * LevelsG + g) * LevelsB + b);
        }
    }
}

} // namespace

// `error` may be null; the reason is then dropped and only false is returned.
bool encodeGif(const QImage &image, QIODevice *device, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A GIF stores width and height in 16 bits; a null picture is refused with the same message.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return fail(QCoreApplication::translate("trimora", "a GIF holds at most 65535 x 65535 pixels"));

    // Both formats keep one 32-bit QRgb per pixel, which is how the indexing functions read each
    // row.
    const QImage argb = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    Indexed indexed;
    if (!indexExactly(argb, indexed)) {
        // Indexed is reset because a failed exact attempt leaves partly filled pixels behind.
        indexed = Indexed();
        indexDithered(argb, indexed);
    }
    // A GIF colour table has a power-of-two size.
    size_t tableSize = 2;
    // Example: 5 exact colours give a table of 8; the dithered palette is already 256.
    while (tableSize < indexed.palette.size())
        tableSize *= 2;
    indexed.palette.resize(tableSize, GifColorType{0, 0, 0});

    int status = 0;
    GifFileType *gif = EGifOpen(device, writeGifToDevice, &status);
    if (!gif)
        return fail(QString::fromUtf8(GifErrorString(status)));

    ColorMapObject *map = GifMakeMapObject(int(tableSize), indexed.palette.data());
    const int w = argb.width();
    const int h = argb.height();
    bool ok = map != nullptr;
    // Version 89a is requested only when a control extension is needed for transparency.
    if (ok && indexed.transparentIndex >= 0)
        EGifSetGifVersion(gif, true);
    // The palette becomes the global colour table, and the frame below passes no local table, so
    // it uses this one.
    ok = ok && EGifPutScreenDesc(gif, w, h, map->BitsPerPixel, 0, map) == GIF_OK;
    if (ok && indexed.transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = indexed.transparentIndex;
        GifByteType extension[4];
        // The control block is packed into the 4-byte form that EGifPutExtension writes.
        EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexed.pixels.data() + size_t(y) * size_t(w), w) == GIF_OK;
    // The error code is read before the handle is closed; after EGifCloseFile the handle must not
    // be used.
    const int lastError = gif->Error;
    if (map)
        GifFreeMapObject(map);
    // The file is closed even after a failed write, so the handle is released on every path.
    const bool closed = EGifCloseFile(gif, &status) == GIF_OK;
    // A write failure reports the code from the step that failed, falling back to the close status
    // when that code is 0.
    if (!ok)
        return fail(QString::fromUtf8(GifErrorString(lastError ? lastError : status)));
    if (!closed)
        return fail(QString::fromUtf8(GifErrorString(status)));
    return true;
}

} // namespace trimora
