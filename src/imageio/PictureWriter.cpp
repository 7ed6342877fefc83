#include "PictureWriter.h"

#include <QCoreApplication>

#include "crop/ContentBounds.h"
#include "imageio/HeifCodec.h"
#include "imageio/JxlCodec.h"
#include "imageio/TiffWriter.h"
#include "util/Paths.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace trimora {

OutputFormat outputFormatFor(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        return OutputFormat::Jpeg;
    if (ext == u"gif")
        return OutputFormat::Gif;
    if (ext == u"png")
        return OutputFormat::Png;
    if (ext == u"tif" || ext == u"tiff")
        return OutputFormat::Tiff;
    if (ext == u"ico")
        return OutputFormat::Ico;
    if (ext == u"cur")
        return OutputFormat::Cur;
    if (ext == u"webp")
        return OutputFormat::Webp;
    if (ext == u"heic" || ext == u"heif" || ext == u"hif")
        return OutputFormat::Heic;
    if (ext == u"avif")
        return OutputFormat::Avif;
    if (ext == u"jxl")
        return OutputFormat::Jxl;
    return OutputFormat::Bmp;
}

QString outputExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Jpeg:
        return QStringLiteral(".jpg");
    case OutputFormat::Gif:
        return QStringLiteral(".gif");
    case OutputFormat::Png:
        return QStringLiteral(".png");
    case OutputFormat::Tiff:
        return QStringLiteral(".tif");
    case OutputFormat::Ico:
        return QStringLiteral(".ico");
    case OutputFormat::Cur:
        return QStringLiteral(".cur");
    case OutputFormat::Webp:
        return QStringLiteral(".webp");
    case OutputFormat::Heic:
        return QStringLiteral(".heic");
    case OutputFormat::Avif:
        return QStringLiteral(".avif");
    case OutputFormat::Jxl:
        return QStringLiteral(".jxl");
    case OutputFormat::Bmp:
        break;
    }
    return QStringLiteral(".bmp");
}

OutputPlan planOutput(const QString &sourcePath, const QString &outputFolder)
{
    OutputPlan plan;
    plan.format = outputFormatFor(GetExtension(sourcePath));
    // A path written with '/' on Windows still has its file name split off.
    const QString baseName = StripExtension(GetFileName(QDir::toNativeSeparators(sourcePath)));
    plan.path = joinCollapsed(outputFolder, baseName + outputExtension(plan.format));
    return plan;
}

namespace {

QString formatName(const QImage &image)
{
    return image.hasAlphaChannel()
               ? QCoreApplication::translate("trimora", "%1-bit with transparency").arg(image.depth())
               : QStringLiteral("%1-bit").arg(image.depth());
}

// Qt maps PNG quality q to zlib level (100 - q) * 9 / 91.
constexpr int PngQuality = 50;

// One icon entry's data: up to 256 x 256 a 32-bit bitmap with its mask, larger a PNG (an icon directory can
// only describe up to 256 x 256; readers take a PNG entry at the PNG's own size).
QByteArray iconEntryData(const QImage &image, QString *error)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    if (w > 256 || h > 256) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(PngQuality);
        if (!writer.write(argb)) {
            *error = writer.errorString();
            return {};
        }
        return png;
    }
    // Qt's own writer leaves the padding of each mask row uninitialised, so the same picture gave different bytes
    // each time, some of them left over from other memory.
    const qsizetype maskStride = ((qsizetype(w) + 31) / 32) * 4;
    const qsizetype pixelBytes = qsizetype(w) * h * 4;
    QByteArray entry(40 + pixelBytes + maskStride * h, '\0');
    auto *header = reinterpret_cast<uchar *>(entry.data());
    qToLittleEndian<quint32>(40, header);
    qToLittleEndian<qint32>(w, header + 4);
    qToLittleEndian<qint32>(2 * h, header + 8); // the colour rows, then the mask rows
    qToLittleEndian<quint16>(1, header + 12);
    qToLittleEndian<quint16>(32, header + 14);
    qToLittleEndian<quint32>(quint32(pixelBytes + maskStride * h), header + 20);
    uchar *pixels = header + 40;
    uchar *mask = pixels + pixelBytes;
    for (int y = 0; y < h; ++y) {
        // Rows bottom-up; ARGB32 words are stored as B, G, R, A as the format wants.
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(h - 1 - y));
        uchar *out = pixels + qsizetype(y) * w * 4;
        uchar *maskRow = mask + qsizetype(y) * maskStride;
        for (int x = 0; x < w; ++x) {
            qToLittleEndian<quint32>(line[x], out + 4 * qsizetype(x));
            if (qAlpha(line[x]) == 0)
                maskRow[x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return entry;
}

// An icon of the given entries, in their order; with hot spots (one per entry), a cursor.
bool encodeIcon(const QList<QImage> &entries, const QList<QPoint> &hotSpots, QIODevice *device, QString *error)
{
    const bool cursor = !hotSpots.isEmpty();
    QList<QByteArray> data;
    for (const QImage &image : entries) {
        data << iconEntryData(image, error);
        if (data.last().isEmpty())
            return false;
    }
    QByteArray file(6 + 16 * entries.size(), '\0');
    auto *b = reinterpret_cast<uchar *>(file.data());
    qToLittleEndian<quint16>(cursor ? 2 : 1, b + 2); // icon or cursor
    qToLittleEndian<quint16>(quint16(entries.size()), b + 4);
    quint32 offset = quint32(file.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        uchar *dir = b + 6 + 16 * i;
        const QImage &image = entries.at(i);
        dir[0] = uchar(image.width() >= 256 ? 0 : image.width());
        dir[1] = uchar(image.height() >= 256 ? 0 : image.height());
        // An icon's planes and bits per pixel; a cursor's hot spot.
        const QPoint hotSpot = hotSpots.value(i);
        qToLittleEndian<quint16>(cursor ? quint16(hotSpot.x()) : 1, dir + 4);
        qToLittleEndian<quint16>(cursor ? quint16(hotSpot.y()) : 32, dir + 6);
        qToLittleEndian<quint32>(quint32(data.at(i).size()), dir + 8);
        qToLittleEndian<quint32>(offset, dir + 12);
        offset += quint32(data.at(i).size());
    }
    for (const QByteArray &entry : std::as_const(data))
        file += entry;
    if (device->write(file) != file.size()) {
        *error = device->errorString();
        return false;
    }
    return true;
}

// PNG keywords are 1 to 79 printable Latin-1 characters without leading, trailing or doubled spaces; libpng
// refuses to write any other, and the whole picture with it.
bool isPngKeyword(const QString &key)
{
    if (key.isEmpty() || key.size() > 79 || key.startsWith(u' ') || key.endsWith(u' ')
        || key.contains(QStringLiteral("  ")))
        return false;
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 32 && u <= 126) || (u >= 161 && u <= 255);
    });
}

