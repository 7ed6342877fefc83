#include "FolderScan.h"

#include "util/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>

namespace trimora {

namespace {

#ifdef Q_OS_WIN
constexpr int MaxPath = 260;

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
}
#endif

bool isDriveRoot(const QString &folder)
{
    return QDir(folder).isRoot();
}

// Folders that are neither listed nor entered: on Windows exactly hidden + system (with or without the
// reparse point), on other platforms dot-named folders. Folders reached through a symbolic link are never
// entered, so a link cycle cannot make the scan endless.
bool isEnterable(const QString &folder)
{
    if (isDriveRoot(folder))
        return true;
    const QFileInfo info(folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder.chopped(1) : folder);
    if (info.isSymLink())
        return false;
#ifdef Q_OS_WIN
    const DWORD a = attributesOf(info.filePath());
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    return a != 22 && a != 1046;
#else
    return !info.fileName().startsWith(u'.');
#endif
}

// Files skipped by every scan: on Windows exactly hidden + archive, elsewhere dot-named files.
bool isSkippedHiddenFile(const QString &path)
{
#ifdef Q_OS_WIN
    return attributesOf(path) == 34;
#else
    return GetFileName(path, QDir::separator()).startsWith(u'.');
#endif
}

QString withSeparator(const QString &folder, QChar separator)
{
    return folder.endsWith(separator) ? folder : folder + separator;
}

// A directory-search pattern as Windows matches it: "*.*" (or "*") takes every name, dot or none, and letter
// case does not count.
class NameMatcher
{
public:
    explicit NameMatcher(const QString &pattern)
        : m_everything(pattern == u"*.*" || pattern == u"*"),
          m_match(m_everything ? QString() : QRegularExpression::wildcardToRegularExpression(pattern),
                  QRegularExpression::CaseInsensitiveOption)
    {}
    bool matches(const QString &name) const { return m_everything || m_match.match(name).hasMatch(); }

private:
    bool m_everything;
    QRegularExpression m_match;
};

} // namespace

bool IsExistingFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool HasUnusualCharacters(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || (u >= 127 && u <= 159) || u == u'?' || u == 0xFFFD)
            return true;
    }
    // A name the file system's encoding cannot hold does not survive the round trip.
    return QFile::decodeName(QFile::encodeName(name)) != name;
}

QStringList ListFilesInFolder(const QString &folder, const QString &pattern)
{
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const NameMatcher matcher(pattern);
    QStringList names;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && matcher.matches(entry.fileName()))
            names << entry.fileName();
    }
    return names;
}

namespace {

// One entry of a folder listing: its name and what it is.
struct Entry
{
    QString name;
    QString path;
    bool isLink = false;
    bool isFolder = false; // a folder, or a link to one
    bool isFile = false;   // a file, or a link to one
    // Why it cannot be taken: a broken or looping link, a name that is not UTF-8; with the name's bytes.
    std::optional<ScanRefusal::Why> refused;
    QByteArray rawName;
};

// One folder's entries, read once: its sub-folders and its files, each in name order.
struct Listing
{
    bool readable = false;
    QList<Entry> folders;
    QList<Entry> files;
};

// Sorts entries by name, letter case folded first, as a directory listing shows them.
void sortByName(QList<Entry> &entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
}

Listing listFolder(const QString &folder)
{
    Listing listing;
    const QString base = folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + QDir::separator();
#ifdef Q_OS_UNIX
    // readdir's entry types spare a stat call per entry; only links and unknown types are looked up.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return listing; // no permission, or gone meanwhile: told apart from an empty folder
    listing.readable = true;
    while (const dirent *d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        Entry entry;
        const QByteArray raw(d->d_name);
        entry.name = QFile::decodeName(raw);
        entry.path = base + entry.name;
        if (!isOpenableName(raw)) {
            entry.refused = ScanRefusal::Why::NameNotUtf8;
            entry.rawName = raw;
            entry.isFolder = d->d_type == DT_DIR;
            (entry.isFolder ? listing.folders : listing.files) << entry;
            continue;
        }
        unsigned char type = d->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target;
            const QByteArray native = QFile::encodeName(entry.path);
            if (type == DT_UNKNOWN) {
                struct stat own;
                entry.isLink = ::lstat(native.constData(), &own) == 0 && S_ISLNK(own.st_mode);
            } else {
                entry.isLink = true;
            }
            if (::stat(native.constData(), &target) != 0) {
                // Nothing to take, but said: a link to nowhere, or round in a circle.
                entry.refused = errno == ELOOP ? ScanRefusal::Why::LoopingLink : ScanRefusal::Why::BrokenLink;
                listing.files << entry;
                continue;
            }
            entry.isFolder = S_ISDIR(target.st_mode);
            entry.isFile = S_ISREG(target.st_mode);
        } else {
            entry.isFolder = type == DT_DIR;
            entry.isFile = type == DT_REG;
        }
        if (entry.isFolder)
            listing.folders << entry;
        else
            listing.files << entry;
    }
    ::closedir(dir);
#else
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        return listing;
    listing.readable = true;
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo found = it.fileInfo();
        Entry entry{found.fileName(), base + found.fileName(), found.isSymLink(), found.isDir(), found.isFile()};
        if (entry.isFolder)
            listing.folders << entry;
        else
            listing.files << entry;
    }
