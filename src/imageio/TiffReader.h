#pragma once

#include "imageio/stream/Strips.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QFile;

namespace trimora {

/// What Qt's TIFF reader would get wrong, and how libtiff reads it instead.
struct TiffDecision
{
    enum class Reader { Qt, Libtiff, Refuse };
    Reader reader = Reader::Qt;
    /// For Refuse: what is not supported, for the user.
    QString why;
};

/// Stops libtiff printing its warnings and errors to standard error for the files it is given without handlers
/// of their own (Qt's TIFF reader among them): each picture's own report says what went wrong.
void quietLibtiff();

/// Looks at one page of a TIFF (the first unless told). Qt reads 1- and 8-bit pictures and 16-bit ones in strips of
/// interleaved samples right; separate colour planes, tiles and CMYK past 8 bits, and unusual bit depths go
/// through libtiff, which turns them into 8-bit RGBA. Samples libtiff cannot turn into colour (floating point,
/// 32-bit integers) are refused with a reason.
TiffDecision decideTiffReader(const QByteArray &tiff, int page = 0);

/// A page's size as libtiff reads it; an invalid size when it cannot.
QSize tiffPageSize(const QByteArray &tiff, int page = 0);

/// Whether a page (the first unless told) gives its resolution (both resolutions, in inches or centimetres), as Qt
/// takes it.
bool tiffStatesResolution(const QByteArray &tiff, int page = 0);

/// A page through libtiff, upright and as 8-bit RGBA; a null image and `error` set on failure.
QImage readTiffWithLibtiff(const QByteArray &tiff, QString *error, int page = 0);

/// How many pages (directories) the file holds, as libtiff counts them.
int tiffPageCount(const QByteArray &tiff);

/// How a page's samples are coded, for a result page to follow.
struct TiffCoding
{
    /// A TIFF Compression value; LZW when there is no source to follow.
    int compression = 5;
    /// For JPEG: the photometric interpretation (6, YCbCr, or 2, RGB), the YCbCr subsampling and the IJG quality
    /// whose tables the page's come nearest.
    int photometric = 6;
    int hSubsampling = 2;
    int vSubsampling = 2;
    int jpegQuality = 90;
};

TiffCoding tiffPageCoding(const QByteArray &tiff, int page);

/// A one-page TIFF of 8-bit grey or RGB samples in interleaved tiles (upright, not JPEG-coded) read a row of
/// tiles at a time from `file` (read from its start, never mapped), which must outlive it. The
/// bands come as the whole page's reader gives it (Grayscale8, RGB32), with its resolution and colour profile.
class TiffStripReader final : public StripSource
{
public:
    explicit TiffStripReader(QFile *file);
    ~TiffStripReader() override;
    TiffStripReader(const TiffStripReader &) = delete;
    TiffStripReader &operator=(const TiffStripReader &) = delete;

    /// Whether the page reads in strips; false for layouts left to the whole reader, and after damage.
    bool ok() const override;
    bool damaged() const override;

    QSize size() const override;
    QImage band(int rows) const override;
    bool read(QImage &band, int rows) override;
    int nextRow() const override;
    QString why() const override;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace trimora
