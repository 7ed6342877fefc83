// The window's preview pane, each entry's outcome after a run, Stop, and the output folder opened from the
// pane: driven through the real widgets, offscreen.
#include "TestSupport.h"
#include "app/CaptionProgressBar.h"
#include "app/Form1.h"
#include "app/PreviewPane.h"
#include "app/TrimOptionsPane.h"
#include "batch/CropJob.h"
#include "imageio/PictureReader.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace trimora;

namespace {

struct Window : test::WindowFixture
{
    Window() { form->setPollInterval(1); }
    // Selects a row and waits until the preview shows its result.
    QString select(int row)
    {
        form->ListView1->setCurrentItem(form->ListView1->topLevelItem(row));
        return settled();
    }
    QString settled(int timeoutMs = 10000)
    {
        PreviewPane *preview = form->Preview;
        if (!QTest::qWaitFor([preview] { return !preview->isBusy(); }, timeoutMs))
            return QStringLiteral("(still busy)");
        return preview->text();
    }
};

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void selectionShowsTheTrim_data();
    void selectionShowsTheTrim();
    void keyboardSelectionAndSettingsUpdateIt();
    void previewIsADryRunOfTheRun();
    void losslessJpegStillShowsThePicture();
    void picturesPastTheStripThresholdAsARunTrimsThem_data();
    void picturesPastTheStripThresholdAsARunTrimsThem();
    void newerSelectionWins();
    void verdictsAfterARun();
    void stopEndsTheRunAfterThePictureBeingWritten();
    void openOutputFolderGoesThroughTheSeam();
    void leftColumnKeepsItsPlace();
    void smallestWindowShowsEverything();
    void viewExplainsItsMarks();
};

void PreviewTest::selectionShowsTheTrim_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << "block.png" << QRect(10, 5, 30, 20)
                             << "source 80\u00A0×\u00A060 → result 30\u00A0×\u00A020";
    QTest::newRow("nothing to trim") << "full.png" << QRect(0, 0, 80, 60) << "nothing to trim";
    QTest::newRow("all blank") << "blank.png" << QRect() << "all blank: written whole";
}

void PreviewTest::selectionShowsTheTrim()
{
    QFETCH(QString, name);
    QFETCH(QRect, content);
    QFETCH(QString, expected);
    Window w;
    w.list({w.picture(name, {80, 60}, content)});
    QCOMPARE(w.select(0), expected);
    // The view holds the picture and outlines the part kept.
    QCOMPARE(w.form->Preview->View->picture().size(), QSize(80, 60));
    if (!content.isEmpty())
        QCOMPARE(w.form->Preview->View->kept(), content);
}

