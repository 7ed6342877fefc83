// The window's trim options pane: its controls, their settings, and the run that reads them.
#include "TestSupport.h"
#include "app/CaptionProgressBar.h"
#include "app/Form1.h"
#include "app/TrimOptionsPane.h"
#include "imageio/PictureReader.h"
#include "settings/SettingsStore.h"
#include "settings/TrimSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QtTest>

using namespace trimora;

namespace {

using Window = test::WindowFixture;

// A scan-like page: white with noise from 248 to 255, a dark block at (20, 15) of 30 x 20, and a speck.
QString noisyPage(const QString &path)
{
    // The page is 80 x 60, so the block (x 20 to 49, y 15 to 34) and the speck at (70, 50) both
    // lie well inside its border.
    QImage page(80, 60, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // A linear congruential step that wraps modulo 2^32 in the quint32. The fixed seed of
            // 7 gives the same noise on every run, so the expected sizes below stay stable.
            seed = seed * 1664525u + 1013904223u;
            // The top three bits of the seed are 0 to 7, so every background pixel is a grey from
            // 248 to 255 and never pure white.
            const int v = 248 + int(seed >> 29);
            page.setPixel(x, y, qRgb(v, v, v));
        }
    // The block spans rows 15 to 34 and columns 20 to 49, so an exact trim with no margin leaves
    // 30 x 20.
    for (int y = 15; y < 35; ++y)
        for (int x = 20; x < 50; ++x)
            page.setPixel(x, y, qRgb(30, 40, 50));
    // A lone black pixel far from the block. If it were kept, the trimmed box would stretch to x
    // 70 and y 50.
    page.setPixel(70, 50, qRgb(0, 0, 0));
    page.save(path, "png");
    return test::native(path);
}

} // namespace

// Each private slot below runs as one test case, and each builds its own WindowFixture.
class TrimPaneTest : public QObject
{
    Q_OBJECT
private slots:
    void windowControlsKeepTheOptionLimits();
    void defaultsAndPlace();
    void storedAndShownAgain();
    void runUsesTheOptions();
    void optionsReadForEachPicture();
    void automaticColourRestsTheChosenOne();
    void automaticPresetStoredAndShown();
};

void TrimPaneTest::automaticColourRestsTheChosenOne()
{
    // The queued colour is the answer for the colour dialog that PushButton4 opens.
    Window w;
    w.dialogs.colorAnswers << QColor(Qt::black);
    w.form->PushButton4->click();
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("0"));
    QVERIFY(w.form->PushButton4->isEnabled());
    QVERIFY(w.form->Picture1->toolTip().isEmpty());

    // Ticked: the swatch and Select Color show that they are not used; the chosen colour stays stored.
    w.form->TrimOptionsFrame->AutoColor->setChecked(true);
    QVERIFY(!w.form->PushButton4->isEnabled());
    QVERIFY(w.form->Picture1->graphicsEffect() && w.form->Picture1->graphicsEffect()->isEnabled());
    QVERIFY(w.form->Picture1->toolTip().contains(QStringLiteral("Automatic")));
    // Ticking AutoColor leaves the stored colour value as it was. Only the swatch and the button
    // change how they look.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("0"));

    // The next start shows it the same way; unticked, both are in force again.
    w.open();
    QVERIFY(w.form->TrimOptionsFrame->AutoColor->isChecked());
    QVERIFY(!w.form->PushButton4->isEnabled());
    w.form->TrimOptionsFrame->AutoColor->setChecked(false);
    QVERIFY(w.form->PushButton4->isEnabled());
    QVERIFY(!w.form->Picture1->graphicsEffect() || !w.form->Picture1->graphicsEffect()->isEnabled());
    // After unticking, the swatch's palette shows the colour chosen before AutoColor was ticked,
    // so that choice was kept through the restart.
    QCOMPARE(w.form->Picture1->palette().color(QPalette::Window), QColor(Qt::black));
}

