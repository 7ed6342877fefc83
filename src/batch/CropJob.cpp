#include "CropJob.h"

#include <QCoreApplication>

#include "imageio/JpegLossless.h"
#include "imageio/PictureWriter.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffReader.h"
#include "imageio/TiffWriter.h"
#include "imageio/formats/FormatHandler.h"
#include "imageio/formats/FormatSupport.h"
#include "util/Paths.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <variant>

namespace trimora {

bool outputFolderUsable(const QString &outputFolder)
{
    if (!QFileInfo(outputFolder).isDir())
        return false;
    QTemporaryFile probe(QDir(outputFolder).filePath(QStringLiteral(".trimora-probe-XXXXXX")));
    return probe.open();
}

namespace {

// A JPEG's coding blocks as its upright picture shows them, and the ringing its quality leaves: the automatic
// preset passes over ringing inside the blocks that hold an edge.
TrimOptions withCodingGrid(TrimOptions options, const SourcePicture &picture)
{
    if (!picture.jpegLayout || picture.frames != 1)
        return options;
    const QSize grid = jpegBlockGrid(*picture.jpegLayout);
    if (grid.isEmpty())
        return options;
    const int orientation = picture.turnedUpright ? picture.orientation : 1;
    const bool sidesSwap = orientation >= 5 && orientation <= 8;
    const QSize stored = sidesSwap ? picture.image.size().transposed() : picture.image.size();
    // Where the stored picture's first block lies once turned upright fixes the whole grid.
    const QRect first = orientedRect(QRect(QPoint(0, 0), grid), stored, orientation);
    const auto modulo = [](int value, int modulus) { return ((value % modulus) + modulus) % modulus; };
    options.coding.block = first.size();
    options.coding.origin = QPoint(modulo(first.x(), first.width()), modulo(first.y(), first.height()));
    options.coding.ringing = jpegRingingLevel(picture.jpegQuality);
    return options;
}

// The verdict and message of a result the writer could not make: the output folder's fault, or the result's.
void reportWriteOutcome(ItemReport &report, const WriteOutcome &written, const QString &outputFolder)
{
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
        if (written.diskFull) {
            report.outputFolderLost = true;
            report.outputTrouble = OutputTrouble::DiskFull;
        } else if (!outputFolderUsable(outputFolder)) {
            report.outputFolderLost = true;
            const QString folder = QDir::toNativeSeparators(outputFolder);
            const bool there = QFileInfo(outputFolder).isDir();
            report.outputTrouble = there ? OutputTrouble::FolderReadOnly : OutputTrouble::FolderGone;
            report.message =
                (there ? QCoreApplication::translate("trimora",
                                                     "%1 could not be written: the output folder %2 has become "
                                                     "read-only.")
                       : QCoreApplication::translate("trimora",
                                                     "%1 could not be written: the output folder %2 no longer exists."))
                    .arg(report.resultPath, folder);
        }
        break;
    }
}

// A source whose frames or pages could not all be read gives no result: never a shorter animation or document.
void reportDamagedSequence(ItemReport &report, const QString &why)
{
    report.verdict = Verdict::ReadFailed;
    report.message = QCoreApplication::translate("trimora", "%1 could not be read: %2; nothing was written.")
                         .arg(QFileInfo(report.source).fileName(), why);
}

// An animation keeps every frame, all cut by one rectangle, so that it stays aligned: the union of what each
// frame, as shown, holds.
// What the automatic preset took the picture for, in the report.
void noteClass(ItemReport &report, PictureClass kind, double confidence)
{
    report.pictureClass = QString::fromLatin1(pictureClassName(kind));
    report.confidence = kind == PictureClass::None ? 0 : confidence;
}

// The union of what each frame of an animation shows; the number (from 1) of a frame that cannot be read
// instead. The frames are read by the picture's handler, which holds no canvas once this returns.
std::variant<ContentBounds, int> unionOfFrames(const SourcePicture &picture, QRgb judged, const TrimOptions &found)
{
    ContentBounds all;
    QString why;
    int damagedAt = 0;
    const bool read = picture.handler->readFrames(
        picture,
        [&](int, const QImage &frame) {
            const ContentBounds bounds = findContentBounds(frame, judged, found);
            if (bounds.hasContent) {
                all.rect = all.hasContent ? all.rect.united(bounds.rect) : bounds.rect;
                all.hasContent = true;
            }
            return true;
        },
        &why, &damagedAt);
    if (!read)
        return std::max(damagedAt, 1);
    return all;
}

void cropAnimation(ItemReport &report, const SourcePicture &picture, QRgb blank, const OutputPlan &plan,
                   const QString &outputFolder, const TrimOptions &options, CropMode mode)
{
    // The first frame settles the blank colour and, with the automatic preset, the method for every frame.
    const SettledTrim settled = settleTrim(picture.image, blank, options);
    noteClass(report, settled.kind, settled.confidence);
    const std::variant<ContentBounds, int> framesShow = unionOfFrames(picture, settled.blank, settled.options);
    if (const int *damaged = std::get_if<int>(&framesShow))
        return reportDamagedSequence(
            report,
            QCoreApplication::translate("trimora", "frame %1 of %2 is damaged").arg(*damaged).arg(picture.frames));
    const ContentBounds &all = std::get<ContentBounds>(framesShow);
    report.kept = keptRect(picture.image, all, options);
    report.resultSize = report.kept.size();
    report.allBlank = !all.hasContent;
    if (mode == CropMode::DryRun) {
        report.verdict = Verdict::Written;
        return;
    }
    bool damaged = false;
    QString why;
    const WriteOutcome written = writeEncoded(plan, [&](QIODevice *device, QString *error) {
        const bool ok = picture.handler->cutAnimation(picture, report.kept, device, error, &damaged);
        why = *error;
        return ok;
    });
    if (damaged)
        return reportDamagedSequence(report, why);
    reportWriteOutcome(report, written, outputFolder);
}

// A TIFF keeps every page, each trimmed to its own content (scanned pages differ), with its own resolution and
// compression. One page is in memory at a time.
void cropPages(ItemReport &report, const SourcePicture &picture, QRgb blank, const OutputPlan &plan,
               const QString &outputFolder, const TrimOptions &options, CropMode mode)
{
    if (mode == CropMode::DryRun) {
        // The report shows the first page; each page is trimmed on its own when written.
        const TrimmedPicture first = trimPicture(picture.image, blank, options, {}, true);
        report.kept = first.kept;
        report.resultSize = first.kept.size();
        report.allBlank = !first.bounds.hasContent;
        noteClass(report, first.kind, first.confidence);
        report.verdict = Verdict::Written;
        return;
    }
    bool damaged = false;
    QString why;
    const WriteOutcome written = writeEncoded(plan, [&](QIODevice *device, QString *error) {
        const auto trim = [&](int index, const QImage &page) {
            const TrimmedPicture trimmed = trimPicture(page, blank, options, {}, true);
            if (index == 0) {
                report.kept = trimmed.kept;
                report.resultSize = trimmed.image.size();
                report.allBlank = !trimmed.bounds.hasContent;
                noteClass(report, trimmed.kind, trimmed.confidence);
            }
            return trimmed.image;
        };
        const bool ok = picture.handler->cutPages(picture, trim, device, error, &damaged);
        why = *error;
        return ok;
    });
    if (damaged)
        return reportDamagedSequence(report, why);
    reportWriteOutcome(report, written, outputFolder);
}

// What a JPEG result cut from coded blocks needs of its source: its upright size, block grid and orientation,
// its metadata (read only when a result is written), and the cut itself.
struct BlockSource
{
    QSize upright;
    QSize grid;
    int orientation = 1;
    std::function<PictureMetadata()> metadata;
    std::function<bool(const QRect &stored, const JpegMarkers &, QIODevice *, QString *error)> cut;
    /// Whether a cut may be refused after it began writing (a source read whole is only checked as it is cut):
    /// then it is cut in memory first, so that the picture can still be coded again.
    bool refusedLate = true;
};

// The result cut from the source's blocks to keep `exact` (upright). False when the picture is left to the
// ordinary path (no cut asked for and none on the grid, or a refused cut not asked for): then nothing was done.
bool cutFromBlocks(ItemReport &report, const BlockSource &source, const QRect &exact, const OutputPlan &plan,
                   const QString &outputFolder, const TrimOptions &options, CropMode mode)
{
    const std::optional<BlockCut> cut =
        planBlockCut(exact, source.upright, source.orientation, source.grid, options.losslessJpeg);
    // Unasked, a turned picture's result stays upright with its orientation reset, as it always was; a cut keeps
    // the stored pixels and the EXIF orientation.
    if (!cut || (!options.losslessJpeg && source.orientation != 1))
        return false;
    const auto keep = [&] {
        report.kept = cut->upright;
        report.exact = exact;
        report.resultSize = cut->upright.size();
    };
    if (mode == CropMode::DryRun) {
        keep();
        report.verdict = Verdict::Written;
        return true;
    }
    // The pixels keep their stored orientation, so the EXIF one stays, and the sizes are the stored ones.
    const PictureMetadata metadata = source.metadata();
    const JpegMarkers markers{metadata.exifBlock(cut->stored.size(), false), metadata.xmpPacket(false),
                              metadata.iptcResources()};
    bool refused = false;
    const WriteOutcome written = writeEncoded(plan, [&](QIODevice *device, QString *error) {
        if (!source.refusedLate) {
            refused = !source.cut(cut->stored, markers, device, error);
            return !refused;
        }
        // Cut in memory first: a source the cut refuses may still be coded again when no cut was asked for.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!source.cut(cut->stored, markers, &buffer, error)) {
            refused = true;
            return false;
        }
        return device->write(bytes) == bytes.size();
    });
    if (refused && !options.losslessJpeg)
        return false;
    keep();
    reportWriteOutcome(report, written, outputFolder);
    return true;
}

