#pragma once

#include <QProgressBar>

namespace trimora {

/// A progress bar from 0 to 100 with a caption drawn on it. Values above 100 show as 100.
class CaptionProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit CaptionProgressBar(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    /// The caption is drawn as it is: no "%p" placeholders.
    QString text() const override { return m_caption; }

    /// The value last given, before clamping for display.
    double exactValue() const { return m_exactValue; }
    void setExactValue(double value);

signals:
    void captionChanged(const QString &caption);

private:
    QString m_caption;
    double m_exactValue = 0;
};

} // namespace trimora
