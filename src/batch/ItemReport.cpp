/*
 * Turns entry reports into counts, names and an exit status. add() puts each report under one
 * count, += merges counts, verdictName() names a verdict and exitStatus() reads finished counts.
 */
#include "ItemReport.h"

namespace trimora {

void BatchCounts::add(const ItemReport &report)
{
    // Passed-over and failed come before the verdict checks because NotAPicture goes to one of
    // them by foundInFolder. Whatever is left is counted as stopped.
    if (report.passedOver())
        ++passedOver;
    else if (report.failed())
        ++failed;
    else if (report.verdict == Verdict::Written)
        ++written;
    else if (report.verdict == Verdict::Kept)
        ++kept;
    else if (report.verdict == Verdict::NameTaken)
        ++nameTaken;
    else
        ++stopped;
}

BatchCounts &BatchCounts::operator+=(const BatchCounts &other)
{
    written += other.written;
    kept += other.kept;
    nameTaken += other.nameTaken;
    passedOver += other.passedOver;
    failed += other.failed;
    stopped += other.stopped;
    return *this;
}

const char *verdictName(const ItemReport &report)
{
    switch (report.verdict) {
    case Verdict::Written:
        return report.dryRun ? "planned" : "written";
    case Verdict::Kept:
        return "kept";
    case Verdict::NameTaken:
        return "name-taken";
    case Verdict::NotAPicture:
        return "not-a-picture";
    case Verdict::ReadFailed:
        return "read-failed";
    case Verdict::WriteFailed:
        return "write-failed";
    case Verdict::Stopped:
        break;
    }
    // Stopped and any value outside the enum end here.
    return "stopped";
}

int exitStatus(const BatchCounts &counts, bool keptAsked, bool interrupted)
{
    if (interrupted)
        return 130;
    if (!counts.allDone())
        return 1;
    // Kept results give 3 only when every entry is done and keeping was not asked for.
    return counts.kept && !keptAsked ? 3 : 0;
}

} // namespace trimora
