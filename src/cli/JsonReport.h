#pragma once

#include "batch/ItemReport.h"

#include <QByteArray>

namespace trimora::cli {

/// One line of the report: a JSON object with the fields --help lists, in that order, ended by a newline.
QByteArray reportLine(const ItemReport &report, double seconds);

} // namespace trimora::cli
