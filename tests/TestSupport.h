#pragma once

#include "app/Dialogs.h"
#include "app/Form1.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace trimora::test {

/// The platform's path separator, and a path written with it.
inline const QChar Sep = QDir::separator();
inline QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

/// One call the window made through the dialog seam.
struct DialogCall
{
    QString kind; // "message", "question", "input", "open", "color", "folder", "openFolder"
    QString caption;
    QString text;
    Dialogs::Icon icon = Dialogs::Icon::None;
    QString details;
    QString extra; // the default text, the filter, the start folder or the initial colour
    QString informative;
};

/// Dialogs answered from a script; every call is recorded.
class FakeDialogs : public Dialogs
{
public:
    QList<DialogCall> calls;
    bool questionAnswer = false;
    QStringList inputAnswers;
    QList<QStringList> openAnswers;
    QList<std::optional<QColor>> colorAnswers;
    QStringList folderAnswers;
    /// What openFolder answers: whether the desktop had a file manager to show the folder with.
    bool openFolderAnswer = true;
    /// Runs while a message box would be open (the run waits meanwhile).
    std::function<void(const DialogCall &)> onMessage;

    void message(QWidget *, const QString &caption, const QString &text, Icon icon, const QString &details,
                 const QString &informative) override;
    bool question(QWidget *, const QString &caption, const QString &text) override;
    QString inputText(QWidget *, const QString &caption, const QString &prompt, const QString &defaultText) override;
    QStringList openFileNames(QWidget *, const QString &title, const QString &filter) override;
    std::optional<QColor> chooseColor(QWidget *, const QColor &initial) override;
    QString existingDirectory(QWidget *, const QString &prompt, const QString &startFolder) override;
    bool openFolder(const QString &folder) override;

    QList<DialogCall> messages() const;
    QStringList messageTexts() const;
};

/// Points the per-user settings at a fresh temporary folder for the life of the object.
class TemporarySettings
{
public:
    TemporarySettings();
    QString filePath() const;
    /// Makes every later write fail, as a store that refuses writes does.
    void refuseWrites();

private:
    QTemporaryDir m_dir;
};

/// A picture of `size` filled with `background` and a solid `content` rectangle.
QImage pictureWithContent(QSize size, QRect content, QRgb background = 0xFFFFFFFF, QRgb fill = 0xFF204080);

/// The main window with scripted dialogs, its own settings, and folders for sources and results; shown, with
/// the results folder as its output folder.
struct WindowFixture
{
    TemporarySettings settings;
    FakeDialogs dialogs;
    QTemporaryDir program, in, out;
    std::unique_ptr<Form1> form;

    WindowFixture();
    /// Opens the window afresh, as the next start of the program does.
    void open();
    /// A picture of `size` with a `content` block written into the sources folder; its native path.
    QString picture(const QString &name, QSize size, QRect content, const char *format = "png",
                    QRgb background = 0xFFFFFFFF, QRgb fill = 0xFF225588);
    /// Adds the paths to the job list one by one, through the file dialog.
    void list(const QStringList &paths);
    /// The names in the results folder.
    QStringList results() const;
    QSize resultSize(const QString &name) const;
};

/// What a run of trimora-cli came to.
struct CliResult
{
    int exitCode = -1;
    /// Standard output, in lines and as it came.
    QStringList out;
    QByteArray outBytes;
    QStringList err;
};

/// Runs trimora-cli with `args`, `input` on its standard input, and waits for it.
CliResult runCli(const QStringList &args, const QByteArray &input = {});

/// Runs an outside program (an encoder, a metadata tool) and waits for it; true when it ended well.
bool runTool(const QString &program, const QStringList &args);

/// A picture of 20480 x 20000 grey pixels (409.6 megapixels, past what the whole reader takes), white but for a
/// black block of 1000 x 100 at (5000, 9000), written by vips to `path` with its save options (`"[...]"`, or
/// empty); false when vips could not make it.
bool hugeBlockPicture(const QString &path, const QString &options);

/// The names of the files in a folder, sorted.
QStringList filesIn(const QString &folder);

/// Writes a file of the given bytes; returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);

/// One metafile record: its function and its 16-bit words.
QByteArray wmfRecord(quint16 function, const QList<int> &words);

/// A placeable metafile of these records (the end record added) with the given bounds, in units of
/// 1/`unitsPerInch` inch. Bounds may be inverted, as hostile files have them.
QByteArray wmfFile(const QByteArray &records, int left, int top, int right, int bottom, int unitsPerInch);

/// A small placeable Windows Metafile: a white frame of 3 x 2 inches with a coloured rectangle inside it,
/// given in logical units of 1/1440 inch.
QByteArray smallWmf(QRect filled);

} // namespace trimora::test
