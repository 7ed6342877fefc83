#pragma once

#include "imageio/stream/Strips.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class QIODevice;

namespace trimora {

/// Encodes `image` as a PNG: each row's filter chosen by the smallest sum of its filtered bytes, the rows
/// compressed by libdeflate. The pixel layout follows Qt's PNG writer (colour, colour with alpha, grey, 16-bit,
/// palettes of 1, 2, 4 or 8 bits with their transparency), so the same pixels read back; the colour profile
/// (iCCP), resolution (pHYs) and text entries (tEXt, or iTXt beyond Latin-1) travel with them. Text entries
/// whose key a PNG cannot carry are left out.
bool encodePng(const QImage &image, QIODevice *device, QString *error);

/// What reading a PNG with libdeflate came to.
struct DecodedPng
{
    enum class Status {
        Decoded,    ///< `image` holds the picture
        NotHandled, ///< a layout or chunk left to Qt's reader (interlaced, transparency, colour chunks, ...)
        Damaged,    ///< refused: `why` says what is wrong
    };
    Status status = Status::NotHandled;
    QImage image;
    QString why;
};

/// Reads a non-interlaced PNG of 8 or 16 bits without transparency or colour chunks: every chunk's CRC checked,
/// the joined IDAT data inflated by libdeflate (its adler32 checked) into exactly the picture's size, and the
/// rows unfiltered. The picture comes out as Qt's reader gives it (RGB32, ARGB32, Grayscale8, Grayscale16,
/// RGBX64, RGBA64, Indexed8), with its resolution (pHYs) and text (tEXt, zTXt, iTXt). Any other PNG is left to
/// Qt's reader.
DecodedPng decodePng(const QByteArray &png);

/// A PNG read row by row from a file, one band in memory at a time: the layouts decodePng() reads itself but
/// palettes (grey and colour, with or without alpha, 8 or 16 bits, not interlaced), with no size limit of its
/// own. The bands come as decodePng() gives the whole picture. Chunks and rows are checked as decodePng() checks
/// them, with the same reasons.
class PngStripReader final : public StripSource
{
public:
    /// Reads the chunks up to the picture data from `device`, from its current position.
    explicit PngStripReader(QIODevice *device);
    ~PngStripReader() override;
    PngStripReader(const PngStripReader &) = delete;
    PngStripReader &operator=(const PngStripReader &) = delete;

    /// Whether the rows can be read in strips: false for damage found in the chunks before the data (damaged()
    /// then, with why()), and for a PNG this reader leaves to the whole picture's reader.
    bool ok() const override;
    bool damaged() const override;
    /// The EXIF orientation an eXIf chunk before the data gives (1 when none).
    int orientation() const;
    /// Whether a pHYs chunk before the data gives the resolution, as the whole picture's probe takes it.
    bool statesResolution() const;
    /// After the last row: checks the rest of the compressed data and reads the chunks after it up to IEND
    /// (text may follow the data). False as ok() is.
    bool readToEnd();
    bool finish() override { return readToEnd(); }
    /// The signature, IHDR, every ancillary chunk read so far but the data, and IEND: the metadata's source.
    QByteArray metadataChunks() const;

    QSize size() const override;
    QImage band(int rows) const override;
    bool read(QImage &band, int rows) override;
    int nextRow() const override;
    QString why() const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

/// A PNG written row by row as encodePng() writes a whole picture in the bands' format (same layout, filters
/// chosen the same way), the data compressed by zlib as it comes.
class PngStripWriter final : public StripSink
{
public:
    /// The chunks before the data for a picture of `size` in the format, profile, resolution and text of
    /// `like`, followed by IEND: metadata may be put into them before they are handed to start().
    static QByteArray header(const QImage &like, QSize size);

    PngStripWriter(QIODevice *device, const QImage &like, QSize size);
    ~PngStripWriter() override;
    PngStripWriter(const PngStripWriter &) = delete;
    PngStripWriter &operator=(const PngStripWriter &) = delete;

    /// Writes `header` (see header()) without its IEND; before any band.
    bool start(const QByteArray &header, QString *error);
    bool write(const QImage &band, QString *error) override;
    bool finish(QString *error) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace trimora
