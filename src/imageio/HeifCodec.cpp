/*
 * Reads and writes HEIF and AVIF pictures through libheif. openPrimary parses a byte array in
 * place and finds its primary picture; heifSize measures that picture and decodeHeif decodes it
 * into an 8- or 16-bit-per-channel QImage with its ICC profile, EXIF and XMP. encodeHeif converts
 * a QImage to an 8-bit or 64-bit layout, and heifImageOf copies it into a libheif image.
 * encoderFor picks an AV1 or HEVC encoder, the picture is encoded with a fixed colour description,
 * and the metadata is attached. The file then streams to a QIODevice through writeToDevice. The
 * LibraryHandle aliases pair each libheif type with its release function.
 */
#include "CodecModule.h"

#include "LibraryHandle.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace trimora::codec {

namespace {

using Context = LibraryHandle<heif_context, heif_context_free>;
using Handle = LibraryHandle<heif_image_handle, heif_image_handle_release>;
using Image = LibraryHandle<heif_image, heif_image_release>;
using Encoder = LibraryHandle<heif_encoder, heif_encoder_release>;

// Falls back to the numeric code when libheif gives no message or an empty one.
QString why(const heif_error &error)
{
    return error.message && *error.message
               ? QString::fromUtf8(error.message)
               : QCoreApplication::translate("trimora", "libheif error %1").arg(int(error.code));
}

// The file opened without copying its bytes, and its primary picture.
struct Primary
{
    Context context;
    Handle handle;
    QString error;
};

// The bytes are not copied, so `data` must outlive the returned context and handle. On failure
// `error` is set and `handle` stays null, which is what callers test.
Primary openPrimary(const QByteArray &data)
{
    Primary primary;
    primary.context.reset(heif_context_alloc());
    heif_error error = heif_context_read_from_memory_without_copy(primary.context.get(), data.constData(),
                                                                  size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        primary.error = why(error);
        return primary;
    }
    heif_image_handle *handle = nullptr;
    error = heif_context_get_primary_image_handle(primary.context.get(), &handle);
    if (error.code != heif_error_Ok) {
        primary.error = why(error);
        return primary;
    }
    primary.handle.reset(handle);
    return primary;
}

QByteArray metadataBlock(heif_image_handle *handle, const char *type)
{
    heif_item_id ids[8];
    // At most 8 blocks of the type are looked at; the first one that has a usable size and reads
    // without error is returned, otherwise an empty array.
    const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, 8);
    for (int i = 0; i < count; ++i) {
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        // Empty blocks and blocks over 64 MiB are skipped.
        if (size == 0 || size > (64u << 20))
            continue;
        QByteArray block(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok)
            return block;
    }
    return {};
}

heif_error writeToDevice(heif_context *, const void *data, size_t size, void *userdata)
{
    auto *device = static_cast<QIODevice *>(userdata);
    // Any short write becomes an error that stops heif_context_write; the messages are string
    // literals, so they stay valid after the return.
    if (device->write(static_cast<const char *>(data), qint64(size)) != qint64(size))
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "the file could not be written"};
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

QSize heifSize(const QByteArray &data)
{
    const Primary primary = openPrimary(data);
    // An invalid size when the file or its primary picture cannot be opened.
    if (!primary.handle)
        return {};
    return QSize(heif_image_handle_get_width(primary.handle.get()), heif_image_handle_get_height(primary.handle.get()));
}

