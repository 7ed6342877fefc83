#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>

#include <memory>

namespace trimora {

/// The metadata a result carries over from its source: EXIF (GPS included), XMP and IPTC, as exiv2 reads them.
class PictureMetadata
{
public:
    /// Reads what a picture's bytes hold; empty for formats exiv2 does not read, or none at all.
    static PictureMetadata read(const QByteArray &picture);

    /// Metadata handed over as blocks: EXIF from its TIFF header on, an XMP packet, and Photoshop resources holding
    /// IPTC (a JPEG's APP13 data), as HEIF and JPEG XL files keep them beside the pixels and as a JPEG's probe finds
    /// them in its segments.
    static PictureMetadata fromBlocks(const QByteArray &exifTiff, const QByteArray &xmpPacket,
                                      const QByteArray &photoshopResources = {});

    bool isEmpty() const { return !d; }

    /// The EXIF as a result of `size` carries it (see carriedInto), from its TIFF header on; empty when none.
    QByteArray exifBlock(QSize size, bool turnedUpright) const;
    /// The XMP packet a result carries; empty when none.
    QByteArray xmpPacket(bool turnedUpright) const;
    /// The IPTC data as a Photoshop resource block, as a JPEG's APP13 segment holds it; empty when none.
    QByteArray iptcResources() const;
    /// The IPTC records themselves, as a TIFF's IPTC tag holds them; empty when none.
    QByteArray iptcRecords() const;
    /// One entry of an EXIF sub-directory, as a TIFF writer takes it: its tag, TIFF type, and value as text
    /// (ASCII), as numbers (integers and rationals) or as bytes (BYTE and UNDEFINED).
    struct Entry
    {
        int tag = 0;
        int type = 0;
        QByteArray text;
        QList<double> numbers;
        QByteArray bytes;
    };
    /// The entries of the Exif (`gps` false) or GPS sub-directory, as a result of `size` carries them (pixel
    /// dimensions updated); pointers to further directories left out.
    QList<Entry> exifDirectory(bool gps, QSize size) const;

    /// The EXIF entries a TIFF keeps in its own first directory as text (description, make, model, software,
    /// date, artist, copyright): tag and text.
    QList<QPair<int, QByteArray>> tiffTextTags() const;

    /// The encoded result with this metadata written into it (PNG and WebP results; JPEG results get theirs
    /// from the encoder, as segments). `turnedUpright`: the
    /// pixels were turned by the EXIF orientation, so the result says 1 (viewers would turn it again). The EXIF
    /// pixel dimensions become `size`, and the source's thumbnail, which shows the margin, is dropped. The bytes
    /// unchanged when nothing can be written.
    QByteArray carriedInto(const QByteArray &encoded, QSize size, bool turnedUpright) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

} // namespace trimora
