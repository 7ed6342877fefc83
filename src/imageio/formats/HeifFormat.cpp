// HEIC and AVIF through libheif (HeifCodec): the size from the container, the primary picture decoded upright
// with its bit depth, its EXIF and XMP kept beside it.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/HeifCodec.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

namespace trimora {

namespace {

class HeifHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "heif"; }
    bool sniff(const QByteArray &data) const override { return looksLikeHeif(data); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        probe.size = heifSize(data);
        probe.statesResolution = false;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        DecodedHeif decoded = decodeHeif(probe.bytes);
        if (decoded.image.isNull())
            return decoded.error;
        takeUpright(picture, std::move(decoded.image), decoded.bits, decoded.exif, decoded.xmp);
        return {};
    }

    // A HEIF result is HEIC or AVIF by its name; neither is a sequence here.
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Heic; }
};

} // namespace

const FormatHandler &heifHandler()
{
    static const HeifHandler handler;
    return handler;
}

} // namespace trimora
