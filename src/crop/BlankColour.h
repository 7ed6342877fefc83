#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace trimora {

/// A colour given on a command line: "#RRGGBB", "RRGGBB" or a colour name.
std::optional<QColor> parseColorArgument(const QString &text);

} // namespace trimora
