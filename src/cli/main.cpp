// trimora-cli: trims the blank border off pictures without a window, with the same engine as the program.
#include "batch/BatchRun.h"
#include "batch/CropJob.h"
#include "batch/ResultClaims.h"
#include "crop/BlankColour.h"
#include "imageio/PictureWriter.h"
#include "joblist/FolderScan.h"
#include "settings/TrimSettings.h"
#include "util/Paths.h"
#include "util/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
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

const char *const Usage = QT_TRANSLATE_NOOP(
    "trimora-cli",
    "Usage: trimora-cli [OPTIONS] --output DIR PATH...\n"
    "  or:  trimora-cli [OPTIONS] --output DIR --files-from FILE [-0]\n"
    "Trims the blank border off pictures and writes each result into DIR under the picture's own base\n"
    "name, in its format. A PATH that is a folder adds every file of its tree (names starting with\n"
    "\"~\", hidden entries, linked folders and DIR itself skipped; broken and looping links reported and\n"
    "passed over). A file given twice is one picture. An existing file is never replaced, not even one\n"
    "that another run beside this one writes meanwhile: it is kept, and the picture reported as kept.\n"
    "\n"
    "Formats read: JPEG (grey, RGB, CMYK), PNG, GIF (animated), TIFF (many pages), BMP, ICO, CUR, WMF,\n"
    "WebP, HEIC/HEIF, AVIF, JPEG XL. Written in kind, by the source's extension: .jpg .jpeg .jpe .jfif ->\n"
    "JPEG coded like the source; .png; .gif with every frame; .tif .tiff with every page; .ico and .cur\n"
    "with every entry; .webp with every frame; .heic .heif .hif -> HEIC; .avif; .jxl; else -> BMP.\n"
    "\n"
    "  --output DIR     folder for the results (required, once; must exist and be writable)\n"
    "  --color COLOUR   blank colour: #RGB, #RGBA, #RRGGBB, #RRGGBBAA (alpha last, as in CSS), RRGGBB, a\n"
    "                   colour name, none (as transparent), or auto for the median of each picture's\n"
    "                   outermost pixels (default white)\n"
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
    "  --edges LIST     the sides trimmed, any of top,right,bottom,left, or all (default all)\n"
    "  --lossless-jpeg  JPEG results are cut from the source's coded blocks, never coded again: their\n"
    "                   left and top move out to the block grid (8 or 16 pixels), so up to 15 pixels of\n"
    "                   margin may stay there (without it, a JPEG whose part kept starts on the grid is\n"
    "                   cut that way anyway)\n"
    "  --jobs N         pictures trimmed at once (default: the number of cores)\n"
    "  --files-from FILE  take the paths from FILE (- for standard input), one per line; a list holding\n"
    "                   NUL bytes needs -0\n"
    "  -0, --null       the paths of --files-from end with a NUL byte, as find -print0 writes them\n"
    "  --report FILE    a JSON object per picture, one per line, as each finishes (- for standard\n"
    "                   output, which then carries nothing else); its fields are listed below\n"
    "  --dry-run        find and report every rectangle; write nothing\n"
    "  --skip-existing  a result already in DIR counts as done (reported as kept, exit status 0), so an\n"
    "                   interrupted run is resumed by running the same command again\n"
    "  --shard K/N      take only the K-th of N parts of the pictures (1 <= K <= N), chosen by a hash of\n"
    "                   each picture's result name (letter case folded where the file system folds it):\n"
    "                   pictures that would share a result name are in one part, where the first in the\n"
    "                   list gets it, as in a single run; a part does not change when the list is reordered\n"
    "  --quiet          no progress line and no summary\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Each result is printed on standard output as SOURCE -> RESULT WIDTHxHEIGHT+X+Y (X and Y: where\n"
    "the part kept starts in the source, upright), each failure on standard error as SOURCE: reason,\n"
    "in the order they finish.\n"
    "Every path given gets one line (and one line in the report) and one count in the summary.\n"
    "Exit status: 0 when every picture was written (or, with --skip-existing, found done); 1 when any\n"
    "failed or was not written (a name taken by an earlier picture, a disk full, an output folder lost);\n"
    "3 when none failed but some results were kept because a file of their name was already in DIR\n"
    "(nothing replaced, nothing new written for them); 2 for a usage error; 130 when interrupted.\n"
    "\n"
    "Report fields (--report): source, result (null when none), verdict (written, planned in a dry run,\n"
    "kept, name-taken, not-a-picture, read-failed, write-failed, stopped), passed_over (a non-picture met\n"
    "in a folder), source_width, source_height, result_width, result_height (0 when unknown), kept\n"
    "({x, y, width, height} of the source kept, upright; null when none), exact (the same for the part\n"
    "the exact trim keeps, when a JPEG was cut on its block grid; null otherwise), frames (frames, pages or\n"
    "entries), all_blank, message (empty when written), seconds (time taken). Bytes of a path that are\n"
    "not UTF-8 are written as \\xHH.\n");

