#pragma once

#include "batch/ItemReport.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QString>

#include <optional>

namespace trimora {

/// Whether a crop writes its result or only finds what it would write.
enum class CropMode { Write, DryRun };

/// Trims a picture already read and writes its result into `outputFolder`. The report's index and
/// folder flag are left for the caller. A dry run finds the same rectangle and sizes, reads every frame and
/// page an animation's rectangle depends on, and writes nothing.
ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, QRgb blank,
                             const QString &outputFolder, const TrimProgress &progress = {},
                             const TrimOptions &options = {}, CropMode mode = CropMode::Write);
/// The same with the result planned already (`plan`: planOutput() of the source in `outputFolder`), as a run
/// plans each entry's result once.
ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, const OutputPlan &plan,
                             QRgb blank, const QString &outputFolder, const TrimProgress &progress,
                             const TrimOptions &options, CropMode mode);

/// Reads, trims and writes one picture: the whole work of one entry of a run.
ItemReport cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                           const TrimProgress &progress = {}, const TrimOptions &options = {},
                           CropMode mode = CropMode::Write);

/// A JPEG trimmed with `losslessJpeg` by options that judge pixel by pixel, its content found from its coded
/// blocks: read once, only the blocks along the content's border decoded, the result cut from the same blocks.
/// The same report and result as cropPictureFile() gives. Nothing, and nothing done, when the picture must take
/// the ordinary path (other options or result format, a source the block reader leaves to the decoder, damage).
std::optional<ItemReport> cropJpegFromBlocks(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                                             const TrimProgress &progress, const TrimOptions &options, CropMode mode,
                                             const StopFn &stop = {});
/// The same with the result planned already.
std::optional<ItemReport> cropJpegFromBlocks(const QString &sourcePath, const OutputPlan &plan, QRgb blank,
                                             const QString &outputFolder, const TrimProgress &progress,
                                             const TrimOptions &options, CropMode mode, const StopFn &stop);

/// Whether the result of `sourcePath` is cut from its coded blocks under `options` (--lossless-jpeg with options
/// that judge pixel by pixel, a JPEG result) before any pixel is decoded: such a picture is not read ahead.
bool takesJpegBlocks(const QString &sourcePath, const TrimOptions &options);

/// Pictures of at least this many pixels are trimmed in strips where their format allows it (see cropInStrips).
/// 40 megapixels unless TRIMORA_STRIP_PIXELS gives another count; tests set it low.
qint64 stripThreshold();
void setStripThreshold(qint64 pixels);
/// How many bytes of pixels one band of rows holds (at least one row): 8 MiB; tests make bands small.
qint64 stripBandBytes();
void setStripBandBytes(qint64 bytes);

/// Whether the picture at `path` takes the strip path by its header alone (its format reads in strips and it
/// reaches the threshold): such a picture is never read whole ahead of its turn.
bool takesStrips(const QString &path);

/// A picture of stripThreshold() pixels or more, trimmed without holding it whole: a first pass over its rows
/// finds the content band by band (with the automatic blank colour, a pass before it takes the picture's ring),
/// a second writes the kept rows in the source's format and coding as they come. The same report and result as
/// cropPictureFile() gives. Options that need the whole picture (dust, shading, scanner edges, the automatic
/// preset) leave a picture that can be read whole to the ordinary path; on one too large for that they are not
/// applied, and the report's message says so. Nothing, and nothing done, when the picture takes the ordinary
/// path: smaller than the threshold, a format or layout not read in strips (today: PNG results of PNG
/// sources but palettes and interlaced ones), turned by its EXIF orientation.
std::optional<ItemReport> cropInStrips(const QString &sourcePath, const OutputPlan &plan, QRgb blank,
                                       const QString &outputFolder, const TrimProgress &progress,
                                       const TrimOptions &options, CropMode mode, const StopFn &stop = {});

/// False when the output folder is gone or no file can be made in it.
bool outputFolderUsable(const QString &outputFolder);

} // namespace trimora
