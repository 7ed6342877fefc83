// trimora-cli in pipelines: lists of paths from a file or standard input, the JSON report, dry runs, resumed
// runs and shards.
#include "TestSupport.h"
#include "imageio/PictureReader.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace trimora;

namespace {

using Result = test::CliResult;
using test::runCli;

// The report's lines, by source.
QHash<QString, QJsonObject> reportBySource(const QByteArray &report)
{
    // Keys each report line by its "source" field, so size() counts distinct sources rather than
    // lines, and a later line for the same source replaces an earlier one. Empty lines are
    // skipped, including the one that follows the final newline. A line that fails to parse
    // becomes an empty object, filed under an empty source.
    QHash<QString, QJsonObject> lines;
    for (const QByteArray &line : report.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        lines.insert(object.value(QStringLiteral("source")).toString(), object);
    }
    return lines;
}

using test::filesIn;

} // namespace

// Each private slot is one Qt Test case. A slot that has a _data twin runs once for each row the
// twin adds, and reads that row's values with QFETCH.
class PipelineTest : public QObject
{
    Q_OBJECT
private slots:
    void listsWithOddNames_data();
    void listsWithOddNames();
    void reportFieldsMatchTheFiles();
    void dryRunWritesNothing();
    void skipExistingResumes();
    void shardsAreDisjointAndCoverTheList();
    void lineListHoldingNulIsRefused();
    void everyPathGetsOneLine_data();
    void everyPathGetsOneLine();
    void shardsKeepNameSharersTogether();
    void outputFolderInsideTheTree();
    void brokenAndLoopingLinks();
    void namesNotUtf8_data();
    void namesNotUtf8();
};

void PipelineTest::listsWithOddNames_data()
{
    // The "nul" column chooses NUL-terminated or newline-terminated list entries, and with that
    // whether -0 is passed.
    QTest::addColumn<bool>("nul");
    QTest::newRow("one per line") << false;
    QTest::newRow("NUL-separated") << true;
}

void PipelineTest::listsWithOddNames()
{
    QFETCH(bool, nul);
    QTemporaryDir in, out;
    QStringList names{QStringLiteral("with space.png"), QStringLiteral("ünïcode.png"), QStringLiteral("plain.png")};
    if (nul)
        names << QStringLiteral("new\nline.png"); // only a NUL-separated list can name it
    QByteArray list;
    for (const QString &name : names) {
        // Every picture is 30 by 20 with content at {5, 5, 10, 6}. This test only checks that a
        // result is written, not its size.
        test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(in.filePath(name), "png");
        // Each path is encoded with the platform's file-name encoding and followed by the
        // separator, so the list also ends in one.
        list += QFile::encodeName(in.filePath(name)) + (nul ? '\0' : '\n');
    }
#ifdef Q_OS_LINUX
    // A name that is not UTF-8: reported as one that cannot be opened; the others go on.
    const QByteArray latin1Name = QFile::encodeName(in.path()) + "/caf\xe9.png";
    // The picture is saved under an ordinary name and then renamed with the POSIX call to the raw
    // byte path, because Qt cannot create that name itself.
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(in.filePath(QStringLiteral("latin1.png")), "png");
    QVERIFY(::rename(QFile::encodeName(in.filePath(QStringLiteral("latin1.png"))).constData(), latin1Name.constData())
            == 0);
    // The guard is declared after the temporary folders, so it is destroyed first: the raw-named
    // file is removed before those folders are cleaned up, even when a QCOMPARE returns early.
    const auto removeIt = qScopeGuard([&latin1Name] { ::unlink(latin1Name.constData()); }); // Qt cannot name it
    list += latin1Name + (nul ? '\0' : '\n');
#endif
    // "--files-from -" reads the list from standard input, which receives the second runCli
    // argument. "--report -" writes one JSON line per path to standard output, and that output is
    // what reportBySource parses.
    QStringList args{QStringLiteral("--output"),     out.path(),
                     QStringLiteral("--files-from"), QStringLiteral("-"),
                     QStringLiteral("--report"),     QStringLiteral("-")};
    if (nul)
        args << QStringLiteral("-0");
    const Result result = runCli(args, list);
    // Only the decodable names are expected as results, so on Linux the odd name must produce no
    // file. The list is sorted because QCOMPARE on lists depends on order.
    QStringList expected;
    for (const QString &name : names)
        expected << name;
    expected.sort();
    // Results keep the source's file name and are written directly in the output folder.
    QCOMPARE(filesIn(out.path()), expected);
    const QHash<QString, QJsonObject> report = reportBySource(result.outBytes);
    // Report sources use native separators, so every key is built through toNativeSeparators.
    for (const QString &name : names)
        QCOMPARE(report.value(QDir::toNativeSeparators(in.filePath(name))).value("verdict").toString(),
                 QStringLiteral("written"));
#ifdef Q_OS_LINUX
    // Exit status 1 goes with at least one failed path among successes. Other cases here give 0
    // when all is done, 2 for a refused list and 3 when existing results are kept without
    // --skip-existing.
    QCOMPARE(result.exitCode, 1);
    // The report writes the undecodable byte as a backslash escape in hex text, so the key is
    // built from that text instead of the raw byte.
    const QJsonObject odd = report.value(QDir::toNativeSeparators(in.path()) + QStringLiteral("/caf\\xE9.png"));
    QCOMPARE(odd.value("verdict").toString(), QStringLiteral("read-failed"));
    QVERIFY(odd.value("message").toString().contains(QStringLiteral("not valid UTF-8")));
    // One line per given path, the undecodable one included, so the count is the names plus one.
    QCOMPARE(report.size(), names.size() + 1);
#else
    QCOMPARE(result.exitCode, 0);
#endif
}

