// A fuzz target for the preview's reduced reader: the bytes, written to a file, are read reduced (JPEG through
// libjpeg's scaled decoding and our own source of file blocks, PNG and tiled TIFF through the strip readers). A
// reduced copy must fit the side asked for and, where the whole reader reads the same bytes, stand for a picture
// of the same size: a difference aborts, as a crash would.
#include "FuzzInput.h"
#include "imageio/PictureReader.h"
#include "imageio/stream/ReducedRead.h"

#include <QTemporaryFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data = fuzzInput(bytes, size);
    if (!data.startsWith("\xFF\xD8\xFF") && !data.startsWith("\x89PNG\r\n\x1a\n") && !data.startsWith("II")
        && !data.startsWith("MM"))
        return -1; // not worth keeping in the corpus
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        std::abort();
    if (!file.resize(0) || !file.seek(0) || file.write(data) != data.size() || !file.flush())
        std::abort();
    // The last byte picks the side, so that the scale and the thinning vary with the input.
    const int side = 8 + uchar(data.back()) % 120;
    const trimora::ReducedPicture reduced = trimora::readReduced(file.fileName(), side);
    if (reduced.status != trimora::ReducedPicture::Status::Read)
        return 0;
    const QImage &image = reduced.image;
    if (image.isNull() || image.width() > side || image.height() > side || reduced.sourceSize.isEmpty()) {
        std::fprintf(stderr, "a reduced copy of %dx%d for side %d\n", image.width(), image.height(), side);
        std::abort();
    }
    const trimora::SourcePicture whole = trimora::readPictureData(data, QStringLiteral("fuzz"));
    if (whole.ok() && whole.frames == 1 && whole.image.size() != reduced.sourceSize) {
        std::fprintf(stderr, "the reduced reader saw %dx%d, the whole reader %dx%d\n", reduced.sourceSize.width(),
                     reduced.sourceSize.height(), whole.image.width(), whole.image.height());
        std::abort();
    }
    return 0;
}
