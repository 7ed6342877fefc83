/*
 * Prints the run's output to three places: results on standard output, failures and skipped
 * entries on standard error, and a JSON line per report to the report file. On a terminal it also
 * keeps a one-line progress display on standard error. Every public member takes the mutex, so
 * workers may call finished at once. finished follows a fixed order: erase the progress line,
 * count the picture, write the JSON line, print the verdict, redraw. That order keeps other text
 * from landing in the middle of the progress line.
 */
#include "Terminal.h"

#include "JsonReport.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QMutexLocker>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace trimora::cli {

namespace {

// Hours are shown only from an hour up: 3725 seconds give 1:02:05, and 125 seconds give 2:05.
QString clock(qint64 seconds)
{
    return seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600)
                                 .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                           : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Reads the column count of the terminal behind standard error. A width of 20 or less is ignored.
// The result falls back to 100 when the query fails, and on Windows.
int terminalWidth()
{
#ifndef Q_OS_WIN
    winsize size{};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
#endif
    return 100;
}

} // namespace

// The progress line needs a terminal and no --quiet. When the report goes to standard output, that
// stream carries only JSON, so the result lines are dropped.
Terminal::Terminal(const Options &options, qsizetype total, FILE *report)
    : m_quietKept(options.skipExisting),
      m_total(total),
      m_progress(!options.quiet && isatty(fileno(stderr))),
      m_report(report),
      m_resultLines(report != stdout)
{
    m_timer.start();
}

void Terminal::started(const QString &source)
{
    const QMutexLocker lock(&m_mutex);
    m_current = source;
}

void Terminal::finished(const ItemReport &report, double seconds, const QString &passedOverWhy)
{
    const QMutexLocker lock(&m_mutex);
    clearProgress();
    // Stopped pictures are not counted as done, so the progress count and the time left cover only
    // pictures that were handled.
    if (report.verdict != Verdict::Stopped)
        ++m_done;
    if (m_report) {
        const QByteArray line = reportLine(report, seconds);
        std::fwrite(line.constData(), 1, size_t(line.size()), m_report);
        // Flushed after each line, so a reader sees every report as soon as it is written.
        std::fflush(m_report);
    }
    printVerdict(report, passedOverWhy);
    drawProgress();
}

void Terminal::printVerdict(const ItemReport &report, const QString &passedOverWhy)
{
    switch (report.verdict) {
    case Verdict::Written:
        if (!m_resultLines)
            break;
        // Result line: source -> result WxH+X+Y, the size being the result's and the offset that
        // of the kept rectangle.
        std::fprintf(stdout, "%s -> %s %dx%d+%d+%d%s\n", qPrintable(report.source), qPrintable(report.resultPath),
                     report.resultSize.width(), report.resultSize.height(), report.kept.x(), report.kept.y(),
                     report.dryRun ? " (dry run)" : "");
        std::fflush(stdout);
        // What was not done to it (options a picture trimmed in strips went without).
        if (!report.message.isEmpty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(report.source), qPrintable(report.message));
        break;
    case Verdict::Stopped:
        break;
    case Verdict::Kept:
        // Without skipping existing results, a kept picture falls through and is reported like any
        // other non-written verdict.
        if (m_quietKept) // done before: counted in the summary, not worth a line each
            break;
        [[fallthrough]];
    default:
        // Other files met in a folder are no failure of the run: they are named and passed over.
        if (report.passedOver())
            std::fprintf(
                stderr, "%s\n",
                qPrintable(
                    passedOverWhy.isEmpty()
                        ? QCoreApplication::translate("trimora-cli", "%1: skipped, not a picture").arg(report.source)
                        : QCoreApplication::translate("trimora-cli", "%1: skipped, %2")
                              .arg(report.source, passedOverWhy)));
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(report.source), qPrintable(report.message));
        break;
    }
}

void Terminal::tick()
{
    const QMutexLocker lock(&m_mutex);
    drawProgress();
}

void Terminal::close()
{
    const QMutexLocker lock(&m_mutex);
    clearProgress();
}

