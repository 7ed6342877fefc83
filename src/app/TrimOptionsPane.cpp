/*
 * Builds the group box of trim options and converts between its controls and a TrimOptions value.
 * The constructor adds the rows, shows the default options and only then connects the controls, so
 * each user edit goes through optionChanged, which refreshes the enabled states and emits changed.
 * showOptions loads a value with all signals blocked and sets the enabled states itself, while
 * options reads the controls back. The Tolerance items carry their percentage as data, and -1
 * marks the automatic preset, which disables the controls it chooses per picture.
 */
#include "TrimOptionsPane.h"

#include "Form1.h"
#include "settings/TrimSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace trimora {

// The pane's texts are the window's: they keep its translations.
TrimOptionsPane::TrimOptionsPane(QWidget *parent)
    : QGroupBox(Form1::tr("Trim options"), parent)
{
    setObjectName(QStringLiteral("TrimOptions"));
    auto *form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    addColourRows(form);
    addDustRows(form);
    addKeptRows(form);
    // Runs before any signal is connected, so the starting values emit nothing; DustSize keeps 8
    // unless the default options ask for UpTo.
    showOptions(TrimOptions());

    // Every control feeds optionChanged, the four edge boxes included, so changed fires on any
    // user edit and the enabled states stay in step.
    for (QCheckBox *box : {AutoColor, Shading, ScannerEdges, EdgeTop, EdgeRight, EdgeBottom, EdgeLeft, LosslessJpeg})
        connect(box, &QCheckBox::toggled, this, &TrimOptionsPane::optionChanged);
    for (QComboBox *box : {Tolerance, Dust})
        connect(box, &QComboBox::currentIndexChanged, this, &TrimOptionsPane::optionChanged);
    for (QSpinBox *box : {DustSize, Margin})
        connect(box, &QSpinBox::valueChanged, this, &TrimOptionsPane::optionChanged);
}

void TrimOptionsPane::addColourRows(QFormLayout *form)
{
    AutoColor = new QCheckBox(Form1::tr("Automatic"), this);
    AutoColor->setObjectName(QStringLiteral("AutoColor"));
    AutoColor->setToolTip(Form1::tr("Take each picture's blank colour from its outermost pixels instead of "
                                    "the colour chosen on the left."));
    form->addRow(Form1::tr("Blank colour:"), AutoColor);

    Tolerance = new QComboBox(this);
    Tolerance->setObjectName(QStringLiteral("Tolerance"));
    // Each preset's item data is its percentage as a double, which showOptions finds again with
    // findData; e.g. the third item reads "Normal (8 %)" with data 8.0. The marked names are
    // translated in the window's context only as the items are added.
    for (const auto &[name, percent] : {std::pair{QT_TRANSLATE_NOOP("trimora::Form1", "Exact"), 0},
                                        {QT_TRANSLATE_NOOP("trimora::Form1", "Low"), 3},
                                        {QT_TRANSLATE_NOOP("trimora::Form1", "Normal"), 8},
                                        {QT_TRANSLATE_NOOP("trimora::Form1", "High"), 15}})
        Tolerance->addItem(QStringLiteral("%1 (%2 %)").arg(Form1::tr(name)).arg(percent), double(percent));
    // Each picture classified and trimmed by the method that fits it (data -1: no fixed tolerance).
    Tolerance->addItem(Form1::tr("Automatic"), -1.0);
    // Index count() - 1 is the automatic item just added, so only that item carries this tooltip.
    Tolerance->setItemData(
        Tolerance->count() - 1,
        Form1::tr("Each picture is taken for a scan, a photo, a graphic, a screenshot or line art and "
                  "trimmed by the method that fits it: blank colour, tolerance, dust, shading and "
                  "scanner edges are chosen per picture."),
        Qt::ToolTipRole);
    form->addRow(Form1::tr("Tolerance:"), Tolerance);
}

