// trimora-cli: trims the blank border off pictures without a window, with the same engine as the program.
// main() wires the pieces: the arguments (Arguments), the job list (JobListInput), the run (BatchRun, as the
// window's), and what is printed (Terminal, with the JSON report of JsonReport).
#include "Arguments.h"
#include "JobListInput.h"
#include "Terminal.h"
#include "batch/BatchRun.h"
#include "util/Translations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

using namespace trimora;
using namespace trimora::cli;

// Set by the signal handler; the run stops starting pictures as soon as it is set.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onInterrupt(int signal)
{
    interrupted.store(true);
    // A second Ctrl-C ends the program at once.
    std::signal(signal, SIG_DFL);
}

// Decoders' warnings ("libpng error: ...") would come between the lines a script reads; each picture's own
// report says what went wrong.
void quietDecoderWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "trimora-cli: %s\n", qPrintable(message));
}

// The report goes to its own file, or to standard output, which then carries nothing else. False when the file
// cannot be made.
bool openReport(const Options &options, FILE **report)
{
    *report = nullptr;
    if (options.reportPath == u"-") {
        *report = stdout;
    } else if (!options.reportPath.isEmpty()) {
        *report = std::fopen(QFile::encodeName(options.reportPath).constData(), "wb");
        if (!*report) {
            std::fprintf(stderr, "trimora-cli: %s\n",
                         qPrintable(QCoreApplication::translate("trimora-cli", "the report %1 cannot be written")
                                        .arg(options.reportPath)));
            return false;
        }
    }
    return true;
}

void closeReport(const Options &options, FILE *report)
{
    if (report && report != stdout && std::fclose(report) != 0)
        std::fprintf(stderr, "trimora-cli: %s\n",
                     qPrintable(QCoreApplication::translate("trimora-cli", "the report %1 could not be written in full")
                                    .arg(options.reportPath)));
}

// Each report printed as it comes, with the time its picture took (started and finished on one worker thread).
void printReports(BatchRun &run, Terminal &terminal)
{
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
}

// Runs every entry on the workers while the progress line is redrawn.
void runAll(QCoreApplication &app, BatchRun &run, const Options &options, Terminal &terminal)
{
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

    JobList list;
    if (const auto code = readJobList(options, list))
        return *code;
    FILE *reportFile = nullptr;
    if (!openReport(options, &reportFile))
        return 2;

    // Result names are claimed in this order, so of two pictures with the same result name the first one given
    // wins, however the jobs finish.
    BatchRun run(list.items, options.outputFolder);
    run.stopWhen(&interrupted);
    run.setSkipExisting(options.skipExisting);
    run.setKeepReports(false);
    Terminal terminal(options, list.items.size() + list.early.size(), reportFile);
    BatchCounts counts;
    int linksPassedOver = 0; // all passed over before the run are links
    for (const EarlyReport &entry : std::as_const(list.early)) {
        counts.add(entry.report);
        linksPassedOver += entry.report.passedOver() ? 1 : 0;
        terminal.finished(entry.report, 0.0, entry.passedOverWhy);
    }
    printReports(run, terminal);
    runAll(app, run, options, terminal);
    closeReport(options, reportFile);

    counts += run.counts();
    if (run.outputFolderLost())
        std::fprintf(stderr, "trimora-cli: %s\n",
                     qPrintable(outputTroubleLine(run.outputTrouble(), run.counts().stopped + 1)));
    if (!options.quiet)
        std::fprintf(stderr, "%s\n",
                     qPrintable(summaryLine(options, counts, linksPassedOver, terminal.seconds(), interrupted.load())));
    return exitStatus(counts, options.skipExisting, interrupted.load());
}
