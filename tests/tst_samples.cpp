/*
 * Tests how the main form takes, stores and uses an inventory of the sample pictures in the
 * "Samples" folder beside the program, and the text scrambling that stores it. The inventory is
 * kept scrambled under the snapshot key of the settings store; recorded() unscrambles it into
 * paths joined by '|', so each test can check what was kept. Every form test sets up temporary
 * settings, fake dialogs and a temporary program folder, constructs Form1 on that folder and calls
 * Form_Load before pressing any button, since loading is where the inventory is first taken.
 * PushButton6 then adds the samples to the job list and asks whether to open their folder.
 */
#include "TestSupport.h"
#include "app/Form1.h"
#include "imageio/PictureReader.h"
#include "settings/SampleFiles.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace trimora;

namespace {

using test::native;
using test::Sep;

// Creates programFolder/Samples (mkpath also succeeds on an existing folder, so later calls add
// files to it) and writes a one-byte file per name; returns the folder in native form, so expected
// paths are built as folder + Sep + name.
QString makeSamples(const QString &programFolder, const QStringList &names)
{
    const QString folder = programFolder + u'/' + QStringLiteral("Samples");
    QDir().mkpath(folder);
    for (const QString &name : names)
        test::writeFile(folder + u'/' + name, "x");
    return native(folder);
}

// Unscrambles the stored snapshot with SampleKey, giving the '|'-joined list of sample paths the
// form recorded.
QString recorded()
{
    return UnscrambleText(SettingsStore().Read(SettingsStore::KeySnapshot), SampleKey);
}

} // namespace

class SamplesTest : public QObject
{
    Q_OBJECT
private slots:
    void scrambleRoundTrips_data();
    void scrambleRoundTrips();
    void scrambleCodes();
    void inventoryAtFirstStartOnly();
    void emptySampleFolderIsTakenAgain();
    void loadButton();
    void loadButtonAnswerYes();
    void sampleInventoryTakenAgain_data();
    void sampleInventoryTakenAgain();
    void missingSampleRetakesInventory();
    void samplesEndToEnd();
};

// Rows probe the key's length and the byte range: a text exactly as long as the key, one character
// more so the key wraps, codes at both ends of 1 to 255, multi-byte UTF-8 up to a four-byte emoji,
// and a text longer than 32767.
void SamplesTest::scrambleRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("as long as the key") << QStringLiteral("12345678");
    QTest::newRow("key wraps") << QStringLiteral("123456789");
    QTest::newRow("code 1") << QStringLiteral("\x01\x01\x01");
    QTest::newRow("codes near 255") << QStringLiteral("ÿþýüÿ");
    QTest::newRow("paths") << QStringLiteral("/opt/trimora/Samples/a.jpg|/opt/trimora/Samples/b.png");
    QTest::newRow("non-ASCII path") << QStringLiteral("/home/ана/写真/Straße 😀.png");
    QTest::newRow("longer than 32767") << QString(40000, u'p');
}

void SamplesTest::scrambleRoundTrips()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text, SampleKey);
    // One scrambled character per UTF-8 byte of the input, so each non-ASCII character becomes two
    // to four characters.
    QCOMPARE(scrambled.size(), text.toUtf8().size());
    for (const QChar c : scrambled)
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    QCOMPARE(UnscrambleText(scrambled, SampleKey), text);
}

// Each UTF-8 byte is added to the matching key byte and 255 is taken off only when the sum passes
// 255.
void SamplesTest::scrambleCodes()
{
    // 'a' (97) + 'm' (109) = 206; the ninth character starts the key again.
    QCOMPARE(ScrambleText(QStringLiteral("a"), SampleKey), QString(QChar(206)));
    QCOMPARE(ScrambleText(QStringLiteral("aaaaaaaaa"), SampleKey).at(8), QChar(206));
    // 'È' is the bytes 195 and 136: 195 + 109 = 304, less 255 is 49; 136 + 97 = 233.
    QCOMPARE(ScrambleText(QStringLiteral("È"), SampleKey), QString(QChar(49)) + QChar(233));
    // A sum of exactly 255 stays 255: U+009E is the bytes 194 and 158; 194 + 109 - 255 = 48, 158 + 97 = 255.
    QCOMPARE(ScrambleText(QString(QChar(0x9E)), SampleKey), QString(QChar(48)) + QChar(255));
    // Because a sum of exactly 255 is not reduced, 255 is a valid code, and unscrambling must map
    // it back to the byte 158 rather than treat it as wrapped.
    QCOMPARE(UnscrambleText(QString(QChar(48)) + QChar(255), SampleKey), QString(QChar(0x9E)));
}

