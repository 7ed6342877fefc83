// JPEG XL through libjxl (JxlCodec): the size from the header, the picture decoded upright with its bit depth,
// whether it was stored losslessly, its EXIF and XMP boxes.
#include "UprightHandler.h"

#include "imageio/JxlCodec.h"
#include "imageio/PictureWriter.h"

namespace trimora {

namespace {

struct Jxl
{
    static QByteArray name() { return "jxl"; }
    static bool sniff(const QByteArray &data) { return looksLikeJxl(data); }
    static QSize size(const QByteArray &data) { return jxlSize(data); }
    static DecodedJxl decode(const QByteArray &data) { return decodeJxl(data); }
    static std::optional<bool> storedLossless(const DecodedJxl &decoded) { return decoded.lossless; }
    static OutputFormat inKind() { return OutputFormat::Jxl; }
    // Lossless when the source was; a 16-bit picture keeps the bits its source had (all 16 when not told).
    static bool encode(const QImage &image, OutputFormat, const QByteArray &exif, const QByteArray &xmp,
                       const EncodeOptions &options, QIODevice *device, QString *error)
    {
        return encodeJxl(image, options.storedLossless, exif, xmp, device, error,
                         options.bitsPerSample > 8 ? options.bitsPerSample : 16);
    }
};

} // namespace

const FormatHandler &jxlHandler()
{
    static const UprightHandler<Jxl> handler;
    return handler;
}

} // namespace trimora