void PreviewTest::previewIsADryRunOfTheRun()
{
    // The preview runs the run's own driver on one entry without writing: a result of the same name already in
    // the output folder does not change what it shows, nothing is added there, and an entry that is no picture
    // shows the message a run would report.
    Window w;
    const QString block = w.picture("block.png", {80, 60}, {10, 5, 30, 20});
    const QString text = test::writeFile(w.in.filePath("notes.png"), "not a picture at all");
    const QString existing = test::writeFile(w.out.filePath("block.png"), "kept");
    w.list({block, test::native(text)});
    QCOMPARE(w.select(0), QStringLiteral("source 80\u00A0×\u00A060 → result 30\u00A0×\u00A020"));
    const QString refused = w.select(1);
    QVERIFY2(refused.contains(QStringLiteral("notes.png")), qPrintable(refused));
    QCOMPARE(test::filesIn(w.out.path()), QStringList{"block.png"});
    QFile kept(existing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
}

// With "JPEG: Lossless" a run cuts a JPEG's coded blocks without decoding its pixels; the preview still shows
// the picture and the part the run keeps.
void PreviewTest::losslessJpegStillShowsThePicture()
{
    Window w;
    w.form->TrimOptionsFrame->LosslessJpeg->setChecked(true);
    const QString photo = w.picture("photo.jpg", {96, 64}, {16, 16, 32, 16}, "jpg");
    w.list({photo});
    const QString text = w.select(0);
    QVERIFY2(text.startsWith(QStringLiteral("source 96\u00A0×\u00A064 → result")), qPrintable(text));
    QCOMPARE(w.form->Preview->View->picture().size(), QSize(96, 64));
    // The part outlined is the part the block cut keeps.
    TrimOptions lossless;
    lossless.losslessJpeg = true;
    const ItemReport run = cropPictureFile(photo, qRgb(255, 255, 255), w.out.path(), {}, lossless, CropMode::DryRun);
    QVERIFY(!run.kept.isEmpty());
    QCOMPARE(w.form->Preview->View->kept(), run.kept);
}

// Pictures past the strip threshold (set low here) are previewed the way a run trims them: through the strips'
// dry run, never read whole, shown from a reduced copy. The caption and the part outlined are the run's, and a
// picture past what the whole reader takes (made by vips: 409.6 megapixels of white with a black block) is
// previewed rather than refused, with the options that were not applied said.
void PreviewTest::picturesPastTheStripThresholdAsARunTrimsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shading");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("kept");
    const QString small = QStringLiteral("source 900\u00A0×\u00A0600 → result 300\u00A0×\u00A0200");
    QTest::newRow("png") << "small.png" << false << small << QRect(100, 80, 300, 200);
    QTest::newRow("tiled tiff") << "small.tif" << false << small << QRect(100, 80, 300, 200);
    // Trimmed in blocks of 8 x 8 pixels' coding: what a run reports is what counts.
    QTest::newRow("jpeg") << "small.jpg" << false << QString() << QRect();
    const QString huge = QStringLiteral("source 20480\u00A0×\u00A020000 → result 1000\u00A0×\u00A0100");
    QTest::newRow("png past the whole reader's limit") << "huge.png" << false << huge << QRect(5000, 9000, 1000, 100);
    QTest::newRow("tiled tiff past the whole reader's limit, shading")
        << "huge.tif" << true
        << huge
               + QStringLiteral("\nhuge.tif is too large to be held whole: dust, shading, scanner edges and the "
                                "automatic preset were not applied, only its colour and tolerance.")
        << QRect(5000, 9000, 1000, 100);
}

void PreviewTest::picturesPastTheStripThresholdAsARunTrimsThem()
{
    QFETCH(QString, name);
    QFETCH(bool, shading);
    QFETCH(QString, caption);
    QFETCH(QRect, kept);
    const qint64 threshold = stripThreshold();
    const auto restore = qScopeGuard([threshold] { setStripThreshold(threshold); });
    setStripThreshold(1);
    Window w;
    const QString path = test::native(w.in.filePath(name));
    if (name.startsWith(QStringLiteral("huge"))) {
        const QString options = name.endsWith(QStringLiteral(".png"))
                                    ? QStringLiteral("[compression=1]")
                                    : QStringLiteral("[tile,tile-width=256,tile-height=256,compression=deflate]");
        QVERIFY2(test::hugeBlockPicture(path, options), "vips is needed (scripts/install-deps installs it)");
        QCOMPARE(readPicture(path).status, SourcePicture::Status::TooLarge);
    } else if (name.endsWith(QStringLiteral(".tif"))) {
        const QString png = w.picture(QStringLiteral("staged.png"), {900, 600}, {100, 80, 300, 200});
        QVERIFY2(test::runTool(QStringLiteral("convert"),
                               {png, QStringLiteral("-alpha"), QStringLiteral("off"), QStringLiteral("-define"),
                                QStringLiteral("tiff:tile-geometry=64x64"), QStringLiteral("-compress"),
                                QStringLiteral("zip"), path}),
                 "ImageMagick's convert is needed (scripts/install-deps installs it)");
    } else {
        w.picture(name, {900, 600}, {100, 80, 300, 200}, name.endsWith(QStringLiteral(".png")) ? "png" : "jpg");
    }
    w.form->TrimOptionsFrame->Shading->setChecked(shading);
    TrimOptions options;
    options.shading = shading;

    // What a run reports for the picture, and whether the run takes it in strips.
    QTemporaryDir out;
    const ItemReport run = cropPictureFile(path, qRgb(255, 255, 255), out.path(), {}, options, CropMode::DryRun);
    QCOMPARE(run.verdict, Verdict::Written);
    if (caption.isEmpty()) {
        caption = QStringLiteral("source %1\u00A0×\u00A0%2 → result %3\u00A0×\u00A0%4")
                      .arg(run.sourceSize.width())
                      .arg(run.sourceSize.height())
                      .arg(run.resultSize.width())
                      .arg(run.resultSize.height());
        kept = run.kept;
    }
    QCOMPARE(run.kept, kept);

    w.list({path});
    w.form->ListView1->setCurrentItem(w.form->ListView1->topLevelItem(0));
    QCOMPARE(w.settled(60000), caption);
    QCOMPARE(w.form->Preview->View->kept(), kept);
    // The picture shown: the source's shape, no larger than the pane shows.
    const QImage shown = w.form->Preview->View->picture();
    QVERIFY(!shown.isNull());
    QVERIFY(std::max(shown.width(), shown.height()) <= 1600);
    QVERIFY(std::abs(double(shown.width()) / shown.height() - double(run.sourceSize.width()) / run.sourceSize.height())
            < 0.01);
}

