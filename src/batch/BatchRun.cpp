/*
 * Runs a job list's entries, each ending in one report. The constructor claims every result path
 * in list order. process then handles one entry, choosing between a taken name, an existing result
 * kept, a JPEG cut from its coded blocks, a trim in strips and a whole-picture trim, and record
 * adds the report to the counts under the mutex, turning a lost output folder into a cancel.
 * runInOrder drives entries one at a time through the caller's hooks with the next pictures read
 * ahead, while runAll maps every index over the thread pool.
 */
#include "BatchRun.h"

#include <QCoreApplication>

#include "batch/CropJob.h"
#include "imageio/PictureWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace trimora {

BatchRun::BatchRun(QList<BatchItem> items, const QString &outputFolder, QObject *parent)
    : QObject(parent),
      m_items(std::move(items)),
      m_outputFolder(outputFolder)
{
    // Registers ItemReport so that itemFinished, emitted on worker threads, can be queued to
    // receivers on other threads.
    qRegisterMetaType<ItemReport>();
    // Every result path is claimed before any work, in list order, so an earlier entry wins a
    // shared name whatever order the workers reach them in.
    for (int i = 0; i < m_items.size(); ++i)
        m_claims.claimInOrder(i, planOutput(m_items.at(i).source, outputFolder).path, m_items.at(i).source);
}

BatchRun::~BatchRun()
{
    // Cancels first so running tasks and waiting readers give up, drops the read-ahead, then waits
    // for the pool so no task that captured this outlives the members it uses.
    cancel();
    m_readAhead.reset();
    m_pool.waitForDone();
}

bool BatchRun::isCancelled() const
{
    return m_cancelled.load() || (m_externalStop && m_externalStop->load());
}

bool BatchRun::isStopped() const
{
    return m_stopAsked.load() || isCancelled();
}

BatchCounts BatchRun::counts() const
{
    const QMutexLocker lock(&m_mutex);
    return m_counts;
}

QList<ItemReport> BatchRun::reports() const
{
    const QMutexLocker lock(&m_mutex);
    return m_reports;
}

ItemReport BatchRun::stoppedReport(int index, const BatchItem &item) const
{
    ItemReport report;
    report.index = index;
    report.source = item.source;
    report.foundInFolder = item.foundInFolder;
    report.verdict = Verdict::Stopped;
    switch (outputTrouble()) {
    case OutputTrouble::None:
        report.message = QCoreApplication::translate("trimora", "Not written: the run was stopped.");
        break;
    case OutputTrouble::FolderGone:
        report.message = QCoreApplication::translate("trimora", "Not written: the output folder was lost.");
        break;
    case OutputTrouble::FolderReadOnly:
        report.message = QCoreApplication::translate("trimora", "Not written: the output folder has become read-only.");
        break;
    case OutputTrouble::DiskFull:
        report.message = QCoreApplication::translate("trimora", "Not written: the disk is full.");
        break;
    }
    return report;
}

ItemReport BatchRun::record(ItemReport report)
{
    {
        const QMutexLocker lock(&m_mutex);
        // The test and the set share the lock, so only the first folder-lost report keeps its
        // trouble; each such report also cancels the run.
        if (report.outputFolderLost) {
            if (m_folderLost.load()) {
                // Another entry has already reported the trouble; this one is one of those not written.
                report.outputFolderLost = false;
                report.outputTrouble = OutputTrouble::None;
                report.verdict = Verdict::Stopped;
            } else {
                m_trouble.store(int(report.outputTrouble));
                m_folderLost.store(true);
            }
            m_cancelled.store(true);
        }
        m_counts.add(report);
        if (m_keepReports)
            m_reports << report;
    }
    // Emitted after the lock is released, so a directly connected slot may call counts() or
    // reports() without blocking on the mutex.
    emit itemFinished(report);
    return report;
}

ItemReport BatchRun::process(int index, const BatchItem &item, QRgb blank, const QString &outputFolder,
                             const QFuture<SourcePicture> &preRead, const TrimProgress &progress,
                             const TrimOptions &options, CropMode mode)
{
    // A stopped run reports the entry without emitting itemStarted or touching its files.
    if (isStopped())
        return record(stoppedReport(index, item));
    emit itemStarted(index, item.source);

    // The entry's result is planned once, here, for the output folder as it is at the entry's turn.
    const OutputPlan plan = planOutput(item.source, outputFolder);
    const QString &resultPath = plan.path;
    std::optional<QString> takenBy;
    {
        const QMutexLocker lock(&m_mutex);
        // takenBy names the earlier entry that claimed the same path, if any.
        takenBy = m_claims.takenBy(index, resultPath, item.source);
    }
    ItemReport report;
    // The branches run in order: name taken, result kept, JPEG cut from coded blocks, trim in
    // strips, whole picture; a helper that returns nothing passes the entry on to the next branch.
    if (takenBy) {
        report.source = item.source;
        report.verdict = Verdict::NameTaken;
        report.resultPath = QDir::toNativeSeparators(resultPath);
        report.message = QCoreApplication::translate(
                             "trimora", "Not written: its result name %1 is taken by %2, which comes earlier in "
                                        "the list.")
                             .arg(report.resultPath, *takenBy);
    } else if (m_skipExisting && (QFileInfo(resultPath).exists() || QFileInfo(resultPath).isSymLink())) {
        // A link counts too: QFileInfo::exists follows links and is false for a broken one, so
        // isSymLink makes a broken link at the result path also keep the entry.
        report.source = item.source;
        report.verdict = Verdict::Kept;
        report.resultPath = QDir::toNativeSeparators(resultPath);
        report.message = QCoreApplication::translate("trimora", "%1 already exists: done before, kept unchanged.")
                             .arg(report.resultPath);
    } else if (const bool whole = preRead.isValid() || m_pictureSeen; // the preview shows the picture itself
               std::optional<ItemReport> cut =
                   whole ? std::nullopt
                         : cropJpegFromBlocks(item.source, plan, blank, outputFolder, progress, options, mode,
                                              [this] { return isStopped(); })) {
        // Block cutting is tried only when neither a pre-read picture nor a picture-seen hook
        // calls for the whole picture.
        report = std::move(*cut);
    } else if (std::optional<ItemReport> strips = preRead.isValid() || !takesStripsHere()
                                                      ? std::nullopt
                                                      : cropInStrips(item.source, plan, blank, outputFolder, progress,
                                                                     options, mode, [this] { return isStopped(); })) {
        // Strips are tried only without a pre-read picture and when this run may trim in strips.
        report = std::move(*strips);
        if (m_stripsSeen)
            m_stripsSeen(item.source, report);
    } else {
        // result() blocks until the read-ahead has the picture; without one the picture is read
        // here, giving up on cancel.
        const SourcePicture picture =
            preRead.isValid() ? preRead.result() : readPicture(item.source, [this] { return isCancelled(); });
        report = cropLoadedPicture(picture, item.source, plan, blank, outputFolder, progress, options, mode);
        if (m_pictureSeen)
            m_pictureSeen(picture, report);
    }
    report.index = index;
    report.foundInFolder = item.foundInFolder;
    return record(report);
}

