#pragma once

#include <QColor>
#include <QString>

namespace trimora {

/// The blank colour as the program stores it: red in the low byte, then green, then blue (0x00BBGGRR).
qint32 colorToBgr(const QColor &color);

/// The colour of a stored 0x00BBGGRR value (the high byte is ignored).
QColor bgrToColor(qint32 value);

/// The "Color" setting's text for a colour: the signed decimal text of 0x00BBGGRR.
QString colorSettingText(const QColor &color);

/// The colour of a "Color" setting's text. Raises TrimoraError ("Type mismatch") when it is not a
/// 32-bit integer.
QColor colorFromSettingText(const QString &text);

} // namespace trimora