void Terminal::drawProgress()
{
    if (!m_progress)
        return;
    // The elapsed time is at least 1 ms, so the rate never divides by zero.
    const qint64 elapsedMs = std::max<qint64>(1, m_timer.elapsed());
    const double rate = double(m_done) * 1000.0 / double(elapsedMs);
    const qsizetype left = m_total - m_done;
    // For example, 10 done in 4000 ms gives 2.5 pictures/s. With 90 left, that is 36 seconds,
    // shown as 0:36. The time left appears only after the first picture, and the rate is floored
    // at 1e-9.
    QString line = QStringLiteral("[%1/%2] %3 pictures/s").arg(m_done).arg(m_total).arg(rate, 0, 'f', 1);
    if (m_done > 0)
        line += QStringLiteral(", %1 left").arg(clock(qint64(double(left) / std::max(rate, 1e-9) + 0.5)));
    line += QStringLiteral("  ") + GetFileName(m_current, QDir::separator());
    const int width = terminalWidth() - 1;
    // Cut to one column less than the terminal, so the line never wraps. The carriage return could
    // not then go back over a wrapped part.
    if (line.size() > width)
        line = line.left(width);
    // A carriage return and the erase-line escape redraw the line in place, over its previous
    // text.
    std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
    std::fflush(stderr);
    m_progressShown = true;
}

void Terminal::clearProgress()
{
    // Writes nothing unless a progress line is on screen, so without a terminal standard error
    // gets no escape codes.
    if (m_progressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_progressShown = false;
    }
}

QString outputTroubleLine(OutputTrouble trouble, int notWritten)
{
    switch (trouble) {
    case OutputTrouble::DiskFull:
        // Each trouble has a singular wording for one picture and a plural one with the count.
        return notWritten == 1
                   ? QCoreApplication::translate("trimora-cli", "the disk is full; 1 picture was not written")
                   : QCoreApplication::translate("trimora-cli", "the disk is full; %1 pictures were not written")
                         .arg(notWritten);
    case OutputTrouble::FolderReadOnly:
        return notWritten == 1
                   ? QCoreApplication::translate("trimora-cli",
                                                 "the output folder has become read-only; 1 picture was not written")
                   : QCoreApplication::translate("trimora-cli",
                                                 "the output folder has become read-only; %1 pictures were not written")
                         .arg(notWritten);
    // Every value other than a full disk or a read-only folder is worded as a lost output folder.
    default:
        return notWritten == 1
                   ? QCoreApplication::translate("trimora-cli", "the output folder was lost; 1 picture was not written")
                   : QCoreApplication::translate("trimora-cli",
                                                 "the output folder was lost; %1 pictures were not written")
                         .arg(notWritten);
    }
}

QString summaryLine(const Options &options, const BatchCounts &counts, int linksPassedOver, double seconds,
                    bool interrupted)
{
    // The written and failed counts always appear. Each other part appears only when its count is
    // not zero. For example, 3 written and nothing else in 1.24 seconds reads "3 written, 0
    // failed, 1.2 seconds".
    QString summary = (options.dryRun ? QCoreApplication::translate("trimora-cli", "%1 would be written")
                                      : QCoreApplication::translate("trimora-cli", "%1 written"))
                          .arg(counts.written);
    if (counts.kept)
        summary += (options.skipExisting
                        ? QCoreApplication::translate("trimora-cli", ", %1 kept (done before)")
                        : QCoreApplication::translate("trimora-cli", ", %1 kept (already in the output folder)"))
                       .arg(counts.kept);
    if (counts.nameTaken)
        summary +=
            QCoreApplication::translate("trimora-cli", ", %1 not written (result name taken by an earlier picture)")
                .arg(counts.nameTaken);
    // Entries passed over that are not links are reported as not pictures; the links get their own
    // part.
    if (const int pictures = counts.passedOver - linksPassedOver)
        summary += QCoreApplication::translate("trimora-cli", ", %1 passed over (not pictures)").arg(pictures);
    if (linksPassedOver)
        summary += QCoreApplication::translate("trimora-cli", ", %1 passed over (broken or looping links)")
                       .arg(linksPassedOver);
    summary += QCoreApplication::translate("trimora-cli", ", %1 failed").arg(counts.failed);
    if (counts.stopped)
        summary += QCoreApplication::translate("trimora-cli", ", %1 not written (stopped)").arg(counts.stopped);
    // The seconds use the user's locale, with one decimal.
    summary += QCoreApplication::translate("trimora-cli", ", %1 seconds").arg(QLocale().toString(seconds, 'f', 1));
    if (interrupted)
        summary += QCoreApplication::translate("trimora-cli", " (interrupted)");
    return summary;
}

} // namespace trimora::cli