void PreviewTest::keyboardSelectionAndSettingsUpdateIt()
{
    Window w;
    const QString grey = w.picture("grey.png", {80, 60}, {20, 10, 10, 10}, "png", 0xFF808080);
    const QString damaged = test::writeFile(w.in.filePath(QStringLiteral("damaged.png")), "\x89PNG\r\n\x1a\nnot more");
    w.list({w.picture("a.png", {80, 60}, {10, 10, 20, 20}), grey, test::native(damaged)});
    QCOMPARE(w.select(0), QStringLiteral("source 80\u00A0×\u00A060 → result 20\u00A0×\u00A020"));

    // The arrow key moves the selection, and the preview follows.
    w.form->ListView1->setFocus();
    QTest::keyClick(w.form->ListView1, Qt::Key_Down);
    QCOMPARE(w.settled(), QStringLiteral("nothing to trim")); // grey margins are not white

    // The blank colour chosen: the same entry's preview changes.
    w.dialogs.colorAnswers << QColor(0x80, 0x80, 0x80);
    w.form->PushButton4_Click();
    QCOMPARE(w.settled(), QStringLiteral("source 80\u00A0×\u00A060 → result 10\u00A0×\u00A010"));

    // A trim option changed: so does the preview.
    w.form->TrimOptionsFrame->Margin->setValue(2);
    QCOMPARE(w.settled(), QStringLiteral("source 80\u00A0×\u00A060 → result 14\u00A0×\u00A014"));
    // The automatic preset: the preview says what it took the picture for, and outlines the part kept.
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("Automatic")));
    QCOMPARE(w.settled(),
             QStringLiteral("source 80\u00A0×\u00A060 → result 14\u00A0×\u00A014 (automatic: screenshot, 75 % sure)"));
    QCOMPARE(w.form->Preview->View->kept(), QRect(18, 8, 14, 14));
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(0);
    w.form->TrimOptionsFrame->Margin->setValue(2);

    // A file that cannot be read shows why.
    QTest::keyClick(w.form->ListView1, Qt::Key_Down);
    const QString reason = w.settled();
    QVERIFY2(reason.startsWith(QStringLiteral("damaged.png")), qPrintable(reason));
    QVERIFY(w.form->Preview->View->picture().isNull());
}

void PreviewTest::newerSelectionWins()
{
    Window w;
    // A is large and slow to read; B small. B is selected right after A: A's result must never replace B's.
    const QString slow = w.picture("a-large.png", {4000, 3000}, {100, 100, 3000, 2000});
    const QString quick = w.picture("b-small.png", {40, 30}, {5, 5, 10, 10});
    w.list({slow, quick});
    QSignalSpy shown(w.form->Preview, &PreviewPane::previewShown);
    w.form->ListView1->setCurrentItem(w.form->ListView1->topLevelItem(0));
    // A's computation is under way (a picture of 12 megapixels takes far longer to read than this takes).
    QVERIFY(QTest::qWaitFor([&] { return w.form->Preview->text().startsWith(QStringLiteral("Working out")); }));
    w.form->ListView1->setCurrentItem(w.form->ListView1->topLevelItem(1));
    QCOMPARE(w.settled(), QStringLiteral("source 40\u00A0×\u00A030 → result 10\u00A0×\u00A010"));
    QTest::qWait(1500); // time for A's computation to end
    QCOMPARE(w.form->Preview->text(), QStringLiteral("source 40\u00A0×\u00A030 → result 10\u00A0×\u00A010"));
    QCOMPARE(w.form->Preview->View->picture().size(), QSize(40, 30));
    QCOMPARE(shown.count(), 1);
}

