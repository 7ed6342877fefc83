#include "ContentBounds.h"

#include "AutoTrim.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <algorithm>
#include <emmintrin.h>
#endif

namespace trimora {

namespace {

// Compares 32-bit pixels of one scanline against the blank colour. Opaque pictures compare words under a
// mask; pictures with an alpha channel fall back to compositing only for the words that differ.
// The alpha case is a template argument, so that each kind of picture gets its own tight loop.
template<bool HasAlpha, bool Tolerant = false>
class PixelJudge
{
public:
    explicit PixelJudge(QRgb blank, int threshold = 0)
        : m_blankWord(0xFF000000u | (blank & 0x00FFFFFFu)),
          m_mask(HasAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu),
          m_r(qRed(blank)),
          m_g(qGreen(blank)),
          m_b(qBlue(blank)),
          m_threshold(threshold)
    {}

    bool differs(quint32 word) const
    {
        if constexpr (Tolerant) {
            if (HasAlpha && (word >> 24) == 0)
                return false;
            return std::abs(int((word >> 16) & 0xFF) - m_r) > m_threshold
                   || std::abs(int((word >> 8) & 0xFF) - m_g) > m_threshold
                   || std::abs(int(word & 0xFF) - m_b) > m_threshold;
        }
        return ((word ^ m_blankWord) & m_mask) != 0;
    }

    static constexpr int Chunk = 16;

    // A cheap first look at a chunk of words: false when each is the blank colour (or fully transparent).
    bool anyCandidate(const quint32 *words) const
    {
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i blankWord = _mm_set1_epi32(int(m_blankWord));
        if constexpr (Tolerant) {
            // Per byte: how far each channel lies from the blank colour, less the threshold; alpha left out.
            const __m128i threshold = _mm_set1_epi32(int(0x00010101u * quint32(m_threshold)));
            const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
            const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
            const __m128i zero = _mm_setzero_si128();
            __m128i quiet = _mm_set1_epi32(-1);
            for (int k = 0; k < Chunk; k += 4) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + k));
                const __m128i distance = _mm_or_si128(_mm_subs_epu8(w, blankWord), _mm_subs_epu8(blankWord, w));
                const __m128i over = _mm_and_si128(_mm_subs_epu8(distance, threshold), colourBits);
                __m128i blankish = _mm_cmpeq_epi32(over, zero);
                if constexpr (HasAlpha)
                    blankish = _mm_or_si128(blankish, _mm_cmpeq_epi32(_mm_and_si128(w, alphaBits), zero));
                quiet = _mm_and_si128(quiet, blankish);
            }
            return _mm_movemask_epi8(quiet) != 0xFFFF;
        } else if constexpr (HasAlpha) {
            const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
            const __m128i zero = _mm_setzero_si128();
            __m128i quiet = _mm_set1_epi32(-1);
            for (int k = 0; k < Chunk; k += 4) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + k));
                const __m128i blankish =
                    _mm_or_si128(_mm_cmpeq_epi32(w, blankWord), _mm_cmpeq_epi32(_mm_and_si128(w, alphaBits), zero));
                quiet = _mm_and_si128(quiet, blankish);
            }
            return _mm_movemask_epi8(quiet) != 0xFFFF;
        } else {
            const __m128i mask = _mm_set1_epi32(int(m_mask));
            __m128i acc = _mm_setzero_si128();
            for (int k = 0; k < Chunk; k += 4) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + k));
                acc = _mm_or_si128(acc, _mm_and_si128(_mm_xor_si128(w, blankWord), mask));
            }
            return _mm_movemask_epi8(_mm_cmpeq_epi32(acc, _mm_setzero_si128())) != 0xFFFF;
        }
#else
        if constexpr (Tolerant) {
            for (int k = 0; k < Chunk; ++k)
                if (differs(words[k]))
                    return true;
            return false;
        }
        quint32 acc = 0;
        for (int k = 0; k < Chunk; ++k) {
            if constexpr (HasAlpha)
                acc |= quint32(words[k] != m_blankWord) & quint32((words[k] >> 24) != 0);
            else
                acc |= (words[k] ^ m_blankWord) & m_mask;
        }
        return acc != 0;
#endif
    }

    bool isContent(quint32 word) const
    {
        if (!differs(word))
            return false;
        if constexpr (!HasAlpha)
            return true;
        const int a = int(word >> 24);
        if (a == 0xFF)
            return true;
        // Composited over the blank colour a channel moves by a*(s-b)/255; it looks blank while that
        // rounds to at most the threshold in every channel.
        const int limit = 255 * (2 * m_threshold + 1);
        const auto moved = [a, limit](int s, int b) { return 2 * a * std::abs(s - b) >= limit; };
        return moved(int((word >> 16) & 0xFF), m_r) || moved(int((word >> 8) & 0xFF), m_g)
               || moved(int(word & 0xFF), m_b);
    }

    /// Index of the first content pixel in [begin, end), or -1.
    int firstContent(const quint32 *row, int begin, int end) const
    {
        int x = begin;
        for (; x + Chunk <= end; x += Chunk) {
            if (anyCandidate(row + x)) {
                for (int k = 0; k < Chunk; ++k)
                    if (isContent(row[x + k]))
                        return x + k;
            }
        }
        for (; x < end; ++x)
            if (isContent(row[x]))
                return x;
        return -1;
    }

    /// Index of the last content pixel in [begin, end), or -1.
    int lastContent(const quint32 *row, int begin, int end) const
    {
        int x = end;
        for (; x - Chunk >= begin; x -= Chunk) {
            if (anyCandidate(row + x - Chunk)) {
                for (int k = 1; k <= Chunk; ++k)
                    if (isContent(row[x - k]))
                        return x - k;
            }
        }
        for (; x > begin; --x)
            if (isContent(row[x - 1]))
                return x - 1;
        return -1;
    }

    /// Marks the content pixels of a row with 1 in `out` (0 elsewhere); true when there is any.
    bool mark(const quint32 *row, int w, uchar *out) const
    {
        bool any = false;
        int x = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (!HasAlpha) {
            // Opaque pixels are judged in the vector unit, exactly.
            const __m128i blankWord = _mm_set1_epi32(int(m_blankWord));
            const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
            const __m128i threshold = _mm_set1_epi32(int(0x00010101u * quint32(m_threshold)));
            const __m128i zero = _mm_setzero_si128();
            const auto blankLanes = [&](int at) {
                const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at));
                __m128i over;
                if constexpr (Tolerant) {
                    const __m128i distance =
                        _mm_or_si128(_mm_subs_epu8(words, blankWord), _mm_subs_epu8(blankWord, words));
                    over = _mm_and_si128(_mm_subs_epu8(distance, threshold), colourBits);
                } else {
                    over = _mm_and_si128(_mm_xor_si128(words, blankWord), colourBits);
                }
                return _mm_cmpeq_epi32(over, zero); // all ones in a lane whose pixel is blank
            };
            // Sixteen pixels an iteration: four loads in flight, their verdicts packed into sixteen bytes.
            const __m128i ones = _mm_set1_epi8(1);
            __m128i seen = zero;
            for (; x + 16 <= w; x += 16) {
                const __m128i low = _mm_packs_epi32(blankLanes(x), blankLanes(x + 4));
                const __m128i high = _mm_packs_epi32(blankLanes(x + 8), blankLanes(x + 12));
                const __m128i marks = _mm_andnot_si128(_mm_packs_epi16(low, high), ones);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), marks);
                seen = _mm_or_si128(seen, marks);
            }
            any = _mm_movemask_epi8(_mm_cmpeq_epi8(seen, zero)) != 0xFFFF;
        }
#endif
        for (; x + Chunk <= w; x += Chunk) {
            if (!anyCandidate(row + x)) {
                std::memset(out + x, 0, Chunk);
                continue;
            }
            for (int k = 0; k < Chunk; ++k) {
                out[x + k] = isContent(row[x + k]);
                any |= out[x + k] != 0;
            }
        }
        for (; x < w; ++x) {
            out[x] = isContent(row[x]);
            any |= out[x] != 0;
        }
        return any;
    }

private:
    quint32 m_blankWord;
    quint32 m_mask;
    int m_r, m_g, m_b;
    int m_threshold;
};

// Hands the scans one row at a time as 32-bit words. Pictures in a 32-bit format are read in place; others
// (grey, indexed, 24-bit, 16 bits a channel) have just the row being scanned converted, so no second copy of
// a large picture is ever made.
class RowReader
{
public:
    explicit RowReader(const QImage &image)
        : m_image(image),
          m_direct(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32),
          m_target(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
    {}

    bool hasAlpha() const { return m_target == QImage::Format_ARGB32; }

    const quint32 *row(int y)
    {
        if (m_direct)
            return reinterpret_cast<const quint32 *>(m_image.constScanLine(y));
        // A row asked for twice in a row (its left and then its right margin) is converted once.
        if (y == m_convertedRow)
            return reinterpret_cast<const quint32 *>(m_converted.constScanLine(0));
        m_convertedRow = y;
        QImage line(m_image.constScanLine(y), m_image.width(), 1, m_image.bytesPerLine(), m_image.format());
        line.setColorTable(m_image.colorTable());
        m_converted = line.convertToFormat(m_target);
        return reinterpret_cast<const quint32 *>(m_converted.constScanLine(0));
    }

private:
    const QImage &m_image;
    const bool m_direct;
    const QImage::Format m_target;
    QImage m_converted;
    int m_convertedRow = -1;
};

} // namespace

