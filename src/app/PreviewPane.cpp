#include "PreviewPane.h"

#include "batch/BatchRun.h"
#include "imageio/PictureReader.h"
#include "imageio/formats/FormatHandler.h"
#include "imageio/stream/ReducedRead.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace trimora {

namespace {

// The largest side of the copy kept for display: a screen shows no more, and scaling is done off the window's
// thread.
constexpr int ShownSide = 1600;

// A short pause before a computation for changed settings starts, so that a spin box turned quickly starts only
// the last one. A new selection starts at once: an older computation that has not begun is skipped.
constexpr int PauseMs = 60;

QString sizeText(QSize size)
{
    // No-break spaces: a narrow pane wraps the caption between sizes, never inside one.
    return QStringLiteral("%1\u00A0×\u00A0%2").arg(size.width()).arg(size.height());
}

QString framesText(const ItemReport &report, const SourcePicture &picture)
{
    if (report.frames <= 1)
        return {};
    const FormatHandler::Sequence sequence =
        picture.handler ? picture.handler->sequence() : FormatHandler::Sequence::None;
    const QString what = sequence == FormatHandler::Sequence::Pages
                             ? QCoreApplication::translate("trimora::PreviewPane", "pages")
                         : sequence == FormatHandler::Sequence::Entries || picture.iconEntries.size() > 1
                             ? QCoreApplication::translate("trimora::PreviewPane", "entries")
                             : QCoreApplication::translate("trimora::PreviewPane", "frames");
    return QCoreApplication::translate("trimora::PreviewPane", " (the first of %1 %2)").arg(report.frames).arg(what);
}

// The picture fitted into the preview's largest side. Large pictures are first thinned by sampling to twice the
// shown size, then smoothed: nearly the look of a smooth scaling at a fraction of its time.
QImage shownCopy(const QImage &image)
{
    QImage shown = image;
    if (shown.width() > 2 * ShownSide || shown.height() > 2 * ShownSide)
        shown = shown.scaled(2 * ShownSide, 2 * ShownSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    return shown.width() > ShownSide || shown.height() > ShownSide
               ? shown.scaled(ShownSide, ShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : shown.copy();
}

// What the preview says of a trim of a picture of `sourceSize`: its sizes, or that there is nothing to trim, what
// the automatic preset took it for, and what the report adds (options that were not applied).
QString trimText(const ItemReport &report, QSize sourceSize, const QString &frames)
{
    QString text;
    if (report.allBlank)
        text = QCoreApplication::translate("trimora::PreviewPane", "all blank: written whole");
    else if (report.kept == QRect(QPoint(0, 0), sourceSize))
        text = QCoreApplication::translate("trimora::PreviewPane", "nothing to trim");
    else
        text = QCoreApplication::translate("trimora::PreviewPane", "source %1 → result %2")
                   .arg(sizeText(sourceSize), sizeText(report.resultSize));
    text += frames;
    if (!report.pictureClass.isEmpty())
        text += QCoreApplication::translate("trimora::PreviewPane", " (automatic: %1, %2 % sure)")
                    .arg(report.pictureClass)
                    .arg(qRound(report.confidence * 100));
    if (!report.message.isEmpty())
        text += u'\n' + report.message;
    return text;
}

// The entry as a run with the same colour and options would trim it: a one-entry dry run of the run's own
// driver, nothing written.
PreviewResult compute(quint64 generation, const QString &path, QRgb blank, const TrimOptions &options,
                      const std::shared_ptr<std::atomic<bool>> &cancel)
{
    PreviewResult result;
    result.generation = generation;
    BatchRun run({BatchItem{path}}, QString());
    run.stopWhen(cancel.get());
    run.setKeepReports(false);
    run.setPictureSeen([&result, &cancel](const SourcePicture &picture, const ItemReport &report) {
        result.sourceSize = picture.image.size();
        // A newer entry or setting came meanwhile: this result is never shown, so it is not scaled either.
        if (report.verdict != Verdict::Written || cancel->load())
            return;
        result.kept = report.kept;
        result.shown = shownCopy(picture.image);
        result.text = trimText(report, picture.image.size(), framesText(report, picture));
    });
    // A picture a run trims in strips is never read whole here either: the strips' dry run gives the report, and
    // a reduced copy, read a band at a time, is shown.
    run.setStripsSeen([&result, &cancel](const QString &source, const ItemReport &report) {
        result.sourceSize = report.sourceSize;
        if (report.verdict != Verdict::Written || cancel->load())
            return;
        const ReducedPicture reduced = readReduced(source, 2 * ShownSide, [&cancel] { return cancel->load(); });
        if (reduced.status == ReducedPicture::Status::Stopped)
            return;
        result.kept = report.kept;
        result.text = trimText(report, report.sourceSize, QString());
        if (reduced.image.isNull() || reduced.sourceSize != report.sourceSize) {
            result.text += u'\n'
                           + QCoreApplication::translate("trimora::PreviewPane", "The picture cannot be shown: %1")
                                 .arg(reduced.why.isEmpty() ? QCoreApplication::translate("trimora::PreviewPane",
                                                                                          "its reduced copy cannot be "
                                                                                          "read")
                                                            : reduced.why);
            return;
        }
        result.shown = shownCopy(reduced.image);
    });
    TurnHooks hooks;
    hooks.entry = [&path](int index) { return index == 0 ? std::optional<BatchItem>(BatchItem{path}) : std::nullopt; };
    hooks.turn = [blank, &options](int, const BatchItem &) { return EntrySettings{blank, QString(), options, {}}; };
    hooks.finished = [&result](const ItemReport &report) {
        if (report.verdict != Verdict::Written && report.verdict != Verdict::Stopped)
            result.text = report.message;
    };
    run.runInOrder(hooks, CropMode::DryRun);
    return result;
}

} // namespace

PreviewView::PreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewView"));
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PreviewView::setPicture(const QImage &shown, QSize sourceSize, const QRect &kept)
{
    m_shown = shown;
    m_sourceSize = sourceSize;
    m_kept = kept;
    update();
}

void PreviewView::clear()
{
    setPicture({}, {}, {});
}

void PreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_shown.isNull() || m_sourceSize.isEmpty())
        return;
    const QSizeF fitted = QSizeF(m_sourceSize).scaled(QSizeF(size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // A checkerboard under transparency.
    const int cell = 8;
    painter.save();
    painter.setClipRect(target);
    for (int y = int(target.top()); y < target.bottom(); y += cell)
        for (int x = int(target.left()); x < target.right(); x += cell)
            painter.fillRect(x, y, cell, cell,
                             ((x - int(target.left())) / cell + (y - int(target.top())) / cell) % 2
                                 ? QColor(204, 204, 204)
                                 : Qt::white);
    painter.restore();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_shown);
    if (m_kept.isEmpty())
        return;
    const qreal scale = fitted.width() / m_sourceSize.width();
    const QRectF kept(target.left() + m_kept.x() * scale, target.top() + m_kept.y() * scale, m_kept.width() * scale,
                      m_kept.height() * scale);
    // What the trim removes, dimmed; what it keeps, outlined.
    QPainterPath removed;
    removed.addRect(target);
    QPainterPath keptPath;
    keptPath.addRect(kept);
    painter.fillPath(removed.subtracted(keptPath), QColor(0, 0, 0, 110));
    painter.setPen(QPen(QColor(220, 40, 40), 2));
    painter.drawRect(kept.adjusted(-1, -1, 1, 1));
}

PreviewPane::PreviewPane(QWidget *parent)
    : QGroupBox(QCoreApplication::translate("trimora::PreviewPane", "Preview"), parent),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("Preview"));
    auto *column = new QVBoxLayout(this);
    View = new PreviewView(this);
    View->setToolTip(QCoreApplication::translate(
        "trimora::PreviewPane", "Dimmed: the margin the trim removes.\nRed frame: the rectangle kept.\n"
                                "Checkerboard: transparent parts of the picture."));
    column->addWidget(View, 1);
    PreviewText = new QLabel(
        QCoreApplication::translate("trimora::PreviewPane", "Select a picture in the list to see its trim."), this);
    PreviewText->setObjectName(QStringLiteral("PreviewText"));
    PreviewText->setWordWrap(true);
    PreviewText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(PreviewText);
    auto *buttons = new QHBoxLayout;
    StopButton = new QPushButton(QCoreApplication::translate("trimora::PreviewPane", "Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(
        QCoreApplication::translate("trimora::PreviewPane", "End the run after the picture being written."));
    StopButton->setEnabled(false);
    OpenOutputButton = new QPushButton(QCoreApplication::translate("trimora::PreviewPane", "Open Output Folder"), this);
    OpenOutputButton->setObjectName(QStringLiteral("OpenOutputButton"));
    buttons->addWidget(StopButton);
    buttons->addStretch(1);
    buttons->addWidget(OpenOutputButton);
    column->addLayout(buttons);

    // Two threads: a new selection starts while an older decode, which cannot be interrupted, finishes.
    m_pool.setMaxThreadCount(2);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &PreviewPane::start);
}

