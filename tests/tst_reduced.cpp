// Pictures read reduced for the preview, never held whole: each reduced copy compared with the picture read
// whole. Sources come from ImageMagick, exiftool and vips.
#include "TestSupport.h"
#include "imageio/PictureReader.h"
#include "imageio/stream/ReducedRead.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace trimora;

namespace {

constexpr QSize FixtureSize(700, 500);

// Smooth shading with two sharp-edged blocks placed unevenly, so that a wrong row, column or turn shows; with
// `alpha`, transparency that grows from left to right.
QImage fixture(bool alpha)
{
    QImage image(FixtureSize, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = FixtureSize.width(), h = FixtureSize.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb pixel = qRgba(40 + 180 * x / w, 60 + 150 * y / h, 200 - 120 * (x + y) / (w + h),
                               alpha ? 255 - 200 * x / w : 255);
            if (QRect(60, 50, 200, 80).contains(x, y))
                pixel = qRgba(20, 30, 90, qAlpha(pixel));
            else if (QRect(450, 300, 120, 150).contains(x, y))
                pixel = qRgba(200, 40, 30, qAlpha(pixel));
            image.setPixel(x, y, pixel);
        }
    return image;
}

// The mean difference of two pictures of one size and format, over every channel, in levels of 255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                   + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

// The peak of the process's resident memory, reset to what it holds now (Linux); false where it cannot be.
bool resetPeakMemory()
{
#if defined(Q_OS_LINUX) && !defined(__SANITIZE_ADDRESS__)
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#else
    return false;
#endif
}

// "VmHWM" (the peak) or "VmRSS" (now) of the process, in KiB.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestReduced : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The fixture converted by ImageMagick with `args` before the result's name; an empty string on failure.
    QString convert(const QString &name, bool alpha, const QStringList &args)
    {
        const QString staged = path(name + QStringLiteral(".staged.png"));
        if (!fixture(alpha).save(staged) || !test::runTool(QStringLiteral("convert"), QStringList{staged} + args))
            return {};
        QFile::remove(staged);
        return path(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const auto png = [&](const char *name, bool alpha, QStringList args) {
            args.append(QStringLiteral("-define"));
            args.append(QStringLiteral("png:exclude-chunks=all"));
            const QString prefix = args.takeFirst();
            args << prefix + path(QLatin1String(name));
            QVERIFY2(!convert(QLatin1String(name), alpha, args).isEmpty(),
                     "ImageMagick's convert is needed (scripts/install-deps installs it)");
        };
        const auto other = [&](const char *name, QStringList args) {
            args << path(QLatin1String(name));
            QVERIFY(!convert(QLatin1String(name), false, args).isEmpty());
        };
        png("rgb8.png", false, {QStringLiteral("PNG24:")});
        png("rgba16.png", true, {QStringLiteral("PNG64:"), QStringLiteral("-depth"), QStringLiteral("16")});
        png("grey16.png", false,
            {QStringLiteral("PNG:"), QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"),
             QStringLiteral("16"), QStringLiteral("-define"), QStringLiteral("png:color-type=0"),
             QStringLiteral("-define"), QStringLiteral("png:bit-depth=16")});
        png("interlaced.png", false, {QStringLiteral("PNG24:"), QStringLiteral("-interlace"), QStringLiteral("PNG")});
        png("palette.png", false, {QStringLiteral("PNG8:")});
        const QStringList tiles{QStringLiteral("-alpha"), QStringLiteral("off"), QStringLiteral("-define"),
                                QStringLiteral("tiff:tile-geometry=64x64")};
        other("tiled-rgb.tif", tiles + QStringList{QStringLiteral("-compress"), QStringLiteral("zip")});
        other("tiled-grey.tif",
              tiles
                  + QStringList{QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"),
                                QStringLiteral("8"), QStringLiteral("-compress"), QStringLiteral("lzw")});
        other("stripped.tif",
              {QStringLiteral("-alpha"), QStringLiteral("off"), QStringLiteral("-compress"), QStringLiteral("lzw")});
        const QStringList quality{QStringLiteral("-quality"), QStringLiteral("92")};
        other("colour.jpg", quality);
        other("grey.jpg", quality + QStringList{QStringLiteral("-colorspace"), QStringLiteral("Gray")});
        other("cmyk.jpg", quality + QStringList{QStringLiteral("-colorspace"), QStringLiteral("CMYK")});
        other("progressive.jpg", quality + QStringList{QStringLiteral("-interlace"), QStringLiteral("Plane")});
        const QString profile =
            test::writeFile(path(QStringLiteral("p3.icc")), QColorSpace(QColorSpace::DisplayP3).iccProfile());
        other("profile.jpg", quality + QStringList{QStringLiteral("-profile"), profile});
        for (const int turn : {3, 6, 8}) {
            const QString name = QStringLiteral("turned-%1.jpg").arg(turn);
            other(qPrintable(name), quality);
            QVERIFY2(test::runTool(QStringLiteral("exiftool"),
                                   {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-Orientation=%1").arg(turn), path(name)}),
                     "exiftool is needed (scripts/install-deps installs it)");
        }
        other("picture.gif", {});
    }

    // The reduced copy of each readable layout: upright, no side past the one asked for (nor much under it), in
    // the whole read's pixel format and colour space. PNG and TIFF give the whole picture's own pixels at the
    // middle of each cell; JPEG, decoded at a reduced scale, gives what the whole picture averages to.
    void sameAsWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("maxSide");
        const QStringList files{
            QStringLiteral("rgb8.png"),        QStringLiteral("rgba16.png"),     QStringLiteral("grey16.png"),
            QStringLiteral("tiled-rgb.tif"),   QStringLiteral("tiled-grey.tif"), QStringLiteral("stripped.tif"),
            QStringLiteral("colour.jpg"),      QStringLiteral("grey.jpg"),       QStringLiteral("cmyk.jpg"),
            QStringLiteral("progressive.jpg"), QStringLiteral("profile.jpg"),    QStringLiteral("turned-3.jpg"),
            QStringLiteral("turned-6.jpg"),    QStringLiteral("turned-8.jpg")};
        for (const QString &file : files)
            for (const int side : {150, 320, 1000})
                QTest::addRow("%s, %d", qPrintable(file), side) << file << side;
    }

    void sameAsWhole()
    {
        QFETCH(QString, file);
        QFETCH(int, maxSide);
        const SourcePicture whole = readPicture(path(file));
        QVERIFY2(whole.ok(), qPrintable(whole.message));
        const ReducedPicture reduced = readReduced(path(file), maxSide);
        QCOMPARE(reduced.status, ReducedPicture::Status::Read);
        QCOMPARE(reduced.sourceSize, whole.image.size());
        const QImage &image = reduced.image;
        QCOMPARE(image.format(), whole.image.format());
        QCOMPARE(image.colorSpace(), whole.image.colorSpace());
        const int longer = std::max(image.width(), image.height());
        const int sourceLonger = std::max(whole.image.width(), whole.image.height());
        QVERIFY2(longer <= maxSide && longer > std::min(maxSide, sourceLonger) / 2,
                 qPrintable(QString::number(longer)));
        // The same shape, to within a cell.
        QVERIFY(std::abs(double(image.width()) / image.height() - double(whole.image.width()) / whole.image.height())
                < 0.02);
        if (maxSide >= sourceLonger) {
            QCOMPARE(image.size(), whole.image.size());
            if (!file.endsWith(QStringLiteral(".jpg")))
                QVERIFY(image == whole.image);
        }
        if (file.endsWith(QStringLiteral(".jpg"))) {
            const QImage expected = whole.image.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const double difference = meanDifference(image, expected);
            QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
            return;
        }
        const int step = reduced.step;
        QVERIFY(step >= 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int fromX = std::min(x * step + step / 2, whole.image.width() - 1);
                const int fromY = std::min(y * step + step / 2, whole.image.height() - 1);
                if (image.pixelColor(x, y) != whole.image.pixelColor(fromX, fromY))
                    QFAIL(qPrintable(
                        QStringLiteral("pixel %1, %2 is not the source's %3, %4").arg(x).arg(y).arg(fromX).arg(fromY)));
            }
    }

    // What this reader does not take is left to the whole read, which reads it; damage is reported as the whole
    // read reports it; a stop asked for ends the reading.
    void leftRefusedOrStopped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ReducedPicture::Status>("status");
        QTest::addColumn<bool>("stop");
        QTest::newRow("interlaced png") << "interlaced.png" << ReducedPicture::Status::NotHandled << false;
        QTest::newRow("palette png") << "palette.png" << ReducedPicture::Status::NotHandled << false;
        QTest::newRow("gif") << "picture.gif" << ReducedPicture::Status::NotHandled << false;
        QTest::newRow("cut-off png") << "cut-rgb8.png" << ReducedPicture::Status::Damaged << false;
        QTest::newRow("garbled tiff") << "garbled-tiled-rgb.tif" << ReducedPicture::Status::Damaged << false;
        QTest::newRow("cut-off jpeg") << "cut-colour.jpg" << ReducedPicture::Status::Damaged << false;
        QTest::newRow("png stopped") << "rgb8.png" << ReducedPicture::Status::Stopped << true;
        QTest::newRow("tiff stopped") << "tiled-grey.tif" << ReducedPicture::Status::Stopped << true;
        QTest::newRow("jpeg stopped") << "colour.jpg" << ReducedPicture::Status::Stopped << true;
    }

    void leftRefusedOrStopped()
    {
        QFETCH(QString, file);
        QFETCH(ReducedPicture::Status, status);
        QFETCH(bool, stop);
        if (const qsizetype dash = file.indexOf(u'-');
            file.startsWith(QStringLiteral("cut-")) || file.startsWith(QStringLiteral("garbled-"))) {
            // The first two thirds of a readable file, or the file with its second sixth overwritten (a TIFF's
            // directory comes after its data).
            QFile whole(path(file.mid(dash + 1)));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QByteArray bytes = whole.readAll();
            if (file.startsWith(QStringLiteral("cut-")))
                bytes.truncate(bytes.size() * 2 / 3);
            else
                bytes.replace(bytes.size() / 6, bytes.size() / 6, QByteArray(bytes.size() / 6, '\x5A'));
            test::writeFile(path(file), bytes);
        }
        const ReducedPicture reduced = readReduced(path(file), 200, [stop] { return stop; });
        QCOMPARE(reduced.status, status);
        QVERIFY(reduced.image.isNull());
        const SourcePicture whole = readPicture(path(file));
        switch (status) {
        case ReducedPicture::Status::NotHandled:
        case ReducedPicture::Status::Stopped:
            QVERIFY2(whole.ok(), qPrintable(whole.message));
            break;
        case ReducedPicture::Status::Damaged:
            QVERIFY(!whole.ok());
            QVERIFY(!reduced.why.isEmpty());
            QVERIFY2(whole.message.contains(reduced.why),
                     qPrintable(whole.message + QStringLiteral(" / ") + reduced.why));
            break;
        case ReducedPicture::Status::Read:
            QFAIL("not a row of this table");
        }
    }

    // Pictures past what the whole reader takes are read reduced, holding a small part of their size: the block
    // in the reduced copy where it is in the source.
    void pastTheWholeReadersLimit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("options");
        QTest::newRow("png") << "huge.png"
                             << "[compression=1]";
        QTest::newRow("tiled tiff") << "huge.tif"
                                    << "[tile,tile-width=256,tile-height=256,compression=deflate]";
        QTest::newRow("jpeg") << "huge.jpg"
                              << "[Q=80]";
    }

