// The window in the user's language: started under a German locale it shows German texts; its English texts
// are the source texts, shown wherever no translation exists.
#include "TestSupport.h"
#include "app/Form1.h"
#include "app/PreviewPane.h"
#include "app/Translations.h"
#include "imageio/PictureReader.h"

#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>

using namespace trimora;

class TranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    void startsInGermanUnderAGermanLocale();
    void noTranslationMeansEnglish();
};

void TranslationsTest::startsInGermanUnderAGermanLocale()
{
    // As the program starts: the locale from the environment (set before the application was made, in main).
    QCOMPARE(QLocale::system().language(), QLocale::German);
    QVERIFY(installTranslations(QLocale::system()));
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();
    QCOMPARE(form.PushButton2->text(), QStringLiteral("Zuschneiden starten"));
    QCOMPARE(form.Frame2->title(), QStringLiteral("Ergebnisse in diesem Ordner speichern"));
    QCOMPARE(form.Preview->StopButton->text(), QStringLiteral("Anhalten"));
    // A message the window gives goes through the translation too.
    form.PushButton2_Click();
    QCOMPARE(dialogs.messageTexts().value(0), QStringLiteral("Keine Dateien hinzugefügt."));
    // So do the engine's reports, which the window shows.
    QTemporaryDir in;
    const QString empty = test::writeFile(in.filePath(QStringLiteral("leer.png")), "");
    QCOMPARE(readPicture(empty).message, QStringLiteral("leer.png ist leer."));
}

void TranslationsTest::noTranslationMeansEnglish()
{
    // Trimora has no Icelandic catalogue: nothing is loaded, and the designed texts stand.
    QVERIFY(!installTranslations(QLocale(QLocale::Icelandic, QLocale::Iceland)));
}

int main(int argc, char *argv[])
{
    // The environment a German desktop session gives its programs.
    qputenv("LANG", "de_DE.UTF-8");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
