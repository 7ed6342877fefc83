#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;

namespace trimora {

class FormatHandler;
struct SourcePicture;

/// The handlers, one per format, in the order formats are told apart (the last takes whatever Qt reads).
const FormatHandler &wmfHandler();
const FormatHandler &iconHandler();
const FormatHandler &heifHandler();
const FormatHandler &jxlHandler();
const FormatHandler &bmpHandler();
const FormatHandler &jpegHandler();
const FormatHandler &pngHandler();
const FormatHandler &gifHandler();
const FormatHandler &tiffHandler();
const FormatHandler &webpHandler();
const FormatHandler &qtHandler();

/// What decoding a picture of `size` takes at most at once: the decoded pixels and the copy a result may need.
qint64 decodingCostOf(QSize size);

/// The orientation (1 to 8) an EXIF block gives, from its TIFF header on (a JPEG's "Exif\0\0" before it is passed
/// over), whatever integer type the tag is written with: Qt takes only SHORT, while cameras and editors also
/// write LONG and SLONG.
std::optional<int> exifOrientation(const uchar *block, qsizetype size);

/// "the file ends before the picture does"
QString endsEarly();
/// "damaged picture data"
QString damagedData();

/// Qt's reader over bytes in memory, kept with its buffer: one parse for size, frame count and pixels.
class QtReading
{
public:
    QtReading(const QByteArray &bytes, const QByteArray &format, bool autoTransform);
    ~QtReading();
    QImageReader &reader() { return *m_reader; }
    /// The first picture; a null one and `why` (the reader's reason, or "damaged picture data") on failure.
    QImage read(QString *why);

private:
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_reader;
};

/// Encodes `image` with Qt's writer for `format` at `quality` (-1: the writer's default); false with the reason,
/// never "Unknown error".
bool writeWithQt(const QImage &image, const QByteArray &format, int quality, QIODevice *device, QString *error);

/// A picture its own library decoded upright (HEIF, JPEG XL), with its bit depth and its metadata blocks.
void takeUpright(SourcePicture &picture, QImage image, int bits, const QByteArray &exif, const QByteArray &xmp);

/// Every frame of an animation through Qt's reader for `format`, the first given as `picture.image`; false
/// with `damagedAt` (from 1) set when one cannot be read.
bool readFramesWithQt(const SourcePicture &picture, const QByteArray &format,
                      const std::function<bool(int, const QImage &)> &each, int *damagedAt);

} // namespace trimora
