/*
 * Carries one picture from file to written result. cropPictureFile reads the source and passes it
 * to cropLoadedPicture. That function reports a load failure at once; otherwise it plans the
 * output path, trims, writes, and turns the writer's status into a CropOutcome status.
 */
#include "CropJob.h"

#include "PictureWriter.h"

namespace trimora {

CropOutcome cropLoadedPicture(const SourcePicture &source, const QString &sourcePath, QRgb blank,
                              const QString &outputFolder, const TrimProgress &progress)
{
    CropOutcome result;
    // A failed load returns before any output path is planned, so resultPath stays empty and
    // resultSize stays invalid.
    if (!source.ok()) {
        result.status = CropOutcome::Status::LoadFailed;
        result.notAPicture = source.status == SourcePicture::Status::NotAPicture;
        result.message = source.message;
        return result;
    }
    const OutputPlan plan = planOutput(sourcePath, outputFolder);
    result.resultPath = plan.path;
    // The source lives until the result is written, so the result can share its pixels.
    const TrimmedPicture trimmed = trimPicture(source.image, blank, progress, true);
    result.resultSize = trimmed.image.size();

    EncodeOptions options;
    options.blank = blank;
    // The JPEG quality estimated from the source is reused for the result; 90 is used when none
    // was estimated, as for every non-JPEG source.
    options.jpegQuality = source.jpegQuality.value_or(90);
    const WriteOutcome written = writeResult(trimmed.image, plan, options);
    result.message = written.message;
    // Each writer status maps to one outcome status; the writer's message passes through
    // unchanged.
    switch (written.status) {
    case WriteOutcome::Status::Written:
        result.status = CropOutcome::Status::Written;
        break;
    case WriteOutcome::Status::AlreadyExists:
        result.status = CropOutcome::Status::AlreadyExists;
        break;
    case WriteOutcome::Status::Failed:
        result.status = CropOutcome::Status::WriteFailed;
        break;
    }
    return result;
}

CropOutcome cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                            const TrimProgress &progress)
{
    return cropLoadedPicture(readPicture(sourcePath), sourcePath, blank, outputFolder, progress);
}

} // namespace trimora
