/*
 * Runs the command-line program as a separate process, through test::runCli or QProcess, and
 * checks three things: its exit code, its standard output lines (one result line per picture,
 * ending in a geometry such as " 7x8+5+6") and its standard error (messages per picture, then a
 * closing summary). Each test builds input pictures in temporary folders with the local picture
 * helper, runs the program, then inspects the output folder with filesIn and readPicture. On Unix,
 * GatedPicture turns one input into a named pipe, so a test can act while the program is blocked
 * on exactly that picture. On Linux, SmallDisk and ReadOnlyFolder mount a tmpfs to make a full or
 * read-only output folder. The tests expect 0 when nothing failed, 1 when a picture failed, 2 for
 * rejected arguments, 3 when a result was kept because its name was taken, and 130 after an
 * interrupt.
 */
#include "TestSupport.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#endif

using namespace trimora;

namespace {

using Result = test::CliResult;
using test::runCli;

// Makes the parent folders, saves a picture of the given size and background with the content
// rectangle painted 0xFF446688, and returns the path with native separators. The native form
// matters because tests compare it with the paths the program prints, as in the "single -> ..."
// result line.
QString picture(const QString &path, QSize size, QRect content, const char *format = "png",
                QRgb background = 0xFFFFFFFF)
{
    // Needed for paths such as "tree/deep/b.jpg", whose folders do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::pictureWithContent(size, content, background, 0xFF446688).save(path, format);
    return QDir::toNativeSeparators(path);
}

using test::filesIn;

} // namespace

// Qt Test runs each private slot as one test. A slot ending in _data adds the rows for the slot of
// the same name, which reads the row's columns with QFETCH and runs once per row.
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
    void trimOptions_data();
    void trimOptions();
    void failuresGiveExitOne();
    void codecModuleLoadedOnlyForItsFormats();
    void sameResultNameFirstWins();
    void quietPrintsNoSummary();
    void manyPicturesInParallel();
    void interruptLeavesNoPartialFile();
    void outputFolderVanishing();
    void namedFolderThatIsALink();
    void pathsAfterDoubleDash();
    void keptIsNotFailed_data();
    void keptIsNotFailed();
    void commitNeverReplaces_data();
    void commitNeverReplaces();
    void twoRunsRaceForOneName();
    void outputFolderTrouble_data();
    void outputFolderTrouble();
    void diskFull_data();
    void diskFull();
};

// Each row is an argument list that the program must reject. "a.png" is never created, and a
// missing picture gives exit 1 (see failuresGiveExitOne). So an exit of 2 shows the rejection came
// from the arguments themselves, before any picture was opened.
void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"a.png"};
    QTest::newRow("missing output folder") << QStringList{"--output", "/no/such/folder", "a.png"};
    // "/" exists, so in this and the following rows only the option under test is wrong.
    QTest::newRow("unknown option") << QStringList{"--output", "/", "--frobnicate", "a.png"};
    QTest::newRow("bad colour") << QStringList{"--output", "/", "--color", "notacolour", "a.png"};
    QTest::newRow("bad jobs") << QStringList{"--output", "/", "--jobs", "0", "a.png"};
    QTest::newRow("no pictures") << QStringList{"--output", "/"};
    QTest::newRow("output without a value") << QStringList{"a.png", "--output"};
    // The "--option=value" form with an empty value must be rejected, like a missing value.
    QTest::newRow("empty output") << QStringList{"--output=", "a.png"};
    QTest::newRow("tolerance over 100") << QStringList{"--output", "/", "--tolerance", "101", "a.png"};
    QTest::newRow("tolerance not a number") << QStringList{"--output", "/", "--fuzz", "some%", "a.png"};
    QTest::newRow("unknown dust") << QStringList{"--output", "/", "--dust", "sometimes", "a.png"};
    QTest::newRow("negative margin") << QStringList{"--output", "/", "--margin", "-1", "a.png"};
    QTest::newRow("unknown edge") << QStringList{"--output", "/", "--edges", "top,middle", "a.png"};
    QTest::newRow("jobs not a number") << QStringList{"--output", "/", "--jobs", "two", "a.png"};
    // A repeated --output is an error; the later value does not silently win.
    QTest::newRow("output twice") << QStringList{"--output", "/", "--output", "/tmp", "a.png"};
    QTest::newRow("colour of five digits") << QStringList{"--output", "/", "--color", "#12345", "a.png"};
    QTest::newRow("colour of nine digits") << QStringList{"--output", "/", "--color", "#123456789", "a.png"};
    QTest::newRow("unknown preset") << QStringList{"--output", "/", "--preset", "best", "a.png"};
    // The automatic preset chooses its own tolerance, so an explicit one conflicts with it.
    QTest::newRow("preset auto with a tolerance")
        << QStringList{"--output", "/", "--preset", "auto", "--tolerance", "5", "a.png"};
    QTest::newRow("preset auto with the colour auto")
        << QStringList{"--output", "/", "--preset", "auto", "--color", "auto", "a.png"};
}