PreviewPane::~PreviewPane()
{
    m_cancel->store(true);
    m_pool.waitForDone();
}

void PreviewPane::showEntry(const QString &path, QRgb blank, const TrimOptions &options)
{
    m_path = path;
    refresh(blank, options);
    m_pause.start(0); // after the events already waiting, which may select again
}

void PreviewPane::clearEntry()
{
    m_cancel->store(true);
    m_pause.stop();
    m_path.clear();
    m_shownGeneration = ++m_generation;
    View->clear();
    PreviewText->setText(
        QCoreApplication::translate("trimora::PreviewPane", "Select a picture in the list to see its trim."));
}

void PreviewPane::refresh(QRgb blank, const TrimOptions &options)
{
    m_blank = blank;
    m_options = options;
    if (m_path.isEmpty())
        return;
    // Whatever is under way is for older settings: it stops where it can, and is never shown.
    m_cancel->store(true);
    ++m_generation;
    m_pause.start(PauseMs);
}

void PreviewPane::start()
{
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    PreviewText->setText(QCoreApplication::translate("trimora::PreviewPane", "Working out the trim of %1 …")
                             .arg(QFileInfo(m_path).fileName()));
    auto *watcher = new QFutureWatcher<PreviewResult>(this);
    connect(watcher, &QFutureWatcher<PreviewResult>::finished, this, [this, watcher] {
        watcher->deleteLater();
        apply(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, compute, m_generation, m_path, m_blank, m_options, m_cancel));
}

void PreviewPane::apply(const PreviewResult &result)
{
    if (result.generation != m_generation)
        return; // a newer entry or setting came since
    m_shownGeneration = result.generation;
    View->setPicture(result.shown, result.sourceSize, result.kept);
    PreviewText->setText(result.text);
    emit previewShown();
}

QString PreviewPane::text() const
{
    return PreviewText->text();
}

bool PreviewPane::isBusy() const
{
    return m_pause.isActive() || m_shownGeneration != m_generation;
}

} // namespace trimora
