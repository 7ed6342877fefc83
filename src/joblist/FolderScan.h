#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace trimora {

/// Lets the window's event queue run while a long scan works; may be empty.
using YieldFn = std::function<void()>;

/// True when the path opens as an existing file (not a folder).
bool IsExistingFile(const QString &path);

/// True when a folder name holds a character the scan refuses: control characters, codes 127 to 159,
/// "?", or characters that the file system's encoding cannot represent.
bool HasUnusualCharacters(const QString &name);

/// The names (not paths) of the files in `folder` matching `pattern` ("*.*" matches every file, with or
/// without a dot; matching ignores letter case), in listing order. Hidden files are included; folders are not.
QStringList ListFilesInFolder(const QString &folder, const QString &pattern);

/// Extends `folders` (paths ending in a separator) breadth-first by every folder below them: each level
/// after the one above, grouped by parent. Hidden folders and folders reached through a symbolic link are
/// not entered; a folder that cannot be listed is taken out of the list. `yield` runs once per folder looked
/// up and once per sub-folder read. Folders taken out because they could not be listed are added to
/// `unreadable` when it is given.
void GetSubDirectories2016(QStringList &folders, bool recurse, const YieldFn &yield = {}, QChar separator = QChar(),
                           QStringList *unreadable = nullptr);

/// An entry of a scanned tree that is passed over, and why.
struct ScanRefusal
{
    enum class Why {
        BrokenLink,  ///< a link whose target does not exist
        LoopingLink, ///< a link that leads back to itself
        NameNotUtf8, ///< a name that is not valid UTF-8, which cannot be opened through Qt
    };
    /// As shown: bytes that are not UTF-8 as \xHH.
    QString path;
    Why why = Why::BrokenLink;
    bool isFolder = false;
};

/// The files a folder import adds: every file matching "*." + `answer` in `folder` and below, breadth-first,
/// without names starting with "~" and without hidden files, as full paths. `folder` itself is always entered,
/// even when it is a link or hidden: the user named it. Broken and looping links (among the names taken), and
/// names that are not valid UTF-8, are added to `refused` when it is given. The folders of `passOver` (the
/// output folder, say) are not entered.
QStringList scanFolderTree(const QString &folder, const QString &answer, const YieldFn &yield = {},
                           QChar separator = QChar(), QStringList *unreadable = nullptr,
                           QList<ScanRefusal> *refused = nullptr, const QStringList &passOver = {});

} // namespace trimora
