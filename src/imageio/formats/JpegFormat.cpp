// JPEG: one walk through the segments finds everything the reader needs before libjpeg-turbo decodes the
// pixels: the size, the damage checks, the JFIF resolution, the EXIF orientation, the quality of the
// luminance table, and the EXIF, XMP and IPTC blocks the result carries.
#include "FormatHandler.h"
#include "FormatSupport.h"

#include "crop/ContentBounds.h"

#include "imageio/JpegCodec.h"
#include "imageio/JpegSegments.h"
#include "imageio/PictureReader.h"
#include "imageio/PictureWriter.h"

#include <QCoreApplication>
#include <QtEndian>

#include <array>
#include <cstring>
#include <limits>

namespace trimora {

namespace {

struct JpegFound
{
    std::optional<std::array<int, 64>> luminance; // in zig-zag order
};

bool startsWith(const uchar *data, qsizetype length, const char *prefix, qsizetype prefixLength)
{
    return length >= prefixLength && std::memcmp(data, prefix, size_t(prefixLength)) == 0;
}

// The luminance quantisation table (id 0) of a DQT segment, in zig-zag order.
std::optional<std::array<int, 64>> luminanceTable(const uchar *b, qsizetype p, qsizetype end)
{
    while (p < end) {
        const int precision = b[p] >> 4;
        const int id = b[p] & 0x0F;
        const qsizetype bytes = precision ? 128 : 64;
        if (p + 1 + bytes > end)
            break;
        if (id == 0) {
            std::array<int, 64> values{};
            for (int i = 0; i < 64; ++i)
                values[i] = precision ? qFromBigEndian<quint16>(b + p + 1 + 2 * i) : b[p + 1 + i];
            return values;
        }
        p += 1 + bytes;
    }
    return std::nullopt;
}

int qualityOfLuminanceTable(const std::array<int, 64> &table)
{
    // The IJG base luminance table in natural order, and the zig-zag order in which DQT stores entries.
    static constexpr std::array<int, 64> base = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static constexpr std::array<int, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // The quality whose IJG-scaled table lies nearest the file's.
    int bestQuality = 90;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int quality = 1; quality <= 100; ++quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        qint64 distance = 0;
        for (int i = 0; i < 64; ++i) {
            const int expected = std::clamp((base[zigzag[i]] * scale + 50) / 100, 1, 255);
            distance += std::abs(expected - table[i]);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            bestQuality = quality;
        }
    }
    return bestQuality;
}

class JpegHandler final : public FormatHandler
{
public:
    QByteArray name() const override { return "jpeg"; }

    bool sniff(const QByteArray &data) const override { return data.startsWith("\xFF\xD8"); }

