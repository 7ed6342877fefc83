// TIFF: libtiff counts the pages and gives each one's size; Qt reads the layouts it reads right and libtiff
// the others (TiffReader decides); the pages of a document are each trimmed and written with their own coding.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"
#include "imageio/TiffReader.h"
#include "imageio/TiffWriter.h"

#include <QCoreApplication>

namespace trimora {

namespace {

class TiffHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "tiff"; }

    bool sniff(const QByteArray &data) const override
    {
        // Classic TIFF (42) and BigTIFF (43), which libtiff reads alike.
        return data.startsWith(QByteArrayLiteral("II\x2A\x00")) || data.startsWith(QByteArrayLiteral("MM\x00\x2A"))
               || data.startsWith(QByteArrayLiteral("II\x2B\x00")) || data.startsWith(QByteArrayLiteral("MM\x00\x2B"));
    }

    PictureProbe probe(const QByteArray &data) const override
    {
        quietLibtiff();
        PictureProbe probe;
        probe.bytes = data;
        probe.frames = std::max(tiffPageCount(data), 1);
        probe.size = tiffPageSize(data);
        probe.largest = probe.size;
        // The pages are trimmed one after another in one reservation: it must hold the largest.
        for (int page = 1; page < probe.frames; ++page) {
            const QSize other = tiffPageSize(data, page);
            if (qint64(other.width()) * other.height() > qint64(probe.largest.width()) * probe.largest.height())
                probe.largest = other;
        }
        probe.statesResolution = tiffStatesResolution(data);
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        QString why;
        if (!probe.size.isValid() && decideTiffReader(probe.bytes).reader == TiffDecision::Reader::Libtiff)
            return QCoreApplication::translate("trimora", "its TIFF header gives no valid size");
        picture.image = readTiffPage(probe.bytes, 0, &why);
        if (picture.image.isNull())
            return why;
        picture.metadata = PictureMetadata::read(probe.bytes);
        picture.tiffCoding = tiffPageCoding(probe.bytes, 0);
        return {};
    }

    Sequence sequence() const override { return Sequence::Pages; }
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Tiff; }

    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        TiffPageWriter pages;
        return pages.addPage(image, options.tiffCoding, error, &options.metadata) && pages.finish(device, error);
    }

    bool cutPages(const SourcePicture &picture, const std::function<QImage(int, const QImage &)> &trim,
                  QIODevice *device, QString *error, bool *damagedSource) const override
    {
        // One page is in memory at a time.
        TiffPageWriter pages;
        for (int i = 0; i < picture.frames; ++i) {
            QString why;
            const QImage page = i == 0 ? picture.image : readTiffPage(picture.encoded, i, &why);
            if (page.isNull()) {
                *damagedSource = true;
                *error = QCoreApplication::translate("trimora", "page %1 of %2 cannot be read (%3)")
                             .arg(i + 1)
                             .arg(picture.frames)
                             .arg(why);
                return false;
            }
            if (!pages.addPage(trim(i, page), tiffPageCoding(picture.encoded, i), error,
                               i == 0 ? &picture.metadata : nullptr))
                return false;
        }
        return pages.finish(device, error);
    }
};

} // namespace

const FormatHandler &tiffHandler()
{
    static const TiffHandler handler;
    return handler;
}

} // namespace trimora