// A JPEG result cut from the source's coded blocks, when the options ask for it or the exact rectangle already
// starts on the block grid. False when the picture is left to the ordinary path: then nothing was done.
bool cropJpegBlocks(ItemReport &report, const SourcePicture &picture, const TrimmedPicture &trimmed,
                    const OutputPlan &plan, const QString &outputFolder, const TrimOptions &options, CropMode mode)
{
    if (plan.format != OutputFormat::Jpeg || !picture.jpegLayout || picture.encoded.isEmpty() || picture.frames != 1)
        return false;
    BlockSource source;
    source.upright = picture.image.size();
    source.grid = jpegBlockGrid(*picture.jpegLayout);
    source.orientation = picture.orientation;
    source.metadata = [&picture] { return picture.metadata; };
    source.cut = [&picture](const QRect &stored, const JpegMarkers &markers, QIODevice *device, QString *error) {
        return cutJpegBlocks(picture.encoded, stored, markers, device, error);
    };
    return cutFromBlocks(report, source, trimmed.kept, plan, outputFolder, options, mode);
}

// Whether the content the options look for is found pixel by pixel against one known blank colour and
// threshold, so that coded blocks can prove most of a margin blank without decoding it. A tolerance held to the
// margin's needs waits for the margin's ring, which only the decoded picture shows.
bool judgedPixelByPixel(const TrimOptions &options)
{
    return !options.autoBlank && !options.automatic && options.dust == TrimOptions::Dust::Off && !options.shading
           && !options.scannerEdges && !options.frameLines && !options.edgeSlivers
           && !(options.toleranceToMargin && options.tolerancePercent > 0);
}

