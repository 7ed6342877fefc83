/*
 * Crops an animated GIF to a rectangle of its canvas without decoding any colours. giflib reads
 * the source from a byte array through readFromBytes. GifCut walks the source's records in order,
 * copying each extension straight to the output and writing each frame's overlap with the kept
 * rectangle at coordinates shifted to the new canvas origin. A frame's graphics control block is
 * held in GifCut until the next image descriptor decides whether it goes out with the cut frame or
 * with a one-pixel transparent placeholder. Closer owns both giflib handles, so every early return
 * closes them. cropGifAnimation writes the screen descriptor before run() and closes the output
 * itself to learn whether the last write succeeded.
 */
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

// The read cursor that giflib's callback advances; `data` is borrowed and must outlive the decoder
// opened on it.
struct Input
{
    const QByteArray *data = nullptr;
    qsizetype pos = 0;
};

// Copies up to `length` bytes from the cursor and returns how many it copied, 0 once the data is
// used up. Example: with 10 bytes left and `length` 256, it copies and returns 10.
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
    // The four passes start at rows 0, 4, 2 and 1 and step 8, 8, 4 and 2 rows. Example: a height
    // of 5 gives the order 0, 4, 2, 1, 3.
    static constexpr int start[] = {0, 4, 2, 1};
    static constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

// Closes whichever handles are still set when it leaves scope; a caller that closes one itself
// must clear it here first so it is not closed twice.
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

// One animation being cut: the source read record by record, each record written to the result as it comes.
class GifCut
{
public:
    // `error` and `damagedSource` are owned by the caller; `kept` is expected to be already
    // clipped to the source canvas.
    GifCut(GifFileType *in, GifFileType *out, const QRect &kept, QString *error, bool *damagedSource)
        : m_in(in),
          m_out(out),
          m_kept(kept),
          m_error(error),
          m_damagedSource(damagedSource)
    {}

    // Every record up to the end of the source; false with the reason when one cannot be read or written.
    bool run()
    {
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            // A record type that cannot be read is reported as the source ending early, with the
            // number of frames read so far.
            if (DGifGetRecordType(m_in, &record) != GIF_OK)
                return endsEarly();
            if (record == TERMINATE_RECORD_TYPE)
                return true;
            // Any record other than an extension or an image descriptor is reported as damage to
            // the next frame.
            const bool done =
                record == EXTENSION_RECORD_TYPE ? extension()
                : record == IMAGE_DESC_RECORD_TYPE
                    ? frame()
                    : fail(m_in, QCoreApplication::translate("trimora", "frame %1 of the animation is damaged")
                                     .arg(m_frame + 1));
            if (!done)
                return false;
        }
    }

