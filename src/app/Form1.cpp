/*
 * Builds and drives the main window. A fixed block of designed controls sits on the left: output
 * folder, job list, add buttons, blank colour swatch, progress bar and start button. To its right
 * a splitter holds the trim options pane and the preview. Button handlers do their work as
 * numbered steps under an ErrorTrap and store each choice in the settings as it is made. List
 * editing goes to the JobListView helper and the batch to the RunController. Any change to the
 * list, the options, the colour or the output folder clears the verdict icons a run left, and the
 * preview follows the current entry. Form_Load, separate from the constructor, fills the controls
 * from the settings and restores the stored layout.
 */
#include "Form1.h"

#include "CaptionProgressBar.h"
#include "Dialogs.h"
#include "ErrorTrap.h"
#include "JobListView.h"
#include "PreviewPane.h"
#include "RunController.h"
#include "TrimOptionsPane.h"
#include "app/BrowseForFolder.h"
#include "imageio/PictureReader.h"
#include "joblist/FolderScan.h"
#include "settings/SampleFiles.h"
#include "settings/StoredColour.h"
#include "settings/TrimSettings.h"
#include "util/Paths.h"
#include "util/TrimoraError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace trimora {

namespace {

// The header's texts, as the translation tools see them; they are translated where they are shown.
[[maybe_unused]] const char *const HeaderTexts[] = {
    QT_TRANSLATE_NOOP("trimora::Form1",
                      "Drag and drop files here. Double-click item to remove it. Move | line to right "
                      "and out of window to reveal full names."),
    QT_TRANSLATE_NOOP("trimora::Form1", "Progress Bar"),
    QT_TRANSLATE_NOOP("trimora::Form1", "Add File(s) - Hold Ctrl or Shift to select multiple files"),
    QT_TRANSLATE_NOOP("trimora::Form1", "All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif "
                                        "*.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)"),
};

const QString FormLocation = QStringLiteral("in Pelvane2021/08/31.Form1.");

// The designed window's size; the trim options pane lies to the right of it.
constexpr int DesignedWidth = 536;
constexpr int DesignedHeight = 509;
// With these values the smallest window is 536 + 260 + 220 = 1016 wide. buildTrimPane may raise
// that to fit the panes' needs.
constexpr int TrimPaneMinimumWidth = 260;
constexpr int PreviewMinimumWidth = 220;
constexpr int PreviewDefaultWidth = 420;

// JobListView reads the same item role, so the build fails if the two constants ever differ.
static_assert(Form1::FoundInFolderRole == JobListView::FoundInFolderRole);

QString locationOf(const char *procedure)
{
    return FormLocation + QString::fromLatin1(procedure) + u' ';
}

// Bold Arial at the given point size. 9 points is the window font and 11.25 the button font.
QFont arialBold(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

} // namespace

// The run controller is made only after every widget exists. It is given the location that errors
// of the start handler report under.
Form1::Form1(Dialogs &dialogs, const QString &programFolder, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_programFolder(programFolder)
{
    buildWindow();
    m_run = new RunController(*this, locationOf("PushButton2_Click"));
    connect(m_run, &RunController::finished, this, &Form1::batchFinished);
}

Form1::~Form1() = default;

bool Form1::isCropping() const
{
    return m_run->isRunning();
}

void Form1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setFont(arialBold(9));
    // The designed controls keep their places; the trim options pane to their right takes any new width.
    setMinimumSize(DesignedWidth + TrimPaneMinimumWidth + PreviewMinimumWidth, DesignedHeight);
    // By default the preview is 420 wide and the window is 60 taller than designed, giving 1216 ×
    // 569 before any stored size applies.
    resize(DesignedWidth + TrimPaneMinimumWidth + PreviewDefaultWidth, DesignedHeight + 60);
    // Tracking lets moves with no button pressed reach mouseMoveEvent, which resets the pointer.
    setMouseTracking(true);

    const QFont buttonFont = arialBold(11.25);
    // Every button tracks the mouse and is filtered by the window, so hovering over it turns the
    // pointer into the hand in eventFilter.
    const auto makeButton = [this, &buttonFont](const char *name, const QString &caption, QWidget *parent,
                                                QRect geometry) {
        auto *button = new QPushButton(caption, parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(buttonFont);
        button->setGeometry(geometry);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        return button;
    };

    Frame2 = new QGroupBox(tr("Save Results To This Folder"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(8, 8, 520, 58);
    Frame2->setMouseTracking(true);
    // This filter is installed before ListView1 exists; eventFilter passes such early events
    // straight on.
    Frame2->installEventFilter(this);
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(16, 24, 452, 26);
    PushButton7 = makeButton("PushButton7", QStringLiteral("..."), Frame2, QRect(474, 23, 34, 28));

    buildList();

    PushButton1 = makeButton("PushButton1", tr("Add Image File(s)"), this, QRect(8, 280, 256, 34));
    PushButton3 = makeButton("PushButton3", tr("Add All File(s) In Folder"), this, QRect(272, 280, 256, 34));
    PushButton5 = makeButton("PushButton5", tr("Clear List"), this, QRect(8, 320, 256, 34));
    PushButton6 = makeButton("PushButton6", tr("Load Sample/Example Files"), this, QRect(272, 320, 256, 34));

    Frame1 = new QGroupBox(tr("Color Of Blank Space To Remove"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 362, 520, 60);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    // The swatch's Window palette colour is the blank colour itself: blankColour reads it back and
    // PushButton4 writes it. It starts white.
    Picture1 = new QFrame(Frame1);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Picture1->setGeometry(16, 22, 240, 28);
    Picture1->setAutoFillBackground(true);
    {
        QPalette palette = Picture1->palette();
        palette.setColor(QPalette::Window, Qt::white);
        Picture1->setPalette(palette);
    }
    PushButton4 = makeButton("PushButton4", tr("Select Color"), Frame1, QRect(264, 20, 240, 32));

    ProgressBar1 = new CaptionProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 430, 520, 26);
    // tr takes a char pointer, so the stored caption is converted to UTF-8 and translated here at
    // run time.
    ProgressBar1->setCaption(tr(BarRestCaption.toUtf8().constData()));

    PushButton2 = makeButton("PushButton2", tr("Start Cropping"), this, QRect(8, 464, 520, 38));

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    // Built last, because the pane's connections reach ListView1 and Text1.
    buildTrimPane();
}

void Form1::buildList()
{
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(8, 74, 520, 198);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QString()});
    ListView1->setToolTip(tr(ListTooltip.toUtf8().constData()));
    // Qt delivers drag events to the viewport, so it must accept drops too. eventFilter catches
    // them there.
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->setDragEnabled(false);
    ListView1->setMouseTracking(true);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    // The helper asks through callbacks whether the window is busy (hourglass pointer) and what
    // the output folder is. It also gets the drag icon's path.
    m_list = new JobListView(
        ListView1, [this] { return m_mousePointer == PointerHourglass; }, [this] { return Text1->text(); },
        m_programFolder + nativeSeparator() + QStringLiteral("drag.ico"));
    // A press on an item, not a completed click, is what reaches the list helper.
    connect(ListView1, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { ListView1_ItemClick(item); });
}

void Form1::buildTrimPane()
{
    PaneSplitter = new QSplitter(Qt::Horizontal, this);
    PaneSplitter->setObjectName(QStringLiteral("PaneSplitter"));
    PaneSplitter->setChildrenCollapsible(false);
    TrimOptionsFrame = new TrimOptionsPane(PaneSplitter);
    // Provisional minimum, raised below once the pane's size hint is known.
    TrimOptionsFrame->setMinimumWidth(TrimPaneMinimumWidth - 10);
    connect(TrimOptionsFrame, &TrimOptionsPane::changed, this, &Form1::trimOptionChanged);

    Preview = new PreviewPane(PaneSplitter);
    Preview->setMinimumWidth(PreviewMinimumWidth - 10);
    PaneSplitter->addWidget(TrimOptionsFrame);
    PaneSplitter->addWidget(Preview);
    // Only the preview takes added width; the options pane keeps its size.
    PaneSplitter->setStretchFactor(0, 0);
    PaneSplitter->setStretchFactor(1, 1);
    // Neither pane narrower than what it holds needs (its buttons, translated captions), and the window's
    // smallest size leaves both that room.
    TrimOptionsFrame->setMinimumWidth(
        std::max(TrimOptionsFrame->minimumWidth(), TrimOptionsFrame->minimumSizeHint().width()));
    Preview->setMinimumWidth(std::max(Preview->minimumWidth(), Preview->minimumSizeHint().width()));
    // The 8 matches the margin resizeEvent leaves right of the designed block, so the splitter
    // never gets less than its hint.
    setMinimumWidth(std::max(minimumWidth(), DesignedWidth + 8 + PaneSplitter->minimumSizeHint().width()));
    connect(PaneSplitter, &QSplitter::splitterMoved, this, &Form1::rememberLayout);
    connect(ListView1, &QTreeWidget::currentItemChanged, this, &Form1::updatePreview);
    connect(Preview->StopButton, &QPushButton::clicked, this, [this] { m_run->stop(); });
    connect(Preview->OpenOutputButton, &QPushButton::clicked, this, [this] {
        // The folder is checked first, so a mistyped path gets a message instead of a failed shell
        // request.
        if (IsFolder(Text1->text()))
            openFolderOrSay(Text1->text());
        else
            m_dialogs.message(this, m_appTitle, tr("Folder does not exist. Please select another folder."),
                              Dialogs::Icon::None);
    });
    // Outcomes belong to the list and the settings of their run.
    QAbstractItemModel *model = ListView1->model();
    // Inserting or removing rows makes the verdicts of the last run stale.
    connect(model, &QAbstractItemModel::rowsInserted, this, &Form1::clearVerdicts);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &Form1::clearVerdicts);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // Edits made while showing or clearing verdicts are ignored. Otherwise only a
                // change of an entry's text (or an unspecified change) clears verdicts and
                // re-previews.
                if (!m_showingVerdict && (roles.isEmpty() || roles.contains(Qt::DisplayRole))) {
                    clearVerdicts();
                    updatePreview();
                }
            });
}