// Standard output must stay empty, so no result line is printed before the rejection, and standard
// error must carry an explanation.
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
    // out is a list of lines, so it is joined to search the whole help text.
    QVERIFY(help.out.join(u'\n').contains(QStringLiteral("--output DIR")));
    QVERIFY(help.out.join(u'\n').contains(QStringLiteral("--preset auto")));
    const Result version = runCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.value(0).startsWith(QStringLiteral("trimora-cli ")));
}

// Mixes one named file with a folder walked recursively. Names starting with "~" or "." are passed
// over without a word, notes.txt is reported and counted as passed over, and every result lands
// flat in the output folder under its own file name, whatever its depth.
void CliTest::trimsPicturesAndFolders()
{
    QTemporaryDir in, out;
    // The content rectangle is x 5, y 6, width 7, height 8. The result line writes it as width x
    // height + left + top, which gives 7x8+5+6.
    const QString single = picture(in.filePath("single.png"), {40, 30}, {5, 6, 7, 8});
    picture(in.filePath("tree/a.bmp"), {20, 20}, {1, 1, 2, 2}, "bmp");
    picture(in.filePath("tree/deep/b.jpg"), {64, 64}, {16, 16, 32, 32}, "jpeg");
    // This file and the hidden one below must appear neither in the output nor in the summary's
    // counts. The single passed-over picture counted is notes.txt.
    picture(in.filePath("tree/~skip.png"), {20, 20}, {1, 1, 2, 2});
    picture(in.filePath("tree/.hidden.png"), {20, 20}, {1, 1, 2, 2});
    test::writeFile(in.filePath("tree/notes.txt"), "not a picture");

    const Result result = runCli({QStringLiteral("--output"), out.path(), single, in.filePath("tree")});
    QCOMPARE(result.exitCode, 0); // a non-picture met in a folder is reported, not a failure
    // b.jpg comes from tree/deep but sits beside the others. Each result keeps its source's file
    // name and extension.
    QCOMPARE(filesIn(out.path()), (QStringList{"a.bmp", "b.jpg", "single.png"}));
    QCOMPARE(result.out.size(), 3);
    QVERIFY(result.out.contains(single + QStringLiteral(" -> ") + QDir::toNativeSeparators(out.filePath("single.png"))
                                + QStringLiteral(" 7x8+5+6")));
    QVERIFY(result.err.join(u'\n').contains(QStringLiteral("notes.txt: skipped, not a picture")));
    // The summary is the last line of standard error.
    QVERIFY2(result.err.last().startsWith(QStringLiteral("3 written, 1 passed over (not pictures), 0 failed")),
             qPrintable(result.err.last()));
    // The 20x20 bmp is trimmed down to its 2x2 content.
    QCOMPARE(readPicture(out.filePath("a.bmp")).image.size(), QSize(2, 2));
}

// Each row pairs a --color argument with the background that it must match. The 5x6 block is then
// all that remains. "#c84" expands each digit ("c" to "cc"). In the four- and eight-digit forms
// the alpha comes last, and these rows expect a match on red, green and blue even when the given
// alpha is 80 or 00. "none" and "transparent" match a fully transparent background.
void CliTest::colourOption_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<uint>("background"); // of the picture: the colour that must be found blank
    QTest::newRow("#RRGGBB") << "#000000" << 0xFF000000u;
    QTest::newRow("RRGGBB") << "000000" << 0xFF000000u;
    QTest::newRow("name") << "black" << 0xFF000000u;
    QTest::newRow("#RGB") << "#c84" << 0xFFCC8844u;
    QTest::newRow("#RGBA, alpha last") << "#c84f" << 0xFFCC8844u;
    QTest::newRow("#RRGGBBAA, alpha last") << "#ffffff80" << 0xFFFFFFFFu;
    QTest::newRow("#RRGGBBAA, dark") << "#10204000" << 0xFF102040u;
    QTest::newRow("none, as transparent") << "none" << 0x00000000u;
    QTest::newRow("transparent") << "transparent" << 0x00000000u;
}

