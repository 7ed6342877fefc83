/*
 * Drives a batch run from the window. `start` checks the list and the output folder, disables the
 * run controls, and hands `BatchRun::runInOrder` hooks that take each entry from the live list,
 * read the settings at each turn, wait on each entry's work while the window keeps handling
 * events, and turn each report into a verdict and an error-trap line. `m_running` turns away a
 * second start, and `m_closing`, set by `windowClosing`, makes the hooks cancel the run and holds
 * back verdicts, "Done." and `finished`. `stop` and `windowClosing` reach the run only while
 * `start` holds it in `m_run`.
 */
#include "RunController.h"

#include "CaptionProgressBar.h"
#include "Dialogs.h"
#include "ErrorTrap.h"
#include "Form1.h"
#include "JobListView.h"
#include "PreviewPane.h"
#include "RunSummary.h"
#include "app/WaitLoop.h"
#include "batch/BatchRun.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace trimora {

RunController::RunController(Form1 &form, QString location)
    : QObject(&form),
      m_form(form),
      m_location(std::move(location))
{}

RunController::~RunController() = default;

void RunController::start()
{
    if (m_running)
        return;
    // Set before any check, so a click that arrives through the event processing during the run
    // returns at once.
    m_running = true;
    // The trap lives for the whole run; the finished hook reaches it by reference through
    // `entryFinished`.
    ErrorTrap trap(m_form.m_dialogs, &m_form, m_location);
    if (m_form.ListView1->topLevelItemCount() < 1) {
        m_form.m_dialogs.message(&m_form, m_form.m_appTitle, Form1::tr("No files added."), Dialogs::Icon::None);
        m_running = false;
        emit finished();
        return;
    }
    m_form.clearVerdicts();
    m_form.Preview->StopButton->setEnabled(true);
    m_form.setRunControlsEnabled(false);
    if (IsFolder(m_form.Text1->text()))
        runList(trap);
    else
        m_form.m_dialogs.message(&m_form, m_form.m_appTitle,
                                 Form1::tr("Folder does not exist. Please select another folder."),
                                 Dialogs::Icon::None);
    // The controls come back even when the folder check failed and no run was made; `showDone`
    // then finds no `m_run` and shows "Done." without a summary or details.
    m_form.Preview->StopButton->setEnabled(false);
    m_form.setRunControlsEnabled(true);
    if (!m_closing)
        showDone();
    // Reset only after `showDone`, which reads the counts and reports from the run.
    m_run.reset();
    m_running = false;
    // A closing window gets no `finished` signal.
    if (!m_closing)
        emit finished();
}

void RunController::stop()
{
    if (m_run)
        m_run->requestStop();
    m_form.Preview->StopButton->setEnabled(false);
}

void RunController::windowClosing()
{
    m_closing = true;
    if (m_run)
        m_run->cancel(); // a metafile still rendering is given up
}

void RunController::runList(ErrorTrap &trap)
{
    // Result names are claimed for the list as it stands; an entry changed during the run claims its new name
    // at its turn.
    QList<BatchItem> items;
    for (int row = 0; row < m_form.ListView1->topLevelItemCount(); ++row)
        items << m_form.m_list->item(row);
    m_run = std::make_unique<BatchRun>(items, m_form.Text1->text());
    TurnHooks hooks;
    hooks.entry = [this](int index) -> std::optional<BatchItem> {
        if (index >= m_form.ListView1->topLevelItemCount())
            return std::nullopt; // entries removed during the run: the run ends where the list does
        return m_form.m_list->item(index);
    };
    hooks.turn = [this](int index, const BatchItem &item) { return turn(index, item); };
    hooks.wait = [this](const QFuture<ItemReport> &work) { waitFor(work); };
    hooks.finished = [this, &trap](const ItemReport &report) { entryFinished(trap, report); };
    m_run->runInOrder(hooks);
}

