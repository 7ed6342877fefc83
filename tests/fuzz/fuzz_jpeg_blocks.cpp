// A fuzz target for the JPEG block reader behind --lossless-jpeg: the bytes are read as coefficients once, the
// content is found from them (bands along its border decoded), and the cut is written from the same blocks.
// Where the decoder reads the same bytes, the content found must be the one the pixel trim finds: a difference
// aborts, as a crash would.
#include "FuzzInput.h"
#include "crop/ContentBounds.h"
#include "imageio/JpegCodec.h"
#include "imageio/JpegLossless.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data = fuzzInput(bytes, size);
    if (!data.startsWith("\xFF\xD8"))
        return -1; // not worth keeping in the corpus
    trimora::JpegBlocks blocks(data);
    // Large pictures only make the fuzzer slow; the reading is the same.
    if (!blocks.ok() || qint64(blocks.size().width()) * blocks.size().height() > 4'000'000)
        return 0;
    const bool read = blocks.readBlocks();
    std::optional<QRect> found;
    // The last byte picks the blank colour and the tolerance, so that both vary with the input.
    const uchar pick = uchar(data.back());
    const QRgb blank = pick & 1 ? qRgb(255, 255, 255) : qRgb(pick, 255 - pick, pick / 2);
    trimora::TrimOptions options;
    options.tolerancePercent = (pick >> 1) % 4 * 3;
    if (read) {
        found = blocks.findContent(blank, options.threshold(), [&](const QImage &pixels) -> std::optional<QRect> {
            const trimora::ContentBounds bounds = trimora::findContentBounds(pixels, blank, options);
            return bounds.hasContent ? std::optional<QRect>(bounds.rect) : std::nullopt;
        });
        const trimora::DecodedJpeg decoded = trimora::decodeJpeg(data);
        if (blocks.ok() && !decoded.image.isNull()) {
            const trimora::ContentBounds expected = trimora::findContentBounds(decoded.image, blank, options);
            if (expected.hasContent != found.has_value() || (found && *found != expected.rect)) {
                std::fprintf(stderr, "the blocks found other content than the decoded pixels hold\n");
                std::abort();
            }
        }
    }
    // The cut is written whatever was found, as long as the blocks were read without damage.
    const QRect kept = found ? *found : QRect(QPoint(0, 0), blocks.size());
    const QSize grid = blocks.grid();
    const QRect onGrid(QPoint(kept.x() / grid.width() * grid.width(), kept.y() / grid.height() * grid.height()),
                       kept.bottomRight());
    QBuffer result;
    result.open(QIODevice::WriteOnly);
    QString error;
    blocks.write(onGrid, {}, &result, &error);
    return 0;
}