// The picture with only the text entries a PNG can carry; the same picture when all of them can.
QImage withPngText(const QImage &image)
{
    const QStringList keys = image.textKeys();
    if (std::all_of(keys.cbegin(), keys.cend(), isPngKeyword))
        return image;
    // QImage cannot forget a text entry: a view of the same pixels without any, then the good ones again.
    QImage clean(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    clean.setColorTable(image.colorTable());
    clean.setColorSpace(image.colorSpace());
    clean.setDotsPerMeterX(image.dotsPerMeterX());
    clean.setDotsPerMeterY(image.dotsPerMeterY());
    clean.setOffset(image.offset());
    for (const QString &key : keys)
        if (isPngKeyword(key))
            clean.setText(key, image.text(key));
    return clean;
}

bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device, QString *error)
{
    if (format == OutputFormat::Gif)
        return encodeGif(image, device, error);
    if (format == OutputFormat::Bmp && image.hasAlphaChannel())
        return encodeBmpWithAlpha(image, device, error);
    if (format == OutputFormat::Jpeg) {
        // The metadata goes in as the picture is coded: no second pass over the encoded bytes.
        const JpegMarkers markers{options.metadata.exifBlock(image.size(), options.turnedUpright),
                                  options.metadata.xmpPacket(options.turnedUpright), options.metadata.iptcResources()};
        return encodeJpeg(flattenOver(image, options.blank), options.jpegCmyk, options.jpegLayout.get(),
                          options.jpegQuality, markers, device, error);
    }
    if (format == OutputFormat::Heic || format == OutputFormat::Avif)
        return encodeHeif(image, format == OutputFormat::Avif, options.heifQuality,
                          options.metadata.exifBlock(image.size(), options.turnedUpright),
                          options.metadata.xmpPacket(options.turnedUpright), device, error, options.bitsPerSample);
    if (format == OutputFormat::Tiff) {
        TiffPageWriter pages;
        return pages.addPage(image, options.tiffCoding, error, &options.metadata) && pages.finish(device, error);
    }
    if (format == OutputFormat::Jxl)
        return encodeJxl(image, options.storedLossless, options.metadata.exifBlock(image.size(), options.turnedUpright),
                         options.metadata.xmpPacket(options.turnedUpright), device, error,
                         options.bitsPerSample > 8 ? options.bitsPerSample : 16);
    if (format == OutputFormat::Ico || format == OutputFormat::Cur) {
        const QList<QImage> entries = options.iconEntries.isEmpty() ? QList<QImage>{image} : options.iconEntries;
        QList<QPoint> hotSpots; // none for an icon; a cursor without a source one points from its corner
        if (format == OutputFormat::Cur)
            hotSpots = options.hotSpots.size() == entries.size() ? options.hotSpots
                                                                 : QList<QPoint>(entries.size(), QPoint(0, 0));
        return encodeIcon(entries, hotSpots, device, error);
    }

    QImage toWrite = image;
    QByteArray name;
    QImageWriter writer;
    switch (format) {
    case OutputFormat::Bmp:
        toWrite = flattenOver(image, options.blank);
        name = "bmp";
        break;
    case OutputFormat::Png:
        toWrite = withPngText(image);
        name = "png";
        // zlib level 4: two and a half times faster than Qt's default of level 9, for some 7 % more bytes.
        writer.setQuality(PngQuality);
        break;
    case OutputFormat::Webp:
        name = "webp";
        // Qt's WebP writer turns lossless at quality 100.
        writer.setQuality(options.storedLossless ? 100 : options.webpQuality);
        break;
    case OutputFormat::Ico:
    case OutputFormat::Cur:
    case OutputFormat::Gif:
    case OutputFormat::Jpeg:
    case OutputFormat::Heic:
    case OutputFormat::Avif:
    case OutputFormat::Jxl:
    case OutputFormat::Tiff:
        break;
    }
    writer.setDevice(device);
    writer.setFormat(name);
    if (!writer.write(toWrite)) {
        // Qt says "Unknown error" when the encoder gives no reason.
        *error =
            writer.error() == QImageWriter::UnknownError
                ? QCoreApplication::translate("trimora", "the %1 encoder refused this picture (%2 x %3 pixels, %4)")
                      .arg(QString::fromLatin1(name).toUpper())
                      .arg(toWrite.width())
                      .arg(toWrite.height())
                      .arg(formatName(toWrite))
                : writer.errorString();
        return false;
    }
    return true;
}

