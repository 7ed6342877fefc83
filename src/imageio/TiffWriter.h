#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "imageio/Metadata.h"
#include "imageio/TiffReader.h"

#include <memory>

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

} // namespace trimora
