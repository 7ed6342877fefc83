#include "BlankColour.h"

#include <QRegularExpression>

namespace trimora {

std::optional<QColor> parseColorArgument(const QString &text)
{
    // Hexadecimal as CSS and ImageMagick read it, alpha last: #RGB, #RGBA, #RRGGBB, #RRGGBBAA; six digits also
    // without the "#". Qt alone would read eight digits as #AARRGGBB.
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{3,4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    static const QRegularExpression bareHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = hex.match(bareHex.match(trimmed).hasMatch() ? u'#' + trimmed : trimmed);
    if (match.hasMatch()) {
        QString digits = match.captured(1);
        if (digits.size() <= 4) { // one digit per channel: each doubled
            QString doubled;
            for (const QChar c : std::as_const(digits))
                doubled += QString(2, c);
            digits = doubled;
        }
        const auto channel = [&digits](int i) { return digits.mid(2 * i, 2).toInt(nullptr, 16); };
        return QColor(channel(0), channel(1), channel(2), digits.size() == 8 ? channel(3) : 255);
    }
    if (trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return QColor(Qt::transparent);
    // Qt's colour names ("white", "transparent", ...); its own #-forms are not taken.
    if (trimmed.startsWith(u'#'))
        return std::nullopt;
    const QColor color = QColor::fromString(trimmed);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

} // namespace trimora
