#pragma once

#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

namespace trimora {

/// The handler of a format whose library reads the size from its header and decodes the picture upright in one
/// call, with its bit depth, EXIF and XMP (HEIF/AVIF, JPEG XL). `Codec` gives the format's name, its sniffing,
/// size, decoding, whether the decoded picture was stored losslessly, the result format that keeps it in kind,
/// and its encoder.
template<typename Codec>
class UprightHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return Codec::name(); }
    bool sniff(const QByteArray &data) const override { return Codec::sniff(data); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        probe.size = Codec::size(data);
        probe.statesResolution = false;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        auto decoded = Codec::decode(probe.bytes);
        if (decoded.image.isNull())
            return decoded.error;
        picture.storedLossless = Codec::storedLossless(decoded);
        takeUpright(picture, std::move(decoded.image), decoded.bits, decoded.exif, decoded.xmp);
        return {};
    }

    std::optional<OutputFormat> inKind() const override { return Codec::inKind(); }

    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        return Codec::encode(image, format, options.metadata.exifBlock(image.size(), options.turnedUpright),
                             options.metadata.xmpPacket(options.turnedUpright), options, device, error);
    }
};

} // namespace trimora
