// HEIC and AVIF through libheif (HeifCodec): the size from the container, the primary picture decoded upright
// with its bit depth, its EXIF and XMP kept beside it.
#include "UprightHandler.h"

#include "imageio/HeifCodec.h"
#include "imageio/PictureWriter.h"

namespace trimora {

namespace {

struct Heif
{
    static QByteArray name() { return "heif"; }
    static bool sniff(const QByteArray &data) { return looksLikeHeif(data); }
    static QSize size(const QByteArray &data) { return heifSize(data); }
    static DecodedHeif decode(const QByteArray &data) { return decodeHeif(data); }
    // libheif does not say whether the coding was lossless.
    static std::optional<bool> storedLossless(const DecodedHeif &) { return std::nullopt; }
    // A HEIF result is HEIC or AVIF by its name; neither is a sequence here.
    static OutputFormat inKind() { return OutputFormat::Heic; }
    // Lossy at the chosen quality, with the source's depth.
    static bool encode(const QImage &image, OutputFormat format, const QByteArray &exif, const QByteArray &xmp,
                       const EncodeOptions &options, QIODevice *device, QString *error)
    {
        return encodeHeif(image, format == OutputFormat::Avif, options.heifQuality, exif, xmp, device, error,
                          options.bitsPerSample);
    }
};

} // namespace

const FormatHandler &heifHandler()
{
    static const UprightHandler<Heif> handler;
    return handler;
}

} // namespace trimora
