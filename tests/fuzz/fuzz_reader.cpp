// A fuzz target for one picture reader: the bytes go through the same reading as any picture of the format
// named by TRIMORA_FUZZ_FORMAT, then the trim; animations and documents of many pages are cut into a result.
#include "FuzzInput.h"
#include "batch/CropJob.h"
#include "crop/ContentBounds.h"
#include "imageio/FormatRepairs.h"
#include "imageio/JpegLossless.h"
#include "imageio/PictureReader.h"
#include "imageio/formats/FormatHandler.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// Where the pixel sum goes, so that the reads are not optimised away.
volatile quint32 pixelSum = 0;

// The bytes are the target's format when the reader's own sniffing hands them to that format's handler, the
// one every picture goes through.
bool isOfFormat(const QByteArray &data)
{
    const QByteArray wanted(TRIMORA_FUZZ_FORMAT);
    const trimora::FormatHandler *handler = trimora::handlerFor(data);
    // Headerless bitmaps (as the clipboard keeps them) go through Qt's BMP reader.
    return handler && (handler->name() == wanted || (wanted == "bmp" && trimora::looksLikeDib(data)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data = fuzzInput(bytes, size);
    if (!isOfFormat(data))
        return -1; // not worth keeping in the corpus
    const trimora::SourcePicture picture = trimora::readPictureData(data, QStringLiteral("fuzz"));
    if (!picture.ok())
        return 0;
    const trimora::TrimmedPicture trimmed = trimora::trimPicture(picture.image, 0xFFFFFFFF, {}, true);
    // Every byte of the decoded picture is read once, so that a sanitizer sees pixels the decoder never set.
    const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32);
    quint32 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum = sum * 31 + line[x];
    }
    pixelSum = sum + quint32(trimmed.image.width());
    if (picture.jpegLayout && !picture.encoded.isEmpty()) {
        // A JPEG's blocks read as coefficients and cut, as --lossless-jpeg does.
        if (const auto cut = trimora::planBlockCut(trimmed.kept, picture.image.size(), picture.orientation,
                                                   trimora::jpegBlockGrid(*picture.jpegLayout), true)) {
            QBuffer result;
            result.open(QIODevice::WriteOnly);
            QString error;
            trimora::cutJpegBlocks(picture.encoded, cut->stored, {}, &result, &error);
        }
    }
    // The result is written in kind, as a run writes it: the trimmed view goes through the format's encoder (a
    // 16-bit TIFF once corrupted the heap there, which reading and trimming alone never reached). Animations and
    // documents are cut frame by frame, page by page, straight from the source's bytes.
    static QTemporaryDir out;
    const QString resultName = QStringLiteral("fuzz.") + QStringLiteral(TRIMORA_FUZZ_FORMAT);
    const trimora::ItemReport report = trimora::cropLoadedPicture(picture, resultName, 0xFFFFFFFF, out.path());
    if (!report.resultPath.isEmpty())
        QFile::remove(report.resultPath);
    // The same bytes trimmed in strips from a file, as a picture too large to hold is (PNG, TIFF, JPEG; the
    // others decline): both passes of the row readers, the row writers and a JPEG's spilled block cut.
    // In a folder of its own: the result goes beside it, under its name.
    QDir(out.path()).mkpath(QStringLiteral("in"));
    const QString sourcePath = out.filePath(QStringLiteral("in/source.") + QStringLiteral(TRIMORA_FUZZ_FORMAT));
    QFile source(sourcePath);
    if (source.open(QIODevice::WriteOnly) && source.write(data) == data.size()) {
        source.close();
        trimora::setStripThreshold(1);
        trimora::setStripBandBytes(4096);
        const std::optional<trimora::ItemReport> strips =
            trimora::cropInStrips(sourcePath, trimora::planOutput(sourcePath, out.path()), 0xFFFFFFFF, out.path(), {},
                                  {}, trimora::CropMode::Write);
        if (strips && !strips->resultPath.isEmpty())
            QFile::remove(strips->resultPath);
    }
    QFile::remove(sourcePath);
    return 0;
}
