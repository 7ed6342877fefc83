/*
 * Qt Test suite for the batch trim, driven mostly through the main window of a WindowFixture with
 * scripted dialogs. Each window test lists pictures through the fake file dialog and clicks
 * PushButton2, which returns only after the whole run, so the spies and recorded dialog calls hold
 * everything afterwards. Handlers on the progress bar's signals act at a chosen file's start: they
 * remove the output folder, change or delete entries, pick a colour or close the window. The rest
 * call BatchRun's turn hooks, ReadAhead, BatchCounts, exitStatus, the name hash and the waiting
 * display directly, and compare the window with trimora-cli on one folder.
 */
#include "TestSupport.h"
#include "app/CaptionProgressBar.h"
#include "app/Form1.h"
#include "app/WaitLoop.h"
#include "batch/BatchRun.h"
#include "batch/ReadAhead.h"
#include "imageio/PictureReader.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTreeWidget>
#include <QtTest>

using namespace trimora;

namespace {

// Blank colour passed to the driver's turn settings, and the content fill of pictures drawn on
// black.
constexpr QRgb White = 0xFFFFFFFF;
using test::native;
using test::Sep;

using Run = test::WindowFixture;

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name, read there with QFETCH.
class BatchTest : public QObject
{
    Q_OBJECT
private slots:
    void fourMixedPictures();
    void emptyList();
    void missingOutputFolder_data();
    void missingOutputFolder();
    void secondClickDuringRun();
    void colourChangedDuringRun();
    void corruptFileInTheMiddle();
    void vanishedOutputFolderStopsTheRun();
    void sameBaseNameTwice();
    void otherFilesFromFolderArePassedOver();
    void secondRunKeepsExistingResults();
    void entriesRemovedDuringRun();
    void readAheadOfChangedEntryIsDropped();
    void readAheadDropsStaleReads();
    void verdictPolicy_data();
    void verdictPolicy();
    void exitStatus_data();
    void exitStatus();
    void namesHashTheSameEverywhere();
    void driverStopsWhereAsked_data();
    void driverStopsWhereAsked();
    void driverReadsEachEntryAtItsTurn();
    void stoppedEntriesShowTheirVerdict();
    void windowAndCommandLineAgree();
    void closingDuringRunStops();
    void waitingDisplayDuringLongPicture();
    void waitDisplay_data();
    void waitDisplay();
    void waitWithNoFilesDividesByNothing();
    void barClampsForDisplay();
    void outputFolderButton();
    void outputFolderFieldIsStored();
};

// Four formats in one run: the bar rises by 100 / 4 = 25 as each file starts and drops to 0 after,
// and each result's size equals its content rectangle.
void BatchTest::fourMixedPictures()
{
    Run run;
    // The JPEG source is named TWO.JPG but its result is expected as TWO.jpg, with the extension
    // in lower case.
    run.list({run.picture("one.png", {50, 40}, {5, 6, 20, 10}, "png"),
              run.picture("TWO.JPG", {64, 64}, {8, 8, 32, 24}, "jpeg"),
              run.picture("three.bmp", {30, 30}, {1, 2, 3, 4}, "bmp"),
              run.picture("four.tif", {40, 20}, {10, 5, 10, 10}, "tiff")});
    // The spies start empty, and since the click returns after the run, they hold the run's whole
    // sequence of bar values and its single batchFinished.
    QSignalSpy values(run.form->ProgressBar1, &QProgressBar::valueChanged);
    QSignalSpy finished(run.form.get(), &Form1::batchFinished);
    // Each picture's trim shows its count on the bar, under the hourglass.
    QStringList trimCaptions;
    // Only trimming captions are kept; a caption seen while the pointer is not 11 gets a suffix,
    // which the loop below rejects.
    QObject::connect(run.form->ProgressBar1, &CaptionProgressBar::captionChanged, run.form.get(),
                     [&](const QString &caption) {
                         if (caption.startsWith(QStringLiteral("Processing file: ")))
                             trimCaptions << caption + (run.form->MousePointer() == 11 ? "" : " without hourglass");
                     });
    run.form->PushButton2->click();
    QCOMPARE(finished.size(), 1);
    // Only one.png and three.bmp are checked for the "(0)" form of the caption; the other two
    // files may show other counts.
    QVERIFY(trimCaptions.contains(QStringLiteral("Processing file: one.png (0)")));
    QVERIFY(trimCaptions.contains(QStringLiteral("Processing file: three.bmp (0)")));
    for (const QString &caption : std::as_const(trimCaptions))
        QVERIFY2(!caption.endsWith(QStringLiteral("without hourglass")), qPrintable(caption));

    QList<int> seen;
    for (const QList<QVariant> &args : std::as_const(values))
        seen << args.first().toInt();
    // 25, 50, 75 and 100 as the four files start, then the final 0 when the run resets the bar.
    QCOMPARE(seen, (QList<int>{25, 50, 75, 100, 0}));
    // After the run the caption, pointer and cropping flag are back to their idle state.
    QCOMPARE(run.form->ProgressBar1->caption(), QStringLiteral("Progress Bar"));
    QCOMPARE(run.form->MousePointer(), 0);
    QVERIFY(!run.form->isCropping());
    QCOMPARE(run.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    QCOMPARE(run.dialogs.messages().first().caption, QStringLiteral("Trimora Picture Margin"));
    QVERIFY(run.dialogs.messages().first().details.isEmpty());

    // Result sizes below are the width and height of each content rectangle: {5, 6, 20, 10} gives
    // 20 x 10.
    QCOMPARE(run.results(), (QStringList{"four.tif", "one.png", "three.bmp", "TWO.jpg"}));
    QCOMPARE(run.resultSize("one.png"), QSize(20, 10));
    QCOMPARE(run.resultSize("three.bmp"), QSize(3, 4));
    QCOMPARE(run.resultSize("four.tif"), QSize(10, 10));
    // JPEG noise around the block may widen the found bounds, so only a range is checked.
    const QSize jpeg = run.resultSize("TWO.jpg"); // compression noise may widen it a little
    QVERIFY2(jpeg.width() >= 32 && jpeg.width() < 64 && jpeg.height() >= 24 && jpeg.height() < 64,
             qPrintable(QStringLiteral("%1x%2").arg(jpeg.width()).arg(jpeg.height())));
    // The list is not emptied by a run.
    QCOMPARE(run.form->jobEntries().size(), 4);
}

// An empty list shows one message and touches nothing else.
void BatchTest::emptyList()
{
    Run run;
    // Unusual starting values, so that any reset of the bar or pointer would show in the
    // comparisons.
    run.form->ProgressBar1->setExactValue(40);
    run.form->setMousePointer(99);
    run.form->PushButton2->click();
    QCOMPARE(run.dialogs.messageTexts(), QStringList{QStringLiteral("No files added.")});
    QCOMPARE(run.form->ProgressBar1->value(), 40);
    QCOMPARE(run.form->MousePointer(), 99);
    QVERIFY(!run.form->isCropping());
}

// Three unusable output fields: a path that does not exist, an empty field, and the path of a file
// (the "FILE" row, replaced by the source's path in the test).
void BatchTest::missingOutputFolder_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("missing") << native(QStringLiteral("/no/such/folder/"));
    QTest::newRow("empty") << QString();
    QTest::newRow("a file") << QStringLiteral("FILE");
}

void BatchTest::missingOutputFolder()
{
    QFETCH(QString, field);
    Run run;
    const QString source = run.picture("a.png", {10, 10}, {2, 2, 3, 3}, "png");
    run.list({source});
    // The "FILE" marker stands for the listed source itself, a file rather than a folder.
    run.form->Text1->setText(field == u"FILE" ? source : field);
    run.form->ProgressBar1->setExactValue(60);
    run.form->PushButton2->click();
    // The folder complaint is followed by "Done.", so the run still finishes normally, resetting
    // the bar from 60 to 0 and writing nothing.
    QCOMPARE(run.dialogs.messageTexts(),
             (QStringList{"Folder does not exist. Please select another folder.", "Done."}));
    QCOMPARE(run.form->ProgressBar1->value(), 0);
    QCOMPARE(run.form->ProgressBar1->caption(), QStringLiteral("Progress Bar"));
    QVERIFY(run.results().isEmpty());
}

// A second click on the start button while a run is going must start nothing.
void BatchTest::secondClickDuringRun()
{
    Run run;
    run.list(
        {run.picture("a.png", {20, 20}, {2, 2, 3, 3}, "png"), run.picture("b.png", {20, 20}, {4, 4, 5, 5}, "png")});
    int clicksDuringRun = 0;
    QStringList enabledDuringRun;
    // The zero-delay timer fires from the event processing the run does, so the lambda sees
    // isCropping() true and records which buttons are enabled at that moment.
    QTimer::singleShot(0, run.form.get(), [&] {
        if (run.form->isCropping()) {
            ++clicksDuringRun;
            // What would do nothing during the run rests; Stop, the colour and the output folder stay open.
            for (QPushButton *button : run.form->findChildren<QPushButton *>())
                if (button->isEnabled())
                    enabledDuringRun << button->objectName();
            // This click lands during the run; if it started a second run there would be more than
            // one "Done." or other results.
            run.form->PushButton2->click();
        }
    });
    run.form->PushButton2->click();
    QCOMPARE(clicksDuringRun, 1);
    enabledDuringRun.sort();
    // Only these four buttons stay enabled during a run.
    QCOMPARE(enabledDuringRun, (QStringList{"OpenOutputButton", "PushButton4", "PushButton7", "StopButton"}));
    // After the run the buttons that rested are enabled again.
    for (const char *name : {"PushButton1", "PushButton2", "PushButton3", "PushButton5", "PushButton6"})
        QVERIFY2(run.form->findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
    QCOMPARE(run.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    QCOMPARE(run.results(), (QStringList{"a.png", "b.png"}));
}

// The colour chosen mid-run applies from the next file on: the first file is trimmed against
// white, the second against black.
void BatchTest::colourChangedDuringRun()
{
    Run run;
    // The second picture has a black border around white content.
    run.list({run.picture("white.png", {30, 30}, {5, 5, 10, 10}, "png"),
              run.picture("black.png", {30, 30}, {3, 4, 12, 8}, "png", 0xFF000000, White)});
    // The scripted answer consumed by the colour dialog that PushButton4 opens.
    run.dialogs.colorAnswers << QColor(Qt::black);
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(), [&](int value) {
        // With two files the bar reads 50 as the first starts and 100 as the second does, so the
        // colour changes between them.
        if (value == 100) // the second file is starting
            run.form->PushButton4->click();
    });
    run.form->PushButton2->click();
    QCOMPARE(run.resultSize("white.png"), QSize(10, 10));
    QCOMPARE(run.resultSize("black.png"), QSize(12, 8));
    // The choice is also stored in the settings; black reads back as "0" there.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("0"));
}

// A file with a PNG signature and nothing valid after it fails in the middle of the list without
// stopping the run.
void BatchTest::corruptFileInTheMiddle()
{
    Run run;
    // Written straight to the sources folder, not through the fixture's picture(), since it must
    // not decode.
    const QString broken = native(test::writeFile(run.in.filePath("broken.png"), "\x89PNG\r\n\x1a\nnot really"));
    // c.gif holds PNG data; its result keeps the .gif name.
    run.list({run.picture("a.png", {20, 20}, {2, 2, 3, 3}, "png"), broken,
              run.picture("c.gif", {20, 20}, {4, 4, 5, 5}, "png")});
    run.form->PushButton2->click();

    const QList<test::DialogCall> boxes = run.dialogs.messages();
    // One error box for the broken file and one "Done.", in that order.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).caption, QStringLiteral("Application Error"));
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("broken.png")));
    // The error text must carry this fixed location string as well as the file's name.
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("in Pelvane2021/08/31.Form1.PushButton2_Click at line 150")));
    QCOMPARE(boxes.at(1).text, QStringLiteral("Done."));
    // The picture after the broken one is still written; nothing is written under the broken one's name.
    QCOMPARE(run.results(), (QStringList{"a.png", "c.gif"}));
}

