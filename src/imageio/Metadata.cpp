/*
 * Holds a picture's EXIF, XMP and IPTC in exiv2 containers behind a shared const Data. read()
 * fills it by parsing a whole encoded file, and fromBlocks() by parsing separate blocks. When no
 * metadata is found, d stays null, and every output checks for that first. Each output copies the
 * containers and runs them through prepare() so that orientation, pixel dimensions and thumbnail
 * match the result. It then encodes them as blocks, as TIFF directory entries, or into a PNG or
 * WebP file. Every exiv2 call goes through guarded(), which mutes exiv2's log and turns an
 * Exiv2Error into a fallback value.
 */
#include "Metadata.h"

#include "Exiv2Compat.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <cstring>

#include <QtEndian>

namespace trimora {

// Never changed after it is filled; outputs work on copies, so every copy of a PictureMetadata can
// share one.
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
    // A static local is initialised once, even with threads, so the level is set on the first
    // guarded call only.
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
    // The thumbnail is dropped whether or not the pixels were turned.
    Exiv2::ExifThumb(exif).erase();
    if (turnedUpright)
        exif["Exif.Image.Orientation"] = uint16_t(1);
    // Both dimensions are written only when the source had at least one of them. xmpPacket passes
    // an empty ExifData, so its invalid QSize never reaches these lines.
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()
        || exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.end()) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    }
    // Unlike EXIF's orientation, which is added when missing, XMP's orientation is changed only
    // when it is present.
    if (turnedUpright && xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
}

// Runs a call into exiv2 with its log muted: what it throws gives `otherwise` (metadata that cannot be read or
// written is not carried; the picture still is).
template<typename Result, typename Call>
Result guarded(Result otherwise, Call &&call)
{
    quietExiv2();
    try {
        // Only Exiv2Error is caught; any other exception reaches the caller.
        return call();
    } catch (const Exiv2Error &) {
        return otherwise;
    }
}

// The IPTC records of a Photoshop resource block (a JPEG's APP13 segments, "Photoshop 3.0" passed over): the
// data of every IPTC resource (0x0404), in order.
QByteArray iptcOfResources(const QByteArray &resources)
{
    QByteArray records;
    const auto *b = reinterpret_cast<const uchar *>(resources.constData());
    const qsizetype n = resources.size();
    // Each resource is laid out as "8BIM", a 2-byte id, a Pascal name padded to even length, a
    // 4-byte big-endian size, then the data padded to even length. Reading stops at the first
    // block that breaks this layout.
    for (qsizetype pos = 0; pos + 12 <= n && std::memcmp(b + pos, "8BIM", 4) == 0;) {
        const int id = qFromBigEndian<quint16>(b + pos + 4);
        const qsizetype name = 1 + b[pos + 6];
        // The count byte and the name together are padded to even length. An empty name gives name
        // 1, so the size sits at pos + 8. A three-letter name gives name 4, so the size sits at
        // pos + 10.
        const qsizetype sizeAt = pos + 6 + name + (name & 1);
        if (sizeAt + 4 > n)
            break;
        const qint64 size = qFromBigEndian<quint32>(b + sizeAt);
        // The size is compared with what remains, rather than added to pos, so that a huge 32-bit
        // size cannot overflow.
        if (size > n - sizeAt - 4)
            break;
        if (id == 0x0404)
            records += resources.mid(sizeAt + 4, qsizetype(size));
        // Odd-sized data is followed by a pad byte. For example, a size of 5 puts the next
        // resource at sizeAt + 10.
        pos = sizeAt + 4 + qsizetype(size) + (size & 1);
    }
    return records;
}

} // namespace

PictureMetadata PictureMetadata::fromBlocks(const QByteArray &exifTiff, const QByteArray &xmpPacket,
                                            const QByteArray &photoshopResources)
{
    auto data = std::make_shared<Data>();
    // All three decodes share one guard. If a later decode throws, what was already decoded stays
    // in data, and the check below keeps it.
    guarded(false, [&] {
        if (!exifTiff.isEmpty())
            Exiv2::ExifParser::decode(data->exif, reinterpret_cast<const Exiv2::byte *>(exifTiff.constData()),
                                      uint32_t(exifTiff.size()));
        if (!xmpPacket.isEmpty())
            Exiv2::XmpParser::decode(data->xmp, xmpPacket.toStdString());
        if (const QByteArray records = iptcOfResources(photoshopResources); !records.isEmpty())
            Exiv2::IptcParser::decode(data->iptc, reinterpret_cast<const Exiv2::byte *>(records.constData()),
                                      uint32_t(records.size()));
        return true;
    });
    PictureMetadata metadata;
    // A null d is what isEmpty() reports as no metadata.
    if (!data->exif.empty() || !data->xmp.empty() || !data->iptc.empty())
        metadata.d = std::move(data);
    return metadata;
}

