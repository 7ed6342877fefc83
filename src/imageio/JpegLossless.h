#pragma once

#include "imageio/JpegCodec.h"

#include <QByteArray>
#include <QRect>
#include <QSize>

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

/// Writes the stored rectangle `rect` (its left and top on the block grid) of `jpeg` by copying its coded
/// blocks: no pixel is decoded or encoded again. Sampling, quantisation, progression, restart interval, density,
/// ICC profile and comments stay the source's; `markers` (EXIF, XMP, IPTC) are written instead of the source's.
/// Refused, with the reason, when the source's coded data is damaged anywhere.
bool cutJpegBlocks(const QByteArray &jpeg, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                   QString *error);

} // namespace trimora
