/*
 * Exercises the job list end to end: the folder-tree scan on real temporary folders, the window's
 * add, import, drop, removal and drag-to-reorder commands, and the folder browser. Each window
 * test builds a Window, which creates a Form1 over scripted FakeDialogs and temporary settings,
 * then drives the form through its button handlers or through events sent to the list's viewport.
 * The scripted dialog answers are queued before each command. The tests then compare the form's
 * job entries, the dialog calls recorded and the saved settings. Paths are compared relative to
 * the temporary root, so the checks read the same on any machine.
 */
#include "TestSupport.h"
#include "app/BrowseForFolder.h"
#include "app/Form1.h"
#include "joblist/FolderScan.h"
#include "settings/SettingsStore.h"
#include "util/Paths.h"

#include <QPushButton>
#include <QScrollBar>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace trimora;

namespace {

using test::native;
using test::Sep;

// Makes the files (relative paths, folders created as needed) under root.
void makeTree(const QString &root, const QStringList &files)
{
    // Each file's parent folders are made first; a name such as "sub1/deep/x/g.jpg" creates three
    // levels before the one-byte file is written.
    for (const QString &file : files) {
        const QString path = root + u'/' + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "x");
    }
}

// Native separators are turned back to forward slashes before relativeFilePath, so entries the
// scan returns in native form compare equal to the plain lists in the tests; a path outside root
// comes back with leading "..".
QStringList relative(const QString &root, const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result << QDir(root).relativeFilePath(QDir::fromNativeSeparators(path));
    return result;
}

// A form shown on temporary settings and an empty temporary program folder. The form is declared
// last, so it is destroyed first, before the dialogs and folders it was given.
struct Window
{
    test::TemporarySettings settings;
    test::FakeDialogs dialogs;
    QTemporaryDir program;
    std::unique_ptr<Form1> form;

    Window()
    {
        // The form receives the dialogs and the program folder; drag.ico is looked for in that
        // folder, which listPointerFollowsClicks relies on.
        form = std::make_unique<Form1>(dialogs, program.path());
        form->Form_Load();
        form->show();
        // Calls made while loading are forgotten so each test counts only the dialogs its own
        // commands open.
        dialogs.calls.clear();
    }
    // Adds entries one at a time through the add-files button, answering each open dialog with a
    // single-entry list, so the entries land in the order given; the answer queue is emptied
    // afterwards so nothing is left over for the test.
    void add(const QStringList &entries)
    {
        dialogs.openAnswers << entries;
        for (const QString &entry : entries) {
            dialogs.openAnswers.last() = QStringList{entry};
            form->PushButton1_Click();
            dialogs.openAnswers << QStringList();
        }
        dialogs.openAnswers.clear();
    }
    // Mouse and drag events go to the viewport, not to the tree widget itself, because that is
    // where the view receives them.
    QWidget *viewport() const { return form->ListView1->viewport(); }
    // Uses the row's visual rectangle, so it gives a useful point only for a row that is scrolled
    // into view.
    QPoint centreOf(int row) const
    {
        return form->ListView1->visualItemRect(form->ListView1->topLevelItem(row)).center();
    }
};

// The caller owns the returned object and deletes it after the drop; the same object is passed to
// both the enter and the drop event, as a real drag does.
QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

bool sendDragEnter(QWidget *viewport, QMimeData *data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // Counts as accepted only when the event was accepted and its drop action is not IgnoreAction.
    return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
}

void sendDrop(QWidget *viewport, QMimeData *data)
{
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// A move with no button changing but the left button held, as during a real drag; the global Y of
// 330 lies between the 305 and 364 that reorderScrollsNearScreenEdges checks, so a default move
// never scrolls the list.
void moveWithButton(QWidget *viewport, QPoint pos, int screenY = 330)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(pos.x(), screenY), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

} // namespace

