#include "TestSupport.h"
#include "imageio/PictureReader.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#ifndef Q_OS_WIN
#include <csignal>
#endif

using namespace trimora;

namespace {

struct Result
{
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

Result runCli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH), args);
    process.waitForFinished(120000);
    Result result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.err = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

QString picture(const QString &path, QSize size, QRect content, const char *format = "png",
                QRgb background = 0xFFFFFFFF)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::pictureWithContent(size, content, background, 0xFF446688).save(path, format);
    return QDir::toNativeSeparators(path);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT
private slots:
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void trimsPicturesAndFolders();
    void colourOption_data();
    void colourOption();
    void failuresGiveExitOne();
    void sameResultNameFirstWins();
    void quietPrintsNoSummary();
    void manyPicturesInParallel();
    void interruptLeavesNoPartialFile();
    void outputFolderVanishing();
};

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"a.png"};
    QTest::newRow("missing output folder") << QStringList{"--output", "/no/such/folder", "a.png"};
    QTest::newRow("unknown option") << QStringList{"--output", "/", "--frobnicate", "a.png"};
    QTest::newRow("bad colour") << QStringList{"--output", "/", "--color", "notacolour", "a.png"};
    QTest::newRow("bad jobs") << QStringList{"--output", "/", "--jobs", "0", "a.png"};
    QTest::newRow("no pictures") << QStringList{"--output", "/"};
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, args);
    const Result result = runCli(args);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(!result.err.isEmpty());
}

void CliTest::helpAndVersion()
{
    const Result help = runCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.join(u'\n').contains(QStringLiteral("--output DIR")));
    const Result version = runCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.value(0).startsWith(QStringLiteral("trimora-cli ")));
}

void CliTest::trimsPicturesAndFolders()
{
    QTemporaryDir in, out;
    const QString single = picture(in.filePath("single.png"), {40, 30}, {5, 6, 7, 8});
    picture(in.filePath("tree/a.bmp"), {20, 20}, {1, 1, 2, 2}, "bmp");
    picture(in.filePath("tree/deep/b.jpg"), {64, 64}, {16, 16, 32, 32}, "jpeg");
    picture(in.filePath("tree/~skip.png"), {20, 20}, {1, 1, 2, 2});
    picture(in.filePath("tree/.hidden.png"), {20, 20}, {1, 1, 2, 2});
    test::writeFile(in.filePath("tree/notes.txt"), "not a picture");

    const Result result = runCli({QStringLiteral("--output"), out.path(), single, in.filePath("tree")});
    QCOMPARE(result.exitCode, 0); // a non-picture met in a folder is reported, not a failure
    QCOMPARE(filesIn(out.path()), (QStringList{"a.bmp", "b.jpg", "single.png"}));
    QCOMPARE(result.out.size(), 3);
    QVERIFY(result.out.contains(single + QStringLiteral(" -> ") + QDir::toNativeSeparators(out.filePath("single.png"))
                                + QStringLiteral(" 7x8")));
    QVERIFY(result.err.join(u'\n').contains(QStringLiteral("notes.txt: skipped, not a picture")));
    QVERIFY(result.err.last().startsWith(QStringLiteral("3 written, 0 failed, 1 skipped")));
    QCOMPARE(readPicture(out.filePath("a.bmp")).image.size(), QSize(2, 2));
}

void CliTest::colourOption_data()
{
    QTest::addColumn<QString>("colour");
    QTest::newRow("#RRGGBB") << "#000000";
    QTest::newRow("RRGGBB") << "000000";
    QTest::newRow("name") << "black";
}

void CliTest::colourOption()
{
    QFETCH(QString, colour);
    QTemporaryDir in, out;
    const QString source = picture(in.filePath("dark.png"), {30, 20}, {3, 4, 5, 6}, "png", 0xFF000000);
    const Result result = runCli({QStringLiteral("--color"), colour, QStringLiteral("--output"), out.path(), source});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.value(0).endsWith(QStringLiteral(" 5x6")));
}

