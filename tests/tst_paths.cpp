/*
 * Checks the string helpers for paths against a table of examples, each run with both '\' and '/'
 * as the separator, and checks file and folder existence against a temporary folder. On Unix the
 * desktop-folder test points HOME and XDG_CONFIG_HOME at a temporary home and restores them right
 * after the call, before any comparison can return early. The remaining slots cover how a long
 * application title is cut down to a short one, the exception thrown when it cannot be cut, and
 * that looking text up in a list is exact.
 */
#include "util/Paths.h"
#include "util/TrimoraError.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace trimora;

class PathsTest : public QObject
{
    Q_OBJECT
private slots:
    void examples_data();
    void examples();
    void longTextsHaveNoLimit();
    void existenceTests();
    void desktopFolderEndsWithSeparator_data();
    void desktopFolderEndsWithSeparator();
    void shortTitle_data();
    void shortTitle();
    void shortTitleWithoutSpaceFails();
    void listContainsIsExact();
};

// The examples are written with '\'; each runs once with '\' and once with '/' as the separator.
void PathsTest::examples_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("windowsResult");
    QTest::addColumn<QString>("posixResult");

    // A null posix entry means the POSIX result equals the Windows one. The rows fix the extension
    // rules: only the text after the last dot counts ("archive.tar.gz" gives "gz"), a name without
    // a dot or starting with its only dot is returned whole, and a trailing dot gives an empty
    // extension.
    const struct
    {
        const char *call, *input, *result, *posix;
    } rows[] = {
        {"GetExtension", "archive.tar.gz", "gz", nullptr},
        {"GetExtension", "photo.JPG", "JPG", nullptr},
        {"GetExtension", "README", "README", nullptr},
        {"GetExtension", ".hidden", ".hidden", nullptr},
        {"GetExtension", "name.", "", nullptr},
        {"GetExtension", "", "", nullptr},
        {"StripExtension", "a.b.c", "a.b", nullptr},
        {"StripExtension", ".x", ".x", nullptr},
        {"StripExtension", "C:\\a.b\\name", "C:\\a", nullptr},
        {"StripExtension", "", "", nullptr},
        {"GetFileName", "C:\\dir\\", "", nullptr},
        {"GetFileName", "file.bmp", "file.bmp", nullptr},
        {"GetFileName", "C:\\dir\\photo.jpg", "photo.jpg", nullptr},
        {"CollapseBackslashes", "C:\\\\pics\\\\a.bmp", "C:\\pics\\a.bmp", nullptr},
        {"CollapseBackslashes", "C:\\pics\\\\\\a.bmp", "C:\\pics\\\\a.bmp", nullptr},
        // A leading run is a network path on Windows; a POSIX path keeps a single root separator.
        {"CollapseBackslashes", "\\\\server\\\\share\\a.bmp", "\\\\server\\share\\a.bmp", "\\server\\share\\a.bmp"},
        {"CollapseBackslashes", "\\\\\\server\\a", "\\\\server\\a", "\\server\\a"},
        {"CollapseBackslashes", "\\pics\\a.bmp", "\\\\pics\\a.bmp", "\\pics\\a.bmp"},
        {"CollapseBackslashes", "\\", "\\\\", "\\"},
        {"CollapseBackslashes", "", "", nullptr},
    };
    for (const auto &row : rows) {
        const QString result = QString::fromUtf8(row.result);
        const QString posix = row.posix ? QString::fromUtf8(row.posix) : result;
        // Row names are built printf-style from the call and the input, as in
        // "GetExtension(photo.JPG)", which keeps them distinct across calls.
        QTest::addRow("%s(%s)", row.call, row.input)
            << QString::fromUtf8(row.call) << QString::fromUtf8(row.input) << result << posix;
    }
}