void Form1::updatePreview()
{
    // Signals can arrive while the window is still being built, before both widgets exist.
    if (!Preview || !ListView1)
        return;
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item) {
        Preview->clearEntry();
        return;
    }
    // The entry is shown with the blank colour and trim options currently in the window.
    Preview->showEntry(item->text(0), blankColour().rgb(), trimOptions());
}

void Form1::showVerdict(int row, const ItemReport &report)
{
    QTreeWidgetItem *item = ListView1->topLevelItem(row);
    // The list may have changed since the run started. A row that no longer holds the reported
    // file keeps no verdict.
    if (!item || item->text(0) != report.source)
        return;
    // The critical icon is the default, which is what ReadFailed and WriteFailed show.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxCritical;
    QString tip;
    switch (report.verdict) {
    case Verdict::Written:
        icon = QStyle::SP_DialogApplyButton;
        tip = tr("Written: %1 (%2 × %3)")
                  .arg(report.resultPath)
                  .arg(report.resultSize.width())
                  .arg(report.resultSize.height());
        break;
    case Verdict::Kept:
        icon = QStyle::SP_MessageBoxInformation;
        tip = tr("Kept: %1 was already in the output folder and was left unchanged.").arg(report.resultPath);
        break;
    case Verdict::NameTaken:
        icon = QStyle::SP_MessageBoxWarning;
        tip = tr("Name taken: ") + report.message;
        break;
    case Verdict::NotAPicture:
        icon = QStyle::SP_MessageBoxWarning;
        tip = tr("Not a picture: ") + report.message;
        break;
    case Verdict::ReadFailed:
    case Verdict::WriteFailed:
        tip = tr("Failed: ") + report.message;
        break;
    case Verdict::Stopped:
        icon = QStyle::SP_BrowserStop;
        tip = report.message;
        break;
    }
    // The flag keeps the dataChanged handler and clearVerdicts from treating these edits as list
    // changes.
    m_showingVerdict = true;
    item->setIcon(0, style()->standardIcon(icon));
    item->setToolTip(0, tip);
    item->setData(0, VerdictRole, int(report.verdict));
    m_showingVerdict = false;
    // Lets clearVerdicts return at once when no row carries a verdict.
    m_hasVerdicts = true;
}

