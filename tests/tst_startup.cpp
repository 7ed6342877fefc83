/*
 * Qt Test cases for the main window's start-up and its first clicks and pointer moves. Most cases
 * build a Form1 on a fresh temporary settings store, a FakeDialogs recorder and an empty temporary
 * program folder, then call Form_Load before checking anything. The fake dialogs record every call
 * and hand back queued colour answers, so message boxes and the colour picker are checked without
 * being shown. A case may seed the store through SettingsStore before the form exists, or make it
 * refuse writes afterwards. Files placed in the program folder, such as a pointer file or a skin
 * file, change what Form_Load does.
 */
#include "TestSupport.h"
#include "app/CaptionProgressBar.h"
#include "app/ErrorTrap.h"
#include "app/Form1.h"
#include "settings/SettingsStore.h"
#include "util/Paths.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace trimora;

namespace {

// Colour shown by the swatch: the Window role of Picture1's palette, which the cases read as the
// current blank colour.
QColor swatchOf(const Form1 &form)
{
    return form.Picture1->palette().color(QPalette::Window);
}

} // namespace

// Qt Test runs each private slot as one case, and a slot ending in _data supplies the rows for the
// slot of the same name.
class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void windowHasEveryControl_data();
    void windowHasEveryControl();
    void listColumnAndTooltip();
    void firstStartOnFreshStore();
    void storedColourRestored_data();
    void storedColourRestored();
    void colourThatIsNotANumberIsReported();
    void storedFolderRestored();
    void unreadableHandPointerIsReported();
    void pointerRules();
    void handPointerFromFile();
    void skinFileGivesButtonFace();
    void selectColour();
    void refusedWriteReachesTrap();
    void errorBoxText();
};

// Thirteen rows, one per control: object name, expected caption (empty where there is none to
// check) and the object name of its direct parent, which puts PushButton4 and Picture1 inside
// Frame1 and PushButton7 and Text1 inside Frame2.
void StartupTest::windowHasEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parentName");
    QTest::newRow("PushButton1") << "PushButton1"
                                 << "Add Image File(s)"
                                 << "Form1";
    QTest::newRow("PushButton2") << "PushButton2"
                                 << "Start Cropping"
                                 << "Form1";
    QTest::newRow("PushButton3") << "PushButton3"
                                 << "Add All File(s) In Folder"
                                 << "Form1";
    QTest::newRow("PushButton4") << "PushButton4"
                                 << "Select Color"
                                 << "Frame1";
    QTest::newRow("PushButton5") << "PushButton5"
                                 << "Clear List"
                                 << "Form1";
    QTest::newRow("PushButton6") << "PushButton6"
                                 << "Load Sample/Example Files"
                                 << "Form1";
    QTest::newRow("PushButton7") << "PushButton7"
                                 << "..."
                                 << "Frame2";
    QTest::newRow("Frame1") << "Frame1"
                            << "Color Of Blank Space To Remove"
                            << "Form1";
    QTest::newRow("Frame2") << "Frame2"
                            << "Save Results To This Folder"
                            << "Form1";
    QTest::newRow("Picture1") << "Picture1"
                              << ""
                              << "Frame1";
    QTest::newRow("Text1") << "Text1"
                           << ""
                           << "Frame2";
    QTest::newRow("ListView1") << "ListView1"
                               << ""
                               << "Form1";
    QTest::newRow("ProgressBar1") << "ProgressBar1"
                                  << ""
                                  << "Form1";
}

void StartupTest::windowHasEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, parentName);
    // A fresh settings store, so the form starts from defaults whatever an earlier case wrote.
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    // The form is built against the recording dialogs and an empty program folder, so no pointer
    // or skin file is found.
    Form1 form(dialogs, program.path());
    form.Form_Load();

    // Controls are found by object name, so renaming one breaks its row.
    auto *widget = form.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // Only the direct parent is compared, so a control moved into another frame fails here.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Caption and font are checked for buttons only and the title for group boxes only; the other
    // controls are checked for presence and parent alone.
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->font().family(), QStringLiteral("Arial"));
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSizeF(), 11.25);
    }
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
    // The window-wide checks below do not use the fetched row and repeat in every row.
    QCOMPARE(form.windowTitle(), QStringLiteral("Trimora Picture Margin Trimmer"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.appTitle(), QStringLiteral("Trimora Picture Margin"));
    QVERIFY(form.font().bold());
    QCOMPARE(form.ProgressBar1->value(), 0);
    // The progress bar starts at zero with its caption also shown as its text.
    QCOMPARE(form.ProgressBar1->caption(), QStringLiteral("Progress Bar"));
    QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
}

void StartupTest::listColumnAndTooltip()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // One column whose header, width of 467 pixels and tooltip come from Form_Load; the list
    // starts with no items.
    QCOMPARE(form.ListView1->columnCount(), 1);
    QCOMPARE(form.ListView1->headerItem()->text(0), QStringLiteral("Image File(s)"));
    QCOMPARE(form.ListView1->columnWidth(0), 467);
    QCOMPARE(form.ListView1->toolTip(),
             QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                            "of window to reveal full names."));
    QCOMPARE(form.ListView1->topLevelItemCount(), 0);
}

