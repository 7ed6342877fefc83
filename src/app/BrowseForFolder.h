#pragma once

#include <QString>

class QWidget;

namespace trimora {

class Dialogs;

/// Lets the user choose an existing folder, opening with `startFolder` selected. Returns the chosen path
/// without a trailing separator (a root keeps its own), or the empty text when the user cancelled.
QString BrowseForFolder(Dialogs &dialogs, QWidget *owner, const QString &prompt, const QString &startFolder);

} // namespace trimora
