#include "JpegLossless.h"

#include <QCoreApplication>

#include "imageio/JpegLib.h"

#include <QBuffer>
#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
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

JBLOCKARRAY blockRow(jpeg_common_struct *cinfo, jvirt_barray_ptr array, int row, bool writable)
{
    return (*cinfo->mem->access_virt_barray)(cinfo, array, JDIMENSION(row), 1, writable ? TRUE : FALSE);
}

// Blocks of a component in one grid cell, across and down (a picture of one component has one block a cell).
QSize blocksPerCell(const jpeg_decompress_struct &src, const jpeg_component_info &component)
{
    return src.num_components == 1 ? QSize(1, 1) : QSize(component.h_samp_factor, component.v_samp_factor);
}

// The columns and rows of blocks a component's coefficient array holds: whole iMCUs.
QSize arrayBlocks(const jpeg_component_info &component)
{
    const auto roundUp = [](JDIMENSION n, int by) { return int((n + by - 1) / by * by); };
    return {roundUp(component.width_in_blocks, component.h_samp_factor),
            roundUp(component.height_in_blocks, component.v_samp_factor)};
}

// libjpeg-turbo keeps a virtual array whole in memory (it has no backing store), and access_virt_barray() then
// hands out the array's own table of row pointers: that table, or null where it does not hold every row.
JBLOCKARRAY wholeRowTable(jpeg_decompress_struct &src, jvirt_barray_ptr array, int rows)
{
    auto *common = reinterpret_cast<j_common_ptr>(&src);
    const JBLOCKARRAY table = (*src.mem->access_virt_barray)(common, array, 0, 1, FALSE);
    return (*src.mem->access_virt_barray)(common, array, JDIMENSION(rows - 1), 1, FALSE) == table + (rows - 1)
               ? table
               : nullptr;
}

// Moves the blocks of `rect` to the start of each component's coefficient arrays, row by row from the top, so
// that a picture of the rectangle's size reads them there. A block only ever moves up or left, onto one already
// copied.
// Where libjpeg holds every row in one table, the rows are moved by pointing its first entries at them, without
// copying a block.
void moveBlocksToOrigin(jpeg_decompress_struct &src, jvirt_barray_ptr *coefficients, const QRect &rect, QSize grid,
                        std::vector<JCOEF> &line)
{
    const int columns = (rect.width() + grid.width() - 1) / grid.width();
    const int rows = (rect.height() + grid.height() - 1) / grid.height();
    auto *common = reinterpret_cast<j_common_ptr>(&src);
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info &component = src.comp_info[ci];
        const QSize per = blocksPerCell(src, component);
        const int dx = rect.x() / grid.width() * per.width();
        const int dy = rect.y() / grid.height() * per.height();
        // The arrays hold whole iMCUs of the source; the rectangle's never reach past them.
        const QSize have = arrayBlocks(component);
        const int count = std::min(columns * per.width(), have.width() - dx);
        const int height = std::min(rows * per.height(), have.height() - dy);
        if ((dx == 0 && dy == 0) || count <= 0)
            continue;
        if (const JBLOCKARRAY table = wholeRowTable(src, coefficients[ci], have.height())) {
            for (int y = 0; y < height; ++y)
                table[y] = table[y + dy] + dx;
            continue;
        }
        line.resize(size_t(count) * DCTSIZE2);
        for (int y = 0; y < height; ++y) {
            std::memcpy(line.data(), blockRow(common, coefficients[ci], y + dy, false)[0] + dx,
                        line.size() * sizeof(JCOEF));
            std::memcpy(blockRow(common, coefficients[ci], y, true)[0], line.data(), line.size() * sizeof(JCOEF));
        }
    }
}

// The pixel values (0-255) a decoded component can take, lowest and highest.
struct Span
{
    int lo = 256;
    int hi = -1;

    void add(const Span &other)
    {
        lo = std::min(lo, other.lo);
        hi = std::max(hi, other.hi);
    }
};

// What the inverse DCT's output table makes of a value around the centre (libjpeg's range limit after the
// transform: masked to ten bits, so that only values within +-512 come out clamped).
int idctLimit(int v)
{
    const int index = v & 1023;
    return index < 128 ? 128 + index : index < 512 ? 255 : index < 896 ? 0 : index - 896;
}

// A component's quantisation table as weights of the largest pixel deviation each coefficient can cause, in
// 1/256 levels, rounded up: the DCT basis of (u, v) peaks at C(u)C(v)/4, with C(0) = 1/sqrt(2).
std::array<qint64, DCTSIZE2> deviationWeights(const UINT16 *quant)
{
    std::array<qint64, DCTSIZE2> weights{};
    for (int k = 1; k < DCTSIZE2; ++k)
        weights[k] =
            qint64(std::ceil(quant[k] * (k % DCTSIZE ? 1.0 : M_SQRT1_2) * (k / DCTSIZE ? 1.0 : M_SQRT1_2) * 64.0));
    return weights;
}

// Every value a block can decode to. A block without AC terms decodes to one value exactly, as libjpeg's
// integer transform rounds it; otherwise the DC level plus or minus the largest deviation the AC terms allow,
// with two levels for the transform's rounding. Beyond the range the output table clamps, nothing is proven.
Span blockSpan(const JCOEF *block, int dcQuant, const std::array<qint64, DCTSIZE2> &weights)
{
    const int dc = int(block[0]) * dcQuant;
    // Whether any AC term is set, the block read as words (most blocks of a margin have none).
    constexpr int Words = DCTSIZE2 * sizeof(JCOEF) / sizeof(quint64);
    const char *bytes = reinterpret_cast<const char *>(block);
    quint64 anyAc = 0;
    std::memcpy(&anyAc, bytes, sizeof(anyAc));
    const JCOEF noDc = 0;
    std::memcpy(&anyAc, &noDc, sizeof(noDc));
    for (int i = 1; i < Words; ++i) {
        quint64 word;
        std::memcpy(&word, bytes + i * sizeof(quint64), sizeof(word));
        anyAc |= word;
    }
    qint64 deviation = 0; // in 1/256 levels
    if (anyAc)
        for (int k = 1; k < DCTSIZE2; ++k)
            deviation += std::abs(int(block[k])) * weights[k];
    if (deviation == 0) {
        // Past +-512 the C transform's table wraps where the SIMD ones saturate: which one ran is unknown.
        const int level = (dc * 4 + 16) >> 5;
        if (level < -512 || level > 511)
            return {0, 255};
        const int value = idctLimit(level);
        return {value, value};
    }
    // dc / 8 levels, in 1/256 levels: dc * 32.
    const qint64 lo = (qint64(dc) * 32 - deviation) / 256 - 3;
    const qint64 hi = (qint64(dc) * 32 + deviation) / 256 + 3;
    if (lo < -512 || hi > 511)
        return {0, 255};
    const auto limit = [](qint64 v) { return int(std::clamp<qint64>(v + 128, 0, 255)); };
    return {limit(lo), limit(hi)};
}

