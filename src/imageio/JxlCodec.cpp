/*
 * Decodes JPEG XL data into a QImage with its ICC profile, EXIF and XMP, reads only the upright
 * size when that is all that is needed, and encodes a QImage back to JPEG XL with those metadata
 * boxes. decodeJxl feeds the whole input to a decoder and lets readEvents dispatch each event into
 * one JxlRead, which gathers basic info, profile, samples and box contents; pictureOf then turns
 * the interleaved samples into a QImage. encodeJxl runs the reverse path: it converts the source
 * to a format whose rows can be packed, enables container and boxes when there is metadata, and
 * then runs describe, addMetadataBoxes, the frame and writeOutput in that order.
 */
#include "CodecModule.h"

#include "LibraryHandle.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/version.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace trimora::codec {

namespace {

using Decoder = LibraryHandle<JxlDecoder, JxlDecoderDestroy>;
using Encoder = LibraryHandle<JxlEncoder, JxlEncoderDestroy>;

// libjxl 0.9 dropped the pixel-format argument of the colour-profile queries (it never had an effect on them).
JxlDecoderStatus iccProfileSize(const JxlDecoder *decoder, size_t *size)
{
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
    return JxlDecoderGetICCProfileSize(decoder, JXL_COLOR_PROFILE_TARGET_DATA, size);
#else
    return JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, size);
#endif
}

JxlDecoderStatus iccProfile(const JxlDecoder *decoder, uint8_t *profile, size_t size)
{
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
    return JxlDecoderGetColorAsICCProfile(decoder, JXL_COLOR_PROFILE_TARGET_DATA, profile, size);
#else
    return JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile, size);
#endif
}

// A metadata box being read: it grows as the decoder asks for more room.
struct Box
{
    // The JxlRead field (exif or xmp) this box fills; null means the box is not kept and finishBox
    // does nothing.
    QByteArray *target = nullptr;
    std::vector<uint8_t> buffer;
    // Bytes already written before the part of the buffer last handed to the decoder.
    size_t filled = 0;
};

void finishBox(JxlDecoder *decoder, Box &box)
{
    if (!box.target)
        return;
    // The released count covers only the region last handed over, so after a growth from 64 KiB at
    // 65536 bytes filled, 1000 more written leave 64536 unused of 131072 and filled = 66536.
    const size_t unused = JxlDecoderReleaseBoxBuffer(decoder);
    box.filled = box.buffer.size() - unused;
    *box.target = QByteArray(reinterpret_cast<const char *>(box.buffer.data()), qsizetype(box.filled));
    // Resetting the box keeps a later finishBox, such as the one after readEvents, from releasing
    // again or overwriting the target.
    box = Box();
}

// EXIF boxes start with the offset of the TIFF header.
QByteArray exifTiff(const QByteArray &box)
{
    // A box of only the four offset bytes, or less, holds no TIFF data.
    if (box.size() <= 4)
        return {};
    const quint32 offset = (quint32(uchar(box[0])) << 24) | (quint32(uchar(box[1])) << 16)
                           | (quint32(uchar(box[2])) << 8) | quint32(uchar(box[3]));
    // The offset counts from after the four offset bytes: offset 0 gives mid(4); in a 10-byte box,
    // offset 5 leaves one byte and offset 6 leaves nothing.
    return offset < quint32(box.size() - 4) ? box.mid(4 + qsizetype(offset)) : QByteArray();
}

} // namespace

QSize jxlSize(const QByteArray &data)
{
    Decoder decoder(JxlDecoderCreate(nullptr));
    JxlDecoder *dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS)
        return {};
    // With the whole input given and closed, a file too short for the basic info ends the
    // processing with a status other than BASIC_INFO, so the size is empty.
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    JxlDecoderCloseInput(dec);
    if (JxlDecoderProcessInput(dec) != JXL_DEC_BASIC_INFO)
        return {};
    JxlBasicInfo info;
    if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
        return {};
    // Orientations from TRANSPOSE up swap the axes, so a 4000 x 3000 stored picture with
    // orientation 6 is reported as 3000 x 4000.
    const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
    const quint32 w = turned ? info.ysize : info.xsize;
    const quint32 h = turned ? info.xsize : info.ysize;
    // Zero or larger-than-int sides give an empty QSize instead of an overflowing one.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return {};
    return QSize(int(w), int(h));
}

