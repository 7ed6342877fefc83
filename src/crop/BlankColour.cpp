#include "BlankColour.h"

#include <QRegularExpression>

namespace trimora {

std::optional<QColor> parseColorArgument(const QString &text)
{
    static const QRegularExpression bareHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    const QString spec = bareHex.match(text).hasMatch() ? QLatin1Char('#') + text : text;
    const QColor color = QColor::fromString(spec);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

} // namespace trimora