namespace {

// The rectangle holding the content, found from the four margins inward: `first(y, begin, end)` and
// `last(y, begin, end)` give the first and the last content column of row y within [begin, end), or -1. Each
// row between the top and the bottom is read only up to the best edges found so far, so only the side margins
// are touched. Nothing when the picture holds no content.
template<typename First, typename Last>
std::optional<QRect> scanMargins(int w, int h, const First &first, const Last &last)
{
    int top = 0;
    while (top < h && first(top, 0, w) < 0)
        ++top;
    if (top == h)
        return std::nullopt;
    int bottom = h - 1;
    while (first(bottom, 0, w) < 0)
        --bottom;
    int left = w;
    int right = -1;
    for (int y = top; y <= bottom && (left > 0 || right < w - 1); ++y) {
        if (left > 0) {
            const int x = first(y, 0, left);
            if (x >= 0)
                left = x;
        }
        if (right < w - 1) {
            const int x = last(y, std::max(right + 1, left), w);
            if (x >= 0)
                right = x;
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Bounds of a picture every scan ran through without meeting content.
ContentBounds allBlank(int w, int h)
{
    ContentBounds bounds;
    bounds.rect = QRect(0, 0, w, h);
    bounds.blankLines = 2 * qint64(w) + 2 * qint64(h);
    return bounds;
}

ContentBounds boundsAround(const QRect &content, int w, int h)
{
    ContentBounds bounds;
    bounds.hasContent = true;
    bounds.rect = content;
    bounds.blankLines = qint64(content.top()) + (h - 1 - content.bottom()) + content.left() + (w - 1 - content.right());
    return bounds;
}

template<bool HasAlpha, bool Tolerant = false>
ContentBounds boundsOf(RowReader &rows, int w, int h, QRgb blank, int threshold = 0)
{
    const PixelJudge<HasAlpha, Tolerant> judge(blank, threshold);
    const std::optional<QRect> content = scanMargins(
        w, h, [&](int y, int begin, int end) { return judge.firstContent(rows.row(y), begin, end); },
        [&](int y, int begin, int end) { return judge.lastContent(rows.row(y), begin, end); });
    return content ? boundsAround(*content, w, h) : allBlank(w, h);
}

// Content close to the content is content: a full stop, the dot of an i or a thin serif that the dust rule
// passed over is taken in when it lies within two pixels of the box, and then whatever touches the box, one
// pixel at a time (the rest of such a mark). `isContent(x, y)` is asked only inside the picture.
template<typename IsContent>
QRect growByNearContent(QRect box, int w, int h, const IsContent &isContent)
{
    int t = box.top(), b = box.bottom(), l = box.left(), r = box.right();
    const auto look = [&](int y, int x0, int x1) {
        if (y < 0 || y >= h)
            return;
        for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
            if (isContent(x, y)) {
                t = std::min(t, y);
                b = std::max(b, y);
                l = std::min(l, x);
                r = std::max(r, x);
            }
    };
    for (int step = 2, pass = 0; pass < 16; step = 1, ++pass) {
        const int t0 = t, b0 = b, l0 = l, r0 = r;
        for (int y = t0 - step; y <= b0 + step; ++y) {
            if (y < t0 || y > b0) {
                look(y, l0 - step, r0 + step);
            } else {
                look(y, l0 - step, l0 - 1);
                look(y, r0 + 1, r0 + step);
            }
        }
        if (t == t0 && b == b0 && l == l0 && r == r0)
            break;
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

// Isolated dust alone, reading only the margins: a pixel counts when at least three of its 3 x 3 block are
// content (single pixels and pairs are dust, a one-pixel line is not); the scans from each side stop at the first
// counted pixel, then content within two pixels of what was found is taken in too (a full stop, the dot of an i).
template<bool HasAlpha, bool Tolerant>
ContentBounds isolatedBoundsOf(RowReader &rows, int w, int h, const PixelJudge<HasAlpha, Tolerant> &judge)
{
    // A few rows copied out, as a converted row lives only until the next is read.
    struct Cached
    {
        int y = -1;
        std::vector<quint32> words;
    };
    Cached cache[4];
    int next = 0;
    const auto row = [&](int y) -> const quint32 * {
        for (const Cached &c : cache)
            if (c.y == y)
                return c.words.data();
        Cached &c = cache[next++ % 4];
        const quint32 *source = rows.row(y);
        c.y = y;
        c.words.assign(source, source + w);
        return c.words.data();
    };
    const auto content = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h && judge.isContent(row(y)[x]); };
    const auto counted = [&](int x, int y) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                n += content(x + dx, y + dy);
        return n >= 3;
    };
    // The first counted pixel of row y in [begin, end) from the left (or the right), or -1.
    const auto firstCounted = [&](int y, int begin, int end, bool fromLeft) {
        while (begin < end) {
            const quint32 *words = row(y);
            const int x = fromLeft ? judge.firstContent(words, begin, end) : judge.lastContent(words, begin, end);
            if (x < 0)
                return -1;
            if (counted(x, y))
                return x;
            if (fromLeft)
                begin = x + 1;
            else
                end = x;
        }
        return -1;
    };
    const std::optional<QRect> found = scanMargins(
        w, h, [&](int y, int begin, int end) { return firstCounted(y, begin, end, true); },
        [&](int y, int begin, int end) { return firstCounted(y, begin, end, false); });
    return found ? boundsAround(growByNearContent(*found, w, h, content), w, h) : allBlank(w, h);
}

// Whether three or four sides of `box` are thin lines (with `lines`): along at least 80 % of the side, with a line
// within four inside that holds no more than the crossing lines do; or whether a side on the picture's edge is a
// sliver a pixel or two deep with blank lines inside it (with `slivers`).
template<typename Judge>
bool edgedByLines(RowReader &rows, const QRect &box, const Judge &judge, QSize picture, bool lines, bool slivers)
{
    const int bw = box.width();
    const int bh = box.height();
    if (bw < 16 || bh < 16)
        return false;
    constexpr int Depth = 11;
    // How many content pixels line k (0: the outermost) from each side holds.
    std::vector<int> fromTop(Depth, 0), fromBottom(Depth, 0), fromLeft(Depth, 0), fromRight(Depth, 0);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const quint32 *row = rows.row(y);
        const int k = y - box.top();
        const int kb = box.bottom() - y;
        if (k < Depth || kb < Depth)
            for (int x = box.left(); x <= box.right(); ++x) {
                const bool c = judge.isContent(row[x]);
                if (k < Depth)
                    fromTop[size_t(k)] += c;
                if (kb < Depth)
                    fromBottom[size_t(kb)] += c;
            }
        for (int i = 0; i < Depth; ++i) {
            fromLeft[size_t(i)] += judge.isContent(row[box.left() + i]);
            fromRight[size_t(i)] += judge.isContent(row[box.right() - i]);
        }
    }
    const auto line = [](const std::vector<int> &count, int length) {
        if (10 * count[0] < 8 * length)
            return false;
        for (int i = 1; i < 5; ++i)
            if (count[size_t(i)] <= 6) // no more than the crossing lines
                return true;
        return false;
    };
    // Raw content, before dust is passed over: a sliver's blank lines may hold specks here.
    const auto sliver = [](const std::vector<int> &count, bool onEdge, int length) {
        if (!onEdge)
            return false;
        const int specks = std::max(2, length / 64);
        for (int run = 1; run <= 2; ++run) {
            int blank = 0;
            while (run + blank < Depth && count[size_t(run + blank)] <= specks)
                ++blank;
            if (blank >= 8)
                return true;
        }
        return false;
    };
    if (slivers
        && (sliver(fromTop, box.top() == 0, bw) || sliver(fromBottom, box.bottom() == picture.height() - 1, bw)
            || sliver(fromLeft, box.left() == 0, bh) || sliver(fromRight, box.right() == picture.width() - 1, bh)))
        return true;
    return lines && line(fromTop, bw) + line(fromBottom, bw) + line(fromLeft, bh) + line(fromRight, bh) >= 3;
}

// Shading: the background is modelled along each side by a smooth fit (a quadratic per channel, refitted on
// the samples that agree with it, so content touching a side does not become background), and the four sides
// are blended across the picture (a Coons patch): gradients and pages lit unevenly are margin. A pixel is
// content when it is further than the threshold from the model at its place (transparent pixels never are).
class ShadingMarker
{
public:
    ShadingMarker(RowReader &rows, int w, int h, int threshold, QRgb blank)
        : m_rows(rows),
          m_w(w),
          m_h(h),
          m_threshold(threshold)
    {
        const int kx = std::clamp(w / 16, 1, 4);
        const int ky = std::clamp(h / 16, 1, 4);
        const auto hs = static_cast<size_t>(h);
        const auto ws = static_cast<size_t>(w);
        std::vector<Sample> left(hs), right(hs), top(ws), bottom(ws);
        std::vector<std::vector<QRgb>> topColumns(ws), bottomColumns(ws);
        std::vector<QRgb> sample;
        for (int y = 0; y < h; ++y) {
            const quint32 *row = m_rows.row(y);
            for (int side = 0; side < 2; ++side) {
                sample.clear();
                for (int k = 0; k < kx; ++k)
                    sample.push_back(row[side == 0 ? std::min(k, w - 1) : std::max(w - 1 - k, 0)]);
                (side == 0 ? left : right)[size_t(y)] = sideSample(sample, sample.front(), blank);
            }
            // A picture as short as its sample bands has rows in both.
            for (int x = 0; x < w; ++x) {
                if (y < ky)
                    topColumns[size_t(x)].push_back(row[x]);
                if (y >= h - ky)
                    bottomColumns[size_t(x)].push_back(row[x]);
            }
        }
        for (int x = 0; x < w; ++x) {
            const std::vector<QRgb> &above = topColumns[size_t(x)];
            const std::vector<QRgb> &below = bottomColumns[size_t(x)];
            top[size_t(x)] = sideSample(above, above.front(), blank);
            bottom[size_t(x)] = sideSample(below, below.back(), blank);
        }
        m_left = fitSide(left, blank);
        m_right = fitSide(right, blank);
        m_top = fitSide(top, blank);
        m_bottom = fitSide(bottom, blank);
        for (int c = 0; c < 3; ++c) {
            m_corner[0][c] = (m_top.front()[c] + m_left.front()[c]) / 2;
            m_corner[1][c] = (m_top.back()[c] + m_right.front()[c]) / 2;
            m_corner[2][c] = (m_bottom.front()[c] + m_left.back()[c]) / 2;
            m_corner[3][c] = (m_bottom.back()[c] + m_right.back()[c]) / 2;
        }
    }

    bool mark(int y, uchar *out) const
    {
        const quint32 *row = m_rows.row(y);
        const float v = m_h > 1 ? float(y) / float(m_h - 1) : 0.f;
        float a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = m_left[size_t(y)][c] - (1 - v) * m_corner[0][c] - v * m_corner[2][c];
            b[c] = m_right[size_t(y)][c] - (1 - v) * m_corner[1][c] - v * m_corner[3][c];
        }
        const float du = m_w > 1 ? 1.f / float(m_w - 1) : 0.f;
        bool any = false;
        for (int x = 0; x < m_w; ++x) {
            const QRgb p = row[x];
            const int alpha = qAlpha(p);
            if (alpha == 0) {
                out[x] = 0;
                continue;
            }
            const float u = float(x) * du;
            bool far = false;
            for (int c = 0; c < 3 && !far; ++c) {
                const float t = m_top[size_t(x)][c];
                const float model = t + v * (m_bottom[size_t(x)][c] - t) + a[c] + u * (b[c] - a[c]);
                const float s = float((p >> (16 - 8 * c)) & 0xFF);
                // Composited over the model, as everywhere.
                far = std::abs(float(alpha) * (s - model) / 255.f) > float(m_threshold) + 0.5f;
            }
            out[x] = far;
            any |= far;
        }
        return any;
    }

private:
    using Colour = std::array<float, 3>;
    struct Sample
    {
        Colour colour{};
        bool valid = false;
    };

    // The background at one place along a side, from its few outermost pixels: their median, so that a speck
    // does not count; but where the outermost pixel has the blank colour, that colour. The margin the picture's
    // border shows reaches no further than its own colour: a backdrop seen only inside a border of the blank
    // colour (a photograph's, framed by a white row) is the picture's, not margin to be modelled.
    Sample sideSample(const std::vector<QRgb> &pixels, QRgb outermost, QRgb blank) const
    {
        if (qAlpha(outermost) >= 128 && channelDistance(outermost, blank) <= m_threshold)
            return medianSample({outermost});
        return medianSample(pixels);
    }

    // The per-channel median of the pixels at least half opaque.
    static Sample medianSample(const std::vector<QRgb> &pixels)
    {
        Sample sample;
        std::vector<int> channel;
        for (int c = 0; c < 3; ++c) {
            channel.clear();
            for (const QRgb p : pixels)
                if (qAlpha(p) >= 128)
                    channel.push_back(int((p >> (16 - 8 * c)) & 0xFF));
            if (channel.empty())
                return sample;
            std::nth_element(channel.begin(), channel.begin() + std::ptrdiff_t(channel.size() / 2), channel.end());
            sample.colour[size_t(c)] = float(channel[channel.size() / 2]);
        }
        sample.valid = true;
        return sample;
    }

    // A quadratic per channel through the side's samples, refitted on those that agree with it; the blank
    // colour where too few samples are opaque.
    std::vector<Colour> fitSide(const std::vector<Sample> &samples, QRgb blank) const
    {
        const size_t n = samples.size();
        const Colour fallback{float(qRed(blank)), float(qGreen(blank)), float(qBlue(blank))};
        std::vector<size_t> valid;
        for (size_t i = 0; i < n; ++i)
            if (samples[i].valid)
                valid.push_back(i);
        std::vector<Colour> model(n, fallback);
        if (valid.size() < std::max<size_t>(3, n / 4))
            return model;
        // Starts: the side's median colour, and lines through the medians of its quarters and of its halves;
        // each is refitted on the samples that agree with it, and the fit most samples agree with wins.
        const auto medianOver = [&](size_t from, size_t to) {
            std::vector<QRgb> pixels;
            for (const size_t i : valid)
                if (i >= from && i < to)
                    pixels.push_back(
                        qRgb(int(samples[i].colour[0]), int(samples[i].colour[1]), int(samples[i].colour[2])));
            return medianSample(pixels);
        };
        const auto line = [&](const Sample &a, size_t at, const Sample &b, size_t bt) {
            std::vector<Colour> start(n, a.colour);
            if (!a.valid || !b.valid || at == bt)
                return start;
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    start[i][size_t(c)] = a.colour[size_t(c)]
                                          + (b.colour[size_t(c)] - a.colour[size_t(c)]) * (float(i) - float(at))
                                                / (float(bt) - float(at));
            return start;
        };
        const Sample whole = medianOver(0, n);
        std::vector<std::vector<Colour>> starts{std::vector<Colour>(n, whole.colour)};
        starts.push_back(line(medianOver(0, n / 4), n / 8, medianOver(n - n / 4, n), n - n / 8));
        starts.push_back(line(medianOver(0, n / 2), n / 4, medianOver(n / 2, n), n - n / 4));
        size_t bestAgreeing = 0;
        for (std::vector<Colour> &start : starts) {
            const size_t agreeing = refine(samples, valid, start);
            if (agreeing > bestAgreeing) {
                bestAgreeing = agreeing;
                model = std::move(start);
            }
        }
        return model;
    }

    // Least-squares quadratics through the samples that agree with `model`, a few rounds; how many agree.
    size_t refine(const std::vector<Sample> &samples, const std::vector<size_t> &valid,
                  std::vector<Colour> &model) const
    {
        const size_t n = samples.size();
        const float agree = float(std::max(m_threshold, 6));
        const float scale = n > 1 ? 1.f / float(n - 1) : 0.f;
        const auto agrees = [&](size_t i) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(samples[i].colour[size_t(c)] - model[i][size_t(c)]) > agree)
                    return false;
            return true;
        };
        for (int round = 0; round < 4; ++round) {
            double sums[5] = {}; // sum of t^0..t^4
            double rhs[3][3] = {};
            size_t used = 0;
            for (const size_t i : valid) {
                if (!agrees(i))
                    continue;
                ++used;
                const double t = double(i) * scale;
                double power = 1;
                for (double &s : sums) {
                    s += power;
                    power *= t;
                }
                for (int c = 0; c < 3; ++c) {
                    rhs[c][0] += samples[i].colour[size_t(c)];
                    rhs[c][1] += samples[i].colour[size_t(c)] * t;
                    rhs[c][2] += samples[i].colour[size_t(c)] * t * t;
                }
            }
            if (used < 3)
                break;
            const double m[3][3] = {
                {sums[0], sums[1], sums[2]}, {sums[1], sums[2], sums[3]}, {sums[2], sums[3], sums[4]}};
            const auto det3 = [](const double(&k)[3][3]) {
                return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1])
                       - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0])
                       + k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
            };
            const double det = det3(m);
            if (std::abs(det) < 1e-18)
                break;
            std::vector<Colour> next(n);
            for (int c = 0; c < 3; ++c) {
                // Cramer's rule for the three coefficients.
                double coef[3];
                for (int k = 0; k < 3; ++k) {
                    double mk[3][3];
                    for (int r = 0; r < 3; ++r)
                        for (int q = 0; q < 3; ++q)
                            mk[r][q] = q == k ? rhs[c][r] : m[r][q];
                    coef[k] = det3(mk) / det;
                }
                for (size_t i = 0; i < n; ++i) {
                    const double t = double(i) * scale;
                    next[i][size_t(c)] = float(std::clamp(coef[0] + coef[1] * t + coef[2] * t * t, 0.0, 255.0));
                }
            }
            model = std::move(next);
        }
        size_t agreeing = 0;
        for (const size_t i : valid)
            agreeing += agrees(i);
        return agreeing;
    }

    RowReader &m_rows;
    const int m_w;
    const int m_h;
    const int m_threshold;
    std::vector<Colour> m_left, m_right, m_top, m_bottom;
    float m_corner[4][3] = {};
};