// Losing the output folder mid-run gives one error box and stops the run rather than failing every
// remaining picture.
void BatchTest::vanishedOutputFolderStopsTheRun()
{
    Run run;
    run.list({run.picture("first.png", {20, 20}, {2, 2, 3, 3}, "png"),
              run.picture("second.png", {20, 20}, {4, 4, 5, 5}, "png"),
              run.picture("third.png", {20, 20}, {4, 4, 6, 6}, "png"),
              run.picture("fourth.png", {20, 20}, {4, 4, 7, 7}, "png")});
    // The output folder is taken away before the second picture is written.
    QList<int> values;
    // Every bar value is recorded; at 50 the second of four files is starting, and the folder is
    // removed before it is written.
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(), [&](int value) {
        values << value;
        // From here the second picture fails and the third and fourth are never started, as the
        // recorded 25, 50, 0 shows.
        if (value == 50)
            QDir(run.out.path()).removeRecursively();
    });
    run.form->PushButton2->click();
    // One box for the folder, not one per picture left, then "Done." saying what the run did.
    const QList<test::DialogCall> boxes = run.dialogs.messages();
    // Only the folder box and "Done.", not one box per picture left.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).caption, QStringLiteral("Application Error"));
    QVERIFY2(boxes.at(0).text.contains(QStringLiteral("no longer exists")), qPrintable(boxes.at(0).text));
    QVERIFY(boxes.at(0).text.contains(native(run.out.path())));
    // Three pictures unwritten: the failed second and the two not reached, which "Done." counts as
    // 1 failed and 2 not written.
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("3 pictures were not written.")));
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("PushButton2_Click at line 158")));
    QCOMPARE(boxes.at(1).text, QStringLiteral("Done."));
    QCOMPARE(boxes.at(1).informative,
             QStringLiteral("1 written, 1 failed, 2 not written (the output folder was lost)"));
    // The details list the pictures not reached by their source paths.
    QVERIFY(boxes.at(1).details.contains(run.in.filePath("fourth.png")));
    // The run stopped: the third and fourth pictures were never started.
    QCOMPARE(values, (QList<int>{25, 50, 0}));
}

