#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace trimora {

/// A colour given on a command line: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (alpha last, as CSS has it),
/// "RRGGBB", a colour name, or "none" (transparent, as "transparent").
std::optional<QColor> parseColorArgument(const QString &text);

} // namespace trimora