// libjpeg's YCbCr to RGB conversion, with its own tables' rounding.
std::array<int, 3> yccToRgb(int y, int cb, int cr)
{
    constexpr int Bits = 16;
    constexpr qint64 Half = qint64(1) << (Bits - 1);
    const auto fix = [](double x) { return qint64(x * (1 << Bits) + 0.5); };
    const qint64 x = cr - 128;
    const qint64 z = cb - 128;
    const int r = int((fix(1.40200) * x + Half) >> Bits);
    const int b = int((fix(1.77200) * z + Half) >> Bits);
    const int g = int((-fix(0.34414) * z + Half - fix(0.71414) * x) >> Bits);
    return {std::clamp(y + r, 0, 255), std::clamp(y + g, 0, 255), std::clamp(y + b, 0, 255)};
}

// As cmykToRgb() shows decoded CMYK samples.
std::array<int, 3> cmykShown(std::array<int, 4> s, bool inverted)
{
    for (int &v : s)
        v = inverted ? v : 255 - v;
    return {(s[0] * s[3] + 127) / 255, (s[1] * s[3] + 127) / 255, (s[2] * s[3] + 127) / 255};
}

// The RGB decodeJpeg() gives for decoded component values of a picture in `space`.
std::array<int, 3> shownColour(J_COLOR_SPACE space, bool adobeInverted, const std::array<int, 4> &v)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return {v[0], v[0], v[0]};
    case JCS_RGB:
        return {v[0], v[1], v[2]};
    case JCS_CMYK:
        return cmykShown(v, adobeInverted);
    case JCS_YCCK: {
        const auto rgb = yccToRgb(v[0], v[1], v[2]);
        return cmykShown({255 - rgb[0], 255 - rgb[1], 255 - rgb[2], v[3]}, adobeInverted);
    }
    default:
        return yccToRgb(v[0], v[1], v[2]);
    }
}

} // namespace

struct JpegBlocks::State
{
    jpeg_decompress_struct src{};
    ErrorManager err;
    QByteArray jpeg;
    jvirt_barray_ptr *coefficients = nullptr;
    bool ok = false;
    bool written = false;
    QString error;
    QSize grid;
    QSize size;
    QSize cells;
    // The cells round a decoded band that its pixels depend on: one where a component is upsampled that way.
    QSize context{0, 0};
    qint64 proven = 0;
    qint64 decoded = 0;
    // What write() needs outside the jump buffer's reach.
    std::vector<JCOEF> line;
    QByteArray icc;
    QList<QByteArray> comments;
};

namespace {

QString damagedMessage(const char *damage)
{
    return QCoreApplication::translate("trimora",
                                       "the source's coded data is damaged (%1): it cannot be cut without coding it "
                                       "again")
        .arg(QString::fromLocal8Bit(damage));
}

bool modelHandled(J_COLOR_SPACE space, int components)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return components == 1;
    case JCS_RGB:
    case JCS_YCbCr:
        return components == 3;
    case JCS_CMYK:
    case JCS_YCCK:
        return components == 4;
    default:
        return false;
    }
}

// A progressive picture whose scans leave coefficients unsent is decoded with block smoothing: its pixels are
// not those of its blocks alone.
bool everyCoefficientSent(const jpeg_decompress_struct &src)
{
    if (!src.progressive_mode || !src.coef_bits)
        return true;
    for (int ci = 0; ci < src.num_components; ++ci)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (src.coef_bits[ci][k] != 0)
                return false;
    return true;
}

// Reads the header of a source to be cut, keeping the markers the result carries; gives its block grid.
QSize readCutHeader(jpeg_decompress_struct &src)
{
    jpeg_save_markers(&src, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&src, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&src, TRUE);
    JpegLayout layout;
    layout.components = src.num_components;
    for (int ci = 0; ci < std::min(src.num_components, 4); ++ci) {
        layout.hSampling[ci] = src.comp_info[ci].h_samp_factor;
        layout.vSampling[ci] = src.comp_info[ci].v_samp_factor;
    }
    return jpegBlockGrid(layout);
}

// Reads the header; kept out of the function that holds the jump buffer.
void readWith(JpegBlocks::State &s)
{
    jpeg_decompress_struct &src = s.src;
    jpeg_mem_src(&src, reinterpret_cast<const unsigned char *>(s.jpeg.constData()), (unsigned long)s.jpeg.size());
    s.grid = readCutHeader(src);
    for (int ci = 0; ci < src.num_components && src.num_components > 1; ++ci) {
        if (src.comp_info[ci].h_samp_factor * DCTSIZE < s.grid.width())
            s.context.setWidth(1);
        if (src.comp_info[ci].v_samp_factor * DCTSIZE < s.grid.height())
            s.context.setHeight(1);
    }
    s.size = QSize(int(src.image_width), int(src.image_height));
    s.cells = QSize((s.size.width() + s.grid.width() - 1) / s.grid.width(),
                    (s.size.height() + s.grid.height() - 1) / s.grid.height());
    s.ok = true;
}