// Two sources with the same file name in different folders map to one result name; the earlier
// entry claims it.
void BatchTest::sameBaseNameTwice()
{
    Run run;
    QDir(run.in.path()).mkpath(QStringLiteral("one"));
    QDir(run.in.path()).mkpath(QStringLiteral("two"));
    const QString first = run.picture("one/same.png", {20, 20}, {1, 1, 4, 4}, "png");
    const QString second = run.picture("two/same.png", {20, 20}, {1, 1, 9, 9}, "png");
    run.list({first, second});
    run.form->PushButton2->click();
    // Only one result, sized 4 x 4 from the first source's content, not 9 x 9 from the second.
    QCOMPARE(run.results(), QStringList{QStringLiteral("same.png")});
    QCOMPARE(run.resultSize("same.png"), QSize(4, 4));
    const test::DialogCall done = run.dialogs.messages().last();
    QCOMPARE(done.text, QStringLiteral("Done."));
    // The second source has the name-taken verdict, counted apart from failures.
    QCOMPARE(done.informative, QStringLiteral("1 written, 1 not written (result name taken by an earlier picture)"));
    // The details say which source was not written and why; nothing claims the fresh result already existed.
    QVERIFY2(done.details.contains(second + QStringLiteral(": Not written: its result name ")),
             qPrintable(done.details));
    QVERIFY(done.details.contains(QStringLiteral("is taken by ") + first));
    QVERIFY(!done.details.contains(QStringLiteral("already existed")));
    // No error box at all: a taken name is reported only in "Done.".
    QCOMPARE(run.dialogs.messages().size(), 1);
}

// Non-pictures brought in by a folder import are passed over quietly, while a non-picture listed
// by itself is a failure with its own error box.
void BatchTest::otherFilesFromFolderArePassedOver()
{
    Run run;
    QDir(run.in.path()).mkpath(QStringLiteral("shoot"));
    run.picture("shoot/a.png", {20, 20}, {1, 1, 4, 4}, "png");
    run.picture("shoot/b.jpg", {32, 32}, {8, 8, 16, 16}, "jpeg");
    for (const char *name : {"a.xmp", "b.xmp", "notes.txt"})
        test::writeFile(run.in.filePath(QStringLiteral("shoot/") + QLatin1String(name)), "<x:xmpmeta/>");
    // Both scripted answers are consumed by the folder import that PushButton3 starts.
    run.dialogs.inputAnswers << QStringLiteral("*");
    run.dialogs.folderAnswers << native(run.in.filePath(QStringLiteral("shoot")));
    // The import adds the five files of the folder, pictures and non-pictures alike.
    run.form->PushButton3->click();
    // One by one, a file that is no picture is still an error worth a box.
    const QString single = native(test::writeFile(run.in.filePath(QStringLiteral("single.txt")), "text"));
    // Together with the five imported files this makes the six entries checked next.
    run.list({single});
    QCOMPARE(run.form->jobEntries().size(), 6);
    // Forget the import's dialogs so that messages() below holds only the run's boxes.
    run.dialogs.calls.clear();

    run.form->PushButton2->click();
    const QList<test::DialogCall> boxes = run.dialogs.messages();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("single.txt")));
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("PushButton2_Click at line 150")));
    const test::DialogCall done = boxes.at(1);
    QCOMPARE(done.text, QStringLiteral("Done."));
    // 2 written (a.png, b.jpg), 3 passed over (the two .xmp files and notes.txt), 1 failed
    // (single.txt).
    QCOMPARE(done.informative, QStringLiteral("2 written, 3 passed over (not pictures), 1 failed"));
    const QString shoot = native(run.in.filePath(QStringLiteral("shoot"))) + Sep;
    // Passed-over files are listed under their heading with full native paths, one per line, in
    // this order.
    QVERIFY2(done.details.contains(QStringLiteral("Passed over, not pictures:\n") + shoot + "a.xmp\n" + shoot
                                   + "b.xmp\n" + shoot + "notes.txt"),
             qPrintable(done.details));
    QVERIFY(done.details.contains(QStringLiteral("Failed:\n") + single + QStringLiteral(": ")));
    QCOMPARE(run.results(), (QStringList{"a.png", "b.jpg"}));
}

// A second run over the same list keeps results already in the output folder, even one the user
// changed, instead of rewriting them.
void BatchTest::secondRunKeepsExistingResults()
{
    Run run;
    run.list(
        {run.picture("a.png", {20, 20}, {2, 2, 3, 3}, "png"), run.picture("b.bmp", {20, 20}, {4, 4, 5, 5}, "bmp")});
    run.form->PushButton2->click();
    QFile first(run.out.filePath("a.png"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();
    // Overwrite the BMP result with text, so that any rewrite by the second run would show in its
    // bytes.
    test::writeFile(run.out.filePath("b.bmp"), "user edited this");

    run.dialogs.calls.clear();
    run.form->PushButton2->click();
    QCOMPARE(run.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    // Both entries count as kept and the details name both existing results.
    QCOMPARE(run.dialogs.messages().first().informative,
             QStringLiteral("0 written, 2 kept (already in the output folder)"));
    const QString details = run.dialogs.messages().first().details;
    QVERIFY(details.contains(native(run.out.filePath("a.png"))));
    QVERIFY(details.contains(native(run.out.filePath("b.bmp"))));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), before);
    QFile edited(run.out.filePath("b.bmp"));
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("user edited this"));
    QCOMPARE(run.results(), (QStringList{"a.png", "b.bmp"}));
}