void Form1::clearVerdicts()
{
    if (!m_hasVerdicts || m_showingVerdict)
        return;
    // Set here as well, so the icon and tooltip resets below do not re-enter through dataChanged.
    m_showingVerdict = true;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = ListView1->topLevelItem(row);
        item->setIcon(0, QIcon());
        item->setToolTip(0, QString());
        item->setData(0, VerdictRole, QVariant());
    }
    m_showingVerdict = false;
    m_hasVerdicts = false;
}

void Form1::rememberLayout()
{
    try {
        // Stored as "WIDTHxHEIGHT", for example "1216x569". The options pane's width is stored as
        // the split. A refused write is ignored.
        m_settings.Write(SettingsStore::KeyWindowSize, QStringLiteral("%1x%2").arg(width()).arg(height()));
        m_settings.Write(SettingsStore::KeyPaneSplit, QString::number(TrimOptionsFrame->width()));
    } catch (const TrimoraError &) {}
}

void Form1::restoreLayout()
{
    // "1216x569" splits into 1216 and 569. A malformed or non-positive value keeps the built size.
    const QStringList size = m_settings.Read(SettingsStore::KeyWindowSize).split(u'x');
    QSize wanted = this->size();
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        wanted = QSize(size[0].toInt(), size[1].toInt());
    // Never larger than the screen it opens on, the first time either.
    if (const QScreen *shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size());
    // The minimum wins over the screen bound, so on a screen narrower than 1016 the window still
    // opens at its minimum.
    resize(wanted.expandedTo(minimumSize()));
    const int split = m_settings.Read(SettingsStore::KeyPaneSplit).toInt();
    if (split > 0) {
        // Placed now: a window not yet shown has had no resize event.
        PaneSplitter->setGeometry(DesignedWidth, 8, std::max(0, width() - DesignedWidth - 8), height() - 16);
        // The stored width goes to the options pane and the rest, less the handle, to the preview.
        // A window 1216 wide gives a 672-wide splitter.
        PaneSplitter->setSizes({split, std::max(0, PaneSplitter->width() - PaneSplitter->handleWidth() - split)});
    }
}