void SamplesTest::inventoryAtFirstStartOnly()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    const QString samples = makeSamples(program.path(), {"b.png", "a.jpg"});
    {
        // The first form lives in its own block, so it is destroyed before the stored inventory is
        // read.
        Form1 form(dialogs, program.path());
        form.Form_Load();
    }
    // Entries are in name order, a.jpg before b.png, though b.png was listed first, and are joined
    // by '|'.
    QCOMPARE(recorded(), samples + Sep + QStringLiteral("a.jpg") + u'|' + samples + Sep + QStringLiteral("b.png"));

    makeSamples(program.path(), {"c.gif"});
    Form1 again(dialogs, program.path());
    again.Form_Load();
    // c.gif arrived after the first start, yet the record still holds two paths: a later Form_Load
    // does not take the inventory again.
    QCOMPARE(recorded().split(u'|').size(), 2);
    QVERIFY(dialogs.messages().isEmpty());
}

void SamplesTest::emptySampleFolderIsTakenAgain()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    makeSamples(program.path(), {});
    {
        Form1 form(dialogs, program.path());
        form.Form_Load();
    }
    // An empty folder is recorded as empty text rather than left missing, since the "missing"
    // default is not what comes back; the next start still takes the inventory again and finds
    // late.png.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeySnapshot, QStringLiteral("missing")), QString());
    const QString samples = makeSamples(program.path(), {"late.png"});
    Form1 again(dialogs, program.path());
    again.Form_Load();
    QCOMPARE(recorded(), samples + Sep + QStringLiteral("late.png"));
}

void SamplesTest::loadButton()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    const QString samples = makeSamples(program.path(), {"a.jpg", "b.png", "c.gif", "d.bmp"});
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // b.png is opened through PushButton1 first, so the load button must add the remaining samples
    // after it in name order without adding b.png twice.
    dialogs.openAnswers << QStringList{samples + Sep + QStringLiteral("b.png")};
    form.PushButton1_Click();

    form.PushButton6->click();
    QCOMPARE(form.jobEntries(), (QStringList{samples + Sep + "b.png", samples + Sep + "a.jpg", samples + Sep + "c.gif",
                                             samples + Sep + "d.bmp"}));
    form.PushButton6->click(); // nothing more to add; the question is asked all the same
    QCOMPARE(form.jobEntries().size(), 4);

    // Only question dialogs are counted, one for each click of PushButton6.
    QList<test::DialogCall> questions;
    for (const test::DialogCall &call : std::as_const(dialogs.calls))
        if (call.kind == u"question")
            questions << call;
    QCOMPARE(questions.size(), 2);
    QCOMPARE(recorded().split(u'|').size(), 4); // the inventory was current: it was not taken again
    QCOMPARE(questions.first().caption, QStringLiteral("Trimora Picture Margin"));
    QCOMPARE(questions.first().text,
             QStringLiteral("Would you like this software to open the folder where these sample files are stored (so "
                            "that you can view them before working with them)?"));
    // The fake dialogs answer the question No unless questionAnswer is set, so no openFolder call
    // follows it.
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("question")); // No: nothing is opened
}

void SamplesTest::loadButtonAnswerYes()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    dialogs.questionAnswer = true;
    QTemporaryDir program;
    const QString samples = makeSamples(program.path(), {"a.jpg"});
    Form1 form(dialogs, program.path());
    form.Form_Load();
    form.PushButton6->click();
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("openFolder"));
    // The folder to open is passed in native form with a trailing separator.
    QCOMPARE(dialogs.calls.last().text, samples + Sep);
}