// How many lines (1 to 3) at one end of [begin, end) form a frame's line: each holds content along at least
// 80 % of `length`, and the line inside them no more than the few pixels of the lines crossing it; 0 otherwise.
inline int frameLineAt(const std::vector<int> &count, int begin, int end, bool fromStart, int length)
{
    const auto at = [&](int k) { return count[size_t(fromStart ? begin + k : end - 1 - k)]; };
    int lines = 0;
    while (lines < 4 && lines < end - begin && 10 * at(lines) >= 8 * length)
        ++lines;
    if (lines < 1 || lines > 3 || lines >= end - begin)
        return 0;
    return at(lines) <= 6 ? lines : 0;
}

// What the row scan of scanBoundsOf found: the rows and columns of counted pixels (top < 0 when none) and, when
// kept, the whole picture's marks (bit 0 a counted pixel, bit 1 any content).
struct MarkScan
{
    int top = -1, bottom = -1, left = 0, right = -1;
    std::vector<uchar> counted;
};

// Marks every row, three at a time for the 3 x 3 blocks, and finds the rows and columns that hold counted
// pixels. With dust passed over (`isolated`), a pixel counts only inside a 3 x 3 block of at least three content
// pixels.
template<typename Marker>
MarkScan scanMarks(const Marker &mark, int w, int h, bool isolated, bool keepMap)
{
    MarkScan scan;
    scan.left = w;
    // Rows of marks with a zero column on each side.
    std::vector<uchar> marks[3];
    bool marked[3] = {false, false, false};
    for (auto &m : marks)
        m.assign(size_t(w) + 2, 0);
    std::vector<uchar> sums(size_t(w) + 2, 0);
    std::vector<uchar> counts(size_t(w) + 2, 0);
    if (keepMap)
        scan.counted.assign(size_t(w) * size_t(h), 0);
    const auto markRow = [&](int y) {
        marked[y % 3] = y < h && mark(y, marks[y % 3].data() + 1);
        if (y >= h)
            std::fill(marks[y % 3].begin(), marks[y % 3].end(), uchar(0));
    };

    markRow(0);
    if (h > 1)
        markRow(1);
    else
        std::fill(marks[1].begin(), marks[1].end(), uchar(0));
    std::fill(marks[2].begin(), marks[2].end(), uchar(0)); // the row above row 0
    for (int y = 0; y < h; ++y) {
        if (y > 0 && y + 1 < h)
            markRow(y + 1);
        else if (y > 0)
            std::fill(marks[(y + 1) % 3].begin(), marks[(y + 1) % 3].end(), uchar(0)), marked[(y + 1) % 3] = false;
        if (!marked[y % 3])
            continue;
        // A pixel counts when at least three of its 3 x 3 block are content: single pixels and pairs are
        // dust, a one-pixel line is not.
        const uchar *above = marks[(y + 2) % 3].data();
        const uchar *here = marks[y % 3].data();
        const uchar *below = marks[(y + 1) % 3].data();
        for (int x = 0; x < w + 2; ++x)
            sums[size_t(x)] = uchar(above[x] + here[x] + below[x]);
        for (int x = 1; x <= w; ++x)
            counts[size_t(x)] =
                uchar(here[x] & uchar(!isolated || sums[size_t(x) - 1] + sums[size_t(x)] + sums[size_t(x) + 1] >= 3));
        const uchar *lines[3] = {above, here, below};
        if (keepMap) {
            // A counted pixel keeps the content pixels touching it too, so a line keeps its ends.
            uchar *own = scan.counted.data() + size_t(y) * size_t(w);
            for (int x = 1; x <= w; ++x) {
                own[x - 1] |= uchar(here[x] << 1);
                if (!counts[size_t(x)])
                    continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (lines[dy + 1][x + dx] && y + dy >= 0 && y + dy < h)
                            scan.counted[size_t(y + dy) * size_t(w) + size_t(x - 1 + dx)] |= 1;
            }
        }
        int first = 1;
        while (first <= w && !counts[size_t(first)])
            ++first;
        if (first > w)
            continue;
        int last = w;
        while (!counts[size_t(last)])
            --last;
        // The row's outermost counted pixels reach one further where content touches them.
        const auto touches = [&](int x) { return above[x] || here[x] || below[x]; };
        scan.left = std::min(scan.left, first - 1 - (touches(first - 1) ? 1 : 0));
        scan.right = std::max(scan.right, last - 1 + (touches(last + 1) ? 1 : 0));
        if (scan.top < 0)
            scan.top = y;
        scan.bottom = y;
    }
    return scan;
}

// Whether a counted pixel of row `y` touches content in row `outside` (the row above it or below it).
template<typename Marker>
bool reachesRow(const Marker &mark, int w, int h, bool isolated, int y, int outside)
{
    if (outside < 0 || outside >= h)
        return false;
    std::vector<uchar> rowMarks[3];
    for (int k = 0; k < 3; ++k) {
        rowMarks[k].assign(size_t(w) + 2, 0);
        const int ry = y - 1 + k;
        if (ry >= 0 && ry < h)
            mark(ry, rowMarks[k].data() + 1);
    }
    const std::vector<uchar> &far = outside < y ? rowMarks[0] : rowMarks[2];
    for (int x = 1; x <= w; ++x) {
        int sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += rowMarks[k][size_t(x) - 1] + rowMarks[k][size_t(x)] + rowMarks[k][size_t(x) + 1];
        if (rowMarks[1][size_t(x)] && (!isolated || sum >= 3)
            && (far[size_t(x) - 1] || far[size_t(x)] || far[size_t(x) + 1]))
            return true;
    }
    return false;
}

// Islands at most N pixels thick (dust), bands along the border at most a scanner's edge thick, and frame lines,
// each with a blank gap between it and the rest, passed over from each side in turn on the whole picture's marks
// (bit 0 a counted pixel). Rows and columns are counted again inside what is left after each, so that dust in
// one margin cannot hold another.
class BorderPeeler
{
public:
    BorderPeeler(std::vector<uchar> &counted, int w, int h, const TrimOptions &options, const QRect &box)
        : m_counted(counted),
          m_w(w),
          m_h(h),
          m_frameLines(options.frameLines),
          m_edgeSlivers(options.edgeSlivers),
          m_most(options.dust == TrimOptions::Dust::UpTo ? std::max(0, options.dustSize) : 0),
          m_band(options.scannerEdges ? std::max(4, std::min(w, h) / 25) : 0),
          m_r0(box.top()),
          m_r1(box.bottom() + 1),
          m_c0(box.left()),
          m_c1(box.right() + 1),
          m_stroke(strokeScale())
    {}

