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
#include <memory>

namespace trimora {

/// One job list's run, for the window and the command line alike. Result names are claimed in list order
/// before any work starts; each entry then gets exactly one report with one verdict. A run that loses its
/// output folder stops there: the entries not yet done are reported as stopped.
///
/// Two ways to drive it: entry by entry (`startItem`, with `readAhead` for the next entries), as the window
/// does, reading each entry, the blank colour and the output folder afresh at its turn; or all entries on a
/// pool of workers (`runAll`), as the command line does.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    BatchRun(QList<BatchItem> items, const QString &outputFolder, QObject *parent = nullptr);
    ~BatchRun() override;

    const QList<BatchItem> &items() const { return m_items; }

    /// Starts entry `index`, as `item` now reads, on a worker thread; the future gives its report, which is
    /// also recorded and signalled. A picture read ahead for the same path is used.
    QFuture<ItemReport> startItem(int index, const BatchItem &item, QRgb blank, const QString &outputFolder,
                                  const TrimProgress &progress = {}, const TrimOptions &options = {});

    /// Records entry `index` as not done because the run stopped before it (the window's run, which ends its
    /// loop early).
    ItemReport skip(int index, const BatchItem &item) { return record(stoppedReport(index, item)); }

    /// Reads the pictures of the entries that follow ahead, dropping reads no longer wanted.
    void readAhead(const QStringList &upcoming);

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
    void cancel() { m_cancelled.store(true); }
    /// Also stop as soon as `flag` is set (a flag a signal handler sets). The flag must outlive the run.
    void stopWhen(const std::atomic<bool> *flag) { m_externalStop = flag; }
    bool isStopped() const;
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
    ItemReport process(int index, const BatchItem &item, QRgb blank, const QString &outputFolder,
                       const QFuture<SourcePicture> &preRead, const TrimProgress &progress, const TrimOptions &options,
                       CropMode mode = CropMode::Write);
    ItemReport stoppedReport(int index, const BatchItem &item) const;
    ItemReport record(ItemReport report);

    QList<BatchItem> m_items;
    QString m_outputFolder;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_folderLost{false};
    std::atomic<int> m_trouble{int(OutputTrouble::None)};
    const std::atomic<bool> *m_externalStop = nullptr;
    bool m_skipExisting = false;
    bool m_keepReports = true;

    mutable QMutex m_mutex; // guards what follows
    ResultClaims m_claims;
    QList<ItemReport> m_reports;
    BatchCounts m_counts;

    QList<int> m_indices;
    std::unique_ptr<ReadAhead> m_readAhead;
    QThreadPool m_pool;
};

} // namespace trimora
