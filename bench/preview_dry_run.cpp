// The preview's work on one picture, without the window: the one-entry dry run of the run's driver and the copy
// shown. `whole` as the preview was before pictures past the strip threshold took the strips (every picture read
// whole), `reduced` as it is now (the strips' dry run, then a reduced copy read a band at a time). For
// bench/preview-memory, which measures its time and peak memory.
#include "batch/BatchRun.h"
#include "imageio/stream/ReducedRead.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace trimora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || (qstrcmp(argv[2], "whole") != 0 && qstrcmp(argv[2], "reduced") != 0)) {
        std::fprintf(stderr, "usage: preview_dry_run PICTURE whole|reduced\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer timer;
    timer.start();
    BatchRun run({BatchItem{path}}, QString());
    run.setKeepReports(false);
    QSize shown;
    QRect kept;
    QString message;
    run.setPictureSeen([&](const SourcePicture &picture, const ItemReport &report) {
        kept = report.kept;
        shown = picture.image.size();
    });
    if (qstrcmp(argv[2], "reduced") == 0)
        run.setStripsSeen([&](const QString &source, const ItemReport &report) {
            kept = report.kept;
            // The side PreviewPane asks for: twice what it shows.
            shown = readReduced(source, 3200).image.size();
        });
    TurnHooks hooks;
    hooks.entry = [&path](int index) { return index == 0 ? std::optional<BatchItem>(BatchItem{path}) : std::nullopt; };
    hooks.turn = [](int, const BatchItem &) { return EntrySettings{}; };
    hooks.finished = [&message](const ItemReport &report) { message = report.message; };
    run.runInOrder(hooks, CropMode::DryRun);
    std::printf("%.2f s, kept %d,%d %dx%d, picture held for showing %dx%d%s%s\n", double(timer.elapsed()) / 1000,
                kept.x(), kept.y(), kept.width(), kept.height(), shown.width(), shown.height(),
                message.isEmpty() ? "" : ": ", qPrintable(message));
    return 0;
}
