#include "JpegCodec.h"

#include <QCoreApplication>

#include <QColorSpace>
#include <QIODevice>
#include <QtGlobal>

#include "imageio/JpegLib.h"

#include <algorithm>
#include <cmath>

namespace trimora {

namespace {

using jpeglib::ErrorManager;
using jpeglib::useErrorManager;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_BGRX; // QImage::Format_RGB32 words are B, G, R, X in memory
#else
constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_XRGB;
#endif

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

// The work between setjmp and the end of decoding, kept out of the function that holds the jump buffer so
// that nothing it changes lives in registers across a longjmp.
void decodeWith(jpeg_decompress_struct &cinfo, const QByteArray &data, DecodedJpeg &out, JpegLayout &layout)
{
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size());
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&cinfo, TRUE);

    layout.model = modelOf(cinfo.jpeg_color_space);
    layout.components = cinfo.num_components;
    layout.progressive = cinfo.progressive_mode;
    layout.adobeInverted = cinfo.saw_Adobe_marker;
    const bool cmyk = layout.model == JpegLayout::Model::Cmyk || layout.model == JpegLayout::Model::Ycck;
    const bool grey = layout.model == JpegLayout::Model::Grey;
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : Rgb32Space;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);

    for (int i = 0; i < std::min(cinfo.num_components, 4); ++i) {
        layout.hSampling[i] = cinfo.comp_info[i].h_samp_factor;
        layout.vSampling[i] = cinfo.comp_info[i].v_samp_factor;
        layout.tableOf[i] = std::clamp(cinfo.comp_info[i].quant_tbl_no, 0, 3);
    }
    for (int slot = 0; slot < 4; ++slot) {
        if (const JQUANT_TBL *table = cinfo.quant_tbl_ptrs[slot]) {
            layout.tableUsed[slot] = true;
            std::copy(table->quantval, table->quantval + 64, layout.tables[slot].begin());
        }
    }
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        layout.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
        std::free(icc);
    }
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_COM)
            layout.comments << QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length));

    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    QImage &target = cmyk ? out.cmyk : out.image;
    target = QImage(width, height,
                    cmyk   ? QImage::Format_RGBA8888
                    : grey ? QImage::Format_Grayscale8
                           : QImage::Format_RGB32);
    if (target.isNull()) {
        // Leave through the library's own error path so that it frees what it holds.
        cinfo.err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = target.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
        const double perMetre = cinfo.density_unit == 1 ? 1 / 0.0254 : 100.0;
        target.setDotsPerMeterX(int(std::lround(cinfo.X_density * perMetre)));
        target.setDotsPerMeterY(int(std::lround(cinfo.Y_density * perMetre)));
    }
    jpeg_finish_decompress(&cinfo);
}