// What trimPicture() reports to `progress` for content `bounds` in a picture of `size`, kept as `kept`.
void reportProgress(const TrimProgress &progress, QSize size, const ContentBounds &bounds, const QRect &kept)
{
    if (!progress)
        return;
    const qint64 blankLines = bounds.hasContent ? qint64(bounds.rect.top()) + (size.height() - 1 - bounds.rect.bottom())
                                                      + bounds.rect.left() + (size.width() - 1 - bounds.rect.right())
                                                : 2 * qint64(size.width()) + 2 * qint64(size.height());
    for (qint64 counter = 0; counter < blankLines + kept.width(); counter += 100)
        progress(counter);
}

// Opens the source for a path of its own (the block cut, the strips); false when the ordinary path takes the
// entry: a dry run whose result is there already (reported kept), a source that cannot be opened or is a folder.
bool openForOwnPath(QFile &file, const OutputPlan &plan, const QString &outputFolder, CropMode mode)
{
    if (mode == CropMode::DryRun && !outputFolder.isEmpty() && QFileInfo(plan.path).exists())
        return false;
    return file.open(QIODevice::ReadOnly) && !QFileInfo(file.fileName()).isDir();
}

} // namespace

ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, QRgb blank,
                             const QString &outputFolder, const TrimProgress &progress, const TrimOptions &options,
                             CropMode mode)
{
    return cropLoadedPicture(picture, sourcePath, planOutput(sourcePath, outputFolder), blank, outputFolder, progress,
                             options, mode);
}

ItemReport cropLoadedPicture(const SourcePicture &picture, const QString &sourcePath, const OutputPlan &plan,
                             QRgb blank, const QString &outputFolder, const TrimProgress &progress,
                             const TrimOptions &options, CropMode mode)
{
    ItemReport report;
    report.source = sourcePath;
    report.dryRun = mode == CropMode::DryRun;
    if (!picture.ok()) {
        report.verdict =
            picture.status == SourcePicture::Status::NotAPicture ? Verdict::NotAPicture : Verdict::ReadFailed;
        report.message = picture.message;
        return report;
    }
    report.sourceSize = picture.image.size();
    report.resultPath = QDir::toNativeSeparators(plan.path);
    if (mode == CropMode::DryRun && !outputFolder.isEmpty() && QFileInfo(plan.path).exists()) {
        report.verdict = Verdict::Kept;
        report.message = QCoreApplication::translate("trimora", "%1 already exists and would be kept unchanged.")
                             .arg(report.resultPath);
        return report;
    }
    // A sequence is cut as one when its result is of its own kind; otherwise its first frame or page is the result.
    const FormatHandler::Sequence sequence =
        picture.frames > 1 && picture.handler && picture.handler->inKind() == plan.format
            ? picture.handler->sequence()
            : FormatHandler::Sequence::None;
    if (sequence == FormatHandler::Sequence::Animation) {
        report.frames = picture.frames;
        cropAnimation(report, picture, blank, plan, outputFolder, options, mode);
        return report;
    }
    if (sequence == FormatHandler::Sequence::Pages) {
        report.frames = picture.frames;
        cropPages(report, picture, blank, plan, outputFolder, options, mode);
        return report;
    }
    // The source lives until the result is written, so the result can share its pixels.
    const TrimmedPicture trimmed = trimPicture(picture.image, blank, withCodingGrid(options, picture), progress, true);
    report.resultSize = trimmed.image.size();
    report.kept = trimmed.kept;
    report.allBlank = !trimmed.bounds.hasContent;
    noteClass(report, trimmed.kind, trimmed.confidence);
    const bool iconResult = plan.format == OutputFormat::Ico || plan.format == OutputFormat::Cur;
    if (picture.iconEntries.size() > 1 && iconResult)
        report.frames = int(picture.iconEntries.size());
    if (cropJpegBlocks(report, picture, trimmed, plan, outputFolder, options, mode))
        return report;
    if (mode == CropMode::DryRun) {
        report.verdict = Verdict::Written;
        return report;
    }

    EncodeOptions encoding;
    // A cursor's hot spot moves with the trim and stays within the picture.
    const auto movedHotSpot = [](QPoint spot, const QRect &kept) {
        return QPoint(std::clamp(spot.x() - kept.x(), 0, kept.width() - 1),
                      std::clamp(spot.y() - kept.y(), 0, kept.height() - 1));
    };
    if (picture.iconEntries.size() > 1 && iconResult) {
        // Every entry trimmed to its own content, in the source's order.
        for (qsizetype i = 0; i < picture.iconEntries.size(); ++i) {
            const QImage &entry = picture.iconEntries.at(i);
            const bool largest = entry.constBits() == picture.image.constBits();
            const TrimmedPicture own = largest ? TrimmedPicture() : trimPicture(entry, blank, options);
            encoding.iconEntries << (largest ? trimmed.image : own.image);
            if (i < picture.hotSpots.size())
                encoding.hotSpots << movedHotSpot(picture.hotSpots.at(i), largest ? trimmed.kept : own.kept);
        }
    } else if (iconResult && !picture.hotSpots.isEmpty()) {
        encoding.hotSpots << movedHotSpot(picture.hotSpots.first(), trimmed.kept);
    }
    encoding.blank = trimmed.blank;
    encoding.jpegQuality = picture.jpegQuality.value_or(90);
    encoding.jpegLayout = picture.jpegLayout;
    encoding.tiffCoding = picture.tiffCoding.value_or(encoding.tiffCoding);
    if (!picture.jpegCmyk.isNull())
        encoding.jpegCmyk = picture.jpegCmyk.copy(trimmed.kept);
    encoding.metadata = picture.metadata;
    encoding.turnedUpright = picture.turnedUpright;
    encoding.storedLossless = picture.storedLossless.value_or(true);
    encoding.bitsPerSample = picture.bitsPerSample;
    const WriteOutcome written = writeResult(trimmed.image, plan, encoding);
    reportWriteOutcome(report, written, outputFolder);
    return report;
}

