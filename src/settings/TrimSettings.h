#pragma once

#include "crop/TrimOptions.h"

#include <QString>

#include <optional>

namespace trimora {

class SettingsStore;

/// The limits of the trim options, for the command line, the stored settings and the window's controls alike.
namespace TrimLimits {
constexpr double ToleranceMax = 100;
constexpr int DustSizeMin = 1;
constexpr int DustSizeMax = 10000;
constexpr int MarginMax = 100000;
} // namespace TrimLimits

/// The option texts, as the command line takes them and the settings store keeps them. Each gives nothing for
/// a text that is not its option's, or a value out of its limits.

/// A percentage from 0 to 100, with or without a '%' after it.
std::optional<double> parseTolerance(const QString &text);
/// off, isolated, or a size in pixels from 1 to 10000 (the size is set for the last only).
std::optional<std::pair<TrimOptions::Dust, int>> parseDust(const QString &text);
QString dustText(const TrimOptions &options);
/// A number of pixels from 0 to 100000.
std::optional<int> parseMargin(const QString &text);
/// A list of top, right, bottom and left (or all), separated by commas; an empty list is no side.
std::optional<int> parseEdges(const QString &text);
QString edgesText(int edges);

/// The trim options as last chosen in the window, read from the settings store; the defaults for keys that
/// are missing or hold text that is not theirs.
TrimOptions loadTrimOptions(const SettingsStore &settings);

/// Stores every trim option as text, one key each. Raises TrimoraError when the store refuses a write.
void saveTrimOptions(const SettingsStore &settings, const TrimOptions &options);

} // namespace trimora
