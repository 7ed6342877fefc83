#include "AutoTrim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace trimora {

namespace {

int distance(QRgb a, QRgb b)
{
    return channelDistance(a, b);
}

int luminance(QRgb p)
{
    return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000;
}

QRgb medianOf(const std::vector<QRgb> &pixels)
{
    std::vector<int> channel(pixels.size());
    int result[3];
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < pixels.size(); ++i)
            channel[i] = int((pixels[i] >> (16 - 8 * c)) & 0xFF);
        std::nth_element(channel.begin(), channel.begin() + std::ptrdiff_t(channel.size() / 2), channel.end());
        result[c] = channel[channel.size() / 2];
    }
    return qRgb(result[0], result[1], result[2]);
}

constexpr int Agree = 8;       // levels within which two colours count as the same blank
constexpr int MaxBed = 70;     // the lightest luminance a scanner's bed or a black band round a page has
constexpr int MaxSpeckle = 24; // the most a speck of the paper's own tone differs from it
constexpr int MinSceneNoise = 8; // the noise of a ring that is part of a scene (a sky, foliage), not a backdrop
// The least a backdrop keeps after shading models it, whatever its ring shows: its blotches run wider than the ring's
// few pixels (a lossy photograph's backdrop) or across it.
constexpr int ShadedBackdropNoise = 12;

} // namespace

const char *pictureClassName(PictureClass kind)
{
    switch (kind) {
    case PictureClass::Scan:
        return "scan";
    case PictureClass::Photo:
        return "photo";
    case PictureClass::Graphic:
        return "graphic";
    case PictureClass::Screenshot:
        return "screenshot";
    case PictureClass::LineArt:
        return "line-art";
    case PictureClass::None:
        break;
    }
    return "";
}

RingEstimate estimateRing(const QImage &image, QRgb fallback)
{
    return estimateRing(
        image.size(), [&image](int x, int y) { return image.pixel(x, y); }, fallback);
}

