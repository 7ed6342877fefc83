#pragma once

#include "batch/ItemReport.h"

#include <QList>
#include <QString>

namespace trimora {

/// The line under "Done." that says what a run did, e.g. "12 written, 3 kept (already in the output folder),
/// 1 failed". `trouble` says why entries were not written when the output folder stopped the run.
QString runSummaryLine(const BatchCounts &counts, OutputTrouble trouble);

/// The details of "Done.": every entry not written, grouped by what became of it, in list order.
QString runDetails(QList<ItemReport> reports);

} // namespace trimora