class JobListTest : public QObject
{
    Q_OBJECT
private slots:
    void outputFolderInsideTheTreeIsPassedOver();
    void scanOrderIsBreadthFirst_data();
    void scanOrderIsBreadthFirst();
    void scanSkipsWhatItMust();
    void scanSurvivesLinkCycle();
    void scanSkipsFolderThatVanishes();
    void scanSkipsUnreadableFolder();
    void scanRefusesUnusualFolderNames_data();
    void scanRefusesUnusualFolderNames();
    void listFilesMatchesWithoutCase();
    void folderImportFlow();
    void folderImportCancelAndEmpty();
    void folderImportOfRoot();
    void addFilesOneAndMany();
    void addFilesRootFolder();
    void addFilesTooMany();
    void addFilesCancel();
    void removalCommands();
    void removalRefusedWhileBusy();
    void dropFilesAndFolders();
    void namedFolderThatIsALink_data();
    void namedFolderThatIsALink();
    void dropRefusesNonFiles();
    void dropSkipsVanishedPath();
    void reorderByDragging();
    void reorderEdgeCases();
    void reorderAfterRemoval();
    void listPointerFollowsClicks();
    void reorderScrollsNearScreenEdges_data();
    void reorderScrollsNearScreenEdges();
    void browseForFolder_data();
    void browseForFolder();
};

// Expected lists are breadth-first: the root's files, then the files one level down (sub1 before
// sub2), then two levels, then three. Within a folder, case is ignored in the order, so README
// precedes Z.JPG; the extension also matches without case, as "Z.JPG" and "d.Jpg" show.
void JobListTest::scanOrderIsBreadthFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    QTest::newRow("jpg, any case") << "jpg" << QStringList{
        "a.jpg", "Z.JPG", "sub1/c.jpg", "sub2/d.Jpg", "sub1/deep/e.jpg", "sub2/deeper/f.jpg", "sub1/deep/x/g.jpg"};
    QTest::newRow("everything") << "*" << QStringList{
        "a.jpg", "b.txt", "README", "Z.JPG", "sub1/c.jpg", "sub2/d.Jpg", "sub1/deep/e.jpg", "sub2/deeper/f.jpg",
        "sub1/deep/x/g.jpg"};
    // clang-format on
    QTest::newRow("txt") << "txt" << QStringList{"b.txt"};
    QTest::newRow("no match") << "png" << QStringList{};
}

void JobListTest::scanOrderIsBreadthFirst()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "b.txt", "README", "Z.JPG", "sub1/c.jpg", "sub1/deep/e.jpg", "sub1/deep/x/g.jpg",
                           "sub2/d.Jpg", "sub2/deeper/f.jpg"});
    int yields = 0;
    // The answer is the extension as a user types it, "*" meaning every file; the callback counts
    // how often the scan lets the window run.
    const QStringList found = scanFolderTree(native(root.path()), answer, [&yields] { ++yields; });
    QCOMPARE(relative(root.path(), found), expected);
    // No entry may hold a doubled separator where the root path and a child name are joined.
    for (const QString &path : found)
        QVERIFY(!path.contains(QString(2, Sep)));
    QVERIFY(yields > 0);
}

void JobListTest::scanSkipsWhatItMust()
{
    QTemporaryDir root;
    // Names starting with "~" or "." are skipped, and a folder starting with "." is not entered at
    // all, so nothing below it is found either.
    makeTree(root.path(), {"keep.jpg", "~temp.jpg", ".hidden.jpg", "sub/~lock.jpg", "sub/keep2.jpg",
                           ".secret/inside.jpg", "sub/.cache/deep.jpg"});
    const QStringList found = scanFolderTree(native(root.path()), QStringLiteral("*"));
    QCOMPARE(relative(root.path(), found), (QStringList{"keep.jpg", "sub/keep2.jpg"}));
}

void JobListTest::scanSurvivesLinkCycle()
{
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "sub/b.jpg"});
    // sub/loop points back at the root, so entering linked folders would make the scan go round
    // forever.
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("sub/loop"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("a.jpg")), root.filePath(QStringLiteral("sub/link.jpg"))));
    const QStringList found = scanFolderTree(native(root.path()), QStringLiteral("*"));
    // The linked folder is not entered; a linked file is a file like any other.
    QCOMPARE(relative(root.path(), found), (QStringList{"a.jpg", "sub/b.jpg", "sub/link.jpg"}));
}

