/*
 * Keeps a scrambled record of the sample folder's file paths in the settings store and checks it
 * later. TakeSampleInventory joins the full paths with '|', scrambles them with SampleKey and
 * writes the Snapshot setting. recordedSamples reverses those steps, and both
 * sampleInventoryIsCurrent and samplesToAdd read the record through it.
 */
#include "SampleFiles.h"

#include "SettingsStore.h"
#include "joblist/FolderScan.h"
#include "util/Paths.h"

#include <algorithm>

namespace trimora {

namespace {

QByteArray keyBytes(const QString &key)
{
    return key.toUtf8();
}

} // namespace

QString ScrambleText(const QString &text, const QString &key)
{
    const QByteArray bytes = text.toUtf8();
    const QByteArray k = keyBytes(key);
    QString result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A sum above 255 wraps by 255, not 256: text byte 200 with key byte 100 gives 300 - 255 =
        // 45.
        int v = int(uchar(bytes.at(i))) + int(uchar(k.at(i % k.size())));
        if (v > 255)
            v -= 255;
        result.append(QChar(char16_t(v)));
    }
    return result;
}

QString UnscrambleText(const QString &text, const QString &key)
{
    const QByteArray k = keyBytes(key);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the low byte of each character is used: 45 minus key byte 100 gives -55, which is
        // below 1 and so becomes 200, the byte scrambled above.
        int v = int(text.at(i).unicode() & 0xFF) - int(uchar(k.at(i % k.size())));
        if (v < 1)
            v += 255;
        bytes.append(char(v));
    }
    return QString::fromUtf8(bytes);
}

QString sampleFolder(const QString &programFolder)
{
    return programFolder + nativeSeparator() + QStringLiteral("Samples");
}

void TakeSampleInventory(const SettingsStore &settings, const QString &programFolder)
{
    const QString folder = sampleFolder(programFolder);
    QStringList paths;
    // "*.*" takes every file, with or without a dot and hidden ones too, in listing order.
    const QStringList names = ListFilesInFolder(folder, QStringLiteral("*.*"));
    for (const QString &name : names)
        paths << folder + nativeSeparator() + name;
    settings.Write(SettingsStore::KeySnapshot, ScrambleText(paths.join(u'|'), SampleKey));
}

namespace {

QStringList recordedSamples(const SettingsStore &settings)
{
    // A missing value reads as the text "False", which names no file.
    const QString recorded =
        UnscrambleText(settings.Read(SettingsStore::KeySnapshot, QStringLiteral("False")), SampleKey);
    // An empty text gives no paths rather than one empty path.
    return recorded.isEmpty() ? QStringList() : recorded.split(u'|');
}

} // namespace

bool sampleInventoryIsCurrent(const SettingsStore &settings, const QString &programFolder)
{
    const QStringList recorded = recordedSamples(settings);
    if (recorded.isEmpty())
        return false;
    const QString folder = sampleFolder(programFolder) + nativeSeparator();
    // Every recorded path must lie below the sample folder, name a file rather than end in a
    // separator, and still exist; one failure makes the whole record count as stale.
    return std::all_of(recorded.cbegin(), recorded.cend(), [&folder](const QString &path) {
        return path.startsWith(folder) && !GetFileName(path).isEmpty() && FileExists(path);
    });
}

QStringList samplesToAdd(const SettingsStore &settings, const QStringList &listed)
{
    QStringList toAdd;
    const QStringList parts = recordedSamples(settings);
    for (const QString &part : parts) {
        // Recorded order is kept; missing files, paths already listed (an exact, case-sensitive
        // match) and repeats within the record are skipped.
        if (FileExists(part) && !ListContainsText(listed, part) && !toAdd.contains(part))
            toAdd << part;
    }
    return toAdd;
}

} // namespace trimora
