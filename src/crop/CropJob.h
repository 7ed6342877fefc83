#pragma once

#include "ContentBounds.h"
#include "PictureReader.h"

#include <QSize>
#include <QString>

namespace trimora {

/// What trimming one source picture came to.
struct CropOutcome
{
    enum class Status { Written, AlreadyExists, LoadFailed, WriteFailed };

    Status status = Status::LoadFailed;
    /// For a load failure: the file is no picture at all (rather than a damaged one).
    bool notAPicture = false;
    /// For failures and kept files: what the user is told. For written results: the result's path.
    QString message;
    QString resultPath;
    QSize resultSize;
};

/// Trims a picture already read and writes its result into `outputFolder`.
CropOutcome cropLoadedPicture(const SourcePicture &source, const QString &sourcePath, QRgb blank,
                              const QString &outputFolder, const TrimProgress &progress = {});

/// Reads, trims and writes one picture: the whole job for one entry of a batch.
CropOutcome cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                            const TrimProgress &progress = {});

} // namespace trimora