void JobListTest::scanSkipsFolderThatVanishes()
{
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "gone/b.jpg", "gone/deeper/c.jpg", "stays/d.jpg"});
    bool removed = false;
    // The folder disappears while the scan lets the window run, after it was listed as a child.
    const auto yield = [&] {
        if (!removed && QFileInfo::exists(root.filePath(QStringLiteral("stays")))) {
            removed = true;
            QDir(root.filePath(QStringLiteral("gone"))).removeRecursively();
        }
    };
    const QStringList found = scanFolderTree(native(root.path()), QStringLiteral("*"), yield);
    QVERIFY(removed);
    QCOMPARE(relative(root.path(), found), (QStringList{"a.jpg", "stays/d.jpg"}));
}

void JobListTest::scanSkipsUnreadableFolder()
{
#ifdef Q_OS_UNIX
    // Running as the superuser the folder stays readable and the test could not fail as intended,
    // so it is skipped.
    if (::geteuid() == 0)
        QSKIP("Permissions do not stop the superuser from reading a folder");
#endif
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "locked/b.jpg", "locked/deeper/c.jpg", "open/d.jpg"});
    // With only write permission for the owner the folder cannot be listed.
    QFile::setPermissions(root.filePath("locked"), QFileDevice::WriteOwner);
    QStringList unreadable;
    // The empty callback means no yielding; Sep is the separator to join with, and each folder
    // that could not be read is appended to unreadable.
    const QStringList found = scanFolderTree(native(root.path()), QStringLiteral("*"), {}, Sep, &unreadable);
    // Permissions are restored before any comparison, because a failing QCOMPARE returns at once
    // and the temporary folder must still be deletable.
    QFile::setPermissions(root.filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(relative(root.path(), found), (QStringList{"a.jpg", "open/d.jpg"}));
    QCOMPARE(unreadable, QStringList{native(root.filePath("locked"))});
}

void JobListTest::scanRefusesUnusualFolderNames_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("control character") << QStringLiteral("bad\x01name");
    QTest::newRow("code 133") << (QStringLiteral("bad") + QChar(0x85) + QStringLiteral("name"));
    QTest::newRow("question mark") << QStringLiteral("what?");
}

void JobListTest::scanRefusesUnusualFolderNames()
{
    QFETCH(QString, folderName);
    QTemporaryDir root;
    makeTree(root.path(),
             {"a.jpg", folderName + QStringLiteral("/b.jpg"), folderName + QStringLiteral("/x/c.jpg"), "fine/d.jpg"});
    QVERIFY(HasUnusualCharacters(folderName));
    // A name with accented letters, a dash, digits and spaces is ordinary and is not flagged.
    QVERIFY(!HasUnusualCharacters(QStringLiteral("Ferien 2024 – Ås")));
    const QStringList found = scanFolderTree(native(root.path()), QStringLiteral("*"));
    QCOMPARE(relative(root.path(), found), (QStringList{"a.jpg", "fine/d.jpg"}));
}

