#include "JobListInput.h"

#include "batch/ResultClaims.h"
#include "imageio/PictureWriter.h"
#include "joblist/FolderScan.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace trimora::cli {

namespace {

// The paths of a list file: one per line (a line's trailing CR dropped), or each ended by a NUL byte. Empty
// entries are skipped. A list of lines that holds a NUL byte is refused (`heldNul`): it was written for -0, and
// read by lines would give wrong paths.
// Each path is handed on as it is read, so that no more than the job list it becomes is held.
bool readPathList(const QString &from, bool nul, QString *error, bool *heldNul,
                  const std::function<void(const QByteArray &)> &take)
{
    QFile file;
    const bool standardInput = from == u"-";
    if (standardInput ? !file.open(stdin, QIODevice::ReadOnly)
                      : (file.setFileName(from), !file.open(QIODevice::ReadOnly))) {
        *error = file.errorString();
        return false;
    }
    QByteArray pending;
    const char separator = nul ? '\0' : '\n';
    while (true) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        if (!nul && block.contains('\0')) {
            *heldNul = true;
            return false;
        }
        pending += block;
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf(separator, start)) >= 0; start = end + 1) {
            QByteArray path = pending.mid(start, end - start);
            if (!nul && path.endsWith('\r'))
                path.chop(1);
            if (!path.isEmpty())
                take(path);
        }
        pending.remove(0, start);
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (!nul && pending.endsWith('\r'))
        pending.chop(1);
    if (!pending.isEmpty())
        take(pending);
    return true;
}

// The report of a path that never reaches the engine.
ItemReport earlyReport(const QString &source, Verdict verdict, const QString &message, bool foundInFolder = false)
{
    ItemReport report;
    report.source = source;
    report.verdict = verdict;
    report.message = message;
    report.foundInFolder = foundInFolder;
    return report;
}

QString notUtf8Message(const QString &shown)
{
    return QCoreApplication::translate("trimora-cli", "%1 cannot be opened: its name is not valid UTF-8.").arg(shown);
}

// Builds the job list entry by entry.
class JobListBuilder
{
public:
    JobListBuilder(const Options &options, JobList &list)
        : m_options(options),
          m_list(list),
          m_passOver{options.outputFolder}
    {}

    // A path given on the command line or read from a list (`listed`: a file that is gone is then reported
    // by the engine).
    void addPath(const QString &path, bool listed = false)
    {
        const QFileInfo info(path);
        if (info.isDir())
            addFolder(path);
        else if (!inShard(path))
            return;
        else if (listed || info.exists())
            addFile(path, false);
        else
            addEarly(earlyReport(path, Verdict::ReadFailed,
                                 QCoreApplication::translate("trimora-cli", "no such file or folder")));
    }

    // A name that is not UTF-8: Qt keeps file names as text, so such a name cannot be opened through it.
    void addUnopenable(const QByteArray &raw)
    {
        if (rawInShard(raw))
            addEarly(earlyReport(shownPath(raw), Verdict::ReadFailed, notUtf8Message(shownPath(raw))));
    }

private:
    void addFile(const QString &path, bool foundInFolder = false)
    {
        if (firstTime(path))
            m_list.items.push_back({path, foundInFolder});
    }

    void addEarly(const ItemReport &report, const QString &passedOverWhy = {})
    {
        m_list.early.push_back({report, passedOverWhy});
    }

    void addFolder(const QString &path)
    {
        QStringList unreadable;
        QList<ScanRefusal> refused;
        const QStringList files = scanFolderTree(QDir::toNativeSeparators(path), QStringLiteral("*"), {},
                                                 QDir::separator(), &unreadable, &refused, m_passOver);
        for (const QString &folder : std::as_const(unreadable))
            std::fprintf(
                stderr, "%s\n",
                qPrintable(
                    QCoreApplication::translate("trimora-cli", "%1: skipped, the folder cannot be read").arg(folder)));
        for (const ScanRefusal &entry : std::as_const(refused))
            addRefused(entry);
        for (const QString &file : files)
            if (inShard(file))
                addFile(file, true);
    }

    void addRefused(const ScanRefusal &entry)
    {
        if (entry.why == ScanRefusal::Why::NameNotUtf8) {
            if (rawInShard(entry.path.toUtf8()))
                addEarly(earlyReport(
                    entry.path, Verdict::ReadFailed,
                    entry.isFolder ? QCoreApplication::translate("trimora-cli", "%1 cannot be entered: its name is not "
                                                                                "valid UTF-8; nothing in it was read.")
                                         .arg(entry.path)
                                   : notUtf8Message(entry.path),
                    true));
            return;
        }
        if (!inShard(entry.path))
            return;
        const QString why =
            entry.why == ScanRefusal::Why::BrokenLink
                ? QCoreApplication::translate("trimora-cli", "a broken link (its target does not exist)")
                : QCoreApplication::translate("trimora-cli", "a link that loops back on itself");
        addEarly(earlyReport(entry.path, Verdict::NotAPicture,
                             QCoreApplication::translate("trimora-cli", "%1 is %2.").arg(entry.path, why), true),
                 why);
    }

    // A file given twice is one picture: the absolute paths seen, as 64-bit digests.
    bool firstTime(const QString &path)
    {
        const QByteArray absolute = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const quint64 digest = qHashBits(absolute.constData(), size_t(absolute.size()), 0x7472696d);
        if (m_seen.contains(digest))
            return false;
        m_seen.insert(digest);
        return true;
    }

    bool inShard(const QString &path) const
    {
        if (m_options.shardCount == 0)
            return true;
        const QString resultName = GetFileName(ResultClaims::comparable(planOutput(path, QString()).path), u'/');
        return ResultClaims::shardOf(resultName.toUtf8(), m_options.shardCount) == m_options.shardIndex;
    }

    // A name that is not UTF-8 has no result name Qt can make: its part is chosen by its own bytes.
    bool rawInShard(const QByteArray &raw) const
    {
        return m_options.shardCount == 0
               || ResultClaims::shardOf(raw.mid(raw.lastIndexOf('/') + 1), m_options.shardCount)
                      == m_options.shardIndex;
    }

    const Options &m_options;
    JobList &m_list;
    const QStringList m_passOver;
    QSet<quint64> m_seen;
};

} // namespace

std::optional<int> readJobList(const Options &options, JobList &list)
{
    JobListBuilder builder(options, list);
    for (const QString &path : std::as_const(options.paths)) {
        if (const auto raw = options.rawArguments.constFind(path); raw != options.rawArguments.constEnd())
            builder.addUnopenable(*raw);
        else
            builder.addPath(path);
    }
    if (options.filesFrom.isEmpty())
        return std::nullopt;
    QString error;
    bool heldNul = false;
    const bool read =
        readPathList(options.filesFrom, options.nulSeparated, &error, &heldNul, [&builder](const QByteArray &raw) {
            if (isOpenableName(raw))
                builder.addPath(QFile::decodeName(raw), true);
            else
                builder.addUnopenable(raw);
        });
    if (heldNul)
        return usageError(
            QCoreApplication::translate("trimora-cli", "the list %1 holds NUL bytes: use -0").arg(options.filesFrom));
    if (!read) {
        std::fprintf(stderr, "trimora-cli: %s\n",
                     qPrintable(QCoreApplication::translate("trimora-cli", "the list %1 cannot be read: %2")
                                    .arg(options.filesFrom, error)));
        return 2;
    }
    return std::nullopt;
}

} // namespace trimora::cli