void PathsTest::examples()
{
    QFETCH(QString, call);
    QFETCH(QString, input);
    QFETCH(QString, windowsResult);
    QFETCH(QString, posixResult);

    // The input and the expectation are rewritten by the same lambda. On the '/' pass the network
    // row therefore reads "//server//share/a.bmp" and must give "/server/share/a.bmp", taken from
    // the POSIX column.
    for (const QChar separator : {QChar(u'\\'), QChar(u'/')}) {
        const auto native = [separator](QString text) { return text.replace(u'\\', separator); };
        const QString in = native(input);
        const QString expected = native(separator == u'\\' ? windowsResult : posixResult);
        QString actual;
        if (call == u"GetExtension")
            actual = GetExtension(in);
        else if (call == u"StripExtension")
            actual = StripExtension(in);
        else if (call == u"GetFileName")
            actual = GetFileName(in, separator);
        else
            actual = CollapseBackslashes(in, separator);
        // QCOMPARE returns from the slot on a mismatch, so a failing '\' pass leaves the '/' pass
        // unrun.
        QCOMPARE(actual, expected);
    }
}

void PathsTest::longTextsHaveNoLimit()
{
    // A name of 40005 characters: the extension after its only dot must still be found, and the
    // 40000-character stem kept whole.
    const QString longName = QString(40000, u'a') + QStringLiteral(".jpeg");
    QCOMPARE(GetExtension(longName), QStringLiteral("jpeg"));
    QCOMPARE(StripExtension(longName), QString(40000, u'a'));
}

void PathsTest::existenceTests()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bmp"));
    // The temporary QFile creates an empty file and closes it when it is destroyed at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);

    QVERIFY(FileExists(file));
    QVERIFY(FileExists(dir.path())); // a folder exists too
    QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing.bmp"))));
    // An empty path counts as neither a file nor a folder.
    QVERIFY(!FileExists(QString()));
    QVERIFY(IsFolder(dir.path()));
    QVERIFY(!IsFolder(file));
    QVERIFY(!IsFolder(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!IsFolder(QString()));
}

void PathsTest::desktopFolderEndsWithSeparator_data()
{
    QTest::addColumn<bool>("hasDesktop");
    QTest::newRow("home with a Desktop folder") << true;
    QTest::newRow("home without one") << false; // the first run would fail on "Folder does not exist"
}

void PathsTest::desktopFolderEndsWithSeparator()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, hasDesktop);
    QTemporaryDir home;
    // The old values are saved so they can be restored straight after GetDesktopFolder, before any
    // check that might return early.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Points the config home inside the temporary home, so settings under the real user's config
    // home cannot redirect the desktop.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    if (hasDesktop)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    const QString desktop = GetDesktopFolder();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    // With no Desktop folder the home folder itself is expected; either way the path ends in '/'.
    QCOMPARE(desktop, hasDesktop ? home.filePath(QStringLiteral("Desktop")) + u'/' : home.path() + u'/');
    QVERIFY(IsFolder(desktop));
#else
    const QString desktop = GetDesktopFolder();
    QVERIFY(desktop.endsWith(nativeSeparator()));
    QVERIFY(IsFolder(desktop));
#endif
}

void PathsTest::shortTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // The 30-character first title is already under 40, yet it still loses a word. The long row is
    // 50 characters: dropping "Iota" leaves 45 and dropping "Theta" leaves 39, which stops the
    // cutting.
    QTest::newRow("product") << QStringLiteral("Trimora Picture Margin Trimmer")
                             << QStringLiteral("Trimora Picture Margin");
    QTest::newRow("short title still loses its last word") << QStringLiteral("Two words") << QStringLiteral("Two");
    QTest::newRow("cut until 40 or fewer") << QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota")
                                           << QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta");
}

void PathsTest::shortTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(shortAppTitle(title), expected);
}

void PathsTest::shortTitleWithoutSpaceFails()
{
    // A title with no space to cut at throws TrimoraError instead of returning.
    QVERIFY_THROWS_EXCEPTION(TrimoraError, shortAppTitle(QStringLiteral("Trimora")));
}

void PathsTest::listContainsIsExact()
{
    // Matching is case-sensitive, and an empty list holds nothing.
    const QStringList entries{QStringLiteral("c:\\a.bmp")};
    QVERIFY(!ListContainsText(entries, QStringLiteral("C:\\A.BMP")));
    QVERIFY(ListContainsText(entries, QStringLiteral("c:\\a.bmp")));
    QVERIFY(!ListContainsText({}, QStringLiteral("c:\\a.bmp")));
}

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
