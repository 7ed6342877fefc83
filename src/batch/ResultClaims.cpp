/*
 * Decides which entry owns a result name, keyed by a digest of the path as the file system
 * compares names. claimInOrder() sets owners before work starts, and takenBy() checks and claims
 * at each entry's turn.
 */
#include "ResultClaims.h"

#include <QDir>

namespace trimora {

QString ResultClaims::comparable(const QString &resultPath)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(resultPath));
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // These file systems fold letter case: "A.png" and "a.png" are one file there.
    return clean.toCaseFolded();
#else
    return clean;
#endif
}

quint64 ResultClaims::key(const QString &resultPath)
{
    return fnv1a(comparable(resultPath));
}

void ResultClaims::claimInOrder(int index, const QString &resultPath, const QString &source)
{
    const quint64 k = key(resultPath);
    const auto it = m_claims.constFind(k);
    // A lower index replaces a later claim; an equal one leaves it.
    if (it == m_claims.constEnd() || it->index > index)
        m_claims.insert(k, {index, source});
}

std::optional<QString> ResultClaims::takenBy(int index, const QString &resultPath, const QString &source)
{
    const quint64 k = key(resultPath);
    const auto it = m_claims.constFind(k);
    // Only a strictly earlier index blocks; the same index or a later one takes the name over.
    if (it != m_claims.constEnd() && it->index < index)
        return it->source;
    m_claims.insert(k, {index, source});
    return std::nullopt;
}

} // namespace trimora
