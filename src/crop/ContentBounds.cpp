#include "ContentBounds.h"

#include <QColorSpace>
#include <QPainter>

#include <cstdlib>

#if defined(__SSE2__) || defined(_M_X64)
#include <algorithm>
#include <emmintrin.h>
#endif

namespace trimora {

namespace {

// Compares 32-bit pixels of one scanline against the blank colour. Opaque pictures compare words under a
// mask; pictures with an alpha channel fall back to compositing only for the words that differ.
// The alpha case is a template argument, so that each kind of picture gets its own tight loop.
template<bool HasAlpha>
class PixelJudge
{
public:
    explicit PixelJudge(QRgb blank)
        : m_blankWord(0xFF000000u | (blank & 0x00FFFFFFu)),
          m_mask(HasAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu),
          m_r(qRed(blank)),
          m_g(qGreen(blank)),
          m_b(qBlue(blank))
    {}

    bool differs(quint32 word) const { return ((word ^ m_blankWord) & m_mask) != 0; }

    static constexpr int Chunk = 16;

    // A cheap first look at a chunk of words: false when each is the blank colour (or fully transparent).
    bool anyCandidate(const quint32 *words) const
    {
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i blankWord = _mm_set1_epi32(int(m_blankWord));
        if constexpr (HasAlpha) {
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
        // rounds to zero in every channel.
        const auto moved = [a](int s, int b) { return 2 * a * std::abs(s - b) >= 255; };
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

private:
    quint32 m_blankWord;
    quint32 m_mask;
    int m_r, m_g, m_b;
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
};

} // namespace

namespace {

template<bool HasAlpha>
ContentBounds boundsOf(RowReader &rows, int w, int h, QRgb blank)
{
    ContentBounds bounds;
    const PixelJudge<HasAlpha> judge(blank);

    int top = 0;
    while (top < h && judge.firstContent(rows.row(top), 0, w) < 0)
        ++top;
    if (top == h) {
        // Every scan runs through the whole picture without meeting content.
        bounds.rect = QRect(0, 0, w, h);
        bounds.blankLines = 2 * qint64(w) + 2 * qint64(h);
        return bounds;
    }
    int bottom = h - 1;
    while (judge.firstContent(rows.row(bottom), 0, w) < 0)
        --bottom;

    // Left and right edges: each row only needs to be read up to the best edge found so far, so only the
    // side margins are touched.
    int left = w;
    int right = -1;
    for (int y = top; y <= bottom && (left > 0 || right < w - 1); ++y) {
        const quint32 *row = rows.row(y);
        if (left > 0) {
            const int x = judge.firstContent(row, 0, left);
            if (x >= 0)
                left = x;
        }
        if (right < w - 1) {
            const int x = judge.lastContent(row, std::max(right + 1, left), w);
            if (x >= 0)
                right = x;
        }
    }

    bounds.hasContent = true;
    bounds.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    bounds.blankLines = qint64(top) + (h - 1 - bottom) + left + (w - 1 - right);
    return bounds;
}

} // namespace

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
    if (depth < 8 || rect.isEmpty())
        return image.copy(rect);
    const uchar *first = image.constScanLine(rect.top()) + qsizetype(rect.left()) * (depth / 8);
    QImage view(first, rect.width(), rect.height(), image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    view.setColorSpace(image.colorSpace());
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    return view;
}

TrimmedPicture trimPicture(const QImage &image, QRgb blank, const TrimProgress &progress, bool shareSource)
{
    TrimmedPicture trimmed;
    trimmed.bounds = findContentBounds(image, blank);
    const QRect rect = trimmed.bounds.rect;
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
