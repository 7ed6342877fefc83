// trimora-cli: trims the blank border off pictures without a window, with the same engine as the program.
#include "batch/BatchRun.h"
#include "crop/BlankColour.h"
#include "joblist/FolderScan.h"
#include "util/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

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

// Set by the signal handler; the run stops starting pictures as soon as it is set.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onInterrupt(int signal)
{
    interrupted.store(true);
    // A second Ctrl-C ends the program at once.
    std::signal(signal, SIG_DFL);
}

const char *const Usage =
    "Usage: trimora-cli [OPTIONS] --output DIR PATH...\n"
    "Trims the blank border off pictures and writes each result into DIR under the picture's own base\n"
    "name, in its format. A PATH that is a folder adds every file of its tree (names starting with \"~\", hidden entries and linked\n"
    "folders skipped). An existing file is never replaced.\n"
    "\n"
    "Formats read: JPEG (grey, RGB, CMYK), PNG, GIF (animated), TIFF (many pages), BMP, ICO, CUR, WMF,\n"
    "WebP, HEIC/HEIF, AVIF, JPEG XL. Written in kind, by the source's extension: .jpg .jpeg .jpe .jfif ->\n"
    "JPEG coded like the source; .png; .gif with every frame; .tif .tiff with every page; .ico and .cur\n"
    "with every entry; .webp with every frame; .heic .heif .hif -> HEIC; .avif; .jxl; else -> BMP.\n"
    "\n"
    "  --output DIR     folder for the results (required; must exist)\n"
    "  --color COLOUR   blank colour: #RRGGBB, RRGGBB, a colour name, or auto for the median of each\n"
    "                   picture's outermost pixels (default white)\n"
    "  --tolerance P    a pixel is blank while no channel differs from the blank colour by more than\n"
    "                   P % of full scale, 0 to 100 (default 0: exactly; also --fuzz, P or P%)\n"
    "  --dust MODE      specks in the margin passed over: off, isolated (single pixels and pairs; lines\n"
    "                   of one pixel stay) or N (also islands up to N pixels thick, apart from the\n"
    "                   content) (default off)\n"
    "  --shading        compare each row and column with its own edge pixels (pages lit unevenly,\n"
    "                   shaded frames)\n"
    "  --scanner-edges  thin bands along the border apart from the content (scanner bars, page edges,\n"
    "                   dotted lines) count as margin; it can trim too much\n"
    "  --margin N       pixels kept around the content, within the picture (default 0)\n"
    "  --edges LIST     the sides trimmed, any of top,right,bottom,left (default all)\n"
    "  --jobs N         pictures trimmed at once (default: the number of cores)\n"
    "  --quiet          no progress line and no summary\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Each result is printed on standard output as SOURCE -> RESULT WIDTHxHEIGHT+X+Y (X and Y: where\n"
    "the part kept starts in the source, upright), each failure on standard error as SOURCE: reason,\n"
    "in the order they finish.\n"
    "Exit status: 0 when every picture was written, 1 when any failed, 2 for a usage error, 130 when\n"
    "interrupted.\n";

struct Options
{
    QString outputFolder;
    QColor blank = Qt::white;
    TrimOptions trim;
    int jobs = std::max(1, QThread::idealThreadCount());
    bool quiet = false;
    QStringList paths;
};

int usageError(const QString &why)
{
    std::fprintf(stderr, "trimora-cli: %s\nTry 'trimora-cli --help' for more information.\n", qPrintable(why));
    return 2;
}

