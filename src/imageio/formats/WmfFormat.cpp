// WMF: rendered at its natural size by the helper program (WmfRenderer), under its limits.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"
#include "imageio/WmfRenderer.h"

namespace trimora {

namespace {

class WmfHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "wmf"; }
    bool sniff(const QByteArray &data) const override { return looksLikeWmf(data); }

    PictureProbe probe(const QByteArray &data) const override
    {
        // The helper checks the canvas against its own limits before it makes it.
        PictureProbe probe;
        probe.bytes = data;
        probe.statesResolution = false;
        return probe;
    }

    qint64 decodingCost(const PictureProbe &) const override { return 0; }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &stop) const override
    {
        QString error;
        picture.image = renderWmf(probe.bytes, &error, stop);
        return picture.image.isNull() ? error : QString();
    }

    bool explainsItself() const override { return true; }

    std::optional<OutputFormat> inKind() const override { return std::nullopt; }
};

} // namespace

const FormatHandler &wmfHandler()
{
    static const WmfHandler handler;
    return handler;
}

} // namespace trimora