std::optional<ItemReport> cropJpegFromBlocks(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                                             const TrimProgress &progress, const TrimOptions &options, CropMode mode,
                                             const StopFn &stop)
{
    return cropJpegFromBlocks(sourcePath, planOutput(sourcePath, outputFolder), blank, outputFolder, progress, options,
                              mode, stop);
}

bool takesJpegBlocks(const QString &sourcePath, const TrimOptions &options)
{
    return options.losslessJpeg && judgedPixelByPixel(options)
           && outputFormatFor(GetExtension(sourcePath)) == OutputFormat::Jpeg;
}

std::optional<ItemReport> cropJpegFromBlocks(const QString &sourcePath, const OutputPlan &plan, QRgb blank,
                                             const QString &outputFolder, const TrimProgress &progress,
                                             const TrimOptions &options, CropMode mode, const StopFn &stop)
{
    if (!options.losslessJpeg || !judgedPixelByPixel(options))
        return std::nullopt;
    QFile file(sourcePath);
    if (plan.format != OutputFormat::Jpeg || !openForOwnPath(file, plan, outputFolder, mode))
        return std::nullopt;
    // A picture too large to hold goes in strips, which cut its blocks too.
    if (takesStrips(sourcePath))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || !data.startsWith("\xFF\xD8\xFF"))
        return std::nullopt;
    JpegBlocks blocks(data);
    const QSize stored = blocks.size();
    if (!blocks.ok() || qint64(stored.width()) * stored.height() > MaxPicturePixels)
        return std::nullopt;
    // The blocks take two bytes a sample: no more than the decoded pixels and their copy that readPicture()
    // reserves.
    const MemoryBudget::Reservation memory =
        MemoryBudget::process().reserve(qint64(stored.width()) * stored.height() * 8, stop);
    if (!memory || !blocks.readBlocks())
        return std::nullopt;
    const std::optional<QRect> found =
        blocks.findContent(blank, options.threshold(), [&](const QImage &pixels) -> std::optional<QRect> {
            const ContentBounds bounds = findContentBounds(pixels, blank, options);
            return bounds.hasContent ? std::optional<QRect>(bounds.rect) : std::nullopt;
        });
    if (!blocks.ok())
        return std::nullopt;

    BlockSource source;
    source.orientation = jpegOrientation(data).value_or(1);
    const bool turned = source.orientation >= 5 && source.orientation <= 8;
    source.upright = turned ? stored.transposed() : stored;
    source.grid = blocks.grid();
    source.metadata = [&data] { return PictureMetadata::read(data); };
    source.cut = [&blocks](const QRect &rect, const JpegMarkers &markers, QIODevice *device, QString *error) {
        return blocks.write(rect, markers, device, error);
    };
    ContentBounds bounds;
    bounds.hasContent = found.has_value();
    bounds.rect = found ? orientedRect(*found, stored, source.orientation) : QRect(QPoint(0, 0), source.upright);
    const QRect kept = keptRect(source.upright, bounds, options);

    ItemReport report;
    report.source = sourcePath;
    report.dryRun = mode == CropMode::DryRun;
    report.sourceSize = source.upright;
    report.resultPath = QDir::toNativeSeparators(plan.path);
    report.kept = kept;
    report.resultSize = kept.size();
    report.allBlank = !bounds.hasContent;
    noteClass(report, PictureClass::None, 0);
    reportProgress(progress, source.upright, bounds, kept);
    if (!cutFromBlocks(report, source, kept, plan, outputFolder, options, mode))
        return std::nullopt;
    return report;
}