void TrimPaneTest::defaultsAndPlace()
{
    Window w;
    Form1 &form = *w.form;
    QVERIFY(!form.TrimOptionsFrame->AutoColor->isChecked());
    // The defaults must add up to isPlain() below: exact tolerance, dust off, no margin and all
    // four edges trimmed.
    QCOMPARE(form.TrimOptionsFrame->Tolerance->currentText(), QStringLiteral("Exact (0 %)"));
    QCOMPARE(form.TrimOptionsFrame->Dust->currentText(), QStringLiteral("Off"));
    QVERIFY(!form.TrimOptionsFrame->DustSize->isEnabled());
    QCOMPARE(form.TrimOptionsFrame->Margin->value(), 0);
    for (QCheckBox *edge : {form.TrimOptionsFrame->EdgeTop, form.TrimOptionsFrame->EdgeRight,
                            form.TrimOptionsFrame->EdgeBottom, form.TrimOptionsFrame->EdgeLeft})
        QVERIFY(edge->isChecked());
    QVERIFY(form.trimOptions().isPlain());

    // The designed controls keep their places; the pane takes the width to their right, and any added.
    const QRect start = form.PushButton2->geometry();
    QCOMPARE(start, QRect(8, 464, 520, 38));
    // 536 is the button's right edge (8 + 520) plus an 8 px gap, so the pane never overlaps the
    // designed controls.
    QVERIFY(form.PaneSplitter->geometry().left() >= 536);
    const int paneWidth = form.PaneSplitter->width();
    const int optionsWidth = form.TrimOptionsFrame->width();
    form.resize(form.width() + 200, form.height() + 40);
    QCOMPARE(form.PushButton2->geometry(), start);
    // The whole 200 px of added width must reach the splitter, and none of it may move or stretch
    // PushButton2.
    QCOMPARE(form.PaneSplitter->width(), paneWidth + 200);
    QVERIFY(form.PaneSplitter->geometry().right() < form.width());
    // The added width goes to the preview; the options keep theirs.
    QCOMPARE(form.TrimOptionsFrame->width(), optionsWidth);
}

void TrimPaneTest::storedAndShownAgain()
{
    Window w;
    w.form->TrimOptionsFrame->AutoColor->setChecked(true);
    // Items are picked by their visible label, so renaming a label in the combo box breaks this
    // lookup.
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("High (15 %)")));
    w.form->TrimOptionsFrame->Dust->setCurrentIndex(
        w.form->TrimOptionsFrame->Dust->findText(QStringLiteral("Up to N px")));
    // DustSize is enabled only while the Up to N px dust mode is chosen.
    QVERIFY(w.form->TrimOptionsFrame->DustSize->isEnabled());
    w.form->TrimOptionsFrame->DustSize->setValue(12);
    w.form->TrimOptionsFrame->Margin->setValue(4);
    w.form->TrimOptionsFrame->EdgeLeft->setChecked(false);
    w.form->TrimOptionsFrame->ScannerEdges->setChecked(true);
    w.form->TrimOptionsFrame->LosslessJpeg->setChecked(true);
    // Each stored at once.
    const SettingsStore store;
    QCOMPARE(store.Read(SettingsStore::KeyAutoColor), QStringLiteral("True"));
    QCOMPARE(store.Read(SettingsStore::KeyTolerance), QStringLiteral("15"));
    // In Up to N px mode the stored dust value is the size itself, 12, not the name of the mode.
    QCOMPARE(store.Read(SettingsStore::KeyDust), QStringLiteral("12"));
    QCOMPARE(store.Read(SettingsStore::KeyMargin), QStringLiteral("4"));
    // Unticking EdgeLeft leaves the other three edges, stored in the order top, right, bottom.
    QCOMPARE(store.Read(SettingsStore::KeyEdges), QStringLiteral("top,right,bottom"));
    QCOMPARE(store.Read(SettingsStore::KeyScannerEdges), QStringLiteral("True"));
    // Shading was never touched, so it is stored with its default of False.
    QCOMPARE(store.Read(SettingsStore::KeyShading), QStringLiteral("False"));
    QCOMPARE(store.Read(SettingsStore::KeyLosslessJpeg), QStringLiteral("True"));

    w.open(); // the next start
    const TrimOptions shown = w.form->trimOptions();
    QVERIFY(shown.autoBlank);
    QCOMPARE(shown.tolerancePercent, 15.0);
    QCOMPARE(int(shown.dust), int(TrimOptions::Dust::UpTo));
    QCOMPARE(shown.dustSize, 12);
    QCOMPARE(shown.margin, 4);
    QCOMPARE(shown.edges, int(TrimOptions::Top | TrimOptions::Right | TrimOptions::Bottom));
    QVERIFY(shown.scannerEdges);
    QVERIFY(!shown.shading);
    QVERIFY(shown.losslessJpeg);
    QCOMPARE(w.form->TrimOptionsFrame->Tolerance->currentText(), QStringLiteral("High (15 %)"));
    // Reading the stored values back raised no message, so every one of them was accepted.
    QVERIFY(w.dialogs.messages().isEmpty());
}

void TrimPaneTest::runUsesTheOptions()
{
    Window w;
    w.list({noisyPage(w.in.filePath(QStringLiteral("scan.png")))});
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("Normal (8 %)")));
    w.form->TrimOptionsFrame->Dust->setCurrentIndex(
        w.form->TrimOptionsFrame->Dust->findText(QStringLiteral("Isolated pixels")));
    w.form->TrimOptionsFrame->Margin->setValue(2);
    w.form->PushButton2->click();
    // The run reports exactly one message, with the text Done., so no error came up for the
    // picture.
    QCOMPARE(w.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    // The noise and the speck are passed over; 2 px of margin kept around the block.
    QCOMPARE(w.resultSize(QStringLiteral("scan.png")), QSize(34, 24));
}

