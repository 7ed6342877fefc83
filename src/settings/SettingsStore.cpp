#include "SettingsStore.h"

#include <QCoreApplication>

#include "util/TrimoraError.h"

#include <QSettings>

namespace trimora {

QString SettingsStore::Read(const QString &key, const QString &defaultValue) const
{
    // The default format is the platform's own store (registry, property list, INI file) unless a caller such as
    // a test points every store at INI files with QSettings::setDefaultFormat.
    const QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, ApplicationName, SectionName);
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::Write(const QString &key, const QString &text) const
{
    QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, ApplicationName, SectionName);
    settings.setValue(key, text);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw TrimoraError(
            QCoreApplication::translate("trimora", "The setting \"%1\" could not be saved: the settings store refused "
                                                   "the write (%2).")
                .arg(key, settings.fileName()));
}

} // namespace trimora