RingEstimate estimateRing(QSize size, const std::function<QRgb(int x, int y)> &pixel, QRgb fallback)
{
    RingEstimate ring;
    ring.colour = fallback;
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return ring;
    // The four sides, each whole (the corners belong to two).
    std::array<std::vector<QRgb>, 4> sides;
    qint64 total = 0, transparent = 0, translucent = 0;
    const auto take = [&](int side, int x, int y) {
        const QRgb p = pixel(x, y);
        ++total;
        translucent += qAlpha(p) < 255;
        if (qAlpha(p) < 128)
            ++transparent;
        else
            sides[size_t(side)].push_back(p | 0xFF000000u);
    };
    for (int x = 0; x < w; ++x) {
        take(0, x, 0);
        take(2, x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        take(3, 0, y);
        take(1, w - 1, y);
    }
    // The margin is transparency when half the ring is, and also when most of the ring is less than opaque (a
    // translucent rim round a badge) or two corners are wholly transparent (an icon's rounded corners): what is opaque
    // along the ring is then a shape filling the frame, never a background.
    int clearCorners = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        clearCorners += qAlpha(pixel(corner.x(), corner.y())) == 0;
    ring.transparent = 2 * transparent >= total || 2 * translucent > total || (clearCorners >= 2 && w > 1 && h > 1);
    std::vector<QRgb> all;
    for (const auto &side : sides)
        all.insert(all.end(), side.begin(), side.end());
    if (ring.transparent || all.empty()) {
        ring.transparent = true;
        ring.uniform = double(transparent) / double(std::max<qint64>(1, total));
        return ring;
    }
    // Candidates: each side's median. The blank colour is the one most corners show, then most of the ring:
    // content touching two whole sides cannot outvote a background that holds the corners.
    std::vector<QRgb> candidates;
    for (size_t i = 0; i < sides.size(); ++i)
        if (!sides[i].empty())
            candidates.push_back(medianOf(sides[i]));
    int spread = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        for (size_t j = i + 1; j < candidates.size(); ++j)
            spread = std::max(spread, distance(candidates[i], candidates[j]));
    ring.sideSpread = spread;
    const QRgb corners[4] = {pixel(0, 0), pixel(w - 1, 0), pixel(0, h - 1), pixel(w - 1, h - 1)};
    qint64 bestScore = -1;
    QRgb best = candidates.front();
    for (const QRgb c : candidates) {
        qint64 score = 0;
        for (const QRgb corner : corners)
            if (qAlpha(corner) >= 128 && distance(corner, c) <= Agree)
                score += qint64(all.size()) + 1;
        for (const QRgb p : all)
            score += distance(p, c) <= Agree;
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    // Refined over the ring pixels that agree with it (noise and all).
    std::vector<QRgb> near;
    for (const QRgb p : all)
        if (distance(p, best) <= 2 * Agree)
            near.push_back(p);
    ring.colour = near.empty() ? best : medianOf(near);
    std::array<double, 4> sideRoughness{};
    for (size_t i = 0; i < sides.size(); ++i) {
        ring.sideColours[i] = sides[i].empty() ? ring.colour : medianOf(sides[i]);
        if (sides[i].size() < 2)
            continue;
        size_t steps = 0;
        for (size_t k = 1; k < sides[i].size(); ++k)
            steps += distance(sides[i][k - 1], sides[i][k]) > 12;
        sideRoughness[i] = double(steps) / double(sides[i].size() - 1);
        ring.roughness = std::max(ring.roughness, sideRoughness[i]);
    }
    // Noise: each side's 90th percentile of the difference, over its pixels near the colour; the second
    // quietest side's counts, so content or a band along one or two sides does not pass for noise.
    qint64 agreeing = 0;
    std::vector<int> sideNoise, sideSpeckle, sideLocalNoise;
    for (const auto &side : sides) {
        constexpr size_t Window = 4; // on either side
        if (side.size() > 2 * Window) {
            std::vector<int> local;
            std::vector<QRgb> around;
            for (size_t k = Window; k + Window < side.size(); ++k) {
                around.assign(side.begin() + std::ptrdiff_t(k - Window), side.begin() + std::ptrdiff_t(k + Window + 1));
                local.push_back(distance(side[k], medianOf(around)));
            }
            const auto at = local.begin() + std::ptrdiff_t(local.size() * 9 / 10);
            std::nth_element(local.begin(), at, local.end());
            sideLocalNoise.push_back(*at);
        }
        std::vector<int> deviation, specks;
        for (size_t k = 0; k < side.size(); ++k) {
            const int d = distance(side[k], ring.colour);
            agreeing += d <= Agree;
            if (d <= 48)
                deviation.push_back(d);
            // A speck: a pixel off the colour whose neighbours along the side are not (a run is content).
            if (d > 0 && d <= MaxSpeckle && k > 0 && k + 1 < side.size() && distance(side[k - 1], ring.colour) <= 1
                && distance(side[k + 1], ring.colour) <= 1)
                specks.push_back(d);
        }
        if (deviation.empty())
            continue;
        const auto at = deviation.begin() + std::ptrdiff_t(deviation.size() * 9 / 10);
        std::nth_element(deviation.begin(), at, deviation.end());
        sideNoise.push_back(*at);
        // The level that two specks and one pixel in two hundred of the side reach.
        const size_t enough = std::max<size_t>(2, side.size() / 200);
        if (specks.size() < enough) {
            sideSpeckle.push_back(0);
        } else {
            const auto nth = specks.begin() + std::ptrdiff_t(enough - 1);
            std::nth_element(specks.begin(), nth, specks.end(), std::greater<int>());
            sideSpeckle.push_back(*nth);
        }
    }
    ring.uniform = double(agreeing) / double(all.size());
    const auto secondQuietest = [](std::vector<int> &values) {
        std::sort(values.begin(), values.end());
        return values[std::min<size_t>(1, values.size() - 1)];
    };
    if (!sideNoise.empty()) {
        ring.noise = secondQuietest(sideNoise);
        ring.speckle = secondQuietest(sideSpeckle);
    }
    ring.localNoise = sideLocalNoise.empty() ? ring.noise : std::min(ring.noise, secondQuietest(sideLocalNoise));
    // A dark side is a scanner's bed or band: even along its length, where the dark parts of a photograph filling
    // the frame (a forest along its foot) change from pixel to pixel.
    constexpr double MostBandRoughness = 0.15;
    for (size_t i = 0; i < sides.size(); ++i) {
        const QRgb c = ring.sideColours[i];
        if (!sides[i].empty() && sideRoughness[i] <= MostBandRoughness && luminance(ring.colour) - luminance(c) > 60
            && (!ring.darkSide || luminance(c) < luminance(ring.darkSideColour))) {
            ring.darkSide = true;
            ring.darkSideColour = c;
        }
    }
    return ring;
}

int noiseThresholdCap(int noise)
{
    return std::max(4, 2 * noise + 3);
}

int marginThresholdCap(const RingEstimate &ring, QRgb blank)
{
    const int noise = std::max(noiseThresholdCap(ring.noise), ring.speckle);
    // A transparent margin shows against any background: only its noise counts.
    return ring.transparent ? noise : std::min(255, distance(ring.colour, blank) + noise);
}

namespace {

struct Statistics
{
    RingEstimate ring;
    int samples = 0;
    double ink = 0;             // share of samples far from the blank colour
    double contentDistinct = 0; // distinct colours among the samples that differ from the blank colour, per sample
    double flat = 0;     // share of those samples whose right-hand neighbour has exactly their colour (flat areas)
    double darkGrey = 0; // share of those samples that are dark and grey, as ink and pencil are
    // A page on a scanner's dark bed: the ring is dark and most of the inside is light paper, of colour `paper`
    // with `paperNoise` (as the ring's noise is measured).
    bool pageOnBed = false;
    QRgb bed = 0xFF000000;
    int bedSpread = 0;
    QRgb paper = 0xFFFFFFFF;
    int paperNoise = 0;
    // Every sample is one of two colours: a binarised page, whose ink and scanner band are one black.
    bool bilevel = false;
};

// Whether the bed gives onto paper: along three rows and three columns, followed in from each side through the
// bed's colour, a blur of a few pixels at most and then a margin of paper. A light object on a dark ground (a
// white box, a shirt, a window with a dark sidebar) gives onto its own shading or parts instead. A bed is deeper
// than an outline somewhere: a line of a few pixels along the edges all round is a frame drawn round the picture.
bool bedGivesOntoPaper(const QImage &image, const Statistics &stats)
{
    const int w = image.width();
    const int h = image.height();
    const int paperSpread = std::max(8, noiseThresholdCap(stats.paperNoise));
    constexpr int Outline = 3;
    int probes = 0, onPaper = 0, deepest = 0;
    const auto probe = [&](int length, const auto &at) {
        int i = 0;
        while (i < length && channelDistance(at(i), stats.bed) <= stats.bedSpread)
            ++i;
        if (i == 0 || i >= length)
            return; // no bed on this line, or nothing but bed
        ++probes;
        deepest = std::max(deepest, i);
        constexpr int Blur = 5, Margin = 12, Enough = 8;
        int paper = 0;
        for (int k = i; k < std::min(length, i + Blur + Margin); ++k)
            paper += channelDistance(at(k), stats.paper) <= paperSpread;
        onPaper += paper >= Enough;
    };
    for (const int part : {1, 2, 3}) {
        const int y = h * part / 4;
        const int x = w * part / 4;
        probe(w, [&](int i) { return image.pixel(i, y); });
        probe(w, [&](int i) { return image.pixel(w - 1 - i, y); });
        probe(h, [&](int i) { return image.pixel(x, i); });
        probe(h, [&](int i) { return image.pixel(x, h - 1 - i); });
    }
    return probes >= 2 && onPaper * 4 >= probes * 3 && deepest > Outline;
}

// Whether the dark band along one side (an Edge bit) runs deeper than an outline: the median of the line four
// pixels in is still the band's colour. A box drawn against the picture's edge has paper inside its outline.
bool bandDeeperThanOutline(const QImage &image, int side, QRgb band)
{
    constexpr int Depth = 4;
    const int w = image.width();
    const int h = image.height();
    const bool across = side == TrimOptions::Top || side == TrimOptions::Bottom;
    if ((across ? h : w) <= Depth)
        return false;
    const int line = side == TrimOptions::Top || side == TrimOptions::Left ? Depth : (across ? h : w) - 1 - Depth;
    std::vector<QRgb> pixels;
    for (int k = 0; k < (across ? w : h); ++k)
        pixels.push_back(across ? image.pixel(k, line) : image.pixel(line, k));
    return distance(medianOf(pixels), band) <= 40;
}

// The paper of a page lying on a dark bed, from the samples much lighter than the bed; nothing when they are too
// few to be a page, or the bed does not give onto them.
void findPaper(Statistics &stats, const std::vector<QRgb> &light, const QImage &image)
{
    if (luminance(stats.ring.colour) > MaxBed || stats.ring.transparent
        || double(light.size()) < 0.4 * std::max(1, stats.samples))
        return;
    // A binarised picture mostly black is a drawing in white on black (a negative, a min-is-black fax): black is
    // its blank. A page on a bed is mostly paper.
    if (stats.bilevel && 2 * light.size() < size_t(stats.samples))
        return;
    stats.bed = stats.ring.colour;
    // No further from the bed's colour than its own noise needs: a dark sidebar or title bar of a window on a
    // dark desktop is not the desktop.
    stats.bedSpread = std::clamp(noiseThresholdCap(stats.ring.noise), 12, 40);
    stats.paper = medianOf(light);
    std::vector<int> deviation;
    for (const QRgb p : light)
        if (const int d = distance(p, stats.paper); d <= 48)
            deviation.push_back(d);
    const auto at = deviation.begin() + std::ptrdiff_t(deviation.size() * 9 / 10);
    std::nth_element(deviation.begin(), at, deviation.end());
    stats.paperNoise = deviation.empty() ? 0 : *at;
    // Paper is even; a light object's shading spreads wider.
    constexpr int MostPaperNoise = 12;
    stats.pageOnBed = stats.paperNoise <= MostPaperNoise && bedGivesOntoPaper(image, stats);
}

Statistics measure(const QImage &image, QRgb blank)
{
    Statistics stats;
    stats.ring = estimateRing(image, blank);
    const int w = image.width();
    const int h = image.height();
    const int stepX = std::max(1, w / 96);
    const int stepY = std::max(1, h / 96);
    // Each opaque sample with whether its right-hand neighbour has its colour exactly.
    std::vector<std::pair<QRgb, bool>> samples;
    std::vector<QRgb> light;
    const int lightFrom = luminance(stats.ring.colour) + 80;
    for (int y = stepY / 2; y < h; y += stepY)
        for (int x = stepX / 2; x < w; x += stepX) {
            const QRgb p = image.pixel(x, y);
            ++stats.samples;
            if (qAlpha(p) < 128)
                continue;
            samples.emplace_back(p, x + 1 < w && image.pixel(x + 1, y) == p);
            if (luminance(p) >= lightFrom)
                light.push_back(p);
        }
    std::unordered_set<QRgb> all;
    for (const auto &sample : samples)
        if (all.size() <= 2)
            all.insert(sample.first);
    stats.bilevel = all.size() <= 2;
    findPaper(stats, light, image);
    if (stats.pageOnBed) {
        // Ink, colours and texture as the page shows them, not the bed.
        stats.ring.colour = stats.paper;
        stats.ring.noise = stats.paperNoise;
    }
    std::unordered_set<QRgb> colours;
    int ink = 0, content = 0, darkGrey = 0, flat = 0;
    const int near = std::max(noiseThresholdCap(stats.ring.noise), stats.ring.speckle);
    for (const auto &[p, sameAsNext] : samples) {
        const int d = distance(p, stats.ring.colour);
        if (d <= near)
            continue;
        ++content;
        ink += d > 64;
        flat += sameAsNext;
        colours.insert(p);
        const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
        darkGrey += spread <= 40 && luminance(p) < 128;
    }
    stats.ink = double(ink) / std::max(1, stats.samples);
    stats.contentDistinct = double(colours.size()) / std::max(1, content);
    stats.darkGrey = double(darkGrey) / std::max(1, content);
    stats.flat = double(flat) / std::max(1, content);
    return stats;
}

// The class and how sure, by rules from the strongest evidence down.
std::pair<PictureClass, double> classify(const QImage &image, const Statistics &s, bool lossy)
{
    const RingEstimate &ring = s.ring;
    if (image.hasAlphaChannel() && ring.transparent)
        return {PictureClass::Graphic, 0.95};
    if (s.pageOnBed)
        return {PictureClass::Scan, 0.8};
    const bool light = luminance(ring.colour) >= 150;
    // A dark side of a picture whose content is mostly flat colour is a drawn part (a dimmed window's title bar,
    // a box's outline on the edge), not a scanner's band; a binarised page is flat as well.
    constexpr double FlatDrawn = 0.6;
    if (ring.darkSide && (s.bilevel || s.flat < FlatDrawn))
        return {PictureClass::Scan, 0.85};
    if (light && ring.noise >= 2 && s.darkGrey >= 0.5 && s.ink < 0.35)
        return {PictureClass::Scan, 0.75};
    if (light && ring.sideSpread > 24 && s.darkGrey >= 0.5 && s.ink < 0.45)
        return {PictureClass::Scan, 0.6};
    // Photographs have texture: neighbours seldom share a colour exactly; drawn pictures have flat areas.
    if (s.flat < 0.3 && s.darkGrey < 0.6)
        return {PictureClass::Photo, std::clamp(0.9 - s.flat, 0.5, 0.9)};
    if (s.contentDistinct >= 0.25)
        return {PictureClass::Photo, std::clamp(0.5 + s.contentDistinct / 2, 0.0, 0.9)};
    if (ring.noise <= 1 && ring.uniform >= 0.5) {
        if (light && s.darkGrey >= 0.6 && s.ink < 0.2)
            return {PictureClass::LineArt, 0.7};
        // A JPEG codes a plain backdrop flat round a photograph too; its content is then seldom flat, where a
        // screenshot's fills and a diagram's boxes are.
        constexpr double FlatScreen = 0.5;
        if (lossy && s.flat < FlatScreen)
            return {PictureClass::Photo, 0.6};
        return {PictureClass::Screenshot, 0.75};
    }
    if (light && s.darkGrey >= 0.6)
        return {PictureClass::LineArt, 0.6};
    return {PictureClass::Photo, 0.5};
}

// Sides of different colours that are each smooth: a backdrop in a gradient or a page lit unevenly, which
// shading models. A dark band is no gradient, and a side along which a photograph or other content runs (a
// picture padded on one side only) gives the model the content's colours.
bool backdropInGradient(const Statistics &s)
{
    constexpr double MostRoughness = 0.08;
    return s.ring.sideSpread > 24 && !s.ring.darkSide && s.ring.roughness <= MostRoughness;
}

// The options that fit each class; margin and edges are the user's.
TrimOptions methodFor(PictureClass kind, const Statistics &s, const QImage &image, const TrimOptions &user)
{
    TrimOptions options;
    options.margin = user.margin;
    options.edges = user.edges;
    options.coding = user.coding;
    options.passRinging = true;
    const auto levels = [](int n) { return n * 100.0 / 255.0; };
    switch (kind) {
    case PictureClass::Graphic:
        // Alpha halos of a few levels are no content, nor lone half-transparent specks; a part of any colour
        // that shows on transparency is content (a logo's white rim as much as its black lettering).
        options.tolerancePercent = levels(4);
        options.dust = TrimOptions::Dust::Isolated;
        options.transparentMargin = true;
        break;
    case PictureClass::Screenshot:
        options.autoBlank = true;
        options.tolerancePercent = levels(3);
        // What a window's rounded corners leave in the picture's corners, and specks as small, apart from the
        // content; a full stop or a status dot lies near other content and stays.
        options.dust = TrimOptions::Dust::UpTo;
        options.dustSize = 2;
        break;
    case PictureClass::LineArt:
        options.autoBlank = true;
        options.tolerancePercent = 10;
        // Specks of a few pixels apart from the drawing, scaled to the picture (a 2 x 2 speck on a page of 1200
        // pixels, up to 8 x 8 on a large one): a folio's digits or a full stop beside its word stay.
        options.dust = TrimOptions::Dust::UpTo;
        options.dustSize = std::clamp(std::min(image.width(), image.height()) / 400, 2, 8);
        options.edgeComponents = true;
        break;
    case PictureClass::Photo:
        options.autoBlank = true;
        options.tolerancePercent = 8;
        options.dust = TrimOptions::Dust::Isolated;
        options.shading = backdropInGradient(s);
        options.frameLines = true;
        options.edgeSlivers = true;
        // Faint specks where the compression or a scanner leaves them: a JPEG (a page scanned and saved so, its
        // margins cleaned). A drawn picture's light grey marks, a rendered page's grey folio, are content.
        options.faintSpecks = user.coding.isSet();
        options.sceneFillsFrame = s.ring.noise >= MinSceneNoise;
        break;
    case PictureClass::Scan:
        options.autoBlank = true;
        options.tolerancePercent = 12;
        options.dust = TrimOptions::Dust::UpTo;
        options.dustSize = std::clamp(std::min(image.width(), image.height()) / 80, 3, 24);
        options.scannerEdges = true;
        options.frameLines = true;
        options.edgeComponents = true;
        options.faintSpecks = true;
        options.shading = backdropInGradient(s) && !s.pageOnBed; // a band is no gradient
        // A page on the scanner's dark bed, or a dark band along some sides as dark as a bed: the bed is
        // followed in from the sides it lies along, up to the paper and the page's blurred edge; the text lies
        // behind paper.
        // Not on a binarised page: its bands are found as marks along the sides (edge components), and ink
        // touching a side is as black as the band.
        if (!s.bilevel && (s.pageOnBed || (s.ring.darkSide && luminance(s.ring.darkSideColour) <= MaxBed))) {
            options.bedColour = s.pageOnBed ? s.bed : s.ring.darkSideColour;
            options.bedSpread = s.pageOnBed ? s.bedSpread : 24;
            const int side[4] = {TrimOptions::Top, TrimOptions::Right, TrimOptions::Bottom, TrimOptions::Left};
            for (size_t i = 0; i < 4; ++i)
                if (distance(s.ring.sideColours[i], options.bedColour) <= 40
                    && (s.pageOnBed || bandDeeperThanOutline(image, side[i], options.bedColour)))
                    options.bedSides |= side[i];
        }
        break;
    case PictureClass::None:
        break;
    }
    return options;
}

} // namespace

SettledTrim settleTrim(const QImage &image, QRgb blank, const TrimOptions &options)
{
    SettledTrim settled;
    settled.blank = blank;
    settled.options = options;
    settled.options.automatic = false;
    if (image.width() <= 0 || image.height() <= 0)
        return settled;
    std::optional<RingEstimate> ring;
    if (options.automatic) {
        const Statistics stats = measure(image, blank);
        const auto [kind, confidence] = classify(image, stats, options.coding.isSet());
        settled.kind = kind;
        settled.confidence = confidence;
        settled.options = methodFor(kind, stats, image, options);
        ring = stats.ring;
    }
    if (settled.options.autoBlank) {
        if (!ring)
            ring = estimateRing(image, blank);
        settled.blank = ring->colour;
        settled.options.thresholdCap = std::min(settled.options.thresholdCap, marginThresholdCap(*ring, ring->colour));
        // A JPEG's ring may be coded flat, but the blocks that hold content carry the coding's noise of a few
        // levels round it: a shadow's last levels and that noise are no content there.
        if (options.coding.isSet())
            settled.options.thresholdCap = std::max(settled.options.thresholdCap, JpegNoiseFloor);
        // A margin of transparency has no colour to take: what shows on it is content.
        settled.options.transparentMargin = settled.options.transparentMargin || ring->transparent;
        settled.options.autoBlank = false;
        // A colour taken from a textured ring where the content reaches three sides is the scene's own (a sky).
        if (!options.automatic)
            settled.options.sceneFillsFrame = ring->noise >= MinSceneNoise;
    } else if (settled.options.toleranceToMargin && settled.options.tolerancePercent > 0) {
        if (!ring)
            ring = estimateRing(image, blank);
        if (settled.options.shading) {
            // Shading models the margin's colour side by side: the tolerance is for its noise alone.
            settled.options.thresholdCap = std::min(settled.options.thresholdCap, marginThresholdCap(*ring, ring->colour));
        } else if (const int apart = distance(ring->colour, blank); !ring->transparent
                   && apart > std::max(noiseThresholdCap(ring->noise), ring->speckle)
                   && apart <= settled.options.threshold()) {
            // The tolerance takes in a margin of another colour near the blank one, not just its noise (a light
            // grey page round a white panel): that colour is the margin's, and the blank colour itself, beyond
            // it, is content.
            settled.blank = ring->colour;
            settled.options.thresholdCap = std::min(settled.options.thresholdCap, marginThresholdCap(*ring, ring->colour));
        } else {
            settled.options.thresholdCap = std::min(settled.options.thresholdCap, marginThresholdCap(*ring, blank));
        }
    }
    settled.options.toleranceToMargin = false;
    // A tolerance, dust, shading or scanner edges judged over a given blank colour would pass over the parts of a
    // graphic on transparency that lie near that colour (a logo's white rim over the default white): on a
    // transparent margin a pixel is content when it shows against any background. The exact trim keeps its rule.
    const TrimOptions &judged = settled.options;
    const bool beyondExact =
        judged.tolerancePercent > 0 || judged.dust != TrimOptions::Dust::Off || judged.shading || judged.scannerEdges;
    if (!judged.transparentMargin && beyondExact && image.hasAlphaChannel()) {
        if (!ring)
            ring = estimateRing(image, blank);
        settled.options.transparentMargin = ring->transparent;
    }
    // Nor has such a margin shades to model: an icon's graded body filling the frame is no backdrop.
    settled.options.shading = settled.options.shading && !settled.options.transparentMargin;
    // Shading takes a backdrop's slow change out: the tolerance is for the noise left (a hat's faint rim against a
    // graded wall is content).
    if (settled.options.shading && settled.options.tolerancePercent > 0
        && (options.automatic || options.autoBlank || options.toleranceToMargin)) {
        if (!ring)
            ring = estimateRing(image, blank);
        settled.options.thresholdCap = std::min(settled.options.thresholdCap,
                                                std::max({noiseThresholdCap(ring->localNoise), ring->speckle,
                                                          ShadedBackdropNoise}));
    }
    // Shading guesses the margin from the picture's edges, as the automatic colour does: a textured ring where
    // the content reaches three sides is a scene's (a sky) there too.
    if (settled.options.shading && !options.automatic) {
        if (!ring)
            ring = estimateRing(image, blank);
        settled.options.sceneFillsFrame = settled.options.sceneFillsFrame || ring->noise >= MinSceneNoise;
    }
    // Nor is a thin strip of the ring's colour along one side, where the content reaches the other three (a
    // window's frame above its pane), when that colour was guessed from the ring.
    settled.options.thinFourthSideKept =
        (options.automatic || options.autoBlank) && !settled.options.transparentMargin;
    return settled;
}

} // namespace trimora