// Bare names are returned, without subfolders; the pattern ignores case. "*.*" also takes a name
// with no dot ("noext"), and a folder that does not exist gives an empty list.
void JobListTest::listFilesMatchesWithoutCase()
{
    QTemporaryDir root;
    makeTree(root.path(), {"A.JPG", "b.jpg", "c.jpeg", "noext", "sub/inner.jpg"});
    QCOMPARE(ListFilesInFolder(root.path(), QStringLiteral("*.jpg")), (QStringList{"A.JPG", "b.jpg"}));
    QCOMPARE(ListFilesInFolder(root.path(), QStringLiteral("*.*")), (QStringList{"A.JPG", "b.jpg", "c.jpeg", "noext"}));
    QVERIFY(ListFilesInFolder(root.filePath(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
}

void JobListTest::folderImportFlow()
{
    Window w;
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "b.png", "sub/c.jpg"});
    // An entry already listed stays first; the import appends after it.
    w.add({QStringLiteral("/already/listed.bmp")});
    w.dialogs.calls.clear();
    w.dialogs.inputAnswers << QStringLiteral("jpg");
    w.dialogs.folderAnswers << native(root.path());
    w.form->PushButton3_Click();

    // Two dialogs only: the extension question, then the folder choice.
    QCOMPARE(w.dialogs.calls.size(), 2);
    const test::DialogCall input = w.dialogs.calls.at(0);
    QCOMPARE(input.kind, QStringLiteral("input"));
    QCOMPARE(input.caption, QStringLiteral("Trimora Picture Margin"));
    QCOMPARE(input.text, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc "
                                        "for all doc files, etc.)"));
    // With nothing saved yet the extension question proposes "*"; the folder choice opens with no
    // start folder.
    QCOMPARE(input.extra, QStringLiteral("*"));
    QCOMPARE(w.dialogs.calls.at(1).text, QStringLiteral("Please select folder:"));
    QCOMPARE(w.dialogs.calls.at(1).extra, QString());

    QCOMPARE(w.form->jobEntries(),
             (QStringList{"/already/listed.bmp", native(root.filePath("a.jpg")), native(root.filePath("sub/c.jpg"))}));
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyExtension), QStringLiteral("jpg"));
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyLastFolder), native(root.path()));
    // After the scan the pointer is back at 0, the normal one.
    QCOMPARE(w.form->MousePointer(), 0);

    // The next import proposes the last answer and opens at the last folder.
    w.dialogs.calls.clear();
    // No answers are queued this time, so this second import stops at the extension question; only
    // its proposed text is checked.
    w.form->PushButton3_Click();
    QCOMPARE(w.dialogs.calls.at(0).extra, QStringLiteral("jpg"));
}

void JobListTest::outputFolderInsideTheTreeIsPassedOver()
{
    // Results written into a folder of the tree are not taken as sources by the next import or drop.
    Window w;
    QTemporaryDir root;
    makeTree(root.path(), {"a.jpg", "out/a.jpg", "out/deep/b.jpg", "sub/c.jpg"});
    // The output folder is set with a trailing separator; the scan still recognises it inside the
    // tree and passes over it and everything under it.
    w.form->Text1->setText(native(root.filePath("out")) + test::Sep);
    w.dialogs.inputAnswers << QStringLiteral("jpg");
    w.dialogs.folderAnswers << native(root.path());
    w.form->PushButton3_Click();
    const QStringList expected{native(root.filePath("a.jpg")), native(root.filePath("sub/c.jpg"))};
    QCOMPARE(w.form->jobEntries(), expected);

    // The list is cleared so the drop's result can be compared to the same expected list.
    w.form->PushButton5_Click();
    auto *data = filesData({root.path()});
    QVERIFY(sendDragEnter(w.viewport(), data));
    sendDrop(w.viewport(), data);
    delete data;
    QCOMPARE(w.form->jobEntries(), expected);
}

void JobListTest::folderImportCancelAndEmpty()
{
    Window w;
    SettingsStore().Write(SettingsStore::KeyExtension, QStringLiteral("png"));
    SettingsStore().Write(SettingsStore::KeyLastFolder, QStringLiteral("/earlier"));

    // An empty answer ends the import after the first dialog and leaves the saved extension as it
    // was.
    w.dialogs.inputAnswers << QString(); // cancelled or empty
    w.form->PushButton3_Click();
    QCOMPARE(w.dialogs.calls.size(), 1);
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyExtension), QStringLiteral("png"));

    w.dialogs.calls.clear();
    w.dialogs.inputAnswers << QStringLiteral("gif");
    w.dialogs.folderAnswers << QString(); // folder choice cancelled
    w.form->PushButton3_Click();
    QCOMPARE(w.dialogs.calls.size(), 2);
    // The folder choice opens at the last folder saved.
    QCOMPARE(w.dialogs.calls.at(1).extra, QStringLiteral("/earlier"));
    // The extension is saved once answered, even though the folder choice is then cancelled; the
    // last folder stays as it was.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyExtension), QStringLiteral("gif"));
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyLastFolder), QStringLiteral("/earlier"));
    QVERIFY(w.form->jobEntries().isEmpty());
    QCOMPARE(w.form->MousePointer(), 0);
}

