/*
 * Decodes and encodes JPEG through libjpeg, recording in a JpegLayout how a file was coded (colour
 * model, sampling, quantisation tables, progression, Adobe marker, ICC profile and comments) so
 * that a later encode can reuse that coding instead of a quality setting. decodeJpeg and
 * encodeJpeg handle a whole picture in memory. JpegStripReader reads a device band by band and
 * must be used in the order: construct, band(), read() repeatedly, finish(). JpegRowEncoder is
 * used in the order: construct, write() for each band, finish(). Each call into libjpeg runs in a
 * small function that holds its own setjmp, because the error manager leaves a failing call by
 * longjmp; the real work sits in separate helpers.
 */
#include "JpegCodec.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>
#include <QtGlobal>

#include "imageio/JpegLib.h"
#include "imageio/formats/FormatSupport.h"

#include <algorithm>
#include <cmath>

namespace trimora {

namespace {

using jpeglib::ErrorManager;
using jpeglib::useErrorManager;

using jpeglib::Rgb32Space;

// Any colour space other than the four named here, such as an unknown one, is treated as YCbCr.
JpegLayout::Model modelOf(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return JpegLayout::Model::Grey;
    case JCS_RGB:
        return JpegLayout::Model::Rgb;
    case JCS_CMYK:
        return JpegLayout::Model::Cmyk;
    case JCS_YCCK:
        return JpegLayout::Model::Ycck;
    default:
        return JpegLayout::Model::YCbCr;
    }
}

// YCbCr leaves the switch and reaches the final return, as does any value outside the enumeration.
J_COLOR_SPACE spaceOf(JpegLayout::Model model)
{
    switch (model) {
    case JpegLayout::Model::Grey:
        return JCS_GRAYSCALE;
    case JpegLayout::Model::Rgb:
        return JCS_RGB;
    case JpegLayout::Model::Cmyk:
        return JCS_CMYK;
    case JpegLayout::Model::Ycck:
        return JCS_YCCK;
    case JpegLayout::Model::YCbCr:
        break;
    }
    return JCS_YCbCr;
}

// Reads the header from the source `cinfo` has and starts decoding into the trim's pixel format, noting how the
// picture is coded in `layout`.
void startDecoding(jpeg_decompress_struct &cinfo, JpegLayout &layout)
{
    // Markers must be registered before jpeg_read_header or libjpeg drops them; 0xFFFF keeps a
    // segment of any length whole, and jpeg_read_icc_profile relies on the APP2 segments being
    // saved.
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&cinfo, TRUE);

    layout.model = modelOf(cinfo.jpeg_color_space);
    layout.components = cinfo.num_components;
    layout.progressive = cinfo.progressive_mode;
    layout.adobeInverted = cinfo.saw_Adobe_marker;
    const bool cmyk = layout.model == JpegLayout::Model::Cmyk || layout.model == JpegLayout::Model::Ycck;
    const bool grey = layout.model == JpegLayout::Model::Grey;
    // CMYK and YCCK files come out as four ink samples per pixel, grey as one byte per pixel,
    // everything else in Rgb32Space, which fills Format_RGB32 rows as decodedFormat expects.
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : Rgb32Space;
    // The encoder uses the same integer DCT method, so both directions compute alike.
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);

    // The layout holds at most four components; the table number is clamped to 0..3 so that it
    // always indexes one of the four table slots.
    for (int i = 0; i < std::min(cinfo.num_components, 4); ++i) {
        layout.hSampling[i] = cinfo.comp_info[i].h_samp_factor;
        layout.vSampling[i] = cinfo.comp_info[i].v_samp_factor;
        layout.tableOf[i] = std::clamp(cinfo.comp_info[i].quant_tbl_no, 0, 3);
    }
    // Only slots the file filled are copied and marked used; startWith later re-adds exactly
    // these.
    for (int slot = 0; slot < 4; ++slot) {
        if (const JQUANT_TBL *table = cinfo.quant_tbl_ptrs[slot]) {
            layout.tableUsed[slot] = true;
            std::copy(table->quantval, table->quantval + 64, layout.tables[slot].begin());
        }
    }
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    // libjpeg allocates the joined profile and leaves it to the caller to free.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        layout.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
        std::free(icc);
    }
    // Every saved COM segment is kept, in file order, so that an encode can write them back.
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_COM)
            layout.comments << QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length));
}

