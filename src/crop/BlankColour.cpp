#include "BlankColour.h"

#include "util/TrimoraError.h"

#include <QRegularExpression>

namespace trimora {

qint32 colorToBgr(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return qint32(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

QColor bgrToColor(qint32 value)
{
    const auto v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString colorSettingText(const QColor &color)
{
    return QString::number(colorToBgr(color));
}

QColor colorFromSettingText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw TrimoraError(QStringLiteral("Type mismatch: the stored colour \"%1\" is not a number").arg(text));
    return bgrToColor(qint32(value));
}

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