QFuture<ItemReport> BatchRun::startItem(int index, const BatchItem &item, const EntrySettings &settings, CropMode mode)
{
    // The pre-read future is taken on the driving thread before the task starts.
    const QFuture<SourcePicture> preRead = m_readAhead ? m_readAhead->take(item.source) : QFuture<SourcePicture>();
    // Everything is captured by value, so the task does not depend on the caller's locals.
    return QtConcurrent::run(&m_pool, [this, index, item, settings, preRead, mode] {
        return process(index, item, settings.blank, settings.outputFolder, preRead, settings.progress, settings.options,
                       mode);
    });
}

void BatchRun::readAhead(const QStringList &upcoming, const TrimOptions &options)
{
    if (!m_readAhead)
        m_readAhead = std::make_unique<ReadAhead>(
            2, [this](const QString &path) { return readPicture(path, [this] { return isCancelled(); }); });
    // A picture trimmed in strips, or cut from its coded blocks under the options of this turn, is never read
    // whole ahead of its turn (a run that shows its pictures reads them whole but those it trims in strips).
    QStringList whole;
    for (const QString &path : upcoming)
        if ((!takesStripsHere() || !takesStrips(path)) && (m_pictureSeen || !takesJpegBlocks(path, options)))
            whole << path;
    m_readAhead->prepare(whole);
}

void BatchRun::runInOrder(const TurnHooks &hooks, CropMode mode)
{
    const auto finish = [&hooks](const ItemReport &report) {
        if (hooks.finished)
            hooks.finished(report);
    };
    // index outlives the loop: after a stop, the tail loop reports from it on, the entry whose
    // turn was interrupted included.
    int index = 0;
    for (std::optional<BatchItem> item; !isStopped() && (item = hooks.entry(index)); ++index) {
        const EntrySettings settings = hooks.turn ? hooks.turn(index, *item) : EntrySettings{};
        // The turn may have changed the entry (its events ran) or stopped the run.
        item = hooks.entry(index);
        if (!item || isStopped())
            break;
        // The next two entries' pictures are read meanwhile, so that both cores stay busy.
        QStringList upcoming;
        // Gathers at most two following entries, fewer near the end of the list.
        for (int next = index + 1; upcoming.size() < 2; ++next) {
            const std::optional<BatchItem> following = hooks.entry(next);
            if (!following)
                break;
            upcoming << following->source;
        }
        if (!hooks.wait) {
            // Nothing to do on this thread meanwhile: the entry is worked on here.
            if (!upcoming.isEmpty() || m_readAhead)
                readAhead(upcoming, settings.options);
            // The reader is created only when something lies ahead or one already exists, so a
            // one-entry run reads its own picture in process.
            const QFuture<SourcePicture> preRead =
                m_readAhead ? m_readAhead->take(item->source) : QFuture<SourcePicture>();
            finish(process(index, *item, settings.blank, settings.outputFolder, preRead, settings.progress,
                           settings.options, mode));
            continue;
        }
        QFuture<ItemReport> work = startItem(index, *item, settings, mode);
        // Comes after startItem has taken the entry's own pre-read picture.
        readAhead(upcoming, settings.options);
        hooks.wait(work);
        // Makes sure the work is done before its result is read, whatever the wait hook did.
        work.waitForFinished();
        finish(work.result());
    }
    // The entries the run did not reach, as the list reads now.
    for (std::optional<BatchItem> item; isStopped() && (item = hooks.entry(index)); ++index)
        finish(record(stoppedReport(index, *item)));
}

QFuture<void> BatchRun::runAll(QRgb blank, int jobs, const TrimOptions &options, CropMode mode)
{
    // A jobs value of 0 or less still gets one worker.
    m_pool.setMaxThreadCount(std::max(1, jobs));
    // map() works in place, so the sequence lives as long as the run.
    m_indices.resize(m_items.size());
    // E.g. three items give indices 0, 1, 2, each mapped to one process call.
    std::iota(m_indices.begin(), m_indices.end(), 0);
    return QtConcurrent::map(&m_pool, m_indices, [this, blank, options, mode](int index) {
        // No pre-read picture and default progress; every entry goes to the constructor's output
        // folder.
        process(index, m_items.at(index), blank, m_outputFolder, {}, {}, options, mode);
    });
}

} // namespace trimora