// Entries deleted while the run is going are not processed once the run reaches them.
void BatchTest::entriesRemovedDuringRun()
{
    Run run;
    run.list({run.picture("a.png", {20, 20}, {2, 2, 3, 3}, "png"), run.picture("b.png", {20, 20}, {4, 4, 5, 5}, "png"),
              run.picture("c.png", {20, 20}, {4, 4, 6, 6}, "png")});
    // Between two files the user removes the last two entries with the Delete key (Clear List rests during a
    // run; the list's own removal is still there when the pointer is not the hourglass).
    bool cleared = false;
    // With three files the bar shows 67 (200 / 3, rounded) as the second starts; the flag keeps
    // the deletion to a single time.
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(), [&](int value) {
        if (value == 67 && !cleared) {
            cleared = true;
            // Deferred to the event loop so the deletion happens between the run's steps, not
            // inside the bar's signal.
            QTimer::singleShot(0, run.form.get(), [&] {
                // Pointer set to 0 first, since the list's own removal works only when the pointer
                // is not the hourglass.
                run.form->setMousePointer(0);
                // Row 2 goes first, so that row 1 still names b.png when it is selected.
                for (int row : {2, 1}) {
                    run.form->ListView1->topLevelItem(row)->setSelected(true);
                    QTest::keyClick(run.form->ListView1, Qt::Key_Delete);
                }
            });
        }
    });
    run.form->PushButton2->click();
    QVERIFY(cleared);
    QCOMPARE(run.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    // b.png may already be under way when it is deleted, so one or two results are accepted; c.png
    // never.
    QVERIFY(run.results().size() >= 1 && run.results().size() <= 2);
    QVERIFY(!run.results().contains(QStringLiteral("c.png")));
}

// A picture read ahead for an entry whose path changed before its turn is discarded, and the
// entry's new path is read instead.
void BatchTest::readAheadOfChangedEntryIsDropped()
{
    Run run;
    const QString c = run.picture("c.png", {30, 30}, {1, 1, 7, 7}, "png");
    run.list(
        {run.picture("a.png", {30, 30}, {2, 2, 3, 3}, "png"), run.picture("b.png", {30, 30}, {4, 4, 5, 5}, "png"), c});
    // While the first picture is trimmed (and the second one read ahead), entry 2 is changed to c.png.
    bool changed = false;
    // The change is made while a.png is being trimmed, when b.png may already have been read
    // ahead.
    QObject::connect(run.form->ProgressBar1, &CaptionProgressBar::captionChanged, run.form.get(),
                     [&](const QString &caption) {
                         if (!changed && caption.startsWith(QStringLiteral("Processing file: a.png"))) {
                             changed = true;
                             // Column 0 holds the source path; entry 1 now names c.png.
                             run.form->ListView1->topLevelItem(1)->setText(0, c);
                         }
                     });
    run.form->PushButton2->click();
    QVERIFY(changed);
    // No b.png result: the stale read was not used, and c.png's result has its own 7 x 7 content.
    QCOMPARE(run.results(), (QStringList{"a.png", "c.png"}));
    QCOMPARE(run.resultSize("c.png"), QSize(7, 7));
    QVERIFY(run.dialogs.messages().first().details.contains(native(run.out.filePath("c.png"))));
}

// ReadAhead alone: reads asked for but no longer wanted are never started, moved ones keep their
// read, and each is handed out once.
void BatchTest::readAheadDropsStaleReads()
{
    QMutex mutex;
    QStringList read;
    QSemaphore firstMayEnd;
    // The reader runs off the test thread, so the list of paths read is guarded by the mutex; a
    // read of "a" blocks until the semaphore is released.
    ReadAhead ahead(2, [&](const QString &path) {
        {
            const QMutexLocker lock(&mutex);
            read << path;
        }
        if (path == u"a")
            firstMayEnd.acquire();
        return SourcePicture{};
    });
    const auto readSoFar = [&] {
        const QMutexLocker lock(&mutex);
        return read;
    };
    ahead.prepare({"a", "b"});
    // QTRY_COMPARE polls until the read of "a" has begun; "b" has not started while "a" blocks.
    QTRY_COMPARE(readSoFar(), QStringList{"a"}); // b waits behind a
    ahead.prepare({"a", "c"});                   // b is no longer wanted: it is never read
    ahead.prepare({"c", "a"});                   // moved entries keep their reads
    firstMayEnd.release();
    // take() returns the future for a path that was prepared; it is valid here because "c" stayed
    // wanted.
    QFuture<SourcePicture> c = ahead.take(QStringLiteral("c"));
    QVERIFY(c.isValid());
    c.waitForFinished();
    QVERIFY(ahead.take(QStringLiteral("a")).isValid());
    QVERIFY(!ahead.take(QStringLiteral("a")).isValid()); // handed out once
    QVERIFY(!ahead.take(QStringLiteral("b")).isValid());
    // "b" was dropped before it started, so only "a" and "c" were ever read.
    QCOMPARE(readSoFar(), (QStringList{"a", "c"}));
}

// One row per verdict: how BatchCounts counts it, its name in the JSON report and whether it is a
// failure.
void BatchTest::verdictPolicy_data()
{
    // Each verdict: the count it goes to, its name in the JSON report, and whether it is a failure.
    QTest::addColumn<int>("verdict");
    // A non-picture is a failure when listed by name but only passed over when found in a folder;
    // a read failure in a folder still fails.
    QTest::addColumn<bool>("foundInFolder");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("failed");
    QTest::newRow("written") << int(Verdict::Written) << false << "written"
                             << "written" << false;
    QTest::newRow("kept") << int(Verdict::Kept) << false << "kept"
                          << "kept" << false;
    QTest::newRow("name taken") << int(Verdict::NameTaken) << false << "nameTaken"
                                << "name-taken" << false;
    QTest::newRow("named non-picture") << int(Verdict::NotAPicture) << false << "failed"
                                       << "not-a-picture" << true;
    QTest::newRow("non-picture of a folder") << int(Verdict::NotAPicture) << true << "passedOver"
                                             << "not-a-picture" << false;
    QTest::newRow("read failed in a folder") << int(Verdict::ReadFailed) << true << "failed"
                                             << "read-failed" << true;
    QTest::newRow("write failed") << int(Verdict::WriteFailed) << false << "failed"
                                  << "write-failed" << true;
    QTest::newRow("stopped") << int(Verdict::Stopped) << true << "stopped"
                             << "stopped" << false;
}