void TrimPaneTest::automaticPresetStoredAndShown()
{
    Window w;
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("Automatic")));
    // What the preset chooses per picture cannot be set beside it; margin and edges still can.
    for (QWidget *chosen : std::initializer_list<QWidget *>{
             w.form->TrimOptionsFrame->AutoColor, w.form->TrimOptionsFrame->Dust, w.form->TrimOptionsFrame->DustSize,
             w.form->TrimOptionsFrame->Shading, w.form->TrimOptionsFrame->ScannerEdges})
        QVERIFY(!chosen->isEnabled());
    QVERIFY(w.form->TrimOptionsFrame->Margin->isEnabled());
    // The options read from the window carry the automatic flag as soon as the preset is chosen.
    QVERIFY(w.form->trimOptions().automatic);
    const SettingsStore store;
    // The Automatic preset is stored as auto and not as a percentage.
    QCOMPARE(store.Read(SettingsStore::KeyTolerance), QStringLiteral("auto"));

    w.open(); // the next start
    QCOMPARE(w.form->TrimOptionsFrame->Tolerance->currentText(), QStringLiteral("Automatic"));
    QVERIFY(w.form->trimOptions().automatic);
    QVERIFY(!w.form->TrimOptionsFrame->Shading->isEnabled());
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("Low (3 %)")));
    // Choosing any percentage preset clears automatic, enables the controls again and stores the
    // number, here 3.
    QVERIFY(!w.form->trimOptions().automatic);
    QVERIFY(w.form->TrimOptionsFrame->Shading->isEnabled());
    QCOMPARE(store.Read(SettingsStore::KeyTolerance), QStringLiteral("3"));
}

void TrimPaneTest::optionsReadForEachPicture()
{
    Window w;
    w.list({noisyPage(w.in.filePath(QStringLiteral("first.png")))});
    w.list({noisyPage(w.in.filePath(QStringLiteral("second.png")))});
    w.form->TrimOptionsFrame->Tolerance->setCurrentIndex(
        w.form->TrimOptionsFrame->Tolerance->findText(QStringLiteral("Normal (8 %)")));
    w.form->TrimOptionsFrame->Dust->setCurrentIndex(
        w.form->TrimOptionsFrame->Dust->findText(QStringLiteral("Isolated pixels")));
    // The lambda is tied to the form as its context object, so it is disconnected when the form is
    // destroyed.
    QObject::connect(w.form->ProgressBar1, &QProgressBar::valueChanged, w.form.get(), [&](int value) {
        if (value == 100) // the second picture is starting
            w.form->TrimOptionsFrame->EdgeTop->setChecked(false);
    });
    w.form->PushButton2->click();
    // The first picture is trimmed on all four edges with no margin: the bare block.
    QCOMPARE(w.resultSize(QStringLiteral("first.png")), QSize(30, 20));
    // The top edge is kept, so the height runs from row 0 to row 34 (35 rows). The width stays 30
    // because left and right were still trimmed.
    QCOMPARE(w.resultSize(QStringLiteral("second.png")), QSize(30, 35)); // its top left as it was
}

void TrimPaneTest::windowControlsKeepTheOptionLimits()
{
    // The window's spin boxes offer exactly what the command line and the settings accept.
    Window w;
    const Form1 &form = *w.form;
    QCOMPARE(form.TrimOptionsFrame->DustSize->minimum(), TrimLimits::DustSizeMin);
    QCOMPARE(form.TrimOptionsFrame->DustSize->maximum(), TrimLimits::DustSizeMax);
    QCOMPARE(form.TrimOptionsFrame->Margin->minimum(), 0);
    QCOMPARE(form.TrimOptionsFrame->Margin->maximum(), TrimLimits::MarginMax);
    // Both ends of the spin box's range must parse, so the window can never show a dust size that
    // the parser rejects.
    for (const int size : {form.TrimOptionsFrame->DustSize->minimum(), form.TrimOptionsFrame->DustSize->maximum()})
        QVERIFY(parseDust(QString::number(size)));
    // One past the maximum must fail, so the range is exactly the same on both sides and not just
    // contained in it.
    QVERIFY(!parseDust(QString::number(form.TrimOptionsFrame->DustSize->maximum() + 1)));
    QVERIFY(parseMargin(QString::number(form.TrimOptionsFrame->Margin->maximum())));
    QVERIFY(!parseMargin(QString::number(form.TrimOptionsFrame->Margin->maximum() + 1)));
}

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TrimPaneTest)
#include "tst_trimpane.moc"
