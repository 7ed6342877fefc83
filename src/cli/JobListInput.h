#pragma once

#include "Arguments.h"
#include "batch/ItemReport.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace trimora::cli {

/// A path that never reaches the engine (missing, an unopenable name, a broken link), with its report.
struct EarlyReport
{
    ItemReport report;
    /// For an entry of a scanned folder passed over for another reason than being no picture.
    QString passedOverWhy;
};

/// The job list: files as given (on the command line or in a list), folders by their trees, each file once,
/// only those of the part asked for with --shard.
struct JobList
{
    QList<BatchItem> items;
    QList<EarlyReport> early;
};

/// Reads the job list the options name. Returns an exit status when the program should end at once (a list
/// that cannot be read, or holds NUL bytes without -0); folders that cannot be read are named on standard error.
std::optional<int> readJobList(const Options &options, JobList &list);

} // namespace trimora::cli