void PreviewTest::verdictsAfterARun()
{
    Window w;
    const QString written = w.picture("written.png", {40, 30}, {5, 5, 10, 8});
    const QString kept = w.picture("kept.png", {40, 30}, {5, 5, 10, 10});
    test::writeFile(w.out.filePath(QStringLiteral("kept.png")), "already here");
    const QString broken = test::native(test::writeFile(w.in.filePath(QStringLiteral("broken.gif")), "GIF89a"));
    w.list({written, kept, broken});

    w.form->PushButton2->click();
    QVERIFY(!w.form->isCropping());

    const auto tip = [&](int row) { return w.form->ListView1->topLevelItem(row)->toolTip(0); };
    const auto verdict = [&](int row) { return w.form->ListView1->topLevelItem(row)->data(0, Form1::VerdictRole); };
    QCOMPARE(tip(0), QStringLiteral("Written: %1 (10 × 8)").arg(test::native(w.out.filePath("written.png"))));
    QCOMPARE(verdict(0).toInt(), int(Verdict::Written));
    QVERIFY(tip(1).startsWith(QStringLiteral("Kept: ")));
    QCOMPARE(verdict(1).toInt(), int(Verdict::Kept));
    QVERIFY2(tip(2).startsWith(QStringLiteral("Failed: broken.gif")), qPrintable(tip(2)));
    for (int row = 0; row < 3; ++row)
        QVERIFY(!w.form->ListView1->topLevelItem(row)->icon(0).isNull());
    // The entries' text stays their paths.
    QCOMPARE(w.form->ListView1->topLevelItem(0)->text(0), written);

    // A setting changed: the outcomes belong to the old settings and are cleared.
    w.form->TrimOptionsFrame->Margin->setValue(1);
    for (int row = 0; row < 3; ++row) {
        QVERIFY(w.form->ListView1->topLevelItem(row)->icon(0).isNull());
        QVERIFY(!verdict(row).isValid());
    }
    // So does a change to the list.
    w.form->PushButton2->click();
    QVERIFY(verdict(0).isValid());
    w.list({w.picture("more.png", {20, 20}, {1, 1, 2, 2})});
    QVERIFY(!verdict(0).isValid());
}

void PreviewTest::stopEndsTheRunAfterThePictureBeingWritten()
{
    Window w;
    QStringList sources;
    for (int i = 0; i < 6; ++i)
        sources << w.picture(QStringLiteral("p%1.png").arg(i), {1600, 1200}, {20, 20, 300, 200});
    w.list(sources);
    QVERIFY(!w.form->Preview->StopButton->isEnabled());
    bool enabledDuringRun = false;
    QStringList seen;
    // Stop pressed while the second picture is under way.
    QObject::connect(w.form->ProgressBar1, &CaptionProgressBar::captionChanged, w.form.get(),
                     [&](const QString &caption) {
                         seen << caption;
                         // p1.png is being trimmed and written.
                         if (caption.startsWith(QStringLiteral("Processing file: p1.png"))
                             && w.form->Preview->StopButton->isEnabled()) {
                             enabledDuringRun = true;
                             w.form->Preview->StopButton->click();
                         }
                     });
    w.form->PushButton2->click();
    QVERIFY2(enabledDuringRun, qPrintable(seen.join(u'|')));
    QVERIFY(!w.form->Preview->StopButton->isEnabled());

    // Every result is complete; the rest were never started.
    const QStringList results = QDir(w.out.path()).entryList(QDir::Files);
    QCOMPARE(results, (QStringList{"p0.png", "p1.png"}));
    for (const QString &name : results)
        QCOMPARE(readPicture(w.out.filePath(name)).image.size(), QSize(300, 200));
    const test::DialogCall done = w.dialogs.messages().last();
    QCOMPARE(done.text, QStringLiteral("Done."));
    QCOMPARE(done.informative, QStringLiteral("2 written, 4 not written (the run was stopped)"));
    QCOMPARE(w.form->ListView1->topLevelItem(5)->data(0, Form1::VerdictRole).toInt(), int(Verdict::Stopped));
}