QByteArray PictureMetadata::exifBlock(QSize size, bool turnedUpright) const
{
    if (!d || d->exif.empty())
        return {};
    return guarded(QByteArray(), [&] {
        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData xmp;
        prepare(exif, xmp, size, turnedUpright);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    });
}

QByteArray PictureMetadata::xmpPacket(bool turnedUpright) const
{
    if (!d || d->xmp.empty())
        return {};
    return guarded(QByteArray(), [&] {
        Exiv2::ExifData exif;
        Exiv2::XmpData xmp = d->xmp;
        prepare(exif, xmp, QSize(), turnedUpright);
        std::string packet;
        // A nonzero result means the packet could not be serialised, so nothing is carried.
        if (Exiv2::XmpParser::encode(packet, xmp) != 0)
            return QByteArray();
        return QByteArray::fromStdString(packet);
    });
}

QByteArray PictureMetadata::iptcResources() const
{
    if (!d || d->iptc.empty())
        return {};
    // No existing resource data is passed, so the block is built from the IPTC alone.
    return guarded(QByteArray(), [&] { return exiv2Bytes(Exiv2::Photoshop::setIptcIrb(nullptr, 0, d->iptc)); });
}

QByteArray PictureMetadata::iptcRecords() const
{
    if (!d || d->iptc.empty())
        return {};
    return guarded(QByteArray(), [&] { return exiv2Bytes(Exiv2::IptcParser::encode(d->iptc)); });
}

QList<PictureMetadata::Entry> PictureMetadata::exifDirectory(bool gps, QSize size) const
{
    if (!d)
        return {};
    return guarded(QList<Entry>(), [&] {
        QList<Entry> entries;
        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData unused;
        // Orientation lives in the Image group, which is not listed here, so only the thumbnail
        // and the pixel dimensions matter.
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
                // These types are single bytes, so the byte order given has no effect on what is
                // copied.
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
        return entries;
    });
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
        // Tags stored with a type other than ASCII, or with no value, are left out.
        if (it != d->exif.end() && it->typeId() == Exiv2::asciiString && it->count() > 0)
            tags.append({tag, QByteArray::fromStdString(it->toString())});
    }
    return tags;
}

PictureMetadata PictureMetadata::read(const QByteArray &picture)
{
    return guarded(PictureMetadata(), [&] {
        PictureMetadata metadata;
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(picture.constData()),
                                               size_t(picture.size()));
        // A format exiv2 does not recognise gives an empty result rather than an error.
        if (!image.get())
            return metadata;
        image->readMetadata();
        auto data = std::make_shared<Data>();
        data->exif = image->exifData();
        data->xmp = image->xmpData();
        data->iptc = image->iptcData();
        if (!data->exif.empty() || !data->xmp.empty() || !data->iptc.empty())
            metadata.d = std::move(data);
        return metadata;
    });
}

QByteArray PictureMetadata::carriedInto(const QByteArray &encoded, QSize size, bool turnedUpright) const
{
    if (!d)
        return encoded;
    // The result without the metadata rather than no result.
    return guarded(encoded, [&] {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()),
                                               size_t(encoded.size()));
        const auto type = image.get() ? image->imageType() : Exiv2::ImageType::none;
        // Anything else, including bytes exiv2 cannot open, is returned as it came.
        if (type != Exiv2::ImageType::png && type != Exiv2::ImageType::webp)
            return encoded;
        image->readMetadata(); // what the encoder wrote (JFIF, ICC profile) stays

        Exiv2::ExifData exif = d->exif;
        Exiv2::XmpData xmp = d->xmp;
        prepare(exif, xmp, size, turnedUpright);
        // The source's EXIF and XMP replace what the encoder wrote for them; other metadata read
        // above is left as it was.
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        // writeMetadata leaves the rewritten file in the image's in-memory io, which is reopened
        // here to read it back from the start.
        io.open();
        const auto bytes = io.size();
        QByteArray result(qsizetype(bytes), Qt::Uninitialized);
        // read() takes and returns a long in exiv2 0.27, a size_t in 0.28.
        if (qsizetype(io.read(reinterpret_cast<Exiv2::byte *>(result.data()), bytes)) != result.size())
            return encoded;
        io.close();
        return result;
    });
}

} // namespace trimora
