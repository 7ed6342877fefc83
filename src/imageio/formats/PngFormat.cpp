// PNG: one walk through the chunks gives the size, depth, alpha, resolution and EXIF orientation; the pixels
// come from libdeflate and our own unfiltering, or from Qt for the layouts it interprets its own way.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/FormatRepairs.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"
#include "imageio/PngCodec.h"

#include <QtEndian>

#include <climits>
#include <cstring>

namespace trimora {

namespace {

class PngHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "png"; }

    bool sniff(const QByteArray &data) const override { return data.startsWith("\x89PNG\r\n\x1a\n"); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        // Qt misdecodes a 16-bit colour key: it is taken out here and applied after decoding.
        probe.own = takePng16ColourKey(probe.bytes);
        const auto *b = reinterpret_cast<const uchar *>(probe.bytes.constData());
        const qsizetype n = probe.bytes.size();
        probe.statesResolution = false;
        bool beforeData = true;
        for (qsizetype pos = 8; pos + 12 <= n;) {
            const qint64 length = qFromBigEndian<quint32>(b + pos);
            if (length > n - pos - 12)
                break;
            const uchar *type = b + pos + 4;
            const uchar *d = b + pos + 8;
            if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
                probe.size = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(d), INT_MAX)),
                                   int(std::min<quint32>(qFromBigEndian<quint32>(d + 4), INT_MAX)));
                probe.bitsPerSample = d[8];
                probe.alpha = d[9] == 4 || d[9] == 6;
            } else if (std::memcmp(type, "tRNS", 4) == 0) {
                probe.alpha = true;
            } else if (beforeData && std::memcmp(type, "pHYs", 4) == 0 && length >= 9) {
                // Qt takes pHYs in pixels per metre only.
                probe.statesResolution =
                    d[8] == 1 && qFromBigEndian<quint32>(d) > 0 && qFromBigEndian<quint32>(d + 4) > 0;
            } else if (std::memcmp(type, "eXIf", 4) == 0 && !probe.orientation) {
                probe.orientation = exifOrientation(d, qsizetype(length));
            } else if (std::memcmp(type, "IDAT", 4) == 0) {
                beforeData = false;
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                break;
            }
            pos += 12 + qsizetype(length);
        }
        if (const auto *key = std::any_cast<std::optional<PngColourKey>>(&probe.own); key && *key)
            probe.alpha = true;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        DecodedPng png = decodePng(probe.bytes);
        if (png.status == DecodedPng::Status::Damaged)
            return png.why;
        if (png.status == DecodedPng::Status::NotHandled) {
            // The EXIF orientation is applied by the reader, by the same rule as for JPEG and WebP.
            QtReading qt(probe.bytes, "png", false);
            QString why;
            png.image = qt.read(&why);
            if (png.image.isNull())
                return why;
        }
        picture.image = std::move(png.image);
        if (const auto &key = std::any_cast<const std::optional<PngColourKey> &>(probe.own))
            picture.image = applyColourKey(picture.image, *key);
        picture.metadata = PictureMetadata::read(probe.bytes);
        return {};
    }

    std::optional<OutputFormat> inKind() const override { return OutputFormat::Png; }

    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        return encodePng(image, device, error);
    }
};

} // namespace

const FormatHandler &pngHandler()
{
    static const PngHandler handler;
    return handler;
}

} // namespace trimora
