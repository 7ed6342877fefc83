#pragma once

#include "batch/ItemReport.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>

namespace trimora {

class BatchRun;
class ErrorTrap;
class Form1;
struct EntrySettings;

/// The window's part in a batch run: "Start Cropping", Stop, the progress caption and each entry's outcome.
/// The run itself is `BatchRun::runInOrder`; this gives it the window's hooks: each entry, its colour, output
/// folder and options read from the window at the entry's turn, the waiting display while it is worked on, the
/// error trap's lines and the list's verdict icons as each report comes.
class RunController : public QObject
{
    Q_OBJECT
public:
    /// `location` names the handler the error trap reports for.
    RunController(Form1 &form, QString location);
    ~RunController() override;

    /// Runs the job list as it stands (the handler of "Start Cropping"); returns when the run has ended and
    /// "Done." has been shown. A click during a run does nothing.
    void start();
    /// Stop: entries not started are reported as stopped; the picture under way is finished.
    void stop();
    /// The window is closing: the run ends at its next wait without a summary.
    void windowClosing();
    bool isRunning() const { return m_running; }

signals:
    /// A run has ended (after its last message).
    void finished();

private:
    void runList(ErrorTrap &trap);
    EntrySettings turn(int index, const BatchItem &item);
    void waitFor(const QFuture<ItemReport> &work);
    void entryFinished(ErrorTrap &trap, const ItemReport &report);
    void showCropCaption(const QString &fileName, qint64 counter);
    void showDone();

    Form1 &m_form;
    QString m_location;
    std::unique_ptr<BatchRun> m_run;
    bool m_running = false;
    bool m_closing = false;
};

} // namespace trimora