// The block covers x 3 to 7 and y 4 to 9, which is 5 wide and 6 tall at offset 3,4, hence "
// 5x6+3+4".
void CliTest::colourOption()
{
    QFETCH(QString, colour);
    QFETCH(uint, background);
    QTemporaryDir in, out;
    // ARGB32 keeps alpha 0 for the transparent rows when the picture is saved as PNG.
    QImage page(30, 20, QImage::Format_ARGB32);
    page.fill(QColor::fromRgba(background));
    for (int y = 4; y < 10; ++y)
        for (int x = 3; x < 8; ++x)
            page.setPixel(x, y, 0xFF446688);
    const QString source = QDir::toNativeSeparators(in.filePath(QStringLiteral("page.png")));
    QVERIFY(page.save(source));
    const Result result = runCli({QStringLiteral("--color"), colour, QStringLiteral("--output"), out.path(), source});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.value(0).endsWith(QStringLiteral(" 5x6+3+4")), qPrintable(result.out.value(0)));
}

// Every row uses a 20x10 block at (12,7) in a 50x30 page. A margin of 3 grows it on each side:
// 20+6 by 10+6, at 12-3 and 7-3, giving 26x16+9+4. Trimming only the top and bottom keeps the full
// width of 50 at x 0.
void CliTest::trimOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line"); // the end of the result line
    QTest::newRow("none") << QStringList{} << " 20x10+12+7";
    QTest::newRow("automatic colour") << QStringList{"--color", "auto"} << " 20x10+12+7";
    QTest::newRow("margin") << QStringList{"--margin", "3"} << " 26x16+9+4";
    QTest::newRow("top and bottom") << QStringList{"--edges", "top,bottom"} << " 50x10+0+7";
    QTest::newRow("all edges") << QStringList{"--edges", "all"} << " 20x10+12+7";
    QTest::newRow("dust and tolerance") << QStringList{"--dust", "isolated", "--fuzz", "5%"} << " 20x10+12+7";
    QTest::newRow("shading and scanner edges")
        << QStringList{"--shading", "--scanner-edges", "--color", "auto"} << " 20x10+12+7";
    QTest::newRow("automatic preset") << QStringList{"--preset", "auto"} << " 20x10+12+7";
}

// Each option set runs twice. The first run checks the result line. The second adds "--report -"
// and parses the first line of standard output as JSON, to check that the class and confidence
// fields appear only with the preset.
void CliTest::trimOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, line);
    QTemporaryDir in, out;
    // White for the plain options; grey paper with a speck of dust and a faint stain, as a scan has, for the
    // others.
    const bool paper = options.contains(QStringLiteral("auto")) || options.contains(QStringLiteral("--fuzz"));
    const bool preset = options.contains(QStringLiteral("--preset"));
    QImage page(50, 30, QImage::Format_RGB32);
    page.fill(paper ? qRgb(240, 240, 236) : qRgb(255, 255, 255));
    for (int y = 7; y < 17; ++y)
        for (int x = 12; x < 32; ++x)
            page.setPixel(x, y, qRgb(20, 40, 60));
    // Only the dust row adds these pixels. If the black speck were not dropped as isolated, or the
    // stain fell outside the 5% tolerance, the box would grow to reach (2,2) or (45,25) and the
    // line would differ.
    if (options.contains(QStringLiteral("--dust"))) {
        page.setPixel(2, 2, qRgb(0, 0, 0));         // dust
        page.setPixel(45, 25, qRgb(236, 236, 236)); // a stain within 5 %
    }
    const QString source = QDir::toNativeSeparators(in.filePath(QStringLiteral("page.png")));
    QVERIFY(page.save(source));
    QStringList args = options;
    // The tolerance is measured from the paper colour, so that colour is named here: #F0F0EC is
    // qRgb(240, 240, 236).
    if (options.contains(QStringLiteral("--fuzz")))
        args << QStringLiteral("--color") << QStringLiteral("#F0F0EC");
    const Result result = runCli(args + QStringList{QStringLiteral("--output"), out.path(), source});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.value(0).endsWith(line), qPrintable(result.out.value(0)));
    // The report names the class only with the preset; the result line is the same either way.
    QTemporaryDir again;
    const Result report = runCli(args
                                 + QStringList{QStringLiteral("--report"), QStringLiteral("-"),
                                               QStringLiteral("--output"), again.path(), source});
    QCOMPARE(report.exitCode, 0);
    const QJsonObject fields = QJsonDocument::fromJson(report.out.value(0).toUtf8()).object();
    QCOMPARE(fields.contains(QStringLiteral("class")), preset);
    QCOMPARE(fields.contains(QStringLiteral("confidence")), preset);
    if (preset) {
        // Flat paper with one dark block: a drawing or a screenshot, both trimmed exactly here.
        const QString kind = fields.value(QStringLiteral("class")).toString();
        QVERIFY2(kind == u"line-art" || kind == u"screenshot", qPrintable(kind));
        QVERIFY(fields.value(QStringLiteral("confidence")).toDouble() > 0);
    }
}

