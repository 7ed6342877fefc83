// The window in the user's language: started under a German locale it shows German texts; its English texts
// are the source texts, shown wherever no translation exists.
#include "TestSupport.h"
#include "app/Form1.h"
#include "app/PreviewPane.h"
#include "imageio/PictureReader.h"
#include "util/Translations.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <cstdlib>

using namespace trimora;

class TranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    void startsInGermanUnderAGermanLocale();
    void noTranslationMeansEnglish();
    void commandLineLanguage_data();
    void commandLineLanguage();
    void commandLineNumbersFollowTheLanguage();
};

void TranslationsTest::startsInGermanUnderAGermanLocale()
{
    // As the program starts: the language from the environment (set before the application was made, in main).
    QCOMPARE(userLocale().language(), QLocale::German);
    QVERIFY(installTranslations(userLocale()));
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
    // Qt's own texts in its boxes (Yes, No, Show Details...) come from Qt's catalogue, which is installed too.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Ja"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Nein"));
}

void TranslationsTest::noTranslationMeansEnglish()
{
    // Trimora has no Icelandic catalogue: nothing is loaded, and the designed texts stand.
    QVERIFY(!installTranslations(QLocale(QLocale::Icelandic, QLocale::Iceland)));
}

void TranslationsTest::commandLineLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("expected");
    const QString german = QStringLiteral("den Ausgabeordner /no/such/folder gibt es nicht");
    const QString english = QStringLiteral("the output folder /no/such/folder does not exist");
    // Windows and macOS take their system language from their own settings, not from LANG.
#ifdef Q_OS_LINUX
    QTest::newRow("German session") << QStringLiteral("de_DE.UTF-8") << QString() << german;
#endif
    QTest::newRow("German chosen in an English session") << QStringLiteral("C.UTF-8") << QStringLiteral("de") << german;
    QTest::newRow("English chosen in a German session")
        << QStringLiteral("de_DE.UTF-8") << QStringLiteral("en") << english;
}

void TranslationsTest::commandLineLanguage()
{
    // trimora-cli started in a session of some language: its messages in that language, or in the one
    // TRIMORA_LANGUAGE names; its result lines and reports, which scripts read, are the same in every language.
    QFETCH(QString, lang);
    QFETCH(QString, override);
    QFETCH(QString, expected);
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), lang);
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LANGUAGE"));
    if (override.isEmpty())
        environment.remove(QStringLiteral("TRIMORA_LANGUAGE"));
    else
        environment.insert(QStringLiteral("TRIMORA_LANGUAGE"), override);
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(TRIMORA_CLI_PATH),
              {QStringLiteral("--output"), QStringLiteral("/no/such/folder"), QStringLiteral("a.png")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 2);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(expected), qPrintable(err));
}

void TranslationsTest::commandLineNumbersFollowTheLanguage()
{
    QTemporaryDir in, out;
    test::pictureWithContent({20, 20}, {2, 2, 5, 5}).save(in.filePath(QStringLiteral("a.png")));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRIMORA_LANGUAGE"), QStringLiteral("de_DE"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(TRIMORA_CLI_PATH), {QStringLiteral("--output"), out.path(), in.path()});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // A German decimal comma in the time the summary gives.
    QVERIFY2(QRegularExpression(QStringLiteral("\\d,\\d Sekunden")).match(err).hasMatch(), qPrintable(err));
}

int main(int argc, char *argv[])
{
    // The environment a German desktop session gives its programs.
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("TRIMORA_LANGUAGE", "de_DE"); // the same on platforms whose system locale ignores LANG
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
