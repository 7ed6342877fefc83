#pragma once

#include <QByteArray>

#include <functional>

namespace trimora {

/// One marker segment of a JPEG file that carries a length (not SOI, EOI or a restart marker).
struct JpegSegment
{
    unsigned char marker = 0;
    /// Where the segment's data starts (after the marker and its two length bytes), and how many bytes it has.
    qsizetype dataOffset = 0;
    qsizetype dataLength = 0;
};

/// How a walk through a JPEG's segments ended.
enum class JpegWalk {
    Complete,  ///< the end-of-image marker was reached
    Truncated, ///< the file ends before the picture does
    Damaged,   ///< a segment length that cannot be
    NotJpeg,   ///< no start-of-image marker
    Stopped,   ///< the visitor ended the walk
};

/// Walks a JPEG's marker segments by their lengths, and each scan's entropy-coded data up to the marker that
/// follows it, until the end-of-image marker. Segments are skipped whole, so a thumbnail inside an EXIF
/// segment is never taken for the picture's own markers. `visit` sees each segment in file order and may
/// return false to end the walk there.
JpegWalk walkJpegSegments(const QByteArray &jpeg, const std::function<bool(const JpegSegment &)> &visit = {});

/// How many walks this process has made, for the checks that a JPEG's segments are walked once per reading.
quint64 jpegSegmentWalks();

} // namespace trimora