void CliTest::failuresGiveExitOne()
{
    QTemporaryDir in, out;
    const QString good = picture(in.filePath("good.png"), {20, 20}, {2, 2, 3, 3});
    const QString bad = test::writeFile(in.filePath("bad.jpg"), "text, not a JPEG");
    const Result result = runCli({QStringLiteral("--output"), out.path(), good, bad, in.filePath("missing.png")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out.size(), 1);
    const QString errors = result.err.join(u'\n');
    QVERIFY(errors.contains(QDir::toNativeSeparators(bad) + QStringLiteral(": ")));
    QVERIFY(errors.contains(QStringLiteral("missing.png: no such file or folder")));
    QVERIFY(result.err.last().startsWith(QStringLiteral("1 written, 2 failed")));
    QCOMPARE(filesIn(out.path()), QStringList{"good.png"});

    // A second run replaces nothing.
    const Result again = runCli({QStringLiteral("--output"), out.path(), good});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.first().contains(QStringLiteral("already exists")));
}

void CliTest::sameResultNameFirstWins()
{
    QTemporaryDir in, out;
    const QString first = picture(in.filePath("one/same.png"), {20, 20}, {1, 1, 4, 4});
    const QString second = picture(in.filePath("two/same.png"), {20, 20}, {1, 1, 9, 9});
    const Result result =
        runCli({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--output"), out.path(), first, second});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readPicture(out.filePath("same.png")).image.size(), QSize(4, 4));
    QVERIFY(result.err.first().startsWith(second + QStringLiteral(": ")));
}

void CliTest::quietPrintsNoSummary()
{
    QTemporaryDir in, out;
    const QString source = picture(in.filePath("q.png"), {20, 20}, {2, 2, 3, 3});
    const Result result = runCli({QStringLiteral("--quiet"), QStringLiteral("--output"), out.path(), source});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.err.isEmpty());
    QCOMPARE(result.out.size(), 1);
}

void CliTest::manyPicturesInParallel()
{
    QTemporaryDir in, out;
    for (int i = 0; i < 24; ++i)
        picture(in.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))), {50, 40},
                {i, 1, 10, 5 + i % 7});
    const Result result =
        runCli({QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--output"), out.path(), in.path()});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.size(), 24);
    QCOMPARE(filesIn(out.path()).size(), 24);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(readPicture(out.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')))).image.size(),
                 QSize(10, 5 + i % 7));
}

void CliTest::interruptLeavesNoPartialFile()
{
#ifdef Q_OS_WIN
    QSKIP("Sending Ctrl-C to a child is a console matter on Windows");
#else
    QTemporaryDir in, out;
    for (int i = 0; i < 40; ++i)
        picture(in.filePath(QStringLiteral("big%1.png").arg(i)), {1500, 1200}, {100, 100, 1200, 900});
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH),
                  {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--output"), out.path(), in.path()});
    QVERIFY(process.waitForStarted());
    // Interrupt once the first results are out.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || filesIn(out.path()).size() >= 2, 60000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    if (filesIn(out.path()).size() < 40)
        QCOMPARE(process.exitCode(), 130);
    for (const QString &name : filesIn(out.path())) {
        QVERIFY2(name.startsWith(QStringLiteral("big")) && name.endsWith(QStringLiteral(".png")), qPrintable(name));
        QCOMPARE(readPicture(out.filePath(name)).image.size(), QSize(1200, 900));
    }
#endif
}

void CliTest::outputFolderVanishing()
{
    QTemporaryDir in, base;
    const QString out = base.filePath(QStringLiteral("results"));
    QDir().mkpath(out);
    for (int i = 0; i < 30; ++i)
        picture(in.filePath(QStringLiteral("v%1.png").arg(i, 2, 10, QLatin1Char('0'))), {1200, 1000},
                {50, 50, 900, 800});
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH),
                  {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--output"), out, in.path()});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || filesIn(out).size() >= 1, 60000);
    QVERIFY(QDir(out).removeRecursively());
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (!errors.contains(QStringLiteral("30 written"))) {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(errors.contains(QStringLiteral("no longer exists")));
    }
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