// Runs one good picture, one file that is not a JPEG, and one missing path. It expects exit 1, a
// single result line, one error per bad input, and only good.png written. A second run into the
// same folder must then leave the existing result alone.
void CliTest::failuresGiveExitOne()
{
    QTemporaryDir in, out;
    const QString good = picture(in.filePath("good.png"), {20, 20}, {2, 2, 3, 3});
    // writeFile returns the path it wrote, which the error message must begin with.
    const QString bad = test::writeFile(in.filePath("bad.jpg"), "text, not a JPEG");
    const Result result = runCli({QStringLiteral("--output"), out.path(), good, bad, in.filePath("missing.png")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out.size(), 1);
    const QString errors = result.err.join(u'\n');
    QVERIFY(errors.contains(QDir::toNativeSeparators(bad) + QStringLiteral(": ")));
    QVERIFY(errors.contains(QStringLiteral("missing.png: no such file or folder")));
    QVERIFY(result.err.last().startsWith(QStringLiteral("1 written, 2 failed")));
    QCOMPARE(filesIn(out.path()), QStringList{"good.png"});

    // A second run replaces nothing; the file kept is no failure.
    const Result again = runCli({QStringLiteral("--output"), out.path(), good});
    QCOMPARE(again.exitCode, 3);
    QVERIFY(again.err.first().contains(QStringLiteral("already exists")));
}

// HEIF and JPEG XL are read by a module beside the program, loaded when such a picture comes. A copy of the
// program without it still trims every other format, and refuses a HEIC with the reason instead of crashing.
void CliTest::codecModuleLoadedOnlyForItsFormats()
{
    // "alone" holds only a copy of the program. A run from there lacks the module that sits beside
    // the built program.
    QTemporaryDir in, out, alone;
    const QString good = picture(in.filePath("good.png"), {20, 20}, {2, 2, 3, 3});
    const QString heic = in.filePath("phone.heic");
    // The external heif-enc tool must be on PATH; it encodes good.png into a HEIC at quality 90.
    QCOMPARE(QProcess::execute(QStringLiteral("heif-enc"),
                               {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), heic, good}),
             0);
    // The copy keeps the program's file name.
    const QString program = alone.filePath(QFileInfo(QStringLiteral(TRIMORA_CLI_PATH)).fileName());
    QVERIFY(QFile::copy(QStringLiteral(TRIMORA_CLI_PATH), program));

    QProcess process;
    process.start(program, {QStringLiteral("--output"), out.path(), good, heic});
    QVERIFY(process.waitForFinished(60000));
    // Checked before the exit code, so a crash on the HEIC fails here rather than passing as some
    // exit code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("the HEIF codec could not be loaded")), qPrintable(errors));
    // The HEIC's failure does not stop the PNG from being trimmed and written.
    QCOMPARE(filesIn(out.path()), QStringList{"good.png"});

    // Beside its module, the same picture is trimmed.
    const Result result = runCli({QStringLiteral("--output"), out.path(), heic});
    QCOMPARE(result.exitCode, 0);
    // The result keeps the source's name and extension, phone.heic.
    QVERIFY(QFileInfo::exists(out.filePath("phone.heic")));
}

// Two different sources share the file name same.png and run with two jobs. The one listed first
// must own the result (4x4), even in parallel. The second is reported as a failure, so the exit is
// 1, not the 3 used when a result from an earlier run is kept.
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

// With --quiet, nothing reaches standard error, not even the summary. The result line still goes
// to standard output.
void CliTest::quietPrintsNoSummary()
{
    QTemporaryDir in, out;
    const QString source = picture(in.filePath("q.png"), {20, 20}, {2, 2, 3, 3});
    const Result result = runCli({QStringLiteral("--quiet"), QStringLiteral("--output"), out.path(), source});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.err.isEmpty());
    QCOMPARE(result.out.size(), 1);
}

// Passes a folder of 24 pictures with three jobs. Each content rectangle has its own height, 5 + i
// % 7, so each result can be matched to its source. For example, p09 has 9 % 7 = 2 and must come
// out 10x7.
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

#ifdef Q_OS_UNIX
namespace {

// A picture that the program can only read once the test hands it over: a named pipe. While the program
// waits on it, the test knows exactly which picture is under way.
class GatedPicture
{
public:
    // mkfifo fails if the path already exists, which leaves made() false.
    explicit GatedPicture(const QString &path)
        : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    // Closing the write end, when release never ran, gives the program end-of-file instead of a
    // read that never ends.
    ~GatedPicture()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool made() const { return m_made; }
    // True once the program has opened the pipe to read it.
    bool programIsReading()
    {
        if (m_fd < 0)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
        return m_fd >= 0;
    }
    // Hands the picture over and ends it.
    bool release(const QByteArray &bytes)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        // A short or failed write makes release return false.
        const bool written = ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(m_fd);
        m_fd = -1;
        return written;
    }

private:
    QString m_path;
    bool m_made = false;
    int m_fd = -1;
};