void JobListTest::folderImportOfRoot()
{
    // A root folder comes back with its own separator; the entries made from it carry no doubled one.
    const QString root = QDir::rootPath();
    // The root path without its trailing separator, scanned for an extension nothing has, so only
    // the scan's handling of the root is exercised.
    const QStringList found = scanFolderTree(native(root).chopped(1), QStringLiteral("nonexistent-ext-xyz"));
    QVERIFY(found.isEmpty());
    QStringList folders{native(root) + Sep};
    // The subfolders are appended after the root entry; each must be free of a doubled separator
    // once backslashes are collapsed.
    GetSubDirectories2016(folders, false);
    QVERIFY(folders.size() > 1);
    for (qsizetype i = 1; i < folders.size(); ++i)
        QVERIFY2(!CollapseBackslashes(folders.at(i)).contains(QString(2, Sep)), qPrintable(folders.at(i)));
}

void JobListTest::addFilesOneAndMany()
{
    Window w;
    // Three dialogs in turn: one file, two files, then the first file again; a duplicate is listed
    // once more.
    w.dialogs.openAnswers << QStringList{QStringLiteral("/pics/one.jpg")}
                          << QStringList{QStringLiteral("/pics/b.png"), QStringLiteral("/pics/a.gif")}
                          << QStringList{QStringLiteral("/pics/one.jpg")};
    w.form->PushButton1_Click();
    w.form->PushButton1_Click();
    w.form->PushButton1_Click();
    const QString b = native(QStringLiteral("/pics/b.png"));
    const QString a = native(QStringLiteral("/pics/a.gif"));
    // A multi-file answer keeps the order the dialog returned (b before a) and goes through
    // native(); the single answer is compared as given.
    QCOMPARE(w.form->jobEntries(), (QStringList{"/pics/one.jpg", b, a, "/pics/one.jpg"}));
    const test::DialogCall open = w.dialogs.calls.first();
    QCOMPARE(open.kind, QStringLiteral("open"));
    QCOMPARE(open.caption, QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
    QCOMPARE(open.extra, QStringLiteral("All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif "
                                        "*.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)"));
    QVERIFY(w.dialogs.messages().isEmpty());
}

void JobListTest::addFilesRootFolder()
{
    Window w;
    // Files at the root of the drive are listed without a doubled separator.
    w.dialogs.openAnswers << QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
    w.form->PushButton1_Click();
    QCOMPARE(w.form->jobEntries(), (QStringList{native("/a.jpg"), native("/b.jpg")}));
}

void JobListTest::addFilesTooMany()
{
    Window w;
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("/pictures/holiday/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    w.dialogs.openAnswers << many;
    w.form->PushButton1_Click();
    // Too many files at once: nothing is added and one message points to the add-all button.
    QVERIFY(w.form->jobEntries().isEmpty());
    QCOMPARE(w.dialogs.messages().size(), 1);
    QCOMPARE(w.dialogs.messages().first().caption, QStringLiteral("Trimora Picture Margin"));
    QCOMPARE(w.dialogs.messages().first().text,
             QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));

    // Just under the limit is taken whole.
    w.dialogs.calls.clear();
    // 1000 files are taken whole, so the limit lies between 1000 and 3000.
    w.dialogs.openAnswers << many.mid(0, 1000);
    w.form->PushButton1_Click();
    QCOMPARE(w.form->jobEntries().size(), 1000);
    QVERIFY(w.dialogs.messages().isEmpty());
}

void JobListTest::addFilesCancel()
{
    Window w;
    // No open answer queued stands for a cancelled dialog: nothing is added and nothing is
    // reported.
    w.form->PushButton1_Click();
    QVERIFY(w.form->jobEntries().isEmpty());
    QVERIFY(w.dialogs.messages().isEmpty());
}

void JobListTest::removalCommands()
{
    Window w;
    w.add({"a", "b", "c", "d"});
    QTreeWidget *list = w.form->ListView1;

    list->setCurrentItem(list->topLevelItem(1));
    // Shift+Delete removes the current entry ("b") and leaves nothing selected.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(w.form->jobEntries(), (QStringList{"a", "c", "d"}));
    QVERIFY(list->selectedItems().isEmpty());

    QTest::keyClick(list, Qt::Key_Delete); // nothing selected: nothing happens
    QCOMPARE(w.form->jobEntries().size(), 3);

    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(2));
    // A click then a double-click on row 2 removes that entry ("d").
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(2));
    QCOMPARE(w.form->jobEntries(), (QStringList{"a", "c"}));

    QTest::keyClick(list, Qt::Key_A); // other keys do nothing
    QCOMPARE(w.form->jobEntries().size(), 2);

    // Clear List empties the list; a second click on an empty list and Delete on it show no
    // message.
    w.form->PushButton5->click();
    QVERIFY(w.form->jobEntries().isEmpty());
    w.form->PushButton5->click(); // an empty list: nothing to report
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(w.dialogs.messages().isEmpty());
}