// What the file system said, or that it said nothing: never "Unknown error".
QString knownReason(const QFileDevice &file)
{
    return file.error() == QFileDevice::NoError || file.error() == QFileDevice::UnspecifiedError
                   || file.errorString() == QLatin1String("Unknown error")
               ? QCoreApplication::translate("trimora", "the file system gave no reason (is the disk full?)")
               : file.errorString();
}

WriteOutcome outcome(WriteOutcome::Status status, const QString &message)
{
    WriteOutcome result;
    result.status = status;
    result.message = message;
    return result;
}

} // namespace

WriteOutcome writeEncoded(const OutputPlan &plan, const Encoder &encoder)
{
    const QString shown = QDir::toNativeSeparators(plan.path);
    const auto exists = [&plan] { return QFileInfo(plan.path).exists() || QFileInfo(plan.path).isSymLink(); };
    if (exists())
        return outcome(WriteOutcome::Status::AlreadyExists,
                       QCoreApplication::translate("trimora", "%1 already exists and was kept unchanged.").arg(shown));

    QSaveFile file(plan.path);
    if (!file.open(QIODevice::WriteOnly))
        return outcome(
            WriteOutcome::Status::Failed,
            QCoreApplication::translate("trimora", "%1 could not be written: %2.").arg(shown, knownReason(file)));
    QString error;
    if (!encoder(&file, &error)) {
        file.cancelWriting();
        return outcome(WriteOutcome::Status::Failed,
                       QCoreApplication::translate("trimora", "%1 could not be written: %2.")
                           .arg(shown, error.isEmpty() ? knownReason(file) : error));
    }
    // Another program may have made the file while this one was being encoded.
    if (exists()) {
        file.cancelWriting();
        return outcome(WriteOutcome::Status::AlreadyExists,
                       QCoreApplication::translate("trimora", "%1 already exists and was kept unchanged.").arg(shown));
    }
    if (!file.commit())
        return outcome(
            WriteOutcome::Status::Failed,
            QCoreApplication::translate("trimora", "%1 could not be written: %2.").arg(shown, knownReason(file)));
    return outcome(WriteOutcome::Status::Written, shown);
}

WriteOutcome writeResult(const QImage &image, const OutputPlan &plan, const EncodeOptions &options)
{
    // JPEG, TIFF, HEIF and JPEG XL results get their metadata from their encoders; PNG and WebP through exiv2.
    const bool carries =
        !options.metadata.isEmpty() && (plan.format == OutputFormat::Png || plan.format == OutputFormat::Webp);
    return writeEncoded(plan, [&](QIODevice *device, QString *error) {
        if (!carries)
            return encode(image, plan.format, options, device, error);
        // Encoded in memory first, so that the metadata goes into the bytes before they reach the file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!encode(image, plan.format, options, &buffer, error))
            return false;
        bytes = options.metadata.carriedInto(bytes, image.size(), options.turnedUpright);
        return device->write(bytes) == bytes.size();
    });
}

} // namespace trimora