// Reads the blocks; kept out of the function that holds the jump buffer.
void readBlocksWith(JpegBlocks::State &s)
{
    jpeg_decompress_struct &src = s.src;
    s.ok = false;
    s.coefficients = jpeg_read_coefficients(&src);
    if (s.err.damage[0]) {
        s.error = damagedMessage(s.err.damage);
        return;
    }
    // A component no scan ever named has no quantisation table to read its blocks with.
    bool everyTable = true;
    for (int ci = 0; ci < src.num_components; ++ci)
        everyTable = everyTable && src.comp_info[ci].quant_table;
    if (src.data_precision != 8 || !modelHandled(src.jpeg_color_space, src.num_components) || !everyCoefficientSent(src)
        || !everyTable) {
        s.error = QCoreApplication::translate("trimora", "its coding is one the block reader leaves to the decoder");
        return;
    }
    s.ok = true;
}

// Whether the coefficients all lie within +-1023, where baseline Huffman coding carries them (a DC term's
// difference to any other then fits in eleven bits). A damaged or hostile source can hold others, which
// libjpeg-turbo's SIMD encoder writes wrong without a word: a band of them would not decode as the source does.
bool codable(const JBLOCK *blocks, int count)
{
    const JCOEF *v = blocks[0];
    JCOEF lo = 0;
    JCOEF hi = 0;
    for (size_t i = 0; i < size_t(count) * DCTSIZE2; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    return lo >= -1023 && hi <= 1023;
}

// The band of grid cells `cells` coded as a JPEG of its own from the source's blocks: decoded, its pixels are
// the source's wherever the band holds a cell's neighbours (the chroma upsampling reaches one sample across).
// False, with nothing written, where the band's blocks are not codable().
bool encodeBandWith(JpegBlocks::State &s, jpeg_compress_struct &dst, const QRect &cells)
{
    jpeg_decompress_struct &src = s.src;
    jpeg_copy_critical_parameters(&src, &dst);
    const QRect pixels = QRect(cells.x() * s.grid.width(), cells.y() * s.grid.height(), cells.width() * s.grid.width(),
                               cells.height() * s.grid.height())
                         & QRect(QPoint(0, 0), s.size);
    dst.image_width = JDIMENSION(pixels.width());
    dst.image_height = JDIMENSION(pixels.height());
    dst.optimize_coding = FALSE;
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> arrays{};
    std::array<QSize, MAX_COMPONENTS> extent{};
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info &component = src.comp_info[ci];
        const QSize per = blocksPerCell(src, component);
        const auto roundUp = [](int n, int by) { return (n + by - 1) / by * by; };
        extent[ci] = QSize(roundUp(cells.width() * per.width(), component.h_samp_factor),
                           roundUp(cells.height() * per.height(), component.v_samp_factor));
        arrays[ci] = (*dst.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&dst), JPOOL_IMAGE, TRUE,
                                                     JDIMENSION(extent[ci].width()), JDIMENSION(extent[ci].height()),
                                                     JDIMENSION(component.v_samp_factor));
    }
    jpeg_write_coefficients(&dst, arrays.data());
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info &component = src.comp_info[ci];
        const QSize per = blocksPerCell(src, component);
        const QSize have = arrayBlocks(component);
        const int x0 = cells.x() * per.width();
        const int y0 = cells.y() * per.height();
        const int count = std::clamp(have.width() - x0, 0, extent[ci].width());
        for (int y = 0; y < extent[ci].height(); ++y) {
            JBLOCKROW to = blockRow(reinterpret_cast<j_common_ptr>(&dst), arrays[ci], y, true)[0];
            if (y0 + y < have.height() && count > 0) {
                std::memcpy(to,
                            blockRow(reinterpret_cast<j_common_ptr>(&src), s.coefficients[ci], y0 + y, false)[0] + x0,
                            size_t(count) * sizeof(JBLOCK));
                if (!codable(to, count))
                    return false;
            }
        }
    }
    jpeg_finish_compress(&dst);
    return true;
}

// Holds the band's jump buffer: the band coded into `device`, or false.
bool encodeBand(JpegBlocks::State &s, const QRect &cells, QIODevice *device)
{
    jpeg_compress_struct dst{};
    ErrorManager err;
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&dst), err);
    jpeg_create_compress(&dst);
    jpeglib::DeviceDestination dest;
    jpeglib::useDeviceDestination(dst, dest, device);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&dst);
        return false;
    }
    const bool coded = encodeBandWith(s, dst, cells);
    jpeg_destroy_compress(&dst);
    return coded && !dest.failed;
}

// Which grid cells hold only pixels provably within `threshold` of `blank`, worked out cell by cell when asked.
class BlankProof
{
public:
    BlankProof(JpegBlocks::State &s, QRgb blank, int threshold)
        : m_s(s),
          m_blank{qRed(blank), qGreen(blank), qBlue(blank)},
          m_threshold(threshold),
          m_columns(s.cells.width()),
          m_rows(s.cells.height()),
          m_spans(size_t(m_columns) * m_rows),
          m_spanKnown(m_spans.size(), 0),
          m_points(m_spans.size(), NotPoint),
          m_proof(m_spans.size(), -1)
    {
        const jpeg_decompress_struct &src = s.src;
        int maxH = 1;
        int maxV = 1;
        for (int ci = 0; ci < src.num_components; ++ci) {
            maxH = std::max(maxH, src.comp_info[ci].h_samp_factor);
            maxV = std::max(maxV, src.comp_info[ci].v_samp_factor);
            m_weights[ci] = deviationWeights(src.comp_info[ci].quant_table->quantval);
        }
        for (int ci = 0; ci < src.num_components; ++ci) {
            m_upsampled[ci] = src.num_components > 1
                              && (src.comp_info[ci].h_samp_factor < maxH || src.comp_info[ci].v_samp_factor < maxV);
            m_tables[ci] = wholeRowTable(s.src, s.coefficients[ci], arrayBlocks(src.comp_info[ci]).height());
            if (m_upsampled[ci])
                m_upsampledBytes |= quint64(0xff) << (8 * ci);
        }
    }

    // The cell may hold content: it is not proven blank.
    bool open(int x, int y)
    {
        char &proof = m_proof[size_t(y) * m_columns + x];
        if (proof < 0)
            proof = proven(x, y) ? 1 : 0;
        return proof == 0;
    }

    qint64 provenCount() const { return std::count(m_proof.begin(), m_proof.end(), 1); }

