#pragma once

#include "crop/TrimOptions.h"

namespace trimora {

class SettingsStore;

/// The trim options as last chosen in the window, read from the settings store; the defaults for keys that
/// are missing or hold text that is not theirs.
TrimOptions loadTrimOptions(const SettingsStore &settings);

/// Stores every trim option as text, one key each. Raises TrimoraError when the store refuses a write.
void saveTrimOptions(const SettingsStore &settings, const TrimOptions &options);

} // namespace trimora
