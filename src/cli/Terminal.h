#pragma once

#include "Arguments.h"
#include "batch/ItemReport.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <cstdio>

namespace trimora::cli {

/// Prints what the engine reports: results on standard output, failures on standard error, each report as a
/// JSON line to `report` when given, and on a terminal a progress line. Reports come from the workers as they
/// finish; every member may be called from any thread.
class Terminal
{
public:
    Terminal(const Options &options, qsizetype total, FILE *report);

    void started(const QString &source);
    /// `passedOverWhy`: for an entry of a scanned folder passed over for another reason than being no picture.
    void finished(const ItemReport &report, double seconds, const QString &passedOverWhy = {});
    /// Redraws the progress line (its rate and time left move on).
    void tick();
    /// Clears the progress line for good.
    void close();
    double seconds() const { return double(m_timer.elapsed()) / 1000.0; }

private:
    // Called with the mutex held.
    void drawProgress();
    void clearProgress();
    void printVerdict(const ItemReport &report, const QString &passedOverWhy);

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

/// The line that says how many pictures a lost output folder, a read-only one or a full disk left unwritten.
QString outputTroubleLine(OutputTrouble trouble, int notWritten);

/// The summary at the end of a run, in the window's words and counts. `linksPassedOver`: of the entries passed
/// over, those that were broken or looping links.
QString summaryLine(const Options &options, const BatchCounts &counts, int linksPassedOver, double seconds,
                    bool interrupted);

} // namespace trimora::cli