void PipelineTest::reportFieldsMatchTheFiles()
{
    QTemporaryDir in, out;
    const QString trimmed = in.filePath(QStringLiteral("trimmed.png"));
    // Trimming a 40 by 30 picture whose content lies at {4, 6, 12, 9} keeps exactly that
    // rectangle: the result is 12 by 9 and "kept" reports x 4, y 6.
    test::pictureWithContent({40, 30}, {4, 6, 12, 9}).save(trimmed, "png");
    const QString blank = in.filePath(QStringLiteral("blank.png"));
    // An empty content rectangle gives a picture that is all background, which the report marks
    // all_blank.
    test::pictureWithContent({16, 16}, {}).save(blank, "png");
    // A non-picture found in a scanned folder is passed over rather than failed, which is why the
    // exit status stays 0.
    const QString text = test::writeFile(in.filePath(QStringLiteral("notes.txt")), "no picture");
    const QString reportFile = out.filePath(QStringLiteral("report.jsonl"));
    QDir(out.path()).mkdir(QStringLiteral("results"));
    // The input folder is given as a plain argument and is scanned for files. The report file
    // lives in out, so it is not one of the three sources.
    const Result result = runCli({QStringLiteral("--output"), out.filePath(QStringLiteral("results")),
                                  QStringLiteral("--report"), reportFile, in.path()});
    QCOMPARE(result.exitCode, 0);
    QFile file(reportFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QHash<QString, QJsonObject> report = reportBySource(file.readAll());
    QCOMPARE(report.size(), 3);

    const QJsonObject t = report.value(QDir::toNativeSeparators(trimmed));
    const QString resultPath = t.value("result").toString();
    QCOMPARE(resultPath, QDir::toNativeSeparators(out.filePath(QStringLiteral("results/trimmed.png"))));
    // Reading the written file back checks the real picture, not just the numbers in the report.
    QCOMPARE(readPicture(resultPath).image.size(), QSize(12, 9));
    QCOMPARE(t.value("verdict").toString(), QStringLiteral("written"));
    QCOMPARE(t.value("source_width").toInt(), 40);
    QCOMPARE(t.value("source_height").toInt(), 30);
    QCOMPARE(t.value("result_width").toInt(), 12);
    QCOMPARE(t.value("result_height").toInt(), 9);
    const QJsonObject kept = t.value("kept").toObject();
    QCOMPARE(QRect(kept.value("x").toInt(), kept.value("y").toInt(), kept.value("width").toInt(),
                   kept.value("height").toInt()),
             QRect(4, 6, 12, 9));
    QCOMPARE(t.value("frames").toInt(), 1);
    QCOMPARE(t.value("message").toString(), QString());
    // Time taken varies between runs, so only its sign is checked.
    QVERIFY(t.value("seconds").toDouble() >= 0);

    QCOMPARE(report.value(QDir::toNativeSeparators(blank)).value("all_blank").toBool(), true);
    const QJsonObject n = report.value(QDir::toNativeSeparators(text));
    QCOMPARE(n.value("verdict").toString(), QStringLiteral("not-a-picture"));
    QCOMPARE(n.value("passed_over").toBool(), true);
    // isNull holds only for an explicit JSON null, not for a missing key, so "result" must be
    // present and null.
    QVERIFY(n.value("result").isNull());
}

void PipelineTest::dryRunWritesNothing()
{
    QTemporaryDir in, out;
    test::pictureWithContent({40, 30}, {4, 6, 12, 9}).save(in.filePath(QStringLiteral("a.png")), "png");
    test::pictureWithContent({40, 30}, {1, 1, 2, 2}).save(in.filePath(QStringLiteral("b.png")), "png");
    const Result result = runCli({QStringLiteral("--dry-run"), QStringLiteral("--report"), QStringLiteral("-"),
                                  QStringLiteral("--output"), out.path(), in.path()});
    QCOMPARE(result.exitCode, 0);
    // A dry run creates no files in the output folder.
    QVERIFY(filesIn(out.path()).isEmpty());
    const QHash<QString, QJsonObject> report = reportBySource(result.outBytes);
    const QJsonObject a = report.value(QDir::toNativeSeparators(in.filePath(QStringLiteral("a.png"))));
    // "planned" replaces "written", yet the size is still worked out: 12 comes from a.png's
    // content width.
    QCOMPARE(a.value("verdict").toString(), QStringLiteral("planned"));
    QCOMPARE(a.value("result_width").toInt(), 12);
    QCOMPARE(report.size(), 2);
}

void PipelineTest::skipExistingResumes()
{
    QTemporaryDir in, out;
    QByteArray list;
    for (int i = 0; i < 6; ++i) {
        const QString path = in.filePath(QStringLiteral("p%1.png").arg(i));
        // Picture i trims to a 10 by 10 square starting at (i, i), so every source has its own
        // result.
        test::pictureWithContent({30, 30}, {i, i, 10, 10}).save(path, "png");
        list += QFile::encodeName(path) + '\n';
    }
    // Half of it done by an earlier run that was interrupted.
    const QStringList firstHalf{in.filePath("p0.png"), in.filePath("p1.png"), in.filePath("p2.png")};
    // Only p0 to p2 are processed, as if an interrupted run had done the first half.
    QCOMPARE(runCli(QStringList{QStringLiteral("--output"), out.path()} + firstHalf).exitCode, 0);
    // p0's modification time is kept so the resumed run can be shown not to rewrite it.
    const QDateTime before = QFileInfo(out.filePath(QStringLiteral("p0.png"))).lastModified();

    // Without --skip-existing, results already there are kept, and the exit status says so.
    QCOMPARE(runCli({QStringLiteral("--output"), out.path(), in.filePath("p0.png")}).exitCode, 3);

    const QStringList resume{QStringLiteral("--skip-existing"),
                             QStringLiteral("--output"),
                             out.path(),
                             QStringLiteral("--files-from"),
                             QStringLiteral("-"),
                             QStringLiteral("--report"),
                             QStringLiteral("-")};
    Result result = runCli(resume, list);
    QCOMPARE(result.exitCode, 0);
    // Three results from the first run plus three new ones make six.
    QCOMPARE(filesIn(out.path()).size(), 6);
    QHash<QString, QJsonObject> report = reportBySource(result.outBytes);
    // p1 was already done, so it is "kept"; p4 was not, so it is "written".
    QCOMPARE(report.value(QDir::toNativeSeparators(in.filePath("p1.png"))).value("verdict").toString(),
             QStringLiteral("kept"));
    QCOMPARE(report.value(QDir::toNativeSeparators(in.filePath("p4.png"))).value("verdict").toString(),
             QStringLiteral("written"));
    QCOMPARE(QFileInfo(out.filePath(QStringLiteral("p0.png"))).lastModified(), before);

    // Run again: nothing left to do, nothing written, success.
    result = runCli(resume, list);
    QCOMPARE(result.exitCode, 0);
    report = reportBySource(result.outBytes);
    // A second resume finds all six done, and kept results under --skip-existing still exit with
    // 0, unlike the run that gave 3.
    QCOMPARE(report.size(), 6);
    for (const QJsonObject &line : std::as_const(report))
        QCOMPARE(line.value("verdict").toString(), QStringLiteral("kept"));
}

void PipelineTest::shardsAreDisjointAndCoverTheList()
{
    QTemporaryDir in;
    QByteArray list;
    QStringList all;
    for (int i = 0; i < 40; ++i) {
        const QString path = in.filePath(QStringLiteral("s%1.png").arg(i));
        test::pictureWithContent({8, 8}, {1, 1, 2, 2}).save(path, "png");
        list += QFile::encodeName(path) + '\n';
        all << QFileInfo(path).fileName();
    }
    QSet<QString> seen;
    int nonEmpty = 0;
    for (int k = 1; k <= 3; ++k) {
        // Each shard writes to a fresh folder, so the folder's contents are exactly that shard's
        // part.
        QTemporaryDir out;
        const Result result =
            runCli({QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k), QStringLiteral("--output"), out.path(),
                    QStringLiteral("--files-from"), QStringLiteral("-")},
                   list);
        QCOMPARE(result.exitCode, 0);
        const QStringList part = filesIn(out.path());
        nonEmpty += part.isEmpty() ? 0 : 1;
        for (const QString &name : part) {
            // The failure message names the file that appeared in two parts.
            QVERIFY2(!seen.contains(name), qPrintable(name)); // in one part only
            seen.insert(name);
        }
        // The same part whatever the order of the list.
        QByteArrayList reversed = list.split('\n');
        std::reverse(reversed.begin(), reversed.end());
        QTemporaryDir again;
        runCli({QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k), QStringLiteral("--output"), again.path(),
                QStringLiteral("--files-from"), QStringLiteral("-")},
               reversed.join('\n'));
        // A path's part depends on the path, not on its position in the list.
        QCOMPARE(filesIn(again.path()), part);
    }
    // No overlaps plus 40 distinct names seen means the three parts split the whole list exactly.
    QCOMPARE(seen.size(), all.size());
    // With 40 paths, every one of the three parts must get some work.
    QCOMPARE(nonEmpty, 3);
}