namespace {

// What reading a JPEG XL gathers, event by event.
struct JxlRead
{
    JxlBasicInfo info{};
    // Four 8-bit channels until takeBasicInfo sets the real channel count and depth.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    int channels = 4;
    std::vector<uint8_t> pixels;
    QByteArray icc, exif, xmp;
    Box box;
    bool haveFrame = false;
};

void takeBasicInfo(JxlDecoder *dec, JxlRead &read)
{
    JxlDecoderGetBasicInfo(dec, &read.info);
    // Grey with alpha gives 2 channels, RGB without alpha 3; pictureOf relies on this order, with
    // alpha last.
    read.channels = int(read.info.num_color_channels) + (read.info.alpha_bits > 0 ? 1 : 0);
    read.format.num_channels = uint32_t(read.channels);
    // Any depth above 8 bits is taken as 16-bit words, so pictureOf builds a 64-bit image from it.
    if (read.info.bits_per_sample > 8)
        read.format.data_type = JXL_TYPE_UINT16;
}

void takeProfile(JxlDecoder *dec, JxlRead &read)
{
    size_t size = 0;
    // A profile of 16 MiB or more, or one that cannot be read, leaves icc empty and the picture
    // without a colour space.
    if (iccProfileSize(dec, &size) == JXL_DEC_SUCCESS && size > 0 && size < (16u << 20)) {
        read.icc.resize(qsizetype(size));
        if (iccProfile(dec, reinterpret_cast<uint8_t *>(read.icc.data()), size) != JXL_DEC_SUCCESS)
            read.icc.clear();
    }
}

// A box begins: EXIF and XMP are kept, the rest passed over.
void openBox(JxlDecoder *dec, JxlRead &read)
{
    // A new box event is the only sign that the previous box ended, so its contents are stored
    // here first.
    finishBox(dec, read.box);
    JxlBoxType type;
    // JXL_TRUE asks for the decompressed type, so compressed Exif or xml boxes are matched too,
    // given SetDecompressBoxes.
    if (JxlDecoderGetBoxType(dec, type, JXL_TRUE) != JXL_DEC_SUCCESS)
        return;
    if (std::memcmp(type, "Exif", 4) == 0)
        read.box.target = &read.exif;
    else if (std::memcmp(type, "xml ", 4) == 0)
        read.box.target = &read.xmp;
    if (read.box.target) {
        // Starts at 64 KiB; growBox doubles it while the decoder asks for more.
        read.box.buffer.resize(64 * 1024);
        JxlDecoderSetBoxBuffer(dec, read.box.buffer.data(), read.box.buffer.size());
    }
}

// The box's buffer is full: twice the room, up to a size no metadata box has.
void growBox(JxlDecoder *dec, Box &box)
{
    const size_t unused = JxlDecoderReleaseBoxBuffer(dec);
    const size_t filled = box.buffer.size() - unused;
    // At 64 MiB the box is dropped: its target is cleared and what was read of it is never stored.
    if (box.buffer.size() >= (64u << 20)) {
        box = Box();
        return;
    }
    // Resizing may move the data, which is why the decoder's buffer was released first and a fresh
    // pointer is handed over next.
    box.buffer.resize(box.buffer.size() * 2);
    JxlDecoderSetBoxBuffer(dec, box.buffer.data() + filled, box.buffer.size() - filled);
    box.filled = filled;
}

// The decoded samples as a picture: RGB32 or ARGB32, RGBX64 or RGBA64 above 8 bits; grey spread to RGB.
QImage pictureOf(const JxlRead &read, QString *error)
{
    // With orientation applied (the decoder's default), the pixels come in the upright size.
    const JxlBasicInfo &info = read.info;
    const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
    const int width = int(turned ? info.ysize : info.xsize);
    const int height = int(turned ? info.xsize : info.ysize);
    const bool alpha = info.alpha_bits > 0;
    const bool deep = read.format.data_type == JXL_TYPE_UINT16;
    const QImage::Format kind = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                     : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage image(width, height, kind);
    const size_t channels = size_t(read.channels);
    // A short sample buffer is refused here as well as a failed allocation, so the loops below
    // never read past the samples.
    if (image.isNull() || read.pixels.size() < size_t(width) * size_t(height) * channels * (deep ? 2 : 1)) {
        *error = QCoreApplication::translate("trimora", "not enough memory for %1 x %2 pixels").arg(width).arg(height);
        return {};
    }
    const bool grey = info.num_color_channels == 1;
    for (int y = 0; y < height; ++y) {
        // An offset in samples; applied to a uint16_t pointer for deep pictures it covers twice as
        // many bytes.
        const size_t row = size_t(y) * size_t(width) * channels;
        if (deep) {
            const auto *in = reinterpret_cast<const uint16_t *>(read.pixels.data()) + row;
            auto *out = reinterpret_cast<QRgba64 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x, in += channels)
                out[x] = qRgba64(in[0], grey ? in[0] : in[1], grey ? in[0] : in[2], alpha ? in[channels - 1] : 65535);
            continue;
        }
        const uint8_t *in = read.pixels.data() + row;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += channels)
            out[x] = qRgba(in[0], grey ? in[0] : in[1], grey ? in[0] : in[2], alpha ? in[channels - 1] : 255);
    }
    if (!read.icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(read.icc));
    return image;
}

