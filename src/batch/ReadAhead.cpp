#include "ReadAhead.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace trimora {

ReadAhead::ReadAhead(int depth, ReadFn read)
    : m_depth(depth),
      m_read(std::move(read))
{
    m_reader.setMaxThreadCount(1);
}

ReadAhead::~ReadAhead()
{
    for (QFuture<SourcePicture> &read : m_reads)
        read.cancel();
    // A read already under way finishes before the thread goes.
    m_reader.waitForDone();
}

QFuture<SourcePicture> ReadAhead::take(const QString &path)
{
    return m_reads.take(path);
}

void ReadAhead::prepare(const QStringList &upcoming)
{
    QStringList wanted;
    for (const QString &path : upcoming) {
        if (wanted.size() >= m_depth)
            break;
        if (!wanted.contains(path))
            wanted << path;
    }
    for (auto it = m_reads.begin(); it != m_reads.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // A read that has not started is never run; one under way finishes and is let go.
        it->cancel();
        it = m_reads.erase(it);
    }
    for (const QString &path : std::as_const(wanted)) {
        if (!m_reads.contains(path))
            m_reads.insert(path, QtConcurrent::run(&m_reader, [read = m_read, path] { return read(path); }));
    }
}

} // namespace trimora