void PipelineTest::lineListHoldingNulIsRefused()
{
    QTemporaryDir in, out;
    const QString a = in.filePath(QStringLiteral("a.png"));
    const QString b = in.filePath(QStringLiteral("b.jpg"));
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(a, "png");
    test::pictureWithContent({30, 20}, {5, 5, 12, 6}).save(b, "jpeg");
    const Result result =
        runCli({QStringLiteral("--output"), out.path(), QStringLiteral("--files-from"), QStringLiteral("-")},
               QFile::encodeName(a) + '\0' + QFile::encodeName(b) + '\0');
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.join(u'\n').contains(QStringLiteral("holds NUL bytes: use -0")),
             qPrintable(result.err.join(u'\n')));
    // Nothing on standard output and no files written: the list is refused before any path is
    // processed.
    QVERIFY(result.out.isEmpty());
    QVERIFY(filesIn(out.path()).isEmpty());
}

void PipelineTest::everyPathGetsOneLine_data()
{
    QTest::addColumn<bool>("fromList");
    QTest::newRow("on the command line") << false;
    QTest::newRow("in a list") << true;
}

void PipelineTest::everyPathGetsOneLine()
{
    QFETCH(bool, fromList);
    QTemporaryDir in, out;
    // The native form serves both as the argument or list entry and as the report key.
    const QString good = QDir::toNativeSeparators(in.filePath(QStringLiteral("good.png")));
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(good, "png");
    // missing.png is never created, so reading it fails.
    const QString missing = QDir::toNativeSeparators(in.filePath(QStringLiteral("missing.png")));
    QStringList args{QStringLiteral("--output"), out.path(), QStringLiteral("--report"), QStringLiteral("-")};
    QByteArray list;
    if (fromList) {
        args << QStringLiteral("--files-from") << QStringLiteral("-");
        list = QFile::encodeName(good) + '\n' + QFile::encodeName(missing) + '\n';
    } else {
        args << good << missing;
    }
    const Result result = runCli(args, list);
    QCOMPARE(result.exitCode, 1);
    const QHash<QString, QJsonObject> report = reportBySource(result.outBytes);
    QCOMPARE(report.size(), 2);
    QCOMPARE(report.value(good).value("verdict").toString(), QStringLiteral("written"));
    QCOMPARE(report.value(missing).value("verdict").toString(), QStringLiteral("read-failed"));
    // The last line on standard error is the summary, which starts with the counts.
    QVERIFY2(result.err.last().startsWith(QStringLiteral("1 written, 1 failed")), qPrintable(result.err.join(u'\n')));
}