// The automatic preset, a section of its own after the help.
const char *const PresetUsage = QT_TRANSLATE_NOOP(
    "trimora-cli",
    "\n"
    "--preset auto: each picture is classified from cheap statistics (the colours of its edges, transparency,\n"
    "noise, how much ink, a dark band) as a scan or page, a photo on a plain background, a graphic on\n"
    "transparency, a screenshot or line art, and trimmed by the method that fits it: the blank colour,\n"
    "tolerance, dust, shading and scanner edges are chosen per picture (so --tolerance, --dust, --shading\n"
    "and --scanner-edges are refused with it); --color is the colour behind transparency, --margin and\n"
    "--edges apply as usual. The report then also gives class (scan, photo, graphic, screenshot,\n"
    "line-art) and confidence (0 to 1); the result lines stay the same.\n");

struct Options
{
    QString outputFolder;
    QColor blank = Qt::white;
    TrimOptions trim;
    int jobs = std::max(1, QThread::idealThreadCount());
    bool quiet = false;
    QStringList paths;
    // Arguments whose bytes are not valid UTF-8, by the stand-in the parser saw for each.
    QHash<QString, QByteArray> rawArguments;
    QString filesFrom;
    bool nulSeparated = false;
    QString reportPath;
    bool dryRun = false;
    bool skipExisting = false;
    int shardIndex = 0; // 1..shardCount; 0 for no sharding
    int shardCount = 0;
};

