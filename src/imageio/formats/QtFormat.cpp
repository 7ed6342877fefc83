// Every other format Qt's readers take (PPM, XPM, TGA, ...), and headerless bitmaps as the clipboard keeps them.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/FormatRepairs.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QBuffer>

namespace trimora {

namespace {

QByteArray qtFormatOf(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty() && looksLikeDib(data))
        format = "dib"; // a bitmap without its file header, as the clipboard keeps it
    return format;
}

class QtHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "qt"; }
    bool sniff(const QByteArray &data) const override { return !qtFormatOf(data).isEmpty(); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        auto qt = std::make_shared<QtReading>(data, qtFormatOf(data), true);
        probe.size = qt->reader().size();
        probe.own = qt;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        QString why;
        picture.image = std::any_cast<std::shared_ptr<QtReading>>(probe.own)->read(&why);
        return picture.image.isNull() ? why : QString();
    }

    // Results of other formats are BMPs.
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Bmp; }
};

} // namespace

const FormatHandler &qtHandler()
{
    static const QtHandler handler;
    return handler;
}

} // namespace trimora
