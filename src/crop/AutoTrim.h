#pragma once

#include "crop/TrimOptions.h"

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <array>
#include <functional>

namespace trimora {

/// The largest difference between two colours' red, green and blue (0 to 255); alpha is not compared.
inline int channelDistance(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return std::max({r < 0 ? -r : r, g < 0 ? -g : g, bl < 0 ? -bl : bl});
}

/// What the automatic preset takes a picture for.
enum class PictureClass {
    None,       ///< not classified (the automatic preset was off)
    Scan,       ///< a scanned or photographed page: paper tone, noise, dark bands, dust
    Photo,      ///< a photograph on a plain background
    Graphic,    ///< a graphic or logo on transparency
    Screenshot, ///< flat colours, no noise
    LineArt,    ///< a drawing: few colours on a light ground
};

/// The name the report and the preview give a class ("scan", "photo", "graphic", "screenshot", "line-art"; empty
/// for None).
const char *pictureClassName(PictureClass kind);

/// What the picture's outermost ring shows.
struct RingEstimate
{
    /// The blank colour: the colour of the side medians that most corners and ring pixels agree with, refined to
    /// the median of the ring pixels near it; `fallback` when the margin is transparency (see `transparent`).
    QRgb colour = 0xFFFFFFFF;
    /// How far the ring's blank pixels stray from that colour (90th percentile of the largest channel
    /// difference, over pixels within 48 levels of it).
    int noise = 0;
    /// The noise left once each side's slow change is taken out (each pixel against the median of the nine
    /// around it along the side): what a backdrop in a gradient shows after shading models it; the second
    /// quietest side's 90th percentile.
    int localNoise = 0;
    /// The sparse specks of the ring's own tone: the level that two pixels, and one in two hundred, along a side reach
    /// as a lone speck (its neighbours along the side at the colour), up to 24 levels; the second quietest side's. A
    /// scan's or a palette's scattered pixels a few levels off the paper are blank; a run of them is not a speck.
    int speckle = 0;
    /// The margin is transparency: at least half of the ring is less than half opaque, more than half of it is
    /// less than opaque (a translucent rim), or two of its corners are wholly transparent (rounded corners).
    bool transparent = false;
    /// The share of the ring's pixels within 8 levels of the colour.
    double uniform = 0;
    /// The largest difference between the medians of the four sides (0 to 255).
    int sideSpread = 0;
    /// A side whose median is much darker than the blank colour (a scanner's band), and the darkest such median.
    bool darkSide = false;
    QRgb darkSideColour = 0xFF000000;
    /// Each side's median (top, right, bottom, left); the blank colour for a side that is mostly transparent.
    std::array<QRgb, 4> sideColours{};
    /// The largest share, over the four sides, of neighbouring ring pixels more than 12 levels apart: near 0
    /// for a plain or smoothly shaded background, high where a photograph or other content runs along a side.
    double roughness = 0;
};

RingEstimate estimateRing(const QImage &image, QRgb fallback);

/// The same for a picture of `size` whose ring pixels `pixel` gives (only those on its outermost rows and
/// columns are asked for), as a picture read in strips keeps them.
RingEstimate estimateRing(QSize size, const std::function<QRgb(int x, int y)> &pixel, QRgb fallback);

/// The threshold a picture's ring noise allows at most: faint content on a clean background stays content.
int noiseThresholdCap(int noise);

/// The least threshold a JPEG's blank colour taken from its ring allows: the ring may be coded flat, but the
/// blocks that hold content carry the coding's noise of a few levels round it.
constexpr int JpegNoiseFloor = 5;

/// The threshold the margin a ring shows needs at most, with `blank` as the blank colour: the ring colour's
/// distance from it and the ring's noise and specks.
int marginThresholdCap(const RingEstimate &ring, QRgb blank);

/// What a trim of one picture settles on before it looks for content: the blank colour (the picture's own with
/// the automatic blank colour), the options as they apply to this picture (neither automatic nor autoBlank),
/// and with the automatic preset the class found and how sure the classification is (0 to 1).
struct SettledTrim
{
    QRgb blank = 0xFFFFFFFF;
    TrimOptions options;
    PictureClass kind = PictureClass::None;
    double confidence = 0;
};

SettledTrim settleTrim(const QImage &image, QRgb blank, const TrimOptions &options);

} // namespace trimora
