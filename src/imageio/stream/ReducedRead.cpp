#include "ReducedRead.h"

#include "imageio/JpegCodec.h"
#include "imageio/JpegLib.h"
#include "imageio/MemoryBudget.h"
#include "imageio/PictureReader.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffReader.h"
#include "imageio/formats/FormatSupport.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace trimora {

namespace {

using jpeglib::Rgb32Space;

// How many bytes of rows a strip reader hands over at a time.
constexpr qsizetype BandBytes = 4 << 20;

// Every how many rows and columns a picture of `size` is sampled so that no side passes `maxSide`.
int stepFor(QSize size, int maxSide)
{
    const qint64 longer = std::max(size.width(), size.height());
    return int(std::max<qint64>(1, (longer + maxSide - 1) / std::max(1, maxSide)));
}

// Keeps, of the rows handed to it in order, the pixel at the middle of every step x step cell (the last cell's
// last row or column when the cell is cut short by the picture's edge).
class Thinner
{
public:
    void start(QSize size, int step, const QImage &like)
    {
        m_size = size;
        m_step = step;
        m_bytes = like.depth() / 8;
        m_image = QImage((size.width() + step - 1) / step, (size.height() + step - 1) / step, like.format());
        if (m_image.isNull())
            return;
        m_image.setColorTable(like.colorTable());
        m_image.setColorSpace(like.colorSpace());
        // The resolution of the cells, so that the reduced picture stands for the same area.
        m_image.setDotsPerMeterX(like.dotsPerMeterX() / step);
        m_image.setDotsPerMeterY(like.dotsPerMeterY() / step);
    }

    bool ok() const { return !m_image.isNull(); }

    // Row `row` of the picture, in the format of `like`.
    void row(const uchar *line, int row)
    {
        const int cell = row / m_step;
        if (row != sampled(cell, m_size.height()))
            return;
        uchar *to = m_image.scanLine(cell);
        for (int column = 0; column < m_image.width(); ++column)
            std::memcpy(to + qsizetype(column) * m_bytes, line + qsizetype(sampled(column, m_size.width())) * m_bytes,
                        size_t(m_bytes));
    }

    QImage take() { return std::move(m_image); }

private:
    int sampled(int cell, int extent) const { return std::min(cell * m_step + m_step / 2, extent - 1); }