// Encodes a picture into memory, in the form release hands over through the pipe.
QByteArray pngBytes(QSize size, QRect content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    test::pictureWithContent(size, content).save(&buffer, "png");
    return bytes;
}

} // namespace
#endif

// With --jobs 1 and the pipe listed first, the program is blocked on first.png while none of the
// later pictures has started. The signal is sent at that moment. The test expects the started
// picture to be finished and written at 200x100, nothing else to be written, exit 130, and a
// summary marked "(interrupted)".
void CliTest::interruptLeavesNoPartialFile()
{
#ifndef Q_OS_UNIX
    QSKIP("Sending Ctrl-C to a child is a console matter on Windows");
#else
    QTemporaryDir in, out;
    GatedPicture gate(in.filePath(QStringLiteral("first.png")));
    QVERIFY(gate.made());
    QStringList args{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--output"), out.path(),
                     in.filePath(QStringLiteral("first.png"))};
    for (int i = 0; i < 3; ++i)
        args << picture(in.filePath(QStringLiteral("later%1.png").arg(i)), {300, 200}, {10, 10, 100, 100});
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH), args);
    QVERIFY(process.waitForStarted());
    // Polls until the program has opened the pipe, for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(gate.programIsReading(), 30000);
    // Ctrl-C while the first picture is under way: it is finished, nothing after it is started.
    ::kill(pid_t(process.processId()), SIGINT);
    // Released only after the signal, so the interrupt arrives while this picture is under way.
    QVERIFY(gate.release(pngBytes({400, 300}, {20, 30, 200, 100})));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("first.png")});
    QCOMPARE(readPicture(out.filePath(QStringLiteral("first.png"))).image.size(), QSize(200, 100));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("1 written, 0 failed")) && errors.contains(QStringLiteral("(interrupted)")),
             qPrintable(errors));
#endif
}

// Deletes the output folder while the program is blocked on the first picture. It expects one "no
// longer exists" message, and the run stops there. The count of 4 unwritten pictures covers
// first.png and the three later ones. The summary shows 0 written and 1 failed, the exit is 1, and
// the folder is not made again.
void CliTest::outputFolderVanishing()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs a named pipe");
#else
    QTemporaryDir in, base;
    const QString out = base.filePath(QStringLiteral("results"));
    QDir().mkpath(out);
    GatedPicture gate(in.filePath(QStringLiteral("first.png")));
    QVERIFY(gate.made());
    QStringList args{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--output"), out,
                     in.filePath(QStringLiteral("first.png"))};
    for (int i = 0; i < 3; ++i)
        args << picture(in.filePath(QStringLiteral("later%1.png").arg(i)), {300, 200}, {10, 10, 100, 100});
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH), args);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(gate.programIsReading(), 30000);
    // Removed before the picture is released, so writing its result is the first write to meet the
    // missing folder.
    QVERIFY(QDir(out).removeRecursively());
    QVERIFY(gate.release(pngBytes({40, 30}, {2, 3, 20, 10})));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // Said once, with how many pictures were not written; the run stopped there.
    QCOMPARE(errors.count(QStringLiteral("no longer exists")), 1);
    QVERIFY2(errors.contains(QStringLiteral("the output folder was lost; 4 pictures were not written")),
             qPrintable(errors));
    QVERIFY(errors.contains(QStringLiteral("0 written, 1 failed")));
    QVERIFY(!QFileInfo::exists(out));
#endif
}

// A folder named on the command line through a symbolic link is followed, down into its
// subfolders. The --output=DIR form is used here too.
void CliTest::namedFolderThatIsALink()
{
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links to folders are made differently on Windows");
#else
    QTemporaryDir in, out;
    picture(in.filePath(QStringLiteral("real/top.png")), {20, 20}, {1, 1, 3, 3});
    picture(in.filePath(QStringLiteral("real/sub/deep.png")), {20, 20}, {1, 1, 4, 4});
    const QString link = in.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(in.filePath(QStringLiteral("real")), link));
    const Result result = runCli({QStringLiteral("--output=") + out.path(), link});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(filesIn(out.path()), (QStringList{"deep.png", "top.png"}));
#endif
}