private:
    // The damage flag is set only when the failing file is the source; the reason is followed by
    // the giflib message for that file's own Error code.
    bool fail(GifFileType *file, const QString &what)
    {
        *m_damagedSource = file == m_in;
        *m_error = QStringLiteral("%1 (%2)").arg(what, QString::fromLatin1(GifErrorString(file->Error)));
        return false;
    }
    bool endsEarly()
    {
        return fail(m_in,
                    QCoreApplication::translate("trimora", "the animation ends early after frame %1").arg(m_frame));
    }
    bool notWritten()
    {
        return fail(m_out, QCoreApplication::translate("trimora", "the animation could not be written"));
    }

    // A frame's control block is held until the frame's place in the result is known; every other extension
    // (the loop count, comments, XMP) goes through as it is.
    bool extension()
    {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(m_in, &code, &block) != GIF_OK)
            return endsEarly();
        // block[0] is the sub-block's length, so only a control block with at least 4 data bytes
        // is held; a shorter one is copied through like any other extension.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            std::copy(block + 1, block + 1 + 4, m_control.begin());
            // A second control block before the same frame replaces the one held.
            m_hasControl = true;
            do { // a longer control block than the standard's: the rest is ignored
                if (DGifGetExtensionNext(m_in, &block) != GIF_OK)
                    return endsEarly();
            } while (block);
            return true;
        }
        // The sub-blocks are copied one by one, and the next is read only after the current one is
        // written, until giflib returns a null block.
        if (EGifPutExtensionLeader(m_out, code) != GIF_OK)
            return notWritten();
        while (block) {
            if (EGifPutExtensionBlock(m_out, block[0], block + 1) != GIF_OK)
                return notWritten();
            if (DGifGetExtensionNext(m_in, &block) != GIF_OK)
                return endsEarly();
        }
        // `|| notWritten()` turns a failed trailer into false with the reason set.
        return EGifPutExtensionTrailer(m_out) == GIF_OK || notWritten();
    }

    // One frame read whole, then written as the part of it the kept rectangle holds.
    bool frame()
    {
        if (DGifGetImageDesc(m_in) != GIF_OK)
            return fail(
                m_in, QCoreApplication::translate("trimora", "frame %1 of the animation is damaged").arg(m_frame + 1));
        // The counter is raised here, so later messages for this frame use it directly as the
        // 1-based frame number.
        ++m_frame;
        const GifImageDesc &desc = m_in->Image;
        if (desc.Width <= 0 || desc.Height <= 0)
            return fail(m_in,
                        QCoreApplication::translate("trimora", "frame %1 of the animation is empty").arg(m_frame));
        // The whole frame is decoded even when only part of it is kept, because giflib gives lines
        // only in order and the next record is reached only after the last one.
        m_pixels.assign(size_t(desc.Width) * size_t(desc.Height), 0);
        for (int row : rowOrder(desc.Height, desc.Interlace))
            if (DGifGetLine(m_in, m_pixels.data() + size_t(row) * size_t(desc.Width), desc.Width) != GIF_OK)
                return fail(
                    m_in, QCoreApplication::translate("trimora", "frame %1 of the animation is damaged").arg(m_frame));
        // Without a local or a global colour table, the frame's indices have no colours.
        if (!desc.ColorMap && !m_in->SColorMap)
            return fail(
                m_in, QCoreApplication::translate("trimora", "frame %1 of the animation has no colours").arg(m_frame));
        const QRect place(desc.Left, desc.Top, desc.Width, desc.Height);
        // Both rectangles are in canvas coordinates. Example: a frame at (50,20) of 100x40 with
        // kept (60,0) of 30x30 gives a part at (60,20) of 30x10.
        const QRect part = place & m_kept;
        std::array<GifByteType, 4> control = m_control;
        // The held block is taken and cleared, so it can never carry over to a later frame.
        const bool hasControl = std::exchange(m_hasControl, false);
        // A frame that lies wholly outside the kept rectangle still has its delay, so it is
        // replaced, not dropped.
        if (part.isEmpty())
            return keepTime(hasControl ? control : std::array<GifByteType, 4>{}, desc.ColorMap);
        if (hasControl && EGifPutExtension(m_out, GRAPHICS_EXT_FUNC_CODE, 4, control.data()) != GIF_OK)
            return notWritten();
        // The part's position is made relative to the new canvas; the example above is written at
        // (0,20) as 30x10. The frame is never interlaced. Its own colour table goes with it, and
        // when there is none the global table applies.
        if (EGifPutImageDesc(m_out, part.x() - m_kept.x(), part.y() - m_kept.y(), part.width(), part.height(), false,
                             desc.ColorMap)
            != GIF_OK)
            return notWritten();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            // Offset into the stored frame: row y minus place.y, column part.x minus place.x. In
            // the example, the first line starts at row 0, column 10.
            GifPixelType *line = m_pixels.data() + size_t(y - place.y()) * size_t(desc.Width) + (part.x() - place.x());
            if (EGifPutLine(m_out, line, part.width()) != GIF_OK)
                return notWritten();
        }
        return true;
    }

    // A frame that changes only the margin: its time stays, as one transparent pixel that is left in place.
    bool keepTime(std::array<GifByteType, 4> control, ColorMapObject *colours)
    {
        // Bits 2 to 4 hold the disposal method and bit 0 the transparency flag; the delay in bytes
        // 1 and 2 is kept. Without a source control block, the zeroed array gives delay 0 and
        // transparent index 0.
        control[0] = GifByteType((control[0] & ~0x1C) | (1 << 2) | 0x01); // no disposal, transparent
        // The single pixel uses the transparent index in byte 3, so it draws nothing.
        GifPixelType dot = GifPixelType(control[3]);
        if (EGifPutExtension(m_out, GRAPHICS_EXT_FUNC_CODE, 4, control.data()) != GIF_OK
            || EGifPutImageDesc(m_out, 0, 0, 1, 1, false, colours) != GIF_OK || EGifPutLine(m_out, &dot, 1) != GIF_OK)
            return notWritten();
        return true;
    }

    GifFileType *m_in;
    GifFileType *m_out;
    QRect m_kept;
    QString *m_error;
    bool *m_damagedSource;
    // Always four bytes, so it is kept by value: no allocation per frame.
    std::array<GifByteType, 4> m_control{};
    // Set from reading a control block until the next frame takes it.
    bool m_hasControl = false;
    int m_frame = 0;
    // Reused from frame to frame; each frame resizes it to width times height.
    std::vector<GifPixelType> m_pixels;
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
    // Frames that reach past the logical screen are cut later by the same clipped rectangle. A
    // rectangle wholly outside the screen fails here, before any output is opened.
    const QRect kept = rect & QRect(0, 0, in->SWidth, in->SHeight);
    if (kept.isEmpty()) {
        *error = QCoreApplication::translate("trimora", "nothing of the animation is kept");
        return false;
    }
    files.out = EGifOpen(device, writeGifToDevice, &status);
    if (!files.out) {
        *error = QString::fromLatin1(GifErrorString(status));
        return false;
    }
    // The output is marked as version 89a, since the copied control blocks and extensions belong
    // to that version.
    EGifSetGifVersion(files.out, true);
    // The new screen keeps the source's colour resolution, background index and global table, so
    // every frame's indices keep their colours.
    if (EGifPutScreenDesc(files.out, kept.width(), kept.height(), in->SColorResolution, in->SBackGroundColor,
                          in->SColorMap)
        != GIF_OK) {
        *error =
            QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("trimora", "the animation could not be written"),
                                          QString::fromLatin1(GifErrorString(files.out->Error)));
        return false;
    }
    if (!GifCut(in, files.out, kept, error, damagedSource).run())
        return false;
    // The output is taken from Closer before it is closed, so a failing close is reported here and
    // the file is not closed a second time.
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
