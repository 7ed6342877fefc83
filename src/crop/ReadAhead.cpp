/*
 * Keeps reads of a batch's next pictures queued in order on a one-thread pool: prepare lines the
 * queue up with the upcoming paths and reuses reads already at the same position, and take pops
 * the front read, handing it out only when its path matches.
 */
#include "ReadAhead.h"

#include <QtConcurrent/QtConcurrentRun>

namespace trimora {

ReadAhead::ReadAhead(int depth)
    : m_depth(depth)
{
    m_reader.setMaxThreadCount(1);
}

ReadAhead::~ReadAhead()
{
    // At most `depth` reads are left; they finish before the thread goes.
    m_reader.waitForDone();
}

QFuture<SourcePicture> ReadAhead::take(const QString &path)
{
    QFuture<SourcePicture> picture;
    // A front read for another path is dropped as well, so the queue stays aligned with the
    // entries that follow; with an empty queue the future stays empty.
    if (!m_reads.isEmpty()) {
        if (m_reads.front().first == path)
            picture = m_reads.front().second;
        m_reads.removeFirst();
    }
    return picture;
}

void ReadAhead::prepare(const QStringList &upcoming)
{
    const qsizetype wanted = std::min<qsizetype>(m_depth, upcoming.size());
    if (m_reads.size() > wanted)
        m_reads.resize(wanted);
    for (qsizetype k = 0; k < wanted; ++k) {
        const QString &path = upcoming.at(k);
        if (k < m_reads.size() && m_reads.at(k).first == path)
            continue;
        auto read = QtConcurrent::run(&m_reader, [path] { return readPicture(path); });
        if (k < m_reads.size())
            m_reads[k] = {path, read};
        else
            m_reads.append({path, read});
    }
}

} // namespace trimora