// Runs the decoder to the first frame's end (an animation's first frame is the picture); the reason on failure.
QString readEvents(JxlDecoder *dec, JxlRead &read)
{
    for (;;) {
        // Loops until an error, input that ends early, or success ends the decoding.
        switch (JxlDecoderProcessInput(dec)) {
        case JXL_DEC_ERROR:
            return QCoreApplication::translate("trimora", "damaged JPEG XL data");
        // Input was closed beforehand, so needing more means the data ends before the picture.
        case JXL_DEC_NEED_MORE_INPUT:
            return QCoreApplication::translate("trimora", "the file ends before the picture does");
        case JXL_DEC_SUCCESS:
            return {};
        case JXL_DEC_BASIC_INFO:
            takeBasicInfo(dec, read);
            break;
        case JXL_DEC_COLOR_ENCODING:
            takeProfile(dec, read);
            break;
        // The buffer size comes from the decoder for the format takeBasicInfo chose, which must be
        // settled before this event.
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(dec, &read.format, &size) != JXL_DEC_SUCCESS)
                return QCoreApplication::translate("trimora", "damaged JPEG XL data");
            read.pixels.resize(size);
            JxlDecoderSetImageOutBuffer(dec, &read.format, read.pixels.data(), read.pixels.size());
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            read.haveFrame = true;
            // A still picture keeps decoding to SUCCESS so that boxes after the codestream are
            // still seen.
            if (read.info.have_animation)
                return {};
            break;
        case JXL_DEC_BOX:
            openBox(dec, read);
            break;
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            growBox(dec, read.box);
            break;
        // Any other status is passed over and processing continues.
        default:
            break;
        }
    }
}

} // namespace

DecodedJxl decodeJxl(const QByteArray &data)
{
    DecodedJxl decoded;
    Decoder decoder(JxlDecoderCreate(nullptr));
    JxlDecoder *dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX)
        != JXL_DEC_SUCCESS) {
        decoded.error = QCoreApplication::translate("trimora", "the JPEG XL decoder could not start");
        return decoded;
    }
    JxlDecoderSetDecompressBoxes(dec, JXL_TRUE);
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    JxlDecoderCloseInput(dec);
    JxlRead read;
    decoded.error = readEvents(dec, read);
    // The last kept box has no following box event to finish it.
    finishBox(dec, read.box);
    if (!decoded.error.isEmpty())
        return decoded;
    // The decoder can reach success without producing a frame.
    if (!read.haveFrame) {
        decoded.error = QCoreApplication::translate("trimora", "the file holds no picture");
        return decoded;
    }
    // The original-profile flag is taken as the sign of lossless coding.
    decoded.lossless = read.info.uses_original_profile;
    decoded.bits = int(read.info.bits_per_sample);
    // pictureOf can fail and set the error; the metadata is still filled in below.
    decoded.image = pictureOf(read, &decoded.error);
    decoded.exif = exifTiff(read.exif);
    decoded.xmp = read.xmp;
    return decoded;
}

namespace {

// The encoder's refusal as the user reads it.
bool refusedBecause(QString *error, const char *what)
{
    *error = QCoreApplication::translate("trimora", "the JPEG XL encoder refused this picture (%1)")
                 .arg(QString::fromLatin1(what));
    return false;
}

// Size, depth, alpha, coding and colour: the source's ICC profile, sRGB without one.
bool describe(JxlEncoder *enc, const QImage &source, bool deep, bool lossless, int bits, QString *error)
{
    const bool alpha = source.hasAlphaChannel();
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(source.width());
    info.ysize = uint32_t(source.height());
    // Deep depth is clamped to 9-16: a requested 8 or 0 becomes 9, 12 stays 12; 8-bit output
    // ignores bits.
    info.bits_per_sample = deep ? uint32_t(std::clamp(bits, 9, 16)) : 8;
    info.num_color_channels = 3;
    info.alpha_bits = alpha ? info.bits_per_sample : 0;
    // Alpha is one extra channel at the same depth as the colour samples.
    info.num_extra_channels = alpha ? 1 : 0;
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS)
        return refusedBecause(error, "basic info");
    const QByteArray icc = source.colorSpace().isValid() ? source.colorSpace().iccProfile() : QByteArray();
    if (!icc.isEmpty()) {
        if (JxlEncoderSetICCProfile(enc, reinterpret_cast<const uint8_t *>(icc.constData()), size_t(icc.size()))
            != JXL_ENC_SUCCESS)
            return refusedBecause(error, "colour profile");
        // With an ICC profile no colour encoding is set; the sRGB encoding is used only when there
        // is none.
        return true;
    }
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS)
        return refusedBecause(error, "colour encoding");
    return true;
}

