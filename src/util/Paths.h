#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace trimora {

/// The path separator of the platform: '\' on Windows, '/' elsewhere.
QChar nativeSeparator();

/// The text after the last separator; the whole text when there is none; empty when the path ends with one.
QString GetFileName(const QString &path, QChar separator = nativeSeparator());

/// The text before the last "."; the text unchanged when it has no dot, or only a dot at its first character.
/// The dot is looked for in the whole text, so a dot in a folder name counts when the file name has none.
QString StripExtension(const QString &text);

/// The text after the last "."; the whole text unchanged when it has no dot, or only a dot at its first
/// character. Letter case is kept.
QString GetExtension(const QString &text);

/// Makes doubled separators single. With '\\' a leading run of separators becomes exactly two (a network
/// path); with '/' it becomes one.
QString CollapseBackslashes(const QString &path, QChar separator = nativeSeparator());

/// Joins folder + separator + name and repairs the doubled separator a root folder would give.
QString joinCollapsed(const QString &folder, const QString &name, QChar separator = nativeSeparator());

/// A path's bytes as text for messages and reports: as UTF-8 when they are valid UTF-8, else with every byte
/// from 0x80 up written as \xHH.
QString shownPath(const QByteArray &raw);

/// True when the bytes are a name Qt can open: valid UTF-8 that comes back the same after decoding.
bool isOpenableName(const QByteArray &raw);

/// True for an existing file or folder; false for a missing or empty path. Never fails.
bool FileExists(const QString &path);

/// True for an existing folder. Never fails.
bool IsFolder(const QString &path);

/// The user's desktop folder followed by the separator; the home folder when the platform names no desktop
/// or the desktop folder does not exist.
QString GetDesktopFolder();

/// The application title made from a product title: cut at the last space, again while longer than 40
/// characters. Raises TrimoraError for a title without a space.
QString shortAppTitle(const QString &productTitle);

/// Exact, case-sensitive look-up of a text among the list's entries.
bool ListContainsText(const QStringList &entries, const QString &text);

/// The folder of the running program, without a trailing separator.
QString programFolder();

} // namespace trimora