EntrySettings RunController::turn(int index, const BatchItem &item)
{
    CaptionProgressBar *bar = m_form.ProgressBar1;
    // For example, index 2 of 4 entries gives (2 + 1) / 4 × 100 = 75, so the current entry counts
    // as done. The count is read now, so entries removed during the run change the share.
    bar->setExactValue(double(index + 1) / m_form.ListView1->topLevelItemCount() * 100.0);
    bar->setCaption(Form1::tr("Processing: ") + GetFileName(item.source));
    // Lets Stop, a window close and list edits be handled between entries. A close seen here
    // cancels the run before this entry is worked on.
    QCoreApplication::processEvents();
    if (m_closing && m_run)
        m_run->cancel();
    m_form.setMousePointer(Form1::PointerHourglass);

    // The colour, the output folder and the options are read afresh for every picture.
    EntrySettings settings;
    settings.blank = m_form.blankColour().rgb();
    settings.outputFolder = m_form.Text1->text();
    settings.options = m_form.trimOptions();
    // The progress callback posts the caption update as a queued call. The QPointer makes a call
    // that arrives after the controller is gone do nothing.
    QPointer<RunController> self(this);
    const QString fileName = GetFileName(item.source);
    settings.progress = [self, fileName](qint64 counter) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, fileName, counter] {
                if (self)
                    self->showCropCaption(fileName, counter);
            },
            Qt::QueuedConnection);
    };
    return settings;
}

void RunController::waitFor(const QFuture<ItemReport> &work)
{
    QFutureWatcher<ItemReport> watcher;
    watcher.setFuture(work);
    CaptionProgressBar *bar = m_form.ProgressBar1;
    // The wait ends when the watcher reports the work finished, or when the window starts closing.
    waitWithDisplay([&watcher] { return watcher.isFinished(); }, [this] { return m_closing; },
                    [bar](const QString &text, std::optional<double> value) {
                        bar->setCaption(text);
                        if (value)
                            bar->setExactValue(*value);
                    },
                    bar->caption(), bar->exactValue(), m_form.ListView1->topLevelItemCount(), m_form.m_pollInterval,
                    &watcher);
    // Only a wait that ended because of the close cancels the run.
    if (m_closing)
        m_run->cancel();
}

void RunController::entryFinished(ErrorTrap &trap, const ItemReport &report)
{
    // Once the window is closing, no verdicts, pointer changes or error lines are shown.
    if (m_closing)
        return;
    m_form.setMousePointer(Form1::PointerDefault);
    m_form.showVerdict(report.index, report);
    if (report.outputFolderLost) {
        // For example, with 10 entries and the folder lost at index 6, 10 − 6 = 4 pictures are not
        // written, this one included. The early return keeps the verdict switch from adding a
        // second line.
        const int notWritten = m_form.ListView1->topLevelItemCount() - report.index;
        trap.report(158, report.message + QStringLiteral("\r\n")
                             + (notWritten == 1 ? Form1::tr("1 picture was not written.")
                                                : Form1::tr("%1 pictures were not written.").arg(notWritten)));
        return;
    }
    // Read failures and non-pictures the user chose get code 150, and write failures get 158.
    // Other verdicts add no trap line.
    switch (report.verdict) {
    case Verdict::NotAPicture:
        // Other files met in a folder or a drop are passed over and named in the details.
        if (!report.foundInFolder)
            trap.report(150, report.message);
        break;
    case Verdict::ReadFailed:
        trap.report(150, report.message);
        break;
    case Verdict::WriteFailed:
        trap.report(158, report.message);
        break;
    default:
        break;
    }
}

void RunController::showCropCaption(const QString &fileName, qint64 counter)
{
    m_form.ProgressBar1->setCaption(Form1::tr("Processing file: ") + fileName + QStringLiteral(" (")
                                    + QString::number(counter) + u')');
}

void RunController::showDone()
{
    m_form.setMousePointer(Form1::PointerDefault);
    m_form.ProgressBar1->setExactValue(0);
    // The caption text goes through `tr` at run time, so its translation is looked up by the text
    // itself.
    m_form.ProgressBar1->setCaption(Form1::tr(Form1::BarRestCaption.toUtf8().constData()));
    QString summary;
    QString details;
    if (m_run) {
        summary = runSummaryLine(m_run->counts(), m_run->outputTrouble());
        details = runDetails(m_run->reports());
    }
    m_form.m_dialogs.message(&m_form, m_form.m_appTitle, Form1::tr("Done."), Dialogs::Icon::None, details, summary);
}

} // namespace trimora
