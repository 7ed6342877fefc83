#include "PictureWriter.h"

#include <QCoreApplication>

#include "crop/ContentBounds.h"
#include "imageio/HeifCodec.h"
#include "imageio/JxlCodec.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffWriter.h"
#include "util/Paths.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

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

bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device, QString *error)
{
    if (format == OutputFormat::Gif)
        return encodeGif(image, device, error);
    if (format == OutputFormat::Png)
        return encodePng(image, device, error);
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
    case OutputFormat::Webp:
        name = "webp";
        // Qt's WebP writer turns lossless at quality 100.
        writer.setQuality(options.storedLossless ? 100 : options.webpQuality);
        break;
    case OutputFormat::Png:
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

WriteOutcome keptOutcome(const QString &shown)
{
    return outcome(WriteOutcome::Status::AlreadyExists,
                   QCoreApplication::translate("trimora", "%1 already exists and was kept unchanged.").arg(shown));
}

WriteOutcome failedOutcome(const QString &shown, const QString &why)
{
    return outcome(WriteOutcome::Status::Failed,
                   QCoreApplication::translate("trimora", "%1 could not be written: %2.").arg(shown, why));
}

// The encoder's bytes on their way into the result's temporary file, in blocks. Once the disk is full the rest
// are counted rather than written: the encoder finishes as usual (no library prints its own complaint), and the
// message can say how much room the result needed.
class ResultDevice : public QIODevice
{
public:
    explicit ResultDevice(QFile &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Written front to back: an encoder that wants to go back fails plainly rather than writing in the wrong place.
    bool isSequential() const override { return true; }
    bool diskFull() const { return m_diskFull; }
    bool failed() const { return m_diskFull || !m_error.isEmpty(); }
    QString error() const { return m_error; }
    qint64 needed() const { return m_total; }

    // Writes what is left in the block; false when the file did not take every byte.
    bool finish()
    {
        store();
        return !failed();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!m_error.isEmpty())
            return -1;
        m_total += length;
        if (m_diskFull)
            return length;
        m_block.append(data, length);
        if (m_block.size() >= BlockSize)
            store();
        return m_error.isEmpty() ? length : -1;
    }

private:
    static constexpr qsizetype BlockSize = 1 << 18;

    void store()
    {
        if (m_block.isEmpty() || failed())
            return;
        const char *data = m_block.constData();
        qint64 left = m_block.size();
        while (left > 0) {
#ifdef Q_OS_UNIX
            const ssize_t done = ::write(m_file.handle(), data, size_t(left));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                const int why = done < 0 ? errno : ENOSPC;
                if (why == ENOSPC || why == EDQUOT)
                    m_diskFull = true;
                else
                    m_error = QString::fromLocal8Bit(std::strerror(why));
                break;
            }
#else
            const qint64 done = m_file.write(data, left);
            if (done <= 0) {
                // Windows says little; a volume with no room left says enough.
                if (QStorageInfo(QFileInfo(m_file.fileName()).absolutePath()).bytesAvailable() < left)
                    m_diskFull = true;
                else
                    m_error = knownReason(m_file);
                break;
            }
#endif
            data += done;
            left -= done;
        }
        m_block.clear();
    }

    QFile &m_file;
    QByteArray m_block;
    qint64 m_total = 0;
    bool m_diskFull = false;
    QString m_error;
};

// A temporary file beside the result, made afresh (never an existing one), hidden from folder scans.
bool openTemporary(QFile &file, const QString &resultPath)
{
    const QFileInfo result(resultPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.setFileName(result.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(result.fileName())
                .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (!file.exists())
            return false; // not a name clash: the folder refuses
    }
    return false;
}

// For tests of two runs racing for one name: with TRIMORA_TEST_PAUSE_BEFORE_COMMIT naming a named pipe, each
// finished result waits, before it gets its name, until the test writes into the pipe.
void pauseBeforeCommit()
{
#ifdef Q_OS_UNIX
    static const QByteArray gate = qgetenv("TRIMORA_TEST_PAUSE_BEFORE_COMMIT");
    if (gate.isEmpty())
        return;
    const int fd = ::open(gate.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {}
    ::close(fd);
#endif
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}

} // namespace

CommitResult commitWithoutReplacing(const QString &from, const QString &to, CommitMethod first, QString *error)
{
    const auto failed = [error](const QString &why) {
        *error = why;
        return CommitResult::Failed;
    };
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (first <= CommitMethod::RenameNoReplace) {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return CommitResult::Committed;
        if (errno == EEXIST)
            return CommitResult::Exists;
        // Some file systems (network ones mostly) have no such rename; anything else is a true failure.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    }
    if (first <= CommitMethod::Link) {
        // A second name for the finished file, made only where there is none; then the temporary name goes.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return CommitResult::Committed;
        }
        if (errno == EEXIST)
            return CommitResult::Exists;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Neither: the name is taken first by an empty file of our own (made only where there is none), which the
    // finished file then replaces. Another run doing the same finds the name taken.
    const int placeholder = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return errno == EEXIST ? CommitResult::Exists : failed(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(placeholder);
    if (::rename(source.constData(), target.constData()) != 0) {
        const int why = errno;
        ::unlink(target.constData());
        return failed(QString::fromLocal8Bit(std::strerror(why)));
    }
    return CommitResult::Committed;
#else
    Q_UNUSED(first);
    // Windows moves a file only where no file of that name is (MoveFileEx without the replacing flag).
    QFile file(from);
    if (file.rename(to))
        return CommitResult::Committed;
    if (QFileInfo::exists(to))
        return CommitResult::Exists;
    return failed(knownReason(file));
#endif
}

WriteOutcome writeEncoded(const OutputPlan &plan, const Encoder &encoder)
{
    const QString shown = QDir::toNativeSeparators(plan.path);
    const auto exists = [&plan] { return QFileInfo(plan.path).exists() || QFileInfo(plan.path).isSymLink(); };
    if (exists())
        return keptOutcome(shown);

    QFile file;
    if (!openTemporary(file, plan.path))
        return failedOutcome(shown, knownReason(file));
    // The temporary file goes whatever happens, unless it became the result.
    bool committed = false;
    const auto removeTemporary = qScopeGuard([&file, &committed] {
        if (!committed)
            file.remove();
    });
    ResultDevice device(file);
    QString error;
    const bool encoded = encoder(&device, &error);
    const bool stored = device.finish();
    file.close();
    if (device.diskFull()) {
        file.remove();
        WriteOutcome full = failedOutcome(
            shown, QCoreApplication::translate("trimora", "the disk is full (the result needs %1, %2 are free)")
                       .arg(sizeText(device.needed()),
                            sizeText(QStorageInfo(QFileInfo(plan.path).absolutePath()).bytesAvailable())));
        full.diskFull = true;
        return full;
    }
    if (!stored)
        return failedOutcome(shown, device.error());
    if (!encoded)
        return failedOutcome(shown, error.isEmpty() ? knownReason(file) : error);
    if (file.error() != QFileDevice::NoError)
        return failedOutcome(shown, knownReason(file));

    pauseBeforeCommit();
    QString why;
    switch (commitWithoutReplacing(file.fileName(), plan.path, CommitMethod::RenameNoReplace, &why)) {
    case CommitResult::Committed:
        committed = true;
        return outcome(WriteOutcome::Status::Written, shown);
    case CommitResult::Exists:
        // Another run (or program) made the file while this one was being encoded: its file stays.
        return keptOutcome(shown);
    case CommitResult::Failed:
        break;
    }
    return failedOutcome(shown, why);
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