    // The cell is blank but perhaps for its line on side `far`: that line alone blends with the samples of the
    // cells beyond it, which are left out of the widening.
    bool blankButFor(int x, int y, Qt::Edge far)
    {
        return blankWithout(x, y,
                            far == Qt::LeftEdge    ? x - 1
                            : far == Qt::RightEdge ? x + 1
                                                   : -2,
                            far == Qt::TopEdge      ? y - 1
                            : far == Qt::BottomEdge ? y + 1
                                                    : -2);
    }

private:
    // Every value each component's own blocks in the cell decode to.
    const std::array<Span, 4> &spans(int x, int y)
    {
        const size_t i = size_t(y) * m_columns + x;
        if (m_spanKnown[i])
            return m_spans[i];
        m_spanKnown[i] = 1;
        jpeg_decompress_struct &src = m_s.src;
        for (int ci = 0; ci < src.num_components; ++ci) {
            const jpeg_component_info &component = src.comp_info[ci];
            const QSize per = blocksPerCell(src, component);
            const int dcQuant = component.quant_table->quantval[0];
            const int x0 = x * per.width();
            const int x1 = std::min(x0 + per.width(), int(component.width_in_blocks));
            const int y1 = std::min((y + 1) * per.height(), int(component.height_in_blocks));
            for (int by = y * per.height(); by < y1; ++by) {
                const JBLOCKROW row =
                    m_tables[ci] ? m_tables[ci][by]
                                 : blockRow(reinterpret_cast<j_common_ptr>(&src), m_s.coefficients[ci], by, false)[0];
                for (int bx = x0; bx < x1; ++bx)
                    m_spans[i][ci].add(blockSpan(row[bx], dcQuant, m_weights[ci]));
            }
        }
        quint64 point = 0;
        for (int ci = 0; ci < src.num_components && point != NotPoint; ++ci)
            point = m_spans[i][ci].lo == m_spans[i][ci].hi ? point | quint64(m_spans[i][ci].lo) << (8 * ci) : NotPoint;
        m_points[i] = point;
        // The cells are asked for a row below the one being proven; the next row's will be asked for soon.
        if (y + 1 < m_rows && !m_spanKnown[i + size_t(m_columns)])
            prefetchCell(x, y + 1);
        return m_spans[i];
    }

    // Brings the cell's blocks toward the cache ahead of their use: a margin's cells are read a few in each row,
    // too few for the processor to foresee.
    void prefetchCell(int x, int y) const
    {
#if defined(__GNUC__) || defined(__clang__)
        const jpeg_decompress_struct &src = m_s.src;
        for (int ci = 0; ci < src.num_components; ++ci) {
            if (!m_tables[ci])
                return;
            const jpeg_component_info &component = src.comp_info[ci];
            const QSize per = blocksPerCell(src, component);
            const int x0 = x * per.width();
            const int x1 = std::min(x0 + per.width(), int(component.width_in_blocks));
            const int y1 = std::min((y + 1) * per.height(), int(component.height_in_blocks));
            for (int by = y * per.height(); by < y1; ++by)
                for (int bx = x0; bx < x1; ++bx)
                    for (size_t offset = 0; offset < sizeof(JBLOCK); offset += 64)
                        __builtin_prefetch(reinterpret_cast<const char *>(m_tables[ci][by][bx]) + offset);
        }
#else
        Q_UNUSED(x);
        Q_UNUSED(y);
#endif
    }

    bool proven(int x, int y)
    {
        return blankWithout(x, y, -2, -2);
    }

    // Proven blank with the neighbours in column `skipX` and row `skipY` left out of the widening.
    bool blankWithout(int x, int y, int skipX, int skipY)
    {
        const int n = m_s.src.num_components;
        std::array<Span, 4> cell = spans(x, y);
        const quint64 point = m_points[size_t(y) * m_columns + x];
        // Most cells of a margin, and their neighbours, decode to one colour each: the same one.
        if (point != NotPoint) {
            bool same = true;
            forNeighbours(x, y, skipX, skipY, [&](int nx, int ny) {
                spans(nx, ny);
                same = same && ((m_points[size_t(ny) * m_columns + nx] ^ point) & (m_upsampledBytes | NotPoint)) == 0;
            });
            if (same) {
                if (point != m_lastPoint) {
                    m_lastPoint = point;
                    m_lastPointWithin = within(cell);
                }
                return m_lastPointWithin;
            }
        }
        // Widening only makes it harder: a cell that fails alone fails with its neighbours.
        if (!within(cell))
            return false;
        // An upsampled component's samples blend with their neighbours', which may lie in the next cell.
        bool widened = false;
        forNeighbours(x, y, skipX, skipY, [&](int nx, int ny) {
            const std::array<Span, 4> &other = spans(nx, ny);
            for (int ci = 0; ci < n; ++ci)
                if (m_upsampled[ci]) {
                    widened = widened || other[ci].lo < cell[ci].lo || other[ci].hi > cell[ci].hi;
                    cell[ci].add(other[ci]);
                }
        });
        return !widened || within(cell);
    }

