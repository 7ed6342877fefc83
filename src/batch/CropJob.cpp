#include "CropJob.h"

#include "imageio/PictureWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace trimora {

bool outputFolderUsable(const QString &outputFolder)
{
    if (!QFileInfo(outputFolder).isDir())
        return false;
    QTemporaryFile probe(QDir(outputFolder).filePath(QStringLiteral(".trimora-probe-XXXXXX")));
    return probe.open();
}

ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, QRgb blank,
                             const QString &outputFolder, const TrimProgress &progress, const TrimOptions &options)
{
    ItemReport report;
    report.source = sourcePath;
    if (!picture.ok()) {
        report.verdict =
            picture.status == SourcePicture::Status::NotAPicture ? Verdict::NotAPicture : Verdict::ReadFailed;
        report.message = picture.message;
        return report;
    }
    report.sourceSize = picture.image.size();
    const OutputPlan plan = planOutput(sourcePath, outputFolder);
    report.resultPath = QDir::toNativeSeparators(plan.path);
    // The source lives until the result is written, so the result can share its pixels.
    const TrimmedPicture trimmed = trimPicture(picture.image, blank, options, progress, true);
    report.resultSize = trimmed.image.size();
    report.kept = trimmed.kept;

    EncodeOptions encoding;
    if (picture.iconEntries.size() > 1 && plan.format == OutputFormat::Ico) {
        // Every entry trimmed to its own content, in the source's order.
        for (const QImage &entry : picture.iconEntries)
            encoding.iconEntries << (entry.constBits() == picture.image.constBits()
                                         ? trimmed.image
                                         : trimPicture(entry, blank, options).image);
    }
    encoding.blank = trimmed.blank;
    encoding.jpegQuality = picture.jpegQuality.value_or(90);
    encoding.jpegLayout = picture.jpegLayout;
    if (!picture.jpegCmyk.isNull())
        encoding.jpegCmyk = picture.jpegCmyk.copy(trimmed.kept);
    encoding.metadata = picture.metadata;
    encoding.turnedUpright = picture.turnedUpright;
    encoding.webpLossless = picture.webpLossless.value_or(true);
    const WriteOutcome written = writeResult(trimmed.image, plan, encoding);
    report.message = written.message;
    switch (written.status) {
    case WriteOutcome::Status::Written:
        report.verdict = Verdict::Written;
        report.message.clear();
        break;
    case WriteOutcome::Status::AlreadyExists:
        report.verdict = Verdict::Kept;
        break;
    case WriteOutcome::Status::Failed:
        report.verdict = Verdict::WriteFailed;
        if (!outputFolderUsable(outputFolder)) {
            report.outputFolderLost = true;
            const QString folder = QDir::toNativeSeparators(outputFolder);
            report.message =
                (QFileInfo(outputFolder).isDir()
                     ? QStringLiteral("%1 could not be written: the output folder %2 cannot be written to.")
                     : QStringLiteral("%1 could not be written: the output folder %2 no longer exists."))
                    .arg(report.resultPath, folder);
        }
        break;
    }
    return report;
}

ItemReport cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                           const TrimProgress &progress, const TrimOptions &options)
{
    return cropLoadedPicture(readPicture(sourcePath), sourcePath, blank, outputFolder, progress, options);
}

} // namespace trimora
