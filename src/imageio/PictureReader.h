#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "imageio/JpegCodec.h"
#include "imageio/MemoryBudget.h"
#include "imageio/Metadata.h"
#include "imageio/TiffReader.h"

#include <functional>
#include <optional>

namespace trimora {

class FormatHandler;

/// The largest picture that is read, in pixels (20000 x 20000).
inline constexpr qint64 MaxPicturePixels = 20000LL * 20000LL;

/// A source picture read into memory, with what its result needs to know about it.
struct SourcePicture
{
    enum class Status { Ok, NotAPicture, Unreadable, TooLarge };

    Status status = Status::Unreadable;
    /// Why the picture could not be read, for the user.
    QString message;
    /// The first frame or page, EXIF orientation applied; WMF rendered at its natural size.
    QImage image;
    /// The quality a JPEG source was saved with, estimated from its quantisation tables.
    std::optional<int> jpegQuality;
    /// How a JPEG source was coded (colour model, subsampling, tables, ICC profile), for its result.
    std::shared_ptr<const JpegLayout> jpegLayout;
    /// A CMYK JPEG's own samples (`image` holds them converted to RGB), turned upright with it.
    QImage jpegCmyk;
    /// EXIF, XMP and IPTC of a JPEG or PNG source, for its result.
    PictureMetadata metadata;
    /// Every entry of an icon with more than one, in its directory's order (`image` is the largest of them).
    QList<QImage> iconEntries;
    /// A cursor's hot spots: one for `image`, or one per entry of `iconEntries`. Empty for an icon.
    QList<QPoint> hotSpots;
    /// Bits per sample of a HEIF or JPEG XL source (8, 10, 12, 16), which its result keeps; the picture itself
    /// holds 16-bit samples when there are more than 8.
    int bitsPerSample = 8;
    /// For a WebP or JPEG XL source: whether it was stored losslessly.
    std::optional<bool> storedLossless;
    /// A TIFF source's coding (its first page's), for its result.
    std::optional<TiffCoding> tiffCoding;
    /// Frames of an animation (GIF, WebP) or pages of a TIFF; `image` is the first.
    int frames = 1;
    /// The file's bytes, kept when there is more than the first frame or page to read, and for a JPEG (its
    /// result may be cut from its coded blocks).
    QByteArray encoded;
    /// The handler of the picture's format, which callers ask what the picture has and which cuts its sequence;
    /// and that format's name, for messages.
    const FormatHandler *handler = nullptr;
    QByteArray format;
    /// The pixels were turned upright by the file's EXIF orientation.
    bool turnedUpright = false;
    /// That orientation (1 to 8; 1 when none was applied).
    int orientation = 1;
    /// The share of the process's memory budget this picture holds while it lives.
    MemoryBudget::Reservation memory;

    bool ok() const { return status == Status::Ok; }
};

/// Polled during long reads (a metafile rendered by its helper); true ends the read.
using StopFn = std::function<bool()>;

/// Reads a picture from its content, whatever its name: BMP, GIF, JPEG, PNG, ICO, TIFF, WMF and every
/// other format Qt reads.
SourcePicture readPicture(const QString &path, const StopFn &stop = {});

/// Reads a picture from bytes already in memory; `name` only serves the messages.
SourcePicture readPictureData(const QByteArray &data, const QString &name, const StopFn &stop = {});

/// Page `page` of a TIFF, read as a first page is (Qt's reader, or libtiff for what Qt gets wrong; damaged
/// data refused): upright, with its resolution. A null image and `why` set when it cannot be read.
QImage readTiffPage(const QByteArray &tiff, int page, QString *why);

/// Gives a picture that states no resolution (`stated` false; nothing when only its decoder could tell), or an
/// impossible one, 96 dpi, as every picture read gets.
void settleResolution(QImage &image, std::optional<bool> stated);

/// The message of a picture `name` that cannot be read, `why` saying why.
QString couldNotRead(const QString &name, const QString &why);

/// Turns a picture upright by an EXIF or TIFF orientation (1 to 8), as Qt does for the orientations it reads
/// itself; other values leave it as it is.
QImage turnUpright(QImage image, int orientation);

/// The EXIF orientation (1 to 8) a JPEG's APP1 segment gives, by the rule readPicture() applies.
std::optional<int> jpegOrientation(const QByteArray &jpeg);

/// The IJG quality (1-100) a JPEG was written with, estimated from its luminance quantisation table.
std::optional<int> estimateJpegQuality(const QByteArray &jpeg);

} // namespace trimora
