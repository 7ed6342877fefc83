#pragma once

// What every user of libjpeg here shares: errors that jump back instead of ending the process, a destination
// that writes to a QIODevice, and the metadata segments a result carries. For the JPEG sources only.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

class QIODevice;

namespace trimora {

struct JpegMarkers;

namespace jpeglib {

/// The libjpeg colour space of QImage::Format_RGB32's words in memory.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
inline constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_BGRX; // B, G, R, X
#else
inline constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_XRGB;
#endif

/// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the call that
/// started the work, with the library's own message. Warnings are not printed; `damage` keeps the first one
/// that says the coded data is damaged (the decoder stepped over it).
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    char damage[JMSG_LENGTH_MAX] = {};
    /// The data ended before the picture did (an end marker was made up).
    bool endOfFile = false;
};

/// Sets `cinfo` (a compress or decompress struct) to report through `err`.
void useErrorManager(jpeg_common_struct *cinfo, ErrorManager &err);

/// Writes the compressed bytes to a device in blocks; `failed` once a write fell short.
struct DeviceDestination
{
    jpeg_destination_mgr pub;
    QIODevice *device = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(64 * 1024);
    bool failed = false;
};

void useDeviceDestination(jpeg_compress_struct &cinfo, DeviceDestination &dest, QIODevice *device);

/// Reads the coded bytes from a device in blocks, from its current position, so that a file is never held whole.
/// Past the device's end it gives an end marker, as libjpeg's own file source does (with the same warning).
struct DeviceSource
{
    jpeg_source_mgr pub;
    QIODevice *device = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(64 * 1024);
    bool started = false;
    /// While set, every block read is appended to it too.
    QByteArray *recorded = nullptr;
};

void useDeviceSource(jpeg_decompress_struct &cinfo, DeviceSource &source, QIODevice *device);

/// After jpeg_start_compress or jpeg_write_coefficients: EXIF, XMP, the ICC profile, IPTC and the comments, in
/// the order cameras and editors write them. A block too large for one segment is left out.
void writeMetadataSegments(jpeg_compress_struct &cinfo, const JpegMarkers &markers, const QByteArray &icc,
                           const QList<QByteArray> &comments);

} // namespace jpeglib
} // namespace trimora
