#include "Metadata.h"

#include "Exiv2Compat.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

namespace trimora {


struct PictureMetadata::Data
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

namespace {

// exiv2 reports through a handler of its own; a picture's metadata is never worth a line on the terminal.
void quietExiv2()
{
    static const bool quiet = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    Q_UNUSED(quiet);
}

// The source's EXIF and XMP as a result of `size` carries them: Orientation 1 where the pixels were turned,
// the pixel dimensions of the result, no thumbnail (it shows the margin).
void prepare(Exiv2::ExifData &exif, Exiv2::XmpData &xmp, QSize size, bool turnedUpright)
{
    Exiv2::ExifThumb(exif).erase();
    if (turnedUpright)
        exif["Exif.Image.Orientation"] = uint16_t(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()
        || exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.end()) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    }
    if (turnedUpright && xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
}

} // namespace

PictureMetadata PictureMetadata::fromBlocks(const QByteArray &exifTiff, const QByteArray &xmpPacket)
{
    quietExiv2();
    PictureMetadata metadata;
    auto data = std::make_shared<Data>();
    try {
        if (!exifTiff.isEmpty())
            Exiv2::ExifParser::decode(data->exif, reinterpret_cast<const Exiv2::byte *>(exifTiff.constData()),
                                      uint32_t(exifTiff.size()));
        if (!xmpPacket.isEmpty())
            Exiv2::XmpParser::decode(data->xmp, xmpPacket.toStdString());
    } catch (const Exiv2Error &) {
        // What cannot be read is not carried.
    }
    if (!data->exif.empty() || !data->xmp.empty())
        metadata.d = std::move(data);
    return metadata;
}

QByteArray PictureMetadata::exifBlock(QSize size, bool turnedUpright) const
{
    if (!d || d->exif.empty())
        return {};
    quietExiv2();
    try {
        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData xmp;
        prepare(exif, xmp, size, turnedUpright);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    } catch (const Exiv2Error &) {
        return {};
    }
}

QByteArray PictureMetadata::xmpPacket(bool turnedUpright) const
{
    if (!d || d->xmp.empty())
        return {};
    quietExiv2();
    try {
        Exiv2::ExifData exif;
        Exiv2::XmpData xmp = d->xmp;
        prepare(exif, xmp, QSize(), turnedUpright);
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp) != 0)
            return {};
        return QByteArray::fromStdString(packet);
    } catch (const Exiv2Error &) {
        return {};
    }
}

QByteArray PictureMetadata::iptcResources() const
{
    if (!d || d->iptc.empty())
        return {};
    quietExiv2();
    try {
        const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, d->iptc);
        return exiv2Bytes(irb);
    } catch (const Exiv2Error &) {
        return {};
    }
}

QByteArray PictureMetadata::iptcRecords() const
{
    if (!d || d->iptc.empty())
        return {};
    quietExiv2();
    try {
        const Exiv2::DataBuf records = Exiv2::IptcParser::encode(d->iptc);
        return exiv2Bytes(records);
    } catch (const Exiv2Error &) {
        return {};
    }
}

QList<PictureMetadata::Entry> PictureMetadata::exifDirectory(bool gps, QSize size) const
{
    QList<Entry> entries;
    if (!d)
        return entries;
    quietExiv2();
    try {
        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData unused;
        prepare(exif, unused, size, false);
        const std::string group = gps ? "GPSInfo" : "Photo";
        for (const Exiv2::Exifdatum &datum : exif) {
            if (datum.groupName() != group || datum.tag() == 0xA005) // the interoperability directory
                continue;
            Entry entry;
            entry.tag = datum.tag();
            entry.type = int(datum.typeId());
            const auto count = datum.count();
            switch (datum.typeId()) {
            case Exiv2::asciiString:
                entry.text = QByteArray::fromStdString(datum.toString());
                break;
            case Exiv2::unsignedByte:
            case Exiv2::undefined:
            case Exiv2::signedByte: {
                entry.bytes.resize(qsizetype(datum.size()));
                datum.copy(reinterpret_cast<Exiv2::byte *>(entry.bytes.data()), Exiv2::littleEndian);
                break;
            }
            case Exiv2::unsignedShort:
            case Exiv2::unsignedLong:
            case Exiv2::signedShort:
            case Exiv2::signedLong:
            case Exiv2::unsignedRational:
            case Exiv2::signedRational:
                for (decltype(datum.count()) i = 0; i < count; ++i)
                    entry.numbers << double(datum.toFloat(i));
                break;
            default:
                continue; // types no EXIF tag of these directories uses
            }
            entries << entry;
        }
    } catch (const Exiv2Error &) {
        entries.clear();
    }
    return entries;
}

QList<QPair<int, QByteArray>> PictureMetadata::tiffTextTags() const
{
    QList<QPair<int, QByteArray>> tags;
    if (!d)
        return tags;
    static const std::pair<int, const char *> wanted[] = {
        {0x010E, "Exif.Image.ImageDescription"}, {0x010F, "Exif.Image.Make"},     {0x0110, "Exif.Image.Model"},
        {0x0131, "Exif.Image.Software"},         {0x0132, "Exif.Image.DateTime"}, {0x013B, "Exif.Image.Artist"},
        {0x8298, "Exif.Image.Copyright"}};
    for (const auto &[tag, key] : wanted) {
        const auto it = d->exif.findKey(Exiv2::ExifKey(key));
        if (it != d->exif.end() && it->typeId() == Exiv2::asciiString && it->count() > 0)
            tags.append({tag, QByteArray::fromStdString(it->toString())});
    }
    return tags;
}

PictureMetadata PictureMetadata::read(const QByteArray &picture)
{
    quietExiv2();
    PictureMetadata metadata;
    try {
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(picture.constData()), size_t(picture.size()));
        if (!image.get())
            return metadata;
        image->readMetadata();
        auto data = std::make_shared<Data>();
        data->exif = image->exifData();
        data->xmp = image->xmpData();
        data->iptc = image->iptcData();
        if (!data->exif.empty() || !data->xmp.empty() || !data->iptc.empty())
            metadata.d = std::move(data);
    } catch (const Exiv2Error &) {
        // Metadata that cannot be read is not carried; the picture still is.
    }
    return metadata;
}

QByteArray PictureMetadata::carriedInto(const QByteArray &encoded, QSize size, bool turnedUpright) const
{
    if (!d)
        return encoded;
    quietExiv2();
    try {
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), size_t(encoded.size()));
        const auto type = image.get() ? image->imageType() : Exiv2::ImageType::none;
        if (type != Exiv2::ImageType::png && type != Exiv2::ImageType::webp)
            return encoded;
        image->readMetadata(); // what the encoder wrote (JFIF, ICC profile) stays

        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData xmp = d->xmp;
        prepare(exif, xmp, size, turnedUpright);
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        io.open();
        const auto bytes = io.size();
        QByteArray result(qsizetype(bytes), Qt::Uninitialized);
        // read() takes and returns a long in exiv2 0.27, a size_t in 0.28.
        if (qsizetype(io.read(reinterpret_cast<Exiv2::byte *>(result.data()), bytes)) != result.size())
            return encoded;
        io.close();
        return result;
    } catch (const Exiv2Error &) {
        return encoded; // the result without the metadata rather than no result
    }
}

} // namespace trimora