TrimOptions Form1::trimOptions() const
{
    return TrimOptionsFrame->options();
}

// The swatch and colour button depend on the Automatic choice in the options, so they are updated
// along with them.
void Form1::showTrimOptions(const TrimOptions &options)
{
    TrimOptionsFrame->showOptions(options);
    showBlankColourInUse();
}

void Form1::openFolderOrSay(const QString &folder)
{
    // Falling back to a message naming the folder lets the user open it by hand.
    if (!m_dialogs.openFolder(folder))
        m_dialogs.message(this, m_appTitle,
                          tr("The folder could not be shown: this desktop has no file manager set up to open "
                             "folders.\r\n%1")
                              .arg(QDir::toNativeSeparators(folder)),
                          Dialogs::Icon::None);
}

void Form1::showBlankColourInUse()
{
    // Automatic takes each picture's colour from its border: the chosen colour is then only the fallback for a
    // border that is all transparent, so the swatch is dimmed and the button rests. The stored colour stays.
    const bool inUse = !TrimOptionsFrame->AutoColor->isChecked();
    PushButton4->setEnabled(inUse);
    // The opacity effect is made once and reused. When the colour is in use it is disabled, so the
    // swatch paints normally.
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(Picture1->graphicsEffect());
    if (!dim) {
        dim = new QGraphicsOpacityEffect(Picture1);
        Picture1->setGraphicsEffect(dim);
    }
    dim->setOpacity(inUse ? 1.0 : 0.3);
    dim->setEnabled(!inUse);
    const QString why = inUse ? QString()
                              : tr("Not used while the blank colour is Automatic: each picture's own border colour "
                                   "is taken instead.");
    Picture1->setToolTip(why);
    PushButton4->setToolTip(why);
}