    // Calls `f` for each of the cell's eight neighbours in the picture but those in column `skipX` and row
    // `skipY`; for none when no component is upsampled, as then none blends with the cell.
    template<typename F>
    void forNeighbours(int x, int y, int skipX, int skipY, const F &f)
    {
        if (!m_upsampledBytes)
            return;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_rows - 1); ++ny)
            for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_columns - 1); ++nx)
                if ((nx != x || ny != y) && nx != skipX && ny != skipY)
                    f(nx, ny);
    }

    // Every colour the component values in `cell` convert to lies within the threshold of the blank colour.
    bool within(const std::array<Span, 4> &cell) const
    {
        const jpeg_decompress_struct &src = m_s.src;
        const int n = src.num_components;
        bool point = true;
        for (int ci = 0; ci < n; ++ci)
            point = point && cell[ci].lo == cell[ci].hi;
        // The conversion to RGB rises or falls with each component, so its extremes lie at the corners.
        std::array<int, 3> lo{255, 255, 255};
        std::array<int, 3> hi{0, 0, 0};
        for (int corner = 0; corner < (point ? 1 : 1 << n); ++corner) {
            std::array<int, 4> v{};
            for (int ci = 0; ci < n; ++ci)
                v[ci] = corner & (1 << ci) ? cell[ci].hi : cell[ci].lo;
            const std::array<int, 3> rgb = shownColour(src.jpeg_color_space, src.saw_Adobe_marker, v);
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], rgb[c]);
                hi[c] = std::max(hi[c], rgb[c]);
            }
        }
        // A conversion's rounding away from a single point is given a level.
        const int slack = point ? 0 : 1;
        for (int c = 0; c < 3; ++c)
            if (lo[c] - slack < m_blank[c] - m_threshold || hi[c] + slack > m_blank[c] + m_threshold)
                return false;
        return true;
    }

    JpegBlocks::State &m_s;
    const std::array<int, 3> m_blank;
    const int m_threshold;
    const int m_columns;
    const int m_rows;
    std::array<std::array<qint64, DCTSIZE2>, 4> m_weights{};
    std::array<bool, 4> m_upsampled{};
    // Each component's rows, where libjpeg holds them all in one table.
    std::array<JBLOCKARRAY, 4> m_tables{};
    std::vector<std::array<Span, 4>> m_spans;
    std::vector<char> m_spanKnown;
    // Per cell, once its spans are known: the one value of each component's blocks, a byte each, or NotPoint.
    static constexpr quint64 NotPoint = quint64(1) << 63;
    std::vector<quint64> m_points;
    quint64 m_upsampledBytes = 0;
    quint64 m_lastPoint = NotPoint;
    bool m_lastPointWithin = false;
    std::vector<char> m_proof;
};

// The box of the cells that may hold content, found from the four sides inward as the pixel scan does, so that
// the cells inside the content are never looked at; empty when every cell is proven blank.
QRect openCells(BlankProof &proof, QSize cells)
{
    const int w = cells.width();
    const int h = cells.height();
    const auto rowOpen = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (proof.open(x, y))
                return true;
        return false;
    };
    int top = 0;
    while (top < h && !rowOpen(top))
        ++top;
    if (top == h)
        return {};
    int bottom = h - 1;
    while (!rowOpen(bottom))
        --bottom;
    int left = w;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < left; ++x)
            if (proof.open(x, y)) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (proof.open(x, y)) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

JpegBlocks::JpegBlocks(const QByteArray &jpeg)
    : d(std::make_unique<State>())
{
    d->jpeg = jpeg;
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&d->src), d->err);
    jpeg_create_decompress(&d->src);
    if (setjmp(d->err.jump)) {
        d->ok = false;
        d->error = QString::fromLocal8Bit(d->err.message);
        return;
    }
    readWith(*d);
}

bool JpegBlocks::readBlocks()
{
    if (!d->ok || d->coefficients)
        return d->ok;
    if (setjmp(d->err.jump)) {
        d->ok = false;
        d->error = QString::fromLocal8Bit(d->err.message);
        return false;
    }
    readBlocksWith(*d);
    return d->ok;
}

JpegBlocks::~JpegBlocks()
{
    jpeg_destroy_decompress(&d->src);
}

bool JpegBlocks::ok() const
{
    return d->ok;
}

QString JpegBlocks::error() const
{
    return d->error;
}

QSize JpegBlocks::size() const
{
    return d->size;
}

QSize JpegBlocks::grid() const
{
    return d->grid;
}

qint64 JpegBlocks::provenBlankCells() const
{
    return d->proven;
}

qint64 JpegBlocks::decodedPixels() const
{
    return d->decoded;
}

namespace {

// The line of `area` along its side `edge`.
QRect lineOn(const QRect &area, Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return QRect(area.left(), area.top(), area.width(), 1);
    case Qt::BottomEdge:
        return QRect(area.left(), area.bottom(), area.width(), 1);
    case Qt::LeftEdge:
        return QRect(area.left(), area.top(), 1, area.height());
    case Qt::RightEdge:
        break;
    }
    return QRect(area.right(), area.top(), 1, area.height());
}

Qt::Edge opposite(Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return Qt::BottomEdge;
    case Qt::BottomEdge:
        return Qt::TopEdge;
    case Qt::LeftEdge:
        return Qt::RightEdge;
    case Qt::RightEdge:
        break;
    }
    return Qt::LeftEdge;
}

// The work of findContent(), out of the function that holds the jump buffer. False when a band failed.
// The content's rectangle found from the proofs inward: bands along the border of the open cells are decoded, a
// row or column of cells at a time, until each side meets content.
class BorderSearch
{
public:
    BorderSearch(JpegBlocks::State &s, BlankProof &proof, const ContentFinder &contentOf)
        : m_s(s),
          m_proof(proof),
          m_contentOf(contentOf),
          m_picture(QPoint(0, 0), s.size),
          m_allCells(QPoint(0, 0), s.cells)
    {}

    // The content within the `open` cells; false when a band cannot be decoded.
    bool run(const QRect &open, std::optional<QRect> &content)
    {
        const QRect openPixels = pixelsOf(open);
        // Top and bottom: the first and last rows of cells that hold content, within the open columns.
        std::optional<QRect> first;
        int row = open.top();
        for (; row <= open.bottom() && !first; ++row)
            first = search(pixelsOf(QRect(open.left(), row, open.width(), 1)), Qt::BottomEdge);
        if (!first)
            return !m_failed;
        std::optional<QRect> last;
        for (int r = open.bottom(); r >= row - 1 && !last; --r)
            last = search(pixelsOf(QRect(open.left(), r, open.width(), 1))
                              & QRect(openPixels.left(), first->top(), openPixels.width(), m_picture.height()),
                          Qt::TopEdge);
        const int top = first->top();
        const int bottom = last ? last->bottom() : first->bottom();
        // Left and right: the first and last columns of cells that hold content, between the top and the bottom.
        const QRect rows(0, top, m_s.size.width(), bottom - top + 1);
        std::optional<QRect> leftmost;
        int column = open.left();
        for (; column <= open.right() && !leftmost; ++column)
            leftmost = search(pixelsOf(QRect(column, 0, 1, m_s.cells.height())) & rows, Qt::RightEdge);
        std::optional<QRect> rightmost;
        for (int c = open.right(); c >= column - 1 && !rightmost && leftmost; --c)
            rightmost = search(pixelsOf(QRect(c, 0, 1, m_s.cells.height())) & rows
                                   & QRect(leftmost->left(), 0, m_s.size.width(), m_s.size.height()),
                               Qt::LeftEdge);
        if (m_failed || !leftmost || !rightmost)
            return false;
        content = QRect(QPoint(leftmost->left(), top), QPoint(rightmost->right(), bottom));
        return true;
    }

private:
    QRect pixelsOf(const QRect &cells) const
    {
        const QSize grid = m_s.grid;
        return QRect(cells.x() * grid.width(), cells.y() * grid.height(), cells.width() * grid.width(),
                     cells.height() * grid.height())
               & m_picture;
    }

