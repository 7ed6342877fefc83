// Drives the real window offscreen to time what users wait for:
//   bench_gui import DIR           - "Add All File(s) In Folder" with "*" on DIR
//   bench_gui batch OUT PICTURE... - the engine alone per file, then "Start Cropping" over the same files
//   bench_gui preview PICTURE      - selection to the preview drawn, next to the engine's decode and bounds
//   bench_gui scroll PICTURE...    - the arrow key through the list: the longest the window's loop stalled
#include "app/Dialogs.h"
#include "app/Form1.h"
#include "app/PreviewPane.h"
#include "batch/CropJob.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>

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
    bool openFolder(const QString &) override { return true; }
    QStringList messages;
};

// The window, shown, answering its questions by script, with a program folder of its own and `pictures` listed.
struct Window
{
    ScriptedDialogs dialogs;
    QTemporaryDir program;
    Form1 form{dialogs, program.path()};

    explicit Window(const QStringList &pictures = {})
    {
        form.show();
        for (const QString &picture : pictures) {
            auto *item = new QTreeWidgetItem(form.ListView1);
            item->setText(0, picture);
        }
    }
};

int import(const QString &folder)
{
    Window window;
    ScriptedDialogs &dialogs = window.dialogs;
    Form1 &form = window.form;
    dialogs.folder = QDir::toNativeSeparators(folder);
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

    Window shown(pictures);
    ScriptedDialogs &dialogs = shown.dialogs;
    Form1 &form = shown.form;
    form.Text1->setText(QDir::toNativeSeparators(outBase + QStringLiteral("/window/")));
    timer.restart();
    form.PushButton2_Click();
    const double window = double(timer.nsecsElapsed()) / 1e9;
    std::printf("engine alone %.3f s, window batch %.3f s, window share %.1f %%, messages: %s\n", engine, window,
                (window - engine) / window * 100.0, qPrintable(dialogs.messages.join(QStringLiteral(" | "))));
    return 0;
}

// Median of five: selecting the entry until the preview's result is on screen, against reading the picture
// and finding its bounds with the engine alone.
int preview(const QString &picture)
{
    Window window({picture, QStringLiteral("(none)")});
    Form1 &form = window.form;
    QTreeWidgetItem *item = form.ListView1->topLevelItem(0);
    QTreeWidgetItem *blank = form.ListView1->topLevelItem(1);
    QList<double> engine, shown;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const SourcePicture source = readPicture(picture);
        const ContentBounds bounds = findContentBounds(source.image, 0xFFFFFFFF);
        engine << double(timer.nsecsElapsed()) / 1e6;
        if (!bounds.hasContent && bounds.rect.isEmpty())
            return 1;
        form.ListView1->setCurrentItem(blank);
        if (!QTest::qWaitFor([&form] { return !form.Preview->isBusy(); }, 10000))
            return 1;
        bool done = false;
        QObject::connect(
            form.Preview, &PreviewPane::previewShown, &form, [&done] { done = true; }, Qt::SingleShotConnection);
        timer.restart();
        form.ListView1->setCurrentItem(item);
        if (!QTest::qWaitFor([&done] { return done; }, 30000))
            return 1;
        shown << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(engine.begin(), engine.end());
    std::sort(shown.begin(), shown.end());
    std::printf("preview %.0f ms, engine decode and bounds %.0f ms, ratio %.2f: %s\n", shown[2], engine[2],
                shown[2] / engine[2], qPrintable(form.Preview->text()));
    return 0;
}

// The arrow key held through the list (one press every 20 ms, as key repeat sends them), while a 1 ms timer
// measures how long the window's event loop went without running.
int scroll(const QStringList &pictures)
{
    Window window(pictures);
    Form1 &form = window.form;
    form.ListView1->setFocus();
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(1);
    QTest::qWait(50);
    last = clock.nsecsElapsed();
    longest = 0;
    for (int i = 1; i < pictures.size(); ++i) {
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QTest::qWait(20);
    }
    if (!QTest::qWaitFor([&form] { return !form.Preview->isBusy(); }, 30000))
        return 1;
    std::printf("scroll through %lld entries: longest stall of the event loop %.1f ms, last preview: %s\n",
                qlonglong(pictures.size()), double(longest) / 1e6, qPrintable(form.Preview->text()));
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
    if (args.size() == 2 && args.at(0) == u"preview")
        return preview(args.at(1));
    if (args.size() >= 2 && args.at(0) == u"scroll")
        return scroll(args.mid(1));
    std::fputs("usage: bench_gui import DIR | batch OUT PICTURE... | preview PICTURE | scroll PICTURE...\n", stderr);
    return 2;
}