void TrimOptionsPane::addDustRows(QFormLayout *form)
{
    Dust = new QComboBox(this);
    Dust->setObjectName(QStringLiteral("Dust"));
    // Item data is the Dust enum as an int, cast back in options() and matched by findData in
    // showOptions.
    Dust->addItem(Form1::tr("Off"), int(TrimOptions::Dust::Off));
    Dust->addItem(Form1::tr("Isolated pixels"), int(TrimOptions::Dust::Isolated));
    Dust->addItem(Form1::tr("Up to N px"), int(TrimOptions::Dust::UpTo));
    form->addRow(Form1::tr("Dust:"), Dust);
    DustSize = new QSpinBox(this);
    DustSize->setObjectName(QStringLiteral("DustSize"));
    DustSize->setRange(TrimLimits::DustSizeMin, TrimLimits::DustSizeMax);
    // This size stays until a stored UpTo value replaces it, since showOptions writes the spin box
    // only for UpTo.
    DustSize->setValue(8);
    DustSize->setSuffix(QStringLiteral(" px"));
    form->addRow(Form1::tr("Dust size:"), DustSize);

    Shading = new QCheckBox(Form1::tr("Shading"), this);
    Shading->setObjectName(QStringLiteral("Shading"));
    Shading->setToolTip(Form1::tr("Compare each row and column with its own edge pixels: for pages lit "
                                  "unevenly and shaded frames."));
    form->addRow(Form1::tr("Uneven light:"), Shading);
    ScannerEdges = new QCheckBox(Form1::tr("Scanner edges"), this);
    ScannerEdges->setObjectName(QStringLiteral("ScannerEdges"));
    ScannerEdges->setToolTip(Form1::tr("Thin bands along the border, apart from the content (scanner bars, "
                                       "page edges, dotted lines), count as margin. It can trim too much."));
    form->addRow(Form1::tr("Scans:"), ScannerEdges);
}

void TrimOptionsPane::addKeptRows(QFormLayout *form)
{
    Margin = new QSpinBox(this);
    Margin->setObjectName(QStringLiteral("Margin"));
    Margin->setRange(0, TrimLimits::MarginMax);
    Margin->setSuffix(QStringLiteral(" px"));
    form->addRow(Form1::tr("Margin:"), Margin);

    auto *edges = new QWidget(this);
    auto *grid = new QGridLayout(edges);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each edge box is a child of the edges widget and starts checked; showOptions then sets it
    // from the options' edge bits.
    const auto edge = [edges](const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, edges);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        return box;
    };
    EdgeTop = edge("EdgeTop", Form1::tr("Top"));
    EdgeRight = edge("EdgeRight", Form1::tr("Right"));
    EdgeBottom = edge("EdgeBottom", Form1::tr("Bottom"));
    EdgeLeft = edge("EdgeLeft", Form1::tr("Left"));
    // Two rows of two: top and right above, bottom and left below.
    grid->addWidget(EdgeTop, 0, 0);
    grid->addWidget(EdgeRight, 0, 1);
    grid->addWidget(EdgeBottom, 1, 0);
    grid->addWidget(EdgeLeft, 1, 1);
    form->addRow(Form1::tr("Edges trimmed:"), edges);
    LosslessJpeg = new QCheckBox(Form1::tr("Lossless"), this);
    LosslessJpeg->setObjectName(QStringLiteral("LosslessJpeg"));
    LosslessJpeg->setToolTip(Form1::tr("JPEG results are cut from the source's coded blocks, never coded again. Their "
                                       "left and top move out to the block grid, so up to 15 pixels of margin may stay "
                                       "there."));
    form->addRow(Form1::tr("JPEG:"), LosslessJpeg);
}

void TrimOptionsPane::optionChanged()
{
    // enableChosenByPreset below sets DustSize again with the preset condition added, so its final
    // state is: fixed tolerance and UpTo.
    DustSize->setEnabled(Dust->currentData().toInt() == int(TrimOptions::Dust::UpTo));
    // Data -1 (automatic) disables the controls the preset chooses; any percentage, 0 included,
    // enables them.
    enableChosenByPreset(Tolerance->currentData().toDouble() >= 0);
    emit changed();
}