// "--" ends the options, so "-odd.png" is taken as a path and not parsed as an option. The path is
// relative, hence the change of current folder.
void CliTest::pathsAfterDoubleDash()
{
    QTemporaryDir in, out;
    picture(in.filePath(QStringLiteral("-odd.png")), {20, 20}, {2, 2, 5, 6});
    QVERIFY(QDir::setCurrent(in.path()));
    const Result result = runCli({QStringLiteral("-q"), QStringLiteral("--output"), out.path(), QStringLiteral("--"),
                                  QStringLiteral("-odd.png")});
    // Restored before any check can return early, so the later tests do not run inside a folder
    // that is deleted at the end of this one.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("-odd.png")});
}

// The "twice" row lists k1.png a second time. The first run must still report 2 written and 0
// failed, with exit 0. That contrasts with sameResultNameFirstWins, where two different sources
// with one name make a failure.
void CliTest::keptIsNotFailed_data()
{
    QTest::addColumn<bool>("twice"); // one file given twice
    QTest::newRow("each given once") << false;
    QTest::newRow("one given twice") << true;
}

void CliTest::keptIsNotFailed()
{
    QFETCH(bool, twice);
    QTemporaryDir in, out;
    QStringList sources{picture(in.filePath("k1.png"), {20, 20}, {2, 2, 3, 3}),
                        picture(in.filePath("k2.png"), {20, 20}, {4, 4, 5, 5})};
    if (twice)
        sources << sources.first();
    const QStringList args = QStringList{QStringLiteral("--output"), out.path()} + sources;
    const Result first = runCli(args);
    QCOMPARE(first.exitCode, 0);
    // Without kept or failed pictures, the summary is the first and only line of standard error.
    QVERIFY2(first.err.value(0).startsWith(QStringLiteral("2 written, 0 failed")), qPrintable(first.err.join(u'\n')));
    // Run again: the results are there; they are kept, which is no failure, and said as the window says it.
    const Result again = runCli(args);
    QCOMPARE(again.exitCode, 3);
    QVERIFY2(again.err.last().startsWith(QStringLiteral("0 written, 2 kept (already in the output folder), 0 failed")),
             qPrintable(again.err.join(u'\n')));
    // Resumed: work done before.
    const Result resumed = runCli(QStringList{QStringLiteral("--skip-existing")} + args);
    QCOMPARE(resumed.exitCode, 0);
    QVERIFY2(resumed.err.last().startsWith(QStringLiteral("0 written, 2 kept (done before), 0 failed")),
             qPrintable(resumed.err.join(u'\n')));
}

// Crosses three commit methods with three states of the target name, nine rows. The method is
// stored as an int column and cast back in the test.
void CliTest::commitNeverReplaces_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("taken"); // 0: the name is free; 1: by a file; 2: by a link to nowhere
    const QList<std::pair<const char *, CommitMethod>> methods{
        {"rename without replacing", CommitMethod::RenameNoReplace},
        {"link", CommitMethod::Link},
        {"placeholder", CommitMethod::Placeholder}};
    for (const auto &[name, method] : methods) {
        QTest::addRow("%s, free", name) << int(method) << 0;
        QTest::addRow("%s, a file there", name) << int(method) << 1;
        QTest::addRow("%s, a dangling link there", name) << int(method) << 2;
    }
}

// Calls commitWithoutReplacing directly, not the program. When the name is free, the result is
// Committed and the target holds "new". When the name is taken, the result is Exists and the old
// file, or the dangling link, is left exactly as it was.
void CliTest::commitNeverReplaces()
{
#ifndef Q_OS_UNIX
    QSKIP("One method on Windows, tested by the runs");
#else
    QFETCH(int, method);
    QFETCH(int, taken);
    QTemporaryDir dir;
    const QString from = test::writeFile(dir.filePath(QStringLiteral(".result.png.part")), "new");
    const QString to = dir.filePath(QStringLiteral("result.png"));
    if (taken == 1)
        test::writeFile(to, "old");
    if (taken == 2)
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), to));
    QString error;
    const CommitResult result = commitWithoutReplacing(from, to, CommitMethod(method), &error);
    QCOMPARE(result, taken ? CommitResult::Exists : CommitResult::Committed);
    if (taken == 2) {
        // The link must still be a link and its target must still not exist, so the commit did not
        // write through the link.
        QVERIFY(QFileInfo(to).isSymLink());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    } else {
        QFile file(to);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(taken ? "old" : "new"));
    }
    // A temporary file not used is the writer's to remove; one used is gone.
    QCOMPARE(QFileInfo::exists(from), taken != 0);
#endif
}

