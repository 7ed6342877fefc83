#pragma once

#include "batch/ItemReport.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"

#include <QString>

namespace trimora {

/// Trims a picture already read and writes its result into `outputFolder`. The report's index and
/// folder flag are left for the caller.
ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, QRgb blank,
                             const QString &outputFolder, const TrimProgress &progress = {},
                             const TrimOptions &options = {});

/// Reads, trims and writes one picture: the whole work of one entry of a run.
ItemReport cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                           const TrimProgress &progress = {}, const TrimOptions &options = {});

/// False when the output folder is gone or no file can be made in it.
bool outputFolderUsable(const QString &outputFolder);

} // namespace trimora