void Form1::setRunControlsEnabled(bool enabled)
{
    // What would do nothing during a run rests; Stop is the way out. The colour and the output folder stay
    // open: a change takes effect at the next picture.
    for (QPushButton *button : {PushButton1, PushButton2, PushButton3, PushButton5, PushButton6})
        button->setEnabled(enabled);
}

// Dims or restores the swatch, drops stale verdicts and redraws the preview with the new options
// before storing them.
void Form1::trimOptionChanged()
{
    showBlankColourInUse();
    clearVerdicts();
    if (Preview)
        Preview->refresh(blankColour().rgb(), trimOptions());
    // Stored the moment it changes, as every setting is; a refused write leaves the option as chosen.
    try {
        saveTrimOptions(m_settings, trimOptions());
    } catch (const TrimoraError &) {}
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The splitter fills the space right of the designed block with an 8-pixel margin. At 1216 ×
    // 569 it is 672 × 553.
    if (PaneSplitter)
        PaneSplitter->setGeometry(DesignedWidth, 8, std::max(0, width() - DesignedWidth - 8), height() - 16);
}

// ---------------------------------------------------------------------------------------------------------
// Start-up and the window

void Form1::Form_Load()
{
    // Each step reports its own failure and the next one still runs, so one bad setting does not
    // stop the window from opening.
    ErrorTrap trap(m_dialogs, this, locationOf("Form_Load"));
    trap.step(100, [this] { setWindowTitle(ProductTitle); });
    trap.step(102, [this] { setWindowIcon(QIcon(QStringLiteral(":/trimora/trimora.png"))); });
    trap.step(104, [this] { m_appTitle = shortAppTitle(ProductTitle); });
    trap.step(106, [this] { applySkin(); });
    trap.step(108, [this] { loadHandCursor(); });
    // The inventory counts as due while the snapshot setting is empty.
    const auto inventoryDue = [this] { return m_settings.Read(SettingsStore::KeySnapshot, QString()).isEmpty(); };
    const auto takeInventory = [this] { TakeSampleInventory(m_settings, m_programFolder); };
    // Twice, as a first inventory can fail; a failed test still runs the inventory it guards.
    for (const int line : {110, 112}) {
        bool due = true;
        // The check and the inventory share one step number, so a failure in either reports the
        // same line.
        trap.step(line, [&] { due = inventoryDue(); });
        if (due)
            trap.step(line, takeInventory);
    }
    trap.step(114, [this] {
        ListView1->setHeaderLabels({tr("Image File(s)")});
        ListView1->setColumnWidth(0, qRound(7000 / 15.0)); // 7000 twips at 15 twips to the pixel
    });
    trap.step(116, [this] {
        // With nothing stored, the swatch keeps its built white.
        const QString stored = m_settings.Read(SettingsStore::KeyColor);
        if (stored.isEmpty())
            return;
        const QColor colour = colorFromSettingText(stored);
        QPalette palette = Picture1->palette();
        palette.setColor(QPalette::Window, colour);
        Picture1->setPalette(palette);
    });
    trap.step(118, [this] {
        const QString desktop = GetDesktopFolder();
        // The output folder defaults to the desktop when none is stored.
        Text1->setText(m_settings.Read(SettingsStore::KeyText1, desktop));
    });
    // Comes after the colour step, because showing the options also dims or restores the swatch.
    trap.step(120, [this] { showTrimOptions(loadTrimOptions(m_settings)); });
    // Runs outside any step, so its errors are not reported in a box here.
    restoreLayout();
}

