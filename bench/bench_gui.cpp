// Drives the real window offscreen to time what users wait for:
//   bench_gui import DIR           - "Add All File(s) In Folder" with "*" on DIR
//   bench_gui batch OUT PICTURE... - the engine alone per file, then "Start Cropping" over the same files
#include "app/Dialogs.h"
#include "app/Form1.h"
#include "batch/CropJob.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

using namespace trimora;

// Answers the window's questions without a person.
class ScriptedDialogs : public Dialogs
{
public:
    QString folder;
    void message(QWidget *, const QString &, const QString &text, Icon, const QString &, const QString &) override
    {
        messages << text;
    }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    QString inputText(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QStringLiteral("*");
    }
    QStringList openFileNames(QWidget *, const QString &, const QString &) override { return {}; }
    std::optional<QColor> chooseColor(QWidget *, const QColor &) override { return std::nullopt; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return folder; }
    void openFolder(const QString &) override {}
    QStringList messages;
};

int import(const QString &folder)
{
    ScriptedDialogs dialogs;
    dialogs.folder = QDir::toNativeSeparators(folder);
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.show();
    // Count repaints while the import runs: the window must stay live.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QElapsedTimer timer;
    timer.start();
    form.PushButton3_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("import %d entries %.3f s, %d timer ticks handled during the import\n",
                form.ListView1->topLevelItemCount(), seconds, ticks);
    return 0;
}

int batch(const QString &outBase, const QStringList &pictures)
{
    QDir().mkpath(outBase + QStringLiteral("/engine"));
    QDir().mkpath(outBase + QStringLiteral("/window"));

    // Both runs find the files in the page cache.
    for (const QString &picture : pictures) {
        QFile file(picture);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }
    QElapsedTimer timer;
    timer.start();
    for (const QString &picture : pictures)
        cropPictureFile(picture, 0xFFFFFFFF, outBase + QStringLiteral("/engine"));
    const double engine = double(timer.nsecsElapsed()) / 1e9;

    ScriptedDialogs dialogs;
    QTemporaryDir program;
    Form1 form(dialogs, program.path());
    form.show();
    form.Text1->setText(QDir::toNativeSeparators(outBase + QStringLiteral("/window/")));
    for (const QString &picture : pictures) {
        auto *item = new QTreeWidgetItem(form.ListView1);
        item->setText(0, picture);
    }
    timer.restart();
    form.PushButton2_Click();
    const double window = double(timer.nsecsElapsed()) / 1e9;
    std::printf("engine alone %.3f s, window batch %.3f s, window share %.1f %%, messages: %s\n", engine, window,
                (window - engine) / window * 100.0, qPrintable(dialogs.messages.join(QStringLiteral(" | "))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 2 && args.at(0) == u"import")
        return import(args.at(1));
    if (args.size() >= 3 && args.at(0) == u"batch")
        return batch(args.at(1), args.mid(2));
    std::fputs("usage: bench_gui import DIR | bench_gui batch OUT PICTURE...\n", stderr);
    return 2;
}
