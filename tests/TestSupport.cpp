/*
 * Helpers for tests. FakeDialogs records every dialog call and replays queued answers, and
 * TemporarySettings points the settings store at a throwaway INI file. Other helpers build
 * pictures and small WMF files, and runners start external tools and the command-line program.
 * WindowFixture opens the main window against temporary folders: it hands its FakeDialogs to Form1
 * and queues answers there before it clicks buttons.
 */
#include "TestSupport.h"

#include "app/Form1.h"
#include "imageio/PictureReader.h"

#include <QLineEdit>
#include <QProcess>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QtEndian>

namespace trimora::test {

void FakeDialogs::message(QWidget *, const QString &caption, const QString &text, Icon icon, const QString &details,
                          const QString &informative)
{
    DialogCall call{QStringLiteral("message"), caption, text, icon, details, {}, informative};
    // Each call is recorded before onMessage runs, so the callback already finds it in calls.
    calls << call;
    if (onMessage)
        onMessage(call);
}

bool FakeDialogs::question(QWidget *, const QString &caption, const QString &text)
{
    calls << DialogCall{QStringLiteral("question"), caption, text, Icon::None, {}, {}, {}};
    return questionAnswer;
}

QString FakeDialogs::inputText(QWidget *, const QString &caption, const QString &prompt, const QString &defaultText)
{
    calls << DialogCall{QStringLiteral("input"), caption, prompt, Icon::None, {}, defaultText, {}};
    // Answers are taken first in, first out; when the queue is empty, an empty text is returned.
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QStringList FakeDialogs::openFileNames(QWidget *, const QString &title, const QString &filter)
{
    calls << DialogCall{QStringLiteral("open"), title, {}, Icon::None, {}, filter, {}};
    return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
}

std::optional<QColor> FakeDialogs::chooseColor(QWidget *, const QColor &initial)
{
    calls << DialogCall{QStringLiteral("color"), {}, {}, Icon::None, {}, initial.name(), {}};
    // An empty colour queue gives nullopt.
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

QString FakeDialogs::existingDirectory(QWidget *, const QString &prompt, const QString &startFolder)
{
    calls << DialogCall{QStringLiteral("folder"), {}, prompt, Icon::None, {}, startFolder, {}};
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

bool FakeDialogs::openFolder(const QString &folder)
{
    calls << DialogCall{QStringLiteral("openFolder"), {}, folder, Icon::None, {}, {}, {}};
    return openFolderAnswer;
}

QList<DialogCall> FakeDialogs::messages() const
{
    QList<DialogCall> result;
    for (const DialogCall &call : calls)
        if (call.kind == u"message")
            result << call;
    return result;
}

QStringList FakeDialogs::messageTexts() const
{
    QStringList texts;
    for (const DialogCall &call : messages())
        texts << call.text;
    return texts;
}

TemporarySettings::TemporarySettings()
{
    // An INI file in a folder of the test's own on every platform: redirecting the native store does nothing for
    // the registry or property lists, where a test would share the user's real settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // This must run before any SettingsStore reads or writes, since SettingsStore opens its
    // QSettings with the default format on every call.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

QString TemporarySettings::filePath() const
{
    // These names must equal SettingsStore::ApplicationName and SectionName, or the path would
    // name a different file.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                     QStringLiteral("Trimora Picture Margin Trimmer"))
        .fileName();
}

void TemporarySettings::refuseWrites()
{
    // A folder where the settings file should be: every sync fails, whoever runs the test.
    const QString file = filePath();
    QFile::remove(file);
    // mkpath makes a folder at the file's own path, so the store cannot write its file there.
    QDir().mkpath(file);
}

QImage pictureWithContent(QSize size, QRect content, QRgb background, QRgb fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    // The content rectangle is inclusive: QRect(1, 1, 2, 2) fills pixels 1 and 2 in each
    // direction.
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x)
            image.setPixel(x, y, fill);
    return image;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The path is returned whether or not the file could be opened.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray wmfRecord(quint16 function, const QList<int> &words)
{
    QByteArray record(6, '\0');
    auto *head = reinterpret_cast<uchar *>(record.data());
    // The size counts 16-bit words, including the 3-word head: a record with two parameters has
    // size 5 and is 10 bytes long.
    qToLittleEndian<quint32>(quint32(3 + words.size()), head);
    qToLittleEndian<quint16>(function, head + 4);
    for (int w : words) {
        uchar b[2];
        // Only the low 16 bits are kept, so -1 is written as 0xFFFF.
        qToLittleEndian<quint16>(quint16(w & 0xFFFF), b);
        record.append(reinterpret_cast<const char *>(b), 2);
    }
    return record;
}

QByteArray wmfFile(const QByteArray &records, int left, int top, int right, int bottom, int unitsPerInch)
{
    // A record of function 0 with no parameters ends the record list.
    const QByteArray body = records + wmfRecord(0x0000, {});
    QByteArray header(18, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    qToLittleEndian<quint16>(1, h);
    qToLittleEndian<quint16>(9, h + 2);
    qToLittleEndian<quint16>(0x0300, h + 4);
    // The file size in words covers the 18-byte header and the body, but not the 22-byte placeable
    // block written in front of them.
    qToLittleEndian<quint32>(quint32((18 + body.size()) / 2), h + 6);
    qToLittleEndian<quint16>(2, h + 10);
    qToLittleEndian<quint32>(8, h + 12);

    QByteArray placeable(22, '\0');
    auto *p = reinterpret_cast<uchar *>(placeable.data());
    qToLittleEndian<quint32>(0x9AC6CDD7u, p);
    // Bounds are stored as signed 16-bit values, so ints beyond that range are truncated.
    qToLittleEndian<qint16>(qint16(left), p + 6);
    qToLittleEndian<qint16>(qint16(top), p + 8);
    qToLittleEndian<qint16>(qint16(right), p + 10);
    qToLittleEndian<qint16>(qint16(bottom), p + 12);
    qToLittleEndian<quint16>(quint16(unitsPerInch), p + 14);
    quint16 checksum = 0;
    // The checksum is the XOR of the block's first ten 16-bit words, the ones written above.
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<quint16>(p + i);
    qToLittleEndian<quint16>(checksum, p + 20);
    return placeable + header + body;
}

QByteArray smallWmf(QRect filled)
{
    // At 1440 units per inch the frame is 3 by 2 inches; `filled` is given in these same units.
    const int width = 4320, height = 2880;
    QByteArray records;
    records += wmfRecord(0x020B, {0, 0});                 // SETWINDOWORG
    records += wmfRecord(0x020C, {height, width});        // SETWINDOWEXT
    records += wmfRecord(0x02FA, {5, 0, 0, 0, 0});        // CREATEPENINDIRECT: no outline
    records += wmfRecord(0x012D, {0});                    // SELECTOBJECT
    records += wmfRecord(0x02FC, {0, 0xFFFF, 0x00FF, 0}); // CREATEBRUSHINDIRECT: solid white
    records += wmfRecord(0x012D, {1});
    // Parameters go in reverse order, bottom and right first, as the filled rectangle below shows.
    records += wmfRecord(0x041B, {height, width, 0, 0});  // RECTANGLE: the white frame
    records += wmfRecord(0x01F0, {1});                    // DELETEOBJECT
    records += wmfRecord(0x02FC, {0, 0x0000, 0x00C0, 0}); // solid blue (0x00C00000)
    records += wmfRecord(0x012D, {1});
    records += wmfRecord(0x041B, {filled.bottom(), filled.right(), filled.top(), filled.left()});
    records += wmfRecord(0x01F0, {1});
    return wmfFile(records, 0, 0, width, height, 1440);
}

WindowFixture::WindowFixture()
{
    open();
}

void WindowFixture::open()
{
    // open can be called again: assigning a new Form1 destroys the previous window, so a test can
    // reload the settings.
    form = std::make_unique<Form1>(dialogs, program.path());
    form->Form_Load();
    // The output folder text ends with the separator.
    form->Text1->setText(native(out.path()) + Sep);
    form->show();
    // Calls made while loading are cleared, so tests see only their own dialogs.
    dialogs.calls.clear();
}

QString WindowFixture::picture(const QString &name, QSize size, QRect content, const char *format, QRgb background,
                               QRgb fill)
{
    const QString path = native(in.filePath(name));
    pictureWithContent(size, content, background, fill).save(path, format);
    return path;
}

void WindowFixture::list(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Each click takes one queued answer, so each path is added through the open dialog on its
        // own.
        dialogs.openAnswers << QStringList{path};
        form->PushButton1_Click();
    }
    dialogs.calls.clear();
}

QStringList WindowFixture::results() const
{
    // Results include hidden files and are sorted by name ignoring case, unlike filesIn, which
    // sorts case-sensitively.
    return QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

QSize WindowFixture::resultSize(const QString &name) const
{
    return readPicture(out.filePath(name)).image.size();
}

bool runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // The result is also false when the program cannot start or runs longer than 120 seconds.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool hugeBlockPicture(const QString &path, const QString &options)
{
    const QString block = path + QStringLiteral(".block.pgm");
    QImage black(1000, 100, QImage::Format_Grayscale8);
    black.fill(0);
    // vips embed places the 1000 by 100 black block at 5000, 9000 inside a 20480 by 20000 picture
    // filled with 255. `options` is appended to the output path, where vips reads save options.
    const bool made =
        black.save(block)
        && runTool(QStringLiteral("vips"),
                   {QStringLiteral("embed"), block, path + options, QStringLiteral("5000"), QStringLiteral("9000"),
                    QStringLiteral("20480"), QStringLiteral("20000"), QStringLiteral("--extend"),
                    QStringLiteral("background"), QStringLiteral("--background"), QStringLiteral("255")});
    // The temporary block is removed whether or not vips succeeded.
    QFile::remove(block);
    return made;
}

CliResult runCli(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(TRIMORA_CLI_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CliResult result;
    // A crash gives -1 instead of an exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.outBytes = process.readAllStandardOutput();
    // Lines are decoded in the local 8-bit encoding and empty lines are dropped; outBytes keeps
    // the raw output for byte-exact checks.
    result.out = QString::fromLocal8Bit(result.outBytes).split(u'\n', Qt::SkipEmptyParts);
    result.err = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace trimora::test