// One report added to empty counts must raise exactly the named bucket to 1 and leave the others
// at 0.
void BatchTest::verdictPolicy()
{
    QFETCH(int, verdict);
    QFETCH(bool, foundInFolder);
    QFETCH(QString, counted);
    QFETCH(QString, name);
    QFETCH(bool, failed);
    ItemReport report;
    report.verdict = Verdict(verdict);
    report.foundInFolder = foundInFolder;
    BatchCounts counts;
    counts.add(report);
    // The buckets by the names the data rows use in their "counted" column.
    const QMap<QString, int> buckets{{"written", counts.written},     {"kept", counts.kept},
                                     {"nameTaken", counts.nameTaken}, {"passedOver", counts.passedOver},
                                     {"failed", counts.failed},       {"stopped", counts.stopped}};
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
        QCOMPARE(it.value(), it.key() == counted ? 1 : 0);
    QCOMPARE(QString::fromLatin1(verdictName(report)), name);
    QCOMPARE(report.failed(), failed);
    // allDone holds only for written, kept and passed over; name taken and stopped are not
    // failures yet not all done.
    QCOMPARE(counts.allDone(), counted == u"written" || counted == u"kept" || counted == u"passedOver");
}

// Each row's string is a run of verdicts, one letter per report: W written, K kept, N name taken,
// F read failed, S stopped, P non-picture found in a folder.
void BatchTest::exitStatus_data()
{
    QTest::addColumn<QString>("verdicts");
    // Kept results give status 3 unless keptAsked is set; a failure, a taken name or a stop gives
    // 1 even with kept results; an interrupted run gives 130.
    QTest::addColumn<bool>("keptAsked");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<int>("status");
    QTest::newRow("all written") << "WW" << false << false << 0;
    QTest::newRow("kept") << "WK" << false << false << 3;
    QTest::newRow("kept when resuming") << "WK" << true << false << 0;
    QTest::newRow("a failure wins over kept") << "KF" << false << false << 1;
    QTest::newRow("name taken") << "WN" << true << false << 1;
    QTest::newRow("stopped") << "WS" << false << false << 1;
    QTest::newRow("passed over") << "WP" << false << false << 0;
    QTest::newRow("interrupted") << "W" << false << true << 130;
}

void BatchTest::exitStatus()
{
    QFETCH(QString, verdicts);
    QFETCH(bool, keptAsked);
    QFETCH(bool, interrupted);
    QFETCH(int, status);
    const QMap<QChar, Verdict> letters{{u'W', Verdict::Written},   {u'K', Verdict::Kept},
                                       {u'N', Verdict::NameTaken}, {u'F', Verdict::ReadFailed},
                                       {u'S', Verdict::Stopped},   {u'P', Verdict::NotAPicture}};
    BatchCounts counts;
    for (const QChar letter : verdicts) {
        ItemReport report;
        report.verdict = letters.value(letter);
        // Only P reports are marked as found in a folder, so they count as passed over rather than
        // failed.
        report.foundInFolder = letter == u'P';
        counts.add(report);
    }
    QCOMPARE(trimora::exitStatus(counts, keptAsked, interrupted), status);
}

// The hash over bytes and over a string of the same ASCII letters must agree, and the values are
// fixed constants.
void BatchTest::namesHashTheSameEverywhere()
{
    // Result names and the parts of a split list are hashed by one FNV-1a: its published values, over bytes and
    // over UTF-16 units alike, so that a list is split the same way on every machine and in every version.
    QCOMPARE(ResultClaims::fnv1a(QByteArray()), 0xcbf29ce484222325ull);
    QCOMPARE(ResultClaims::fnv1a(QByteArray("a")), 0xaf63dc4c8601ec8cull);
    QCOMPARE(ResultClaims::fnv1a(QByteArray("foobar")), 0x85944171f73967e8ull);
    QCOMPARE(ResultClaims::fnv1a(QStringLiteral("foobar")), 0x85944171f73967e8ull);
    // Parts of a split list are numbered from 1: the hash's remainder by the part count, plus one,
    // so seven parts give numbers 1 to 7.
    QCOMPARE(ResultClaims::shardOf("foobar", 7), int(0x85944171f73967e8ull % 7) + 1);
}

// The turn at which the stop is asked, and whether it is asked by cancel() or by requestStop().
void BatchTest::driverStopsWhereAsked_data()
{
    QTest::addColumn<int>("stopAtTurn");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("stop before the first") << 0 << false;
    QTest::newRow("stop before the third") << 2 << false;
    QTest::newRow("cancel before the second") << 1 << true;
}

// The BatchRun driver alone, with hooks: entry gives the item at an index (nullopt past the end),
// turn gives the settings for it, finished receives each report.
void BatchTest::driverStopsWhereAsked()
{
    // A stop asked for at an entry's turn: that entry and every later one are reported as stopped, in list
    // order, through the same hook as the others; the entries before it are written whole.
    QFETCH(int, stopAtTurn);
    QFETCH(bool, cancel);
    Run run;
    QList<BatchItem> items;
    for (int i = 0; i < 4; ++i)
        items << BatchItem{run.picture(QStringLiteral("p%1.png").arg(i), {20, 20}, {2, 2, 5, 5}, "png")};
    BatchRun batch(items, run.out.path());
    QList<int> turns;
    QList<QPair<int, Verdict>> finished;
    TurnHooks hooks;
    // Past the end of the list the hook answers nullopt, which ends the run.
    hooks.entry = [&](int index) {
        return index < items.size() ? std::optional<BatchItem>(items.at(index)) : std::nullopt;
    };
    // The turn at stopAtTurn is still called, and the stop asked inside it applies to that same
    // entry.
    hooks.turn = [&](int index, const BatchItem &) {
        turns << index;
        if (index == stopAtTurn)
            cancel ? batch.cancel() : batch.requestStop();
        // White as the blank colour, the results folder, default options.
        return EntrySettings{White, run.out.path(), {}, {}};
    };
    hooks.finished = [&](const ItemReport &report) { finished.append({report.index, report.verdict}); };
    batch.runInOrder(hooks);

    QList<int> expectedTurns;
    QList<QPair<int, Verdict>> expected;
    // With a stop at turn 2, for example: turns 0, 1, 2; entries 0 and 1 written; 2 and 3 stopped;
    // two result files.
    for (int i = 0; i < items.size(); ++i) {
        if (i <= stopAtTurn)
            expectedTurns << i;
        expected.append({i, i < stopAtTurn ? Verdict::Written : Verdict::Stopped});
    }
    QCOMPARE(turns, expectedTurns);
    QCOMPARE(finished, expected);
    QCOMPARE(batch.counts().written, stopAtTurn);
    QCOMPARE(batch.counts().stopped, int(items.size()) - stopAtTurn);
    QCOMPARE(run.results().size(), stopAtTurn);
}

