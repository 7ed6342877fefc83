#include "JpegLossless.h"

#include <QCoreApplication>

#include "imageio/JpegLib.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace trimora {

QSize jpegBlockGrid(const JpegLayout &layout)
{
    // A picture of one component is coded block by block whatever sampling it declares.
    if (layout.components == 1)
        return {DCTSIZE, DCTSIZE};
    const int count = std::clamp(layout.components, 1, 4);
    const int h = *std::max_element(layout.hSampling.begin(), layout.hSampling.begin() + count);
    const int v = *std::max_element(layout.vSampling.begin(), layout.vSampling.begin() + count);
    return {DCTSIZE * std::max(h, 1), DCTSIZE * std::max(v, 1)};
}

namespace {

// Where stored pixel (x, y) of a picture of `size` lands once turned by EXIF `orientation`.
QPoint orientedPoint(QPoint p, QSize size, int orientation)
{
    const int w = size.width() - 1;
    const int h = size.height() - 1;
    switch (orientation) {
    case 2:
        return {w - p.x(), p.y()};
    case 3:
        return {w - p.x(), h - p.y()};
    case 4:
        return {p.x(), h - p.y()};
    case 5:
        return {p.y(), p.x()};
    case 6:
        return {h - p.y(), p.x()};
    case 7:
        return {h - p.y(), w - p.x()};
    case 8:
        return {p.y(), w - p.x()};
    default:
        return p;
    }
}

// The orientation that turns a picture back: the quarter turns swap, the mirrors undo themselves.
int reverseOrientation(int orientation)
{
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace

QRect orientedRect(const QRect &rect, QSize size, int orientation)
{
    // Not QRect::normalized(), which moves the corners of a rectangle it turns around by a pixel.
    const QPoint a = orientedPoint(rect.topLeft(), size, orientation);
    const QPoint b = orientedPoint(rect.bottomRight(), size, orientation);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

std::optional<BlockCut> planBlockCut(const QRect &exact, QSize upright, int orientation, QSize grid, bool widen)
{
    if (exact.isEmpty() || grid.isEmpty() || !QRect(QPoint(0, 0), upright).contains(exact))
        return std::nullopt;
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    const QSize stored = swapsSides(orientation) ? upright.transposed() : upright;
    QRect cut = orientedRect(exact, upright, reverseOrientation(orientation));
    const int left = cut.left() - cut.left() % grid.width();
    const int top = cut.top() - cut.top() % grid.height();
    if (!widen && (left != cut.left() || top != cut.top()))
        return std::nullopt;
    cut.setLeft(left);
    cut.setTop(top);
    return BlockCut{cut, orientedRect(cut, stored, orientation)};
}

namespace {

using jpeglib::ErrorManager;

// Moves the blocks of `rect` to the start of each component's coefficient arrays, row by row from the top, so
// that a picture of the rectangle's size reads them there. A block only ever moves up or left, onto one already
// copied.
void moveBlocksToOrigin(jpeg_decompress_struct &src, jvirt_barray_ptr *coefficients, const QRect &rect, QSize grid,
                        std::vector<JCOEF> &line)
{
    const int columns = (rect.width() + grid.width() - 1) / grid.width();
    const int rows = (rect.height() + grid.height() - 1) / grid.height();
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info &component = src.comp_info[ci];
        const int h = src.num_components == 1 ? 1 : component.h_samp_factor;
        const int v = src.num_components == 1 ? 1 : component.v_samp_factor;
        const int dx = rect.x() / grid.width() * h;
        const int dy = rect.y() / grid.height() * v;
        // The arrays hold whole iMCUs of the source; the rectangle's never reach past them.
        const int haveColumns = int((component.width_in_blocks + component.h_samp_factor - 1) / component.h_samp_factor
                                    * component.h_samp_factor);
        const int haveRows = int((component.height_in_blocks + component.v_samp_factor - 1) / component.v_samp_factor
                                 * component.v_samp_factor);
        const int count = std::min(columns * h, haveColumns - dx);
        const int height = std::min(rows * v, haveRows - dy);
        if ((dx == 0 && dy == 0) || count <= 0)
            continue;
        line.resize(size_t(count) * DCTSIZE2);
        for (int y = 0; y < height; ++y) {
            JBLOCKARRAY from = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), coefficients[ci],
                                                              JDIMENSION(y + dy), 1, FALSE);
            std::memcpy(line.data(), from[0] + dx, line.size() * sizeof(JCOEF));
            JBLOCKARRAY to = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), coefficients[ci],
                                                            JDIMENSION(y), 1, TRUE);
            std::memcpy(to[0], line.data(), line.size() * sizeof(JCOEF));
        }
    }
}

