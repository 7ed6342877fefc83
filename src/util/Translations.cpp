/*
 * userLocale picks the language, from TRIMORA_LANGUAGE or else the system, and installTranslations
 * loads Trimora's texts and Qt's own texts for a locale.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace trimora {

QLocale userLocale()
{
    const QString chosen = qEnvironmentVariable("TRIMORA_LANGUAGE").trimmed();
    if (chosen.isEmpty())
        return QLocale::system();
    const QLocale locale(chosen);
    // Later default-constructed QLocale objects take this locale too.
    QLocale::setDefault(locale);
    return locale;
}

bool installTranslations(const QLocale &locale)
{
    // Owned by the application, which keeps using them until it ends.
    auto *ours = new QTranslator(QCoreApplication::instance());
    // QTranslator::load tries the locale's UI languages, for example trimora_de_DE and then
    // trimora_de, in the :/i18n resource folder. A translator that loads nothing is deleted rather
    // than installed.
    const bool found = ours->load(locale, QStringLiteral("trimora"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (found)
        QCoreApplication::installTranslator(ours);
    else
        delete ours;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Whether Qt's own translations loaded does not affect the result.
    return found;
}

} // namespace trimora