void CliTest::twoRunsRaceForOneName()
{
#ifndef Q_OS_UNIX
    QSKIP("Paced with a named pipe");
#else
    // Run A has its result finished and is about to give it its name when run B writes the same name. A must
    // keep B's file and say so, not replace it.
    QTemporaryDir in, out;
    const QString mine = picture(in.filePath(QStringLiteral("a/same.png")), {30, 30}, {2, 2, 4, 4});
    const QString theirs = picture(in.filePath(QStringLiteral("b/same.png")), {30, 30}, {3, 3, 9, 9});
    GatedPicture gate(in.filePath(QStringLiteral("commit-gate")));
    QVERIFY(gate.made());
    QProcess a;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRIMORA_TEST_PAUSE_BEFORE_COMMIT"), in.filePath(QStringLiteral("commit-gate")));
    a.setProcessEnvironment(environment);
    a.start(QStringLiteral(TRIMORA_CLI_PATH),
            {QStringLiteral("--report"), QStringLiteral("-"), QStringLiteral("--output"), out.path(), mine});
    QVERIFY(a.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(gate.programIsReading(), 30000);
    // A waits with its finished result; B comes between.
    const Result b = runCli({QStringLiteral("--output"), out.path(), theirs});
    QCOMPARE(b.exitCode, 0);
    // Handing over the bytes and closing the pipe lets A go on to its commit.
    QVERIFY(gate.release("go"));
    QVERIFY(a.waitForFinished(60000));
    const QString aErrors = QString::fromUtf8(a.readAllStandardError());
    QCOMPARE(a.exitCode(), 3);
    // A had one picture, so its whole standard output is parsed as one JSON report object.
    const QJsonObject report = QJsonDocument::fromJson(a.readAllStandardOutput()).object();
    QCOMPARE(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("kept"));
    QVERIFY2(aErrors.contains(QStringLiteral("already exists and was kept unchanged")), qPrintable(aErrors));
    // B's result, whole; no temporary file of A left behind.
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("same.png")});
    QCOMPARE(readPicture(out.filePath(QStringLiteral("same.png"))).image.size(), QSize(9, 9));
#endif
}

#ifdef Q_OS_LINUX
namespace {

// A file system of its own, of a given size, mounted over a folder (needs root); or, where mounting is not
// allowed, nothing, with the reason.
class SmallDisk
{
public:
    // Mounts a tmpfs whose size option caps it at the given bytes. On failure, errno's text is
    // kept for the skip message.
    SmallDisk(const QString &folder, qint64 bytes)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray size = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, size.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // MNT_DETACH unmounts lazily, so the unmount goes ahead even if something still holds a file
    // there. The folder underneath is then left for its QTemporaryDir to remove.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    bool makeReadOnly()
    {
        // Remounts the same file system read-only in place. Existing files stay readable and new
        // writes are refused.
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

// A folder that cannot be written to: a read-only mount for root (whom permissions do not stop), the permissions
// for others.
class ReadOnlyFolder
{
public:
    // Permission bits do not stop root, so root gets a 1 MiB tmpfs (1 << 20) that can be remounted
    // read-only. Other users get a change of permissions.
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        if (::geteuid() == 0)
            m_disk = std::make_unique<SmallDisk>(folder, 1 << 20);
    }
    // Gives the owner write access back so the temporary folder can be removed. For root,
    // SmallDisk's destructor unmounts instead.
    ~ReadOnlyFolder()
    {
        if (!m_disk)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty when it can be made read-only.
    QString unavailable() const
    {
        // Not empty only for root when the mount failed. For other users it is always empty.
        return m_disk && !m_disk->mounted()
                   ? QStringLiteral("as root only a read-only mount stops writing, and mounting failed: ")
                         + m_disk->error()
                   : QString();
    }
    bool makeReadOnly()
    {
        return m_disk ? m_disk->makeReadOnly() : QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    QString m_folder;
    std::unique_ptr<SmallDisk> m_disk;
};

} // namespace
#endif

void CliTest::outputFolderTrouble_data()
{
    QTest::addColumn<bool>("duringTheRun");
    QTest::newRow("read-only before the run") << false;
    QTest::newRow("read-only during the run") << true;
}

// In the first row the folder is read-only before the run. That is treated like a usage error:
// exit 2, a message naming the folder, and no result lines. In the second row it turns read-only
// while the program waits on the first picture: exit 1, the read-only message for that picture and
// for the run, 4 pictures counted as not written, no "was lost" wording, and an empty folder.
void CliTest::outputFolderTrouble()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a mount or POSIX permissions, and a named pipe");
#else
    QFETCH(bool, duringTheRun);
    QTemporaryDir in, base;
    const QString out = base.filePath(QStringLiteral("results"));
    QVERIFY(QDir().mkpath(out));
    ReadOnlyFolder folder(out);
    // Skips only when running as root and the mount failed.
    if (!folder.unavailable().isEmpty())
        QSKIP(qPrintable(folder.unavailable()));
    QStringList later;
    for (int i = 0; i < 3; ++i)
        later << picture(in.filePath(QStringLiteral("later%1.png").arg(i)), {300, 200}, {10, 10, 100, 100});
    if (!duringTheRun) {
        QVERIFY(folder.makeReadOnly());
        const Result result = runCli(QStringList{QStringLiteral("--output"), out} + later);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.value(0).contains(QStringLiteral("the output folder %1 cannot be written to").arg(out)),
                 qPrintable(result.err.join(u'\n')));
        QVERIFY(result.out.isEmpty());
        return;
    }
    GatedPicture gate(in.filePath(QStringLiteral("first.png")));
    QVERIFY(gate.made());
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH),
                  QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--output"), out,
                              in.filePath(QStringLiteral("first.png"))}
                      + later);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(gate.programIsReading(), 30000);
    QVERIFY(folder.makeReadOnly());
    QVERIFY(gate.release(pngBytes({40, 30}, {2, 3, 20, 10})));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(errors.count(QStringLiteral("has become read-only")), 2); // the picture's line and the run's
    QVERIFY2(errors.contains(QStringLiteral("the output folder has become read-only; 4 pictures were not written")),
             qPrintable(errors));
    QVERIFY(!errors.contains(QStringLiteral("was lost")));
    QVERIFY(filesIn(out).isEmpty());
