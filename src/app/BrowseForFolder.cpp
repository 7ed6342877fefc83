/*
 * Asks for a folder through the dialog seam and strips trailing separators from the answer,
 * keeping a root's own.
 */
#include "BrowseForFolder.h"

#include "app/Dialogs.h"

#include <QDir>

namespace trimora {

QString BrowseForFolder(Dialogs &dialogs, QWidget *owner, const QString &prompt, const QString &startFolder)
{
    QString chosen = dialogs.existingDirectory(owner, prompt, startFolder);
    if (chosen.isEmpty())
        return chosen;
    chosen = QDir::toNativeSeparators(chosen);
    // For example, "C:\Photos\\" becomes "C:\Photos", while "C:\" stays because QDir reports it as
    // a root.
    while (chosen.size() > 1 && (chosen.endsWith(u'/') || chosen.endsWith(u'\\')) && !QDir(chosen).isRoot())
        chosen.chop(1);
    return chosen;
}

} // namespace trimora
