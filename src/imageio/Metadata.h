#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>

namespace trimora {

/// The metadata a result carries over from its source: EXIF (GPS included), XMP and IPTC, as exiv2 reads them.
class PictureMetadata
{
public:
    /// Reads what a picture's bytes hold; empty for formats exiv2 does not read, or none at all.
    static PictureMetadata read(const QByteArray &picture);

    bool isEmpty() const { return !d; }

    /// The encoded result with this metadata written into it (JPEG and PNG results). `turnedUpright`: the
    /// pixels were turned by the EXIF orientation, so the result says 1 (viewers would turn it again). The EXIF
    /// pixel dimensions become `size`, and the source's thumbnail, which shows the margin, is dropped. The bytes
    /// unchanged when nothing can be written.
    QByteArray carriedInto(const QByteArray &encoded, QSize size, bool turnedUpright) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

} // namespace trimora
