#pragma once

#include "batch/ItemReport.h"
#include "crop/TrimOptions.h"
#include "settings/SettingsStore.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QSpinBox;
class QSplitter;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QMouseEvent;
class QDropEvent;
class QDragMoveEvent;
class QKeyEvent;

namespace trimora {

class CaptionProgressBar;
class Dialogs;
class PreviewPane;
class JobListView;
class RunController;
class TrimOptionsPane;

/// The main window: the job list, the blank colour, the output folder and the batch run.
class Form1 : public QWidget
{
    Q_OBJECT
public:
    /// Window pointer kinds: normal, busy (also the window's busy flag) and the custom hand pointer.
    enum PointerKind { PointerDefault = 0, PointerHourglass = 11, PointerCustom = 99 };
    /// List pointer kinds: the standard arrow and the drag icon.
    enum ListPointerKind { ListPointerArrow = 1, ListPointerCustom = 99 };

    static inline const QString ProductTitle = QStringLiteral("Trimora Picture Margin Trimmer");
    static inline const QString ListTooltip = QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
        "reveal full names.");
    static inline const QString BarRestCaption = QStringLiteral("Progress Bar");
    static inline const QString AddFilesTitle =
        QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
    /// The designed patterns first, then the formats pictures come in today.
    static inline const QString AddFilesFilter =
        QStringLiteral("All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur "
                       "*.webp *.heic *.heif *.hif *.avif *.jxl)");
    /// The longest dialog result taken: the folder plus each name behind a separator character.
    static constexpr qsizetype AddFilesResultLimit = 30000;
    /// Item data of a list entry that came from a folder import or a drop.
    static constexpr int FoundInFolderRole = Qt::UserRole + 1; // as JobListView's
    /// Item data of a list entry after a run: its verdict (an int of Verdict).
    static constexpr int VerdictRole = Qt::UserRole + 2;

    Form1(Dialogs &dialogs, const QString &programFolder, QWidget *parent = nullptr);
    ~Form1() override;

    /// The start-up sequence: titles, icon, skin, pointer, sample inventory, list column, colour, folder.
    void Form_Load();

    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int kind);
    int listMousePointer() const;
    /// The application title that message boxes carry.
    QString appTitle() const { return m_appTitle; }
    /// The blank colour: the swatch's background.
    QColor blankColour() const;
    /// The entries of the job list, in order.
    QStringList jobEntries() const;
    bool isCropping() const;
    /// The trim options the pane shows; the batch reads them afresh for each picture.
    TrimOptions trimOptions() const;

    /// Poll interval of the batch run's wait; 100 ms in the program, shorter in tests.
    void setPollInterval(int milliseconds) { m_pollInterval = milliseconds; }

    // Handlers, named after their control and event.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void Text1_Change();
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void PushButton_MouseMove();
    void ListView1_KeyDown(QKeyEvent *event);
    void ListView1_DblClick();
    void ListView1_MouseDown();
    void ListView1_MouseMove(QMouseEvent *event);
    void ListView1_MouseUp();
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void ListView1_OLEDragOver(QDragMoveEvent *event);
    void ListView1_OLEDragDrop(QDropEvent *event);

signals:
    /// A batch run has ended (after its last message).
    void batchFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class RunController;
    void buildWindow();
    /// The job list control, and JobListView behind it.
    void buildList();
    void loadHandCursor();
    void applySkin();
    void buildTrimPane();
    void showTrimOptions(const TrimOptions &options);
    void trimOptionChanged();
    void showBlankColourInUse();
    void setRunControlsEnabled(bool enabled);
    void openFolderOrSay(const QString &folder);
    /// The selected entry shown in the preview with the current colour and options.
    void updatePreview();
    /// Each entry's outcome after a run: an icon and a tooltip; cleared when the list or a setting changes.
    void showVerdict(int row, const ItemReport &report);
    void clearVerdicts();
    void rememberLayout();
    void restoreLayout();

    Dialogs &m_dialogs;
    SettingsStore m_settings;
    QString m_programFolder;
    QString m_appTitle;
    int m_mousePointer = PointerDefault;
    std::optional<QCursor> m_mouseIcon;
    RunController *m_run = nullptr;
    JobListView *m_list = nullptr;
    bool m_showingVerdict = false;
    bool m_hasVerdicts = false;
    int m_pollInterval = 100;

public:
    // Controls, by their designed names.
    QGroupBox *Frame1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QFrame *Picture1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    CaptionProgressBar *ProgressBar1 = nullptr;
    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton5 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QPushButton *PushButton7 = nullptr;

    // The pane to the right of the designed controls: the trim options and the preview, side by side.
    QSplitter *PaneSplitter = nullptr;
    PreviewPane *Preview = nullptr;
    TrimOptionsPane *TrimOptionsFrame = nullptr;
};

} // namespace trimora