namespace {

std::atomic<qint64> &thresholdSetting()
{
    static std::atomic<qint64> pixels = [] {
        bool number = false;
        const qint64 given = qEnvironmentVariable("TRIMORA_STRIP_PIXELS").toLongLong(&number);
        return number && given > 0 ? given : qint64(40) * 1000 * 1000;
    }();
    return pixels;
}

// Options that look at the whole picture at once; the others judge each pixel on its own (or by the ring).
bool needsWholePicture(const TrimOptions &options)
{
    return options.automatic || options.dust != TrimOptions::Dust::Off || options.shading || options.scannerEdges
           || options.frameLines || options.edgeSlivers;
}

std::atomic<qint64> &bandBytesSetting()
{
    static std::atomic<qint64> bytes = 8 << 20;
    return bytes;
}

// The rows a band holds.
int bandRows(const QImage &oneRow, int height)
{
    return int(std::clamp<qint64>(stripBandBytes() / std::max<qint64>(1, oneRow.bytesPerLine()), 1, height));
}

// Rows `first` to `first + count - 1` of a band, columns `left` to `left + width - 1`, sharing its pixels.
QImage bandView(const QImage &band, int first, int count, int left, int width)
{
    const int bytesPerPixel = band.depth() / 8;
    QImage view(band.constScanLine(first) + qsizetype(left) * bytesPerPixel, width, count, band.bytesPerLine(),
                band.format());
    view.setColorSpace(band.colorSpace());
    view.setDotsPerMeterX(band.dotsPerMeterX());
    view.setDotsPerMeterY(band.dotsPerMeterY());
    const QStringList keys = band.textKeys();
    for (const QString &key : keys)
        view.setText(key, band.text(key));
    return view;
}

// One pass over the rows up to `lastRow`, calling `each` with every band read and its first row. False when a band
// could not be read, `each` refused it, or the run stopped.
bool stripPass(StripSource &reader, const std::function<bool(const QImage &, int)> &each, int lastRow,
               const StopFn &stop)
{
    if (!reader.ok())
        return false;
    const QSize size = reader.size();
    QImage band = reader.band(bandRows(reader.band(1), size.height()));
    if (band.isNull())
        return false;
    while (reader.nextRow() <= lastRow) {
        if (stop && stop())
            return false;
        const int first = reader.nextRow();
        const int rows = std::min(band.height(), size.height() - first);
        if (!reader.read(band, rows) || !each(bandView(band, 0, rows, 0, size.width()), first))
            return false;
    }
    return true;
}

// What the strips of one format need: a fresh reader at the first row, and the result's writer on a device for
// a picture like `like` of `size` (null with `error` set when it cannot start).
struct StripFormat
{
    std::function<std::unique_ptr<StripSource>()> open;
    std::function<QImage(const StripSource &)> like;
    std::function<std::unique_ptr<StripSink>(QIODevice *, const QImage &like, QSize size, QString *error)> sink;
    /// A result made another way once the rectangle `kept` is known (a JPEG's coded blocks cut): true when it
    /// was, and `report` says how; false leaves it to the rows.
    std::function<bool(ItemReport &report, const QRect &kept)> whole;
    /// Coded with loss (a JPEG): its noise round the content is no content.
    bool lossy = false;
};

// A TIFF result is written with libtiff into a file of its own beside the result, which needs to seek, then
// copied to the result's device.
class TiffFileSink final : public StripSink
{
public:
    TiffFileSink(QIODevice *device, const QString &folder, const QImage &like, QSize size, const TiffCoding &coding,
                 const PictureMetadata &metadata)
        : m_device(device),
          m_file(QDir(folder).filePath(QStringLiteral(".trimora-strips-XXXXXX.tif")))
    {
        if (!m_file.open())
            return;
        // Past 4 GB (an estimate from the samples, before compression) the result is a BigTIFF.
        const bool big = qint64(size.width()) * size.height() * (like.depth() / 8) > (qint64(4) << 30) - (64 << 20);
        m_writer = std::make_unique<TiffStripWriter>(&m_file, like, size, coding, &metadata, big);
    }

    bool write(const QImage &band, QString *error) override
    {
        if (!m_writer) {
            *error = m_file.errorString();
            return false;
        }
        return m_writer->write(band, error);
    }

