/*
 * Recognises Windows Metafiles by their first bytes and renders them in a separate helper program
 * installed beside the executable. renderWmf passes the limits to the helper as arguments, sends
 * the file on its standard input, and polls it for a stop request or the wall-clock limit. A
 * failure is read from the exit status, the exit code and standard error. A success is read from
 * standard output as a short header and raw 32-bit pixels, which are checked against the limits
 * before any image is allocated.
 */
#include "WmfRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtEndian>

namespace trimora {

bool looksLikeWmf(const QByteArray &data)
{
    // Data under 18 bytes is rejected outright, so every read below stays inside the buffer.
    if (data.size() < 18)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    // A fixed four-byte key at offset 0 is accepted on its own; otherwise all three 16-bit fields
    // of a plain header must match.
    if (qFromLittleEndian<quint32>(bytes) == 0x9AC6CDD7u)
        return true;
    // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words, version 0x0100 or 0x0300.
    const quint16 type = qFromLittleEndian<quint16>(bytes);
    const quint16 headerWords = qFromLittleEndian<quint16>(bytes + 2);
    const quint16 version = qFromLittleEndian<quint16>(bytes + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

QString wmfHelperPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("trimora-wmf.exe");
#else
    const QString name = QStringLiteral("trimora-wmf");
#endif
    // The path is built from the running executable's directory rather than the working directory,
    // so the helper is found however the program was started.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QImage renderWmf(const QByteArray &data, QString *error, const std::function<bool()> &stop, const WmfLimits &limits)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };

    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(wmfHelperPath(),
                 {QStringLiteral("--max-pixels"), QString::number(limits.maxPixels), QStringLiteral("--memory-mb"),
                  QString::number(limits.memoryMb), QStringLiteral("--seconds"), QString::number(limits.seconds)});
    if (!helper.waitForStarted(30000))
        return fail(QCoreApplication::translate("trimora", "The metafile renderer %1 could not be started: %2.")
                        .arg(QDir::toNativeSeparators(wmfHelperPath()), helper.errorString()));
    helper.write(data);
    // Closing the write channel ends the helper's input, so it sees where the file stops.
    helper.closeWriteChannel();

    // The helper limits its own processor time; the wall clock and a stop are watched from here.
    QElapsedTimer clock;
    clock.start();
    // The wall-clock limit is five seconds beyond the helper's own limit: with seconds = 20, the
    // helper is killed after 25000 ms.
    const qint64 wallLimitMs = qint64(limits.seconds) * 1000 + 5000;
    bool stopped = false;
    bool overdue = false;
    // Each waitForFinished(100) returns within about 100 ms, which is how often stop is polled.
    while (helper.state() != QProcess::NotRunning && !helper.waitForFinished(100)) {
        stopped = stop && stop();
        overdue = clock.elapsed() > wallLimitMs;
        if (stopped || overdue) {
            helper.kill();
            // Waiting after the kill lets exitStatus below describe the ended process.
            helper.waitForFinished(5000);
            break;
        }
    }
    if (stopped)
        return fail(QCoreApplication::translate("trimora", "The run was stopped while the metafile was rendered."));
    // A crash after the time budget has passed is reported as running out of time rather than as
    // damage, and an overdue kill always is.
    const bool outOfTime = overdue || clock.elapsed() >= qint64(limits.seconds) * 1000;
    if (helper.exitStatus() == QProcess::CrashExit || overdue)
        return fail(outOfTime ? QCoreApplication::translate(
                                    "trimora", "The Windows Metafile took longer than %1 seconds to render and was "
                                               "given up.")
                                    .arg(limits.seconds)
                              : QCoreApplication::translate(
                                  "trimora", "The Windows Metafile made the renderer fail (it is damaged or "
                                             "hostile)."));
    if (helper.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(helper.readAllStandardError()).trimmed();
        return fail(why.isEmpty()
                        ? QCoreApplication::translate("trimora", "The Windows Metafile could not be rendered.")
                        : why);
    }

    const QByteArray out = helper.readAllStandardOutput();
    // The output is "TWMF", a little-endian 32-bit width at offset 4 and height at offset 8, then
    // four bytes per pixel.
    if (out.size() < 12 || !out.startsWith("TWMF"))
        return fail(QCoreApplication::translate("trimora", "The metafile renderer gave no picture."));
    const auto *b = reinterpret_cast<const uchar *>(out.constData());
    const quint32 width = qFromLittleEndian<quint32>(b + 4);
    const quint32 height = qFromLittleEndian<quint32>(b + 8);
    // The pixel limit is tested first and the length must be exact: 100 x 50 needs 12 + 20000 =
    // 20012 bytes, so cut-off or trailing output fails.
    if (width == 0 || height == 0 || qint64(width) * height > limits.maxPixels
        || out.size() != 12 + qint64(width) * height * 4)
        return fail(QCoreApplication::translate("trimora", "The metafile renderer gave a damaged picture."));
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return fail(QCoreApplication::translate("trimora", "There is not enough memory for a %1 x %2 picture.")
                        .arg(width)
                        .arg(height));
    for (int y = 0; y < int(height); ++y) {
        const uchar *row = b + 12 + qsizetype(y) * width * 4;
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // Each pixel is read as a little-endian word and stored as a native quint32, so the ARGB32
        // image comes out the same on any host byte order.
        for (int x = 0; x < int(width); ++x)
            line[x] = qFromLittleEndian<quint32>(row + 4 * qsizetype(x));
    }
    return image;
}

} // namespace trimora
