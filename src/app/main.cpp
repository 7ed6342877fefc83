/*
 * Starts the program: names the application for its stored settings, installs translations for the
 * user's locale, builds, loads and shows the main window over the real dialogs, then runs the
 * event loop.
 */
#include "app/Dialogs.h"
#include "app/Form1.h"
#include "util/Translations.h"
#include "util/Paths.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(trimora::SettingsStore::ApplicationName);
    QApplication::setApplicationName(trimora::SettingsStore::SectionName);
    QApplication::setApplicationVersion(QStringLiteral(TRIMORA_VERSION));

    trimora::installTranslations(trimora::userLocale());
    trimora::RealDialogs dialogs;
    trimora::Form1 window(dialogs, trimora::programFolder());
    window.Form_Load();
    window.show();
    return app.exec();
}