void PreviewTest::openOutputFolderGoesThroughTheSeam()
{
    Window w;
    w.form->Preview->OpenOutputButton->click();
    QCOMPARE(w.dialogs.calls.last().kind, QStringLiteral("openFolder"));
    QCOMPARE(w.dialogs.calls.last().text, test::native(w.out.path()) + test::Sep);

    w.form->Text1->setText(w.out.filePath(QStringLiteral("missing")));
    w.form->Preview->OpenOutputButton->click();
    QCOMPARE(w.dialogs.messageTexts().last(), QStringLiteral("Folder does not exist. Please select another folder."));

    // A desktop with no file manager to open folders with: the window says so, instead of nothing happening.
    w.form->Text1->setText(test::native(w.out.path()));
    w.dialogs.openFolderAnswer = false;
    const qsizetype before = w.dialogs.messages().size();
    w.form->Preview->OpenOutputButton->click();
    QCOMPARE(w.dialogs.messages().size(), before + 1);
    QVERIFY2(w.dialogs.messageTexts().last().startsWith(QStringLiteral("The folder could not be shown")),
             qPrintable(w.dialogs.messageTexts().last()));
    QVERIFY(w.dialogs.messageTexts().last().contains(test::native(w.out.path())));
}

void PreviewTest::smallestWindowShowsEverything()
{
    Window w;
    w.form->resize(w.form->minimumSize());
    QCOMPARE(w.form->size(), w.form->minimumSize());
    QCoreApplication::processEvents();
    // Both buttons under the preview whole, inside the pane.
    for (QPushButton *button : {w.form->Preview->StopButton, w.form->Preview->OpenOutputButton}) {
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
        QVERIFY(w.form->Preview->rect().contains(button->geometry()));
    }
    QVERIFY(w.form->rect().contains(w.form->PaneSplitter->geometry()));
    // The caption wraps between sizes, never inside one.
    w.list({w.picture(QStringLiteral("wide.png"), {1600, 1200}, {20, 20, 300, 200})});
    const QString text = w.select(0);
    QVERIFY2(text.contains(QStringLiteral("1600\u00A0×\u00A01200")), qPrintable(text));
}

void PreviewTest::viewExplainsItsMarks()
{
    Window w;
    const QString legend = w.form->Preview->View->toolTip();
    for (const char *mark : {"Dimmed", "Red frame", "Checkerboard"})
        QVERIFY2(legend.contains(QLatin1String(mark)), qPrintable(legend));
}

void PreviewTest::leftColumnKeepsItsPlace()
{
    Window w;
    QCOMPARE(w.form->Frame2->geometry(), QRect(8, 8, 520, 58));
    QCOMPARE(w.form->ListView1->geometry(), QRect(8, 74, 520, 198));
    QCOMPARE(w.form->PushButton2->geometry(), QRect(8, 464, 520, 38));
    QVERIFY(w.form->Preview->geometry().width() >= 200);
    // Window size and split are remembered for the next start.
    w.form->resize(1300, 700);
    w.form->PaneSplitter->setSizes({255, 500});
    w.form->close();
    Form1 again(w.dialogs, w.program.path());
    again.Form_Load();
    again.show();
    // The height as left; the width too, unless the screen is narrower (then the screen's, or the least the
    // window takes).
    QCOMPARE(again.height(), 700);
    QCOMPARE(again.width(),
             std::max(again.minimumWidth(), std::min(1300, again.screen()->availableGeometry().width())));
    // The split as left, unless the window is narrower than then and the preview needs the room for its buttons.
    QCOMPARE(again.TrimOptionsFrame->width(), std::min(255, again.PaneSplitter->width() - again.Preview->minimumWidth()
                                                                - again.PaneSplitter->handleWidth()));
    QCOMPARE(again.Frame1->geometry(), QRect(8, 362, 520, 60));
}

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
