#pragma once

#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>

namespace trimora {

/// One entry of a job list.
struct BatchItem
{
    QString source;
    /// Met in a folder import or a drop rather than named one by one: when it is no picture, it is passed over
    /// instead of reported as a failure.
    bool foundInFolder = false;
};

/// What became of one entry of a run: exactly one of these.
enum class Verdict {
    Written,     ///< the result was written
    Kept,        ///< a file of the result's name already existed in the output folder and was kept
    NameTaken,   ///< an earlier source of this run has the same result name
    NotAPicture, ///< the file is no picture in a format Trimora reads
    ReadFailed,  ///< a picture that could not be read (damaged, cut off, too large, unreadable file)
    WriteFailed, ///< the result could not be written
    Stopped,     ///< not done: the run was stopped first
};

/// What stops a run at the output folder.
enum class OutputTrouble {
    None,
    FolderGone,     ///< the output folder no longer exists
    FolderReadOnly, ///< the output folder can no longer be written to
    DiskFull,       ///< the disk holding it has no room left
};

/// The report of one entry.
struct ItemReport
{
    /// The entry's position in the job list, from 0.
    int index = -1;
    QString source;
    Verdict verdict = Verdict::Stopped;
    /// Where the result goes (native separators); empty when the source was not read.
    QString resultPath;
    QSize sourceSize;
    QSize resultSize;
    /// The part of the source the result keeps (after EXIF orientation).
    QRect kept;
    /// When a JPEG result was cut from its source's coded blocks: the part the exact trim keeps (`kept` may start
    /// up to a block further left and up). Null otherwise.
    QRect exact;
    /// Frames of an animation, pages of a TIFF or entries of an icon the result holds (1 for a still picture).
    int frames = 1;
    /// The picture is all blank colour: its result is the whole picture.
    bool allBlank = false;
    /// With the automatic preset: what the picture was taken for ("scan", "photo", …) and how sure (0 to 1).
    QString pictureClass;
    double confidence = 0;
    /// Nothing was written: the report says what a run would do (Written: would be written).
    bool dryRun = false;
    /// What the user is told about a verdict other than Written.
    QString message;
    bool foundInFolder = false;
    /// For WriteFailed: the output folder itself is gone or cannot be written, or its disk is full, so the run
    /// stops here; `outputTrouble` says which.
    bool outputFolderLost = false;
    OutputTrouble outputTrouble = OutputTrouble::None;

    /// A failure: a picture that could not be read or written, or a file named one by one that is no picture.
    /// (A name taken and a run stopped first are not done either, but are no failure of the picture; see
    /// `BatchCounts::allDone`.)
    bool failed() const
    {
        return verdict == Verdict::ReadFailed || verdict == Verdict::WriteFailed
               || (verdict == Verdict::NotAPicture && !foundInFolder);
    }
    /// A non-picture met in a folder or a drop, passed over.
    bool passedOver() const { return verdict == Verdict::NotAPicture && foundInFolder; }
};

/// How many entries of a run came to each verdict.
struct BatchCounts
{
    int written = 0;
    int kept = 0;
    int nameTaken = 0;
    int passedOver = 0;
    /// Read and write failures, and non-pictures named one by one.
    int failed = 0;
    int stopped = 0;

    void add(const ItemReport &report);
    BatchCounts &operator+=(const BatchCounts &other);
    int total() const { return written + kept + nameTaken + passedOver + failed + stopped; }
    /// Every entry came to a result written or kept, or was passed over.
    bool allDone() const { return failed == 0 && nameTaken == 0 && stopped == 0; }
};

/// The verdict's name in reports read by programs (trimora-cli's JSON lines): written (planned in a dry run),
/// kept, name-taken, not-a-picture, read-failed, write-failed, stopped.
const char *verdictName(const ItemReport &report);

/// A run's exit status for scripts: 130 when interrupted, 1 when an entry was not done (`allDone`), 3 when
/// results were kept because their names were taken in the output folder (unless that was asked for, to resume
/// a run), else 0.
int exitStatus(const BatchCounts &counts, bool keptAsked, bool interrupted);

} // namespace trimora

Q_DECLARE_METATYPE(trimora::ItemReport)