DecodedHeif decodeHeif(const QByteArray &data)
{
    DecodedHeif decoded;
    const Primary primary = openPrimary(data);
    if (!primary.handle) {
        decoded.error = primary.error;
        return decoded;
    }
    heif_image_handle *handle = primary.handle.get();
    // The number of top-level pictures, never less than 1.
    decoded.pictures = std::max(1, heif_context_get_number_of_top_level_images(primary.context.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    // The luma depth is clamped to 8..16, so any depth above 8 decodes as 16-bit little-endian
    // samples.
    const int bits = std::clamp(heif_image_handle_get_luma_bits_per_pixel(handle), 8, 16);
    const bool deep = bits > 8;
    decoded.bits = bits;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *raw = nullptr;
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB, chroma, nullptr);
    if (error.code != heif_error_Ok) {
        decoded.error = why(error);
        return decoded;
    }
    // Image takes ownership here, so the decoded picture is released on every return below.
    const Image image(raw);
    const int width = heif_image_get_width(raw, heif_channel_interleaved);
    const int height = heif_image_get_height(raw, heif_channel_interleaved);
    int stride = 0;
    // Rows lie `stride` bytes apart, which may be more than width times bytes per pixel.
    const uint8_t *plane = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0) {
        decoded.error = QCoreApplication::translate("trimora", "the picture holds no pixels");
        return decoded;
    }
    const QImage::Format kind = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                     : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage result(width, height, kind);
    if (result.isNull()) {
        decoded.error =
            QCoreApplication::translate("trimora", "not enough memory for %1 x %2 pixels").arg(width).arg(height);
        return decoded;
    }
    const int channels = alpha ? 4 : 3;
    // Samples of 10 or 12 bits spread over 16, as a 16-bit picture holds them: 0x3FF becomes 0xFFFF.
    const auto widen = [bits](uint16_t v) { return uint16_t((v << (16 - bits)) | (v >> (2 * bits - 16))); };
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = plane + qsizetype(y) * stride;
        if (deep) {
            auto *out = reinterpret_cast<QRgba64 *>(result.scanLine(y));
            // Each pixel takes 2 bytes per channel: 6 without alpha, 8 with it.
            for (int x = 0; x < width; ++x, in += 2 * channels) {
                const auto sample = [&](int c) { return widen(qFromLittleEndian<quint16>(in + 2 * c)); };
                out[x] = qRgba64(sample(0), sample(1), sample(2), alpha ? sample(3) : 65535);
            }
            continue;
        }
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x, in += channels)
            out[x] = qRgba(in[0], in[1], in[2], alpha ? in[3] : 255);
    }
    // A profile of 16 MiB or more is ignored, and the colour space is set only when the profile
    // reads without error.
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0 && iccSize < (16u << 20)) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            result.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
    // EXIF starts with the offset of its TIFF header.
    const QByteArray exif = metadataBlock(handle, "Exif");
    if (exif.size() > 4) {
        // The offset is a big-endian 32-bit number. Example: offset 0 keeps everything after the
        // first 4 bytes, and offset 6 drops 10 bytes.
        const quint32 offset = (quint32(uchar(exif[0])) << 24) | (quint32(uchar(exif[1])) << 16)
                               | (quint32(uchar(exif[2])) << 8) | quint32(uchar(exif[3]));
        // At least one byte must follow the offset; otherwise `exif` stays empty.
        if (offset < quint32(exif.size() - 4))
            decoded.exif = exif.mid(4 + qsizetype(offset));
    }
    // XMP is taken from the first readable "mime" metadata block.
    decoded.xmp = metadataBlock(handle, "mime");
    decoded.image = std::move(result);
    return decoded;
}

namespace {

// The name used in messages for the chosen coding.
QString codingName(bool av1)
{
    return av1 ? QStringLiteral("AVIF") : QStringLiteral("HEIC");
}

// The encoder for AV1 or HEVC at `quality`; null with the reason when none is installed.
Encoder encoderFor(heif_context *context, bool av1, int quality, int bits, QString *error)
{
    heif_encoder *raw = nullptr;
    const heif_error status =
        heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &raw);
    if (status.code != heif_error_Ok) {
        *error =
            QCoreApplication::translate("trimora", "no %1 encoder is installed (%2)").arg(codingName(av1), why(status));
        return Encoder();
    }
    // The encoder is owned before its parameters are set, so it is released wherever the caller
    // drops it.
    Encoder encoder(raw);
    // Quality outside 0..100 is clamped.
    heif_encoder_set_lossy_quality(raw, std::clamp(quality, 0, 100));
    // libaom (3.6, through libheif 1.15) aborts the process on 10-bit pictures in 4:2:0 or 4:4:4: they go 4:2:2.
    if (av1 && bits == 10)
        heif_encoder_set_parameter_string(raw, "chroma", "422");
    return encoder;
}

