/*
 * Builds the two texts shown with "Done.": a one-line tally of the run and a list of the entries
 * that need attention, in sections. `runSummaryLine` always starts with the written count and adds
 * a part for each count that is not zero. `runDetails` sorts the reports by list position and
 * gathers them into up to five sections in a fixed order, each with its own line format, leaving
 * out the empty ones.
 */
#include "RunSummary.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

namespace trimora {

QString runSummaryLine(const BatchCounts &counts, OutputTrouble trouble)
{
    // The written count is always present, even at zero, so the line is never empty. For example,
    // 3 written and 1 failed gives "3 written, 1 failed".
    QStringList parts{QCoreApplication::translate("trimora::RunSummary", "%1 written").arg(counts.written)};
    if (counts.kept)
        parts << QCoreApplication::translate("trimora::RunSummary", "%1 kept (already in the output folder)")
                     .arg(counts.kept);
    if (counts.nameTaken)
        parts << QCoreApplication::translate("trimora::RunSummary",
                                             "%1 not written (result name taken by an earlier picture)")
                     .arg(counts.nameTaken);
    if (counts.passedOver)
        parts << QCoreApplication::translate("trimora::RunSummary", "%1 passed over (not pictures)")
                     .arg(counts.passedOver);
    if (counts.failed)
        parts << QCoreApplication::translate("trimora::RunSummary", "%1 failed").arg(counts.failed);
    // The stopped count carries its cause: a known output trouble is named, and any other value
    // reads as a stopped run.
    if (counts.stopped)
        parts << (trouble == OutputTrouble::DiskFull
                      ? QCoreApplication::translate("trimora::RunSummary", "%1 not written (the disk is full)")
                  : trouble == OutputTrouble::FolderReadOnly ? QCoreApplication::translate(
                        "trimora::RunSummary", "%1 not written (the output folder has become read-only)")
                  : trouble == OutputTrouble::FolderGone
                      ? QCoreApplication::translate("trimora::RunSummary",
                                                    "%1 not written (the output folder was lost)")
                      : QCoreApplication::translate("trimora::RunSummary", "%1 not written (the run was stopped)"))
                     .arg(counts.stopped);
    return parts.join(QStringLiteral(", "));
}

QString runDetails(QList<ItemReport> reports)
{
    // The reports are taken by value, so sorting leaves the caller's list alone. The stable sort
    // puts the lines in list order and keeps reports with the same index in the order they came.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const ItemReport &a, const ItemReport &b) { return a.index < b.index; });
    // One block of the details: its heading, which reports it takes, and how each report is
    // written as a line.
    struct Section
    {
        QString heading;
        std::function<bool(const ItemReport &)> holds;
        std::function<QString(const ItemReport &)> line;
    };
    const auto withMessage = [](const ItemReport &r) { return r.source + QStringLiteral(": ") + r.message; };
    // Kept lines give the result path rather than the source. The name-taken and failed lines add
    // the report's message, and the passed-over and stopped lines give only the source.
    const QList<Section> sections{
        {QCoreApplication::translate("trimora::RunSummary",
                                     "These results already existed in the output folder and were kept unchanged:"),
         [](const ItemReport &r) { return r.verdict == Verdict::Kept; },
         [](const ItemReport &r) { return r.resultPath; }},
        {QCoreApplication::translate("trimora::RunSummary",
                                     "Not written, because an earlier picture of this run has the same result name:"),
         [](const ItemReport &r) { return r.verdict == Verdict::NameTaken; }, withMessage},
        {QCoreApplication::translate("trimora::RunSummary", "Passed over, not pictures:"),
         [](const ItemReport &r) { return r.passedOver(); }, [](const ItemReport &r) { return r.source; }},
        {QCoreApplication::translate("trimora::RunSummary", "Failed:"), [](const ItemReport &r) { return r.failed(); },
         withMessage},
        {QCoreApplication::translate("trimora::RunSummary", "Not written, because the run stopped first:"),
         [](const ItemReport &r) { return r.verdict == Verdict::Stopped; },
         [](const ItemReport &r) { return r.source; }},
    };
    QStringList blocks;
    for (const Section &section : sections) {
        QStringList lines;
        for (const ItemReport &report : std::as_const(reports))
            if (section.holds(report))
                lines << section.line(report);
        // Sections with no reports are left out. Blocks are separated by a blank line, and the
        // result is empty when no section holds a report.
        if (!lines.isEmpty())
            blocks << section.heading + u'\n' + lines.join(u'\n');
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace trimora