void JobListTest::removalRefusedWhileBusy()
{
    Window w;
    w.add({"a", "b"});
    QTreeWidget *list = w.form->ListView1;
    list->setCurrentItem(list->topLevelItem(0));
    // With the pointer at 11 the form counts as busy: Delete, the double-click and Clear List are
    // all refused.
    w.form->setMousePointer(11);
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    w.form->PushButton5->click();
    QCOMPARE(w.form->jobEntries(), (QStringList{"a", "b"}));

    // Once the pointer is back at 0 the same Delete works.
    w.form->setMousePointer(0);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(w.form->jobEntries(), QStringList{"b"});
}

void JobListTest::dropFilesAndFolders()
{
    Window w;
    QTemporaryDir root;
    // Folders are scanned for every file; "~skip.jpg" is left out by the scan's own rule.
    makeTree(root.path(), {"loose.txt", "one/a.jpg", "one/~skip.jpg", "one/deep/b.png", "two/c.gif"});
    const QString loose = native(root.filePath("loose.txt"));
    w.add({loose}); // already listed: dropped again all the same
    w.dialogs.calls.clear();

    auto *data = filesData({root.filePath("one"), loose, root.filePath("two")});
    QVERIFY(sendDragEnter(w.viewport(), data));
    sendDrop(w.viewport(), data);
    delete data;
    // Dropped items are expanded in drop order: folder one's files, the loose file (a second
    // time), then folder two's file.
    QCOMPARE(w.form->jobEntries(),
             (QStringList{loose, native(root.filePath("one/a.jpg")), native(root.filePath("one/deep/b.png")), loose,
                          native(root.filePath("two/c.gif"))}));
    // A drop saves nothing and shows nothing.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyExtension, QStringLiteral("none")), QStringLiteral("none"));
    QVERIFY(w.dialogs.calls.isEmpty());
    QCOMPARE(w.form->MousePointer(), 0);
}

void JobListTest::namedFolderThatIsALink_data()
{
    QTest::addColumn<bool>("byDrop");
    QTest::newRow("folder import") << false;
    QTest::newRow("drop") << true;
}

void JobListTest::namedFolderThatIsALink()
{
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links to folders are made differently on Windows");
#else
    QFETCH(bool, byDrop);
    Window w;
    QTemporaryDir root;
    makeTree(root.path(), {"photos/a.jpg", "photos/sub/b.jpg", "photos/sub/deeper/c.jpg", "elsewhere/x.jpg"});
    // The folder the user names is a link: everything below it is taken. A link met below it still is not.
    const QString link = root.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("photos")), link));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(QStringLiteral("photos/sub/more"))));
    if (byDrop) {
        auto *data = filesData({link});
        QVERIFY(sendDragEnter(w.viewport(), data));
        sendDrop(w.viewport(), data);
        delete data;
    } else {
        w.dialogs.inputAnswers << QStringLiteral("*");
        w.dialogs.folderAnswers << native(link);
        w.form->PushButton3_Click();
    }
    // Entries are relative to the link, not to photos, because the scan keeps the path it was
    // given.
    QCOMPARE(relative(link, w.form->jobEntries()), (QStringList{"a.jpg", "sub/b.jpg", "sub/deeper/c.jpg"}));
#endif
}

