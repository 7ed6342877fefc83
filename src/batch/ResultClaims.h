#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace trimora {

/// Which entry of a run owns each result name. Of two sources with one result name the one earlier in the
/// list wins, whichever finishes first.
class ResultClaims
{
public:
    /// Records `resultPath` for entry `index` unless an earlier entry holds it. Used before any work starts,
    /// in list order.
    void claimInOrder(int index, const QString &resultPath, const QString &source);

    /// At entry `index`'s turn, with its result path as it is now (the entry or the output folder may have
    /// changed since the start): the source of an earlier entry that holds the name, or nothing when the name
    /// is this entry's (it is then claimed for it, taken over from any later entry).
    std::optional<QString> takenBy(int index, const QString &resultPath, const QString &source);

    /// A result path as the platform's file systems compare names ('/' separators, letter case folded where
    /// they fold it): two paths that name one file give the same text.
    static QString comparable(const QString &resultPath);

    /// FNV-1a (64 bits) over a name's code units: bytes, or UTF-16 units. The same on every machine.
    template<typename Units>
    static quint64 fnv1a(const Units &units)
    {
        quint64 hash = 14695981039346656037ull;
        for (const auto unit : units) {
            hash ^= codeUnit(unit);
            hash *= 1099511628211ull;
        }
        return hash;
    }

    /// The part, from 1 to `count`, that a result name (UTF-8, as the file system compares names) falls in when
    /// a job list is split: pictures that would share a result name are in one part, in any order of the list.
    static int shardOf(const QByteArray &name, int count) { return int(fnv1a(name) % quint64(count)) + 1; }

private:
    static quint64 codeUnit(char c) { return uchar(c); }
    static quint64 codeUnit(QChar c) { return c.unicode(); }

    struct Claim
    {
        int index;
        QString source;
    };
    // A 64-bit digest of the result path as the file system compares names: a run over millions of pictures
    // keeps one number per name, not the name (two names sharing a digest: about one run in 10^10).
    static quint64 key(const QString &resultPath);

    QHash<quint64, Claim> m_claims;
};

} // namespace trimora
