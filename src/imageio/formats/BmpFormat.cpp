// BMP: repaired where Qt's reader gets a file wrong, checked once (cut off, overrunning, bad palette indices)
// before anything is decoded; 16-bit and colour-mask BMPs decoded by FormatRepairs, the others by Qt.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "crop/ContentBounds.h"

#include "imageio/FormatRepairs.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QCoreApplication>
#include <QtEndian>

namespace trimora {

namespace {

class BmpHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "bmp"; }

    bool sniff(const QByteArray &data) const override { return data.startsWith("BM"); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        // A BMP that only wraps a JPEG or a PNG is that picture.
        if ((probe.wrapped = bmpEmbeddedPicture(data)))
            return probe;
        probe.bytes = data;
        if (auto windows = os2BmpAsWindowsBmp(probe.bytes))
            probe.bytes = std::move(*windows);
        if (auto usable = bmpWithPaletteItCanUse(probe.bytes))
            probe.bytes = std::move(*usable);
        auto qt = std::make_shared<QtReading>(probe.bytes, "bmp", true);
        probe.size = qt->reader().size();
        probe.own = qt; // the same reader decodes
        switch (checkBmp(probe.bytes)) {
        case BmpCheck::Whole:
            break;
        case BmpCheck::EndsEarly:
            probe.damage = endsEarly();
            break;
        case BmpCheck::Overruns:
            probe.damage = QCoreApplication::translate("trimora", "its run-length data runs past the picture's edge");
            break;
        case BmpCheck::BadIndex:
            probe.damage = QCoreApplication::translate("trimora", "it uses colours its palette does not hold");
            break;
        }
        const auto *b = reinterpret_cast<const uchar *>(probe.bytes.constData());
        const qsizetype n = probe.bytes.size();
        probe.statesResolution = n >= 46 && qFromLittleEndian<quint32>(b + 14) >= 40
                                 && qFromLittleEndian<qint32>(b + 38) > 0 && qFromLittleEndian<qint32>(b + 42) > 0;
        if (n >= 30)
            probe.bitsPerSample = qFromLittleEndian<quint16>(b + 28);
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        if (auto bitfields = decodeBmpBitfields(probe.bytes)) {
            picture.image = std::move(*bitfields);
            return {};
        }
        QString why;
        picture.image = std::any_cast<std::shared_ptr<QtReading>>(probe.own)->read(&why);
        if (picture.image.isNull()) {
            const QString unsupported = bmpUnsupportedReason(probe.bytes);
            return unsupported.isEmpty() ? why : unsupported;
        }
        return {};
    }

    std::optional<OutputFormat> inKind() const override { return OutputFormat::Bmp; }

    // Qt writes BMPs without alpha: a picture with transparency gets a 32-bit BMP of our own, the rest are
    // flattened over the blank colour.
    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        if (image.hasAlphaChannel())
            return encodeBmpWithAlpha(image, device, error);
        return writeWithQt(flattenOver(image, options.blank), "bmp", -1, device, error);
    }
};

} // namespace

const FormatHandler &bmpHandler()
{
    static const BmpHandler handler;
    return handler;
}

} // namespace trimora