// The driver asks the hooks afresh at every turn, so changes to the list or the settings between
// turns take effect at once.
void BatchTest::driverReadsEachEntryAtItsTurn()
{
    // The entry, the colour, the output folder and the options are those the hooks give at the entry's turn; a
    // list that has become shorter ends the run without a stopped report for what is no longer there.
    Run run;
    const QString a = run.picture("a.png", {30, 30}, {2, 2, 5, 5}, "png");
    const QString b = run.picture("b.png", {30, 30}, {3, 3, 6, 6}, "png");
    const QString black = run.picture("black.png", {30, 30}, {4, 4, 9, 8}, "png", 0xFF000000, White);
    // b.png is listed twice; at turn 1 the second entry is swapped for black.png and the third
    // removed.
    QList<BatchItem> list{{a}, {b}, {b}};
    QTemporaryDir second;
    BatchRun batch(list, run.out.path());
    QList<ItemReport> reports;
    TurnHooks hooks;
    hooks.entry = [&](int index) {
        return index < list.size() ? std::optional<BatchItem>(list.at(index)) : std::nullopt;
    };
    hooks.turn = [&](int index, const BatchItem &) {
        EntrySettings settings{White, run.out.path(), {}, {}};
        if (index == 1) {
            // The turn hook changes the list it is serving, before the driver uses entry 1.
            list[1] = {black}; // changed during the run, and the list shortened
            list.removeLast();
            // Black as the blank colour, the second folder as output, and a margin of 1.
            settings = {0xFF000000, second.path(), {}, {}};
            settings.options.margin = 1;
        }
        return settings;
    };
    hooks.finished = [&](const ItemReport &report) { reports << report; };
    batch.runInOrder(hooks);

    // Two reports: the third entry no longer exists, so it gets no stopped report.
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(1).source, black);
    QCOMPARE(reports.at(1).verdict, Verdict::Written);
    // The 9 x 8 content plus a margin of 1 on each side gives 11 x 10.
    QCOMPARE(reports.at(1).resultSize, QSize(11, 10));
    QCOMPARE(test::filesIn(run.out.path()), QStringList{"a.png"});
    // The second entry's result went to the folder given at its turn, not the run's first folder.
    QCOMPARE(test::filesIn(second.path()), QStringList{"black.png"});
    QCOMPARE(batch.counts().total(), 2);
}

// After the output folder is lost, the entry the run never reached carries the stopped verdict in
// the list, with a tooltip saying why.
void BatchTest::stoppedEntriesShowTheirVerdict()
{
    // After the output folder is lost, the entries the run did not reach carry the stopped verdict and say why.
    Run run;
    run.list({run.picture("first.png", {20, 20}, {2, 2, 3, 3}, "png"),
              run.picture("second.png", {20, 20}, {4, 4, 5, 5}, "png"),
              run.picture("third.png", {20, 20}, {4, 4, 6, 6}, "png")});
    // At 67 the second of three files is starting, so the third is never reached.
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(), [&](int value) {
        if (value == 67)
            QDir(run.out.path()).removeRecursively();
    });
    run.form->PushButton2->click();
    QTreeWidgetItem *third = run.form->ListView1->topLevelItem(2);
    // VerdictRole holds the verdict as an int on column 0 of each entry.
    QCOMPARE(third->data(0, Form1::VerdictRole).toInt(), int(Verdict::Stopped));
    QVERIFY2(third->toolTip(0).contains(QStringLiteral("output folder was lost")), qPrintable(third->toolTip(0)));
    QCOMPARE(run.form->ListView1->topLevelItem(0)->data(0, Form1::VerdictRole).toInt(), int(Verdict::Written));
}