    // What is left; empty when nothing is.
    QRect peel()
    {
        bool frameLooked = false;
        for (bool changed = true; changed;) {
            if (!countLines())
                return {};
            if (!frameLooked) {
                frameLooked = true;
                m_frame = m_frameLines && framedSides() >= 3;
            }
            changed = peelSide(m_rowCount, m_rowFirst, m_rowLast, m_r0, m_r1, true, m_h, true)
                      || peelSide(m_rowCount, m_rowFirst, m_rowLast, m_r0, m_r1, false, m_h, true)
                      || peelSide(m_colCount, m_colFirst, m_colLast, m_c0, m_c1, true, m_w, false)
                      || peelSide(m_colCount, m_colFirst, m_colLast, m_c0, m_c1, false, m_w, false);
        }
        return QRect(QPoint(m_c0, m_r0), QPoint(m_c1 - 1, m_r1 - 1));
    }

private:
    // Near this many pixels from the picture's edge a band may stand.
    static constexpr int NearBorder = 2;
    // The deepest sliver along the picture's edge taken for a resize's or a composite's leftover.
    static constexpr int EdgeSliver = 2;
    // The blank lines inside such a sliver: wider than the gap between a letter cut by the edge and the next.
    static constexpr int SliverGap = 8;

    bool counts(int x, int y) const { return m_counted[size_t(y) * size_t(m_w) + size_t(x)] & 1; }

    // The content's stroke scale: the mean run of counted pixels along the rows or the columns, the shorter.
    int strokeScale() const
    {
        qint64 rowRuns = 0, colRuns = 0, runPixels = 0;
        for (int y = m_r0; y < m_r1; ++y)
            for (int x = m_c0; x < m_c1; ++x)
                if (counts(x, y)) {
                    ++runPixels;
                    rowRuns += x == m_c0 || !counts(x - 1, y);
                    colRuns += y == m_r0 || !counts(x, y - 1);
                }
        const qint64 runs = std::max(rowRuns, colRuns);
        return runs ? int(std::clamp<qint64>((runPixels + runs / 2) / runs, 1, 64)) : 1;
    }

    // Per row: how many pixels count, and from which to which column; per column likewise in rows. Then the empty
    // lines at the ends are trimmed; false when nothing is left.
    bool countLines()
    {
        m_rowCount.assign(size_t(m_h), 0);
        m_colCount.assign(size_t(m_w), 0);
        m_rowFirst.assign(size_t(m_h), m_w);
        m_rowLast.assign(size_t(m_h), -1);
        m_colFirst.assign(size_t(m_w), m_h);
        m_colLast.assign(size_t(m_w), -1);
        for (int y = m_r0; y < m_r1; ++y)
            for (int x = m_c0; x < m_c1; ++x)
                if (counts(x, y)) {
                    ++m_rowCount[size_t(y)];
                    ++m_colCount[size_t(x)];
                    m_rowFirst[size_t(y)] = std::min(m_rowFirst[size_t(y)], x);
                    m_rowLast[size_t(y)] = x;
                    m_colFirst[size_t(x)] = std::min(m_colFirst[size_t(x)], y);
                    m_colLast[size_t(x)] = std::max(m_colLast[size_t(x)], y);
                }
        while (m_r0 < m_r1 && m_rowCount[size_t(m_r0)] == 0)
            ++m_r0;
        while (m_r1 > m_r0 && m_rowCount[size_t(m_r1) - 1] == 0)
            --m_r1;
        while (m_c0 < m_c1 && m_colCount[size_t(m_c0)] == 0)
            ++m_c0;
        while (m_c1 > m_c0 && m_colCount[size_t(m_c1) - 1] == 0)
            --m_c1;
        return m_r0 < m_r1 && m_c0 < m_c1;
    }

    // The sides with a thin line along most of their length, followed by blank.
    int framedSides() const
    {
        return (frameLineAt(m_rowCount, m_r0, m_r1, true, m_c1 - m_c0) > 0)
               + (frameLineAt(m_rowCount, m_r0, m_r1, false, m_c1 - m_c0) > 0)
               + (frameLineAt(m_colCount, m_c0, m_c1, true, m_r1 - m_r0) > 0)
               + (frameLineAt(m_colCount, m_c0, m_c1, false, m_r1 - m_r0) > 0);
    }

    // How many positions along a run of lines hold a counted pixel: a scanner's bar or a page edge fills its
    // length, a line of text leaves gaps between its words.
    int covered(bool rowsRun, int from, int to, int along0, int along1) const
    {
        int filled = 0;
        for (int a = along0; a < along1; ++a) {
            bool any = false;
            for (int l = from; l < to && !any; ++l)
                any = rowsRun ? counts(a, l) : counts(l, a);
            filled += any;
        }
        return filled;
    }

    // A run of lines at one end followed by a blank gap and more content is passed over when it is dust (at most N
    // thick and N long, and apart from the content: the gap at least twice its size and three strokes, so
    // letters, dots and punctuation stay) or a scanner band (at the border, at most a band thick, along most of
    // the side, and solid like a bar or thin like a dotted line).
    bool peelSide(const std::vector<int> &count, const std::vector<int> &first, const std::vector<int> &last,
                  int &begin, int &end, bool fromStart, int size, bool rowsRun)
    {
        // A frame: a thin line along most of a side, near the border, when such lines stand on three sides or
        // four; inside it nothing but the lines crossing it.
        if (m_frame && (fromStart ? begin <= size / 12 : end >= size - size / 12)) {
            const int lines = frameLineAt(count, begin, end, fromStart, rowsRun ? m_c1 - m_c0 : m_r1 - m_r0);
            if (lines > 0) {
                (fromStart ? begin : end) += fromStart ? lines : -lines;
                return true;
            }
        }
        int run = 0;
        int from = INT_MAX;
        int to = -1;
        const auto take = [&](int line) {
            if (count[size_t(line)] == 0)
                return false;
            from = std::min(from, first[size_t(line)]);
            to = std::max(to, last[size_t(line)]);
            ++run;
            return true;
        };
        if (fromStart) {
            while (begin + run < end && take(begin + run)) {}
        } else {
            while (end - 1 - run >= begin && take(end - 1 - run)) {}
        }
        if (run >= end - begin)
            return false; // nothing follows: this is the content
        int gap = 0;
        if (fromStart) {
            while (begin + run + gap < end && count[size_t(begin + run + gap)] == 0)
                ++gap;
        } else {
            while (end - 1 - run - gap >= begin && count[size_t(end - 1 - run - gap)] == 0)
                ++gap;
        }
        const int extent = to - from + 1;
        const int speck = std::max(run, extent);
        const bool dust = run <= m_most && extent <= m_most && gap >= std::max({2 * speck, 2 * m_stroke, 4});
        // A sliver on the picture's very edge, a pixel or two deep and blank inside it, is what a resize or a
        // composite leaves along a side, not content; content cut by the edge runs on inward.
        if (m_edgeSlivers && !dust && run <= EdgeSliver && (fromStart ? begin == 0 : end == size)
            && gap >= SliverGap) {
            (fromStart ? begin : end) += fromStart ? run : -run;
            return true;
        }
        bool scannerBand = false;
        if (!dust && run <= m_band && (fromStart ? begin <= NearBorder : end >= size - NearBorder)) {
            const int length = rowsRun ? m_c1 - m_c0 : m_r1 - m_r0;
            if (10 * extent >= 6 * length) {
                const int lineFrom = fromStart ? begin : end - run;
                const int filled = covered(rowsRun, lineFrom, lineFrom + run, from, to + 1);
                scannerBand = run <= 3 || 100 * filled >= 85 * extent;
            }
        }
        if (!dust && !scannerBand)
            return m_most > 0 && clearDustAt(rowsRun, fromStart, begin, end);
        (fromStart ? begin : end) += fromStart ? run : -run;
        return true;
    }

    // The marks along a side judged one by one, where together the outermost lines' marks spread too far to be
    // dust (what rounded window corners leave in the picture's corners, specks scattered down a side): from the
    // side inward, each speck of a few pixels, no more than the dust size, apart from every other mark by twice
    // its size and the content's stroke, is cleared, up to the first line holding any other mark; true when any
    // went. Larger marks are judged only as the lines show them: a dot a person reads as an ornament stays.
    bool clearDustAt(bool rowsRun, bool fromStart, int begin, int end)
    {
        constexpr int Speck = 3;
        const int most = std::min(m_most, Speck);
        const auto at = [&](int x, int y) { return size_t(y) * size_t(m_w) + size_t(x); };
        const auto has = [](const std::vector<size_t> &pixels, size_t index) {
            return std::find(pixels.begin(), pixels.end(), index) != pixels.end();
        };
        std::vector<size_t> cleared, stack;
        // The speck holding pixel (x, y), or nothing when that mark is no speck apart from the others.
        const auto speckAt = [&](int x, int y) -> std::optional<std::vector<size_t>> {
            std::vector<size_t> speck{at(x, y)};
            int x0 = x, x1 = x, y0 = y, y1 = y;
            stack.assign(1, at(x, y));
            while (!stack.empty()) {
                const size_t index = stack.back();
                stack.pop_back();
                const int px = int(index % size_t(m_w)), py = int(index / size_t(m_w));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < m_c0 || nx >= m_c1 || ny < m_r0 || ny >= m_r1 || !counts(nx, ny) || has(speck, at(nx, ny)))
                            continue;
                        speck.push_back(at(nx, ny));
                        stack.push_back(at(nx, ny));
                        x0 = std::min(x0, nx), x1 = std::max(x1, nx), y0 = std::min(y0, ny), y1 = std::max(y1, ny);
                        if (x1 - x0 + 1 > most || y1 - y0 + 1 > most)
                            return std::nullopt;
                    }
            }
            const int gap = std::max({2 * (std::max(x1 - x0, y1 - y0) + 1), 2 * m_stroke, 4});
            for (int wy = std::max(m_r0, y0 - gap); wy < std::min(m_r1, y1 + gap + 1); ++wy)
                for (int wx = std::max(m_c0, x0 - gap); wx < std::min(m_c1, x1 + gap + 1); ++wx)
                    if (counts(wx, wy) && !has(speck, at(wx, wy)) && !has(cleared, at(wx, wy)))
                        return std::nullopt;
            return speck;
        };
        for (int step = 0; step < end - begin; ++step) {
            const int line = fromStart ? begin + step : end - 1 - step;
            std::vector<size_t> inLine;
            for (int along = rowsRun ? m_c0 : m_r0; along < (rowsRun ? m_c1 : m_r1); ++along) {
                const int x = rowsRun ? along : line;
                const int y = rowsRun ? line : along;
                if (!counts(x, y) || has(cleared, at(x, y)) || has(inLine, at(x, y)))
                    continue;
                const std::optional<std::vector<size_t>> speck = speckAt(x, y);
                if (!speck) {
                    inLine.clear();
                    step = end - begin; // content from here on
                    break;
                }
                inLine.insert(inLine.end(), speck->begin(), speck->end());
            }
            cleared.insert(cleared.end(), inLine.begin(), inLine.end());
        }
        for (const size_t index : cleared)
            m_counted[index] = 0;
        return !cleared.empty();
    }

    std::vector<uchar> &m_counted;
    const int m_w, m_h;
    const bool m_frameLines, m_edgeSlivers;
    const int m_most, m_band;
    int m_r0, m_r1, m_c0, m_c1;
    const int m_stroke;
    bool m_frame = false;
    std::vector<int> m_rowCount, m_colCount, m_rowFirst, m_rowLast, m_colFirst, m_colLast;
};