void Form1::applySkin()
{
    const QFileInfo skin(m_programFolder + nativeSeparator() + QStringLiteral("x") + nativeSeparator()
                         + QStringLiteral("o.cjs"));
    // Without that file, or when it is hidden, the window keeps its default palette.
    if (!skin.isFile() || skin.isHidden())
        return;
    // No skin engine here: the window and its frames take the button-face colour.
    const QColor face = palette().color(QPalette::Button);
    for (QWidget *widget :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2)}) {
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, face);
        widget->setPalette(p);
        widget->setAutoFillBackground(true);
    }
}

void Form1::loadHandCursor()
{
    const QString path = m_programFolder + nativeSeparator() + QStringLiteral("HAND-M.CUR");
    // Cleared first, so a missing or unreadable file never leaves an older cursor in place.
    m_mouseIcon.reset();
    if (!FileExists(path))
        return;
    m_mouseIcon = loadPointerFile(path);
    // A file that exists but will not load is raised as an error, so step 108 of Form_Load reports
    // it.
    if (!m_mouseIcon)
        throw TrimoraError(QStringLiteral("Invalid picture: %1").arg(path));
}

void Form1::setMousePointer(int kind)
{
    // The kind is kept because the hourglass state is read elsewhere. It stops pointer changes,
    // stops clearing the list, and is what the list helper treats as busy.
    m_mousePointer = kind;
    switch (kind) {
    case PointerHourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        // Without a loaded cursor file, the standard pointing hand stands in.
        setCursor(m_mouseIcon ? *m_mouseIcon : QCursor(Qt::PointingHandCursor));
        break;
    default:
        unsetCursor();
        break;
    }
}

QColor Form1::blankColour() const
{
    return Picture1->palette().color(QPalette::Window);
}

void Form1::Form_MouseMove()
{
    // While the hourglass shows, moving the mouse never replaces it.
    if (m_mousePointer != PointerHourglass)
        setMousePointer(PointerDefault);
}

void Form1::Frame1_MouseMove()
{
    Form_MouseMove();
}

void Form1::Frame2_MouseMove()
{
    Form_MouseMove();
}