// The window and trimora-cli, run on one folder into the same output path, must give the same
// verdicts, messages and result bytes.
void BatchTest::windowAndCommandLineAgree()
{
    Run run;
    const QString set = run.in.filePath(QStringLiteral("set"));
    QDir().mkpath(set + QStringLiteral("/sub"));
    const auto make = [&](const QString &name, const char *format, QRect content) {
        const QString path = set + u'/' + name;
        // save() writes the given format whatever the extension, so c.gif holds PNG data.
        QVERIFY(test::pictureWithContent({40, 30}, content).save(path, format));
    };
    make("a.png", "png", {3, 4, 10, 8});
    // Found after a.png of the top folder, so it loses the result name to it.
    make("sub/a.png", "png", {1, 1, 5, 5}); // the same result name as a.png, found later
    make("c.gif", "png", {2, 2, 20, 20});
    make("d.jpg", "jpeg", {8, 8, 16, 16});
    make("e.tif", "tiff", {0, 5, 40, 10});
    // Also covers the ICO writer with an odd width.
    make("f.ico", "ico", {3, 3, 33, 21}); // 33 wide: its mask rows have padding
    make("kept.png", "png", {1, 1, 2, 2});
    // A BMP that gives no resolution: each front end once wrote its own.
    make("b.bmp", "bmp", {5, 5, 5, 5});
    QFile bmp(set + QStringLiteral("/b.bmp"));
    QVERIFY(bmp.open(QIODevice::ReadWrite));
    bmp.seek(38);
    bmp.write(QByteArray(8, '\0'));
    bmp.close();
    test::writeFile(set + QStringLiteral("/notes.txt"), "not a picture");
    test::writeFile(set + QStringLiteral("/broken.png"), "\x89PNG\r\n\x1a\nbroken");
    const QString out = run.out.path();
    // A user file under one result's name before each run, so that both front ends report kept.png
    // as kept.
    const auto prepareOutput = [&] { test::writeFile(out + QStringLiteral("/kept.png"), "the user's own file"); };

    // The window: the folder imported, then a run.
    prepareOutput();
    run.dialogs.inputAnswers << QStringLiteral("*");
    run.dialogs.folderAnswers << native(set);
    // The folder is imported with the "*" and folder answers, then the run starts with dialog
    // calls cleared.
    run.form->PushButton3->click();
    run.dialogs.calls.clear();
    run.form->PushButton2->click();
    const QList<test::DialogCall> boxes = run.dialogs.messages();
    QVERIFY(!boxes.isEmpty());
    const QString details = boxes.last().details;
    const QString windowOut = run.in.filePath(QStringLiteral("window-results"));
    // The window's results are moved aside so the command line writes into the same path; the
    // messages compared contain that path.
    QVERIFY(QDir().rename(out, windowOut));

    // The command line, on the same folder into the same output folder.
    QVERIFY(QDir().mkpath(out));
    prepareOutput();
    QProcess cli;
    // The command-line program's path comes from the build.
    cli.start(QStringLiteral(TRIMORA_CLI_PATH), {QStringLiteral("--output"), out, native(set)});
    QVERIFY(cli.waitForFinished(60000));
    // Exit status 1 because the run has a failure and a taken name.
    QCOMPARE(cli.exitCode(), 1);
    const QStringList printed = QString::fromLocal8Bit(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList errors = QString::fromLocal8Bit(cli.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    // The summary: the window's words and counts (and how long it took).
    QVERIFY2(errors.takeLast().startsWith(boxes.last().informative), qPrintable(boxes.last().informative));
    // Keep only the lines about a source, those starting with the folder's native path.
    errors.removeIf([&](const QString &line) { return !line.startsWith(native(set)); });

    // The same verdicts and messages.
    QCOMPARE(printed.size(), 6);
    QCOMPARE(boxes.last().informative,
             QStringLiteral("6 written, 1 kept (already in the output folder), 1 not written (result name taken by an "
                            "earlier picture), 1 passed over (not pictures), 1 failed"));
    // Four source lines: notes.txt, kept.png, broken.png and sub/a.png.
    QVERIFY2(errors.size() == 4, qPrintable(errors.join(u'\n')));
    for (const QString &line : std::as_const(errors)) {
        if (line.endsWith(QStringLiteral(": skipped, not a picture"))) {
            QCOMPARE(line, native(set + QStringLiteral("/notes.txt: skipped, not a picture")));
            QVERIFY(details.contains(QStringLiteral("Passed over, not pictures:\n") + native(set + "/notes.txt")));
        } else if (line.startsWith(native(set + QStringLiteral("/kept.png: ")))) {
            QVERIFY(line.contains(native(out + QStringLiteral("/kept.png already exists"))));
            QVERIFY(details.contains(QStringLiteral("kept unchanged:\n") + native(out + "/kept.png")));
        } else {
            // The damaged picture and the second a.png: word for word in the window's details.
            QVERIFY2(details.contains(line), qPrintable(line + QStringLiteral("\n---\n") + details));
        }
    }
    const QString broken = native(set + QStringLiteral("/broken.png: "));
    QVERIFY(std::any_of(errors.cbegin(), errors.cend(), [&](const QString &e) { return e.startsWith(broken); }));
    QVERIFY(boxes.first().text.contains(QStringLiteral("broken.png")));

    // The same files, byte for byte (pixels and metadata).
    const QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names, QDir(windowOut).entryList(QDir::Files, QDir::Name));
    // The six written results plus the user's kept.png.
    QCOMPARE(names, (QStringList{"a.png", "b.bmp", "c.gif", "d.jpg", "e.tif", "f.ico", "kept.png"}));
    for (const QString &name : names) {
        QFile a(out + u'/' + name), b(windowOut + u'/' + name);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
    }
    // The result named a.png holds the top folder's picture, 10 x 8, not the 5 x 5 from sub.
    QCOMPARE(readPicture(out + QStringLiteral("/a.png")).image.size(), QSize(10, 8));
}

// Closing the window mid-run stops it without a "Done." box and leaves only whole results.
void BatchTest::closingDuringRunStops()
{
    Run run;
    QStringList sources;
    for (int i = 0; i < 5; ++i)
        sources << run.picture(QStringLiteral("p%1.png").arg(i), {400, 300}, {20, 20, 200, 200}, "png");
    run.list(sources);
    // With five files the bar reads 40 as the second starts.
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(), [&](int value) {
        if (value == 40)
            run.form->close();
    });
    run.form->PushButton2->click();
    QVERIFY(!run.form->isCropping());
    QVERIFY(run.dialogs.messages().isEmpty()); // no "Done." after the window closed
    // Results are whole pictures or absent; no half-written or temporary file remains.
    const QStringList results = run.results();
    // Fewer than five results, and each present one is a full 200 x 200 trim of its source.
    QVERIFY(results.size() < 5);
    for (const QString &name : results) {
        QVERIFY2(name.startsWith(u'p') && name.endsWith(QStringLiteral(".png")), qPrintable(name));
        QCOMPARE(run.resultSize(name), QSize(200, 200));
    }
}

// One large picture keeps the window waiting long enough for the waiting caption and the creeping
// bar to appear.
void BatchTest::waitingDisplayDuringLongPicture()
{
    Run run;
    // A poll interval of 0 makes many polls happen while the picture is written.
    run.form->setPollInterval(0); // many polls while one large picture is written
    QImage big(3000, 2400, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, (x < 100 || y < 100) ? 0xFFFFFFFF : qRgb(x * 7, y * 13, x ^ y));
    const QString path = native(run.in.filePath(QStringLiteral("big.png")));
    QVERIFY(big.save(path, "png", 100));
    run.list({path});

    QStringList captions;
    QList<double> values;
    QObject::connect(run.form->ProgressBar1, &CaptionProgressBar::captionChanged, run.form.get(),
                     [&](const QString &caption) { captions << caption; });
    QObject::connect(run.form->ProgressBar1, &QProgressBar::valueChanged, run.form.get(),
                     [&](int) { values << run.form->ProgressBar1->exactValue(); });
    run.form->PushButton2->click();

    QVERIFY(captions.contains(QStringLiteral("Processing: big.png, Please wait.. 0")));
    QVERIFY(captions.contains(QStringLiteral("Processing: big.png, Please wait.. 1")));
    QCOMPARE(captions.last(), QStringLiteral("Progress Bar"));
    // One file: the bar starts at 100 and creeps by 10 every 150 polls (shown as 100), then goes back to 0.
    QCOMPARE(values.first(), 100.0);
    QCOMPARE(values.last(), 0.0);
    // 3000 - 100 by 2400 - 100.
    QCOMPARE(run.resultSize("big.png"), QSize(2900, 2300));
}