void PipelineTest::shardsKeepNameSharersTogether()
{
    // Eight folders, each with a picture of the same result name (and letter case apart where names fold):
    // whichever way the list is split, the first in the list gets the name, as in one run.
    QTemporaryDir in;
    QByteArray list;
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        // Each of f0 to f7 holds s.png, and results go flat into one folder, so all eight want the
        // same result name.
        const QString path = in.filePath(QStringLiteral("f%1/s.png").arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Source i trims to a square of 3 + i, so the size of the result shows which source won:
        // f0 gives 3 by 3.
        test::pictureWithContent({30, 30}, {1, 1, 3 + i, 3 + i}).save(path, "png");
        list += QFile::encodeName(path) + '\n';
        // sources.first() is f0/s.png, which is also first in the list.
        sources << QDir::toNativeSeparators(path);
    }
    for (int i = 0; i < 12; ++i) { // others, so that every part has work
        const QString path = in.filePath(QStringLiteral("other%1.png").arg(i));
        test::pictureWithContent({8, 8}, {1, 1, 2, 2}).save(path, "png");
        list += QFile::encodeName(path) + '\n';
    }
    QTemporaryDir single;
    // A single run over the whole list gives the reference result, and its exit status 1 reflects
    // the failures.
    QCOMPARE(
        runCli({QStringLiteral("--output"), single.path(), QStringLiteral("--files-from"), QStringLiteral("-")}, list)
            .exitCode,
        1); // the seven later ones: name taken
    QTemporaryDir sharded;
    int partsWithTheName = 0;
    // All three shards write into the same folder, so their results land together just as a single
    // run's would.
    for (int k = 1; k <= 3; ++k) {
        const Result part = runCli({QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k),
                                    QStringLiteral("--output"), sharded.path(), QStringLiteral("--files-from"),
                                    QStringLiteral("-"), QStringLiteral("--report"), QStringLiteral("-")},
                                   list);
        const QHash<QString, QJsonObject> report = reportBySource(part.outBytes);
        // Each shard's report must hold all eight name-sharers or none of them.
        const bool hasIt = report.contains(sources.first());
        partsWithTheName += hasIt ? 1 : 0;
        for (const QString &source : std::as_const(sources))
            QCOMPARE(report.contains(source), hasIt); // all of them, or none
    }
    QCOMPARE(partsWithTheName, 1);
    QCOMPARE(filesIn(sharded.path()), filesIn(single.path()));
    // A 3 by 3 result means f0, the first in the list, won the name, as it does in the single run.
    QCOMPARE(readPicture(sharded.filePath(QStringLiteral("s.png"))).image.size(), QSize(3, 3));
}