    QRect cellsOf(const QRect &area) const
    {
        const QSize grid = m_s.grid;
        return QRect(QPoint(area.left() / grid.width(), area.top() / grid.height()),
                     QPoint(area.right() / grid.width(), area.bottom() / grid.height()));
    }

    // A row or column of cells searched toward `far`, the picture's inside. Where every open cell there is proven
    // blank but for its line beside the cells beyond `far` (the only line that blends with them), only that line
    // is decoded. Otherwise only the side away from `far` is taken from what is found, so the cells at either end
    // that are proven blank, or blank but for that line, are left out of the band: content in the others lies as
    // far out as any of theirs. Should the others hold none, the line is searched after all.
    std::optional<QRect> search(const QRect &area, Qt::Edge far)
    {
        if (area.isEmpty())
            return std::nullopt;
        const QRect cells = cellsOf(area);
        QRect open;
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x)
                if (m_proof.open(x, y) && !m_proof.blankButFor(x, y, far))
                    open |= QRect(x, y, 1, 1);
        if (!open.isEmpty()) {
            const QRect part = area & pixelsOf(open);
            const std::optional<QRect> found = contentIn(part, far);
            if (found || part == area || m_failed)
                return found;
        }
        return contentIn(lineOn(area, far), opposite(far));
    }

    // The content within `area` (stored pixels), decoded with the cells of context round it. Without the context
    // on its `far` side only the band's last line there is decoded otherwise (the upsampler repeats the band's
    // last chroma line for the one beyond): that line is searched only when the rest holds no content, in a band
    // of its own that has the context beyond it but none on the other side.
    std::optional<QRect> contentIn(const QRect &area, std::optional<Qt::Edge> far)
    {
        if (m_failed || area.isEmpty())
            return std::nullopt;
        const int cx = m_s.context.width();
        const int cy = m_s.context.height();
        const QRect band = cellsOf(area).adjusted(far == Qt::LeftEdge ? 0 : -cx, far == Qt::TopEdge ? 0 : -cy,
                                                  far == Qt::RightEdge ? 0 : cx, far == Qt::BottomEdge ? 0 : cy)
                           & m_allCells;
        const QRect bandPixels = pixelsOf(band);
        const QRect trusted = trustedPart(area, band, bandPixels, far);
        const QImage pixels = decodeBand(band);
        if (pixels.isNull() || pixels.size() != bandPixels.size()) {
            m_failed = true;
            return std::nullopt;
        }
        std::optional<QRect> found;
        if (!trusted.isEmpty()) {
            const QRect local = trusted.translated(-bandPixels.topLeft());
            const QImage view(pixels.constScanLine(local.top()) + qsizetype(local.left()) * (pixels.depth() / 8),
                              local.width(), local.height(), pixels.bytesPerLine(), pixels.format());
            found = m_contentOf(view);
        }
        if (found)
            return found->translated(trusted.topLeft());
        // Only the line left out is still unknown: it is decoded with the context beyond it alone.
        return trusted == area ? std::nullopt : contentIn(lineOn(area, *far), opposite(*far));
    }

    // The part of `area` the band decodes as the whole picture does: all of it but, without context beyond its
    // `far` side, the line there.
    QRect trustedPart(const QRect &area, const QRect &band, const QRect &bandPixels, std::optional<Qt::Edge> far) const
    {
        QRect trusted = area;
        if (!far || !(far == Qt::LeftEdge || far == Qt::RightEdge ? m_s.context.width() : m_s.context.height()))
            return trusted;
        if (far == Qt::TopEdge && band.top() > 0 && area.top() == bandPixels.top())
            trusted.setTop(area.top() + 1);
        else if (far == Qt::BottomEdge && band.bottom() < m_allCells.bottom() && area.bottom() == bandPixels.bottom())
            trusted.setBottom(area.bottom() - 1);
        else if (far == Qt::LeftEdge && band.left() > 0 && area.left() == bandPixels.left())
            trusted.setLeft(area.left() + 1);
        else if (far == Qt::RightEdge && band.right() < m_allCells.right() && area.right() == bandPixels.right())
            trusted.setRight(area.right() - 1);
        return trusted;
    }

    // The band's pixels, as the decoder shows the whole picture's; null when it cannot be decoded.
    QImage decodeBand(const QRect &band)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        DecodedJpeg decoded;
        if (encodeBand(m_s, band, &buffer))
            decoded = decodeJpeg(bytes);
        const QImage pixels = decoded.cmyk.isNull() ? decoded.image : cmykToRgb(decoded.cmyk, m_s.src.saw_Adobe_marker);
        m_s.decoded += qint64(pixels.width()) * pixels.height();
        return pixels;
    }

    JpegBlocks::State &m_s;
    BlankProof &m_proof;
    const ContentFinder &m_contentOf;
    const QRect m_picture;
    const QRect m_allCells;
    bool m_failed = false;
};

bool findContentWith(JpegBlocks::State &s, QRgb blank, int threshold, const ContentFinder &contentOf,
                     std::optional<QRect> &content)
{
    BlankProof proof(s, blank, threshold);
    const QRect open = openCells(proof, s.cells);
    s.proven = proof.provenCount();
    s.decoded = 0;
    if (open.isEmpty())
        return true;
    return BorderSearch(s, proof, contentOf).run(open, content);
}

} // namespace