void SamplesTest::sampleInventoryTakenAgain_data()
{
    QTest::addColumn<bool>("oldCopiesRemain");
    QTest::newRow("program moved, old copies gone") << false;
    QTest::newRow("installed anew, old copies remain") << true;
}

void SamplesTest::sampleInventoryTakenAgain()
{
    QFETCH(bool, oldCopiesRemain);
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir oldPlace, newPlace;
    makeSamples(oldPlace.path(), {"a.jpg", "b.png"});
    {
        Form1 form(dialogs, oldPlace.path());
        form.Form_Load();
    }
    // Only the moved case removes the old folder; with the old copies still there, the stored
    // paths still exist, so the form must notice the new program folder rather than rely on
    // missing files.
    if (!oldCopiesRemain)
        QVERIFY(QDir(oldPlace.path()).removeRecursively());
    const QString samples = makeSamples(newPlace.path(), {"a.jpg", "b.png", "c.gif"});
    Form1 form(dialogs, newPlace.path());
    form.Form_Load();
    form.PushButton6->click();
    // The samples beside the program as it now is, never stale copies elsewhere.
    QCOMPARE(form.jobEntries(),
             (QStringList{samples + Sep + "a.jpg", samples + Sep + "b.png", samples + Sep + "c.gif"}));
    QCOMPARE(recorded().split(u'|').size(), 3);
}

void SamplesTest::missingSampleRetakesInventory()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    const QString samples = makeSamples(program.path(), {"a.jpg", "b.png"});
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // A sample replaced by another of a new name, as an update of the program would.
    QVERIFY(QFile::remove(samples + Sep + QStringLiteral("b.png")));
    makeSamples(program.path(), {"b2.png"});
    form.PushButton6->click();
    QCOMPARE(form.jobEntries(), (QStringList{samples + Sep + "a.jpg", samples + Sep + "b2.png"}));
}

void SamplesTest::samplesEndToEnd()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program, out;
    QDir().mkpath(program.filePath(QStringLiteral("Samples")));
    // The bundled sample pictures are copied into the temporary program folder, so the trim runs
    // on real files; seven of them must reach the job list.
    const QDir source(QStringLiteral(TRIMORA_RESOURCE_DIR "/Samples"));
    const QStringList names = source.entryList(QDir::Files);
    for (const QString &name : names)
        QVERIFY(QFile::copy(source.filePath(name), program.filePath(QStringLiteral("Samples/") + name)));

    Form1 form(dialogs, program.path());
    form.Form_Load();
    form.Text1->setText(native(out.path()));
    form.PushButton6->click();
    QCOMPARE(form.jobEntries().size(), 7);
    // PushButton2 trims every job into the folder set in Text1, and the only message shown must be
    // "Done.".
    form.PushButton2->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});

    const struct
    {
        const char *result;
        QSize size;
    } expected[] = {
        {"Badge.ico", {102, 98}},     {"Countryside.bmp", {210, 144}}, {"Hills.png", {304, 202}},
        {"Lakeside.tif", {336, 220}}, {"Meadow.bmp", {328, 237}},      {"Sunset.gif", {242, 180}},
    };
    // Lossless results must have these exact sizes after trimming.
    for (const auto &row : expected) {
        const SourcePicture result = readPicture(out.filePath(QString::fromLatin1(row.result)));
        QVERIFY2(result.ok(), row.result);
        QCOMPARE(result.image.size(), row.size);
    }
    // JPEG noise may widen the photo's rectangle by a few pixels, never narrow it.
    const QSize photo = readPicture(out.filePath(QStringLiteral("Valley.jpg"))).image.size();
    // The photo's trimmed size is allowed six pixels of growth on each axis over 560 by 336.
    QVERIFY2(photo.width() >= 560 && photo.width() <= 566 && photo.height() >= 336 && photo.height() <= 342,
             qPrintable(QStringLiteral("%1x%2").arg(photo.width()).arg(photo.height())));
}

QTEST_MAIN(SamplesTest)
#include "tst_samples.moc"