// What the cut holds that libjpeg does not: it lives in the function that holds the jump buffer, so that an
// error jumping back skips no destructor.
struct CutState
{
    enum class Refusal { None, OffGrid, Damaged };

    Refusal refusal = Refusal::None;
    std::vector<JCOEF> line;
    QByteArray icc;
    QList<QByteArray> comments;
};

// The work between setjmp and the end, kept out of the function that holds the jump buffer. It makes no C++
// object of its own that an error could jump over.
void cutWith(jpeg_decompress_struct &src, jpeg_compress_struct &dst, const ErrorManager &err, const QByteArray &jpeg,
             const QRect &rect, const JpegMarkers &markers, CutState &state)
{
    jpeg_mem_src(&src, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_save_markers(&src, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&src, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&src, TRUE);
    JpegLayout layout;
    layout.components = src.num_components;
    for (int ci = 0; ci < std::min(src.num_components, 4); ++ci) {
        layout.hSampling[ci] = src.comp_info[ci].h_samp_factor;
        layout.vSampling[ci] = src.comp_info[ci].v_samp_factor;
    }
    const QSize grid = jpegBlockGrid(layout);
    if (rect.isEmpty() || !QRect(0, 0, int(src.image_width), int(src.image_height)).contains(rect)
        || rect.x() % grid.width() != 0 || rect.y() % grid.height() != 0) {
        state.refusal = CutState::Refusal::OffGrid;
        return;
    }

    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&src);
    if (err.damage[0]) {
        state.refusal = CutState::Refusal::Damaged;
        return;
    }
    moveBlocksToOrigin(src, coefficients, rect, grid, state.line);

    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_width = JDIMENSION(rect.width());
    dst.image_height = JDIMENSION(rect.height());
    dst.write_JFIF_header = src.saw_JFIF_marker;
    dst.write_Adobe_marker = src.saw_Adobe_marker;
    dst.arith_code = src.arith_code;
    // The standard Huffman tables, as jpegtran writes by default: fitted ones would take twice the time.
    dst.restart_interval = src.restart_interval;
    if (src.progressive_mode)
        jpeg_simple_progression(&dst);
    jpeg_write_coefficients(&dst, coefficients);

    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&src, &profile, &profileLength) && profile) {
        state.icc = QByteArray(reinterpret_cast<const char *>(profile), int(profileLength));
        std::free(profile);
    }
    for (jpeg_saved_marker_ptr marker = src.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_COM)
            state.comments << QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length));
    jpeglib::writeMetadataSegments(dst, markers, state.icc, state.comments);

    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
}

} // namespace

bool cutJpegBlocks(const QByteArray &jpeg, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                   QString *error)
{
    jpeg_decompress_struct src{};
    jpeg_compress_struct dst{};
    ErrorManager err;
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&src), err);
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&dst), err);
    jpeg_create_decompress(&src);
    jpeg_create_compress(&dst);
    jpeglib::DeviceDestination dest;
    jpeglib::useDeviceDestination(dst, dest, device);
    CutState state;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&dst);
        jpeg_destroy_decompress(&src);
        *error = QString::fromLocal8Bit(err.message);
        return false;
    }
    cutWith(src, dst, err, jpeg, rect, markers, state);
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    if (state.refusal == CutState::Refusal::OffGrid) {
        *error = QCoreApplication::translate("trimora", "the part kept does not start on the JPEG's block grid");
        return false;
    }
    if (state.refusal == CutState::Refusal::Damaged) {
        *error = QCoreApplication::translate(
                     "trimora", "the source's coded data is damaged (%1): it cannot be cut without coding it again")
                     .arg(QString::fromLocal8Bit(err.damage));
        return false;
    }
    if (dest.failed) {
        *error = device->errorString();
        return false;
    }
    return true;
}

} // namespace trimora
