// The window in the user's language: started under a German locale it shows German texts; its English texts
// are the source texts, shown wherever no translation exists.
#include "TestSupport.h"
#include "app/Form1.h"
#include "app/PreviewPane.h"
#include "imageio/PictureReader.h"
#include "util/Translations.h"

#include <QGroupBox>
#include <QProcess>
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
    void commandLineInGerman();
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

void TranslationsTest::commandLineInGerman()
{
    // trimora-cli started from a German session: its messages in German; its result lines and reports,
    // which scripts read, are the same in every language.
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LANGUAGE"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(TRIMORA_CLI_PATH),
              {QStringLiteral("--output"), QStringLiteral("/no/such/folder"), QStringLiteral("a.png")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 2);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("den Ausgabeordner /no/such/folder gibt es nicht")), qPrintable(err));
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
