#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace trimora {

class SettingsStore;

/// The key both directions of the sample-list cipher use.
inline const QString SampleKey = QStringLiteral("mandolin");

/// Additive cipher over the UTF-8 bytes of `text` with a repeating key; every byte becomes a code from 1
/// to 255, stored as the character of that number.
QString ScrambleText(const QString &text, const QString &key);

/// The inverse of ScrambleText: gives back the original text for every text ScrambleText made.
QString UnscrambleText(const QString &text, const QString &key);

/// The sample folder beside the program.
QString sampleFolder(const QString &programFolder);

/// Records the full paths of the files in the sample folder, scrambled, in the "Snapshot" setting.
void TakeSampleInventory(const SettingsStore &settings, const QString &programFolder);

/// True when a sample inventory is recorded and every file it names is still in the sample folder beside the
/// program. After the program was moved or installed anew the record names files elsewhere, or files gone.
bool sampleInventoryIsCurrent(const SettingsStore &settings, const QString &programFolder);

/// The recorded sample paths that exist and are not yet among `listed`, in recorded order.
QStringList samplesToAdd(const SettingsStore &settings, const QStringList &listed);

} // namespace trimora