std::optional<QRect> JpegBlocks::findContent(QRgb blank, int threshold, const ContentFinder &contentOf)
{
    if (!d->ok || d->written || !d->coefficients)
        return std::nullopt;
    // Reading the source's blocks cannot fail once they are in memory; should it, it lands here.
    if (setjmp(d->err.jump)) {
        d->ok = false;
        d->error = QString::fromLocal8Bit(d->err.message);
        return std::nullopt;
    }
    std::optional<QRect> content;
    if (!findContentWith(*d, blank, threshold, contentOf, content)) {
        d->ok = false;
        d->error = QCoreApplication::translate("trimora", "a band of its blocks cannot be decoded");
        return std::nullopt;
    }
    return content;
}

namespace {

// Writes a picture of `size` from the source's blocks in `arrays` (each starting at the rectangle kept), with the
// source's coding and markers; `icc` and `comments` hold the source's, outside the jump buffer's reach.
void writeCutWith(jpeg_decompress_struct &src, jpeg_compress_struct &dst, QSize size, jvirt_barray_ptr *arrays,
                  const JpegMarkers &markers, QByteArray &icc, QList<QByteArray> &comments)
{
    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_width = JDIMENSION(size.width());
    dst.image_height = JDIMENSION(size.height());
    dst.write_JFIF_header = src.saw_JFIF_marker;
    dst.write_Adobe_marker = src.saw_Adobe_marker;
    dst.arith_code = src.arith_code;
    // The standard Huffman tables, as jpegtran writes by default: fitted ones would take twice the time.
    dst.restart_interval = src.restart_interval;
    if (src.progressive_mode)
        jpeg_simple_progression(&dst);
    jpeg_write_coefficients(&dst, arrays);

    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&src, &profile, &profileLength) && profile) {
        icc = QByteArray(reinterpret_cast<const char *>(profile), int(profileLength));
        std::free(profile);
    }
    for (jpeg_saved_marker_ptr marker = src.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_COM)
            comments << QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length));
    jpeglib::writeMetadataSegments(dst, markers, icc, comments);

    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
}

// Writes the cut; kept out of the function that holds the jump buffer.
void writeWith(JpegBlocks::State &s, jpeg_compress_struct &dst, const QRect &rect, const JpegMarkers &markers)
{
    moveBlocksToOrigin(s.src, s.coefficients, rect, s.grid, s.line);
    writeCutWith(s.src, dst, rect.size(), s.coefficients, markers, s.icc, s.comments);
}

// Whether `rect` can be cut from the blocks of a picture of `size` on `grid`; `error` says why not.
bool cutFits(const QRect &rect, QSize size, QSize grid, QString *error)
{
    if (rect.isEmpty() || !QRect(QPoint(0, 0), size).contains(rect) || rect.x() % grid.width() != 0
        || rect.y() % grid.height() != 0) {
        *error = QCoreApplication::translate("trimora", "the part kept does not start on the JPEG's block grid");
        return false;
    }
    return true;
}

} // namespace

bool JpegBlocks::write(const QRect &rect, const JpegMarkers &markers, QIODevice *device, QString *error)
{
    State &s = *d;
    if (!s.coefficients || s.written) {
        *error = s.written ? QStringLiteral("the blocks were already written") : s.error;
        return false;
    }
    if (s.err.damage[0]) {
        *error = damagedMessage(s.err.damage);
        return false;
    }
    if (!cutFits(rect, s.size, s.grid, error))
        return false;
    s.written = true;
    // The source's errors and the result's both jump back here.
    jpeg_compress_struct dst{};
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&dst), s.err);
    jpeg_create_compress(&dst);
    jpeglib::DeviceDestination dest;
    jpeglib::useDeviceDestination(dst, dest, device);
    if (setjmp(s.err.jump)) {
        jpeg_destroy_compress(&dst);
        *error = QString::fromLocal8Bit(s.err.message);
        return false;
    }
    writeWith(s, dst, rect, markers);
    jpeg_destroy_compress(&dst);
    if (dest.failed) {
        *error = device->errorString();
        return false;
    }
    return true;
}

bool cutJpegBlocks(const QByteArray &jpeg, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                   QString *error)
{
    JpegBlocks blocks(jpeg);
    blocks.readBlocks();
    return blocks.write(rect, markers, device, error);
}

