// trimora-cli: trims the blank border off pictures without a window, with the same engine as the program.
#include "crop/BlankColour.h"
#include "crop/CropJob.h"
#include "crop/PictureWriter.h"
#include "joblist/FolderScan.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

using namespace trimora;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

const char *const Usage =
    "Usage: trimora-cli [OPTIONS] --output DIR PATH...\n"
    "Trims the blank border off pictures and writes each result into DIR under the picture's own base\n"
    "name, in its format (JPEG, GIF, PNG, TIFF, ICO; BMP for BMP, WMF and other pictures). A PATH that is a\n"
    "folder adds every file of its tree (names starting with \"~\", hidden entries and linked folders\n"
    "skipped). An existing file is never replaced.\n"
    "\n"
    "  --output DIR     folder for the results (required; must exist)\n"
    "  --color COLOUR   blank colour: #RRGGBB, RRGGBB or a colour name (default white)\n"
    "  --jobs N         pictures trimmed at once (default: the number of cores)\n"
    "  --quiet          no progress line and no summary\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Each result is printed on standard output as SOURCE -> RESULT WIDTHxHEIGHT, each failure on\n"
    "standard error as SOURCE: reason, in the order they finish.\n"
    "Exit status: 0 when every picture was written, 1 when any failed, 2 for a usage error, 130 when\n"
    "interrupted.\n";

struct Options
{
    QString outputFolder;
    QColor blank = Qt::white;
    int jobs = std::max(1, QThread::idealThreadCount());
    bool quiet = false;
    QStringList paths;
};

struct Job
{
    QString source;
    bool foundInFolder = false;
    /// Set when an earlier picture of this run takes the same result name.
    QString takenBy;
};

int usageError(const QString &why)
{
    std::fprintf(stderr, "trimora-cli: %s\nTry 'trimora-cli --help' for more information.\n", qPrintable(why));
    return 2;
}

// Parses the command line; returns an exit code when the program should end at once.
std::optional<int> parseArguments(const QStringList &args, Options &options)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            options.paths << arg;
            continue;
        }
        const auto valueOf = [&](const QString &name) -> std::optional<QString> {
            if (arg.startsWith(name + u'='))
                return arg.mid(name.size() + 1);
            if (arg == name && i + 1 < args.size())
                return args.at(++i);
            return std::nullopt;
        };
        const auto is = [&arg](const char *name) {
            const QString n = QString::fromLatin1(name);
            return arg == n || arg.startsWith(n + u'=');
        };
        if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--help" || arg == u"-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == u"--version") {
            std::printf("trimora-cli %s\n", TRIMORA_VERSION);
            return 0;
        } else if (arg == u"--quiet" || arg == u"-q") {
            options.quiet = true;
        } else if (is("--output")) {
            const auto value = valueOf(QStringLiteral("--output"));
            if (!value || value->isEmpty())
                return usageError(QStringLiteral("--output needs a folder"));
            options.outputFolder = *value;
        } else if (is("--color")) {
            const auto value = valueOf(QStringLiteral("--color"));
            const auto colour = value ? parseColorArgument(*value) : std::nullopt;
            if (!colour)
                return usageError(QStringLiteral("--color needs #RRGGBB, RRGGBB or a colour name"));
            options.blank = *colour;
        } else if (is("--jobs")) {
            const auto value = valueOf(QStringLiteral("--jobs"));
            bool ok = false;
            const int jobs = value ? value->toInt(&ok) : 0;
            if (!ok || jobs < 1 || jobs > 256)
                return usageError(QStringLiteral("--jobs needs a number from 1 to 256"));
            options.jobs = jobs;
        } else {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (options.outputFolder.isEmpty())
        return usageError(QStringLiteral("--output DIR is required"));
    if (!QFileInfo(options.outputFolder).isDir())
        return usageError(QStringLiteral("the output folder %1 does not exist").arg(options.outputFolder));
    if (options.paths.isEmpty())
        return usageError(QStringLiteral("no picture or folder given"));
    return std::nullopt;
}

QString clock(qint64 seconds)
{
    return seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600)
                                 .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                           : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int terminalWidth()
{
#ifndef Q_OS_WIN
    winsize size{};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
#endif
    return 100;
}

// Everything the workers share: the queue, the counts and the terminal.
class Batch
{
public:
    Batch(const Options &options, std::vector<Job> jobs)
        : m_options(options),
          m_jobs(std::move(jobs)),
          m_progress(!options.quiet && isatty(fileno(stderr)))
    {}

    void run()
    {
        m_timer.start();
        const int workers = int(std::min<size_t>(size_t(m_options.jobs), std::max<size_t>(1, m_jobs.size())));
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers));
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([this] { work(); });

        std::unique_lock lock(m_mutex);
        while (m_finishedWorkers < workers) {
            m_changed.wait_for(lock, std::chrono::milliseconds(200));
            drawProgress();
        }
        lock.unlock();
        for (std::thread &thread : threads)
            thread.join();
        clearProgress();
    }

    int written() const { return m_written; }
    int failed() const { return m_failed; }
    int skipped() const { return m_skipped; }
    double seconds() const { return double(m_timer.elapsed()) / 1000.0; }