int usageError(const QString &why)
{
    std::fprintf(
        stderr, "trimora-cli: %s\n%s\n", qPrintable(why),
        qPrintable(QCoreApplication::translate("trimora-cli", "Try 'trimora-cli --help' for more information.")));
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
    const QCommandLineOption preset(QStringLiteral("preset"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption edges(QStringLiteral("edges"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption losslessJpeg(QStringLiteral("lossless-jpeg"));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption filesFrom(QStringLiteral("files-from"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption nul(QStringList{QStringLiteral("0"), QStringLiteral("null")});
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption skipExisting(QStringLiteral("skip-existing"));
    const QCommandLineOption shard(QStringLiteral("shard"), QString(), QStringLiteral("K/N"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({output,  color,        jobs,         tolerance,    dust,  margin,  edges,
                       shading, scannerEdges, losslessJpeg, quiet,        help,  version, filesFrom,
                       nul,     report,       dryRun,       skipExisting, shard, preset});
    if (!parser.parse(QStringList{QStringLiteral("trimora-cli")} + args))
        return usageError(parser.errorText());
    // Our own texts rather than the parser's, so that --help reads as it always has.
    if (parser.isSet(help)) {
        std::fputs(QCoreApplication::translate("trimora-cli", Usage).toLocal8Bit().constData(), stdout);
        std::fputs(QCoreApplication::translate("trimora-cli", PresetUsage).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("trimora-cli %s\n", TRIMORA_VERSION);
        return 0;
    }
    options.quiet = parser.isSet(quiet);
    options.trim.shading = parser.isSet(shading);
    options.trim.scannerEdges = parser.isSet(scannerEdges);
    if (parser.values(output).size() > 1)
        return usageError(QCoreApplication::translate("trimora-cli", "--output is given more than once"));
    for (const QCommandLineOption *named : {&output, &filesFrom, &report})
        if (options.rawArguments.contains(parser.value(*named)))
            return usageError(
                QCoreApplication::translate("trimora-cli",
                                            "--%1 %2: the name is not valid UTF-8, which cannot be opened")
                    .arg(named->names().constFirst(), shownPath(options.rawArguments.value(parser.value(*named)))));
    options.trim.losslessJpeg = parser.isSet(losslessJpeg);
    if (parser.isSet(output)) {
        options.outputFolder = parser.value(output);
        if (options.outputFolder.isEmpty())
            return usageError(QCoreApplication::translate("trimora-cli", "--output needs a folder"));
    }
    if (parser.isSet(color)) {
        if (parser.value(color).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            options.trim.autoBlank = true;
        } else {
            const auto colour = parseColorArgument(parser.value(color));
            if (!colour)
                return usageError(QCoreApplication::translate(
                    "trimora-cli",
                    "--color needs #RGB, #RGBA, #RRGGBB, #RRGGBBAA, RRGGBB, a colour name, none or auto"));
            options.blank = *colour;
        }
    }
    if (parser.isSet(tolerance)) {
        const auto percent = parseTolerance(parser.value(tolerance));
        if (!percent)
            return usageError(
                QCoreApplication::translate("trimora-cli", "--tolerance needs a percentage from 0 to 100"));
        options.trim.tolerancePercent = *percent;
    }
    if (parser.isSet(dust)) {
        const auto mode = parseDust(parser.value(dust));
        if (!mode)
            return usageError(QCoreApplication::translate(
                "trimora-cli", "--dust needs off, isolated or a size in pixels from 1 to 10000"));
        options.trim.dust = mode->first;
        if (mode->first == TrimOptions::Dust::UpTo)
            options.trim.dustSize = mode->second;
    }
    if (parser.isSet(preset)) {
        if (parser.value(preset).trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
            return usageError(QCoreApplication::translate("trimora-cli", "--preset needs auto"));
        if (parser.isSet(tolerance) || parser.isSet(dust) || parser.isSet(shading) || parser.isSet(scannerEdges)
            || options.trim.autoBlank)
            return usageError(QCoreApplication::translate(
                "trimora-cli", "--preset auto chooses the blank colour, tolerance, dust, shading and scanner edges "
                               "itself"));
        options.trim.automatic = true;
    }
    if (parser.isSet(margin)) {
        const auto pixels = parseMargin(parser.value(margin));
        if (!pixels)
            return usageError(
                QCoreApplication::translate("trimora-cli", "--margin needs a number of pixels from 0 to 100000"));
        options.trim.margin = *pixels;
    }
    if (parser.isSet(edges)) {
        const auto chosen = parseEdges(parser.value(edges));
        if (!chosen)
            return usageError(QCoreApplication::translate("trimora-cli",
                                                          "--edges needs all, or a list of top, right, bottom and "
                                                          "left, separated by commas"));
        if (*chosen == 0)
            return usageError(QCoreApplication::translate("trimora-cli",
                                                          "--edges needs at least one of top, right, bottom and left"));
        options.trim.edges = *chosen;
    }
    if (parser.isSet(jobs)) {
        bool ok = false;
        const int n = parser.value(jobs).toInt(&ok);
        if (!ok || n < 1 || n > 256)
            return usageError(QCoreApplication::translate("trimora-cli", "--jobs needs a number from 1 to 256"));
        options.jobs = n;
    }
    options.filesFrom = parser.value(filesFrom);
    options.nulSeparated = parser.isSet(nul);
    if (options.nulSeparated && !parser.isSet(filesFrom))
        return usageError(QCoreApplication::translate("trimora-cli", "-0 goes with --files-from"));
    if (parser.isSet(filesFrom) && options.filesFrom.isEmpty())
        return usageError(
            QCoreApplication::translate("trimora-cli", "--files-from needs a file, or - for standard input"));
    options.reportPath = parser.value(report);
    if (parser.isSet(report) && options.reportPath.isEmpty())
        return usageError(
            QCoreApplication::translate("trimora-cli", "--report needs a file, or - for standard output"));
    options.dryRun = parser.isSet(dryRun);
    options.skipExisting = parser.isSet(skipExisting);
    if (parser.isSet(shard)) {
        const QStringList parts = parser.value(shard).split(u'/');
        bool okK = false;
        bool okN = false;
        const int k = parts.size() == 2 ? parts[0].toInt(&okK) : 0;
        const int n = parts.size() == 2 ? parts[1].toInt(&okN) : 0;
        if (!okK || !okN || n < 1 || k < 1 || k > n)
            return usageError(QCoreApplication::translate("trimora-cli", "--shard needs K/N with 1 <= K <= N"));
        options.shardIndex = k;
        options.shardCount = n;
    }
    options.paths = parser.positionalArguments();
    if (options.outputFolder.isEmpty())
        return usageError(QCoreApplication::translate("trimora-cli", "--output DIR is required"));
    if (!QFileInfo(options.outputFolder).isDir())
        return usageError(QCoreApplication::translate("trimora-cli", "the output folder %1 does not exist")
                              .arg(options.outputFolder));
    // Found before the run rather than at its first result: a folder that cannot be written to.
    if (!options.dryRun && !outputFolderUsable(options.outputFolder))
        return usageError(
            QCoreApplication::translate("trimora-cli", "the output folder %1 cannot be written to (it is read-only)")
                .arg(options.outputFolder));
    if (options.paths.isEmpty() && !parser.isSet(filesFrom))
        return usageError(QCoreApplication::translate("trimora-cli", "no picture or folder given"));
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

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (uchar(c) < 0x20)
            out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

// One line of the report: a JSON object with the fields --help lists, in that order.
QByteArray reportLine(const ItemReport &report, double seconds)
{
    QByteArray line = "{\"source\":" + jsonString(report.source);
    line += ",\"result\":" + (report.resultPath.isEmpty() ? QByteArray("null") : jsonString(report.resultPath));
    line += ",\"verdict\":\"" + QByteArray(verdictName(report)) + '"';
    line += ",\"passed_over\":" + QByteArray(report.passedOver() ? "true" : "false");
    line += ",\"source_width\":" + QByteArray::number(report.sourceSize.width() > 0 ? report.sourceSize.width() : 0);
    line += ",\"source_height\":" + QByteArray::number(report.sourceSize.height() > 0 ? report.sourceSize.height() : 0);
    line += ",\"result_width\":" + QByteArray::number(report.resultSize.width() > 0 ? report.resultSize.width() : 0);
    line += ",\"result_height\":" + QByteArray::number(report.resultSize.height() > 0 ? report.resultSize.height() : 0);
    const auto rect = [](const QRect &r) {
        return r.isValid() ? "{\"x\":" + QByteArray::number(r.x()) + ",\"y\":" + QByteArray::number(r.y())
                                 + ",\"width\":" + QByteArray::number(r.width())
                                 + ",\"height\":" + QByteArray::number(r.height()) + '}'
                           : QByteArray("null");
    };
    line += ",\"kept\":" + rect(report.kept);
    line += ",\"exact\":" + rect(report.exact);
    line += ",\"frames\":" + QByteArray::number(report.frames);
    line += ",\"all_blank\":" + QByteArray(report.allBlank ? "true" : "false");
    if (!report.pictureClass.isEmpty())
        line += ",\"class\":\"" + report.pictureClass.toLatin1()
                + "\",\"confidence\":" + QByteArray::number(report.confidence, 'f', 2);
    line += ",\"message\":" + jsonString(report.message);
    line += ",\"seconds\":" + QByteArray::number(seconds, 'f', 4);
    return line + "}\n";
}

// The paths of a list file: one per line (a line's trailing CR dropped), or each ended by a NUL byte. Empty
// entries are skipped. A list of lines that holds a NUL byte is refused (`heldNul`): it was written for -0, and
// read by lines would give wrong paths.
// Each path is handed on as it is read, so that no more than the job list it becomes is held.
bool readPathList(const QString &from, bool nul, QString *error, bool *heldNul,
                  const std::function<void(const QByteArray &)> &take)
{
    QFile file;
    const bool standardInput = from == u"-";
    if (standardInput ? !file.open(stdin, QIODevice::ReadOnly)
                      : (file.setFileName(from), !file.open(QIODevice::ReadOnly))) {
        *error = file.errorString();
        return false;
    }
    QByteArray pending;
    const char separator = nul ? '\0' : '\n';
    while (true) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        if (!nul && block.contains('\0')) {
            *heldNul = true;
            return false;
        }
        pending += block;
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf(separator, start)) >= 0; start = end + 1) {
            QByteArray path = pending.mid(start, end - start);
            if (!nul && path.endsWith('\r'))
                path.chop(1);
            if (!path.isEmpty())
                take(path);
        }
        pending.remove(0, start);
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (!nul && pending.endsWith('\r'))
        pending.chop(1);
    if (!pending.isEmpty())
        take(pending);
    return true;
}

// Prints what the engine reports: results on standard output, failures on standard error, and on a terminal a
// progress line. Reports come from the workers as they finish.
class Terminal
{
public:
    Terminal(const Options &options, qsizetype total, FILE *report)
        : m_quietKept(options.skipExisting),
          m_total(total),
          m_progress(!options.quiet && isatty(fileno(stderr))),
          m_report(report),
          m_resultLines(report != stdout)
    {
        m_timer.start();
    }

    void started(const QString &source)
    {
        const QMutexLocker lock(&m_mutex);
        m_current = source;
    }

    // `passedOverWhy`: for an entry of a scanned folder passed over for another reason than being no picture.
    void finished(const ItemReport &report, double seconds, const QString &passedOverWhy = {})
    {
        const QMutexLocker lock(&m_mutex);
        clearProgress();
        if (report.verdict != Verdict::Stopped)
            ++m_done;
        if (m_report) {
            const QByteArray line = reportLine(report, seconds);
            std::fwrite(line.constData(), 1, size_t(line.size()), m_report);
            std::fflush(m_report);
        }
        switch (report.verdict) {
        case Verdict::Written:
            if (!m_resultLines)
                break;
            std::fprintf(stdout, "%s -> %s %dx%d+%d+%d%s\n", qPrintable(report.source), qPrintable(report.resultPath),
                         report.resultSize.width(), report.resultSize.height(), report.kept.x(), report.kept.y(),
                         report.dryRun ? " (dry run)" : "");
            std::fflush(stdout);
            break;
        case Verdict::Stopped:
            break;
        case Verdict::Kept:
            if (m_quietKept) // done before: counted in the summary, not worth a line each
                break;
            [[fallthrough]];
        default:
            // Other files met in a folder are no failure of the run: they are named and passed over.
            if (report.passedOver())
                std::fprintf(stderr, "%s\n",
                             qPrintable(passedOverWhy.isEmpty()
                                            ? QCoreApplication::translate("trimora-cli", "%1: skipped, not a picture")
                                                  .arg(report.source)
                                            : QCoreApplication::translate("trimora-cli", "%1: skipped, %2")
                                                  .arg(report.source, passedOverWhy)));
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
    const bool m_quietKept;
    const qsizetype m_total;
    const bool m_progress;
    FILE *const m_report;
    const bool m_resultLines;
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

// The arguments as given. Qt's own list turns bytes that are not UTF-8 into U+FFFD, which names no file: such
// an argument is handed on as a stand-in, and its bytes kept to say which it was.
QStringList commandLine(int argc, char *argv[], Options &options)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (isOpenableName(raw)) {
            arguments << QFile::decodeName(raw);
        } else {
            const QString standIn = QStringLiteral("\uFFFF%1").arg(i);
            options.rawArguments.insert(standIn, raw);
            arguments << standIn;
        }
    }
    return arguments;
}

// The report of a path that never reaches the engine.
ItemReport earlyReport(const QString &source, Verdict verdict, const QString &message, bool foundInFolder = false)
{
    ItemReport report;
    report.source = source;
    report.verdict = verdict;
    report.message = message;
    report.foundInFolder = foundInFolder;
    return report;
}

QString notUtf8Message(const QString &shown)
{
    return QCoreApplication::translate("trimora-cli", "%1 cannot be opened: its name is not valid UTF-8.").arg(shown);
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDecoderWarnings);
    QCoreApplication app(argc, argv);
    installTranslations(userLocale());
    Options options;
    if (const auto code = parseArguments(commandLine(argc, argv, options), options))
        return *code;

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    // The job list: files as given (on the command line or in a list), folders by their trees. Paths that never
    // reach the engine (missing, unopenable names, broken links) get their reports here, each with its reason.
    QList<BatchItem> items;
    struct Early
    {
        ItemReport report;
        QString passedOverWhy;
    };
    QList<Early> early;
    // A file given twice is one picture: the absolute paths seen, as 64-bit digests.
    QSet<quint64> seen;
    const auto firstTime = [&seen](const QString &path) {
        const QByteArray absolute = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const quint64 digest = qHashBits(absolute.constData(), size_t(absolute.size()), 0x7472696d);
        if (seen.contains(digest))
            return false;
        seen.insert(digest);
        return true;
    };
    const auto inShard = [&options](const QString &path) {
        if (options.shardCount == 0)
            return true;
        const QString resultName = GetFileName(ResultClaims::comparable(planOutput(path, QString()).path), u'/');
        return ResultClaims::shardOf(resultName.toUtf8(), options.shardCount) == options.shardIndex;
    };
    // A name that is not UTF-8 has no result name Qt can make: its part is chosen by its own bytes.
    const auto rawInShard = [&options](const QByteArray &raw) {
        return options.shardCount == 0
               || ResultClaims::shardOf(raw.mid(raw.lastIndexOf('/') + 1), options.shardCount) == options.shardIndex;
    };
    const QStringList passOver{options.outputFolder};
    const auto addPath = [&](const QString &path) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList unreadable;
            QList<ScanRefusal> refused;
            const QStringList files = scanFolderTree(QDir::toNativeSeparators(path), QStringLiteral("*"), {},
                                                     QDir::separator(), &unreadable, &refused, passOver);
            for (const QString &folder : std::as_const(unreadable))
                std::fprintf(
                    stderr, "%s\n",
                    qPrintable(QCoreApplication::translate("trimora-cli", "%1: skipped, the folder cannot be read")
                                   .arg(folder)));
            for (const ScanRefusal &entry : std::as_const(refused)) {
                switch (entry.why) {
                case ScanRefusal::Why::NameNotUtf8:
                    if (rawInShard(entry.path.toUtf8()))
                        early.push_back(
                            {earlyReport(entry.path, Verdict::ReadFailed,
                                         entry.isFolder ? QCoreApplication::translate(
                                                              "trimora-cli", "%1 cannot be entered: its name is not "
                                                                             "valid UTF-8; nothing in it was read.")
                                                              .arg(entry.path)
                                                        : notUtf8Message(entry.path),
                                         true),
                             {}});
                    break;
                case ScanRefusal::Why::BrokenLink:
                case ScanRefusal::Why::LoopingLink:
                    if (inShard(entry.path)) {
                        const QString why =
                            entry.why == ScanRefusal::Why::BrokenLink
                                ? QCoreApplication::translate("trimora-cli",
                                                              "a broken link (its target does not exist)")
                                : QCoreApplication::translate("trimora-cli", "a link that loops back on itself");
                        early.push_back(
                            {earlyReport(entry.path, Verdict::NotAPicture,
                                         QCoreApplication::translate("trimora-cli", "%1 is %2.").arg(entry.path, why),
                                         true),
                             why});
                    }
                    break;
                }
            }
            for (const QString &file : files)
                if (inShard(file) && firstTime(file))
                    items.push_back({file, true});
        } else if (!inShard(path)) {
            return;
        } else if (info.exists()) {
            if (firstTime(path))
                items.push_back({path, false});
        } else {
            early.push_back({earlyReport(path, Verdict::ReadFailed,
                                         QCoreApplication::translate("trimora-cli", "no such file or folder")),
                             {}});
        }
    };
    for (const QString &path : std::as_const(options.paths)) {
        if (const auto raw = options.rawArguments.constFind(path); raw != options.rawArguments.constEnd()) {
            if (rawInShard(*raw))
                early.push_back(
                    {earlyReport(shownPath(*raw), Verdict::ReadFailed, notUtf8Message(shownPath(*raw))), {}});
        } else {
            addPath(path);
        }
    }
    if (!options.filesFrom.isEmpty()) {
        QString error;
        bool heldNul = false;
        const bool read =
            readPathList(options.filesFrom, options.nulSeparated, &error, &heldNul, [&](const QByteArray &raw) {
                if (!isOpenableName(raw)) {
                    // Qt keeps file names as text: a name that is no valid text cannot be opened through it.
                    if (rawInShard(raw))
                        early.push_back(
                            {earlyReport(shownPath(raw), Verdict::ReadFailed, notUtf8Message(shownPath(raw))), {}});
                    return;
                }
                const QString path = QFile::decodeName(raw);
                if (QFileInfo(path).isDir())
                    addPath(path);
                else if (inShard(path) && firstTime(path))
                    items.push_back({path, false}); // a listed file that is gone is reported by the engine
            });
        if (heldNul)
            return usageError(QCoreApplication::translate("trimora-cli", "the list %1 holds NUL bytes: use -0")
                                  .arg(options.filesFrom));
        if (!read) {
            std::fprintf(stderr, "trimora-cli: %s\n",
                         qPrintable(QCoreApplication::translate("trimora-cli", "the list %1 cannot be read: %2")
                                        .arg(options.filesFrom, error)));
            return 2;
        }
    }
    // The report goes to its own file, or to standard output, which then carries nothing else.
    FILE *reportFile = nullptr;
    if (options.reportPath == u"-") {
        reportFile = stdout;
    } else if (!options.reportPath.isEmpty()) {
        reportFile = std::fopen(QFile::encodeName(options.reportPath).constData(), "wb");
        if (!reportFile) {
            std::fprintf(stderr, "trimora-cli: %s\n",
                         qPrintable(QCoreApplication::translate("trimora-cli", "the report %1 cannot be written")
                                        .arg(options.reportPath)));
            return 2;
        }
    }

    // Result names are claimed in this order, so of two pictures with the same result name the first one given
    // wins, however the jobs finish.
    BatchRun run(items, options.outputFolder);
    run.stopWhen(&interrupted);
    run.setSkipExisting(options.skipExisting);
    run.setKeepReports(false);
    Terminal terminal(options, items.size() + early.size(), reportFile);
    BatchCounts earlyCounts;
    int linksPassedOver = 0; // all passed over here are links
    for (const Early &entry : std::as_const(early)) {
        earlyCounts.add(entry.report);
        linksPassedOver += entry.report.passedOver() ? 1 : 0;
        terminal.finished(entry.report, 0.0, entry.passedOverWhy);
    }
    // Each picture is started and finished on the same worker thread.
    thread_local QElapsedTimer pictureTimer;
    QObject::connect(
        &run, &BatchRun::itemStarted, &run,
        [&terminal](int, const QString &source) {
            pictureTimer.start();
            terminal.started(source);
        },
        Qt::DirectConnection);
    QObject::connect(
        &run, &BatchRun::itemFinished, &run,
        [&terminal](const ItemReport &report) {
            const double seconds =
                report.verdict != Verdict::Stopped && pictureTimer.isValid() ? pictureTimer.nsecsElapsed() / 1e9 : 0.0;
            terminal.finished(report, seconds);
        },
        Qt::DirectConnection);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &app, [&terminal] { terminal.tick(); });
    ticks.start(200);
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(run.runAll(options.blank.rgb(), options.jobs, options.trim,
                                 options.dryRun ? CropMode::DryRun : CropMode::Write));
    if (!watcher.isFinished())
        app.exec();
    watcher.waitForFinished();
    ticks.stop();
    terminal.close();
    if (reportFile && reportFile != stdout && std::fclose(reportFile) != 0)
        std::fprintf(stderr, "trimora-cli: %s\n",
                     qPrintable(QCoreApplication::translate("trimora-cli", "the report %1 could not be written in full")
                                    .arg(options.reportPath)));

    BatchCounts counts = run.counts();
    counts += earlyCounts;
    if (run.outputFolderLost()) {
        const int notWritten = counts.stopped + 1;
        QString text;
        switch (run.outputTrouble()) {
        case OutputTrouble::DiskFull:
            text = notWritten == 1
                       ? QCoreApplication::translate("trimora-cli", "the disk is full; 1 picture was not written")
                       : QCoreApplication::translate("trimora-cli", "the disk is full; %1 pictures were not written")
                             .arg(notWritten);
            break;
        case OutputTrouble::FolderReadOnly:
            text = notWritten == 1
                       ? QCoreApplication::translate(
                           "trimora-cli", "the output folder has become read-only; 1 picture was not written")
                       : QCoreApplication::translate(
                             "trimora-cli", "the output folder has become read-only; %1 pictures were not written")
                             .arg(notWritten);
            break;
        default:
            text = notWritten == 1
                       ? QCoreApplication::translate("trimora-cli",
                                                     "the output folder was lost; 1 picture was not written")
                       : QCoreApplication::translate("trimora-cli",
                                                     "the output folder was lost; %1 pictures were not written")
                             .arg(notWritten);
            break;
        }
        std::fprintf(stderr, "trimora-cli: %s\n", qPrintable(text));
    }
    // The summary in the window's words and counts. A result kept because its name was taken in the output folder
    // is no failure; with --skip-existing it is work done before.
    if (!options.quiet) {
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
        if (const int pictures = counts.passedOver - linksPassedOver)
            summary += QCoreApplication::translate("trimora-cli", ", %1 passed over (not pictures)").arg(pictures);
        if (linksPassedOver)
            summary += QCoreApplication::translate("trimora-cli", ", %1 passed over (broken or looping links)")
                           .arg(linksPassedOver);
        summary += QCoreApplication::translate("trimora-cli", ", %1 failed").arg(counts.failed);
        if (counts.stopped)
            summary += QCoreApplication::translate("trimora-cli", ", %1 not written (stopped)").arg(counts.stopped);
        summary += QCoreApplication::translate("trimora-cli", ", %1 seconds")
                       .arg(QLocale().toString(terminal.seconds(), 'f', 1));
        if (interrupted.load())
            summary += QCoreApplication::translate("trimora-cli", " (interrupted)");
        std::fprintf(stderr, "%s\n", qPrintable(summary));
    }
    return exitStatus(counts, options.skipExisting, interrupted.load());
}