void PipelineTest::outputFolderInsideTheTree()
{
    QTemporaryDir tree;
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(tree.filePath(QStringLiteral("a.png")), "png");
    QDir().mkpath(tree.filePath(QStringLiteral("deep")));
    test::pictureWithContent({30, 20}, {2, 2, 7, 6}).save(tree.filePath(QStringLiteral("deep/b.png")), "png");
    // The output folder lies inside the tree that is scanned.
    const QString out = tree.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QStringList args{QStringLiteral("--output"), out, QStringLiteral("--report"), QStringLiteral("-"),
                           tree.path()};
    QCOMPARE(runCli(args).exitCode, 0);
    // deep/b.png ends up as b.png because results are written flat.
    QCOMPARE(filesIn(out), (QStringList{"a.png", "b.png"}));
    // The resumed run reads the tree again, not the results in it.
    const Result resumed = runCli(QStringList{QStringLiteral("--skip-existing")} + args);
    QCOMPARE(resumed.exitCode, 0);
    const QHash<QString, QJsonObject> report = reportBySource(resumed.outBytes);
    // Two lines show that the results under out were not scanned as sources; otherwise there would
    // be four.
    QCOMPARE(report.size(), 2);
    for (const QJsonObject &line : report)
        QCOMPARE(line.value("verdict").toString(), QStringLiteral("kept"));
    QCOMPARE(filesIn(out), (QStringList{"a.png", "b.png"}));
}

