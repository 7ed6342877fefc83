#pragma once

#include "crop/TrimOptions.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QSpinBox;

namespace trimora {

/// The trim options beside the designed controls: blank colour, tolerance (or the automatic preset), dust,
/// uneven light, scanner edges, margin, the edges trimmed and lossless JPEG. Their limits are those of the
/// command line and the stored settings (`TrimLimits`).
class TrimOptionsPane : public QGroupBox
{
    Q_OBJECT
public:
    explicit TrimOptionsPane(QWidget *parent = nullptr);

    /// The options as the controls show them.
    TrimOptions options() const;
    /// Shows `options` without signalling a change.
    void showOptions(const TrimOptions &options);

    QCheckBox *AutoColor = nullptr;
    QComboBox *Tolerance = nullptr;
    QComboBox *Dust = nullptr;
    QSpinBox *DustSize = nullptr;
    QCheckBox *Shading = nullptr;
    QCheckBox *ScannerEdges = nullptr;
    QCheckBox *LosslessJpeg = nullptr;
    QSpinBox *Margin = nullptr;
    QCheckBox *EdgeTop = nullptr;
    QCheckBox *EdgeRight = nullptr;
    QCheckBox *EdgeBottom = nullptr;
    QCheckBox *EdgeLeft = nullptr;

signals:
    /// The user changed an option.
    void changed();

private:
    void addColourRows(QFormLayout *form);
    void addDustRows(QFormLayout *form);
    void addKeptRows(QFormLayout *form);
    void optionChanged();
    /// The automatic preset chooses the blank colour, dust, shading and scanner edges per picture.
    void enableChosenByPreset(bool enabled);
};

} // namespace trimora
