#pragma once

#include "imageio/stream/Strips.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include "imageio/Metadata.h"
#include "imageio/TiffReader.h"

#include <memory>

class QFile;
class QIODevice;

namespace trimora {

/// Writes a TIFF of many pages with libtiff, one page at a time, each in the layout its pixels have (1-bit,
/// grey, palette, RGB, RGBA; 8 or 16 bits a sample), its own resolution and, where the layout allows it, the
/// compression its source page had.
class TiffPageWriter
{
public:
    TiffPageWriter();
    ~TiffPageWriter();
    TiffPageWriter(const TiffPageWriter &) = delete;
    TiffPageWriter &operator=(const TiffPageWriter &) = delete;

    /// Adds a page, coded as its source page was (`coding`: its compression, and a JPEG page's colour model,
    /// subsampling and quality); a compression the page cannot be written with (CCITT for colour, JPEG for a
    /// palette) becomes LZW. `metadata` (for the first page) gives the XMP packet, the IPTC records and the text
    /// entries of the first directory.
    bool addPage(const QImage &page, const TiffCoding &coding, QString *error,
                 const PictureMetadata *metadata = nullptr);

    /// Ends the file and writes it to `device`.
    bool finish(QIODevice *device, QString *error);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

/// One page written row by row with libtiff straight into `file` (open for reading and writing, empty), as
/// TiffPageWriter writes a page of `like`'s format, resolution and colour profile (same fields and coding) but of
/// `size`; BigTIFF with `big` (for a result past 4 GB). The rows come in bands of `like`'s format.
class TiffStripWriter final : public StripSink
{
public:
    TiffStripWriter(QFile *file, const QImage &like, QSize size, const TiffCoding &coding,
                    const PictureMetadata *metadata, bool big);
    ~TiffStripWriter() override;
    TiffStripWriter(const TiffStripWriter &) = delete;
    TiffStripWriter &operator=(const TiffStripWriter &) = delete;

    bool write(const QImage &band, QString *error) override;
    bool finish(QString *error) override;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace trimora