void encodeWith(jpeg_compress_struct &cinfo, const QImage &pixels, J_COLOR_SPACE input, const JpegLayout *layout,
                int quality, QSize dotsPerMetre, const QByteArray &icc, const JpegMarkers &markers)
{
    cinfo.image_width = JDIMENSION(pixels.width());
    cinfo.image_height = JDIMENSION(pixels.height());
    cinfo.in_color_space = input;
    cinfo.input_components = input == JCS_GRAYSCALE ? 1 : 4;
    // Standard Huffman tables (the defaults): fitted ones would save some 10 % of the bytes but cost half as
    // much time again, and hold every coefficient of the picture in memory while it is written.
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_ISLOW;
    if (layout) {
        jpeg_set_colorspace(&cinfo, spaceOf(layout->model));
        for (int i = 0; i < std::min({cinfo.num_components, layout->components, 4}); ++i) {
            if (layout->hSampling[i] >= 1 && layout->hSampling[i] <= 4 && layout->vSampling[i] >= 1
                && layout->vSampling[i] <= 4) {
                cinfo.comp_info[i].h_samp_factor = layout->hSampling[i];
                cinfo.comp_info[i].v_samp_factor = layout->vSampling[i];
            }
            if (layout->tableUsed[layout->tableOf[i]])
                cinfo.comp_info[i].quant_tbl_no = layout->tableOf[i];
        }
        for (int slot = 0; slot < 4; ++slot) {
            if (!layout->tableUsed[slot])
                continue;
            unsigned int table[64];
            std::copy(layout->tables[slot].begin(), layout->tables[slot].end(), table);
            jpeg_add_quant_table(&cinfo, slot, table, 100, FALSE);
        }
        if (layout->progressive)
            jpeg_simple_progression(&cinfo);
        if (layout->model == JpegLayout::Model::Cmyk)
            cinfo.write_Adobe_marker = layout->adobeInverted;
    } else {
        jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    }
    // The resolution in dots per inch, as JFIF keeps it.
    if (dotsPerMetre.width() > 0 && dotsPerMetre.height() > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(std::clamp<long>(std::lround(dotsPerMetre.width() * 0.0254), 1, 65535));
        cinfo.Y_density = UINT16(std::clamp<long>(std::lround(dotsPerMetre.height() * 0.0254), 1, 65535));
    }
    jpeg_start_compress(&cinfo, TRUE);
    jpeglib::writeMetadataSegments(cinfo, markers, icc, layout ? layout->comments : QList<QByteArray>());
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
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), err);
    jpeg_create_compress(&cinfo);
    jpeglib::DeviceDestination dest;
    jpeglib::useDeviceDestination(cinfo, dest, device);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        *error = QCoreApplication::translate("trimora", "the JPEG encoder refused this picture: %1")
                     .arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    encodeWith(cinfo, pixels, input, layout, quality, dotsPerMetre, icc, markers);
    jpeg_destroy_compress(&cinfo);
    if (dest.failed) {
        *error = device->errorString();
        return false;
    }
    return true;
}

} // namespace

DecodedJpeg decodeJpeg(const QByteArray &data)
{
    DecodedJpeg out;
    auto layout = std::make_shared<JpegLayout>();
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    useErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), err);
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        DecodedJpeg failed;
        failed.error = QString::fromLocal8Bit(err.message);
        return failed;
    }
    decodeWith(cinfo, data, out, *layout);
    jpeg_destroy_decompress(&cinfo);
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

QImage cmykToRgb(const QImage &cmyk, bool inverted)
{
    QImage rgb(cmyk.size(), QImage::Format_RGB32);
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

bool encodeJpeg(const QImage &image, const QImage &cmyk, const JpegLayout *layout, int quality,
                const JpegMarkers &markers, QIODevice *device, QString *error)
{
    const bool cmykModel =
        layout && (layout->model == JpegLayout::Model::Cmyk || layout->model == JpegLayout::Model::Ycck);
    QImage pixels;
    J_COLOR_SPACE input = Rgb32Space;
    if (cmykModel && cmyk.size() == image.size()) {
        pixels = cmyk.format() == QImage::Format_RGBA8888 ? cmyk : cmyk.convertToFormat(QImage::Format_RGBA8888);
        input = JCS_CMYK;
    } else {
        if (cmykModel)
            layout = nullptr; // no samples to keep: an ordinary colour picture
        const bool greyModel = layout && layout->model == JpegLayout::Model::Grey;
        if (image.format() == QImage::Format_Grayscale8 && (greyModel || !layout)) {
            pixels = image;
            input = JCS_GRAYSCALE; // libjpeg codes grey input as a grey picture by default
        } else {
            pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
        }
    }
    if (pixels.isNull()) {
        *error = QCoreApplication::translate("trimora", "not enough memory to encode the picture");
        return false;
    }
    const QByteArray icc = layout ? layout->iccProfile : image.colorSpace().iccProfile();
    return compress(pixels, input, layout, quality, QSize(image.dotsPerMeterX(), image.dotsPerMeterY()), icc, markers,
                    device, error);
}

} // namespace trimora