// Page-edge lines, scanner bands and the dark corners of a scanner's bed, found as connected marks (8-connected,
// of the whole picture's marks, bit 1 any content) lying within the zone along the border (an eighth of the
// picture's smaller side). A mark is such an artefact when it runs along a side from within the strip next to it (a
// 32nd of the smaller side): a quarter of the side long at least, two and a half times as long as it is deep, and
// straight (its pixels as close to a fitted line as a band of its thickness), as a band or a page's edge is and a
// word or a drawing is not; or when it is a wedge touching two sides that meet, or fills a corner. An artefact goes
// when no other content lies within a cell of it (cells of a 128th of the smaller side; a cell with three pixels or
// fewer of other content is dust), and with it the pieces in its reach (between it and the border, and two cells
// round it), the pieces as deep as it is anywhere along its side (a line broken into dashes) and the specks and
// fragments in the strip of its side, each when apart from other content too. The marks are cleared, so the
// border peeling and the dust rules see the page alone.
class EdgeArtefacts
{
public:
    // Scans smaller than this are not looked at: edge lines cannot be told apart from a small page's texture.
    static constexpr int SmallestSide = 600;

    EdgeArtefacts(std::vector<uchar> &marks, int w, int h)
        : m_marks(marks),
          m_w(w),
          m_h(h),
          m_zone(std::max(4, std::min(w, h) / 8)),
          m_strip(std::max(NearEdge, std::min(w, h) / 32)),
          m_cell(std::max(8, std::min(w, h) / 128))
    {}

    void clear()
    {
        std::vector<uchar> seen(m_marks.size(), 0);
        std::vector<std::vector<qint64>> found, pieces;
        std::vector<qint64> stack;
        const auto seed = [&](int x, int y) {
            const qint64 at = qint64(y) * m_w + x;
            if (!(m_marks[size_t(at)] & 2) || seen[size_t(at)])
                return;
            std::vector<qint64> pixels = follow(at, seen, stack);
            if (isArtefact(pixels))
                found.push_back(std::move(pixels));
            else if (inZone(boxOf(pixels)))
                pieces.push_back(std::move(pixels));
        };
        for (int y = 0; y < m_h; ++y) {
            if (y < m_zone || y >= m_h - m_zone) {
                for (int x = 0; x < m_w; ++x)
                    seed(x, y);
            } else {
                for (int x = 0; x < std::min(m_zone, m_w); ++x)
                    seed(x, y);
                for (int x = std::max(m_zone, m_w - m_zone); x < m_w; ++x)
                    seed(x, y);
            }
        }
        if (found.empty())
            return;
        // What holds nothing apart: the artefacts; the pieces in an artefact's reach (its box taken out to the
        // border it comes near and two cells further each way: a broken edge line, the bed's remnants, specks
        // along a band); the pieces as deep as an artefact along its side, anywhere along it (the rest of a line
        // broken into dashes); and the fragments in a side's strip that run along it or are specks.
        std::vector<QRect> reach, bands;
        for (const auto &pixels : found) {
            const QRect box = boxOf(pixels);
            reach.push_back(reachOf(box));
            bands.push_back(isCorner(box) ? QRect() : bandOf(box));
        }
        const auto inReach = [&](const std::vector<qint64> &pixels, const std::vector<QRect> &of) {
            const QRect box = boxOf(pixels);
            return std::any_of(of.begin(), of.end(), [&](const QRect &r) { return r.contains(box); });
        };
        for (const auto &pixels : found)
            for (const qint64 at : pixels)
                m_marks[size_t(at)] |= 4;
        std::vector<int> fragmentSides(pieces.size(), 0);
        for (size_t i = 0; i < pieces.size(); ++i) {
            fragmentSides[i] = fragmentOf(pieces[i]);
            if (fragmentSides[i] != 0 || inReach(pieces[i], reach) || inReach(pieces[i], bands))
                for (const qint64 at : pieces[i])
                    m_marks[size_t(at)] |= 4;
        }
        const int cw = (m_w + m_cell - 1) / m_cell;
        const int ch = (m_h + m_cell - 1) / m_cell;
        std::vector<int> other(size_t(cw) * size_t(ch), 0);
        for (int y = 0; y < m_h; ++y) {
            const uchar *row = m_marks.data() + size_t(y) * size_t(m_w);
            for (int x = 0; x < m_w; ++x)
                if ((row[x] & 6) == 2)
                    ++other[size_t(y / m_cell) * size_t(cw) + size_t(x / m_cell)];
        }
        // Apart: no cell within one of the pixels' cells holds more than three pixels of other content (the
        // pixels' own not counted).
        const auto apart = [&](const std::vector<qint64> &pixels) {
            std::unordered_map<size_t, int> own;
            for (const qint64 at : pixels)
                if ((m_marks[size_t(at)] & 6) == 2)
                    ++own[size_t(int(at / m_w) / m_cell) * size_t(cw) + size_t(int(at % m_w) / m_cell)];
            for (const qint64 at : pixels) {
                const int cx = int(at % m_w) / m_cell;
                const int cy = int(at / m_w) / m_cell;
                for (int ny = std::max(0, cy - 1); ny <= std::min(ch - 1, cy + 1); ++ny)
                    for (int nx = std::max(0, cx - 1); nx <= std::min(cw - 1, cx + 1); ++nx) {
                        const size_t cell = size_t(ny) * size_t(cw) + size_t(nx);
                        const auto mine = own.find(cell);
                        if (other[cell] - (mine == own.end() ? 0 : mine->second) > 3)
                            return false;
                    }
            }
            return true;
        };
        // The artefacts apart from the content go; then the pieces in their reach, and, when apart too, the pieces
        // as deep as they are along their side and the fragments in that side's strip.
        std::vector<QRect> cleared, clearedBands;
        int clearedSides = 0;
        for (size_t i = 0; i < found.size(); ++i)
            if (apart(found[i])) {
                cleared.push_back(reach[i]);
                clearedBands.push_back(bands[i]);
                if (!isCorner(boxOf(found[i])))
                    clearedSides |= sidesNear(boxOf(found[i]));
                for (const qint64 at : found[i])
                    m_marks[size_t(at)] = 0;
            }
        for (size_t i = 0; i < pieces.size(); ++i)
            if (inReach(pieces[i], cleared)
                || ((inReach(pieces[i], clearedBands) || (fragmentSides[i] & clearedSides)) && apart(pieces[i])))
                for (const qint64 at : pieces[i])
                    m_marks[size_t(at)] = 0;
        for (uchar &m : m_marks)
            m &= 3;
    }

private:
    std::vector<qint64> follow(qint64 start, std::vector<uchar> &seen, std::vector<qint64> &stack) const
    {
        std::vector<qint64> pixels;
        stack.assign(1, start);
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const qint64 at = stack.back();
            stack.pop_back();
            pixels.push_back(at);
            const int x = int(at % m_w), y = int(at / m_w);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= m_w || ny >= m_h)
                        continue;
                    const qint64 next = qint64(ny) * m_w + nx;
                    if ((m_marks[size_t(next)] & 2) && !seen[size_t(next)]) {
                        seen[size_t(next)] = 1;
                        stack.push_back(next);
                    }
                }
        }
        return pixels;
    }

    QRect boxOf(const std::vector<qint64> &pixels) const
    {
        int x0 = m_w, y0 = m_h, x1 = -1, y1 = -1;
        for (const qint64 at : pixels) {
            const int x = int(at % m_w), y = int(at / m_w);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    }

    // The sides whose strip the box reaches into.
    int sidesNear(const QRect &box) const
    {
        return (box.top() < m_strip ? TrimOptions::Top : 0) | (box.bottom() >= m_h - m_strip ? TrimOptions::Bottom : 0)
               | (box.left() < m_strip ? TrimOptions::Left : 0)
               | (box.right() >= m_w - m_strip ? TrimOptions::Right : 0);
    }

    // The sides along whose strip a piece lies whole as a fragment of a line or a speck: no larger than a
    // sixteenth of a cell, or twice as long along the side as it is deep.
    int fragmentOf(const std::vector<qint64> &pixels) const
    {
        const QRect box = boxOf(pixels);
        const bool speck = 16 * qint64(pixels.size()) <= qint64(m_cell) * m_cell;
        int sides = 0;
        if (box.bottom() < m_strip && (speck || box.width() >= 2 * box.height()))
            sides |= TrimOptions::Top;
        if (box.top() >= m_h - m_strip && (speck || box.width() >= 2 * box.height()))
            sides |= TrimOptions::Bottom;
        if (box.right() < m_strip && (speck || box.height() >= 2 * box.width()))
            sides |= TrimOptions::Left;
        if (box.left() >= m_w - m_strip && (speck || box.height() >= 2 * box.width()))
            sides |= TrimOptions::Right;
        return sides;
    }

    // The band along the side a box runs along (near it and longer along it than deep), from the border to a cell
    // inside the box, the side's whole length; none for a box that runs along no side.
    QRect bandOf(const QRect &box) const
    {
        if (box.width() >= 2 * box.height()) {
            if (box.top() < m_strip)
                return QRect(0, 0, m_w, std::min(m_h, box.bottom() + 1 + m_cell));
            if (box.bottom() >= m_h - m_strip)
                return QRect(QPoint(0, std::max(0, box.top() - m_cell)), QPoint(m_w - 1, m_h - 1));
        } else if (box.height() >= 2 * box.width()) {
            if (box.left() < m_strip)
                return QRect(0, 0, std::min(m_w, box.right() + 1 + m_cell), m_h);
            if (box.right() >= m_w - m_strip)
                return QRect(QPoint(std::max(0, box.left() - m_cell), 0), QPoint(m_w - 1, m_h - 1));
        }
        return {};
    }

    bool inZone(const QRect &box) const
    {
        return box.bottom() < m_zone || box.top() >= m_h - m_zone || box.right() < m_zone || box.left() >= m_w - m_zone;
    }

    // An artefact's box taken out to each border it comes near (within the strip), and two cells further each
    // way.
    QRect reachOf(const QRect &artefact) const
    {
        QRect box = artefact.adjusted(-2 * m_cell, -2 * m_cell, 2 * m_cell, 2 * m_cell);
        if (box.top() < m_strip + m_cell)
            box.setTop(0);
        if (box.bottom() >= m_h - m_strip - m_cell)
            box.setBottom(m_h - 1);
        if (box.left() < m_strip + m_cell)
            box.setLeft(0);
        if (box.right() >= m_w - m_strip - m_cell)
            box.setRight(m_w - 1);
        return box.intersected(QRect(0, 0, m_w, m_h));
    }

    // A box in a corner, within the zone both ways: a corner of the bed, not a line along a side.
    bool isCorner(const QRect &box) const
    {
        return (box.left() <= NearEdge || box.right() >= m_w - 1 - NearEdge)
               && (box.top() <= NearEdge || box.bottom() >= m_h - 1 - NearEdge) && box.width() <= m_zone
               && box.height() <= m_zone;
    }

    bool isArtefact(const std::vector<qint64> &pixels) const
    {
        const QRect box = boxOf(pixels);
        const int x0 = box.left(), y0 = box.top(), x1 = box.right(), y1 = box.bottom();
        const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        // A dark corner of the bed: in a corner, mostly filled, at least half a cell's worth.
        if (isCorner(box) && 2 * qint64(pixels.size()) >= qint64(bw) * bh
            && 2 * qint64(pixels.size()) >= qint64(m_cell) * m_cell)
            return true;
        // Along a side: rows run along the top and the bottom, columns along the left and the right.
        // Near the side (within the strip) and no deeper than the zone.
        const bool alongRows = ((y0 < m_strip && y1 < m_zone) || (y1 >= m_h - m_strip && y0 >= m_h - m_zone))
                               && bw >= std::max(m_w / 4, 5 * bh / 2);
        const bool alongColumns = ((x0 < m_strip && x1 < m_zone) || (x1 >= m_w - m_strip && x0 >= m_w - m_zone))
                                  && bh >= std::max(m_h / 4, 5 * bw / 2);
        if (!alongRows && !alongColumns)
            return false;
        // A wedge of the bed touching two sides that meet, with the page's edge along it, need not be straight.
        const bool touchesLeftOrRight = x0 <= NearEdge || x1 >= m_w - 1 - NearEdge;
        const bool touchesTopOrBottom = y0 <= NearEdge || y1 >= m_h - 1 - NearEdge;
        if (touchesLeftOrRight && touchesTopOrBottom)
            return true;
        // Straight: the pixels' spread across the fitted line no more than a band of their thickness has.
        double n = 0, sa = 0, sp = 0, saa = 0, sap = 0, spp = 0;
        for (const qint64 at : pixels) {
            const double x = double(at % m_w), y = double(at / m_w);
            const double a = alongRows ? x : y, p = alongRows ? y : x;
            n += 1, sa += a, sp += p, saa += a * a, sap += a * p, spp += p * p;
        }
        const double varA = saa / n - (sa / n) * (sa / n);
        const double covAP = sap / n - (sa / n) * (sp / n);
        const double varP = spp / n - (sp / n) * (sp / n);
        const double residual = std::sqrt(std::max(0.0, varP - (varA > 0 ? covAP * covAP / varA : 0)));
        const double length = alongRows ? bw : bh;
        const double thickness = n / length;
        return residual <= 0.5 * thickness + 0.01 * length + 2;
    }

    static constexpr int NearEdge = 2;
    std::vector<uchar> &m_marks;
    const int m_w, m_h;
    const int m_zone, m_strip, m_cell;
};