    PictureProbe probe(const QByteArray &data) const override
    {
        PictureProbe probe;
        probe.bytes = data;
        probe.statesResolution = false;
        const auto *b = reinterpret_cast<const uchar *>(data.constData());
        JpegFound found;
        qint64 huffmanPixels = 0;
        bool inHeader = true; // before the first scan: the tables and markers the picture uses
        bool jfifSeen = false;
        const JpegWalk walk = walkJpegSegments(data, [&](const JpegSegment &segment) {
            const uchar *d = b + segment.dataOffset;
            const qsizetype length = segment.dataLength;
            const uchar marker = segment.marker;
            if (marker == 0xDA)
                inHeader = false;
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && length >= 6) {
                const QSize size(qFromBigEndian<quint16>(d + 3), qFromBigEndian<quint16>(d + 1));
                if (!probe.size.isValid())
                    probe.size = size;
                probe.bitsPerSample = d[0];
                // A sequential Huffman-coded picture spends at least two bits (a DC code and an end-of-block
                // code) on each 8 x 8 block; progressive ones skip blocks by runs, and are not bounded so.
                if (marker == 0xC0 || marker == 0xC1)
                    huffmanPixels = qint64(size.width()) * size.height();
            }
            if (!inHeader)
                return true;
            if (marker == 0xE0 && !jfifSeen && startsWith(d, length, "JFIF\0", 5) && length >= 12) {
                // Qt took the JFIF density when its unit is inches or centimetres; libjpeg does the same.
                jfifSeen = true;
                probe.statesResolution = (d[7] == 1 || d[7] == 2) && qFromBigEndian<quint16>(d + 8) > 0
                                         && qFromBigEndian<quint16>(d + 10) > 0;
            } else if (marker == 0xE1 && probe.exif.isEmpty() && length >= 14 && startsWith(d, length, "Exif\0\0", 6)) {
                probe.exif = QByteArray(reinterpret_cast<const char *>(d) + 6, length - 6);
                probe.orientation = exifOrientation(d, length);
            } else if (marker == 0xE1 && probe.xmp.isEmpty()
                       && startsWith(d, length, "http://ns.adobe.com/xap/1.0/\0", 29)) {
                probe.xmp = QByteArray(reinterpret_cast<const char *>(d) + 29, length - 29);
            } else if (marker == 0xED && startsWith(d, length, "Photoshop 3.0\0", 14)) {
                probe.iptc += QByteArray(reinterpret_cast<const char *>(d) + 14, length - 14);
            } else if (marker == 0xDB && !found.luminance) {
                found.luminance = luminanceTable(b, segment.dataOffset, segment.dataOffset + length);
            }
            return true;
        });
        if (walk == JpegWalk::Truncated || huffmanPixels > qint64(data.size()) * 256 + 65536)
            probe.damage = endsEarly();
        probe.own = found;
        return probe;
    }

    QString decode(const PictureProbe &probe, SourcePicture &picture, const StopFn &) const override
    {
        // libjpeg-turbo straight into the trim's pixel format, keeping what the result is coded with.
        DecodedJpeg jpeg = decodeJpeg(probe.bytes);
        if (jpeg.image.isNull())
            return jpeg.error.isEmpty() ? damagedData() : jpeg.error;
        picture.image = std::move(jpeg.image);
        picture.jpegCmyk = std::move(jpeg.cmyk);
        picture.jpegLayout = std::move(jpeg.layout);
        picture.metadata = PictureMetadata::fromBlocks(probe.exif, probe.xmp, probe.iptc);
        // Its result may be cut from its coded blocks.
        picture.encoded = probe.bytes;
        const auto &found = std::any_cast<const JpegFound &>(probe.own);
        if (found.luminance)
            picture.jpegQuality = qualityOfLuminanceTable(*found.luminance);
        return {};
    }

    std::optional<OutputFormat> inKind() const override { return OutputFormat::Jpeg; }

    bool encode(const QImage &image, OutputFormat format, const EncodeOptions &options, QIODevice *device,
                QString *error) const override
    {
        Q_UNUSED(format);
        // The metadata goes in as the picture is coded: no second pass over the encoded bytes.
        const JpegMarkers markers{options.metadata.exifBlock(image.size(), options.turnedUpright),
                                  options.metadata.xmpPacket(options.turnedUpright), options.metadata.iptcResources()};
        return encodeJpeg(flattenOver(image, options.blank), options.jpegCmyk, options.jpegLayout.get(),
                          options.jpegQuality, markers, device, error);
    }
};

} // namespace

std::optional<int> estimateJpegQuality(const QByteArray &jpeg)
{
    const auto *b = reinterpret_cast<const uchar *>(jpeg.constData());
    std::optional<std::array<int, 64>> table;
    walkJpegSegments(jpeg, [&](const JpegSegment &segment) {
        if (segment.marker == 0xDA)
            return false; // the tables a picture uses come before its first scan
        if (segment.marker == 0xDB)
            table = luminanceTable(b, segment.dataOffset, segment.dataOffset + segment.dataLength);
        return !table;
    });
    if (!table)
        return std::nullopt;
    return qualityOfLuminanceTable(*table);
}

const FormatHandler &jpegHandler()
{
    static const JpegHandler handler;
    return handler;
}

} // namespace trimora