bool isCmyk(const JpegLayout &layout)
{
    return layout.model == JpegLayout::Model::Cmyk || layout.model == JpegLayout::Model::Ycck;
}

// The format the decoded samples come in: a CMYK picture's own samples, grey, or colour.
QImage::Format decodedFormat(const JpegLayout &layout)
{
    // RGBA8888 only provides four bytes per pixel for C, M, Y and K; the fourth byte is ink, not
    // alpha.
    return isCmyk(layout)                            ? QImage::Format_RGBA8888
           : layout.model == JpegLayout::Model::Grey ? QImage::Format_Grayscale8
                                                     : QImage::Format_RGB32;
}

// The JFIF density, when its unit is inches or centimetres.
void takeDensity(const jpeg_decompress_struct &cinfo, QImage &image)
{
    // Unit 1 is inches and 2 centimetres; unit 0 gives only an aspect ratio and leaves the image's
    // resolution untouched. Example: 72 per inch becomes 72 / 0.0254 = 2834.6, rounded to 2835
    // dots per metre.
    if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
        const double perMetre = cinfo.density_unit == 1 ? 1 / 0.0254 : 100.0;
        image.setDotsPerMeterX(int(std::lround(cinfo.X_density * perMetre)));
        image.setDotsPerMeterY(int(std::lround(cinfo.Y_density * perMetre)));
    }
}

