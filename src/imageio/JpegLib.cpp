/*
 * Connects libjpeg to Qt. Fatal library errors are formatted and then jump back to the caller's
 * setjmp, and warnings are kept instead of printed. Coded bytes pass between libjpeg's 64 KB
 * buffers and a QIODevice in both directions. The use* functions install these callbacks before
 * work starts; the manager structs must outlive the libjpeg object, because it keeps pointers to
 * their pub members.
 */
#include "JpegLib.h"

#include "imageio/JpegCodec.h"

#include <QIODevice>

namespace trimora::jpeglib {

namespace {

void onError(j_common_ptr cinfo)
{
    // The cast holds because pub is ErrorManager's first member; the message is formatted before
    // the jump because the caller reads it once setjmp returns.
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a few corrupt bytes the decoder stepped over) are not printed into a batch's output, but the first
// one about damaged coded data is kept for whoever must not step over it. Stray bytes between segments, which
// many cameras leave before the end marker, damage nothing.
void onMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings; zero and above are trace messages, which are dropped.
    if (level >= 0)
        return;
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    ++cinfo->err->num_warnings;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        err->endOfFile = true;
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        // Only the first damage message is kept, so later warnings never overwrite the one the
        // caller reports.
        if (!err->damage[0])
            (*cinfo->err->format_message)(cinfo, err->damage);
        break;
    default:
        break;
    }
}

void startDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<DeviceDestination *>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

boolean flushDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<DeviceDestination *>(cinfo->dest);
    const qint64 size = qint64(dest->buffer.size());
    // Called when the whole buffer is full. After one short write, later blocks are dropped rather
    // than written and compression carries on; callers check failed afterwards.
    if (!dest->failed && dest->device->write(reinterpret_cast<const char *>(dest->buffer.data()), size) != size)
        dest->failed = true;
    startDestination(cinfo);
    return TRUE;
}

void endDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<DeviceDestination *>(cinfo->dest);
    // Only the filled part of the last block is written; free_in_buffer counts what is left
    // unused.
    const qint64 size = qint64(dest->buffer.size() - dest->pub.free_in_buffer);
    if (!dest->failed && size > 0
        && dest->device->write(reinterpret_cast<const char *>(dest->buffer.data()), size) != size)
        dest->failed = true;
}

void initSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr cinfo)
{
    auto *source = reinterpret_cast<DeviceSource *>(cinfo->src);
    qint64 got = source->device->read(reinterpret_cast<char *>(source->buffer.data()), qint64(source->buffer.size()));
    if (got <= 0) {
        // An empty device before any byte arrived is fatal. Later, a made-up end marker (0xFF,
        // EOI) lets the decoder finish with what it has, and the warning sets endOfFile.
        if (!source->started)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    } else if (source->recorded)
        source->recorded->append(reinterpret_cast<const char *>(source->buffer.data()), qsizetype(got));
    source->started = true;
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipSource(j_decompress_ptr cinfo, long count)
{
    auto *source = reinterpret_cast<DeviceSource *>(cinfo->src);
    // A skip past the buffered bytes refills the buffer as often as needed. For example, skipping
    // 100 bytes with 30 buffered refills once, then skips 70 of the new block.
    while (count > long(source->pub.bytes_in_buffer)) {
        count -= long(source->pub.bytes_in_buffer);
        fillSource(cinfo);
    }
    if (count > 0) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
    }
}

void endSource(j_decompress_ptr) {}

// One APP or COM segment, when its payload fits one (64 KB less its length field).
void writeSegment(jpeg_compress_struct &cinfo, int marker, const QByteArray &header, const QByteArray &payload)
{
    const qsizetype size = header.size() + payload.size();
    // The 16-bit length field counts itself, leaving 65533 bytes for header and payload; a 6-byte
    // EXIF header with a 30,000-byte payload fits. An empty block writes no segment at all.
    if (payload.isEmpty() || size > 65533)
        return;
    jpeg_write_m_header(&cinfo, marker, unsigned(size));
    for (const QByteArray *part : {&header, &payload})
        for (const char byte : *part)
            jpeg_write_m_byte(&cinfo, uchar(byte));
}

} // namespace

void useErrorManager(jpeg_common_struct *cinfo, ErrorManager &err)
{
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
}

void useDeviceDestination(jpeg_compress_struct &cinfo, DeviceDestination &dest, QIODevice *device)
{
    dest.device = device;
    dest.pub.init_destination = startDestination;
    dest.pub.empty_output_buffer = flushDestination;
    dest.pub.term_destination = endDestination;
    cinfo.dest = &dest.pub;
}

void useDeviceSource(jpeg_decompress_struct &cinfo, DeviceSource &source, QIODevice *device)
{
    source.device = device;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillSource;
    source.pub.skip_input_data = skipSource;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = endSource;
    // With nothing buffered, libjpeg's first read calls fillSource.
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    cinfo.src = &source.pub;
}

void writeMetadataSegments(jpeg_compress_struct &cinfo, const JpegMarkers &markers, const QByteArray &icc,
                           const QList<QByteArray> &comments)
{
    writeSegment(cinfo, JPEG_APP0 + 1, QByteArray("Exif\0\0", 6), markers.exif);
    writeSegment(cinfo, JPEG_APP0 + 1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29), markers.xmp);
    // libjpeg's ICC writer splits a long profile across APP2 segments itself, so the profile has
    // no single-segment limit here.
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    writeSegment(cinfo, JPEG_APP0 + 13, QByteArray("Photoshop 3.0\0", 14), markers.iptc);
    for (const QByteArray &comment : comments)
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.constData()),
                          unsigned(comment.size()));
}

} // namespace trimora::jpeglib
