#pragma once

#include <QLocale>

namespace trimora {

/// Loads Trimora's texts in the language of `locale` where a translation exists (and Qt's own, for its
/// dialogs' buttons); English, the texts' own language, otherwise. Returns whether a translation of
/// Trimora's texts was loaded.
bool installTranslations(const QLocale &locale);

} // namespace trimora