// The work between setjmp and the end of decoding, kept out of the function that holds the jump buffer so
// that nothing it changes lives in registers across a longjmp.
void decodeWith(jpeg_decompress_struct &cinfo, const QByteArray &data, DecodedJpeg &out, JpegLayout &layout)
{
    // The memory source reads straight from `data`, which must stay alive until decoding ends.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size());
    startDecoding(cinfo, layout);
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    // CMYK samples go to `out.cmyk`; decodeJpeg turns them into RGB once libjpeg is done.
    QImage &target = isCmyk(layout) ? out.cmyk : out.image;
    target = QImage(width, height, decodedFormat(layout));
    // error_exit does not return: it jumps back to the setjmp in decodeJpeg, which destroys the
    // decoder.
    if (target.isNull()) {
        // Leave through the library's own error path so that it frees what it holds.
        cinfo.err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // Each row is decoded straight into the target's own scan line; output_scanline advances by
    // one per call.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = target.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    takeDensity(cinfo, target);
    jpeg_finish_decompress(&cinfo);
}

// Everything before the first row: the coding the layout gives, the resolution and the metadata segments.
void startWith(jpeg_compress_struct &cinfo, QSize size, J_COLOR_SPACE input, const JpegLayout *layout, int quality,
               QSize dotsPerMetre, const QByteArray &icc, const JpegMarkers &markers)
{
    // input_components is 4 for both RGB32 rows and RGBA8888 CMYK rows, since each stores four
    // bytes per pixel.
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.in_color_space = input;
    cinfo.input_components = input == JCS_GRAYSCALE ? 1 : 4;
    // Standard Huffman tables (the defaults): fitted ones would save some 10 % of the bytes but cost half as
    // much time again, and hold every coefficient of the picture in memory while it is written.
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_ISLOW;
    // With a layout the file's own coding is reproduced and `quality` is ignored; without one,
    // standard tables scaled by quality are used.
    if (layout) {
        jpeg_set_colorspace(&cinfo, spaceOf(layout->model));
        for (int i = 0; i < std::min({cinfo.num_components, layout->components, 4}); ++i) {
            // Sampling factors outside 1..4 are left at libjpeg's defaults.
            if (layout->hSampling[i] >= 1 && layout->hSampling[i] <= 4 && layout->vSampling[i] >= 1
                && layout->vSampling[i] <= 4) {
                cinfo.comp_info[i].h_samp_factor = layout->hSampling[i];
                cinfo.comp_info[i].v_samp_factor = layout->vSampling[i];
            }
            // A component is pointed at a table slot only when that slot is filled in the loop
            // below.
            if (layout->tableUsed[layout->tableOf[i]])
                cinfo.comp_info[i].quant_tbl_no = layout->tableOf[i];
        }
        for (int slot = 0; slot < 4; ++slot) {
            if (!layout->tableUsed[slot])
                continue;
            unsigned int table[64];
            std::copy(layout->tables[slot].begin(), layout->tables[slot].end(), table);
            // A scale of 100 keeps every stored value unchanged, and FALSE for force_baseline
            // allows values above 255.
            jpeg_add_quant_table(&cinfo, slot, table, 100, FALSE);
        }
        if (layout->progressive)
            jpeg_simple_progression(&cinfo);
        // For plain CMYK the Adobe marker follows whether the decoded file carried one.
        if (layout->model == JpegLayout::Model::Cmyk)
            cinfo.write_Adobe_marker = layout->adobeInverted;
    } else {
        // Quality is clamped to 1..100; TRUE keeps every table value within baseline's 8-bit
        // range.
        jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    }
    // The resolution in dots per inch, as JFIF keeps it.
    if (dotsPerMetre.width() > 0 && dotsPerMetre.height() > 0) {
        // Example: 2835 dots per metre times 0.0254 is 72.01, written as 72 per inch; the clamp
        // keeps the value within a UINT16 and above zero.
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(std::clamp<long>(std::lround(dotsPerMetre.width() * 0.0254), 1, 65535));
        cinfo.Y_density = UINT16(std::clamp<long>(std::lround(dotsPerMetre.height() * 0.0254), 1, 65535));
    }
    // TRUE writes all tables; metadata segments can only go in after start and before the first
    // row.
    jpeg_start_compress(&cinfo, TRUE);
    jpeglib::writeMetadataSegments(cinfo, markers, icc, layout ? layout->comments : QList<QByteArray>());
}

// Rows from the next one on, as many as `pixels` holds.
void writeRowsWith(jpeg_compress_struct &cinfo, const QImage &pixels)
{
    // Rows past the picture's height are ignored, so a final band may hold more rows than remain.
    for (int y = 0; y < pixels.height() && cinfo.next_scanline < cinfo.image_height; ++y) {
        auto row = const_cast<JSAMPROW>(pixels.constScanLine(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
}

// Writes every row of `pixels`, starting at next_scanline, then finishes the file.
void encodeWith(jpeg_compress_struct &cinfo, const QImage &pixels, J_COLOR_SPACE input, const JpegLayout *layout,
                int quality, QSize dotsPerMetre, const QByteArray &icc, const JpegMarkers &markers)
{
    startWith(cinfo, pixels.size(), input, layout, quality, dotsPerMetre, icc, markers);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto row = const_cast<JSAMPROW>(pixels.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
}

// Holds the jump buffer; everything it is given stays unchanged across a longjmp.
bool compress(const QImage &pixels, J_COLOR_SPACE input, const JpegLayout *layout, int quality, QSize dotsPerMetre,
              const QByteArray &icc, const JpegMarkers &markers, QIODevice *device, QString *error)
{
    // The error manager is installed before jpeg_create_compress so that even creation failures
    // jump back here.
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), err);
    jpeg_create_compress(&cinfo);
    jpeglib::DeviceDestination dest;
    jpeglib::useDeviceDestination(cinfo, dest, device);
    // setjmp returns nonzero when a libjpeg error jumps back; destroying the compressor then frees
    // its memory.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        *error = QCoreApplication::translate("trimora", "the JPEG encoder refused this picture: %1")
                     .arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    encodeWith(cinfo, pixels, input, layout, quality, dotsPerMetre, icc, markers);
    jpeg_destroy_compress(&cinfo);
    // A failed device write is recorded by the destination rather than jumped on, so it is checked
    // after finishing.
    if (dest.failed) {
        *error = device->errorString();
        return false;
    }
    return true;
}

} // namespace

// The layout is shared so that a caller can keep it after decoding and pass it to an encode.
DecodedJpeg decodeJpeg(const QByteArray &data)
{
    DecodedJpeg out;
    auto layout = std::make_shared<JpegLayout>();
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), err);
    jpeg_create_decompress(&cinfo);
    // A jump returns a fresh result that carries only the message, so nothing half-decoded
    // escapes.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        DecodedJpeg failed;
        failed.error = QString::fromLocal8Bit(err.message);
        return failed;
    }
    decodeWith(cinfo, data, out, *layout);
    jpeg_destroy_decompress(&cinfo);
    // CMYK is converted after the decoder is destroyed, outside the jump region; the new image
    // does not carry the density, so it is copied across. The ICC profile is attached only to
    // pictures that were not CMYK.
    if (!out.cmyk.isNull()) {
        out.image = cmykToRgb(out.cmyk, layout->adobeInverted);
        out.image.setDotsPerMeterX(out.cmyk.dotsPerMeterX());
        out.image.setDotsPerMeterY(out.cmyk.dotsPerMeterY());
    } else if (!layout->iccProfile.isEmpty()) {
        out.image.setColorSpace(QColorSpace::fromIccProfile(layout->iccProfile));
    }
    out.layout = std::move(layout);
    return out;
}

