/*
 * A 0 to 100 progress bar that draws the caller's caption as its text. It keeps the last exact
 * value and shows it rounded and clamped.
 */
#include "CaptionProgressBar.h"

#include <algorithm>
#include <cmath>

namespace trimora {

CaptionProgressBar::CaptionProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void CaptionProgressBar::setCaption(const QString &caption)
{
    // Setting the same caption again neither repaints nor emits captionChanged.
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
    emit captionChanged(m_caption);
}

void CaptionProgressBar::setExactValue(double value)
{
    m_exactValue = value;
    // For example, 99.6 shows as 100, 120 as 100 and -3 as 0, while exactValue still returns what
    // was given.
    setValue(int(std::lround(std::clamp(value, 0.0, 100.0))));
}

} // namespace trimora
