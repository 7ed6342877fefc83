#pragma once

#include "crop/AutoTrim.h"
#include "crop/TrimOptions.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <optional>

namespace trimora {

/// Where the content of a picture lies, and how much blank margin the edge scans examined.
struct ContentBounds
{
    /// The smallest rectangle holding every content pixel; the whole picture when it has none.
    QRect rect;
    /// False when every pixel has the blank colour.
    bool hasContent = false;
    /// Lines (rows or columns) that the four edge scans examined without finding content.
    qint64 blankLines = 0;
};

/// Finds the content rectangle: every pixel whose colour differs from `blank` in any channel is content.
/// A pixel with transparency is judged as it looks composited over the blank colour. Only the margins are
/// read, row by row, comparing 32-bit words.
ContentBounds findContentBounds(const QImage &image, QRgb blank);

/// The same with options: a tolerance, the blank colour taken from the picture, dust passed over. Edges and
/// margin do not change the content found; see keptRect.
ContentBounds findContentBounds(const QImage &image, QRgb blank, const TrimOptions &options);

/// The largest ringing a JPEG of `quality` (1 to 100; unknown when empty) leaves beside a strong edge, in levels.
int jpegRingingLevel(std::optional<int> quality);

/// The blank colour a picture's outermost ring of pixels shows: of the four sides' medians, the one most corners
/// and most ring pixels agree with, so content touching two sides does not become the blank colour; `fallback`
/// when the margin is transparency. See estimateRing.
QRgb ringBlankColour(const QImage &image, QRgb fallback);

/// The rectangle a trim keeps: the content, with the sides that may not be trimmed put back at the picture's
/// edge and `margin` pixels around it, within the picture. The whole picture when there is no content.
QRect keptRect(const QImage &image, const ContentBounds &bounds, const TrimOptions &options);

/// The same for a picture of `size` whose pixels are not at hand.
QRect keptRect(QSize size, const ContentBounds &bounds, const TrimOptions &options);

/// A trimmed picture and the bounds it was cut to.
struct TrimmedPicture
{
    QImage image;
    ContentBounds bounds;
    /// The part of the source kept (the content with margin and untouched edges).
    QRect kept;
    /// The blank colour the trim used (the picture's own with automatic blank colour).
    QRgb blank = 0xFFFFFFFF;
    /// With the automatic preset: what the picture was taken for, and how sure (0 to 1).
    PictureClass kind = PictureClass::None;
    double confidence = 0;
};

/// Called with the progress count at every multiple of 100: the blank lines the scans examined, then one
/// per copied column.
using TrimProgress = std::function<void(qint64 counter)>;

/// Finds the content of `image` and copies it out, in the picture's own pixel format. A picture without
/// content is returned whole. With `shareSource` the result is a view into `image` (see contentView).
TrimmedPicture trimPicture(const QImage &image, QRgb blank, const TrimProgress &progress = {},
                           bool shareSource = false);

/// The same with options.
TrimmedPicture trimPicture(const QImage &image, QRgb blank, const TrimOptions &options,
                           const TrimProgress &progress = {}, bool shareSource = false);

/// The part `rect` of `image` as a picture that shares the source's pixels, so writing a result needs no copy
/// of it. The source must outlive the view. Formats of less than a byte per pixel are copied instead.
QImage contentView(const QImage &image, const QRect &rect);

/// The picture drawn over an opaque background of `blank`, for formats that keep no transparency.
QImage flattenOver(const QImage &image, QRgb blank);

} // namespace trimora