    void pastTheWholeReadersLimit()
    {
        QFETCH(QString, file);
        QFETCH(QString, options);
        QVERIFY2(test::hugeBlockPicture(path(file), options), "vips is needed (scripts/install-deps installs it)");
        QCOMPARE(readPicture(path(file)).status, SourcePicture::Status::TooLarge);

        const bool measured = resetPeakMemory();
        const qint64 before = memoryKiB("VmRSS:");
        const ReducedPicture reduced = readReduced(path(file), 3200);
        const qint64 peak = memoryKiB("VmHWM:");
        QCOMPARE(reduced.status, ReducedPicture::Status::Read);
        QCOMPARE(reduced.sourceSize, QSize(20480, 20000));
        QCOMPARE(reduced.image.format(), QImage::Format_Grayscale8);
        QVERIFY(reduced.image.width() <= 3200 && reduced.image.width() > 1600);
        QVERIFY(reduced.image.height() <= 3200);
        // The whole picture is 400 MiB of grey; its reading holds a few bands and the reduced copy.
        if (measured) {
            QVERIFY(before > 0 && peak > 0);
            QVERIFY2(peak - before < 48 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(peak - before)));
        }
        // The black block, mapped back to the source.
        QRect dark;
        for (int y = 0; y < reduced.image.height(); ++y)
            for (int x = 0; x < reduced.image.width(); ++x)
                if (qGray(reduced.image.pixel(x, y)) < 128)
                    dark |= QRect(x, y, 1, 1);
        const double scale = 20480.0 / reduced.image.width();
        const QRectF found(dark.x() * scale, dark.y() * scale, dark.width() * scale, dark.height() * scale);
        const QRectF block(5000, 9000, 1000, 100);
        for (const auto &[a, b] : {std::pair{found.left(), block.left()}, std::pair{found.top(), block.top()},
                                   std::pair{found.right(), block.right()}, std::pair{found.bottom(), block.bottom()}})
            QVERIFY2(std::abs(a - b) <= 2 * scale, qPrintable(QStringLiteral("%1 for %2").arg(a).arg(b)));
    }
};

QTEST_GUILESS_MAIN(TestReduced)
#include "tst_reduced.moc"
