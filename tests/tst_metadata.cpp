// What of a source besides its pixels reaches the result: EXIF, XMP, IPTC, text chunks.
#include "TestSupport.h"
#include "batch/CropJob.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include "imageio/Exiv2Compat.h"

#include <exiv2/exiv2.hpp>

using namespace trimora;

namespace {

// Encodes the image into an in-memory byte array with QImageWriter in the named format; here it
// only supplies the JPEG thumbnail bytes, so the writer's result is not checked.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// A camera's metadata written into `file`: make, model, date, GPS, orientation, pixel dimensions, a
// thumbnail; an XMP creator; IPTC keywords (JPEG only).
void giveCameraMetadata(const QString &file, int orientation, QSize size)
{
    // Opens the file Qt has already saved and reads its metadata, then replaces each block
    // wholesale with a freshly built one, so only the keys set below are present before cropping.
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "TrimCam";
    exif["Exif.Image.Model"] = "Model 7";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:12:13 10:20:30";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 31/1 12/1";
    // Comes from the test row: 1 leaves the picture as stored, while 6 makes the reader turn it,
    // which is why that row expects 32 x 48.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    // Set to the stored picture's size (80 x 64), so the test can tell whether the result rewrites
    // them to the cropped size.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    const QByteArray thumbnail = encoded(QImage(16, 8, QImage::Format_RGB32), "jpeg");
    // A 16 x 8 JPEG thumbnail of the uncropped source; the test later demands that the result has
    // none.
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.creator"] = "Ana Photographer";
    image->setXmpData(xmp);
    // IPTC is added only to JPEG sources, matching the check on the result, which is likewise
    // limited to .jpg names.
    if (image->imageType() == Exiv2::ImageType::jpeg) {
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Keywords"] = "margins";
        image->setIptcData(iptc);
    }
    // Writes all three blocks back into the same file in place.
    image->writeMetadata();
}

} // namespace

class MetadataTest : public QObject
{
    Q_OBJECT
private slots:
    void cameraMetadataCarried_data();
    void cameraMetadataCarried();
    void pngTextKept();
};

void MetadataTest::cameraMetadataCarried_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("resultSize");
    // The content rectangle is 48 x 32 inside an 80 x 64 picture; orientation 6 turns the picture
    // upright first, so the same content comes out 32 x 48.
    QTest::newRow("JPEG") << "photo.jpg" << 1 << QSize(48, 32);
    QTest::newRow("JPEG turned upright") << "turned.jpg" << 6 << QSize(32, 48);
    QTest::newRow("PNG") << "screen.png" << 1 << QSize(48, 32);
    QTest::newRow("WebP") << "art.webp" << 1 << QSize(48, 32);
}

void MetadataTest::cameraMetadataCarried()
{
    QFETCH(QString, name);
    QFETCH(int, orientation);
    QFETCH(QSize, resultSize);
    QTemporaryDir in, out;
    const QString source = in.filePath(name);
    // Content on the 8 x 8 block grid in both orientations, so JPEG noise does not widen it.
    QImage picture = test::pictureWithContent({80, 64}, {16, 16, 48, 32});
    const QString suffix = QFileInfo(name).suffix();
    // The .jpg suffix is not a Qt format name, so it is mapped to "jpeg". WebP is saved at quality
    // 100, which webpStaysWebp pairs with the lossless VP8L chunk, and the other formats at 95.
    QVERIFY(picture.save(source, suffix == u"jpg" ? "jpeg" : qPrintable(suffix), suffix == u"webp" ? 100 : 95));
    giveCameraMetadata(source, orientation, picture.size());

    TrimOptions pastJpegNoise; // and past the chroma the decoder spreads one pixel beyond the content
    pastJpegNoise.tolerancePercent = 10;
    pastJpegNoise.toleranceToMargin = false;
    // Crops against opaque white into the output folder; the empty braces leave the fourth
    // argument at its default.
    const ItemReport report = cropPictureFile(source, 0xFFFFFFFF, out.path(), {}, pastJpegNoise);
    QCOMPARE(int(report.verdict), int(Verdict::Written));
    QCOMPARE(report.resultSize, resultSize);

    auto result = Exiv2::ImageFactory::open(QFile::encodeName(report.resultPath).toStdString());
    result->readMetadata();
    const Exiv2::ExifData &exif = result->exifData();
    // Looks a key up by its exact name and returns "(missing)" when it is absent, so a lost tag
    // fails the comparison with a readable value.
    const auto value = [&exif](const char *key) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string("(missing)") : it->toString();
    };
    QCOMPARE(value("Exif.Image.Make"), std::string("TrimCam"));
    QCOMPARE(value("Exif.Image.Model"), std::string("Model 7"));
    QCOMPARE(value("Exif.Photo.DateTimeOriginal"), std::string("2026:12:13 10:20:30"));
    QCOMPARE(value("Exif.GPSInfo.GPSLatitude"), std::string("52/1 31/1 12/1"));
    // Turned upright once: the result must not be turned again.
    QCOMPARE(value("Exif.Image.Orientation"), std::string("1"));
    // Must match the cropped size, not the 80 x 64 written into the source.
    QCOMPARE(value("Exif.Photo.PixelXDimension"), std::to_string(report.resultSize.width()));
    QCOMPARE(value("Exif.Photo.PixelYDimension"), std::to_string(report.resultSize.height()));
    // The thumbnail showed the margin: it is gone.
    QVERIFY(exiv2Bytes(Exiv2::ExifThumbC(exif).copy()).isEmpty());
    QCOMPARE(result->xmpData()["Xmp.dc.creator"].toString(), std::string("Ana Photographer"));
    // Only the JPEG rows were given IPTC keywords.
    if (name.endsWith(QStringLiteral(".jpg")))
        QCOMPARE(result->iptcData()["Iptc.Application2.Keywords"].toString(), std::string("margins"));
    // Still a picture Qt reads, of the right size.
    QCOMPARE(QImage(report.resultPath).size(), report.resultSize);
}

void MetadataTest::pngTextKept()
{
    QTemporaryDir in, out;
    // A 40 x 30 picture with a 10 x 10 block at (5, 5), so the result must be 10 x 10 and still
    // carry both PNG text entries set through QImage::setText.
    QImage picture = test::pictureWithContent({40, 30}, {5, 5, 10, 10});
    picture.setText(QStringLiteral("Author"), QStringLiteral("Ana"));
    picture.setText(QStringLiteral("Comment"), QStringLiteral("trimmed for print"));
    const QString source = in.filePath(QStringLiteral("text.png"));
    QVERIFY(picture.save(source, "png"));
    const ItemReport report = cropPictureFile(source, 0xFFFFFFFF, out.path());
    QCOMPARE(report.resultSize, QSize(10, 10));
    const QImage result(report.resultPath);
    QCOMPARE(result.text(QStringLiteral("Author")), QStringLiteral("Ana"));
    QCOMPARE(result.text(QStringLiteral("Comment")), QStringLiteral("trimmed for print"));
}

// Runs the slots under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(MetadataTest)
#include "tst_metadata.moc"
