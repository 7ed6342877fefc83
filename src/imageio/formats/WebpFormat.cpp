// WebP: Qt's reader (libwebp's demuxer underneath) parses the file once for its size, its frames and the first
// frame's pixels; one walk through the RIFF chunks finds the EXIF orientation. An animation is cut by
// WebpAnimation.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"
#include "imageio/WebpAnimation.h"

#include <QtEndian>

#include <cstring>

namespace trimora {

namespace {

class WebpHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "webp"; }

    bool sniff(const QByteArray &data) const override
    {
        return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP";
    }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        // The EXIF orientation is applied by the reader, by the same rule as for JPEG and PNG.
        auto qt = std::make_shared<QtReading>(data, "webp", false);
        probe.size = qt->reader().size();
        probe.frames = std::max(1, qt->reader().imageCount());
        probe.own = qt;
        const auto *b = reinterpret_cast<const uchar *>(data.constData());
        const qsizetype n = data.size();
        for (qsizetype pos = 12; pos + 8 <= n;) {
            const qint64 length = qFromLittleEndian<quint32>(b + pos + 4);
            if (length > n - pos - 8)
                break;
            if (std::memcmp(b + pos, "EXIF", 4) == 0) {
                probe.orientation = exifOrientation(b + pos + 8, qsizetype(length));
                break;
            }
            pos += 8 + qsizetype(length) + (length & 1);
        }
        return probe;
    }

    qint64 decodingCost(const PictureProbe &probe) const override
    {
        // Cutting an animation holds the first frame, another decoder's canvas and the encoder's frames: twice.
        return FormatHandler::decodingCost(probe) * (probe.frames > 1 ? 2 : 1);
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        const auto qt = std::any_cast<std::shared_ptr<QtReading>>(probe.own);
        QString why;
        picture.image = qt->read(&why);
        if (picture.image.isNull())
            return why;
        picture.metadata = PictureMetadata::read(probe.bytes);
        // RIFF....WEBP, then the first chunk: VP8L lossless, VP8 lossy, VP8X extended.
        picture.storedLossless = probe.bytes.indexOf("VP8L", 12) >= 0 && probe.bytes.indexOf("VP8 ", 12) < 0;
        return {};
    }

    Sequence sequence() const override { return Sequence::Animation; }
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Webp; }

    // Qt's WebP writer turns lossless at quality 100.
    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        return writeWithQt(image, "webp", options.storedLossless ? 100 : options.webpQuality, device, error);
    }

    bool readFrames(const SourcePicture &picture, const std::function<bool(int, const QImage &)> &each, QString *,
                    int *damagedAt) const override
    {
        return readFramesWithQt(picture, "webp", each, damagedAt);
    }

    bool cutAnimation(const SourcePicture &picture, const QRect &rect, QIODevice *device, QString *error,
                      bool *damagedSource) const override
    {
        return cropWebpAnimation(picture.encoded, rect, picture.storedLossless.value_or(true), 90, device, error,
                                 damagedSource);
    }
};

} // namespace

const FormatHandler &webpHandler()
{
    static const WebpHandler handler;
    return handler;
}

} // namespace trimora
