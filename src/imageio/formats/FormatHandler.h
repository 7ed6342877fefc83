#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <any>
#include <functional>
#include <optional>

class QIODevice;

namespace trimora {

struct SourcePicture;
struct EncodeOptions;
enum class OutputFormat;
using StopFn = std::function<bool()>;

/// What a picture holds, found by its handler from one parse of its headers, before any pixel is decoded. The
/// handler's decode takes it back, so nothing found here is looked for again.
struct PictureProbe
{
    /// The bytes to decode: the file's, or a repaired copy where a decoder would get the file wrong.
    QByteArray bytes;
    /// Set when the file only wraps a picture of another format (a BMP holding a JPEG): that picture is read.
    std::optional<QByteArray> wrapped;
    /// The first frame's or page's size; invalid when the headers do not tell it.
    QSize size;
    /// The largest frame, page or entry: the one the size limit and the memory reservation go by.
    QSize largest;
    /// Frames of an animation, pages of a document, or entries of an icon.
    int frames = 1;
    /// Bits per sample where the headers tell them.
    int bitsPerSample = 8;
    /// The file's own alpha channel, where its headers tell it.
    std::optional<bool> alpha;
    /// The EXIF orientation the pixels are stored in (1 to 8), when the handler leaves turning them to the reader.
    std::optional<int> orientation;
    /// Whether the file gives its resolution, as its decoder takes it; nothing when the bytes cannot tell.
    std::optional<bool> statesResolution;
    /// Why the bytes cannot be the picture (cut off, overrunning), found before decoding; empty when none.
    QString damage;
    /// The metadata blocks found in the same parse (a JPEG's EXIF, XMP and IPTC segments), for decode.
    QByteArray exif, xmp, iptc;
    /// What else the handler found and keeps for its own decode (an icon's directory, a PNG's colour key).
    std::any own;

    QSize limitSize() const { return largest.isValid() ? largest : size; }
};

/// One picture format: recognised by content, probed from one parse, decoded frame by frame (the reader
/// reserves the memory first), and, where the format is a sequence, cut as one. Callers ask the handler what
/// the picture has; they never compare format names.
class FormatHandler
{
public:
    /// How the frames of a sequence relate: an animation keeps one canvas, a document's pages stand alone.
    enum class Sequence { None, Animation, Pages, Entries };

    virtual ~FormatHandler() = default;

    /// The format's name ("jpeg", "png", "tiff", ...), as Qt's readers call it.
    virtual QByteArray name() const = 0;
    /// Whether the bytes are this format's, from their content alone.
    virtual bool sniff(const QByteArray &data) const = 0;
    /// Size, frames, depth, orientation, resolution and damage from one parse of the headers.
    virtual PictureProbe probe(const QByteArray &data) const = 0;
    /// What decoding takes at most at once, for the memory budget; 0 when it cannot be told beforehand.
    virtual qint64 decodingCost(const PictureProbe &probe) const;
    /// Decodes the first frame or page into `picture` (its pixels, and what its result needs of the format):
    /// the reason the picture cannot be read, for the user, or an empty string.
    virtual QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &stop) const = 0;
    /// Whether a failed decode reads "<name>: <why>" rather than "<name> could not be read: <why>."
    virtual bool explainsItself() const { return false; }

    virtual Sequence sequence() const { return Sequence::None; }
    /// The result format that keeps the source as it is (a sequence is cut as one only into it).
    virtual std::optional<OutputFormat> inKind() const = 0;
    /// Encodes `image` as a result of `format` (one of the formats this handler writes, see writerOf), keeping its
    /// depth, alpha, colour model and the metadata `options` carry; false with the reason.
    virtual bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                        QString *error) const;
    /// Every frame or page of a sequence in order, the first given as `picture.image`; false with the reason
    /// (`damagedAt`: the frame, from 1) when one cannot be read. `each` returns false to stop.
    virtual bool readFrames(const SourcePicture &picture, const std::function<bool(int, const QImage &)> &each,
                            QString *why, int *damagedAt) const;
    /// An animation cut to `rect` of its canvas, written in kind; false with the reason when the source is
    /// damaged (`damagedSource` set) or the result cannot be written.
    virtual bool cutAnimation(const SourcePicture &picture, const QRect &rect, QIODevice *device, QString *error,
                              bool *damagedSource) const;
    /// A document's pages, each trimmed by `trim` (index, page) and written in kind with its own coding; false
    /// with the reason when a page cannot be read (`damagedSource` set) or the result cannot be written.
    virtual bool cutPages(const SourcePicture &picture, const std::function<QImage(int, const QImage &)> &trim,
                          QIODevice *device, QString *error, bool *damagedSource) const;
};

/// The handler that writes results of `format`.
const FormatHandler &writerOf(OutputFormat format);

/// The handler whose format the bytes are, in the order the formats are told apart; null for none.
const FormatHandler *handlerFor(const QByteArray &data);

} // namespace trimora
