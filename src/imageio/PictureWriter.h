#pragma once

#include "imageio/JpegCodec.h"
#include "imageio/Metadata.h"
#include "imageio/TiffReader.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace trimora {

/// The formats results are written in.
enum class OutputFormat { Bmp, Jpeg, Gif, Png, Tiff, Ico, Cur, Webp, Heic, Avif, Jxl };

/// The result format for a source's extension (any letter case): jpg, jpeg, jpe, jfif -> JPEG; gif; png;
/// tif, tiff -> TIFF; ico; cur; webp; heic, heif, hif -> HEIC; avif; jxl; everything else (bmp, wmf and other readable
/// pictures) -> BMP.
OutputFormat outputFormatFor(const QString &extension);

/// The extension a result file gets, with its dot (".jpg", ".gif", ".png", ".tif", ".ico", ".cur", ".webp", ".heic",
/// ".avif", ".jxl", ".bmp").
QString outputExtension(OutputFormat format);

/// Where and how one source's result is written.
struct OutputPlan
{
    QString path;
    OutputFormat format = OutputFormat::Bmp;
};

/// The result of `sourcePath` in the output folder (as the user typed it, with or without a trailing
/// separator): its base name plus the extension of its format.
OutputPlan planOutput(const QString &sourcePath, const QString &outputFolder);

/// What writing one result came to.
struct WriteOutcome
{
    enum class Status { Written, AlreadyExists, Failed };

    Status status = Status::Failed;
    QString message;
    /// For Failed: the disk (or the user's quota) had no room left for the result.
    bool diskFull = false;

    bool written() const { return status == Status::Written; }
};

/// Options that shape the encoded result.
struct EncodeOptions
{
    /// The blank colour; BMP and JPEG results, which keep no transparency, are flattened over it.
    QRgb blank = 0xFFFFFFFF;
    /// The JPEG quality to write when there is no source layout to follow.
    int jpegQuality = 90;
    /// A JPEG source's coding, which its JPEG result follows; and a CMYK source's samples of the kept rectangle.
    std::shared_ptr<const JpegLayout> jpegLayout;
    QImage jpegCmyk;
    /// The source's EXIF, XMP and IPTC, written into JPEG and PNG results.
    PictureMetadata metadata;
    /// The source's pixels were turned upright by its EXIF orientation.
    bool turnedUpright = false;
    /// Every entry of an icon result, in the source's order (the picture passed is one of them); empty for one.
    QList<QImage> iconEntries;
    /// A cursor result's hot spots, one per entry (of `iconEntries`, or for the picture passed).
    QList<QPoint> hotSpots;
    /// A WebP or JPEG XL result is written losslessly (the source was); otherwise a WebP one at this quality
    /// and a JPEG XL one at visually lossless distance.
    bool storedLossless = true;
    int webpQuality = 90;
    /// A TIFF result's coding: the source's; LZW when it had none to follow.
    TiffCoding tiffCoding;
    /// HEIC and AVIF results are lossy, at this quality.
    int heifQuality = 90;
    /// The source's bits per sample, which HEIC, AVIF and JPEG XL results of 16-bit pictures are coded with.
    int bitsPerSample = 8;
};

/// Writes the result atomically. An existing file of that name is never replaced.
WriteOutcome writeResult(const QImage &image, const OutputPlan &plan, const EncodeOptions &options);

/// Puts a result's bytes into the file; false with the reason when they cannot be made.
using Encoder = std::function<bool(QIODevice *device, QString *error)>;

/// Writes a result made by `encoder` atomically, as writeResult does: the file appears whole or not at all,
/// and an existing file of that name is never replaced, even one that another program makes meanwhile (the
/// verdict is then AlreadyExists). On a full disk nothing is left behind and the outcome says how much room the
/// result needed.
WriteOutcome writeEncoded(const OutputPlan &plan, const Encoder &encoder);

/// How a finished temporary file gets its result name without replacing a file of that name: the first method
/// tried; each falls back on the next where the file system lacks it.
enum class CommitMethod {
    RenameNoReplace, ///< renameat2 with RENAME_NOREPLACE
    Link,            ///< link(2) to the result name, then the temporary name removed
    Placeholder,     ///< the name taken by an empty file made only where there is none, then renamed over
};
enum class CommitResult { Committed, Exists, Failed };

/// Gives the file `from` the name `to` unless a file (or link) of that name exists, in one step that no other
/// program can come between. `error` says why on Failed.
CommitResult commitWithoutReplacing(const QString &from, const QString &to, CommitMethod first, QString *error);

/// Encodes a GIF: an exact palette for up to 256 colours, otherwise 256 colours with ordered dithering.
/// Pixels under half opacity become the transparent colour.
bool encodeGif(const QImage &image, QIODevice *device, QString *error);

/// Encodes an icon of the given entries, in their order: up to 256 x 256 a 32-bit bitmap with its mask, larger a
/// PNG. With hot spots (one per entry), a cursor.
bool encodeIcon(const QList<QImage> &entries, const QList<QPoint> &hotSpots, QIODevice *device, QString *error);

/// Encodes a 32-bit BMP with an alpha channel (BITMAPV5HEADER, bit fields), as the BMP of a picture with
/// transparency; Qt writes BMPs without it.
bool encodeBmpWithAlpha(const QImage &image, QIODevice *device, QString *error);

} // namespace trimora