// Faint specks and smudges that hold a side of the content box out: a scan's grey dust, a smear's fragments. A group
// of content (8-connected) reaching the box's side is such a speck when it is small (no more than a 40th of the
// picture's smaller side each way, 8 to 24 pixels), faint (its strongest pixel less than three fifths of the ink's,
// the strongest of the content) and apart (no other content within twice the size of its body, the pixels at least
// half as strong as its strongest, and at least 8 pixels, of it; lone pixels and pairs, and other faint specks, do
// not count): printed marks, a folio's digits or a full stop among them, are as dark as the ink, and what stands
// close to the content is part of it. Such groups are cleared, the box drawn in to what is left and its sides looked
// at again. `Marks` gives content(x, y) (any content), counted(x, y) (content that is no lone pixel or pair),
// strength(x, y) (how far the pixel lies from the blank colour) and clear(x, y).
template<typename Marks>
class FaintSpecks
{
public:
    // The lightest ink beside which a mark can be faint.
    static constexpr int LeastInk = 64;

    // `ink` gives the ink's strength; it is asked once, when a mark small enough to be a speck is met.
    FaintSpecks(Marks &marks, int w, int h, std::function<int()> ink)
        : m_marks(marks),
          m_w(w),
          m_h(h),
          m_largest(std::clamp(std::min(w, h) / 40, 8, 24)),
          m_ink(std::move(ink))
    {}

    // The box with the faint specks that held it out cleared; `found` itself when nothing would be left.
    QRect drop(const QRect &found)
    {
        QRect box = found;
        for (int round = 0; round < 64; ++round) {
            bool dropped = false;
            for (int side = 0; side < 4; ++side)
                dropped = dropOnSide(box, side) || dropped;
            if (!dropped)
                break;
            box = shrunk(box);
            if (box.isEmpty())
                return found;
        }
        return box;
    }

private:
    // Clears the faint specks among the groups reaching one side of the box, up to the first group that is none;
    // whether there were any.
    bool dropOnSide(const QRect &box, int side)
    {
        const bool row = side == 0 || side == 2;
        const int line = side == 0 ? box.top() : side == 1 ? box.right() : side == 2 ? box.bottom() : box.left();
        const int from = row ? box.left() : box.top();
        const int to = row ? box.right() : box.bottom();
        bool dropped = false;
        for (int k = from; k <= to; ++k) {
            const int x = row ? k : line, y = row ? line : k;
            if (!m_marks.content(x, y))
                continue;
            m_visited.clear();
            std::vector<qint64> group;
            if (!follow(x, y, group) || !isSpeck(group))
                return dropped;
            for (const qint64 p : group)
                m_marks.clear(int(p % m_w), int(p / m_w));
            dropped = true;
        }
        return dropped;
    }

    // The group of content round (x, y), each pixel marked visited; false as soon as it grows larger than a speck.
    bool follow(int x0, int y0, std::vector<qint64> &group)
    {
        std::vector<qint64> stack{qint64(y0) * m_w + x0};
        m_visited.insert(stack.front());
        int left = x0, right = x0, top = y0, bottom = y0;
        while (!stack.empty()) {
            const qint64 p = stack.back();
            stack.pop_back();
            group.push_back(p);
            const int x = int(p % m_w), y = int(p / m_w);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            if (right - left >= m_largest || bottom - top >= m_largest)
                return false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= m_w || ny >= m_h || !m_marks.content(nx, ny))
                        continue;
                    if (m_visited.insert(qint64(ny) * m_w + nx).second)
                        stack.push_back(qint64(ny) * m_w + nx);
                }
        }
        return true;
    }

    bool faint(const std::vector<qint64> &pixels, size_t from)
    {
        if (m_faint < 0) {
            const int ink = m_ink();
            m_faint = ink >= LeastInk ? ink * 3 / 5 : 0;
        }
        if (m_faint == 0)
            return false; // nothing is ink enough for a mark to be faint beside it
        for (size_t i = from; i < pixels.size(); ++i)
            if (m_marks.strength(int(pixels[i] % m_w), int(pixels[i] / m_w)) >= m_faint)
                return false;
        return true;
    }

    // Small (as follow found), faint and apart from all other content.
    bool isSpeck(const std::vector<qint64> &group)
    {
        if (!faint(group, 0))
            return false;
        int left = m_w, right = -1, top = m_h, bottom = -1, strongest = 0;
        for (const qint64 p : group) {
            const int x = int(p % m_w), y = int(p / m_w);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            strongest = std::max(strongest, m_marks.strength(x, y));
        }
        // Its size is its body's, the pixels at least half as strong as its strongest: not the faint halo that blur
        // and compression leave round it.
        int bodyWidth = 0, bodyHeight = 0;
        {
            int bl = m_w, br = -1, bt = m_h, bb = -1;
            for (const qint64 p : group) {
                const int x = int(p % m_w), y = int(p / m_w);
                if (2 * m_marks.strength(x, y) >= strongest)
                    bl = std::min(bl, x), br = std::max(br, x), bt = std::min(bt, y), bb = std::max(bb, y);
            }
            bodyWidth = br - bl + 1, bodyHeight = bb - bt + 1;
        }
        // Other marks within reach: ink, or a mark larger than a speck, holds it; other faint specks do not.
        const int reach = std::max(8, 2 * std::max(bodyWidth, bodyHeight));
        std::vector<qint64> others;
        for (int y = std::max(0, top - reach); y <= std::min(m_h - 1, bottom + reach); ++y)
            for (int x = std::max(0, left - reach); x <= std::min(m_w - 1, right + reach); ++x) {
                if (m_visited.count(qint64(y) * m_w + x) || !m_marks.counted(x, y))
                    continue;
                const size_t first = others.size();
                if (!follow(x, y, others) || !faint(others, first))
                    return false;
            }
        return true;
    }

    // The box drawn in to the counted pixels left inside it.
    QRect shrunk(QRect box) const
    {
        const auto rowHas = [&](int y) {
            for (int x = box.left(); x <= box.right(); ++x)
                if (m_marks.counted(x, y))
                    return true;
            return false;
        };
        const auto columnHas = [&](int x) {
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (m_marks.counted(x, y))
                    return true;
            return false;
        };
        for (bool moved = true; moved && !box.isEmpty();) {
            moved = false;
            for (; box.top() <= box.bottom() && !rowHas(box.top()); moved = true)
                box.setTop(box.top() + 1);
            for (; box.bottom() >= box.top() && !rowHas(box.bottom()); moved = true)
                box.setBottom(box.bottom() - 1);
            for (; box.left() <= box.right() && !columnHas(box.left()); moved = true)
                box.setLeft(box.left() + 1);
            for (; box.right() >= box.left() && !columnHas(box.right()); moved = true)
                box.setRight(box.right() - 1);
        }
        return box;
    }

    Marks &m_marks;
    const int m_w, m_h;
    const int m_largest;
    const std::function<int()> m_ink;
    int m_faint = -1;
    std::unordered_set<qint64> m_visited;
};

// The strongest difference from the blank colour among the counted pixels of `box`, every `step`th row and column.
template<typename Marks>
int inkLevel(Marks &marks, const QRect &box, int rowStep, int columnStep)
{
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); y += rowStep)
        for (int x = box.left(); x <= box.right(); x += columnStep)
            if (marks.counted(x, y))
                ink = std::max(ink, marks.strength(x, y));
    return ink;
}

// The picture's pixels judged one at a time, as FaintSpecks reads them where the whole picture's marks are not at hand:
// a pixel counts when at least three of its 3 x 3 block are content; the pixels cleared are kept aside.
template<typename Judge>
struct JudgedMarks
{
    RowReader &rows;
    const Judge &judge;
    const int w, h;
    const std::function<int(int x, int y)> &pixelStrength;

    std::unordered_set<qint64> cleared;

    bool content(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h && judge.isContent(rows.row(y)[x])
               && !cleared.count(qint64(y) * w + x);
    }
    bool counted(int x, int y) const
    {
        if (!content(x, y))
            return false;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                n += content(x + dx, y + dy);
        return n >= 3;
    }
    int strength(int x, int y) const { return pixelStrength(x, y); }
    void clear(int x, int y) { cleared.insert(qint64(y) * w + x); }
};

// The whole picture's marks (bit 0 a counted pixel, bit 1 any content) as FaintSpecks reads them.
struct MarkMap
{
    std::vector<uchar> &marks;
    const int w;
    const std::function<int(int x, int y)> &pixelStrength;

    bool content(int x, int y) const { return marks[size_t(y) * size_t(w) + size_t(x)] & 2; }
    bool counted(int x, int y) const { return marks[size_t(y) * size_t(w) + size_t(x)] & 1; }
    int strength(int x, int y) const { return pixelStrength(x, y); }
    void clear(int x, int y) { marks[size_t(y) * size_t(w) + size_t(x)] = 0; }
};

