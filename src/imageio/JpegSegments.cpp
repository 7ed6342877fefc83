#include "JpegSegments.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

namespace trimora {

namespace {

bool isStandalone(unsigned char marker)
{
    return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

// The position of the first marker after entropy-coded data starting at `pos`, or -1 when the data runs to
// the end of the file. Stuffed zero bytes, restart markers and fill bytes belong to the data.
qsizetype markerAfterScan(const unsigned char *b, qsizetype n, qsizetype pos)
{
    while (pos + 1 < n) {
        const void *found = std::memchr(b + pos, 0xFF, size_t(n - pos - 1));
        if (!found)
            return -1;
        pos = static_cast<const unsigned char *>(found) - b;
        const unsigned char next = b[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            pos += 2;
        else if (next == 0xFF)
            pos += 1;
        else
            return pos;
    }
    return -1;
}

std::atomic<quint64> walks{0};

} // namespace

quint64 jpegSegmentWalks()
{
    return walks.load(std::memory_order_relaxed);
}

JpegWalk walkJpegSegments(const QByteArray &jpeg, const std::function<bool(const JpegSegment &)> &visit)
{
    walks.fetch_add(1, std::memory_order_relaxed);
    const auto *b = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8)
        return JpegWalk::NotJpeg;

    qsizetype pos = 2;
    for (;;) {
        // Decoders pass over stray bytes before a marker; so does the walk.
        while (pos < n && b[pos] != 0xFF)
            ++pos;
        while (pos + 1 < n && b[pos + 1] == 0xFF)
            ++pos; // fill bytes
        if (pos + 1 >= n)
            return JpegWalk::Truncated;
        const unsigned char marker = b[pos + 1];
        if (marker == 0xD9)
            return JpegWalk::Complete;
        if (isStandalone(marker)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > n)
            return JpegWalk::Truncated;
        const qsizetype length = qFromBigEndian<quint16>(b + pos + 2);
        if (length < 2)
            return JpegWalk::Damaged;
        const qsizetype end = pos + 2 + length;
        if (end > n)
            return JpegWalk::Truncated;
        if (visit && !visit(JpegSegment{marker, pos + 4, length - 2}))
            return JpegWalk::Stopped;
        pos = end;
        if (marker == 0xDA) {
            pos = markerAfterScan(b, n, pos);
            if (pos < 0)
                return JpegWalk::Truncated;
        }
    }
}

} // namespace trimora