void PipelineTest::brokenAndLoopingLinks()
{
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links are made differently on Windows");
#else
    QTemporaryDir in, out;
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(in.filePath(QStringLiteral("good.png")), "png");
    // QFile::link takes the target first: broken.png points at gone.png, which does not exist.
    QVERIFY(QFile::link(in.filePath(QStringLiteral("gone.png")), in.filePath(QStringLiteral("broken.png"))));
    // loop1 and loop2 point at each other, so neither resolves.
    QVERIFY(QFile::link(in.filePath(QStringLiteral("loop2.png")), in.filePath(QStringLiteral("loop1.png"))));
    QVERIFY(QFile::link(in.filePath(QStringLiteral("loop1.png")), in.filePath(QStringLiteral("loop2.png"))));
    const Result result =
        runCli({QStringLiteral("--output"), out.path(), QStringLiteral("--report"), QStringLiteral("-"), in.path()});
    QCOMPARE(result.exitCode, 0); // passed over, as other non-pictures in a folder
    const QString errors = result.err.join(u'\n');
    QVERIFY2(errors.contains(QDir::toNativeSeparators(in.filePath(QStringLiteral("broken.png")))
                             + QStringLiteral(": skipped, a broken link")),
             qPrintable(errors));
    for (const char *name : {"loop1.png", "loop2.png"})
        QVERIFY2(errors.contains(QDir::toNativeSeparators(in.filePath(QLatin1String(name)))
                                 + QStringLiteral(": skipped, a link that loops")),
                 qPrintable(errors));
    // Three links are passed over and counted apart from failures, so the exit status stays 0.
    QVERIFY2(result.err.last().startsWith(QStringLiteral("1 written, 3 passed over (broken or looping links), 0 failed")), qPrintable(errors));
    const QHash<QString, QJsonObject> report = reportBySource(result.outBytes);
    // Four lines: good.png plus the three links.
    QCOMPARE(report.size(), 4);
    const QJsonObject broken = report.value(QDir::toNativeSeparators(in.filePath(QStringLiteral("broken.png"))));
    QCOMPARE(broken.value("passed_over").toBool(), true);
    QVERIFY(broken.value("message").toString().contains(QStringLiteral("broken link")));
#endif
}