// Content found by marking whole rows: with dust passed over, with scanner bands, or with shading. Every row is
// marked, so this reads the whole picture, not just the margins. `mark(y, out)` marks row y's content pixels
// with 1 and says whether there is any.
template<typename Marker>
ContentBounds scanBoundsOf(const Marker &mark, int w, int h, const TrimOptions &options,
                           const std::function<int(int x, int y)> &strength = {})
{
    const bool isolated = options.dust != TrimOptions::Dust::Off;
    // The whole picture's marks are kept with dust, scanner edges or frame lines, which look at what lies apart.
    const bool keepMap = isolated || options.scannerEdges || options.frameLines || options.edgeSlivers;
    MarkScan scan = scanMarks(mark, w, h, isolated, keepMap);
    ContentBounds bounds;
    if (scan.top < 0) {
        bounds.rect = QRect(0, 0, w, h);
        bounds.blankLines = 2 * qint64(w) + 2 * qint64(h);
        return bounds;
    }
    // The first and last rows with counted pixels reach one further where content touches them from outside.
    QRect box(
        QPoint(scan.left, scan.top - (reachesRow(mark, w, h, isolated, scan.top, scan.top - 1) ? 1 : 0)),
        QPoint(scan.right, scan.bottom + (reachesRow(mark, w, h, isolated, scan.bottom, scan.bottom + 1) ? 1 : 0)));
    if (keepMap) {
        if (options.edgeComponents && std::min(w, h) >= EdgeArtefacts::SmallestSide)
            EdgeArtefacts(scan.counted, w, h).clear();
        box = BorderPeeler(scan.counted, w, h, options, box).peel();
        if (box.isEmpty()) {
            bounds.rect = QRect(0, 0, w, h);
            return bounds;
        }
        if (options.faintSpecks && strength) {
            MarkMap map{scan.counted, w, strength};
            box = FaintSpecks<MarkMap>(map, w, h, [&] { return inkLevel(map, box, 2, 1); }).drop(box);
        }
        if (isolated)
            box = growByNearContent(box, w, h,
                                    [&](int x, int y) { return scan.counted[size_t(y) * size_t(w) + size_t(x)] & 2; });
    }
    bounds.hasContent = true;
    bounds.rect = box;
    bounds.blankLines = qint64(box.top()) + (h - 1 - box.bottom()) + box.left() + (w - 1 - box.right());
    return bounds;
}

int positiveModulo(int value, int modulus)
{
    return ((value % modulus) + modulus) % modulus;
}

// One side of the content box moved inward past compression ringing. The side is seen as depth v counted
// inward from the picture's edge and position u along it; `dev(u, v)` is a pixel's largest channel difference
// from the blank colour. The band examined runs from the side's depth `edge` to `bandEnd`, the end of the coding
// block row it lies in: a JPEG's ringing stays inside the blocks that hold an edge. In each block along the
// side, pixels no further from the blank than a quarter of the block's strongest (and no more than the quality
// allows) are ringing when they lie outside the block's strong pixels; one pixel beside those stays (the edge's
// own anti-aliasing). A block holding faint pixels alone keeps them: they are content.
template<typename Dev>
int ringingFreeDepth(const Dev &dev, int uBegin, int uEnd, int edge, int bandEnd, int blockU, int originU,
                     int threshold, int ringing)
{
    constexpr int Rim = 1;
    int best = INT_MAX;
    for (int b0 = uBegin - positiveModulo(uBegin - originU, blockU); b0 < uEnd; b0 += blockU) {
        const int a = std::max(b0, uBegin);
        const int z = std::min(b0 + blockU, uEnd);
        int strongest = 0;
        int firstAny = -1;
        for (int v = edge; v < bandEnd; ++v)
            for (int u = a; u < z; ++u) {
                const int d = dev(u, v);
                strongest = std::max(strongest, d);
                if (d > threshold && firstAny < 0)
                    firstAny = v;
            }
        if (firstAny < 0)
            continue;
        const int faint = std::min(ringing, strongest / 4);
        int firstStrong = firstAny;
        if (faint > threshold) {
            for (int v = firstAny; v < bandEnd && firstStrong == firstAny; ++v)
                for (int u = a; u < z; ++u)
                    if (dev(u, v) > faint) {
                        firstStrong = v;
                        break;
                    }
        }
        best = std::min(best, std::max(firstAny, firstStrong - Rim));
    }
    return best == INT_MAX ? edge : best;
}

// The content box without the ringing a JPEG's compression leaves in the blocks along its sides.
ContentBounds withoutRinging(const QImage &image, QRgb blank, ContentBounds found, int threshold,
                             const TrimOptions::CodingGrid &grid)
{
    const QRect r = found.rect;
    const int w = image.width();
    const int h = image.height();
    const auto dev = [&](int x, int y) { return channelDistance(image.pixel(x, y), blank); };
    const int bw = grid.block.width();
    const int bh = grid.block.height();
    const int ox = grid.origin.x();
    const int oy = grid.origin.y();
    const int ringing = grid.ringing;
    // Chroma sampled at half resolution is smoothed back up across the blocks' boundaries: the ringing of an edge
    // near a boundary spills a pixel or two into the next block, and such a sliver is looked at with that block.
    const auto spill = [](int block) { return block >= 16 ? 2 : 0; };
    const auto bandEnd = [&](int edge, int blockEnd, int block, int limit) {
        return std::min(blockEnd - edge <= spill(block) ? blockEnd + block : blockEnd, limit);
    };
    // Top and bottom: u is x, v is y (from the top, or from the bottom).
    const int topBlock = r.top() - positiveModulo(r.top() - oy, bh);
    const int top = ringingFreeDepth([&](int u, int v) { return dev(u, v); }, r.left(), r.right() + 1, r.top(),
                                     bandEnd(r.top(), topBlock + bh, bh, r.bottom() + 1), bw, ox, threshold, ringing);
    const int bottomBlock = r.bottom() - positiveModulo(r.bottom() - oy, bh);
    const int bottom =
        h - 1
        - ringingFreeDepth([&](int u, int v) { return dev(u, h - 1 - v); }, r.left(), r.right() + 1, h - 1 - r.bottom(),
                           bandEnd(h - 1 - r.bottom(), h - bottomBlock, bh, h - r.top()), bw, ox, threshold, ringing);
    // Left and right: u is y, v is x.
    const int leftBlock = r.left() - positiveModulo(r.left() - ox, bw);
    const int left = ringingFreeDepth([&](int u, int v) { return dev(v, u); }, r.top(), r.bottom() + 1, r.left(),
                                      bandEnd(r.left(), leftBlock + bw, bw, r.right() + 1), bh, oy, threshold, ringing);
    const int rightBlock = r.right() - positiveModulo(r.right() - ox, bw);
    const int right =
        w - 1
        - ringingFreeDepth([&](int u, int v) { return dev(w - 1 - v, u); }, r.top(), r.bottom() + 1, w - 1 - r.right(),
                           bandEnd(w - 1 - r.right(), w - rightBlock, bw, w - r.left()), bh, oy, threshold, ringing);
    if (left > right || top > bottom)
        return found;
    found.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    return found;
}

} // namespace

int jpegRingingLevel(std::optional<int> quality)
{
    const int q = std::clamp(quality.value_or(75), 1, 100);
    if (q >= 95)
        return 6;
    // A quarter above what smooth edges leave: a saturated edge of 4:4:4 JPEGs rings that much further.
    return std::min(64, (16 + (90 - std::min(q, 90)) * 3 / 2) * 5 / 4);
}

int TrimOptions::threshold() const
{
    return std::clamp(int(std::lround(tolerancePercent * 255.0 / 100.0)), 0, std::clamp(thresholdCap, 0, 255));
}

QRgb ringBlankColour(const QImage &image, QRgb fallback)
{
    return estimateRing(image, fallback).colour;
}

namespace {

// The scanner's bed reached from each side of the picture (those in `sides`) through pixels of about its
// colour: per row, how far it reaches from the left and from the right; per column, from the top and from the
// bottom. A run goes on over a light speck of up to four pixels (dust on the glass, the specks of a dark floor a
// page was photographed on) when the bed goes on behind it, and takes in what differs from the blank colour by
// more than `threshold` within two pixels after it but is still a mixture of the bed's and the paper's colours
// (the page's blurred edge, and the ringing beside it). It stops at anything else: paper, or content of another
// colour touching the bed.
class BedRuns
{
public:
    BedRuns(const QImage &image, QRgb bed, int bedSpread, QRgb blank, int threshold, int sides)
        : m_w(image.width()),
          m_h(image.height()),
          m_left(size_t(m_h)),
          m_right(size_t(m_h)),
          m_top(size_t(m_w)),
          m_bottom(size_t(m_w))
    {
        // How far a colour lies from the mixtures of the bed and the paper, as a blurred edge shows them.
        const auto offMixture = [&](QRgb p) {
            const int db[3] = {qRed(blank) - qRed(bed), qGreen(blank) - qGreen(bed), qBlue(blank) - qBlue(bed)};
            const int dp[3] = {qRed(p) - qRed(bed), qGreen(p) - qGreen(bed), qBlue(p) - qBlue(bed)};
            const int length = db[0] * db[0] + db[1] * db[1] + db[2] * db[2];
            const double t =
                length > 0 ? std::clamp(double(dp[0] * db[0] + dp[1] * db[1] + dp[2] * db[2]) / length, 0.0, 1.0) : 0.0;
            int off = 0;
            for (int c = 0; c < 3; ++c)
                off = std::max(off, int(std::lround(std::abs(dp[c] - t * db[c]))));
            return off;
        };
        const int mixture = std::max(24, 2 * threshold);
        const auto kind = [&](int x, int y) {
            const QRgb p = image.pixel(x, y);
            if (channelDistance(p, bed) <= bedSpread)
                return Pixel::Bed;
            return channelDistance(p, blank) > threshold && offMixture(p) <= mixture ? Pixel::Edge : Pixel::Other;
        };
        for (int y = 0; y < m_h; ++y) {
            if (sides & TrimOptions::Left)
                m_left[size_t(y)] = run(m_w, [&](int i) { return kind(i, y); });
            if (sides & TrimOptions::Right)
                m_right[size_t(y)] = run(m_w, [&](int i) { return kind(m_w - 1 - i, y); });
        }
        for (int x = 0; x < m_w; ++x) {
            if (sides & TrimOptions::Top)
                m_top[size_t(x)] = run(m_h, [&](int i) { return kind(x, i); });
            if (sides & TrimOptions::Bottom)
                m_bottom[size_t(x)] = run(m_h, [&](int i) { return kind(x, m_h - 1 - i); });
        }
        for (auto *runs : {&m_left, &m_right, &m_top, &m_bottom})
            smooth(*runs);
    }

    bool covers(int x, int y) const
    {
        return x < m_left[size_t(y)] || x >= m_w - m_right[size_t(y)] || y < m_top[size_t(x)]
               || y >= m_h - m_bottom[size_t(x)];
    }

    // Row y's marks without the bed's pixels; whether any mark is left.
    bool clear(int y, uchar *out, bool any) const
    {
        if (!any)
            return false;
        any = false;
        for (int x = 0; x < m_w; ++x) {
            if (out[x] && covers(x, y))
                out[x] = 0;
            any = any || out[x];
        }
        return any;
    }

private:
    enum class Pixel { Bed, Edge, Other };