void Form1::PushButton_MouseMove()
{
    if (m_mousePointer != PointerHourglass)
        setMousePointer(PointerCustom);
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A running batch stops at its next wait; the picture being written is finished first.
    m_run->windowClosing();
    // The layout is stored on close as well as when the splitter moves.
    rememberLayout();
    event->accept();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // Events arrive while the window is still being built.
    if (!ListView1)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == Frame1 || watched == Frame2) {
            // Moves over either frame reset the pointer and go no further.
            watched == Frame1 ? Frame1_MouseMove() : Frame2_MouseMove();
            return true;
        }
        if (qobject_cast<QPushButton *>(watched)) {
            PushButton_MouseMove();
            // Moves without a pressed button stop here, so the window behind does not undo the pointer.
            return mouse->buttons() == Qt::NoButton;
        }
        // Moves over the list are seen here and then passed on, so the view still handles them.
        if (watched == ListView1->viewport()) {
            ListView1_MouseMove(mouse);
            return false;
        }
    }
    if (watched == ListView1 && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Delete removes the selected entry; every other key reaches the view as usual.
        if (key->key() == Qt::Key_Delete) {
            ListView1_KeyDown(key);
            return true;
        }
    }
    if (watched == ListView1->viewport()) {
        switch (type) {
        // Presses and releases are observed but not consumed, so selection still works.
        case QEvent::MouseButtonPress:
            ListView1_MouseDown();
            break;
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            break;
        // A double-click removes the entry and is consumed, so the view does not act on it as
        // well.
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true;
        // Enter and move are both answered by the helper and consumed, so the view's own drag
        // handling never runs.
        case QEvent::DragEnter:
        case QEvent::DragMove:
            ListView1_OLEDragOver(static_cast<QDragMoveEvent *>(event));
            return true;
        case QEvent::Drop:
            ListView1_OLEDragDrop(static_cast<QDropEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------
// The job list

QStringList Form1::jobEntries() const
{
    return m_list->entries();
}

int Form1::listMousePointer() const
{
    return m_list->pointer();
}

void Form1::ListView1_OLEDragOver(QDragMoveEvent *event)
{
    m_list->dragOver(event);
}

void Form1::ListView1_OLEDragDrop(QDropEvent *event)
{
    m_list->drop(event);
}

void Form1::ListView1_MouseDown()
{
    m_list->mouseDown();
}

void Form1::ListView1_MouseUp()
{
    m_list->mouseUp();
}

void Form1::ListView1_ItemClick(QTreeWidgetItem *)
{
    m_list->itemPressed();
}

void Form1::ListView1_MouseMove(QMouseEvent *event)
{
    if (m_mousePointer != PointerHourglass)
        setMousePointer(PointerDefault);
    m_list->mouseMove(event);
}

void Form1::ListView1_KeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        m_list->removeSelected();
}

void Form1::ListView1_DblClick()
{
    m_list->removeSelected();
}

void Form1::PushButton5_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton5_Click"));
    trap.step(100, [this] {
        // Clearing is refused while the hourglass shows, as it does during a folder import.
        if (m_mousePointer != PointerHourglass)
            ListView1->clear();
    });
}

void Form1::PushButton1_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton1_Click"));
    QStringList chosen;
    if (!trap.step(100, [&] {
            chosen = m_dialogs.openFileNames(this, tr(AddFilesTitle.toUtf8().constData()),
                                             tr(AddFilesFilter.toUtf8().constData()));
        }))
        return;
    if (chosen.isEmpty())
        return;
    if (chosen.size() == 1) {
        // A single file is appended exactly as the dialog returned it.
        m_list->append(chosen.first());
        return;
    }
    // Several files come from one folder: the folder, then each name.
    const QString folder = QDir::toNativeSeparators(QFileInfo(chosen.first()).absolutePath());
    QStringList names;
    qsizetype resultLength = folder.size();
    for (const QString &path : std::as_const(chosen)) {
        names << QFileInfo(path).fileName();
        // Length counts the folder plus a separator and name per file. Folder "C:\P" with "a.jpg"
        // and "b.jpg" gives 4 + 6 + 6 = 16.
        resultLength += 1 + names.last().size();
    }
    if (resultLength > AddFilesResultLimit) {
        m_dialogs.message(this, m_appTitle,
                          tr("You've selected too many files to add.") + QStringLiteral("\r\r")
                              + tr("Please try adding via the \"Add All\" button."),
                          Dialogs::Icon::None);
        return;
    }
    for (const QString &name : std::as_const(names))
        trap.step(102, [&] { m_list->append(joinCollapsed(folder, name)); });
}

void Form1::PushButton3_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton3_Click"));
    QString answer;
    trap.step(100, [&] {
        answer = m_dialogs.inputText(this, m_appTitle,
                                     tr("Enter file extension to load:") + QStringLiteral("\r\r")
                                         + tr("(* for all files, txt for all txt files, doc for all doc "
                                              "files, etc.)"),
                                     m_settings.Read(SettingsStore::KeyExtension, QStringLiteral("*")));
    });
    // A cancelled or empty answer ends the handler before anything is stored or a folder is asked
    // for.
    if (answer.isEmpty())
        return;
    // The extension is stored even if the folder chooser is then cancelled.
    trap.step(102, [&] { m_settings.Write(SettingsStore::KeyExtension, answer); });

    QString folder;
    trap.step(104, [&] {
        folder = BrowseForFolder(m_dialogs, this, tr("Please select folder:"),
                                 m_settings.Read(SettingsStore::KeyLastFolder));
    });
    if (folder.isEmpty())
        return;
    trap.step(106, [&] { m_settings.Write(SettingsStore::KeyLastFolder, folder); });
    // The hourglass covers the import. Because the trap catches failures, the pointer is reset
    // afterwards even when step 108 fails.
    setMousePointer(PointerHourglass);
    trap.step(108, [&] { m_list->appendFolder(folder, answer); });
    setMousePointer(PointerDefault);
}