void JobListTest::dropRefusesNonFiles()
{
    Window w;
    auto *text = new QMimeData;
    text->setText(QStringLiteral("/not/a/file/list.jpg"));
    // Plain text is refused at drag-enter; the drop is sent anyway to show that the drop alone
    // adds nothing.
    QVERIFY(!sendDragEnter(w.viewport(), text));
    sendDrop(w.viewport(), text);
    delete text;

    auto *web = new QMimeData;
    // A web address is not a local file and is refused too.
    web->setUrls({QUrl(QStringLiteral("https://example.com/picture.jpg"))});
    QVERIFY(!sendDragEnter(w.viewport(), web));
    sendDrop(w.viewport(), web);
    delete web;
    QVERIFY(w.form->jobEntries().isEmpty());
}

void JobListTest::dropSkipsVanishedPath()
{
    Window w;
    QTemporaryDir root;
    makeTree(root.path(), {"here.jpg"});
    // A missing file and a missing folder are passed over silently; only the existing file is
    // listed.
    auto *data =
        filesData({root.filePath("vanished.jpg"), root.filePath("vanished-folder"), root.filePath("here.jpg")});
    QVERIFY(sendDragEnter(w.viewport(), data));
    sendDrop(w.viewport(), data);
    delete data;
    QCOMPARE(w.form->jobEntries(), QStringList{native(root.filePath("here.jpg"))});
}

void JobListTest::reorderByDragging()
{
    Window w;
    w.add({"a.bmp", "b.bmp", "c.bmp"});
    // The click chooses the entry to drag; the press then starts the drag on it.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    // Each move over another row exchanges the dragged entry with that row, and the selection
    // follows the dragged entry.
    moveWithButton(w.viewport(), w.centreOf(1));
    QCOMPARE(w.form->jobEntries(), (QStringList{"b.bmp", "a.bmp", "c.bmp"}));
    QCOMPARE(w.form->ListView1->selectedItems().value(0)->text(0), QStringLiteral("a.bmp"));
    moveWithButton(w.viewport(), w.centreOf(2));
    QCOMPARE(w.form->jobEntries(), (QStringList{"b.bmp", "c.bmp", "a.bmp"}));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(2));
    // Moving without a held button exchanges nothing.
    QMouseEvent plain(QEvent::MouseMove, QPointF(w.centreOf(0)), QPointF(0, 330), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.viewport(), &plain);
    QCOMPARE(w.form->jobEntries(), (QStringList{"b.bmp", "c.bmp", "a.bmp"}));
}

void JobListTest::reorderEdgeCases()
{
    Window w;
    w.add({"a.bmp", "same.bmp", "same.bmp"});
    // No entry clicked yet: nothing moves.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, -5), QPointF(-5, -5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.form->ListView1->viewport(), &press);
    moveWithButton(w.viewport(), w.centreOf(1));
    QCOMPARE(w.form->jobEntries(), (QStringList{"a.bmp", "same.bmp", "same.bmp"}));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton);

    // Entries with equal texts are never exchanged; the empty area below the list changes nothing.
    QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(1));
    moveWithButton(w.viewport(), w.centreOf(2));
    moveWithButton(w.viewport(), QPoint(10, w.viewport()->height() - 2));
    QCOMPARE(w.form->jobEntries(), (QStringList{"a.bmp", "same.bmp", "same.bmp"}));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton);
}

void JobListTest::reorderAfterRemoval()
{
    Window w;
    // Row 0 is clicked, then the list is cleared and refilled; the remembered drag must not carry
    // over to the new entries.
    w.add({"a.bmp", "b.bmp"});
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    w.form->PushButton5->click();
    w.add({"x.bmp", "y.bmp"});
    // The dragged entry left with "Clear List": it counts as none until the next click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, -5), QPointF(-5, -5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.viewport(), &press);
    moveWithButton(w.viewport(), w.centreOf(1));
    QCOMPARE(w.form->jobEntries(), (QStringList{"x.bmp", "y.bmp"}));
}

