#pragma once

#include "crop/TrimOptions.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <optional>

namespace trimora::cli {

/// What the command line asks for.
struct Options
{
    QString outputFolder;
    QColor blank = Qt::white;
    TrimOptions trim;
    int jobs = std::max(1, QThread::idealThreadCount());
    bool quiet = false;
    QStringList paths;
    // Arguments whose bytes are not valid UTF-8, by the stand-in the parser saw for each.
    QHash<QString, QByteArray> rawArguments;
    QString filesFrom;
    bool nulSeparated = false;
    QString reportPath;
    bool dryRun = false;
    bool skipExisting = false;
    int shardIndex = 0; // 1..shardCount; 0 for no sharding
    int shardCount = 0;
};

/// Says why the command line is refused, on standard error; returns the exit status for it (2).
int usageError(const QString &why);

/// The arguments as given. Qt's own list turns bytes that are not UTF-8 into U+FFFD, which names no file: such
/// an argument is handed on as a stand-in, and its bytes kept in `options.rawArguments` to say which it was.
QStringList commandLine(int argc, char *argv[], Options &options);

/// Parses the command line; returns an exit status when the program should end at once (help, version, a
/// refused argument).
std::optional<int> parseArguments(const QStringList &args, Options &options);

} // namespace trimora::cli
