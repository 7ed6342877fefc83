#include "FolderScan.h"

#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
bool isSkippedHiddenFile(const QFileInfo &info)
{
#ifdef Q_OS_WIN
    return attributesOf(info.filePath()) == 34;
#else
    return info.fileName().startsWith(u'.');
#endif
}

QString withSeparator(const QString &folder, QChar separator)
{
    return folder.endsWith(separator) ? folder : folder + separator;
}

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
    const bool everything = pattern == u"*.*" || pattern == u"*";
    const QRegularExpression match(
        everything ? QString() : QRegularExpression::wildcardToRegularExpression(pattern),
        QRegularExpression::CaseInsensitiveOption);

    QStringList names;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile())
            continue;
        if (everything || match.match(entry.fileName()).hasMatch())
            names << entry.fileName();
    }
    return names;
}

void GetSubDirectories2016(QStringList &folders, bool recurse, const YieldFn &yield, QChar separator,
                           QStringList *unreadable)
{
    if (separator.isNull())
        separator = nativeSeparator();
    const auto yieldOnce = [&yield] {
        if (yield)
            yield();
    };

    QStringList level = folders;
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &entry : std::as_const(level)) {
            if (!IsFolder(entry))
                continue;
#ifdef Q_OS_WIN
            if (entry.size() >= MaxPath)
                continue;
#endif
            yieldOnce();
            if (!isEnterable(entry))
                continue;
            const QDir dir(entry);
            const QFileInfo dirInfo(entry);
            // A folder that cannot be listed (no permission, or gone meanwhile) leaves with its files.
            if (!dirInfo.exists() || !dirInfo.isReadable() || !dirInfo.isExecutable()) {
                folders.removeOne(entry);
                if (unreadable)
                    *unreadable << entry.chopped(1);
                continue;
            }
            const QStringList children = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                        QDir::Name | QDir::IgnoreCase);
            for (const QString &name : children) {
                yieldOnce();
#ifdef Q_OS_WIN
                if (name.size() >= MaxPath)
                    continue;
#endif
                if (HasUnusualCharacters(name))
                    continue;
                next << withSeparator(entry, separator) + name + separator;
            }
        }
        // Only the children that made it into the list are walked further.
        QStringList kept;
        for (const QString &child : std::as_const(next)) {
            if (!IsFolder(child))
                continue;
            yieldOnce();
            if (isEnterable(child))
                kept << child;
        }
        folders << kept;
        if (!recurse)
            break;
        level = kept;
    }
}

QStringList scanFolderTree(const QString &folder, const QString &answer, const YieldFn &yield, QChar separator,
                           QStringList *unreadable)
{
    if (separator.isNull())
        separator = nativeSeparator();
    QStringList folders{folder + separator};
    GetSubDirectories2016(folders, true, yield, separator, unreadable);

    const QString pattern = QStringLiteral("*.") + answer;
    QStringList files;
    for (const QString &entry : std::as_const(folders)) {
        const QString dir = entry.chopped(1);
        const QStringList names = ListFilesInFolder(dir, pattern);
        for (const QString &name : names) {
            if (name.startsWith(u'~'))
                continue;
            const QString path = dir + separator + name;
            if (!IsExistingFile(path) || isSkippedHiddenFile(QFileInfo(path)))
                continue;
            files << CollapseBackslashes(path, separator);
        }
    }
    return files;
}

} // namespace trimora
