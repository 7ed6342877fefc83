// The HEIF and JPEG XL codecs as the rest of the program calls them: sniffed here by their bytes, everything else
// handed to the trimora-codecs module, loaded from beside the program the first time it is needed.
#include "CodecModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <algorithm>
#include <array>

namespace trimora {

namespace {

struct Loaded
{
    const CodecModule *module = nullptr;
    QString why;
};

Loaded load()
{
    Loaded loaded;
    // Only from the program's own folder, never from a search path another program could put a library on.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (folder.isEmpty()) {
        loaded.why = QStringLiteral("the program's folder is not known");
        return loaded;
    }
    static QLibrary library(QDir(folder).filePath(QStringLiteral("trimora-codecs")));
    using Entry = const CodecModule *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(TRIMORA_CODEC_MODULE_ENTRY));
    const CodecModule *module = entry ? entry() : nullptr;
    if (!module || module->version != CodecModule::Version) {
        loaded.why = entry ? QStringLiteral("%1 is of another build").arg(library.fileName()) : library.errorString();
        return loaded;
    }
    loaded.module = module;
    return loaded;
}

QString notLoaded(const char *format, const QString &why)
{
    return QCoreApplication::translate("trimora", "the %1 codec could not be loaded (%2)")
        .arg(QLatin1String(format), why);
}

} // namespace

const CodecModule *codecModule(QString *why)
{
    static const Loaded loaded = load();
    if (!loaded.module && why)
        *why = loaded.why;
    return loaded.module;
}

// An ISO media file (its first box "ftyp") whose major or compatible brands name a HEIF still picture or
// sequence: HEVC (HEIC), AV1 (AVIF) or the generic image brands.
bool looksLikeHeif(const QByteArray &data)
{
    if (data.size() < 16 || data.mid(4, 4) != "ftyp")
        return false;
    static const std::array<QByteArray, 14> brands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                                      "hevs", "mif1", "msf1", "mif2", "miaf", "avif", "avis"};
    const auto known = [&](qsizetype at) {
        return std::find(brands.begin(), brands.end(), data.mid(at, 4)) != brands.end();
    };
    if (known(8))
        return true;
    // Compatible brands follow the minor version, up to the box's end.
    const qsizetype boxEnd =
        std::min<qsizetype>(data.size(), qsizetype(quint32(uchar(data[0])) << 24 | uchar(data[1]) << 16
                                                   | uchar(data[2]) << 8 | uchar(data[3])));
    for (qsizetype at = 16; at + 4 <= boxEnd; at += 4)
        if (known(at))
            return true;
    return false;
}

// A bare codestream or the ISO container, by their signatures.
bool looksLikeJxl(const QByteArray &data)
{
    return data.startsWith(QByteArrayLiteral("\xFF\x0A"))
           || data.startsWith(QByteArrayLiteral("\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A"));
}

namespace {

// The module's decoder `decode`; a failure with the reason when the module is missing.
template<typename Decoded>
Decoded decodedBy(Decoded (*CodecModule::*decode)(const QByteArray &), const char *format, const QByteArray &data)
{
    QString why;
    if (const CodecModule *module = codecModule(&why))
        return (module->*decode)(data);
    Decoded failed;
    failed.error = notLoaded(format, why);
    return failed;
}

// The module's encoder `encode`, given `args` and then the error; false with the reason when the module is missing.
template<typename Encode, typename... Args>
bool encodedBy(Encode CodecModule::*encode, const char *format, QString *error, int bits, const Args &...args)
{
    QString why;
    if (const CodecModule *module = codecModule(&why))
        return (module->*encode)(args..., error, bits);
    *error = notLoaded(format, why);
    return false;
}

QSize sizeBy(QSize (*CodecModule::*size)(const QByteArray &), const QByteArray &data)
{
    const CodecModule *module = codecModule();
    return module ? (module->*size)(data) : QSize();
}

} // namespace

QSize heifSize(const QByteArray &data)
{
    return sizeBy(&CodecModule::heifSize, data);
}

DecodedHeif decodeHeif(const QByteArray &data)
{
    return decodedBy(&CodecModule::decodeHeif, "HEIF", data);
}

bool encodeHeif(const QImage &image, bool av1, int quality, const QByteArray &exif, const QByteArray &xmp,
                QIODevice *device, QString *error, int bits)
{
    return encodedBy(&CodecModule::encodeHeif, "HEIF", error, bits, image, av1, quality, exif, xmp, device);
}

QSize jxlSize(const QByteArray &data)
{
    return sizeBy(&CodecModule::jxlSize, data);
}

DecodedJxl decodeJxl(const QByteArray &data)
{
    return decodedBy(&CodecModule::decodeJxl, "JPEG XL", data);
}

bool encodeJxl(const QImage &image, bool lossless, const QByteArray &exif, const QByteArray &xmp, QIODevice *device,
               QString *error, int bits)
{
    return encodedBy(&CodecModule::encodeJxl, "JPEG XL", error, bits, image, lossless, exif, xmp, device);
}

} // namespace trimora