// The pixels (RGB888, RGBA8888 or RGBA64) as libheif's interleaved RGB or RGBA image, 16-bit samples narrowed to
// `bits`, with the source's ICC profile; null with the reason.
Image heifImageOf(const QImage &pixels, const QImage &source, bool deep, int bits, QString *error)
{
    // Alpha comes from `source`, not `pixels`: deep pixels are always RGBA64, even for an opaque
    // picture that is coded with 3 channels.
    const bool alpha = source.hasAlphaChannel();
    heif_image *raw = nullptr;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_error status = heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB, chroma, &raw);
    if (status.code != heif_error_Ok) {
        *error = why(status);
        return Image();
    }
    Image image(raw);
    // The plane is created at the coded depth: 8, 10 or 12 bits.
    status = heif_image_add_plane(raw, heif_channel_interleaved, pixels.width(), pixels.height(), bits);
    if (status.code != heif_error_Ok) {
        *error = why(status);
        return Image();
    }
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < pixels.height(); ++y) {
        uint8_t *out = plane + qsizetype(y) * stride;
        if (!deep) {
            // RGB888 and RGBA8888 store bytes in the same order as libheif's interleaved RGB and
            // RGBA, so each row is copied whole.
            std::memcpy(out, pixels.constScanLine(y), size_t(pixels.width()) * size_t(channels));
            continue;
        }
        // 16-bit samples narrowed to the coded depth, little-endian.
        const auto *in = reinterpret_cast<const uint16_t *>(pixels.constScanLine(y));
        // RGBA64 always has four samples per pixel, so `in` steps by 4; for an opaque picture only
        // the first 3 are taken. Example with 10 bits: 0xFFFF >> 6 = 0x3FF.
        for (int x = 0; x < pixels.width(); ++x)
            for (int c = 0; c < channels; ++c)
                qToLittleEndian<quint16>(quint16(in[4 * x + c] >> (16 - bits)), out + 2 * (x * channels + c));
    }
    // No profile is attached when the source's colour space is invalid.
    const QByteArray icc = source.colorSpace().isValid() ? source.colorSpace().iccProfile() : QByteArray();
    if (!icc.isEmpty())
        heif_image_set_raw_color_profile(raw, "prof", icc.constData(), size_t(icc.size()));
    return image;
}

} // namespace

bool encodeHeif(const QImage &source, bool av1, int quality, const QByteArray &exif, const QByteArray &xmp,
                QIODevice *device, QString *error, int bits)
{
    const bool alpha = source.hasAlphaChannel();
    // Deep coding needs both a request above 8 bits and a source with 64-bit pixels or 16-bit
    // grey; everything else is coded in 8 bits.
    const bool deep = bits > 8 && (source.depth() == 64 || source.format() == QImage::Format_Grayscale16);
    // Example: a request for 16 bits gives 12, and one for 9 bits gives 10.
    bits = deep ? std::clamp(bits, 10, 12) : 8;
    const QImage pixels = source.convertToFormat(deep    ? QImage::Format_RGBA64
                                                 : alpha ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
    if (pixels.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    const Context context(heif_context_alloc());
    const Encoder encoder = encoderFor(context.get(), av1, quality, bits, error);
    // heifImageOf runs only when an encoder was found; in either failure `image` is null and
    // `error` already holds the reason.
    const Image image = encoder ? heifImageOf(pixels, source, deep, bits, error) : Image();
    if (!image)
        return false;

    // The colour description written with the picture: sRGB, coded with BT.601 YCbCr in full range. Left to
    // itself, an RGB input may be described with the identity matrix, which subsampled AV1 must not use.
    heif_color_profile_nclx nclx{};
    nclx.version = 1;
    nclx.color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx.transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx.matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx.full_range_flag = 1;
    const LibraryHandle<heif_encoding_options, heif_encoding_options_free> options(heif_encoding_options_alloc());
    // `nclx` is a local that outlives the encode call below, which is where the options are read.
    options->output_nclx_profile = &nclx;
    heif_image_handle *rawHandle = nullptr;
    heif_error status = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
    if (status.code != heif_error_Ok) {
        *error = QCoreApplication::translate("trimora", "the %1 encoder refused this picture (%2)")
                     .arg(codingName(av1), why(status));
        return false;
    }
    // The handle is owned from here, so it is released on every return below, after the metadata
    // is attached.
    const Handle handle(rawHandle);
    if (!exif.isEmpty())
        heif_context_add_exif_metadata(context.get(), rawHandle, exif.constData(), int(exif.size()));
    if (!xmp.isEmpty())
        heif_context_add_XMP_metadata(context.get(), rawHandle, xmp.constData(), int(xmp.size()));
    // writeToDevice receives `device` as its user data for each chunk of the file.
    heif_writer writer{1, writeToDevice};
    status = heif_context_write(context.get(), &writer, device);
    if (status.code != heif_error_Ok) {
        *error = why(status);
        return false;
    }
    return true;
}

} // namespace trimora::codec
