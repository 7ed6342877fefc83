#include "GifAnimation.h"
#include "GifDevice.h"

#include <QCoreApplication>

#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace trimora {

namespace {

struct Input
{
    const QByteArray *data = nullptr;
    qsizetype pos = 0;
};

int readFromBytes(GifFileType *gif, GifByteType *bytes, int length)
{
    auto *input = static_cast<Input *>(gif->UserData);
    const qsizetype n = std::min<qsizetype>(length, input->data->size() - input->pos);
    if (n <= 0)
        return 0;
    std::memcpy(bytes, input->data->constData() + input->pos, size_t(n));
    input->pos += n;
    return int(n);
}

// The rows of an interlaced frame come in four passes; this gives the row each line read belongs to.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    static constexpr int start[] = {0, 4, 2, 1};
    static constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

struct Closer
{
    GifFileType *in = nullptr;
    GifFileType *out = nullptr;
    ~Closer()
    {
        int status = 0;
        if (in)
            DGifCloseFile(in, &status);
        if (out)
            EGifCloseFile(out, &status);
    }
};

} // namespace

bool cropGifAnimation(const QByteArray &gif, const QRect &rect, QIODevice *device, QString *error, bool *damagedSource)
{
    *damagedSource = false;
    Input input{&gif, 0};
    int status = 0;
    Closer files;
    files.in = DGifOpen(&input, readFromBytes, &status);
    if (!files.in) {
        *damagedSource = true;
        *error = QCoreApplication::translate("trimora", "the animation could not be read (%1)")
                     .arg(QString::fromLatin1(GifErrorString(status)));
        return false;
    }
    GifFileType *in = files.in;
    const QRect canvas(0, 0, in->SWidth, in->SHeight);
    const QRect kept = rect & canvas;
    if (kept.isEmpty()) {
        *error = QCoreApplication::translate("trimora", "nothing of the animation is kept");
        return false;
    }
    files.out = EGifOpen(device, writeGifToDevice, &status);
    if (!files.out) {
        *error = QString::fromLatin1(GifErrorString(status));
        return false;
    }
    GifFileType *out = files.out;
    EGifSetGifVersion(out, true);
    const auto fail = [&](GifFileType *file, const QString &what) {
        *damagedSource = file == files.in;
        *error = QStringLiteral("%1 (%2)").arg(what, QString::fromLatin1(GifErrorString(file->Error)));
        return false;
    };
    if (EGifPutScreenDesc(out, kept.width(), kept.height(), in->SColorResolution, in->SBackGroundColor, in->SColorMap)
        != GIF_OK)
        return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));

    // A frame's control block comes before it; it is held until the frame's place in the result is known.
    // Always four bytes, so it is kept by value: no allocation per frame.
    std::array<GifByteType, 4> control{};
    bool hasControl = false;
    int frame = 0;
    std::vector<GifPixelType> pixels;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(in, &record) != GIF_OK)
            return fail(in,
                        QCoreApplication::translate("trimora", "the animation ends early after frame %1").arg(frame));
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(in, &code, &block) != GIF_OK)
                return fail(
                    in, QCoreApplication::translate("trimora", "the animation ends early after frame %1").arg(frame));
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                std::copy(block + 1, block + 1 + 4, control.begin());
                hasControl = true;
                if (DGifGetExtensionNext(in, &block) != GIF_OK)
                    return fail(
                        in,
                        QCoreApplication::translate("trimora", "the animation ends early after frame %1").arg(frame));
                while (block) // a longer control block than the standard's: the rest is ignored
                    if (DGifGetExtensionNext(in, &block) != GIF_OK)
                        return fail(in,
                                    QCoreApplication::translate("trimora", "the animation ends early after frame %1")
                                        .arg(frame));
                continue;
            }
            // Every other extension (the loop count, comments, XMP) goes through as it is.
            if (EGifPutExtensionLeader(out, code) != GIF_OK)
                return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
            while (block) {
                if (EGifPutExtensionBlock(out, block[0], block + 1) != GIF_OK)
                    return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
                if (DGifGetExtensionNext(in, &block) != GIF_OK)
                    return fail(
                        in,
                        QCoreApplication::translate("trimora", "the animation ends early after frame %1").arg(frame));
            }
            if (EGifPutExtensionTrailer(out) != GIF_OK)
                return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return fail(in,
                        QCoreApplication::translate("trimora", "frame %1 of the animation is damaged").arg(frame + 1));

        if (DGifGetImageDesc(in) != GIF_OK)
            return fail(in,
                        QCoreApplication::translate("trimora", "frame %1 of the animation is damaged").arg(frame + 1));
        ++frame;
        const GifImageDesc &desc = in->Image;
        const QRect place(desc.Left, desc.Top, desc.Width, desc.Height);
        if (desc.Width <= 0 || desc.Height <= 0)
            return fail(in, QCoreApplication::translate("trimora", "frame %1 of the animation is empty").arg(frame));
        pixels.assign(size_t(desc.Width) * size_t(desc.Height), 0);
        for (int row : rowOrder(desc.Height, desc.Interlace))
            if (DGifGetLine(in, pixels.data() + size_t(row) * size_t(desc.Width), desc.Width) != GIF_OK)
                return fail(in,
                            QCoreApplication::translate("trimora", "frame %1 of the animation is damaged").arg(frame));
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : in->SColorMap;
        if (!map)
            return fail(in,
                        QCoreApplication::translate("trimora", "frame %1 of the animation has no colours").arg(frame));

        const QRect part = place & kept;
        std::array<GifByteType, 4> frameControl = control;
        const bool frameHasControl = std::exchange(hasControl, false);
        if (part.isEmpty()) {
            // The frame changes only the margin. Its time stays, as one transparent pixel that is left in place.
            if (!frameHasControl)
                frameControl = {0, 0, 0, 0};
            frameControl[0] = GifByteType((frameControl[0] & ~0x1C) | (1 << 2) | 0x01); // no disposal, transparent
            const int transparent = frameControl[3];
            if (EGifPutExtension(out, GRAPHICS_EXT_FUNC_CODE, 4, frameControl.data()) != GIF_OK
                || EGifPutImageDesc(out, 0, 0, 1, 1, false, desc.ColorMap) != GIF_OK)
                return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
            GifPixelType dot = GifPixelType(transparent);
            if (EGifPutLine(out, &dot, 1) != GIF_OK)
                return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
            continue;
        }
        if (frameHasControl && EGifPutExtension(out, GRAPHICS_EXT_FUNC_CODE, 4, frameControl.data()) != GIF_OK)
            return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
        if (EGifPutImageDesc(out, part.x() - kept.x(), part.y() - kept.y(), part.width(), part.height(), false,
                             desc.ColorMap)
            != GIF_OK)
            return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
        for (int y = part.top(); y <= part.bottom(); ++y) {
            GifPixelType *line = pixels.data() + size_t(y - place.y()) * size_t(desc.Width) + (part.x() - place.x());
            if (EGifPutLine(out, line, part.width()) != GIF_OK)
                return fail(out, QCoreApplication::translate("trimora", "the animation could not be written"));
        }
    }
    GifFileType *finished = files.out;
    files.out = nullptr;
    if (EGifCloseFile(finished, &status) != GIF_OK) {
        *error = QCoreApplication::translate("trimora", "the animation could not be written (%1)")
                     .arg(QString::fromLatin1(GifErrorString(status)));
        return false;
    }
    return true;
}

} // namespace trimora
