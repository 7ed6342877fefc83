#pragma once

#include "PictureReader.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <utility>

namespace trimora {

/// Reads the pictures of the next entries of a batch, one after the other on a thread of its own, while the
/// current one is trimmed and written on another. A picture read ahead is handed out only for the very path it
/// was read for.
class ReadAhead
{
public:
    explicit ReadAhead(int depth);
    ~ReadAhead();

    /// The picture read ahead for the next entry when that entry is still `path`; an empty future otherwise
    /// (the caller reads the file itself). Either way the next entry's read is used up.
    QFuture<SourcePicture> take(const QString &path);

    /// Starts reading the first `depth` of the entries that follow, keeping reads already under way for the
    /// same paths and replacing those whose entry has changed.
    void prepare(const QStringList &upcoming);

private:
    int m_depth;
    // Its own single thread, so that reads neither queue in front of the trimming nor run two at a time.
    QThreadPool m_reader;
    QList<std::pair<QString, QFuture<SourcePicture>>> m_reads; // for the entries that follow, in order
};

} // namespace trimora