    // The bed's border is a straight page edge, or nearly: no line's run reaches more than a few pixels beyond
    // the median of the lines around it. Ink of the bed's colour touching it (a stem, a line of text cut by the
    // page's edge) makes a few long runs, which this keeps out.
    static void smooth(std::vector<int> &runs)
    {
        constexpr int Reach = 15;
        constexpr int Slack = 4;
        const int n = int(runs.size());
        std::vector<int> smoothed(runs.size());
        std::vector<int> window;
        for (int i = 0; i < n; ++i) {
            window.assign(runs.begin() + std::max(0, i - Reach), runs.begin() + std::min(n, i + Reach + 1));
            const auto middle = window.begin() + std::ptrdiff_t(window.size() / 2);
            std::nth_element(window.begin(), middle, window.end());
            smoothed[size_t(i)] = std::min(runs[size_t(i)], *middle + Slack);
        }
        runs.swap(smoothed);
    }

    template<typename Kind>
    static int run(int length, const Kind &kind)
    {
        constexpr int Speck = 4;
        constexpr int Edge = 2;
        int i = 0;
        while (i < length) {
            if (kind(i) == Pixel::Bed) {
                ++i;
                continue;
            }
            int gap = 1;
            while (gap <= Speck && i + gap < length && kind(i + gap) != Pixel::Bed)
                ++gap;
            if (gap > Speck || i + gap >= length)
                break;
            i += gap;
        }
        if (i == 0)
            return 0; // no bed on this line: nothing of it is taken
        // The page's edge: blurred into the bed, with the compression's ringing and the paper's first specks
        // beside it. A blur reaches the paper within a few pixels; a band of such colours that goes on (a white
        // object's shading on a black ground) is the object's own.
        int edge = 0;
        bool paperReached = false;
        for (int k = 1; k <= Edge + 1 && i + k <= length; ++k) {
            const Pixel pixel = kind(i + k - 1);
            if (pixel == Pixel::Edge && k <= Edge)
                edge = k;
            paperReached = paperReached || pixel == Pixel::Other;
        }
        return i + (paperReached ? edge : 0);
    }

    int m_w;
    int m_h;
    std::vector<int> m_left, m_right, m_top, m_bottom;
};

ContentBounds contentFound(const QImage &image, QRgb blank, const TrimOptions &options)
{
    const int threshold = options.threshold();
    RowReader rows(image);
    const int w = image.width();
    const int h = image.height();
    // How far a pixel lies from the blank colour, as it shows composited over it.
    const std::function<int(int, int)> strength = [&](int x, int y) {
        const QRgb p = rows.row(y)[x];
        return channelDistance(p, blank) * qAlpha(p) / 255;
    };
    if (options.bedSides != 0 && !options.shading) {
        const BedRuns bed(image, options.bedColour, options.bedSpread, blank, threshold, options.bedSides);
        const auto scan = [&](const auto &judge) {
            return scanBoundsOf([&](int y, uchar *out) { return bed.clear(y, out, judge.mark(rows.row(y), w, out)); },
                                w, h, options, strength);
        };
        if (rows.hasAlpha())
            return threshold ? scan(PixelJudge<true, true>(blank, threshold)) : scan(PixelJudge<true>(blank));
        return threshold ? scan(PixelJudge<false, true>(blank, threshold)) : scan(PixelJudge<false>(blank));
    }
    if (options.shading) {
        const ShadingMarker marker(rows, w, h, threshold, blank);
        return scanBoundsOf([&](int y, uchar *out) { return marker.mark(y, out); }, w, h, options);
    }
    if (options.dust == TrimOptions::Dust::Isolated && !options.scannerEdges && !options.edgeComponents) {
        const auto fast = [&](const auto &judge) {
            const ContentBounds found = isolatedBoundsOf(rows, w, h, judge);
            if (!found.hasContent)
                return found;
            // Frame lines need the whole picture's marks: only when the box found is edged by thin lines.
            if ((options.frameLines || options.edgeSlivers)
                && edgedByLines(rows, found.rect, judge, QSize(w, h), options.frameLines, options.edgeSlivers))
                return scanBoundsOf([&](int y, uchar *out) { return judge.mark(rows.row(y), w, out); }, w, h, options,
                                    strength);
            if (!options.faintSpecks)
                return found;
            // Faint specks judged pixel by pixel round the box's sides, then the content near what is left taken in.
            JudgedMarks<std::decay_t<decltype(judge)>> marks{rows, judge, w, h, strength, {}};
            const QRect left =
                FaintSpecks(marks, w, h, [&] { return inkLevel(marks, found.rect, 8, 8); }).drop(found.rect);
            if (left == found.rect)
                return found;
            return boundsAround(growByNearContent(left, w, h, [&](int x, int y) { return marks.content(x, y); }), w, h);
        };
        if (rows.hasAlpha())
            return threshold ? fast(PixelJudge<true, true>(blank, threshold)) : fast(PixelJudge<true>(blank));
        return threshold ? fast(PixelJudge<false, true>(blank, threshold)) : fast(PixelJudge<false>(blank));
    }
    if (options.dust != TrimOptions::Dust::Off || options.scannerEdges) {
        const auto scan = [&](const auto &judge) {
            return scanBoundsOf([&](int y, uchar *out) { return judge.mark(rows.row(y), w, out); }, w, h, options,
                                strength);
        };
        if (rows.hasAlpha())
            return threshold ? scan(PixelJudge<true, true>(blank, threshold)) : scan(PixelJudge<true>(blank));
        return threshold ? scan(PixelJudge<false, true>(blank, threshold)) : scan(PixelJudge<false>(blank));
    }
    if (threshold == 0)
        return rows.hasAlpha() ? boundsOf<true>(rows, w, h, blank) : boundsOf<false>(rows, w, h, blank);
    return rows.hasAlpha() ? boundsOf<true, true>(rows, w, h, blank, threshold)
                           : boundsOf<false, true>(rows, w, h, blank, threshold);
}

} // namespace

ContentBounds findContentBounds(const QImage &image, QRgb blank, const TrimOptions &options)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    if (options.autoBlank || options.automatic || (options.toleranceToMargin && options.tolerancePercent > 0)) {
        const SettledTrim settled = settleTrim(image, blank, options);
        return findContentBounds(image, settled.blank, settled.options);
    }
    ContentBounds found;
    if (options.transparentMargin && image.hasAlphaChannel()) {
        // Judged over white and over black: whatever shows against any background shows against one of them.
        const ContentBounds overWhite = contentFound(image, qRgb(255, 255, 255), options);
        const ContentBounds overBlack = contentFound(image, qRgb(0, 0, 0), options);
        if (overWhite.hasContent && overBlack.hasContent)
            found = boundsAround(overWhite.rect.united(overBlack.rect), image.width(), image.height());
        else
            found = overWhite.hasContent ? overWhite : overBlack;
    } else {
        found = contentFound(image, blank, options);
    }
    const int threshold = options.threshold();
    if (options.passRinging && options.coding.isSet() && !options.shading && threshold > 0 && found.hasContent)
        found = withoutRinging(image, blank, found, threshold, options.coding);
    // Shading guesses the margin from the picture's edges, as the automatic colour does.
    const bool thinKept = options.thinFourthSideKept || (options.shading && !options.transparentMargin);
    if ((options.sceneFillsFrame || thinKept) && found.hasContent) {
        const QRect &r = found.rect;
        const int w = image.width();
        const int h = image.height();
        const int reached = (r.left() == 0) + (r.top() == 0) + (r.right() == w - 1) + (r.bottom() == h - 1);
        // The margins' depths; the one left when three are none.
        const int deepest = std::max({r.left(), r.top(), w - 1 - r.right(), h - 1 - r.bottom()});
        const bool acrossWidth = r.left() > 0 || r.right() < w - 1; // the margin left runs down a side
        const int thin = std::max(2, (acrossWidth ? w : h) * 3 / 100);
        if (reached >= 3 && (options.sceneFillsFrame || (thinKept && deepest <= thin)))
            found.rect = image.rect();
    }
    return found;
}

QRect keptRect(const QImage &image, const ContentBounds &bounds, const TrimOptions &options)
{
    return keptRect(image.size(), bounds, options);
}

QRect keptRect(QSize size, const ContentBounds &bounds, const TrimOptions &options)
{
    const QRect whole(QPoint(0, 0), size);
    if (!bounds.hasContent)
        return whole;
    QRect kept = bounds.rect;
    if (!(options.edges & TrimOptions::Top))
        kept.setTop(0);
    if (!(options.edges & TrimOptions::Bottom))
        kept.setBottom(size.height() - 1);
    if (!(options.edges & TrimOptions::Left))
        kept.setLeft(0);
    if (!(options.edges & TrimOptions::Right))
        kept.setRight(size.width() - 1);
    const int m = std::max(0, options.margin);
    return kept.adjusted(-m, -m, m, m) & whole;
}

ContentBounds findContentBounds(const QImage &image, QRgb blank)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    RowReader rows(image);
    return rows.hasAlpha() ? boundsOf<true>(rows, image.width(), image.height(), blank)
                           : boundsOf<false>(rows, image.width(), image.height(), blank);
}

QImage contentView(const QImage &image, const QRect &rect)
{
    if (rect == image.rect())
        return image;
    const int depth = image.depth();
    // Qt 6.4 turns RGBX8888 and RGBX64 into their formats with alpha (as the TIFF, PNG and WebP writers do) by
    // copying each row at the source's stride: from a view narrower than its stride that writes past the end of
    // every row of the new picture, and corrupts the heap. Pictures in those formats get rows of their own.
    const bool unsafeToView = image.format() == QImage::Format_RGBX8888 || image.format() == QImage::Format_RGBX64;
    if (depth < 8 || rect.isEmpty() || unsafeToView)
        return image.copy(rect);
    const uchar *first = image.constScanLine(rect.top()) + qsizetype(rect.left()) * (depth / 8);
    QImage view(first, rect.width(), rect.height(), image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    view.setColorSpace(image.colorSpace());
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    const QStringList keys = image.textKeys(); // a PNG's text chunks
    for (const QString &key : keys)
        view.setText(key, image.text(key));
    return view;
}

TrimmedPicture trimPicture(const QImage &image, QRgb blank, const TrimProgress &progress, bool shareSource)
{
    return trimPicture(image, blank, TrimOptions(), progress, shareSource);
}

TrimmedPicture trimPicture(const QImage &image, QRgb blank, const TrimOptions &options, const TrimProgress &progress,
                           bool shareSource)
{
    TrimmedPicture trimmed;
    const SettledTrim settled = settleTrim(image, blank, options);
    trimmed.blank = settled.blank;
    trimmed.kind = settled.kind;
    trimmed.confidence = settled.confidence;
    trimmed.bounds = findContentBounds(image, settled.blank, settled.options);
    trimmed.kept = keptRect(image, trimmed.bounds, options);
    const QRect rect = trimmed.kept;
    trimmed.image = shareSource ? contentView(image, rect) : rect == image.rect() ? image : image.copy(rect);

    if (progress) {
        const qint64 total = trimmed.bounds.blankLines + rect.width();
        for (qint64 counter = 0; counter < total; counter += 100)
            progress(counter);
    }
    return trimmed;
}

QImage flattenOver(const QImage &image, QRgb blank)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setColorSpace(image.colorSpace());
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(QColor(blank | 0xFF000000u));
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace trimora