// Parses the command line; returns an exit code when the program should end at once.
std::optional<int> parseArguments(const QStringList &args, Options &options)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption color(QStringLiteral("color"), QString(), QStringLiteral("COLOUR"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), QString(), QStringLiteral("N"));
    const QCommandLineOption tolerance(QStringList{QStringLiteral("tolerance"), QStringLiteral("fuzz")}, QString(),
                                       QStringLiteral("P"));
    const QCommandLineOption dust(QStringLiteral("dust"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption margin(QStringLiteral("margin"), QString(), QStringLiteral("N"));
    const QCommandLineOption shading(QStringLiteral("shading"));
    const QCommandLineOption scannerEdges(QStringLiteral("scanner-edges"));
    const QCommandLineOption edges(QStringLiteral("edges"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions(
        {output, color, jobs, tolerance, dust, margin, edges, shading, scannerEdges, quiet, help, version});
    if (!parser.parse(QStringList{QStringLiteral("trimora-cli")} + args))
        return usageError(parser.errorText());
    // Our own texts rather than the parser's, so that --help reads as it always has.
    if (parser.isSet(help)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("trimora-cli %s\n", TRIMORA_VERSION);
        return 0;
    }
    options.quiet = parser.isSet(quiet);
    options.trim.shading = parser.isSet(shading);
    options.trim.scannerEdges = parser.isSet(scannerEdges);
    if (parser.isSet(output)) {
        options.outputFolder = parser.value(output);
        if (options.outputFolder.isEmpty())
            return usageError(QStringLiteral("--output needs a folder"));
    }
    if (parser.isSet(color)) {
        if (parser.value(color).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            options.trim.autoBlank = true;
        } else {
            const auto colour = parseColorArgument(parser.value(color));
            if (!colour)
                return usageError(QStringLiteral("--color needs #RRGGBB, RRGGBB, a colour name or auto"));
            options.blank = *colour;
        }
    }
    if (parser.isSet(tolerance)) {
        QString text = parser.value(tolerance).trimmed();
        if (text.endsWith(u'%'))
            text.chop(1);
        bool ok = false;
        const double percent = text.toDouble(&ok);
        if (!ok || !(percent >= 0 && percent <= 100))
            return usageError(QStringLiteral("--tolerance needs a percentage from 0 to 100"));
        options.trim.tolerancePercent = percent;
    }
    if (parser.isSet(dust)) {
        const QString mode = parser.value(dust).trimmed().toLower();
        bool ok = false;
        const int size = mode.toInt(&ok);
        if (mode == u"off") {
            options.trim.dust = TrimOptions::Dust::Off;
        } else if (mode == u"isolated") {
            options.trim.dust = TrimOptions::Dust::Isolated;
        } else if (ok && size >= 1 && size <= 10000) {
            options.trim.dust = TrimOptions::Dust::UpTo;
            options.trim.dustSize = size;
        } else {
            return usageError(QStringLiteral("--dust needs off, isolated or a size in pixels from 1 to 10000"));
        }
    }
    if (parser.isSet(margin)) {
        bool ok = false;
        const int pixels = parser.value(margin).toInt(&ok);
        if (!ok || pixels < 0 || pixels > 100000)
            return usageError(QStringLiteral("--margin needs a number of pixels from 0 to 100000"));
        options.trim.margin = pixels;
    }
    if (parser.isSet(edges)) {
        int chosen = 0;
        const QStringList names = parser.value(edges).toLower().split(u',', Qt::SkipEmptyParts);
        for (const QString &name : names) {
            const QString side = name.trimmed();
            if (side == u"top")
                chosen |= TrimOptions::Top;
            else if (side == u"right")
                chosen |= TrimOptions::Right;
            else if (side == u"bottom")
                chosen |= TrimOptions::Bottom;
            else if (side == u"left")
                chosen |= TrimOptions::Left;
            else
                return usageError(QStringLiteral("--edges needs a list of top, right, bottom and left, "
                                                 "separated by commas"));
        }
        if (chosen == 0)
            return usageError(QStringLiteral("--edges needs at least one of top, right, bottom and left"));
        options.trim.edges = chosen;
    }
    if (parser.isSet(jobs)) {
        bool ok = false;
        const int n = parser.value(jobs).toInt(&ok);
        if (!ok || n < 1 || n > 256)
            return usageError(QStringLiteral("--jobs needs a number from 1 to 256"));
        options.jobs = n;
    }
    options.paths = parser.positionalArguments();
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

// Prints what the engine reports: results on standard output, failures on standard error, and on a terminal a
// progress line. Reports come from the workers as they finish.
class Terminal
{
public:
    Terminal(const Options &options, qsizetype total)
        : m_total(total),
          m_progress(!options.quiet && isatty(fileno(stderr)))
    {
        m_timer.start();
    }

    void started(const QString &source)
    {
        const QMutexLocker lock(&m_mutex);
        m_current = source;
    }

    void finished(const ItemReport &report)
    {
        const QMutexLocker lock(&m_mutex);
        clearProgress();
        if (report.verdict != Verdict::Stopped)
            ++m_done;
        switch (report.verdict) {
        case Verdict::Written:
            std::fprintf(stdout, "%s -> %s %dx%d+%d+%d\n", qPrintable(report.source), qPrintable(report.resultPath),
                         report.resultSize.width(), report.resultSize.height(), report.kept.x(), report.kept.y());
            std::fflush(stdout);
            break;
        case Verdict::Stopped:
            break;
        default:
            // Other files met in a folder are no failure of the run: they are named and passed over.
            if (report.passedOver())
                std::fprintf(stderr, "%s: skipped, not a picture\n", qPrintable(report.source));
            else
                std::fprintf(stderr, "%s: %s\n", qPrintable(report.source), qPrintable(report.message));
            break;
        }
        drawProgress();
    }

    void tick()
    {
        const QMutexLocker lock(&m_mutex);
        drawProgress();
    }

    void close()
    {
        const QMutexLocker lock(&m_mutex);
        clearProgress();
    }

    double seconds() const { return double(m_timer.elapsed()) / 1000.0; }

private:
    // Called with the mutex held.
    void drawProgress()
    {
        if (!m_progress)
            return;
        const qint64 elapsedMs = std::max<qint64>(1, m_timer.elapsed());
        const double rate = double(m_done) * 1000.0 / double(elapsedMs);
        const qsizetype left = m_total - m_done;
        QString line = QStringLiteral("[%1/%2] %3 pictures/s").arg(m_done).arg(m_total).arg(rate, 0, 'f', 1);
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

    QMutex m_mutex;
    const qsizetype m_total;
    const bool m_progress;
    bool m_progressShown = false;
    QElapsedTimer m_timer;
    QString m_current;
    qsizetype m_done = 0;
};

// Decoders' warnings ("libpng error: ...") would come between the lines a script reads; each picture's own
// report says what went wrong.
void quietDecoderWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "trimora-cli: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDecoderWarnings);
    QCoreApplication app(argc, argv);
    Options options;
    if (const auto code = parseArguments(QCoreApplication::arguments().mid(1), options))
        return *code;

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    // The job list: files as given, folders by their trees.
    QList<BatchItem> items;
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
                items.push_back({file, true});
        } else if (info.exists()) {
            items.push_back({path, false});
        } else {
            ++missing;
            std::fprintf(stderr, "%s: no such file or folder\n", qPrintable(path));
        }
    }

    // Result names are claimed in this order, so of two pictures with the same result name the first one given
    // wins, however the jobs finish.
    BatchRun run(items, options.outputFolder);
    run.stopWhen(&interrupted);
    Terminal terminal(options, items.size());
    QObject::connect(
        &run, &BatchRun::itemStarted, &run, [&terminal](int, const QString &source) { terminal.started(source); },
        Qt::DirectConnection);
    QObject::connect(
        &run, &BatchRun::itemFinished, &run, [&terminal](const ItemReport &report) { terminal.finished(report); },
        Qt::DirectConnection);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &app, [&terminal] { terminal.tick(); });
    ticks.start(200);
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(run.runAll(options.blank.rgb(), options.jobs, options.trim));
    if (!watcher.isFinished())
        app.exec();
    watcher.waitForFinished();
    ticks.stop();
    terminal.close();

    const BatchCounts counts = run.counts();
    if (run.outputFolderLost()) {
        const int notWritten = counts.stopped + 1;
        std::fprintf(stderr, "trimora-cli: the output folder was lost; %d %s not written\n", notWritten,
                     notWritten == 1 ? "picture was" : "pictures were");
    }
    const int failed = counts.failed + counts.kept + counts.nameTaken + missing;
    if (!options.quiet)
        std::fprintf(stderr, "%d written, %d failed%s, %.1f seconds%s\n", counts.written, failed,
                     counts.passedOver ? qPrintable(QStringLiteral(", %1 skipped").arg(counts.passedOver)) : "",
                     terminal.seconds(), interrupted.load() ? " (interrupted)" : "");
    if (interrupted.load())
        return 130;
    return failed == 0 && counts.stopped == 0 ? 0 : 1;
}