void Form1::PushButton6_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton6_Click"));
    trap.step(100, [this] {
        // Recorded by absolute path: after the program was moved or installed anew, take the inventory again.
        if (!sampleInventoryIsCurrent(m_settings, m_programFolder))
            TakeSampleInventory(m_settings, m_programFolder);
        // Only the samples not already in the list are appended.
        const QStringList toAdd = samplesToAdd(m_settings, jobEntries());
        for (const QString &path : toAdd)
            m_list->append(path);
        const bool open = m_dialogs.question(
            this, m_appTitle,
            tr("Would you like this software to open the folder where these sample files are stored (so "
               "that you can view them before working with them)?"));
        if (open)
            openFolderOrSay(sampleFolder(m_programFolder) + nativeSeparator());
    });
}

// ---------------------------------------------------------------------------------------------------------
// Blank colour and output folder

void Form1::PushButton4_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton4_Click"));
    QColor dialogColour;
    // The dialog opens on the current swatch colour, so a cancel leaves that colour in place.
    trap.step(100, [&] { dialogColour = blankColour(); });
    trap.step(102, [&] {
        if (const auto chosen = m_dialogs.chooseColor(this, dialogColour))
            dialogColour = *chosen;
    });
    trap.step(104, [&] {
        QPalette palette = Picture1->palette();
        // The colour goes through the BGR conversion and back, so the swatch holds only what that
        // conversion keeps.
        palette.setColor(QPalette::Window, bgrToColor(colorToBgr(dialogColour)));
        Picture1->setPalette(palette);
    });
    // Even after a cancel, the verdicts are cleared, the preview is redrawn and the colour is
    // stored again.
    clearVerdicts();
    if (Preview)
        Preview->refresh(blankColour().rgb(), trimOptions());
    trap.step(106, [&] { m_settings.Write(SettingsStore::KeyColor, colorSettingText(blankColour())); });
}

void Form1::Text1_Change()
{
    // Runs on every keystroke, so each edit clears the verdicts and is stored at once.
    clearVerdicts();
    // No trap here: a refused write leaves the field as typed.
    try {
        m_settings.Write(SettingsStore::KeyText1, Text1->text());
    } catch (const TrimoraError &) {}
}

void Form1::PushButton7_Click()
{
    ErrorTrap trap(m_dialogs, this, locationOf("PushButton7_Click"));
    QString chosen;
    trap.step(100, [&] {
        chosen = BrowseForFolder(m_dialogs, this, tr("Please select folder:"),
                                 m_settings.Read(SettingsStore::KeyLastFolderDot));
    });
    if (chosen.isEmpty())
        return;
    // Stored under its own key, apart from the folder the import button remembers.
    trap.step(104, [&] { m_settings.Write(SettingsStore::KeyLastFolderDot, chosen); });
    // BrowseForFolder strips trailing separators except a root's. A root therefore already ends
    // with one and takes step 108.
    if (!chosen.endsWith(nativeSeparator()))
        trap.step(106, [&] { Text1->setText(chosen + nativeSeparator()); });
    else
        trap.step(108, [&] { Text1->setText(chosen); });
}

// ---------------------------------------------------------------------------------------------------------
// The batch run

void Form1::PushButton2_Click()
{
    // The controller runs the batch and signals finished, which is connected to batchFinished in
    // the constructor.
    m_run->start();
}

} // namespace trimora
