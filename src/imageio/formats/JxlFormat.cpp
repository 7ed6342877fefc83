// JPEG XL through libjxl (JxlCodec): the size from the header, the picture decoded upright with its bit depth,
// whether it was stored losslessly, its EXIF and XMP boxes.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/JxlCodec.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

namespace trimora {

namespace {

class JxlHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "jxl"; }
    bool sniff(const QByteArray &data) const override { return looksLikeJxl(data); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        probe.size = jxlSize(data);
        probe.statesResolution = false;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        DecodedJxl decoded = decodeJxl(probe.bytes);
        if (decoded.image.isNull())
            return decoded.error;
        takeUpright(picture, std::move(decoded.image), decoded.bits, decoded.exif, decoded.xmp);
        picture.storedLossless = decoded.lossless;
        return {};
    }

    std::optional<OutputFormat> inKind() const override { return OutputFormat::Jxl; }
};

} // namespace

const FormatHandler &jxlHandler()
{
    static const JxlHandler handler;
    return handler;
}

} // namespace trimora
