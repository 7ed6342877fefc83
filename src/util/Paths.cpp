#include "Paths.h"

#include "TrimoraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace trimora {

QChar nativeSeparator()
{
    return QDir::separator();
}

QString GetFileName(const QString &path, QChar separator)
{
    const qsizetype at = path.lastIndexOf(separator);
    return at < 0 ? path : path.mid(at + 1);
}

QString StripExtension(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    return dot > 0 ? text.left(dot) : text;
}

QString GetExtension(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    return dot > 0 ? text.mid(dot + 1) : text;
}

QString CollapseBackslashes(const QString &path, QChar separator)
{
    if (path.isEmpty())
        return path;
    // Most paths need no repair; they are returned without being rebuilt.
    const QChar doubled[2] = {separator, separator};
    if (!path.contains(QStringView(doubled, 2)) && (separator != u'\\' || !path.startsWith(separator)))
        return path;

    QString result;
    result.reserve(path.size() + 1);
    qsizetype from = 0;
    if (path.front() == separator) {
        from = 1;
        while (from < path.size() && path.at(from) == separator)
            ++from;
        // On Windows a leading run of any length opens a network path: exactly two backslashes. A POSIX
        // path has no such meaning for "//", so there the run becomes the root's single separator.
        result.append(separator);
        if (separator == u'\\')
            result.append(separator);
    }
    // Pairs are replaced left to right without overlap, so three in a row become two.
    for (qsizetype i = from; i < path.size(); ++i) {
        const QChar c = path.at(i);
        result.append(c);
        if (c == separator && i + 1 < path.size() && path.at(i + 1) == separator)
            ++i;
    }
    return result;
}

QString joinCollapsed(const QString &folder, const QString &name, QChar separator)
{
    return CollapseBackslashes(folder + separator + name, separator);
}

QString shownPath(const QByteArray &raw)
{
    if (isOpenableName(raw))
        return QFile::decodeName(raw);
    QString shown;
    for (const char c : raw) {
        const auto byte = uchar(c);
        shown += byte < 0x80 ? QString(QChar(byte))
                             : QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    }
    return shown;
}

bool isOpenableName(const QByteArray &raw)
{
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString GetDesktopFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Many Linux homes have no Desktop folder although the platform names one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(nativeSeparator()))
        folder += nativeSeparator();
    return folder;
}

QString shortAppTitle(const QString &productTitle)
{
    QString title = productTitle;
    do {
        const qsizetype space = title.lastIndexOf(u' ');
        if (space < 0)
            throw TrimoraError(QCoreApplication::translate("trimora", "Invalid procedure call or argument"));
        title = title.left(space);
    } while (title.size() > 40);
    return title;
}

bool ListContainsText(const QStringList &entries, const QString &text)
{
    return entries.contains(text, Qt::CaseSensitive);
}

QString programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

} // namespace trimora