void PipelineTest::namesNotUtf8_data()
{
    // "argument" leaves args without a source, because that row starts the program another way.
    QTest::addColumn<QString>("given"); // how the picture is given
    QTest::newRow("on the command line") << "argument";
    QTest::newRow("in a scanned folder") << "folder";
    QTest::newRow("in a list") << "list";
}

void PipelineTest::namesNotUtf8()
{
#ifndef Q_OS_LINUX
    QSKIP("File names are bytes only on Linux");
#else
    QFETCH(QString, given);
    QTemporaryDir in, out;
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(in.filePath(QStringLiteral("good.png")), "png");
    const QByteArray odd = QFile::encodeName(in.path()) + "/caf\xe9.png";
    test::pictureWithContent({30, 20}, {5, 5, 10, 6}).save(in.filePath(QStringLiteral("odd.png")), "png");
    QVERIFY(::rename(QFile::encodeName(in.filePath(QStringLiteral("odd.png"))).constData(), odd.constData()) == 0);
    const auto removeIt = qScopeGuard([&odd] { ::unlink(odd.constData()); });
    // This is how the report shows the raw name: its undecodable byte written as escape text.
    const QString shown = QDir::toNativeSeparators(in.path()) + QStringLiteral("/caf\\xE9.png");
    const QString good = QDir::toNativeSeparators(in.filePath(QStringLiteral("good.png")));
    QByteArray list;
    QStringList args{QStringLiteral("--output"), out.path(), QStringLiteral("--report"), QStringLiteral("-")};
    // "folder" scans in; "list" sends both paths, as raw bytes, on standard input.
    if (given == u"folder") {
        args << in.path();
    } else if (given == u"list") {
        args << QStringLiteral("--files-from") << QStringLiteral("-");
        list = QFile::encodeName(good) + '\n' + odd + '\n';
    }
    QByteArray outBytes;
    QString errors;
    int exitCode = -1;
    if (given == u"argument") {
        // Qt's own argument list cannot carry the bytes: the program is started by a shell, from bytes.
        const QByteArray errFile = QFile::encodeName(in.filePath(QStringLiteral("err.txt")));
        // Single quotes keep each path as one shell word with its bytes unchanged. Standard error
        // goes to a file because popen only reads standard output.
        const QByteArray command = QByteArray(TRIMORA_CLI_PATH) + " --output '" + QFile::encodeName(out.path())
                                   + "' --report - '" + QFile::encodeName(good) + "' '" + odd + "' 2>'" + errFile + "'";
        FILE *pipe = ::popen(command.constData(), "r");
        QVERIFY(pipe);
        char buffer[4096];
        size_t n;
        // Reads until end of input, so the whole report is collected before the exit status is
        // taken.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            outBytes.append(buffer, qsizetype(n));
        const int status = ::pclose(pipe);
        // pclose returns a wait status. A run killed by a signal becomes -1, which fails the check
        // for 1.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QFile err(QFile::decodeName(errFile));
        QVERIFY(err.open(QIODevice::ReadOnly));
        errors = QString::fromUtf8(err.readAll());
        err.remove();
    } else {
        const Result result = runCli(args, list);
        outBytes = result.outBytes;
        errors = result.err.join(u'\n');
        exitCode = result.exitCode;
    }
    // Each row must give the same result: one written, one read failure, exit status 1.
    QCOMPARE(exitCode, 1);
    const QHash<QString, QJsonObject> report = reportBySource(outBytes);
    QCOMPARE(report.size(), 2);
    QCOMPARE(report.value(good).value("verdict").toString(), QStringLiteral("written"));
    const QJsonObject line = report.value(shown);
    QCOMPARE(line.value("verdict").toString(), QStringLiteral("read-failed"));
    QVERIFY2(line.value("message").toString().contains(QStringLiteral("its name is not valid UTF-8")),
             qPrintable(line.value("message").toString()));
    QVERIFY2(errors.contains(QStringLiteral("1 written, 1 failed")), qPrintable(errors));
    // Only the decodable picture produces a file.
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("good.png")});
#endif
}

// Builds main on a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"