    bool finish(QString *error) override
    {
        if (!m_writer || !m_writer->finish(error))
            return false;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        if (!m_file.seek(0)) {
            *error = m_file.errorString();
            return false;
        }
        for (qint64 got; (got = m_file.read(chunk.data(), chunk.size())) > 0;)
            if (m_device->write(chunk.constData(), got) != got) {
                *error = m_device->errorString();
                return false;
            }
        return true;
    }

private:
    QIODevice *m_device;
    QTemporaryFile m_file;
    std::unique_ptr<TiffStripWriter> m_writer;
};

// The work of cropInStrips() once the format is known, its picture of `size` past the threshold.
std::optional<ItemReport> cropStrips(const StripFormat &format, QSize size, const QString &sourcePath,
                                     const OutputPlan &plan, QRgb blank, const QString &outputFolder,
                                     const TrimProgress &progress, const TrimOptions &options, CropMode mode,
                                     const StopFn &stop)
{
    ItemReport report;
    report.source = sourcePath;
    report.dryRun = mode == CropMode::DryRun;
    report.resultPath = QDir::toNativeSeparators(plan.path);
    const QString name = QFileInfo(sourcePath).fileName();
    const auto readFailed = [&](const StripSource *reader) -> std::optional<ItemReport> {
        if (reader && !reader->ok() && !reader->damaged())
            return std::nullopt; // something past the rows leaves the picture to the whole reader
        report.verdict = Verdict::ReadFailed;
        report.message =
            reader ? couldNotRead(name, reader->why())
                   : QCoreApplication::translate("trimora", "%1 was not read: the run was stopped.").arg(name);
        return report;
    };
    // Two bands and the ring: what the strips hold at most, paid for like a picture read whole.
    const MemoryBudget::Reservation memory =
        MemoryBudget::process().reserve(2 * stripBandBytes() + (qint64(size.width()) + size.height()) * 16, stop);
    if (!memory)
        return readFailed(nullptr);

    // The settled options, as trimPicture() settles them for the whole picture.
    TrimOptions found = options;
    found.automatic = false;
    found.dust = TrimOptions::Dust::Off;
    found.shading = found.scannerEdges = found.frameLines = found.edgeSlivers = found.passRinging = false;
    found.autoBlank = false;
    QRgb judged = blank;
    ContentBounds bounds;
    // A whole pass; the reader, or nothing when the run stopped.
    const auto pass = [&](const std::function<bool(const QImage &, int)> &each) -> std::unique_ptr<StripSource> {
        std::unique_ptr<StripSource> reader = format.open();
        if (reader && stripPass(*reader, each, size.height() - 1, stop) && reader->nextRow() == size.height())
            reader->finish();
        else if (reader && reader->ok())
            return nullptr; // stopped, or not every row came
        return reader;
    };
    std::unique_ptr<StripSource> first;
    found.toleranceToMargin = false; // measured here, from the whole picture's ring
    if (options.autoBlank || options.automatic || (options.toleranceToMargin && options.tolerancePercent > 0)) {
        // The ring first: the outermost rows and columns.
        std::vector<QRgb> top, bottom, left(size_t(size.height())), right(size_t(size.height()));
        first = pass([&](const QImage &band, int row) {
            for (int y = 0; y < band.height(); ++y) {
                left[size_t(row + y)] = band.pixel(0, y);
                right[size_t(row + y)] = band.pixel(size.width() - 1, y);
            }
            const auto rowOf = [&](int y) {
                std::vector<QRgb> line(size_t(size.width()));
                for (int x = 0; x < size.width(); ++x)
                    line[size_t(x)] = band.pixel(x, y);
                return line;
            };
            if (row == 0)
                top = rowOf(0);
            if (row + band.height() == size.height())
                bottom = rowOf(band.height() - 1);
            return true;
        });
        if (!first || !first->ok())
            return readFailed(first.get());
        const RingEstimate ring = estimateRing(
            size,
            [&](int x, int y) {
                return y == 0                   ? top[size_t(x)]
                       : y == size.height() - 1 ? bottom[size_t(x)]
                       : x == 0                 ? left[size_t(y)]
                                                : right[size_t(y)];
            },
            blank);
        if (options.autoBlank || options.automatic)
            judged = ring.colour;
        found.thresholdCap = std::min(found.thresholdCap, marginThresholdCap(ring, judged));
        if ((options.autoBlank || options.automatic) && format.lossy)
            found.thresholdCap = std::max(found.thresholdCap, JpegNoiseFloor);
    }
    first = pass([&](const QImage &band, int row) {
        const ContentBounds inBand = findContentBounds(band, judged, found);
        if (inBand.hasContent) {
            const QRect rect = inBand.rect.translated(0, row);
            bounds.rect = bounds.hasContent ? bounds.rect.united(rect) : rect;
            bounds.hasContent = true;
        }
        return true;
    });
    if (!first || !first->ok())
        return readFailed(first.get());

    const QRect kept = keptRect(size, bounds, options);
    report.sourceSize = size;
    report.kept = kept;
    report.resultSize = kept.size();
    report.allBlank = !bounds.hasContent;
    noteClass(report, PictureClass::None, 0);
    reportProgress(progress, size, bounds, kept);
    const QString notApplied =
        needsWholePicture(options)
            ? QCoreApplication::translate("trimora",
                                          "%1 is too large to be held whole: dust, shading, scanner edges and the "
                                          "automatic preset were not applied, only its colour and tolerance.")
                  .arg(name)
            : QString();
    if (format.whole && format.whole(report, kept)) {
        if (report.verdict == Verdict::Written)
            report.message = notApplied;
        return report;
    }
    if (mode == CropMode::DryRun) {
        report.verdict = Verdict::Written;
        report.message = notApplied;
        return report;
    }

    const QImage like = format.like(*first);
    first.reset();
    bool damaged = false;
    QString why;
    const WriteOutcome written = writeEncoded(plan, [&](QIODevice *device, QString *error) {
        const std::unique_ptr<StripSink> sink = format.sink(device, like, kept.size(), error);
        if (!sink)
            return false;
        bool wrote = true;
        const std::unique_ptr<StripSource> again = format.open();
        const bool read = again
                          && stripPass(
                              *again,
                              [&](const QImage &band, int row) {
                                  const int from = std::max(row, kept.top());
                                  const int to = std::min(row + band.height() - 1, kept.bottom());
                                  if (from > to)
                                      return true;
                                  QImage rows = bandView(band, from - row, to - from + 1, kept.left(), kept.width());
                                  rows.setDotsPerMeterX(like.dotsPerMeterX());
                                  rows.setDotsPerMeterY(like.dotsPerMeterY());
                                  wrote = sink->write(rows, error);
                                  return wrote;
                              },
                              kept.bottom(), stop);
        if (!read) {
            damaged = wrote;
            why = again ? again->why() : QString();
            return false;
        }
        return sink->finish(error);
    });
    if (damaged) {
        report.verdict = Verdict::ReadFailed;
        report.message = why.isEmpty()
                             ? QCoreApplication::translate("trimora", "%1 was not read: the run was stopped.").arg(name)
                             : couldNotRead(name, why);
        return report;
    }
    reportWriteOutcome(report, written, outputFolder);
    if (report.verdict == Verdict::Written)
        report.message = notApplied;
    return report;
}

// A classic TIFF's signature or a BigTIFF's.
bool isTiff(const QByteArray &head)
{
    return head.startsWith("II\x2A\x00") || head.startsWith("MM\x00\x2A") || head.startsWith("II\x2B\x00")
           || head.startsWith("MM\x00\x2B");
}

// Whether a JPEG's pixels are stored upright: a turned one is left to the whole picture's reader, which turns it.
bool upright(const JpegStripReader &reader)
{
    const QByteArray exif = reader.exif();
    return exifOrientation(reinterpret_cast<const uchar *>(exif.constData()), exif.size()).value_or(1) == 1;
}

// Whether a picture of `size` goes on in strips with these options.
bool stripsFor(QSize size, const TrimOptions &options)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    return pixels >= stripThreshold() && !(needsWholePicture(options) && pixels <= MaxPicturePixels);
}

} // namespace

