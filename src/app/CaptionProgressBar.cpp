#include "CaptionProgressBar.h"

#include <cmath>

namespace trimora {

CaptionProgressBar::CaptionProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void CaptionProgressBar::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void CaptionProgressBar::setExactValue(double value)
{
    m_exactValue = value;
    setValue(int(std::lround(std::clamp(value, 0.0, 100.0))));
}

} // namespace trimora