#endif
    sortByName(listing.folders);
    sortByName(listing.files);
    return listing;
}

// A sub-folder found in a listing is entered unless it is reached through a link or is hidden.
bool isEnterableChild(const Entry &child)
{
    if (child.isLink)
        return false;
#ifdef Q_OS_WIN
    const DWORD a = attributesOf(child.path);
    return a != INVALID_FILE_ATTRIBUTES && a != 22 && a != 1046;
#else
    return !child.name.startsWith(u'.');
#endif
}

// The breadth-first walk. Every folder is listed once; the listings are kept in `listings` when it is given,
// so that the files can be taken from them afterwards without reading the folders again.
// With `enterNamed`, the folders given are entered whatever they are (a link, a hidden folder): the user named
// them. Links met below them are still not followed, which keeps the walk free of loops.
void walkFolders(QStringList &folders, bool recurse, const YieldFn &yield, QChar separator, QStringList *unreadable,
                 QHash<QString, Listing> *listings, bool enterNamed, QList<ScanRefusal> *refused = nullptr,
                 const QStringList &passOver = {})
{
    QStringList passedOver; // canonical paths
    for (const QString &folder : passOver)
        if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
            passedOver << canonical;
    const auto yieldOnce = [&yield] {
        if (yield)
            yield();
    };

    QStringList level = folders;
    bool levelKnownEnterable = false; // children were checked when they were found
    while (!level.isEmpty()) {
        QStringList next;
        QList<Entry> nextInfo;
        for (const QString &entry : std::as_const(level)) {
            if (!levelKnownEnterable && !IsFolder(entry))
                continue;
#ifdef Q_OS_WIN
            if (entry.size() >= MaxPath)
                continue;
#endif
            yieldOnce();
            if (!levelKnownEnterable && !enterNamed && !isEnterable(entry))
                continue;
            Listing listing = listFolder(entry);
            if (!listing.readable) {
                folders.removeOne(entry);
                if (unreadable)
                    *unreadable << entry.chopped(1);
                continue;
            }
            for (const Entry &child : std::as_const(listing.folders)) {
                yieldOnce();
                const QString &name = child.name;
#ifdef Q_OS_WIN
                if (name.size() >= MaxPath)
                    continue;
#endif
                if (child.refused && refused && !name.startsWith(u'.'))
                    *refused << ScanRefusal{withSeparator(entry, separator) + shownPath(child.rawName), *child.refused,
                                            true};
                if (HasUnusualCharacters(name))
                    continue;
                if (!passedOver.isEmpty() && passedOver.contains(QFileInfo(child.path).canonicalFilePath()))
                    continue;
                next << withSeparator(entry, separator) + name + separator;
                nextInfo << child;
            }
            if (listings)
                listings->insert(entry, std::move(listing));
        }
        // Only the children that made it into the list are walked further.
        QStringList kept;
        for (qsizetype i = 0; i < next.size(); ++i) {
            yieldOnce();
            if (isEnterableChild(nextInfo.at(i)))
                kept << next.at(i);
        }
        folders << kept;
        if (!recurse)
            break;
        level = kept;
        levelKnownEnterable = true;
    }
}

} // namespace

void GetSubDirectories2016(QStringList &folders, bool recurse, const YieldFn &yield, QChar separator,
                           QStringList *unreadable)
{
    walkFolders(folders, recurse, yield, separator.isNull() ? nativeSeparator() : separator, unreadable, nullptr,
                false);
}

QStringList scanFolderTree(const QString &folder, const QString &answer, const YieldFn &yield, QChar separator,
                           QStringList *unreadable, QList<ScanRefusal> *refused, const QStringList &passOver)
{
    if (separator.isNull())
        separator = nativeSeparator();
    QStringList folders{folder + separator};
    QHash<QString, Listing> listings;
    walkFolders(folders, true, yield, separator, unreadable, &listings, true, refused, passOver);

    const NameMatcher matcher(QStringLiteral("*.") + answer);
    QStringList files;
    for (const QString &folderEntry : std::as_const(folders)) {
        const QString dir = folderEntry.chopped(1);
        auto cached = listings.find(folderEntry);
        const Listing listing = cached != listings.end() ? *cached : listFolder(folderEntry);
        for (const Entry &entry : listing.files) {
            const QString &name = entry.name;
            if (name.startsWith(u'~') || !matcher.matches(name))
                continue;
            if (entry.refused) {
                if (refused && !isSkippedHiddenFile(entry.path))
                    *refused << ScanRefusal{
                        CollapseBackslashes(
                            dir + separator + (entry.rawName.isEmpty() ? name : shownPath(entry.rawName)), separator),
                        *entry.refused, false};
                continue;
            }
            // A link to a file counts as that file; anything else that is no file is passed over.
            if (!entry.isFile || isSkippedHiddenFile(entry.path))
                continue;
            files << CollapseBackslashes(dir + separator + name, separator);
        }
    }
    return files;
}

} // namespace trimora