private:
    void work()
    {
        const QRgb blank = m_options.blank.rgb();
        for (;;) {
            if (interrupted)
                break;
            const size_t index = m_next.fetch_add(1);
            if (index >= m_jobs.size())
                break;
            const Job &job = m_jobs[index];
            {
                const std::lock_guard lock(m_mutex);
                m_current = job.source;
            }
            if (!job.takenBy.isEmpty()) {
                report(job, std::nullopt,
                       QStringLiteral("%1 is also the result of %2, which comes first; it was not "
                                      "replaced.")
                           .arg(planOutput(job.source, m_options.outputFolder).path, job.takenBy));
                continue;
            }
            report(job, cropPictureFile(job.source, blank, m_options.outputFolder), QString());
        }
        const std::lock_guard lock(m_mutex);
        ++m_finishedWorkers;
        m_changed.notify_all();
    }

    void report(const Job &job, const std::optional<CropOutcome> &outcome, QString failure)
    {
        const std::lock_guard lock(m_mutex);
        clearProgress();
        ++m_done;
        if (outcome && outcome->status == CropOutcome::Status::Written) {
            ++m_written;
            std::fprintf(stdout, "%s -> %s %dx%d\n", qPrintable(job.source),
                         qPrintable(QDir::toNativeSeparators(outcome->resultPath)), outcome->resultSize.width(),
                         outcome->resultSize.height());
            std::fflush(stdout);
        } else {
            if (outcome) {
                failure = outcome->message;
                if (outcome->status == CropOutcome::Status::WriteFailed && !IsFolder(m_options.outputFolder))
                    failure = QStringLiteral("the output folder %1 no longer exists").arg(m_options.outputFolder);
            }
            // Other files met in a folder are no failure of the run: they are named and passed over.
            if (outcome && outcome->notAPicture && job.foundInFolder) {
                ++m_skipped;
                std::fprintf(stderr, "%s: skipped, not a picture\n", qPrintable(job.source));
            } else {
                ++m_failed;
                std::fprintf(stderr, "%s: %s\n", qPrintable(job.source), qPrintable(failure));
            }
        }
        drawProgress();
        m_changed.notify_all();
    }

    // Called with the mutex held.
    void drawProgress()
    {
        if (!m_progress)
            return;
        const qint64 elapsedMs = std::max<qint64>(1, m_timer.elapsed());
        const double rate = double(m_done) * 1000.0 / double(elapsedMs);
        const size_t left = m_jobs.size() - m_done;
        QString line = QStringLiteral("[%1/%2] %3 pictures/s").arg(m_done).arg(m_jobs.size()).arg(rate, 0, 'f', 1);
        if (m_done > 0)
            line += QStringLiteral(", %1 left").arg(clock(qint64(double(left) / std::max(rate, 1e-9) + 0.5)));
        line += QStringLiteral("  ") + GetFileName(m_current, QDir::separator());
        const int width = terminalWidth() - 1;
        if (line.size() > width)
            line = line.left(width);
        std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
        std::fflush(stderr);
        m_progressShown = true;
    }

    void clearProgress()
    {
        if (m_progressShown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_progressShown = false;
        }
    }

    const Options &m_options;
    std::vector<Job> m_jobs;
    const bool m_progress;
    bool m_progressShown = false;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QElapsedTimer m_timer;
    QString m_current;
    size_t m_done = 0;
    int m_written = 0;
    int m_failed = 0;
    int m_skipped = 0;
    int m_finishedWorkers = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    if (const auto code = parseArguments(QCoreApplication::arguments().mid(1), options))
        return *code;

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    // The job list: files as given, folders by their trees. Results are claimed in this order, so of two
    // pictures with the same result name the first one given wins, however the jobs finish.
    std::vector<Job> jobs;
    int missing = 0;
    for (const QString &path : std::as_const(options.paths)) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList unreadable;
            const QStringList files =
                scanFolderTree(QDir::toNativeSeparators(path), QStringLiteral("*"), {}, QDir::separator(), &unreadable);
            for (const QString &folder : std::as_const(unreadable))
                std::fprintf(stderr, "%s: skipped, the folder cannot be read\n", qPrintable(folder));
            for (const QString &file : files)
                jobs.push_back({file, true, {}});
        } else if (info.exists()) {
            jobs.push_back({path, false, {}});
        } else {
            ++missing;
            std::fprintf(stderr, "%s: no such file or folder\n", qPrintable(path));
        }
    }
    QHash<QString, QString> claimed;
    for (Job &job : jobs) {
        const QString result = planOutput(job.source, options.outputFolder).path;
        const auto it = claimed.constFind(result);
        if (it != claimed.constEnd())
            job.takenBy = *it;
        else
            claimed.insert(result, job.source);
    }

    Batch batch(options, std::move(jobs));
    batch.run();

    if (!options.quiet)
        std::fprintf(stderr, "%d written, %d failed%s, %.1f seconds%s\n", batch.written(), batch.failed() + missing,
                     batch.skipped() ? qPrintable(QStringLiteral(", %1 skipped").arg(batch.skipped())) : "",
                     batch.seconds(), interrupted ? " (interrupted)" : "");
    if (interrupted)
        return 130;
    return batch.failed() + missing == 0 ? 0 : 1;
}
