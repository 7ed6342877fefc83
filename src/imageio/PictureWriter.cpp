#include "PictureWriter.h"

#include <QCoreApplication>

#include "imageio/formats/FormatHandler.h"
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

bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device, QString *error)
{
    return writerOf(format).encode(image, format, options, device, error);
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
