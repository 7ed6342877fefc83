#include "WmfRenderer.h"

#include "PictureReader.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace trimora {

bool looksLikeWmf(const QByteArray &data)
{
    if (data.size() < 18)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (qFromLittleEndian<quint32>(bytes) == 0x9AC6CDD7u)
        return true;
    // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words, version 0x0100 or 0x0300.
    const quint16 type = qFromLittleEndian<quint16>(bytes);
    const quint16 headerWords = qFromLittleEndian<quint16>(bytes + 2);
    const quint16 version = qFromLittleEndian<quint16>(bytes + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

QImage renderWmf(const QByteArray &data, QString *error)
{
    // libwmf keeps process-wide font state; one rendering at a time.
    static QMutex libwmfLock;
    const QMutexLocker locker(&libwmfLock);

    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return fail(QStringLiteral("The metafile renderer could not start."));
    }
    struct Destroyer
    {
        wmfAPI *api;
        ~Destroyer() { wmf_api_destroy(api); }
    } destroyer{api};

    auto *device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;

    QByteArray bytes = data; // libwmf wants a mutable buffer
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(bytes.data()), long(bytes.size())) != wmf_E_None)
        return fail(QStringLiteral("The file is not a readable Windows Metafile."));

    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_scan(api, 0, &bbox) != wmf_E_None || wmf_display_size(api, &width, &height, 96.0, 96.0) != wmf_E_None
        || width == 0 || height == 0) {
        wmf_mem_close(api);
        return fail(QStringLiteral("The Windows Metafile is damaged or has no drawing."));
    }
    if (qint64(width) * qint64(height) > MaxPicturePixels) {
        wmf_mem_close(api);
        return fail(QStringLiteral("The Windows Metafile is %1 x %2 pixels, larger than Trimora reads.")
                        .arg(width)
                        .arg(height));
    }

    device->bbox = bbox;
    device->width = width;
    device->height = height;
    const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
    const int *pixels = device->gd_image ? wmf_gd_image_pixels(device->gd_image) : nullptr;
    if (!played || !pixels) {
        wmf_mem_close(api);
        return fail(QStringLiteral("The Windows Metafile could not be rendered."));
    }

    QImage image(int(width), int(height), QImage::Format_ARGB32);
    for (int y = 0; y < int(height); ++y) {
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
        const int *in = pixels + qsizetype(y) * width;
        for (int x = 0; x < int(width); ++x) {
            // gd's true-colour pixel: 7-bit alpha (0 opaque .. 127 transparent), then red, green, blue.
            const auto p = quint32(in[x]);
            const quint32 gdAlpha = (p >> 24) & 0x7F;
            const quint32 alpha = gdAlpha == 0 ? 255u : 255u - ((gdAlpha * 255u + 63u) / 127u);
            out[x] = (alpha << 24) | (p & 0x00FFFFFFu);
        }
    }
    wmf_mem_close(api);
    return image;
}

} // namespace trimora
