#include "TestSupport.h"
#include "imageio/PictureReader.h"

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

using namespace trimora;

namespace {

using Result = test::CliResult;
using test::runCli;

QString picture(const QString &path, QSize size, QRect content, const char *format = "png",
                QRgb background = 0xFFFFFFFF)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::pictureWithContent(size, content, background, 0xFF446688).save(path, format);
    return QDir::toNativeSeparators(path);
}

using test::filesIn;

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
    void trimOptions_data();
    void trimOptions();
    void failuresGiveExitOne();
    void sameResultNameFirstWins();
    void quietPrintsNoSummary();
    void manyPicturesInParallel();
    void interruptLeavesNoPartialFile();
    void outputFolderVanishing();
    void namedFolderThatIsALink();
    void pathsAfterDoubleDash();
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
    QTest::newRow("output without a value") << QStringList{"a.png", "--output"};
    QTest::newRow("empty output") << QStringList{"--output=", "a.png"};
    QTest::newRow("tolerance over 100") << QStringList{"--output", "/", "--tolerance", "101", "a.png"};
    QTest::newRow("tolerance not a number") << QStringList{"--output", "/", "--fuzz", "some%", "a.png"};
    QTest::newRow("unknown dust") << QStringList{"--output", "/", "--dust", "sometimes", "a.png"};
    QTest::newRow("negative margin") << QStringList{"--output", "/", "--margin", "-1", "a.png"};
    QTest::newRow("unknown edge") << QStringList{"--output", "/", "--edges", "top,middle", "a.png"};
    QTest::newRow("jobs not a number") << QStringList{"--output", "/", "--jobs", "two", "a.png"};
    QTest::newRow("unknown preset") << QStringList{"--output", "/", "--preset", "best", "a.png"};
    QTest::newRow("preset auto with a tolerance")
        << QStringList{"--output", "/", "--preset", "auto", "--tolerance", "5", "a.png"};
    QTest::newRow("preset auto with the colour auto")
        << QStringList{"--output", "/", "--preset", "auto", "--color", "auto", "a.png"};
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
    QVERIFY(help.out.join(u'\n').contains(QStringLiteral("--preset auto")));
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
                                + QStringLiteral(" 7x8+5+6")));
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
    QVERIFY(result.out.value(0).endsWith(QStringLiteral(" 5x6+3+4")));
}

void CliTest::trimOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line"); // the end of the result line
    QTest::newRow("none") << QStringList{} << " 20x10+12+7";
    QTest::newRow("automatic colour") << QStringList{"--color", "auto"} << " 20x10+12+7";
    QTest::newRow("margin") << QStringList{"--margin", "3"} << " 26x16+9+4";
    QTest::newRow("top and bottom") << QStringList{"--edges", "top,bottom"} << " 50x10+0+7";
    QTest::newRow("dust and tolerance") << QStringList{"--dust", "isolated", "--fuzz", "5%"} << " 20x10+12+7";
    QTest::newRow("shading and scanner edges")
        << QStringList{"--shading", "--scanner-edges", "--color", "auto"} << " 20x10+12+7";
    QTest::newRow("automatic preset") << QStringList{"--preset", "auto"} << " 20x10+12+7";
}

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
    if (options.contains(QStringLiteral("--dust"))) {
        page.setPixel(2, 2, qRgb(0, 0, 0));         // dust
        page.setPixel(45, 25, qRgb(236, 236, 236)); // a stain within 5 %
    }
    const QString source = QDir::toNativeSeparators(in.filePath(QStringLiteral("page.png")));
    QVERIFY(page.save(source));
    QStringList args = options;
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

#ifdef Q_OS_UNIX
namespace {

// A picture that the program can only read once the test hands it over: a named pipe. While the program
// waits on it, the test knows exactly which picture is under way.
class GatedPicture
{
public:
    explicit GatedPicture(const QString &path)
        : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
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
    QTRY_VERIFY_WITH_TIMEOUT(gate.programIsReading(), 30000);
    // Ctrl-C while the first picture is under way: it is finished, nothing after it is started.
    ::kill(pid_t(process.processId()), SIGINT);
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

void CliTest::pathsAfterDoubleDash()
{
    QTemporaryDir in, out;
    picture(in.filePath(QStringLiteral("-odd.png")), {20, 20}, {2, 2, 5, 6});
    QVERIFY(QDir::setCurrent(in.path()));
    const Result result = runCli({QStringLiteral("-q"), QStringLiteral("--output"), out.path(), QStringLiteral("--"),
                                  QStringLiteral("-odd.png")});
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("-odd.png")});
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
