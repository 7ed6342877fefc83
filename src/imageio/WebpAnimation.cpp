/*
 * Crops every frame of an animated WebP to a rectangle, re-encodes the frames and writes the
 * result to a device. A libwebp animation decoder renders each full canvas as RGBA. The kept part
 * of each canvas is imported into one reused picture and added to an animation encoder, stamped
 * with the time the previous frame ended. A final empty add gives the last frame its length before
 * the animation is assembled. The loop count and background colour carry over; failures in reading
 * the source set `damagedSource`, while encoder or device failures set only the error.
 */
#include "WebpAnimation.h"

#include "LibraryHandle.h"

#include <QCoreApplication>

#include <QIODevice>

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>
#include <vector>

namespace trimora {

namespace {

using AnimDecoder = LibraryHandle<WebPAnimDecoder, WebPAnimDecoderDelete>;
using AnimEncoder = LibraryHandle<WebPAnimEncoder, WebPAnimEncoderDelete>;

} // namespace

bool cropWebpAnimation(const QByteArray &webp, const QRect &rect, bool lossless, int quality, QIODevice *device,
                       QString *error, bool *damagedSource)
{
    *damagedSource = false;
    // `damaged` blames the source and `refused` blames the encoder or output; both return false,
    // so callers can return them directly.
    const auto damaged = [&](const QString &why) {
        *damagedSource = true;
        *error = why;
        return false;
    };
    const auto refused = [&](const QString &why) {
        *error = why;
        return false;
    };
    const WebPData data{reinterpret_cast<const uint8_t *>(webp.constData()), size_t(webp.size())};
    WebPAnimDecoderOptions decoderOptions;
    WebPAnimDecoderOptionsInit(&decoderOptions);
    decoderOptions.color_mode = MODE_RGBA;
    decoderOptions.use_threads = 0;
    AnimDecoder decoder(WebPAnimDecoderNew(&data, &decoderOptions));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        return damaged(QCoreApplication::translate("trimora", "the animation could not be read"));
    // Intersecting with the canvas clips a rectangle that runs past its edges: on a 100×80 canvas,
    // rect (90, 70, 20, 20) keeps (90, 70, 10, 10).
    const QRect kept = rect & QRect(0, 0, int(info.canvas_width), int(info.canvas_height));
    if (kept.isEmpty())
        return refused(QCoreApplication::translate("trimora", "nothing of the animation is kept"));

    WebPAnimEncoderOptions encoderOptions;
    if (!WebPAnimEncoderOptionsInit(&encoderOptions))
        return refused(QCoreApplication::translate("trimora", "the WebP encoder could not start"));
    encoderOptions.anim_params.loop_count = int(info.loop_count);
    encoderOptions.anim_params.bgcolor = info.bgcolor;
    AnimEncoder encoder(WebPAnimEncoderNew(kept.width(), kept.height(), &encoderOptions));
    WebPConfig config;
    if (!encoder || !WebPConfigInit(&config))
        return refused(QCoreApplication::translate("trimora", "the WebP encoder could not start"));
    config.lossless = lossless ? 1 : 0;
    // For lossless coding, libwebp reads quality as compression effort, so the caller's value is
    // replaced by 75, WebPConfigInit's default.
    config.quality = lossless ? 75.f : float(quality);
    config.exact = 1; // the colour under transparent pixels is kept, as the source has it

    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return refused(QCoreApplication::translate("trimora", "the WebP encoder could not start"));
    picture.use_argb = 1;
    picture.width = kept.width();
    picture.height = kept.height();
    // Canvas rows are packed RGBA at 4 bytes a pixel, so importing with the full canvas stride
    // reads only the kept columns of each row.
    const int canvasStride = int(info.canvas_width) * 4;
    int frame = 0;
    int frameStart = 0; // each frame starts where the one before it ended
    // Importing allocates the picture's pixels, so every exit after the first import frees them,
    // here or after the loop.
    const auto fail = [&](bool source, const QString &why) {
        WebPPictureFree(&picture);
        return source ? damaged(why) : refused(why);
    };
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t *canvas = nullptr;
        int frameEnd = 0;
        // The canvas belongs to the decoder and the next call overwrites it, so each frame is
        // imported before the loop moves on.
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &frameEnd))
            return fail(true, QCoreApplication::translate("trimora", "frame %1 of %2 is damaged")
                                  .arg(frame + 1)
                                  .arg(info.frame_count));
        ++frame;
        // The offset of the kept rectangle's top-left pixel, computed in qsizetype so that large
        // canvases do not overflow int.
        const uint8_t *part = canvas + qsizetype(kept.y()) * canvasStride + qsizetype(kept.x()) * 4;
        if (!WebPPictureImportRGBA(&picture, part, canvasStride)
            || !WebPAnimEncoderAdd(encoder.get(), &picture, frameStart, &config))
            return fail(false, QCoreApplication::translate("trimora", "the WebP encoder refused frame %1 (%2)")
                                   .arg(frame)
                                   .arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get()))));
        frameStart = frameEnd;
    }
    // A decoder that stops without an error but with fewer frames than its header gave still
    // counts as a damaged source.
    if (frame < int(info.frame_count))
        return fail(true, QCoreApplication::translate("trimora", "the animation ends after frame %1 of %2")
                              .arg(frame)
                              .arg(info.frame_count));
    WebPPictureFree(&picture);
    WebPData assembled;
    WebPDataInit(&assembled);
    // Adding a null picture at the last end time gives the final frame its duration; without it,
    // that frame's length would be lost.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, frameStart, nullptr)
        || !WebPAnimEncoderAssemble(encoder.get(), &assembled))
        return refused(QCoreApplication::translate("trimora", "the WebP encoder could not finish (%1)")
                           .arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get()))));
    const qint64 size = qint64(assembled.size);
    const bool written = device->write(reinterpret_cast<const char *>(assembled.bytes), size) == size;
    WebPDataClear(&assembled);
    if (!written)
        return refused(device->errorString());
    return true;
}

} // namespace trimora