// Samples are inverted unless `inverted`, then each colour is multiplied by the black share.
// Example: cyan 0 and black 0, not inverted, give 255 × 255 → red (65025 + 127) / 255 = 255;
// magenta 128 gives 127 × 255 → green 127.
QImage cmykToRgb(const QImage &cmyk, bool inverted)
{
    QImage rgb(cmyk.size(), QImage::Format_RGB32);
    // A failed allocation returns the null image unchanged.
    if (rgb.isNull())
        return rgb;
    for (int y = 0; y < cmyk.height(); ++y) {
        const uchar *in = cmyk.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(rgb.scanLine(y));
        for (int x = 0; x < cmyk.width(); ++x, in += 4) {
            // Stored inverted, each sample is already the share of light left: 255 means no ink.
            const int c = inverted ? in[0] : 255 - in[0];
            const int m = inverted ? in[1] : 255 - in[1];
            const int ye = inverted ? in[2] : 255 - in[2];
            const int k = inverted ? in[3] : 255 - in[3];
            out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (ye * k + 127) / 255);
        }
    }
    return rgb;
}

namespace {

// The samples libjpeg is given for `image` (or `cmyk`) coded by `layout`, and the layout they are coded by (none
// where the CMYK samples are missing).
struct EncoderInput
{
    QImage pixels;
    J_COLOR_SPACE space = Rgb32Space;
    const JpegLayout *layout = nullptr;
};

// Three cases: a CMYK or YCCK layout with CMYK samples of matching size encodes those samples; a
// grey image with a grey layout or no layout stays grey; anything else becomes RGB32, and a CMYK
// layout without usable samples is dropped, so quality applies instead.
EncoderInput encoderInput(const QImage &image, const QImage &cmyk, const JpegLayout *layout)
{
    EncoderInput in;
    in.layout = layout;
    const bool cmykModel =
        layout && (layout->model == JpegLayout::Model::Cmyk || layout->model == JpegLayout::Model::Ycck);
    if (cmykModel && cmyk.size() == image.size()) {
        // Conversion can fail and leave the pixels null, which encodeJpeg reports.
        in.pixels = cmyk.format() == QImage::Format_RGBA8888 ? cmyk : cmyk.convertToFormat(QImage::Format_RGBA8888);
        in.space = JCS_CMYK;
        return in;
    }
    if (cmykModel)
        in.layout = nullptr; // no samples to keep: an ordinary colour picture
    const bool greyModel = in.layout && in.layout->model == JpegLayout::Model::Grey;
    if (image.format() == QImage::Format_Grayscale8 && (greyModel || !in.layout)) {
        in.pixels = image;
        in.space = JCS_GRAYSCALE; // libjpeg codes grey input as a grey picture by default
    } else {
        in.pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    }
    return in;
}

} // namespace