// The EXIF and XMP boxes, uncompressed so that every reader finds them.
void addMetadataBoxes(JxlEncoder *enc, const QByteArray &exif, const QByteArray &xmp)
{
    if (!exif.isEmpty()) {
        // Four zero bytes give a TIFF offset of 0, the form exifTiff reads back.
        QByteArray box(4, '\0'); // the TIFF header follows at once
        box += exif;
        JxlEncoderAddBox(enc, "Exif", reinterpret_cast<const uint8_t *>(box.constData()), size_t(box.size()),
                         JXL_FALSE);
    }
    if (!xmp.isEmpty())
        JxlEncoderAddBox(enc, "xml ", reinterpret_cast<const uint8_t *>(xmp.constData()), size_t(xmp.size()),
                         JXL_FALSE);
    // Closing the boxes tells the encoder no further boxes follow; the return values of the
    // additions are not checked.
    JxlEncoderCloseBoxes(enc);
}

// Rows packed without padding, as the encoder takes them: RGB or RGBA in 8 or 16 bits a sample.
std::vector<uint8_t> packedRows(const QImage &pixels, bool deep, bool alpha)
{
    // For 100 pixels, deep and opaque, rowBytes is 100 x 3 x 2 = 600.
    const size_t rowBytes = size_t(pixels.width()) * (alpha ? 4 : 3) * (deep ? 2 : 1);
    std::vector<uint8_t> packed(rowBytes * size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y) {
        uint8_t *out = packed.data() + size_t(y) * rowBytes;
        if (!deep || alpha) {
            // RGB888, RGBA8888 and RGBA64 scanlines already hold the packed sample order; copying
            // rowBytes drops the row padding.
            std::memcpy(out, pixels.constScanLine(y), rowBytes);
            continue;
        }
        const auto *in = reinterpret_cast<const uint16_t *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            std::memcpy(out + size_t(x) * 6, in + 4 * x, 6); // R, G, B without the opaque alpha
    }
    return packed;
}

// The encoder's output, written to `device` as it comes.
bool writeOutput(JxlEncoder *enc, QIODevice *device, QString *error)
{
    std::vector<uint8_t> out(256 * 1024);
    for (;;) {
        uint8_t *next = out.data();
        size_t available = out.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &available);
        const qint64 produced = qint64(out.size() - available);
        // Each chunk is written before the next call, because the same buffer is reused.
        if (produced > 0 && device->write(reinterpret_cast<const char *>(out.data()), produced) != produced) {
            *error = device->errorString();
            return false;
        }
        if (status == JXL_ENC_SUCCESS)
            return true;
        // Any status other than success or more output is a failure; output already written stays
        // on the device.
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return refusedBecause(error, "encoding");
    }
}

} // namespace

bool encodeJxl(const QImage &source, bool lossless, const QByteArray &exif, const QByteArray &xmp, QIODevice *device,
               QString *error, int bits)
{
    const bool alpha = source.hasAlphaChannel();
    // Pictures of 16-bit samples keep their depth; RGBA64 rows are R, G, B, A in 16-bit words.
    const bool deep = source.depth() == 64 || source.format() == QImage::Format_Grayscale16;
    const QImage pixels = source.convertToFormat(deep    ? QImage::Format_RGBA64
                                                 : alpha ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
    if (pixels.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    Encoder encoder(JxlEncoderCreate(nullptr));
    JxlEncoder *enc = encoder.get();
    const bool boxes = !exif.isEmpty() || !xmp.isEmpty();
    // Container and boxes are enabled before any box is added; without metadata the output is a
    // bare codestream.
    if (boxes
        && (JxlEncoderUseContainer(enc, JXL_TRUE) != JXL_ENC_SUCCESS || JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS))
        return refusedBecause(error, "metadata boxes");
    if (!describe(enc, source, deep, lossless, bits, error))
        return false;
    if (boxes)
        addMetadataBoxes(enc, exif, xmp);

    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    // Effort 5 of 9: most of the compression of the default 7, at a fraction of its time, which a batch needs.
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 5);
    if (lossless)
        JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    else
        JxlEncoderSetFrameDistance(settings, 1.0f); // visually lossless
    // Matches packedRows: 3 or 4 channels, 16-bit words for deep pictures.
    const JxlPixelFormat format{uint32_t(alpha ? 4 : 3), deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const std::vector<uint8_t> packed = packedRows(pixels, deep, alpha);
    if (JxlEncoderAddImageFrame(settings, &format, packed.data(), packed.size()) != JXL_ENC_SUCCESS)
        return refusedBecause(error, "pixels");
    // Input is closed before output is drained, so writeOutput can run until the encoder reports
    // success.
    JxlEncoderCloseInput(enc);
    return writeOutput(enc, device, error);
}

} // namespace trimora::codec
