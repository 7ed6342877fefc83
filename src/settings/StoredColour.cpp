/*
 * Converts the blank colour to and from the Color setting's decimal text, packed as 0x00BBGGRR;
 * colorSettingText and colorFromSettingText wrap colorToBgr and bgrToColor.
 */
#include "StoredColour.h"

#include <QCoreApplication>

#include "util/TrimoraError.h"

#include <limits>

namespace trimora {

qint32 colorToBgr(const QColor &color)
{
    const QRgb rgb = color.rgb();
    // Red 0x12, green 0x34 and blue 0x56 pack to 0x563412, stored as "5649426".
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
    // The text is parsed as 64-bit so that out-of-range values are caught; a negative value such
    // as "-1" passes, and bgrToColor reads it as white.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw TrimoraError(
            QCoreApplication::translate("trimora", "Type mismatch: the stored colour \"%1\" is not a number")
                .arg(text));
    return bgrToColor(qint32(value));
}

} // namespace trimora
