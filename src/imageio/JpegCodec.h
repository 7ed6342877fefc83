#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "imageio/stream/Strips.h"

#include <array>
#include <memory>

class QIODevice;

namespace trimora {

/// How a JPEG was coded, so that its result is coded the same way: colour model, chroma subsampling,
/// quantisation tables, progression, and the markers that travel with the pixels (ICC profile, comments).
struct JpegLayout
{
    enum class Model { Grey, YCbCr, Rgb, Cmyk, Ycck };

    Model model = Model::YCbCr;
    int components = 3;
    /// Each component's horizontal and vertical sampling factors and its quantisation table slot.
    std::array<int, 4> hSampling{};
    std::array<int, 4> vSampling{};
    std::array<int, 4> tableOf{};
    /// The source's quantisation tables in natural order; a slot the source left empty is marked absent.
    std::array<std::array<quint16, 64>, 4> tables{};
    std::array<bool, 4> tableUsed{};
    bool progressive = false;
    /// CMYK samples stored inverted, as Adobe's programs write them (an APP14 marker says so).
    bool adobeInverted = false;
    /// The source's ICC profile, byte for byte (a CMYK profile is one Qt cannot hold).
    QByteArray iccProfile;
    /// The source's comment markers, in order.
    QList<QByteArray> comments;
};

/// A JPEG decoded by libjpeg-turbo straight into the pixel formats the trim works on.
struct DecodedJpeg
{
    /// RGB32 for colour pictures (CMYK ones converted), Grayscale8 for grey ones; null on failure.
    QImage image;
    /// A CMYK picture's own samples, four bytes a pixel in C, M, Y, K order, as stored (see adobeInverted).
    QImage cmyk;
    std::shared_ptr<const JpegLayout> layout;
    QString error;
};

DecodedJpeg decodeJpeg(const QByteArray &data);

/// Metadata segments written with the picture: EXIF from its TIFF header on, an XMP packet, IPTC as a
/// Photoshop resource block. A block too large for one segment is left out.
struct JpegMarkers
{
    QByteArray exif;
    QByteArray xmp;
    QByteArray iptc;
};

/// Encodes `image` (or, for a CMYK layout, `cmyk`, the same size) the way `layout` says; without a layout,
/// as a YCbCr 4:2:0 baseline picture at `quality`. The resolution comes from `image`.
bool encodeJpeg(const QImage &image, const QImage &cmyk, const JpegLayout *layout, int quality,
                const JpegMarkers &markers, QIODevice *device, QString *error);

/// A JPEG read a band of rows at a time from a file, never held whole: the bands come as decodeJpeg() gives the
/// whole picture. Colour and grey pictures of 8 bits; CMYK ones are left to the whole picture's reader.
class JpegStripReader final : public StripSource
{
public:
    /// Reads the header from `device`, from its current position.
    explicit JpegStripReader(QIODevice *device);
    ~JpegStripReader() override;
    JpegStripReader(const JpegStripReader &) = delete;
    JpegStripReader &operator=(const JpegStripReader &) = delete;

    bool ok() const override;
    bool damaged() const override;
    /// Reads what follows the last row up to the end marker.
    bool finish() override;
    /// How the picture is coded (what its result is coded with).
    std::shared_ptr<const JpegLayout> layout() const;
    /// The EXIF (from its TIFF header on), XMP and IPTC blocks of the header, as the whole picture's probe takes
    /// them.
    QByteArray exif() const;
    QByteArray xmp() const;
    QByteArray iptc() const;
    /// Whether the JFIF header gives the resolution, as the whole picture's probe takes it.
    bool statesResolution() const;

    QSize size() const override;
    QImage band(int rows) const override;
    bool read(QImage &band, int rows) override;
    int nextRow() const override;
    QString why() const override;

    struct State;

private:
    std::unique_ptr<State> d;
};

/// A JPEG coded a band of rows at a time, byte for byte as encodeJpeg() codes the whole picture: for colour
/// (RGB32) and grey pictures, not CMYK ones.
class JpegRowEncoder final : public StripSink
{
public:
    /// Starts a picture of `size` in the format and resolution of `like`, coded as `layout` says (or at
    /// `quality` without one), with `markers`.
    JpegRowEncoder(QIODevice *device, const QImage &like, QSize size, std::shared_ptr<const JpegLayout> layout,
                   int quality, const JpegMarkers &markers);
    ~JpegRowEncoder() override;
    JpegRowEncoder(const JpegRowEncoder &) = delete;
    JpegRowEncoder &operator=(const JpegRowEncoder &) = delete;

    bool write(const QImage &band, QString *error) override;
    bool finish(QString *error) override;

    struct State;

private:
    bool ok(QString *error) const;
    std::unique_ptr<State> d;
};

/// The RGB a viewer shows for CMYK samples (`inverted`: stored as Adobe writes them).
QImage cmykToRgb(const QImage &cmyk, bool inverted);

} // namespace trimora