qint64 stripThreshold()
{
    return thresholdSetting().load();
}

void setStripThreshold(qint64 pixels)
{
    thresholdSetting().store(std::max<qint64>(1, pixels));
}

qint64 stripBandBytes()
{
    return bandBytesSetting().load();
}

void setStripBandBytes(qint64 bytes)
{
    bandBytesSetting().store(std::max<qint64>(1, bytes));
}

bool takesStrips(const QString &path)
{
    // Never a pipe: opening one waits for its writer, and what is read from it is gone.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.peek(8);
    QSize size;
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        const PngStripReader reader(&file);
        size = reader.ok() ? reader.size() : QSize();
    } else if (isTiff(head)) {
        const TiffStripReader reader(&file);
        size = reader.ok() ? reader.size() : QSize();
    } else if (head.startsWith("\xFF\xD8\xFF")) {
        const JpegStripReader reader(&file);
        size = reader.ok() && upright(reader) ? reader.size() : QSize();
    }
    return size.isValid() && qint64(size.width()) * size.height() >= stripThreshold();
}

std::optional<ItemReport> cropInStrips(const QString &sourcePath, const OutputPlan &plan, QRgb blank,
                                       const QString &outputFolder, const TrimProgress &progress,
                                       const TrimOptions &options, CropMode mode, const StopFn &stop)
{
    // Strips read the file twice: a pipe or a device is read whole, once, by the ordinary path.
    QFile file(sourcePath);
    if (!QFileInfo(sourcePath).isFile() || !openForOwnPath(file, plan, outputFolder, mode))
        return std::nullopt;
    const QByteArray head = file.peek(8);
    if (plan.format == OutputFormat::Png && head.startsWith("\x89PNG\r\n\x1a\n")) {
        std::optional<PngStripReader> header(std::in_place, &file);
        const QSize size = header->size();
        if ((!header->ok() && !header->damaged()) || header->orientation() != 1 || !stripsFor(size, options))
            return std::nullopt;
        header.reset();
        // The metadata and the result's header, from the pass that found the content.
        StripFormat png;
        png.open = [&file]() -> std::unique_ptr<StripSource> {
            return file.seek(0) ? std::make_unique<PngStripReader>(&file) : nullptr;
        };
        QByteArray metadataChunks;
        png.like = [&metadataChunks](const StripSource &last) {
            const auto &reader = static_cast<const PngStripReader &>(last);
            QImage like = reader.band(1);
            settleResolution(like, reader.statesResolution());
            metadataChunks = reader.metadataChunks();
            return like;
        };
        png.sink = [&metadataChunks](QIODevice *device, const QImage &like, QSize result,
                                     QString *error) -> std::unique_ptr<StripSink> {
            QByteArray chunks = PngStripWriter::header(like, result);
            if (const PictureMetadata metadata = PictureMetadata::read(metadataChunks); !metadata.isEmpty())
                chunks = metadata.carriedInto(chunks, result, false);
            auto writer = std::make_unique<PngStripWriter>(device, like, result);
            return writer->start(chunks, error) ? std::move(writer) : nullptr;
        };
        return cropStrips(png, size, sourcePath, plan, blank, outputFolder, progress, options, mode, stop);
    }
    if (plan.format == OutputFormat::Tiff && isTiff(head)) {
        // The tiles are read through the file; its directory and metadata from a mapping, which touches only them.
        uchar *mapped = file.map(0, file.size());
        if (!mapped)
            return std::nullopt;
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
        QSize size;
        {
            const TiffStripReader header(&file);
            size = header.size();
            if (!header.ok() || !stripsFor(size, options))
                return std::nullopt;
        }
        StripFormat tiff;
        tiff.open = [&file]() -> std::unique_ptr<StripSource> { return std::make_unique<TiffStripReader>(&file); };
        tiff.like = [&bytes](const StripSource &last) {
            QImage like = last.band(1);
            settleResolution(like, tiffStatesResolution(bytes));
            return like;
        };
        const QString folder = QFileInfo(plan.path).absolutePath();
        tiff.sink = [&bytes, &folder](QIODevice *device, const QImage &like, QSize result,
                                      QString *) -> std::unique_ptr<StripSink> {
            return std::make_unique<TiffFileSink>(device, folder, like, result, tiffPageCoding(bytes, 0),
                                                  PictureMetadata::read(bytes));
        };
        return cropStrips(tiff, size, sourcePath, plan, blank, outputFolder, progress, options, mode, stop);
    }
    if (plan.format == OutputFormat::Jpeg && head.startsWith("\xFF\xD8\xFF")) {
        QSize size;
        {
            const JpegStripReader header(&file);
            size = header.size();
            if ((!header.ok() && !header.damaged()) || !upright(header) || !stripsFor(size, options))
                return std::nullopt;
        }
        StripFormat jpeg;
        jpeg.open = [&file]() -> std::unique_ptr<StripSource> {
            return file.seek(0) ? std::make_unique<JpegStripReader>(&file) : nullptr;
        };
        std::shared_ptr<const JpegLayout> layout;
        PictureMetadata metadata;
        jpeg.like = [&](const StripSource &last) {
            const auto &reader = static_cast<const JpegStripReader &>(last);
            layout = reader.layout();
            metadata = PictureMetadata::fromBlocks(reader.exif(), reader.xmp(), reader.iptc());
            QImage like = reader.band(1);
            settleResolution(like, reader.statesResolution());
            return like;
        };
        jpeg.sink = [&](QIODevice *device, const QImage &like, QSize result, QString *) -> std::unique_ptr<StripSink> {
            const JpegMarkers markers{metadata.exifBlock(result, false), metadata.xmpPacket(false),
                                      metadata.iptcResources()};
            return std::make_unique<JpegRowEncoder>(device, like, result, layout, 90, markers);
        };
        // As for a picture read whole: the blocks are cut when asked, or when the rectangle starts on their grid.
        const QString folder = QFileInfo(plan.path).absolutePath();
        jpeg.whole = [&](ItemReport &report, const QRect &kept) {
            if (!file.seek(0))
                return false;
            QSize grid;
            {
                const JpegStripReader header(&file);
                if (!header.ok())
                    return false;
                grid = jpegBlockGrid(*header.layout());
                metadata = PictureMetadata::fromBlocks(header.exif(), header.xmp(), header.iptc());
            }
            BlockSource source;
            source.upright = size;
            source.grid = grid;
            source.metadata = [&metadata] { return metadata; };
            source.cut = [&](const QRect &stored, const JpegMarkers &markers, QIODevice *device, QString *error) {
                // A band's worth of each component's blocks at a time, as the strips hold a band of pixels.
                return file.seek(0)
                       && cutJpegBlocksSpilled(&file, stored, markers, device, folder, stripBandBytes() / 2, error);
            };
            source.refusedLate = false;
            return cutFromBlocks(report, source, kept, plan, outputFolder, options, mode);
        };
        jpeg.lossy = true;
        return cropStrips(jpeg, size, sourcePath, plan, blank, outputFolder, progress, options, mode, stop);
    }
    return std::nullopt;
}

ItemReport cropPictureFile(const QString &sourcePath, QRgb blank, const QString &outputFolder,
                           const TrimProgress &progress, const TrimOptions &options, CropMode mode)
{
    const OutputPlan plan = planOutput(sourcePath, outputFolder);
    if (std::optional<ItemReport> cut =
            cropJpegFromBlocks(sourcePath, plan, blank, outputFolder, progress, options, mode, {}))
        return *cut;
    if (std::optional<ItemReport> strips = cropInStrips(sourcePath, plan, blank, outputFolder, progress, options, mode))
        return *strips;
    return cropLoadedPicture(readPicture(sourcePath), sourcePath, plan, blank, outputFolder, progress, options, mode);
}

} // namespace trimora
