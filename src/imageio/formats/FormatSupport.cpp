/*
 * Collects helpers shared by the format handlers: a decoding-cost estimate, an EXIF orientation
 * parser that bounds-checks each read, stock damage reasons, a Qt reader kept together with its
 * in-memory buffer, a Qt writer whose failure always has a reason, and the step that stores an
 * already upright picture.
 */
#include "FormatSupport.h"

#include "imageio/PictureReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QtEndian>

#include <cstring>

namespace trimora {

qint64 decodingCostOf(QSize size)
{
    // For example, 1000 x 500 costs 4,000,000 bytes. An invalid size gives 0, meaning the cost
    // cannot be told.
    return size.isValid() ? qint64(size.width()) * size.height() * 8 : 0;
}

std::optional<int> exifOrientation(const uchar *tiff, qsizetype size)
{
    // The JPEG segment prefix is skipped when present, so both a bare TIFF header and an APP1
    // payload are accepted.
    if (size >= 6 && std::memcmp(tiff, "Exif\0\0", 6) == 0) {
        tiff += 6;
        size -= 6;
    }
    if (size < 8)
        return std::nullopt;
    // "II" selects little-endian and "MM" big-endian; anything else is not a TIFF header.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return std::nullopt;
    const auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at);
    };
    const auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at);
    };
    const qint64 ifd = u32(4);
    // The first directory must start after the 8-byte header, and its 2-byte entry count must lie
    // inside the block.
    if (ifd < 8 || ifd + 2 > size)
        return std::nullopt;
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        // Entries are 12 bytes each; a directory cut off by the end of the block stops the search
        // rather than reading past it.
        if (entry + 12 > size)
            break;
        if (u16(entry) != 0x0112)
            continue;
        const int type = u16(entry + 2);
        qint64 value = -1;
        if (type == 3)
            value = u16(entry + 8);
        else if (type == 4 || type == 9)
            value = type == 9 ? qint64(qint32(u32(entry + 8))) : qint64(u32(entry + 8));
        if (value >= 1 && value <= 8)
            return int(value);
        // Only the first orientation tag counts: an unknown type or a value outside 1 to 8 gives
        // no orientation.
        break;
    }
    return std::nullopt;
}

QString endsEarly()
{
    return QCoreApplication::translate("trimora", "the file ends before the picture does");
}

QString damagedData()
{
    return QCoreApplication::translate("trimora", "damaged picture data");
}

QtReading::QtReading(const QByteArray &bytes, const QByteArray &format, bool autoTransform)
    : m_buffer(std::make_unique<QBuffer>())
{
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    // The reader reads from the buffer, which is declared first and so is destroyed after the
    // reader.
    m_reader = std::make_unique<QImageReader>(m_buffer.get(), format);
    m_reader->setAutoTransform(autoTransform);
}

// The destructor is defined here, where QBuffer is a complete type, so the unique_ptr can delete
// it.
QtReading::~QtReading() = default;

QImage QtReading::read(QString *why)
{
    QImage image = m_reader->read();
    if (image.isNull())
        *why = m_reader->error() == QImageReader::UnknownError ? damagedData() : m_reader->errorString();
    return image;
}

namespace {

QString formatName(const QImage &image)
{
    // For example, a 32-bit image with alpha reads "32-bit with transparency".
    return image.hasAlphaChannel()
               ? QCoreApplication::translate("trimora", "%1-bit with transparency").arg(image.depth())
               : QStringLiteral("%1-bit").arg(image.depth());
}

} // namespace

bool writeWithQt(const QImage &image, const QByteArray &format, int quality, QIODevice *device, QString *error)
{
    QImageWriter writer(device, format);
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    // Qt says "Unknown error" when the encoder gives no reason.
    *error = writer.error() == QImageWriter::UnknownError
                 ? QCoreApplication::translate("trimora", "the %1 encoder refused this picture (%2 x %3 pixels, %4)")
                       .arg(QString::fromLatin1(format).toUpper())
                       .arg(image.width())
                       .arg(image.height())
                       .arg(formatName(image))
                 : writer.errorString();
    return false;
}

void takeUpright(SourcePicture &picture, QImage image, int bits, const QByteArray &exif, const QByteArray &xmp)
{
    picture.image = std::move(image);
    // The metadata is rebuilt from the EXIF and XMP blocks alone; any earlier metadata on picture
    // is replaced.
    picture.metadata = PictureMetadata::fromBlocks(exif, xmp);
    picture.bitsPerSample = bits;
    // The decoder applied the file's rotation and mirroring: an EXIF orientation must not turn it again.
    picture.turnedUpright = true;
}

} // namespace trimora
