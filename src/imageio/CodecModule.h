#pragma once

// The HEIF/AVIF and JPEG XL codecs live in a module of their own (trimora-codecs), loaded the first time a
// picture of either format is read or written: libheif and libjxl bring some twenty libraries whose loading and
// start-up (table building, timer calibration) would otherwise cost every start of the program some 30 ms of
// CPU, most of a small job's time.

#include "HeifCodec.h"
#include "JxlCodec.h"

namespace trimora {

/// What the module gives: its codecs' functions.
struct CodecModule
{
    /// Changes whenever this table changes, so that a module of another build is not used.
    static constexpr int Version = 1;
    int version = Version;
    QSize (*heifSize)(const QByteArray &data) = nullptr;
    DecodedHeif (*decodeHeif)(const QByteArray &data) = nullptr;
    bool (*encodeHeif)(const QImage &image, bool av1, int quality, const QByteArray &exif, const QByteArray &xmp,
                       QIODevice *device, QString *error, int bits) = nullptr;
    QSize (*jxlSize)(const QByteArray &data) = nullptr;
    DecodedJxl (*decodeJxl)(const QByteArray &data) = nullptr;
    bool (*encodeJxl)(const QImage &image, bool lossless, const QByteArray &exif, const QByteArray &xmp,
                      QIODevice *device, QString *error, int bits) = nullptr;
};

/// The module's entry point, by this name.
#define TRIMORA_CODEC_MODULE_ENTRY "trimora_codec_module"

/// The module, loaded on first use (thread-safe); null with `why` set when it cannot be loaded.
const CodecModule *codecModule(QString *why = nullptr);

/// The codecs as the module implements them.
namespace codec {
QSize heifSize(const QByteArray &data);
DecodedHeif decodeHeif(const QByteArray &data);
bool encodeHeif(const QImage &image, bool av1, int quality, const QByteArray &exif, const QByteArray &xmp,
                QIODevice *device, QString *error, int bits);
QSize jxlSize(const QByteArray &data);
DecodedJxl decodeJxl(const QByteArray &data);
bool encodeJxl(const QImage &image, bool lossless, const QByteArray &exif, const QByteArray &xmp, QIODevice *device,
               QString *error, int bits);
} // namespace codec

} // namespace trimora