void StartupTest::firstStartOnFreshStore()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();

    // A fresh store raises no dialog at all: a missing colour is not an error.
    QVERIFY(dialogs.calls.isEmpty());
    QCOMPARE(swatchOf(form), QColor(Qt::white));
    // With no stored folder the field takes the desktop folder and that value is written back to
    // the store, while the colour key stays unwritten, so reading it with a default returns the
    // default.
    QCOMPARE(form.Text1->text(), GetDesktopFolder());
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1), GetDesktopFolder());
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor, QStringLiteral("absent")), QStringLiteral("absent"));
}

void StartupTest::storedColourRestored_data()
{
    // Stored text is the decimal of a colour with red in the low byte, green in the next and blue
    // in the third: 65280 is 0x00FF00, green, and 16711680 is 0xFF0000, blue.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red is the low byte") << "255" << QColor(255, 0, 0);
    QTest::newRow("white") << "16777215" << QColor(255, 255, 255);
    QTest::newRow("black") << "0" << QColor(0, 0, 0);
    QTest::newRow("blue is the third byte") << "16711680" << QColor(0, 0, 255);
    QTest::newRow("green") << "65280" << QColor(0, 255, 0);
}

void StartupTest::storedColourRestored()
{
    QFETCH(QString, stored);
    QFETCH(QColor, expected);
    test::TemporarySettings settings;
    // Written before the form exists, so Form_Load is the one that reads it.
    SettingsStore().Write(SettingsStore::KeyColor, stored);
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();
    QCOMPARE(swatchOf(form), expected);
    // A stored number is restored without any dialog.
    QVERIFY(dialogs.calls.isEmpty());
}

void StartupTest::colourThatIsNotANumberIsReported()
{
    test::TemporarySettings settings;
    SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("abc"));
    SettingsStore().Write(SettingsStore::KeyText1, QStringLiteral("/stored/folder/"));
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();

    // Exactly one message box for the bad colour, with its caption, the exclamation icon and a
    // text naming Form_Load as where it happened.
    QCOMPARE(dialogs.messages().size(), 1);
    const test::DialogCall box = dialogs.messages().first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
    QVERIFY(box.text.contains(QStringLiteral("in Pelvane2021/08/31.Form1.Form_Load at line ")));
    // The swatch keeps its white default when the stored text is not a number.
    QCOMPARE(swatchOf(form), QColor(Qt::white));
    // Start-up went on with its last step.
    QCOMPARE(form.Text1->text(), QStringLiteral("/stored/folder/"));
}

void StartupTest::storedFolderRestored()
{
    test::TemporarySettings settings;
    // An empty string is written, rather than the key being left out.
    SettingsStore().Write(SettingsStore::KeyText1, QString());
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // An emptied field starts empty: the stored empty text is not a missing key.
    QCOMPARE(form.Text1->text(), QString());
}

void StartupTest::unreadableHandPointerIsReported()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    // A pointer file that cannot be read as a cursor is reported once, through the same error box.
    test::writeFile(program.filePath(QStringLiteral("HAND-M.CUR")), "not a pointer");
    Form1 form(dialogs, program.path());
    form.Form_Load();
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().text.contains(QStringLiteral("Form1.Form_Load at line ")));
    // The list header is still set up, so the error did not end Form_Load.
    QCOMPARE(form.ListView1->headerItem()->text(0), QStringLiteral("Image File(s)"));
}

void StartupTest::pointerRules()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program; // no HAND-M.CUR: the stock hand serves
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // Shown and exposed so that the move events reach real widgets with global positions.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Sends one synthetic mouse move at (5, 5) inside the widget, with no button held, straight to
    // that widget.
    const auto moveOver = [](QWidget *widget) {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    };

    // MousePointer is 0 before any move; 99 is the hand, set over buttons wherever they sit.
    QCOMPARE(form.MousePointer(), 0);
    moveOver(form.PushButton2);
    QCOMPARE(form.MousePointer(), 99);
    QCOMPARE(form.cursor().shape(), Qt::PointingHandCursor);
    moveOver(form.PushButton7); // a button inside a frame
    QCOMPARE(form.MousePointer(), 99);
    // Over a frame, the form itself or the list's viewport it goes back to 0.
    moveOver(form.Frame1);
    QCOMPARE(form.MousePointer(), 0);
    moveOver(form.PushButton4);
    QCOMPARE(form.MousePointer(), 99);
    moveOver(&form);
    QCOMPARE(form.MousePointer(), 0);
    // Moving from a button straight onto the list still clears the hand.
    moveOver(form.PushButton1);
    moveOver(form.ListView1->viewport());
    QCOMPARE(form.MousePointer(), 0);

    // The hourglass is never replaced by these moves.
    form.setMousePointer(11);
    // 11 is the hourglass; moves over a button, a frame, the form and the list leave it set.
    for (QWidget *widget : {static_cast<QWidget *>(form.PushButton3), static_cast<QWidget *>(form.Frame2),
                            static_cast<QWidget *>(&form), form.ListView1->viewport()}) {
        moveOver(widget);
        QCOMPARE(form.MousePointer(), 11);
    }
    // While MousePointer is 11 the form's cursor has Qt's wait shape.
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
}

