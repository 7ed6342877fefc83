#pragma once

#include "batch/ItemReport.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"

#include <QString>

namespace trimora {

/// Whether a crop writes its result or only finds what it would write.
enum class CropMode { Write, DryRun };

/// Trims a picture already read and writes its result into `outputFolder`. The report's index and
/// folder flag are left for the caller. A dry run finds the same rectangle and sizes, reads every frame and
/// page an animation's rectangle depends on, and writes nothing.
ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, QRgb blank,
                             const QString &outputFolder, const TrimProgress &progress = {},
                             const TrimOptions &options = {}, CropMode mode = CropMode::Write);

/// Reads, trims and writes one picture: the whole work of one entry of a run.
ItemReport cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                           const TrimProgress &progress = {}, const TrimOptions &options = {},
                           CropMode mode = CropMode::Write);

/// False when the output folder is gone or no file can be made in it.
bool outputFolderUsable(const QString &outputFolder);

} // namespace trimora
