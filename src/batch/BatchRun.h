#pragma once

#include "batch/CropJob.h"
#include "batch/ItemReport.h"
#include "batch/ReadAhead.h"
#include "batch/ResultClaims.h"
#include "crop/ContentBounds.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace trimora {

/// What one entry is run with, as a front end reads it at the entry's turn.
struct EntrySettings
{
    QRgb blank = 0xFFFFFFFF;
    QString outputFolder;
    TrimOptions options;
    /// Told, on the worker thread, how far the trim has come.
    TrimProgress progress;
};

/// A front end's part in a run of entries one after another (`BatchRun::runInOrder`). Every hook is called on
/// the thread that drives the run.
struct TurnHooks
{
    /// Entry `index` as the job list reads now, or nothing when the list is shorter now.
    std::function<std::optional<BatchItem>(int index)> entry;
    /// At entry `index`'s turn, before it starts: the colour, output folder and options as they are now. The
    /// window shows its caption and lets its events run here (a Stop pressed then stops the run before the entry).
    std::function<EntrySettings(int index, const BatchItem &item)> turn;
    /// Waits for an entry's work, done meanwhile on the run's worker thread; the window keeps its events and
    /// waiting display running here. When not given, each entry is worked on the driving thread itself (the
    /// preview, already on a worker thread of its own).
    std::function<void(const QFuture<ItemReport> &work)> wait;
    /// Each entry's report, in list order, the entries the run did not reach (reported as stopped) included.
    std::function<void(const ItemReport &report)> finished;
};

/// One job list's run, for the window, the command line and the preview alike. Result names are claimed in list order
/// before any work starts; each entry then gets exactly one report with one verdict. A run that loses its
/// output folder stops there: the entries not yet done are reported as stopped.
///
/// Two ways to drive it: one entry after another (`runInOrder`), the front end's hooks reading each entry, the
/// blank colour, the output folder and the options afresh at its turn while the next pictures are read ahead,
/// as the window and the preview (a one-entry dry run) do; or all entries on a pool of workers (`runAll`), as
/// the command line does. Stopping is handled here for both: `requestStop` (entries not started are reported
/// as stopped), `cancel` (readers waiting for memory or a metafile give up too), a lost output folder.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    BatchRun(QList<BatchItem> items, const QString &outputFolder, QObject *parent = nullptr);
    ~BatchRun() override;

    const QList<BatchItem> &items() const { return m_items; }

    /// Runs entry 0, 1, … one at a time until `hooks.entry` has no more, each as the hooks read it at its turn,
    /// the pictures of the next two entries read meanwhile. When the run stops (a stop asked for, the output
    /// folder lost), every entry not started is reported as stopped. Returns when every entry has its report.
    void runInOrder(const TurnHooks &hooks, CropMode mode = CropMode::Write);

    /// Runs every entry on `jobs` workers, at most `jobs` pictures in memory at once. The future finishes
    /// when every entry has its report.
    QFuture<void> runAll(QRgb blank, int jobs, const TrimOptions &options = {}, CropMode mode = CropMode::Write);

    /// A result that already exists counts as done: the entry is reported as kept without reading its
    /// picture, which lets an interrupted run be resumed by running it again.
    void setSkipExisting(bool skip) { m_skipExisting = skip; }
    /// Whether `reports()` keeps every report (the window's summary lists them); a run over millions of
    /// pictures that streams its reports keeps only the counts.
    void setKeepReports(bool keep) { m_keepReports = keep; }

    /// Stops the run: entries not started yet are reported as stopped; those under way finish. Only stores
    /// to an atomic flag, so it may be called from any thread.
    void requestStop() { m_stopAsked.store(true); }
    /// Stops the run as `requestStop` does, and a picture under way that still waits for memory or a metafile's
    /// rendering gives up (the program is going away).
    void cancel() { m_cancelled.store(true); }
    /// Also stop as soon as `flag` is set (a flag a signal handler sets). The flag must outlive the run.
    void stopWhen(const std::atomic<bool> *flag) { m_externalStop = flag; }
    bool isStopped() const;
    /// Called on the worker thread with each picture read and its report (the preview shows the picture). Such a
    /// run reads every picture whole, unless it is also given setStripsSeen().
    void setPictureSeen(std::function<void(const SourcePicture &, const ItemReport &)> seen)
    {
        m_pictureSeen = std::move(seen);
    }
    /// With a picture seen: a picture that a run trims in strips goes the same way here, never read whole, and
    /// `seen` is called on the worker thread with its path and report instead (the preview reads a reduced copy).
    void setStripsSeen(std::function<void(const QString &source, const ItemReport &)> seen)
    {
        m_stripsSeen = std::move(seen);
    }
    /// The output folder was found gone or unwritable during the run.
    bool outputFolderLost() const { return m_folderLost.load(); }
    /// What stopped the run at the output folder (None while it did not).
    OutputTrouble outputTrouble() const { return OutputTrouble(m_trouble.load()); }

    BatchCounts counts() const;
    /// The reports so far, in the order the entries finished.
    QList<ItemReport> reports() const;

signals:
    /// Emitted on the worker thread as an entry starts.
    void itemStarted(int index, const QString &source);
    /// Emitted on the worker thread as an entry's report is made.
    void itemFinished(const trimora::ItemReport &report);

private:
    QFuture<ItemReport> startItem(int index, const BatchItem &item, const EntrySettings &settings, CropMode mode);
    void readAhead(const QStringList &upcoming, const TrimOptions &options);
    /// Whether readers should give up waiting.
    bool isCancelled() const;
    /// Whether pictures past the strip threshold are trimmed in strips: always, but in a run that shows every
    /// picture it reads and has no other way to show those.
    bool takesStripsHere() const { return !m_pictureSeen || m_stripsSeen; }
    ItemReport process(int index, const BatchItem &item, QRgb blank, const QString &outputFolder,
                       const QFuture<SourcePicture> &preRead, const TrimProgress &progress, const TrimOptions &options,
                       CropMode mode = CropMode::Write);
    ItemReport stoppedReport(int index, const BatchItem &item) const;
    ItemReport record(ItemReport report);

    QList<BatchItem> m_items;
    QString m_outputFolder;
    std::atomic<bool> m_stopAsked{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_folderLost{false};
    std::atomic<int> m_trouble{int(OutputTrouble::None)};
    const std::atomic<bool> *m_externalStop = nullptr;
    bool m_skipExisting = false;
    bool m_keepReports = true;
    std::function<void(const SourcePicture &, const ItemReport &)> m_pictureSeen;
    std::function<void(const QString &, const ItemReport &)> m_stripsSeen;

    mutable QMutex m_mutex; // guards what follows
    ResultClaims m_claims;
    QList<ItemReport> m_reports;
    BatchCounts m_counts;

    QList<int> m_indices;
    std::unique_ptr<ReadAhead> m_readAhead;
    QThreadPool m_pool;
};

} // namespace trimora