void JobListTest::listPointerFollowsClicks()
{
    Window w;
    w.add({"a.bmp"});
    QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    // While the button is down the list's pointer value is 99, and it goes back to 1 on release.
    QCOMPARE(w.form->listMousePointer(), 99);
    QCOMPARE(w.viewport()->cursor().shape(), Qt::DragMoveCursor); // no drag.ico: the stock drag pointer
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    QCOMPARE(w.form->listMousePointer(), 1);
    QCOMPARE(w.viewport()->cursor().shape(), Qt::ArrowCursor);

    // drag.ico is read at every click.
    QVERIFY(QFile::copy(QStringLiteral(TRIMORA_RESOURCE_DIR "/drag.ico"), w.program.filePath("drag.ico")));
    QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
    QCOMPARE(w.viewport()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(0));
}

void JobListTest::reorderScrollsNearScreenEdges_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<int>("towards"); // -1: the entry above the hit one comes into view; +1: below; 0: none
    // Global Y below 305 scrolls up and 365 or more scrolls down; 305 to 364 leaves the scroll
    // position alone.
    QTest::newRow("above 305 scrolls up") << 304 << -1;
    QTest::newRow("305 stays") << 305 << 0;
    QTest::newRow("364 stays") << 364 << 0;
    QTest::newRow("365 scrolls down") << 365 << 1;
}

void JobListTest::reorderScrollsNearScreenEdges()
{
    QFETCH(int, screenY);
    QFETCH(int, towards);
    Window w;
    QStringList entries;
    // Sixty zero-padded entries, more than the view shows, so it can scroll both ways.
    for (int i = 0; i < 60; ++i)
        entries << QStringLiteral("entry%1.bmp").arg(i, 2, 10, QLatin1Char('0'));
    w.add(entries);
    QTreeWidget *list = w.form->ListView1;
    // Row 30 is put at the top so there are rows both above and below the visible part.
    list->scrollToItem(list->topLevelItem(30), QAbstractItemView::PositionAtTop);
    const int top = list->indexOfTopLevelItem(list->itemAt(QPoint(5, 2)));
    // Rows found just inside the top and bottom edges; the bottom one may be only partly visible.
    const int bottom = list->indexOfTopLevelItem(list->itemAt(QPoint(5, w.viewport()->height() - 2)));
    QVERIFY(top > 0 && bottom + 1 < 60);
    // Drag from the second visible entry onto the first (scrolling up), or onto the last fully visible one
    // (scrolling down).
    const int from = towards < 0 ? top + 1 : bottom - 2;
    const int to = towards < 0 ? top : bottom - 1;
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(from));
    const int scrollBefore = list->verticalScrollBar()->value();
    QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centreOf(from));
    moveWithButton(w.viewport(), w.centreOf(to), screenY);
    // The exchange happens whether or not the list scrolls; only the scroll position depends on
    // screenY.
    QCOMPARE(list->topLevelItem(to)->text(0), entries.at(from));
    const int scrollAfter = list->verticalScrollBar()->value();
    if (towards == 0)
        QCOMPARE(scrollAfter, scrollBefore);
    else if (towards < 0)
        QVERIFY(scrollAfter < scrollBefore);
    else
        QVERIFY(scrollAfter > scrollBefore);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton);
}

void JobListTest::browseForFolder_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    // Cancelling gives an empty path; a trailing separator is dropped, but the root keeps its own.
    QTest::newRow("cancel") << QString() << QString();
    QTest::newRow("folder") << native("/home/ana/Out") << native("/home/ana/Out");
    QTest::newRow("trailing separator dropped") << native("/home/ana/Out/") << native("/home/ana/Out");
    QTest::newRow("root keeps its own") << native(QDir::rootPath()) << native(QDir::rootPath());
}

void JobListTest::browseForFolder()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    test::FakeDialogs dialogs;
    dialogs.folderAnswers << answer;
    QCOMPARE(BrowseForFolder(dialogs, nullptr, QStringLiteral("Please select folder:"), QStringLiteral("/start")),
             expected);
    // The start folder is handed to the dialog, and the prompt becomes its text.
    QCOMPARE(dialogs.calls.first().extra, QStringLiteral("/start"));
    QCOMPARE(dialogs.calls.first().text, QStringLiteral("Please select folder:"));
}

// The job-list tests need a full application because they show widgets.
QTEST_MAIN(JobListTest)
#include "tst_joblist.moc"