    QSize m_size;
    int m_step = 1;
    int m_bytes = 4;
    QImage m_image;
};

ReducedPicture failed(ReducedPicture::Status status, const QString &why = {})
{
    ReducedPicture picture;
    picture.status = status;
    picture.why = why;
    return picture;
}

// The rows of a strip reader, a band at a time.
ReducedPicture thinStrips(StripSource &reader, int maxSide, int orientation, const std::function<bool()> &stop)
{
    const QSize size = reader.size();
    QImage band = reader.band(1);
    if (band.isNull())
        return failed(ReducedPicture::Status::NotHandled);
    band = reader.band(int(std::clamp<qint64>(BandBytes / band.bytesPerLine(), 1, size.height())));
    ReducedPicture picture;
    picture.step = stepFor(size, maxSide);
    Thinner thin;
    thin.start(size, picture.step, band);
    if (band.isNull() || !thin.ok())
        return failed(ReducedPicture::Status::NotHandled);
    while (reader.nextRow() < size.height()) {
        if (stop && stop())
            return failed(ReducedPicture::Status::Stopped);
        const int first = reader.nextRow();
        const int rows = std::min(band.height(), size.height() - first);
        if (!reader.read(band, rows))
            return failed(ReducedPicture::Status::Damaged, reader.why().isEmpty() ? endsEarly() : reader.why());
        for (int y = 0; y < rows; ++y)
            thin.row(band.constScanLine(y), first + y);
    }
    picture.status = ReducedPicture::Status::Read;
    picture.image = turnUpright(thin.take(), orientation);
    const bool sidesSwap = orientation >= 5 && orientation <= 8;
    picture.sourceSize = sidesSwap ? size.transposed() : size;
    return picture;
}

// What the JPEG decoding makes, kept outside the function that holds the jump buffer so that it is destroyed
// whichever way the decoding ends.
struct JpegWork
{
    QImage row;
    Thinner thin;
    QSize stored;
    int step = 1;
    int orientation = 1;
    bool cmyk = false;
    bool adobeInverted = false;
    bool stopped = false;
    QByteArray icc;
    QByteArray header; // the file's bytes up to the picture's data
    MemoryBudget::Reservation memory;
};

// The work between setjmp and the end of decoding (see decodeWith() in JpegCodec).
void decodeReduced(jpeg_decompress_struct &cinfo, int maxSide, const std::function<bool()> &stop, JpegWork &work)
{
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&cinfo, TRUE);
    reinterpret_cast<jpeglib::DeviceSource *>(cinfo.src)->recorded = nullptr;
    work.stored = QSize(int(cinfo.image_width), int(cinfo.image_height));
    // The orientation by the whole read's own rule, from the bytes up to the picture's data: libjpeg and the whole
    // read's walk through the segments may part ways over stray bytes between them.
    work.orientation = jpegOrientation(work.header).value_or(1);
    work.header.clear();
    work.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    work.adobeInverted = cinfo.saw_Adobe_marker;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = work.cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : Rgb32Space;
    cinfo.dct_method = JDCT_ISLOW;
    // libjpeg's scaled decoding does most of the reduction, averaging as it goes: the smallest scale that keeps
    // more than half the side asked for. Thinning does the rest.
    const int longer = std::max(work.stored.width(), work.stored.height());
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    while (cinfo.scale_denom > 1 && (longer + int(cinfo.scale_denom) - 1) / int(cinfo.scale_denom) <= maxSide / 2)
        cinfo.scale_denom /= 2;
    if (cinfo.progressive_mode) {
        // Every coefficient of a progressive picture is held until its last scan: paid for like a whole read.
        qint64 coefficients = 0;
        for (int i = 0; i < cinfo.num_components; ++i)
            coefficients += qint64(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks * 64;
        work.memory = MemoryBudget::process().reserve(coefficients * qint64(sizeof(JCOEF)), stop);
        if (!work.memory) {
            work.stopped = true;
            return;
        }
    }
    jpeg_start_decompress(&cinfo);
    const QSize decoded(int(cinfo.output_width), int(cinfo.output_height));
    work.step = stepFor(decoded, maxSide);
    work.row = QImage(decoded.width(), 1,
                      work.cmyk ? QImage::Format_RGBA8888
                      : grey    ? QImage::Format_Grayscale8
                                : QImage::Format_RGB32);
    work.thin.start(decoded, work.step, work.row);
    if (work.row.isNull() || !work.thin.ok()) {
        cinfo.err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        work.icc = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
        std::free(icc);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        if (stop && cinfo.output_scanline % 64 == 0 && stop()) {
            work.stopped = true;
            jpeg_abort_decompress(&cinfo);
            return;
        }
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = work.row.scanLine(0);
        jpeg_read_scanlines(&cinfo, &row, 1);
        work.thin.row(work.row.constScanLine(0), y);
    }
    jpeg_finish_decompress(&cinfo);
}

ReducedPicture readJpegReduced(QFile &file, int maxSide, const std::function<bool()> &stop)
{
    JpegWork work;
    jpeg_decompress_struct cinfo{};
    jpeglib::ErrorManager err;
    jpeglib::useErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), err);
    jpeg_create_decompress(&cinfo);
    jpeglib::DeviceSource source;
    jpeglib::useDeviceSource(cinfo, source, &file);
    source.recorded = &work.header;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return failed(ReducedPicture::Status::Damaged, QString::fromLocal8Bit(err.message));
    }
    decodeReduced(cinfo, maxSide, stop, work);
    jpeg_destroy_decompress(&cinfo);
    if (work.stopped)
        return failed(ReducedPicture::Status::Stopped);
    // Cut short: the source made up an end marker; the whole read refuses such a file.
    if (err.endOfFile)
        return failed(ReducedPicture::Status::Damaged, endsEarly());
    ReducedPicture picture;
    picture.status = ReducedPicture::Status::Read;
    picture.step = work.step;
    QImage image = work.thin.take();
    // As the whole read gives them: CMYK converted to what a viewer shows, other pictures in their profile.
    if (work.cmyk)
        image = cmykToRgb(image, work.adobeInverted);
    else if (!work.icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(work.icc));
    picture.image = turnUpright(std::move(image), work.orientation);
    const bool sidesSwap = work.orientation >= 5 && work.orientation <= 8;
    picture.sourceSize = sidesSwap ? work.stored.transposed() : work.stored;
    return picture;
}

bool isTiffSignature(const QByteArray &head)
{
    return head.startsWith("II\x2A\x00") || head.startsWith("MM\x00\x2A") || head.startsWith("II\x2B\x00")
           || head.startsWith("MM\x00\x2B");
}

// A strip reader's verdict on a file it cannot read: damage, or a layout left to the whole read.
ReducedPicture refusedBy(const StripSource &reader)
{
    return reader.damaged() ? failed(ReducedPicture::Status::Damaged, reader.why())
                            : failed(ReducedPicture::Status::NotHandled);
}

} // namespace

ReducedPicture readReduced(const QString &path, int maxSide, const std::function<bool()> &stop)
{
    // Never a pipe or a folder: what is read from a pipe is gone for the whole read.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return failed(ReducedPicture::Status::NotHandled);
    const QByteArray head = file.peek(8);
    if (head.startsWith("\xFF\xD8\xFF"))
        return readJpegReduced(file, maxSide, stop);
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        PngStripReader reader(&file);
        return reader.ok() ? thinStrips(reader, maxSide, reader.orientation(), stop) : refusedBy(reader);
    }
    if (isTiffSignature(head)) {
        TiffStripReader reader(&file);
        return reader.ok() ? thinStrips(reader, maxSide, 1, stop) : refusedBy(reader);
    }
    return failed(ReducedPicture::Status::NotHandled);
}

} // namespace trimora
