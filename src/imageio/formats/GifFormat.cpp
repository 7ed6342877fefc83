// GIF: one walk through the blocks gives the canvas, the frame count and whether the first frame is whole; Qt
// decodes the frames, and an animation is cut frame by frame by GifAnimation.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "imageio/GifAnimation.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>

namespace trimora {

namespace {

// What the block walk found: the frames, and what is wrong with the first one (empty when nothing).
struct GifWalk
{
    int frames = 0;
    QString firstFrameDamage;
};

GifWalk walkGif(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    GifWalk walk;
    qsizetype pos = 13;
    if (b[10] & 0x80)
        pos += 3 * (qsizetype(1) << ((b[10] & 0x07) + 1));
    qint64 dataBytes = 0;
    const auto skipSubBlocks = [&]() {
        while (pos < n) {
            const int size = b[pos++];
            if (size == 0)
                return true;
            pos += size;
            dataBytes += size;
        }
        return false;
    };
    // Only the first frame is judged here; a later one that cannot be read fails the cut, which reads them all.
    bool firstWhole = false;
    const auto end = [&](const QString &why) {
        if (!firstWhole)
            walk.firstFrameDamage = why;
        walk.frames = std::max(walk.frames, 1);
        return walk;
    };
    while (pos < n) {
        const uchar block = b[pos++];
        if (block == 0x21) {
            ++pos; // label
            if (!skipSubBlocks())
                return end(endsEarly());
        } else if (block == 0x2C) {
            if (pos + 9 > n)
                return end(endsEarly());
            ++walk.frames;
            const qint64 pixels =
                qint64(qFromLittleEndian<quint16>(b + pos + 4)) * qFromLittleEndian<quint16>(b + pos + 6);
            if (pixels == 0 && walk.frames == 1) // the picture would be all made up
                return end(QCoreApplication::translate("trimora", "its first frame is empty"));
            const uchar flags = b[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
            if (pos >= n)
                return end(endsEarly());
            const int minCodeSize = std::clamp<int>(b[pos++], 2, 11);
            dataBytes = 0;
            if (!skipSubBlocks())
                return end(endsEarly());
            // Each LZW code (at least minCodeSize + 1 bits) stands for at most 4096 pixels: data too short for
            // the frame cannot fill it, and the decoder would make up the rest.
            const qint64 codes = dataBytes * 8 / (minCodeSize + 1);
            if (walk.frames == 1 && pixels > (codes + 1) * 4096)
                return end(endsEarly());
            firstWhole = true;
        } else if (block == 0x3B) {
            return end(QString());
        } else {
            return end(endsEarly());
        }
    }
    return end(endsEarly());
}

class GifHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "gif"; }

    bool sniff(const QByteArray &data) const override
    {
        return data.size() >= 13 && (data.startsWith("GIF87a") || data.startsWith("GIF89a"));
    }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        probe.statesResolution = false;
        const auto *b = reinterpret_cast<const uchar *>(data.constData());
        probe.size = QSize(qFromLittleEndian<quint16>(b + 6), qFromLittleEndian<quint16>(b + 8));
        const GifWalk walk = walkGif(data);
        probe.frames = walk.frames;
        probe.damage = walk.firstFrameDamage;
        return probe;
    }

    qint64 decodingCost(const PictureProbe &probe) const override
    {
        // Cutting an animation holds the first frame, another decoder's canvas and the encoder's frames: twice.
        return FormatHandler::decodingCost(probe) * (probe.frames > 1 ? 2 : 1);
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        QtReading qt(probe.bytes, "gif", true);
        QString why;
        picture.image = qt.read(&why);
        return picture.image.isNull() ? why : QString();
    }

    Sequence sequence() const override { return Sequence::Animation; }
    std::optional<OutputFormat> inKind() const override { return OutputFormat::Gif; }

    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        return encodeGif(image, device, error);
    }

    bool readFrames(const SourcePicture &picture, const std::function<bool(int, const QImage &)> &each, QString *,
                    int *damagedAt) const override
    {
        return readFramesWithQt(picture, "gif", each, damagedAt);
    }

    bool cutAnimation(const SourcePicture &picture, const QRect &rect, QIODevice *device, QString *error,
                      bool *damagedSource) const override
    {
        return cropGifAnimation(picture.encoded, rect, device, error, damagedSource);
    }
};

} // namespace

bool readFramesWithQt(const SourcePicture &picture, const QByteArray &format,
                      const std::function<bool(int, const QImage &)> &each, int *damagedAt)
{
    QtReading qt(picture.encoded, format, false);
    for (int i = 0; i < picture.frames; ++i) {
        const QImage frame = i == 0 ? picture.image : qt.reader().read();
        // The first is in hand: the reader moves past it, without decoding it where its format can (WebP).
        if (i == 0 && !qt.reader().jumpToNextImage())
            qt.reader().read();
        if (frame.isNull()) {
            *damagedAt = i + 1;
            return false;
        }
        if (!each(i, frame))
            break;
    }
    return true;
}

const FormatHandler &gifHandler()
{
    static const GifHandler handler;
    return handler;
}

} // namespace trimora