bool encodeJpeg(const QImage &image, const QImage &cmyk, const JpegLayout *layout, int quality,
                const JpegMarkers &markers, QIODevice *device, QString *error)
{
    const EncoderInput in = encoderInput(image, cmyk, layout);
    const QImage &pixels = in.pixels;
    const J_COLOR_SPACE input = in.space;
    layout = in.layout;
    // The pixels are null when the input was null or a conversion could not allocate.
    if (pixels.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    // A kept layout brings the file's own profile; otherwise the image's colour space supplies it.
    const QByteArray icc = layout ? layout->iccProfile : image.colorSpace().iccProfile();
    return compress(pixels, input, layout, quality, QSize(image.dotsPerMeterX(), image.dotsPerMeterY()), icc, markers,
                    device, error);
}

// `ok` is cleared on any failure; `damaged` marks a libjpeg error or an early end, as opposed to a
// picture this reader declines to stream.
struct JpegStripReader::State
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    jpeglib::DeviceSource source;
    std::shared_ptr<JpegLayout> layout = std::make_shared<JpegLayout>();
    QByteArray exif;
    QByteArray xmp;
    QByteArray iptc;
    QSize size;
    QImage::Format format = QImage::Format_RGB32;
    int dotsPerMetreX = 0;
    int dotsPerMetreY = 0;
    bool ok = false;
    bool damaged = false;
    QString why;
};

namespace {

// The blocks the whole picture's probe takes from the header: the first EXIF and XMP segments, every IPTC one.
void takeMetadata(JpegStripReader::State &s)
{
    // Only the first EXIF and XMP segments are taken; IPTC data from every Photoshop segment is
    // joined after its 14-byte signature.
    for (jpeg_saved_marker_ptr marker = s.cinfo.marker_list; marker; marker = marker->next) {
        const QByteArray data =
            QByteArray::fromRawData(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length));
        // 14 bytes are the 6-byte EXIF signature plus the 8-byte TIFF header that must follow it.
        if (marker->marker == JPEG_APP0 + 1 && s.exif.isEmpty() && data.size() >= 14
            && data.startsWith(QByteArray("Exif\0\0", 6)))
            s.exif = data.mid(6);
        else if (marker->marker == JPEG_APP0 + 1 && s.xmp.isEmpty()
                 && data.startsWith(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)))
            s.xmp = data.mid(29);
        else if (marker->marker == JPEG_APP0 + 13 && data.startsWith(QByteArray("Photoshop 3.0\0", 14)))
            s.iptc += data.mid(14);
    }
}

// Damage that the whole picture's reader refuses too: the file ends before the picture does.
bool endedEarly(JpegStripReader::State &s)
{
    // An early end does not jump; it is checked after each step from the flag the error manager
    // keeps.
    if (!s.err.endOfFile)
        return false;
    s.ok = false;
    s.damaged = true;
    s.why = endsEarly();
    return true;
}