#endif
}

// The five output formats are written by different encoders, and each must report a full disk in
// the same words.
void CliTest::diskFull_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"png", "bmp", "jpg", "tif", "webp"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Writes into a 32 KiB tmpfs with one job, in the order a-tiny, b-big, c-after. The tiny result
// fits. The noise result cannot. The expected count of 2 unwritten pictures is b-big plus c-after,
// which is never attempted. The report must show one verdict per picture: written, write-failed,
// stopped.
void CliTest::diskFull()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a small file system of its own (a Linux mount)");
#else
    QFETCH(QString, format);
    QTemporaryDir in, base;
    const QString out = base.filePath(QStringLiteral("results"));
    QVERIFY(QDir().mkpath(out));
    SmallDisk disk(out, 32 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("mounting a small file system failed (it needs root): ") + disk.error()));
    const QString tiny = picture(in.filePath(QStringLiteral("a-tiny.png")), {20, 20}, {2, 2, 5, 5});
    // Noise does not compress: its result cannot fit.
    QImage noise(600, 600, QImage::Format_RGB32);
    noise.fill(Qt::white);
    // A fixed seed makes the noise the same on every run. Each pixel takes the top 24 bits of the
    // next value as its colour, opaque. The 10-pixel white border trims away, leaving 580x580,
    // that is 336400 pixels, far beyond 32 KiB.
    quint32 seed = 12345;
    for (int y = 10; y < 590; ++y)
        for (int x = 10; x < 590; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    const QString big = QDir::toNativeSeparators(in.filePath(QStringLiteral("b-big.") + format));
    // No format is passed, so the format follows the extension. The quality of 90 affects the
    // lossy formats.
    QVERIFY(noise.save(big, nullptr, 90));
    const QString after = picture(in.filePath(QStringLiteral("c-after.png")), {20, 20}, {2, 2, 5, 5});
    const QString report = base.filePath(QStringLiteral("report.jsonl"));
    const Result result = runCli({QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--report"), report,
                                  QStringLiteral("--output"), out, tiny, big, after});
    const QString errors = result.err.join(u'\n');
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(errors.contains(QStringLiteral("could not be written: the disk is full (the result needs ")),
             qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("the disk is full; 2 pictures were not written")), qPrintable(errors));
    // None of these encoder or system texts may reach the user; the full disk must be described in
    // the program's own words.
    for (const char *raw : {"libpng", "Unknown error", "refused this picture", "Write Error"})
        QVERIFY2(!errors.contains(QLatin1String(raw)), qPrintable(errors));
    // The picture before is whole; nothing of the one that did not fit, nor of any temporary file.
    QCOMPARE(filesIn(out), QStringList{QStringLiteral("a-tiny.png")});
    // out is a plain string here, so the separator is added by hand.
    QCOMPARE(readPicture(out + QStringLiteral("/a-tiny.png")).image.size(), QSize(5, 5));
    QFile lines(report);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    QStringList verdicts;
    // The report holds one JSON object per line. Empty lines, such as the one after the last
    // newline, are skipped.
    for (const QByteArray &line : lines.readAll().split('\n'))
        if (!line.isEmpty())
            verdicts << QJsonDocument::fromJson(line).object().value(QStringLiteral("verdict")).toString();
    QCOMPARE(verdicts, (QStringList{"written", "write-failed", "stopped"}));
#endif
}

// Runs the tests without a GUI application. The moc include is needed because CliTest is declared
// with Q_OBJECT in this source file.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