namespace {

// A component's coefficients kept in a file while a picture too large to hold is cut. libjpeg reaches them
// through its memory manager's virtual arrays, which here hold a window of rows; a view
// shows another array's rows and columns from a corner on.
struct SpilledBlocks
{
    qint64 offset = 0; // of row 0 in the file
    int blocksPerRow = 0;
    int rows = 0;
    int windowRows = 0;
    std::vector<JCOEF> window; // DCTSIZE2 coefficients a block
    std::vector<JBLOCKROW> table;
    int first = 0;
    int held = 0;
    bool dirty = false;
    SpilledBlocks *base = nullptr;
    int dx = 0;
    int dy = 0;
};

struct Spill
{
    QTemporaryFile file;
    qint64 windowBytes = 0;
    qint64 end = 0;
    std::deque<SpilledBlocks> arrays; // addresses stay put as arrays are added
    void (*realize)(j_common_ptr) = nullptr;
};

Spill &spillOf(j_common_ptr cinfo)
{
    return *static_cast<Spill *>(cinfo->client_data);
}

jvirt_barray_ptr requestSpilled(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                JDIMENSION maxAccess)
{
    Spill &spill = spillOf(cinfo);
    SpilledBlocks &array = spill.arrays.emplace_back();
    array.offset = spill.end;
    array.blocksPerRow = int(blocksPerRow);
    array.rows = int(rows);
    const qint64 rowBytes = qint64(blocksPerRow) * qint64(sizeof(JBLOCK));
    array.windowRows =
        int(std::max<qint64>(maxAccess, std::min<qint64>(rows, spill.windowBytes / std::max<qint64>(1, rowBytes))));
    spill.end += rowBytes * rows;
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// The windows come with the first access; what else the library asked for is realised as it would be.
void realizeSpilled(j_common_ptr cinfo)
{
    (*spillOf(cinfo).realize)(cinfo);
}

// Writes the window back if it changed, then reads `count` rows from `start` on (rows never written are zero).
void moveWindow(j_common_ptr cinfo, QFile &file, SpilledBlocks &array, int start, int count)
{
    const qint64 rowBytes = qint64(array.blocksPerRow) * qint64(sizeof(JBLOCK));
    if (array.dirty && array.held > 0) {
        const qint64 bytes = array.held * rowBytes;
        if (!file.seek(array.offset + array.first * rowBytes)
            || file.write(reinterpret_cast<const char *>(array.window.data()), bytes) != bytes)
            ERREXIT(cinfo, JERR_TFILE_WRITE);
    }
    array.dirty = false;
    const int windowRows = std::max(array.windowRows, count);
    const size_t rowCoefficients = size_t(array.blocksPerRow) * DCTSIZE2;
    if (array.window.size() < size_t(windowRows) * rowCoefficients) {
        array.window.assign(size_t(windowRows) * rowCoefficients, 0);
        array.table.resize(size_t(windowRows));
        for (int i = 0; i < windowRows; ++i)
            array.table[size_t(i)] = reinterpret_cast<JBLOCKROW>(array.window.data() + size_t(i) * rowCoefficients);
    }
    array.first = start;
    array.held = std::min(windowRows, array.rows - start);
    const qint64 bytes = array.held * rowBytes;
    char *into = reinterpret_cast<char *>(array.window.data());
    const qint64 got = file.seek(array.offset + start * rowBytes) ? file.read(into, bytes) : 0;
    if (got < 0)
        ERREXIT(cinfo, JERR_TFILE_READ);
    std::memset(into + got, 0, size_t(bytes - got));
}

JBLOCKARRAY accessSpilled(j_common_ptr cinfo, jvirt_barray_ptr pointer, JDIMENSION start, JDIMENSION count,
                          boolean writable)
{
    SpilledBlocks &array = *reinterpret_cast<SpilledBlocks *>(pointer);
    if (array.base) {
        const JBLOCKARRAY rows = accessSpilled(cinfo, reinterpret_cast<jvirt_barray_ptr>(array.base),
                                               start + JDIMENSION(array.dy), count, writable);
        array.table.resize(count);
        for (JDIMENSION i = 0; i < count; ++i)
            array.table[i] = rows[i] + array.dx;
        return array.table.data();
    }
    if (qint64(start) + count > array.rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (int(start) < array.first || int(start + count) > array.first + array.held)
        moveWindow(cinfo, spillOf(cinfo).file, array, int(start), int(count));
    array.dirty = array.dirty || writable;
    return array.table.data() + (int(start) - array.first);
}

// Makes `cinfo` keep its coefficient arrays in `spill`.
void spillArrays(jpeg_common_struct *cinfo, Spill &spill)
{
    cinfo->client_data = &spill;
    spill.realize = cinfo->mem->realize_virt_arrays;
    cinfo->mem->request_virt_barray = requestSpilled;
    cinfo->mem->realize_virt_arrays = realizeSpilled;
    cinfo->mem->access_virt_barray = accessSpilled;
}

struct SpilledCut
{
    jpeg_decompress_struct src{};
    jpeg_compress_struct dst{};
    ErrorManager err;
    jpeglib::DeviceSource source;
    jpeglib::DeviceDestination dest;
    Spill spill;
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> views{};
    QByteArray icc;
    QList<QByteArray> comments;
    QString error;
};

// Reads the blocks into the file and writes those of `rect`; false, with the reason, for a rectangle off the
// grid or damaged coded data (nothing written then). Kept out of the function that holds the jump buffer.
bool cutSpilledWith(SpilledCut &c, const QRect &rect, const JpegMarkers &markers)
{
    jpeg_decompress_struct &src = c.src;
    const QSize grid = readCutHeader(src);
    if (!cutFits(rect, QSize(int(src.image_width), int(src.image_height)), grid, &c.error))
        return false;
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&src);
    if (c.err.damage[0]) {
        c.error = damagedMessage(c.err.damage);
        return false;
    }
    for (int ci = 0; ci < src.num_components; ++ci) {
        const QSize per = blocksPerCell(src, src.comp_info[ci]);
        SpilledBlocks &view = c.spill.arrays.emplace_back();
        view.base = reinterpret_cast<SpilledBlocks *>(coefficients[ci]);
        view.dx = rect.x() / grid.width() * per.width();
        view.dy = rect.y() / grid.height() * per.height();
        c.views[size_t(ci)] = reinterpret_cast<jvirt_barray_ptr>(&view);
    }
    writeCutWith(src, c.dst, rect.size(), c.views.data(), markers, c.icc, c.comments);
    return true;
}

} // namespace

bool cutJpegBlocksSpilled(QIODevice *source, const QRect &rect, const JpegMarkers &markers, QIODevice *device,
                          const QString &spillFolder, qint64 windowBytes, QString *error)
{
    SpilledCut c;
    c.spill.windowBytes = windowBytes;
    c.spill.file.setFileTemplate(QDir(spillFolder).filePath(QStringLiteral(".trimora-blocks-XXXXXX")));
    if (!c.spill.file.open()) {
        *error = c.spill.file.errorString();
        return false;
    }
    // The source's errors and the result's both jump back here.
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&c.src), c.err);
    jpeg_create_decompress(&c.src);
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&c.dst), c.err);
    jpeg_create_compress(&c.dst);
    jpeglib::useDeviceSource(c.src, c.source, source);
    jpeglib::useDeviceDestination(c.dst, c.dest, device);
    spillArrays(reinterpret_cast<jpeg_common_struct *>(&c.src), c.spill);
    spillArrays(reinterpret_cast<jpeg_common_struct *>(&c.dst), c.spill);
    bool cut = false;
    if (setjmp(c.err.jump)) {
        c.error = QString::fromLocal8Bit(c.err.message);
        cut = false;
    } else {
        cut = cutSpilledWith(c, rect, markers);
    }
    jpeg_destroy_compress(&c.dst);
    jpeg_destroy_decompress(&c.src);
    if (cut && c.dest.failed) {
        c.error = device->errorString();
        cut = false;
    }
    if (!cut)
        *error = c.error;
    return cut;
}

} // namespace trimora