TrimOptions TrimOptionsPane::options() const
{
    TrimOptions options;
    options.autoBlank = AutoColor->isChecked();
    // Data -1 gives automatic = true and, after the clamp, tolerancePercent = 0; the High item
    // gives false and 15.
    options.automatic = Tolerance->currentData().toDouble() < 0;
    options.tolerancePercent = std::max(0.0, Tolerance->currentData().toDouble());
    options.dust = TrimOptions::Dust(Dust->currentData().toInt());
    options.dustSize = DustSize->value();
    options.shading = Shading->isChecked();
    options.scannerEdges = ScannerEdges->isChecked();
    options.margin = Margin->value();
    // The edge flags are OR-ed: all four boxes checked give Top | Right | Bottom | Left, none
    // checked gives 0.
    options.edges = (EdgeTop->isChecked() ? TrimOptions::Top : 0) | (EdgeRight->isChecked() ? TrimOptions::Right : 0)
                    | (EdgeBottom->isChecked() ? TrimOptions::Bottom : 0)
                    | (EdgeLeft->isChecked() ? TrimOptions::Left : 0);
    options.losslessJpeg = LosslessJpeg->isChecked();
    return options;
}

void TrimOptionsPane::showOptions(const TrimOptions &options)
{
    // All twelve controls stay blocked until the function returns, so none of the setters below
    // reaches optionChanged or emits changed; that is why the enabled states are set by hand
    // further down.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(AutoColor), QSignalBlocker(Tolerance),    QSignalBlocker(Dust),
        QSignalBlocker(DustSize),  QSignalBlocker(Margin),       QSignalBlocker(EdgeTop),
        QSignalBlocker(EdgeRight), QSignalBlocker(EdgeBottom),   QSignalBlocker(EdgeLeft),
        QSignalBlocker(Shading),   QSignalBlocker(ScannerEdges), QSignalBlocker(LosslessJpeg)};
    AutoColor->setChecked(options.autoBlank);
    // Automatic is looked up by its -1 data, any other value by its percentage; e.g. 5 matches no
    // preset and gets a "Custom (5 %)" item holding 5, which a later call finds instead of adding
    // another.
    int preset = Tolerance->findData(options.automatic ? -1.0 : options.tolerancePercent);
    if (preset < 0) {
        // A value stored by another version: shown as it is.
        Tolerance->addItem(Form1::tr("Custom (%1 %)").arg(options.tolerancePercent), options.tolerancePercent);
        preset = Tolerance->count() - 1;
    }
    Tolerance->setCurrentIndex(preset);
    Dust->setCurrentIndex(Dust->findData(int(options.dust)));
    // Otherwise the spin box keeps the size it already shows.
    if (options.dust == TrimOptions::Dust::UpTo)
        DustSize->setValue(options.dustSize);
    DustSize->setEnabled(options.dust == TrimOptions::Dust::UpTo);
    Shading->setChecked(options.shading);
    ScannerEdges->setChecked(options.scannerEdges);
    // Comes after Dust is set because it also decides DustSize from the Dust selection, overriding
    // the line above when the preset is automatic.
    enableChosenByPreset(!options.automatic);
    Margin->setValue(options.margin);
    EdgeTop->setChecked(options.edges & TrimOptions::Top);
    EdgeRight->setChecked(options.edges & TrimOptions::Right);
    EdgeBottom->setChecked(options.edges & TrimOptions::Bottom);
    EdgeLeft->setChecked(options.edges & TrimOptions::Left);
    LosslessJpeg->setChecked(options.losslessJpeg);
}

void TrimOptionsPane::enableChosenByPreset(bool enabled)
{
    // The automatic preset chooses these per picture.
    for (QWidget *chosen : std::initializer_list<QWidget *>{AutoColor, Dust, Shading, ScannerEdges})
        chosen->setEnabled(enabled);
    // DustSize needs both a fixed tolerance and Dust set to UpTo.
    DustSize->setEnabled(enabled && Dust->currentData().toInt() == int(TrimOptions::Dust::UpTo));
}

} // namespace trimora
