#pragma once

#include "imageio/JpegCodec.h"

#include <QByteArray>
#include <QRect>
#include <QSize>

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace trimora {

/// The size of a JPEG's block grid in stored pixels (its iMCU: 8 or 16 by its chroma sampling): a cut that keeps
/// the coded blocks as they are starts on it.
QSize jpegBlockGrid(const JpegLayout &layout);

/// Where a JPEG result cut from its source's blocks comes from: in the file's stored pixels, and the same
/// rectangle in the upright picture the trim saw.
struct BlockCut
{
    QRect stored;
    QRect upright;
};

/// The cut that keeps the exact rectangle `exact` (upright, in a picture of `upright` size turned by EXIF
/// `orientation`) with whole blocks. Its stored left and top move outward to the grid when `widen`; without it
/// there is a cut only when they already lie on it. Right and bottom stay exact: content is never cut.
std::optional<BlockCut> planBlockCut(const QRect &exact, QSize upright, int orientation, QSize grid, bool widen);

/// `rect` of a picture of `size` as the same part appears after turning it by EXIF `orientation` (1-8).
QRect orientedRect(const QRect &rect, QSize size, int orientation);

/// Where a judge finds content in decoded pixels: the smallest rectangle holding every pixel that differs from
/// the blank colour, or nothing.
using ContentFinder = std::function<std::optional<QRect>(const QImage &pixels)>;

/// A JPEG's coded blocks, read once (its DCT coefficients, never its pixels): the content is found from them and
/// the result is cut from them.
class JpegBlocks
{
public:
    /// Reads the header: its size is known, nothing else is read yet. Not ok() when it is not a JPEG.
    explicit JpegBlocks(const QByteArray &jpeg);
    ~JpegBlocks();
    JpegBlocks(const JpegBlocks &) = delete;
    JpegBlocks &operator=(const JpegBlocks &) = delete;

    /// Reads every block. False, with the reason, when the coded data is damaged anywhere; also when the picture
    /// is one whose content this reading does not find (not 8 bits a sample, a colour model the decoder does not
    /// convert to RGB, a progression that leaves coefficients unsent), though it can still be written.
    bool readBlocks();

    bool ok() const;
    QString error() const;
    /// The stored size (before any EXIF orientation) and block grid.
    QSize size() const;
    QSize grid() const;

    /// The content as `contentOf` finds it in the picture decodeJpeg() gives, in stored pixels; nothing when the
    /// picture is blank. A grid cell whose coefficients prove every pixel within `threshold` of `blank` in each
    /// channel (as the pixel judge compares them) is never decoded; cells that cannot be proven so are, but only
    /// in bands one cell deep along the border of those, so that the border lies on the same pixel. Sets
    /// !ok() when a band cannot be decoded.
    std::optional<QRect> findContent(QRgb blank, int threshold, const ContentFinder &contentOf);

    /// How many cells the last findContent() proved blank, and how many pixels it decoded.
    qint64 provenBlankCells() const;
    qint64 decodedPixels() const;

    /// Writes the stored rectangle `rect` (its left and top on the grid) as cutJpegBlocks() does. Once only: the
    /// blocks are moved in place.
    bool write(const QRect &rect, const JpegMarkers &markers, QIODevice *device, QString *error);

    /// libjpeg's objects and the blocks, known to the implementation only.
    struct State;

private:
    std::unique_ptr<State> d;
};

/// Writes the stored rectangle `rect` (its left and top on the block grid) of `jpeg` by copying its coded
/// blocks: no pixel is decoded or encoded again. Sampling, quantisation, progression, restart interval, density,
/// ICC profile and comments stay the source's; `markers` (EXIF, XMP, IPTC) are written instead of the source's.
/// Refused, with the reason, when the source's coded data is damaged anywhere.
bool cutJpegBlocks(const QByteArray &jpeg, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                   QString *error);

/// As cutJpegBlocks(), for a source read from `source` (from its current position) that is never held whole: its
/// coded blocks wait in a temporary file in `spillFolder`, about `windowBytes` of each component's in memory at a
/// time (at least the rows libjpeg works on at once).
bool cutJpegBlocksSpilled(QIODevice *source, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                          const QString &spillFolder, qint64 windowBytes, QString *error);

} // namespace trimora
