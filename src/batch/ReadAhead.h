#pragma once

#include "imageio/PictureReader.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

namespace trimora {

/// Reads the pictures of the next entries of a run, one after the other on a thread of its own, while the
/// current one is trimmed and written on another. Reads are keyed by path: a picture read ahead is handed out
/// only for the very path it was read for, and a read whose path is no longer wanted is dropped, taken back
/// before it starts when it has not started yet.
class ReadAhead
{
public:
    using ReadFn = std::function<SourcePicture(const QString &path)>;

    explicit ReadAhead(
        int depth, ReadFn read = [](const QString &path) { return readPicture(path); });
    ~ReadAhead();

    /// The picture read ahead for `path`, or an empty future when there is none (the caller reads the file
    /// itself). A read is handed out once.
    QFuture<SourcePicture> take(const QString &path);

    /// Makes the reads under way those of the first `depth` paths of `upcoming`: reads for other paths are
    /// dropped, reads still wanted are kept wherever they now stand in the list, and missing ones started in
    /// list order.
    void prepare(const QStringList &upcoming);

private:
    int m_depth;
    ReadFn m_read;
    // Its own single thread, so that reads neither queue in front of the trimming nor run two at a time.
    QThreadPool m_reader;
    QHash<QString, QFuture<SourcePicture>> m_reads;
};

} // namespace trimora
