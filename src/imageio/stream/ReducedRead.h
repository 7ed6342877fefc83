#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace trimora {

/// A picture read for display at a reduced size, never held whole.
struct ReducedPicture
{
    enum class Status {
        Read,       ///< `image` holds the reduced picture
        NotHandled, ///< a format or layout this reader leaves to the whole picture's reader
        Damaged,    ///< the picture cannot be read: `why` says why
        Stopped,    ///< given up at the caller's request
    };
    Status status = Status::NotHandled;
    /// Upright, no side longer than the side asked for; in the pixel format and colour space the whole picture's
    /// reader gives (CMYK JPEGs converted as it converts them).
    QImage image;
    /// The whole picture's size, upright.
    QSize sourceSize;
    /// Every `step`-th row and column of the picture as decoded (a JPEG is first decoded at a reduced scale).
    int step = 1;
    QString why;
};

/// Reads the picture at `path` reduced so that neither side passes `maxSide` (nor falls to half of it, unless the
/// picture is smaller), holding little more than the result: a JPEG decoded by libjpeg at 1/2, 1/4 or 1/8 of its
/// size and then thinned, a PNG and a tiled TIFF read a band of rows at a time through their strip readers, keeping
/// the pixel at the middle of every `step` x `step` cell. A progressive JPEG is the exception: libjpeg holds all
/// its coefficients (2 bytes a sample), reserved from the memory budget first. The EXIF orientation is applied as
/// the whole read applies it. Other formats and layouts (interlaced PNG, palettes, stripped TIFF, ...) are left to
/// the whole read: NotHandled. `stop` is asked now and then whether to give up.
ReducedPicture readReduced(const QString &path, int maxSide, const std::function<bool()> &stop = {});

} // namespace trimora
