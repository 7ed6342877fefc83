/*
 * Gives the base handler its fallback behaviour: one frame, and failing cuts and encodes. It also
 * maps a result format to its writer and picks a reader by trying each handler's sniff in a fixed
 * order. A subclass overrides only what its format supports.
 */
#include "FormatHandler.h"

#include "FormatSupport.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <array>

namespace trimora {

qint64 FormatHandler::decodingCost(const PictureProbe &probe) const
{
    // The cost is eight bytes per pixel of the largest frame, or of the first frame when no
    // largest is known.
    return decodingCostOf(probe.limitSize());
}

bool FormatHandler::readFrames(const SourcePicture &picture, const std::function<bool(int, const QImage &)> &each,
                               QString *, int *) const
{
    // A single picture is its own only frame, so each's return value has no later frames to stop.
    each(0, picture.image);
    return true;
}

bool FormatHandler::cutAnimation(const SourcePicture &, const QRect &, QIODevice *, QString *error, bool *) const
{
    *error = QStringLiteral("%1 holds no animation").arg(QString::fromLatin1(name()));
    return false;
}

bool FormatHandler::cutPages(const SourcePicture &, const std::function<QImage(int, const QImage &)> &, QIODevice *,
                             QString *error, bool *) const
{
    *error = QStringLiteral("%1 holds no pages").arg(QString::fromLatin1(name()));
    return false;
}

bool FormatHandler::encode(const QImage &, OutputFormat, const EncodeOptions &, QIODevice *, QString *error) const
{
    *error = QStringLiteral("%1 is not written").arg(QString::fromLatin1(name()));
    return false;
}

const FormatHandler &writerOf(OutputFormat format)
{
    // Ico and Cur share the icon writer, and Heic and Avif share the HEIF writer. Bmp, and any
    // value outside the listed cases, falls through to the BMP writer.
    switch (format) {
    case OutputFormat::Jpeg:
        return jpegHandler();
    case OutputFormat::Gif:
        return gifHandler();
    case OutputFormat::Png:
        return pngHandler();
    case OutputFormat::Tiff:
        return tiffHandler();
    case OutputFormat::Ico:
    case OutputFormat::Cur:
        return iconHandler();
    case OutputFormat::Webp:
        return webpHandler();
    case OutputFormat::Heic:
    case OutputFormat::Avif:
        return heifHandler();
    case OutputFormat::Jxl:
        return jxlHandler();
    case OutputFormat::Bmp:
        break;
    }
    return bmpHandler();
}

const FormatHandler *handlerFor(const QByteArray &data)
{
    // Formats whose bytes another format's reader might also take come first: a metafile's first bytes are
    // loose, an icon's directory is six bytes of small numbers, HEIF and JPEG XL are ISO boxes.
    static const std::array<const FormatHandler *, 11> handlers = {
        &wmfHandler(), &iconHandler(), &heifHandler(), &jxlHandler(),  &bmpHandler(), &jpegHandler(),
        &pngHandler(), &gifHandler(),  &tiffHandler(), &webpHandler(), &qtHandler()};
    // The first handler whose sniff accepts the bytes wins, so the order of the array decides
    // ambiguous files.
    for (const FormatHandler *handler : handlers)
        if (handler->sniff(data))
            return handler;
    return nullptr;
}

} // namespace trimora