void StartupTest::selectColour()
{
    test::TemporarySettings settings;
    // 65280 is green, so the colour dialog is expected to open on #00ff00.
    SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("65280"));
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();

    // Four answers for four clicks, taken in order: red, a cancel (no colour), black and white.
    dialogs.colorAnswers << QColor(255, 0, 0) << std::nullopt << QColor(0, 0, 0) << QColor(255, 255, 255);
    form.PushButton4->click();
    QCOMPARE(dialogs.calls.at(0).kind, QStringLiteral("color"));
    QCOMPARE(dialogs.calls.at(0).extra, QStringLiteral("#00ff00")); // opens on the swatch's colour
    QCOMPARE(swatchOf(form), QColor(255, 0, 0));
    // Red, with red in the low byte, is stored as 255.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("255"));

    // Cancelling keeps the colour and writes the same value again.
    SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("stale"));
    form.PushButton4->click();
    QCOMPARE(swatchOf(form), QColor(255, 0, 0));
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("255"));

    form.PushButton4->click();
    // Black is stored as 0 and white as 16777215, that is 0xFFFFFF.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("0"));
    form.PushButton4->click();
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyColor), QStringLiteral("16777215"));
    // None of the choices, the cancel included, raised an error box.
    QVERIFY(dialogs.messages().isEmpty());

    // The next start shows the stored colour.
    SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("0"));
    // A second form sharing the fake dialogs and the store; its Form_Load reads the value written
    // just before.
    Form1 again(dialogs, program.path());
    again.Form_Load();
    QCOMPARE(swatchOf(again), QColor(0, 0, 0));
}

void StartupTest::handPointerFromFile()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    // A real pointer file copied into the program folder, where Form_Load looks for HAND-M.CUR.
    QVERIFY(QFile::copy(QStringLiteral(TRIMORA_RESOURCE_DIR "/HAND-M.CUR"), program.filePath("HAND-M.CUR")));
    Form1 form(dialogs, program.path());
    form.Form_Load();
    QVERIFY(dialogs.messages().isEmpty());
    // Setting 99 directly shows the loaded bitmap cursor rather than Qt's stock hand.
    form.setMousePointer(99);
    QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(form.cursor().hotSpot(), QPoint(12, 1)); // as the pointer file records it
}

void StartupTest::skinFileGivesButtonFace()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir plain, skinned;
    // Only the folder holding x/o.cjs is skinned; the plain folder is the comparison.
    QDir().mkpath(skinned.filePath("x"));
    test::writeFile(skinned.filePath("x/o.cjs"), "skin");
    Form1 without(dialogs, plain.path());
    without.Form_Load();
    // Without the skin file the frames do not fill their background.
    QVERIFY(!without.Frame1->autoFillBackground());
    Form1 with(dialogs, skinned.path());
    with.Form_Load();
    // With it, the form and both frames fill with the palette's Button colour.
    for (QWidget *widget :
         {static_cast<QWidget *>(&with), static_cast<QWidget *>(with.Frame1), static_cast<QWidget *>(with.Frame2)}) {
        QVERIFY(widget->autoFillBackground());
        QCOMPARE(widget->palette().color(QPalette::Window), with.palette().color(QPalette::Button));
    }
    QVERIFY(dialogs.messages().isEmpty());
}

void StartupTest::refusedWriteReachesTrap()
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.Form_Load();
    // Writes are refused only after Form_Load, so start-up succeeds and the failure comes from the
    // click's write.
    settings.refuseWrites();
    // One answer, black, for the one click.
    dialogs.colorAnswers << QColor(0, 0, 0);
    form.PushButton4->click();

    QCOMPARE(dialogs.messages().size(), 1);
    // The error box names the click handler and the line given for its write.
    QVERIFY(dialogs.messages().first().text.contains(
        QStringLiteral("in Pelvane2021/08/31.Form1.PushButton4_Click at line 106")));
    // The swatch keeps the new colour all the same.
    QCOMPARE(swatchOf(form), QColor(0, 0, 0));
}

void StartupTest::errorBoxText()
{
    // The box text is the message, CR LF, the location followed by "at line" and the number, then
    // CR CR and the request ending in SupportAddress.
    QCOMPARE(applicationErrorText(QStringLiteral("Type mismatch"),
                                  QStringLiteral("in Pelvane2021/08/31.Form1.Form_Load "), 116),
             QStringLiteral("Type mismatch\r\nin Pelvane2021/08/31.Form1.Form_Load at line 116\r\rPlease email "
                            "screenshot of this message to ")
                 + SupportAddress);
    // The support address must at least contain an at sign.
    QVERIFY(SupportAddress.contains(u'@'));
}

// QTEST_MAIN creates the full application object that the widgets need.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