// Base is the bar's value at the file's start, 100 / total. Four files creep by 2 and end at 48,
// short of 50; one file goes past 100 by 10; twenty files stay at 5.
void BatchTest::waitDisplay_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("base");
    QTest::addColumn<QList<double>>("moves"); // the bar's value at polls 50, 200, 350, ...
    QTest::newRow("four files") << 4 << 25.0 << QList<double>{25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48};
    QTest::newRow("one file") << 1 << 100.0 << QList<double>{100, 110, 120, 130};
    QTest::newRow("twenty files") << 20 << 5.0 << QList<double>{5, 5, 5};
}

void BatchTest::waitDisplay()
{
    QFETCH(int, total);
    QFETCH(double, base);
    QFETCH(QList<double>, moves);
    // Enough polls to reach the last move: 50 for the first plus 150 per further move; four files'
    // fourteen moves make 2000.
    const int polls = 50 + (int(moves.size()) - 1) * 150;
    int read = 0;
    QStringList captions;
    QList<int> movedAt;
    QList<double> values;
    int lastPoll = 0;
    // The predicate counts polls and ends the wait at `polls`; the display callback gets each
    // caption and, when the bar is to move, its value.
    waitWithDisplay([&] { return ++read >= polls; }, {},
                    [&](const QString &caption, std::optional<double> value) {
                        captions << caption;
                        if (value) {
                            values << *value;
                            movedAt << lastPoll;
                        }
                        ++lastPoll;
                    },
                    QStringLiteral("Processing: a.jpg"), base, total, 0);
    // Polls 50 to `polls` show the waiting text, then the caption comes back.
    QCOMPARE(captions.size(), polls - 50 + 2);
    QCOMPARE(captions.first(), QStringLiteral("Processing: a.jpg, Please wait.. 0"));
    QCOMPARE(captions.at(1), QStringLiteral("Processing: a.jpg, Please wait.. 1"));
    QCOMPARE(captions.last(), QStringLiteral("Processing: a.jpg"));
    QCOMPARE(values, moves);
    // Moves come at the first displayed poll and then every 150 displayed polls.
    for (qsizetype i = 0; i < movedAt.size(); ++i)
        QCOMPARE(movedAt.at(i), int(i) * 150);
}

void BatchTest::waitWithNoFilesDividesByNothing()
{
    // Zero files give no bar value, so nothing is divided by a count of zero.
    QCOMPARE(WaitDisplay::barValue(50, 0, 0), std::nullopt);
    // Polls other than the ones that move the bar give no value.
    QCOMPARE(WaitDisplay::barValue(49, 25, 4), std::nullopt);
    QCOMPARE(WaitDisplay::barValue(51, 25, 4), std::nullopt);
    // Before poll 50 the caption is left as it is.
    QCOMPARE(WaitDisplay::caption(QStringLiteral("c"), 49), QStringLiteral("c"));
    // A wait that ends within 50 polls shows nothing at all.
    int shown = 0;
    int read = 0;
    waitWithDisplay([&] { return ++read >= 10; }, {}, [&](const QString &, std::optional<double>) { ++shown; },
                    QStringLiteral("c"), 25, 4, 0);
    // A wait of 10 polls ends before the waiting text appears.
    QCOMPARE(shown, 1); // only the caption put back
}

// The bar keeps the exact value but shows at most 100, and shows its caption literally.
void BatchTest::barClampsForDisplay()
{
    CaptionProgressBar bar;
    bar.setExactValue(110);
    QCOMPARE(bar.value(), 100);
    QCOMPARE(bar.exactValue(), 110.0);
    bar.setCaption(QStringLiteral("Processing: 100%p real.jpg"));
    // QProgressBar's "%p" placeholder is not replaced in the caption.
    QCOMPARE(bar.text(), QStringLiteral("Processing: 100%p real.jpg"));
}

// The output-folder button: a cancelled dialog changes nothing, a chosen folder fills the field
// and the settings, and the next dialog opens at the last choice.
void BatchTest::outputFolderButton()
{
    Run run;
    const QString before = run.form->Text1->text();
    // No answer is queued, so the dialog returns nothing, as a cancel does.
    run.form->PushButton7->click(); // cancelled
    QCOMPARE(run.form->Text1->text(), before);
    // The last-folder key is still unset: Read returns the default given.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyLastFolderDot, QStringLiteral("none")), QStringLiteral("none"));

    const QString chosen = native(run.out.filePath(QStringLiteral("results")));
    // One answer for each of the next two clicks.
    run.dialogs.folderAnswers << chosen << native(QDir::rootPath());
    run.form->PushButton7->click();
    // The field gets a trailing separator; the last-folder key keeps the bare path.
    QCOMPARE(run.form->Text1->text(), chosen + Sep);
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyLastFolderDot), chosen);
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1), chosen + Sep);

    run.form->PushButton7->click();
    QCOMPARE(run.dialogs.calls.last().extra, chosen); // opens at the last choice
    // The root path already ends in a separator, and the field shows it without a second one.
    QCOMPARE(run.form->Text1->text(), native(QDir::rootPath()));
    QVERIFY(run.dialogs.messages().isEmpty());
}

// Every keystroke in the output field is stored at once, and the next window start shows the
// stored text.
void BatchTest::outputFolderFieldIsStored()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    {
        // A form of its own, without the fixture, so it can be destroyed and loaded again from the
        // same settings.
        Form1 form(dialogs, program.path());
        form.Form_Load();
        form.Text1->clear();
        QTest::keyClicks(form.Text1, QStringLiteral("/typed"));
        QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1), QStringLiteral("/typed"));
        QTest::keyClick(form.Text1, Qt::Key_Backspace);
        // A backspace is stored too, not just typed text.
        QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1), QStringLiteral("/type"));
    }
    // A new form after the first is gone, loading from the same settings and program folder.
    Form1 again(dialogs, program.path());
    again.Form_Load();
    QCOMPARE(again.Text1->text(), QStringLiteral("/type"));
}

QTEST_MAIN(BatchTest)
#include "tst_batch.moc"
