#pragma once

#include <QLocale>

namespace trimora {

/// Loads Trimora's texts in the language of `locale` where a translation exists (and Qt's own, for its
/// dialogs' buttons); English, the texts' own language, otherwise. Returns whether a translation of
/// Trimora's texts was loaded.
bool installTranslations(const QLocale &locale);

/// The language the user wants: the one named by the environment variable TRIMORA_LANGUAGE ("de", "de_DE",
/// "en"...) where it is set, else the system's. Windows and macOS take the system locale from their own settings,
/// not from LANG, so this is the way to choose a language there for one run (or for tests). An override also
/// becomes the default locale, so numbers follow it.
QLocale userLocale();

} // namespace trimora