// Returns false without marking damage for pictures of more than 8 bits per sample or CMYK ones,
// so that the caller can read those whole instead.
bool startStrips(JpegStripReader::State &s)
{
    if (setjmp(s.err.jump)) {
        s.damaged = true;
        s.why = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    // APP1 and APP13 must be registered before startDecoding reads the header.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 13, 0xFFFF);
    startDecoding(s.cinfo, *s.layout);
    takeMetadata(s);
    s.size = QSize(int(s.cinfo.output_width), int(s.cinfo.output_height));
    s.format = decodedFormat(*s.layout);
    // A 1 × 1 image borrows takeDensity's conversion to dots per metre.
    QImage resolution(1, 1, s.format);
    takeDensity(s.cinfo, resolution);
    s.dotsPerMetreX = resolution.dotsPerMeterX();
    s.dotsPerMetreY = resolution.dotsPerMeterY();
    // CMYK pictures keep their own samples beside the RGB the trim sees: the whole reader holds both.
    return s.cinfo.data_precision == 8 && !isCmyk(*s.layout) && !endedEarly(s);
}

bool readStrip(JpegStripReader::State &s, QImage &band, int rows)
{
    // Each call sets its own jump point: a jump buffer is only valid while the function that set
    // it is running.
    if (setjmp(s.err.jump)) {
        s.ok = false;
        s.damaged = true;
        s.why = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    // Stops at the last row of the picture; band rows beyond it stay as they were.
    for (int y = 0; y < rows && s.cinfo.output_scanline < s.cinfo.output_height; ++y) {
        JSAMPROW row = band.scanLine(y);
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    return !endedEarly(s);
}

bool finishStrips(JpegStripReader::State &s)
{
    if (setjmp(s.err.jump)) {
        s.ok = false;
        s.damaged = true;
        s.why = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    jpeg_finish_decompress(&s.cinfo);
    return !endedEarly(s);
}

} // namespace

// Order matters: error manager, decoder, device source, then the header. `ok` then says whether
// strips can be read.
JpegStripReader::JpegStripReader(QIODevice *device)
    : d(std::make_unique<State>())
{
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&d->cinfo), d->err);
    jpeg_create_decompress(&d->cinfo);
    jpeglib::useDeviceSource(d->cinfo, d->source, device);
    d->ok = startStrips(*d);
}

// The decoder was created in the constructor, so it is destroyed even after a failure.
JpegStripReader::~JpegStripReader()
{
    jpeg_destroy_decompress(&d->cinfo);
}

bool JpegStripReader::ok() const
{
    return d->ok;
}

bool JpegStripReader::damaged() const
{
    return d->damaged;
}

// The decoder is finished only once every row has been read; after a partial read this just
// returns the current state.
bool JpegStripReader::finish()
{
    if (d->ok && int(d->cinfo.output_scanline) == d->size.height())
        d->ok = finishStrips(*d);
    return d->ok;
}

std::shared_ptr<const JpegLayout> JpegStripReader::layout() const
{
    return d->layout;
}

QByteArray JpegStripReader::exif() const
{
    return d->exif;
}

QByteArray JpegStripReader::xmp() const
{
    return d->xmp;
}

QByteArray JpegStripReader::iptc() const
{
    return d->iptc;
}

bool JpegStripReader::statesResolution() const
{
    // True only for a stated unit of inches or centimetres with both densities above zero.
    return (d->cinfo.density_unit == 1 || d->cinfo.density_unit == 2) && d->cinfo.X_density > 0
           && d->cinfo.Y_density > 0;
}

QSize JpegStripReader::size() const
{
    return d->size;
}

// A new, uninitialised buffer in the decoded format, carrying the picture's resolution and
// profile, to pass to read().
QImage JpegStripReader::band(int rows) const
{
    QImage band(d->size.width(), rows, d->format);
    band.setDotsPerMeterX(d->dotsPerMetreX);
    band.setDotsPerMeterY(d->dotsPerMetreY);
    if (!d->layout->iccProfile.isEmpty())
        band.setColorSpace(QColorSpace::fromIccProfile(d->layout->iccProfile));
    return band;
}

bool JpegStripReader::read(QImage &band, int rows)
{
    // Refuses after a failure, once all rows are read, or when the band is shorter than `rows`.
    if (!d->ok || nextRow() >= d->size.height() || rows > band.height())
        return false;
    d->ok = readStrip(*d, band, rows);
    return d->ok;
}

int JpegStripReader::nextRow() const
{
    return int(d->cinfo.output_scanline);
}

QString JpegStripReader::why() const
{
    return d->why;
}

// `started` is false when the header could not be written; `failed` marks a later libjpeg error or
// an encoding step that could not allocate.
struct JpegRowEncoder::State
{
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    jpeglib::DeviceDestination dest;
    QIODevice *device = nullptr;
    std::shared_ptr<const JpegLayout> layout;
    QByteArray icc;
    bool started = false;
    bool failed = false;
    QString error;
};

namespace {

// Each of these holds the jump buffer for one call into libjpeg.
bool startRows(JpegRowEncoder::State &s, QSize size, J_COLOR_SPACE input, QSize dotsPerMetre,
               const JpegMarkers &markers, int quality)
{
    if (setjmp(s.err.jump)) {
        s.failed = true;
        s.error = QCoreApplication::translate("trimora", "the JPEG encoder refused this picture: %1")
                      .arg(QString::fromLocal8Bit(s.err.message));
        return false;
    }
    startWith(s.cinfo, size, input, s.layout.get(), quality, dotsPerMetre, s.icc, markers);
    return true;
}

bool writeRows(JpegRowEncoder::State &s, const QImage &pixels)
{
    if (setjmp(s.err.jump)) {
        s.failed = true;
        s.error = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    writeRowsWith(s.cinfo, pixels);
    return true;
}

bool finishRows(JpegRowEncoder::State &s)
{
    if (setjmp(s.err.jump)) {
        s.failed = true;
        s.error = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

// `like` supplies only the pixel format, resolution and colour space; `size` is the whole
// picture's. A CMYK layout is dropped here because bands carry no CMYK samples, leaving `layout`
// null and `quality` in effect.
JpegRowEncoder::JpegRowEncoder(QIODevice *device, const QImage &like, QSize size,
                               std::shared_ptr<const JpegLayout> layout, int quality, const JpegMarkers &markers)
    : d(std::make_unique<State>())
{
    d->device = device;
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&d->cinfo), d->err);
    jpeg_create_compress(&d->cinfo);
    jpeglib::useDeviceDestination(d->cinfo, d->dest, device);
    const EncoderInput in = encoderInput(like, QImage(), layout.get());
    if (in.layout)
        d->layout = std::move(layout);
    d->icc = d->layout ? d->layout->iccProfile : like.colorSpace().iccProfile();
    d->started = startRows(*d, size, in.space, QSize(like.dotsPerMeterX(), like.dotsPerMeterY()), markers, quality);
}

JpegRowEncoder::~JpegRowEncoder()
{
    jpeg_destroy_compress(&d->cinfo);
}

bool JpegRowEncoder::write(const QImage &band, QString *error)
{
    if (d->started && !d->failed) {
        // Each band goes through the same conversion as `like` did, with the layout already
        // filtered in the constructor.
        const EncoderInput in = encoderInput(band, QImage(), d->layout.get());
        if (in.pixels.isNull())
            d->error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        d->failed = in.pixels.isNull() || !writeRows(*d, in.pixels);
    }
    // `error` must point somewhere valid, since a failure writes its message there.
    return ok(error);
}

bool JpegRowEncoder::finish(QString *error)
{
    if (d->started && !d->failed)
        d->failed = !finishRows(*d);
    return ok(error);
}

// A failed device write is noted by the destination rather than by a jump, so its message is taken
// from the device the first time it is reported.
bool JpegRowEncoder::ok(QString *error) const
{
    if (d->dest.failed && d->error.isEmpty())
        d->error = d->device->errorString();
    if (!d->started || d->failed || d->dest.failed) {
        *error = d->error;
        return false;
    }
    return true;
}

} // namespace trimora
