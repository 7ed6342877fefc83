#include "TestSupport.h"
#include "batch/CropJob.h"
#include "crop/ContentBounds.h"
#include "imageio/PictureReader.h"

#include <QPainter>
#include <QProcess>
#include <QtTest>

using namespace trimora;

Q_DECLARE_METATYPE(trimora::TrimOptions)

namespace {

constexpr QRgb White = 0xFFFFFFFF;

// A picture drawn from text rows: '.' blank (white), '#' content (dark blue), 'o' one unit off white.
QImage fromRows(const QStringList &rows)
{
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QChar c = rows.at(y).at(x);
            image.setPixel(x, y, c == u'#' ? 0xFF203040 : c == u'o' ? 0xFFFFFEFF : White);
        }
    return image;
}

} // namespace

class TrimTest : public QObject
{
    Q_OBJECT
private slots:
    void bounds_data();
    void bounds();
    void copyKeepsInnerBlankPixels();
    void blankPictureIsWrittenWhole();
    void transparentPixelsLookLikeTheBlankColour_data();
    void transparentPixelsLookLikeTheBlankColour();
    void otherPixelFormats_data();
    void otherPixelFormats();
    void indexedPictureKeepsItsPalette();
    void counterAndCaptions();
    void nonWhiteBlankColour();
    void wideRowsUseEveryWord();
    void optionsAtDefaultChangeNothing_data();
    void optionsAtDefaultChangeNothing();
    void withOptions_data();
    void withOptions();
    void toleranceOnNoise_data();
    void toleranceOnNoise();
    void automaticBlankColour();
    void contentIsNeverCut_data();
    void contentIsNeverCut();
    void automaticPreset_data();
    void automaticPreset();
    void jpegRingingIsPassedOver_data();
    void jpegRingingIsPassedOver();
    void jpegCodingNoiseIsNoContent();
    void jpegProductOnWhiteIsAPhoto();
    void faintSpecksBesideJpegPhotographs();
    void scannerBedIsMargin_data();
    void scannerBedIsMargin();
    void keptRectangle_data();
    void keptRectangle();
    void optionsOnPicturesOneLineThin_data();
    void optionsOnPicturesOneLineThin();
};

void TrimTest::bounds_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("even border") << QStringList{".....", ".###.", ".###.", "....."} << QRect(1, 1, 3, 2);
    QTest::newRow("touches left") << QStringList{"....", "##..", "#...", "...."} << QRect(0, 1, 2, 2);
    QTest::newRow("touches right") << QStringList{"....", "..##", "...#", "...."} << QRect(2, 1, 2, 2);
    QTest::newRow("touches top") << QStringList{".##.", ".#..", "....", "...."} << QRect(1, 0, 2, 2);
    QTest::newRow("touches bottom") << QStringList{"....", "....", ".#..", ".##."} << QRect(1, 2, 2, 2);
    QTest::newRow("row 0 and column 0 only") << QStringList{"#...", "....", "...."} << QRect(0, 0, 1, 1);
    QTest::newRow("fills the picture") << QStringList{"###", "###"} << QRect(0, 0, 3, 2);
    QTest::newRow("single pixel") << QStringList{".....", ".....", "...#.", "....."} << QRect(3, 2, 1, 1);
    QTest::newRow("one unit off the blank colour") << QStringList{"...", ".o.", "..."} << QRect(1, 1, 1, 1);
    QTest::newRow("1 x N") << QStringList{".", "#", "#", "."} << QRect(0, 1, 1, 2);
    QTest::newRow("N x 1") << QStringList{"..#.#."} << QRect(2, 0, 3, 1);
    QTest::newRow("1 x 1 content") << QStringList{"#"} << QRect(0, 0, 1, 1);
    QTest::newRow("diagonal corners") << QStringList{"#....", ".....", "....#"} << QRect(0, 0, 5, 3);
    QTest::newRow("left edge found below the first content row")
        << QStringList{"......", "...#..", ".#....", "....#.", "......"} << QRect(1, 1, 4, 3);
}

void TrimTest::bounds()
{
    QFETCH(QStringList, rows);
    QFETCH(QRect, expected);
    const QImage image = fromRows(rows);
    const ContentBounds found = findContentBounds(image, White);
    QVERIFY(found.hasContent);
    QCOMPARE(found.rect, expected);
    const TrimmedPicture trimmed = trimPicture(image, White);
    QCOMPARE(trimmed.image.size(), expected.size());
    QCOMPARE(trimmed.image, image.copy(expected));
}

void TrimTest::copyKeepsInnerBlankPixels()
{
    const QImage image = fromRows({"......", ".####.", ".#..#.", ".####.", "......"});
    const TrimmedPicture trimmed = trimPicture(image, White);
    QCOMPARE(trimmed.image.size(), QSize(4, 3));
    QCOMPARE(trimmed.image.pixel(1, 1), White);
    QCOMPARE(trimmed.image.pixel(0, 0), 0xFF203040u);
}

void TrimTest::blankPictureIsWrittenWhole()
{
    const QImage image = fromRows({"....", "....", "...."});
    const TrimmedPicture trimmed = trimPicture(image, White);
    QVERIFY(!trimmed.bounds.hasContent);
    QCOMPARE(trimmed.image.size(), QSize(4, 3));
    // Every scan ran through the whole picture.
    QCOMPARE(trimmed.bounds.blankLines, 14);
}

void TrimTest::transparentPixelsLookLikeTheBlankColour_data()
{
    QTest::addColumn<quint32>("marginPixel");
    QTest::addColumn<bool>("marginIsContent");
    QTest::newRow("fully transparent, any colour") << 0x00123456u << false;
    QTest::newRow("fully transparent black") << 0x00000000u << false;
    QTest::newRow("opaque blank") << 0xFFFFFFFFu << false;
    QTest::newRow("faint near-white rounds to blank") << 0x01FEFEFEu << false;
    QTest::newRow("barely visible black changes the look") << 0x01000000u << true;
    QTest::newRow("half transparent white") << 0x80FFFFFFu << false;
    QTest::newRow("half transparent red") << 0x80FF0000u << true;
    QTest::newRow("opaque near white") << 0xFFFFFFFEu << true;
}

void TrimTest::transparentPixelsLookLikeTheBlankColour()
{
    QFETCH(quint32, marginPixel);
    QFETCH(bool, marginIsContent);
    QImage image(6, 5, QImage::Format_ARGB32);
    image.fill(marginPixel);
    for (int y = 2; y <= 3; ++y)
        for (int x = 2; x <= 3; ++x)
            image.setPixel(x, y, 0xFF00AA00);
    const ContentBounds found = findContentBounds(image, White);
    QCOMPARE(found.rect, marginIsContent ? image.rect() : QRect(2, 2, 2, 2));
}

void TrimTest::otherPixelFormats_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("24-bit") << int(QImage::Format_RGB888);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8);
    QTest::newRow("16-bit RGBA") << int(QImage::Format_RGBA64);
    QTest::newRow("indexed") << int(QImage::Format_Indexed8);
}

void TrimTest::otherPixelFormats()
{
    QFETCH(int, format);
    const QImage source = test::pictureWithContent(QSize(40, 30), QRect(7, 4, 20, 11), White, 0xFF000000);
    const QImage converted = source.convertToFormat(QImage::Format(format));
    const TrimmedPicture trimmed = trimPicture(converted, White);
    QCOMPARE(trimmed.bounds.rect, QRect(7, 4, 20, 11));
    QCOMPARE(trimmed.image.format(), converted.format());
}

void TrimTest::indexedPictureKeepsItsPalette()
{
    QImage image(8, 6, QImage::Format_Indexed8);
    image.setColorTable({0xFFFFFFFF, 0xFFFF0000, 0x00000000});
    image.fill(2); // transparent margin
    image.setPixel(3, 2, 1);
    image.setPixel(5, 3, 0); // white inside the content stays
    image.setPixel(5, 4, 1);
    const TrimmedPicture trimmed = trimPicture(image, White);
    QCOMPARE(trimmed.bounds.rect, QRect(3, 2, 3, 3));
    QCOMPARE(trimmed.image.format(), QImage::Format_Indexed8);
    QCOMPARE(trimmed.image.colorTable(), image.colorTable());
    QCOMPARE(trimmed.image.pixelIndex(2, 1), 0);
}

void TrimTest::counterAndCaptions()
{
    const QImage image = test::pictureWithContent(QSize(100, 80), QRect(QPoint(10, 5), QPoint(89, 74)));
    QList<qint64> captions;
    const TrimmedPicture trimmed = trimPicture(image, White, [&captions](qint64 counter) { captions << counter; });
    QCOMPARE(trimmed.image.size(), QSize(80, 70));
    // 5 blank rows above, 10 columns left, 5 rows below, 10 columns right.
    QCOMPARE(trimmed.bounds.blankLines, 30);
    QCOMPARE(captions, (QList<qint64>{0, 100}));
}

void TrimTest::nonWhiteBlankColour()
{
    const QRgb black = 0xFF000000;
    const QImage image = test::pictureWithContent(QSize(30, 20), QRect(4, 6, 10, 5), black, White);
    QCOMPARE(findContentBounds(image, black).rect, QRect(4, 6, 10, 5));
    // Against white, the black margin is all content.
    QCOMPARE(findContentBounds(image, White).rect, image.rect());
}

void TrimTest::wideRowsUseEveryWord()
{
    // Content at every position of the word blocks the scans compare, near both ends of long rows, in opaque
    // pictures and in pictures whose margin is transparent.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (int x : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 983, 984, 990, 991, 998, 999}) {
            for (int y : {0, 1, 2}) {
                QImage image(1000, 3, format);
                image.fill(format == QImage::Format_ARGB32 ? 0x00000000u : White);
                image.setPixel(x, y, 0xFF000000);
                QCOMPARE(findContentBounds(image, White).rect, QRect(x, y, 1, 1));
                // A pixel that differs from the blank colour only in its blue channel by one.
                image.setPixel(x, y, 0xFFFFFFFE);
                QCOMPARE(findContentBounds(image, White).rect, QRect(x, y, 1, 1));
            }
        }
    }
}

namespace {

// A 40 x 30 white picture with a dark block at (10, 8) of 12 x 9, and `extra` pixels drawn dark too.
QImage pageWith(const QList<QPoint> &extra, QSize size = {40, 30}, QRect block = {10, 8, 12, 9})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(White);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            image.setPixel(x, y, 0xFF203040);
    for (const QPoint &p : extra)
        image.setPixel(p, 0xFF203040);
    return image;
}

QList<QPoint> square(QPoint at, int side)
{
    QList<QPoint> points;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            points << at + QPoint(x, y);
    return points;
}

TrimOptions dust(TrimOptions::Dust mode, int size = 0)
{
    TrimOptions options;
    options.dust = mode;
    options.dustSize = size;
    return options;
}

} // namespace

void TrimTest::optionsAtDefaultChangeNothing_data()
{
    bounds_data();
}

void TrimTest::optionsAtDefaultChangeNothing()
{
    // The plain rule, whether or not options are passed: today's results bit for bit.
    QFETCH(QStringList, rows);
    const QImage image = fromRows(rows);
    const ContentBounds plain = findContentBounds(image, White);
    const ContentBounds withDefaults = findContentBounds(image, White, TrimOptions());
    QCOMPARE(withDefaults.rect, plain.rect);
    QCOMPARE(withDefaults.hasContent, plain.hasContent);
    QCOMPARE(withDefaults.blankLines, plain.blankLines);
    const TrimmedPicture trimmed = trimPicture(image, White, TrimOptions());
    QCOMPARE(trimmed.image, trimPicture(image, White).image);
    QCOMPARE(trimmed.kept, plain.hasContent ? plain.rect : image.rect());
}

void TrimTest::withOptions_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<TrimOptions>("options");
    QTest::addColumn<QRect>("expected");
    const QRect block(10, 8, 12, 9);
    const TrimOptions isolated = dust(TrimOptions::Dust::Isolated);

    QTest::newRow("single speck, dust off") << pageWith({{2, 2}}) << TrimOptions() << QRect(2, 2, 20, 15);
    QTest::newRow("single speck, isolated") << pageWith({{2, 2}}) << isolated << block;
    QTest::newRow("pair of specks, isolated") << pageWith({{2, 2}, {3, 2}}) << isolated << block;
    QTest::newRow("full stop 2 px from the content, isolated")
        << pageWith(square({24, 15}, 2)) << isolated << QRect(10, 8, 16, 9);
    QTest::newRow("1-px line, ends and all, isolated")
        << pageWith({{5, 20}, {6, 20}, {7, 20}, {8, 20}, {9, 20}}) << isolated << QRect(5, 8, 17, 13);
    QTest::newRow("1-px line across the top, isolated")
        << pageWith({{10, 2}, {11, 2}, {12, 2}, {13, 2}}) << isolated << QRect(10, 2, 12, 15);
    QTest::newRow("6 x 6 speck far off, dust 8")
        << pageWith(square({100, 60}, 6), {160, 90}) << dust(TrimOptions::Dust::UpTo, 8) << block;
    QTest::newRow("6 x 6 speck far off, dust 5 keeps it")
        << pageWith(square({100, 60}, 6), {160, 90}) << dust(TrimOptions::Dust::UpTo, 5) << QRect(10, 8, 96, 58);
    // Dust in one margin cannot hold another: the speck on the right shares rows with the content.
    QTest::newRow("specks in two margins, dust 3")
        << pageWith(square({1, 1}, 3) + square({70, 22}, 2), {80, 50}, {30, 20, 12, 9})
        << dust(TrimOptions::Dust::UpTo, 3) << QRect(30, 20, 12, 9);
    // Specks down the left side at neighbouring columns and in two corners of one row: together the columns and
    // the row they hold run far, but each speck stands apart.
    QTest::newRow("specks scattered down a side and in two corners, dust 2")
        << pageWith(square({2, 4}, 2) + square({4, 60}, 2) + square({6, 120}, 2) + square({0, 196}, 2)
                        + square({196, 196}, 2),
                    {200, 200}, {90, 80, 30, 20})
        << dust(TrimOptions::Dust::UpTo, 2) << QRect(90, 80, 30, 20);
    // Dust only when apart from the content: a speck as close as the content's own strokes are thick is kept.
    QTest::newRow("speck 6 px off a block, dust 3")
        << pageWith(square({1, 1}, 3)) << dust(TrimOptions::Dust::UpTo, 3) << QRect(1, 1, 21, 16);
    QTest::newRow("content only, dust 3") << pageWith({}) << dust(TrimOptions::Dust::UpTo, 3) << block;
    // Lines of text are thin and apart, but long: no dust.
    QImage text(60, 40, QImage::Format_RGB32);
    text.fill(White);
    for (int line = 0; line < 4; ++line)
        for (int y = 5 + 8 * line; y < 8 + 8 * line; ++y)
            for (int x = 6; x < 50; ++x)
                text.setPixel(x, y, 0xFF101010);
    QTest::newRow("lines of text 3 px apart, dust 5")
        << text << dust(TrimOptions::Dust::UpTo, 5) << QRect(6, 5, 44, 27);

    // A photographed page: lit from 60 on the left to 240 on the right.
    QImage shaded(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const int v = 60 + 180 * x / 119;
            shaded.setPixel(x, y, qRgb(v, v, v));
        }
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 70; ++x)
            shaded.setPixel(x, y, qRgb(200, 20, 20));
    TrimOptions shading;
    shading.shading = true;
    shading.tolerancePercent = 3;
    QTest::newRow("shading 60 to 240, shading on") << shaded << shading << QRect(40, 30, 30, 20);
    TrimOptions flat;
    flat.autoBlank = true;
    flat.tolerancePercent = 3;
    // Without shading one end of the gradient is the blank colour, and past its last columns the rest reaches
    // three sides: a textured ground that is part of the picture, so nothing goes.
    QTest::newRow("shading 60 to 240, shading off") << shaded << flat << QRect(0, 0, 120, 80);
    QImage turned = shaded.transformed(QTransform().rotate(90)); // lit from top to bottom
    QTest::newRow("shading from top to bottom, shading on") << turned << shading << QRect(30, 40, 20, 30);

    // A scan: a dark bar along the left edge, a dotted line along the top.
    QImage scan = pageWith({}, {100, 80}, {30, 25, 40, 30});
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 3; ++x)
            scan.setPixel(x, y, 0xFF101010);
    for (int x = 10; x < 100; x += 4)
        scan.setPixel(x, 1, 0xFF101010);
    TrimOptions edges;
    edges.scannerEdges = true;
    QTest::newRow("scanner bar and dotted line, scanner edges on") << scan << edges << QRect(30, 25, 40, 30);
    QTest::newRow("scanner bar and dotted line, off") << scan << TrimOptions() << QRect(0, 0, 99, 80);
    // The dot at x = 70 lies next to the box the bar holds open: content near content is content.
    QTest::newRow("scanner bar and dotted line, isolated dust only") << scan << isolated << QRect(0, 0, 71, 80);
    // Content that touches the border is no scanner band.
    QImage touching = pageWith({}, {100, 80}, {0, 25, 60, 30});
    QTest::newRow("content at the edge, scanner edges on") << touching << edges << QRect(0, 25, 60, 30);
    QTest::newRow("nothing but dust, isolated") << pageWith({{3, 3}}, {40, 30}, {}) << isolated << QRect(0, 0, 40, 30);
    // Tolerance and dust together take the tolerant judge.
    QImage faint = pageWith({{2, 2}});
    faint.setPixel(30, 25, 0xFFFAFAFA);
    TrimOptions both = isolated;
    both.tolerancePercent = 3;
    QTest::newRow("faint pixel and speck, tolerance 3 % and isolated") << faint << both << block;
}

void TrimTest::withOptions()
{
    QFETCH(QImage, image);
    QFETCH(TrimOptions, options);
    QFETCH(QRect, expected);
    QCOMPARE(findContentBounds(image, White, options).rect, expected);
}

void TrimTest::toleranceOnNoise_data()
{
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("trimmed");
    QTest::newRow("exact") << 0.0 << false;
    QTest::newRow("1 %, under the noise") << 1.0 << false;
    QTest::newRow("3 %") << 3.0 << true;
    QTest::newRow("3 % with transparency") << -3.0 << true;
}

void TrimTest::toleranceOnNoise()
{
    // JPEG-like noise: every margin pixel between 250 and 255, the content well below; wide enough that the
    // vector checks see every chunk.
    QFETCH(double, tolerance);
    QFETCH(bool, trimmed);
    const bool alpha = tolerance < 0;
    QImage image(100, 40, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = 250 + int((seed >> 16) % 6);
            image.setPixel(x, y, qRgb(v, 255 - (v - 250), v));
        }
    for (int y = 10; y < 30; ++y)
        for (int x = 37; x < 71; ++x)
            image.setPixel(x, y, qRgb(40, 90, 200));
    TrimOptions options;
    options.tolerancePercent = std::abs(tolerance);
    QCOMPARE(findContentBounds(image, White, options).rect, trimmed ? QRect(37, 10, 34, 20) : image.rect());
}

void TrimTest::automaticBlankColour()
{
    // A page of paper tone with two half-transparent corners: one corner pixel read alone gives the wrong
    // colour, the ring's median the right one.
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(qRgb(236, 230, 214));
    image.setPixel(0, 0, qRgba(0, 0, 0, 90));
    image.setPixel(29, 0, qRgba(10, 10, 10, 100));
    for (int y = 6; y < 12; ++y)
        for (int x = 8; x < 20; ++x)
            image.setPixel(x, y, qRgb(30, 30, 30));
    QCOMPARE(ringBlankColour(image, White), qRgb(236, 230, 214));
    TrimOptions options;
    options.autoBlank = true;
    const TrimmedPicture trimmed = trimPicture(image, White, options);
    // The corners are composited over the paper tone: the one of alpha 90 still shows.
    QCOMPARE(trimmed.blank, qRgb(236, 230, 214));
    QCOMPARE(trimmed.kept, QRect(0, 0, 30, 12));
    // The ring is clean, so the tolerance is capped at what its noise needs: the dark corners stay content.
    options.tolerancePercent = 40;
    QCOMPARE(trimPicture(image, White, options).kept, QRect(0, 0, 30, 12));
    QCOMPARE(findContentBounds(image, White).rect, image.rect()); // white is not this page's blank
}

namespace {

QImage filled(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

void paint(QImage &image, const QRect &area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, colour);
}

// Paper of a tone with a little noise of its own (a fixed sequence).
QImage paper(QSize size, int tone, int spread)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 777;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = std::clamp(tone - spread + int((seed >> 16) % quint32(2 * spread + 1)), 0, 255);
            image.setPixel(x, y, qRgb(v, v, v - 6));
        }
    return image;
}

// A product's mid tones, textured as a photograph's are, over `area`.
void product(QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, qRgb(100 + (x * 7 + y * 3) % 120, 60 + (x * 3) % 90, 50 + (y * 5) % 100));
}

// Words of blocks `height` tall along a line: `count` words of `word` px with `space` px between.
void words(QImage &image, QPoint at, int count, int word, int space, int height, QRgb ink = 0xFF202020)
{
    for (int k = 0; k < count; ++k)
        paint(image, QRect(at.x() + k * (word + space), at.y(), word, height), ink);
}

// What the automatic preset reports (a dry run) for `image` saved as a JPEG of `quality`; nothing when it could
// not be saved or read back.
std::optional<ItemReport> automaticOnJpeg(const QImage &image, int quality)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    if (!image.save(path, "JPEG", quality))
        return std::nullopt;
    const SourcePicture picture = readPicture(path);
    if (!picture.ok())
        return std::nullopt;
    TrimOptions options;
    options.automatic = true;
    return cropLoadedPicture(picture, path, White, QString(), {}, options, CropMode::DryRun);
}

TrimOptions tolerant(double percent, bool autoBlank)
{
    TrimOptions options;
    options.tolerancePercent = percent;
    options.autoBlank = autoBlank;
    return options;
}

} // namespace

void TrimTest::contentIsNeverCut_data()
{
    // Pictures of the kinds that options used to cut into, and the rectangle a person keeps.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<TrimOptions>("options");
    QTest::addColumn<QRect>("expected");
    const TrimOptions usual = [] {
        TrimOptions options = tolerant(8, true);
        options.dust = TrimOptions::Dust::Isolated;
        return options;
    }();

    // A tall logo whose bar touches the left and right edges: most of the ring is the logo's colour, but the
    // corners are the background's.
    QImage logo = filled({20, 100}, White);
    paint(logo, QRect(0, 5, 20, 90), qRgb(20, 90, 200));
    paint(logo, QRect(6, 30, 8, 10), White);
    QTest::newRow("logo touching two sides, automatic colour") << logo << usual << QRect(0, 5, 20, 90);
    // An emoji on transparency touching the left edge: every opaque ring pixel is the emoji's colour.
    QImage emoji = filled({30, 30}, 0, QImage::Format_ARGB32);
    paint(emoji, QRect(0, 5, 20, 20), qRgb(250, 200, 40));
    paint(emoji, QRect(6, 16, 8, 2), qRgb(90, 40, 10));
    QTest::newRow("emoji touching an edge, automatic colour") << emoji << usual << QRect(0, 5, 20, 20);
    // A logo on transparency with a white rim (alpha 250) down its left side and black lettering on the right:
    // the rim shows on any page, so the automatic preset keeps it whatever the blank colour.
    QImage rimmed = filled({40, 30}, 0, QImage::Format_ARGB32);
    paint(rimmed, QRect(0, 5, 3, 20), qRgba(255, 255, 255, 250));
    paint(rimmed, QRect(3, 5, 20, 20), qRgb(200, 40, 40));
    paint(rimmed, QRect(23, 8, 6, 14), qRgb(0, 0, 0));
    TrimOptions automatic;
    automatic.automatic = true;
    QTest::newRow("white rim of a logo on transparency, automatic") << rimmed << automatic << QRect(0, 5, 29, 20);
    QTest::newRow("white rim of a logo on transparency, automatic colour") << rimmed << usual << QRect(0, 5, 29, 20);
    // The same with the blank colour left at white and a tolerance, alone or with shading, dust and scanner edges:
    // a margin of transparency has no colour, so the rim shows on it.
    QTest::newRow("white rim of a logo on transparency, tolerance 8 %")
        << rimmed << tolerant(8, false) << QRect(0, 5, 29, 20);
    TrimOptions overWhite = tolerant(8, false);
    overWhite.shading = true;
    overWhite.scannerEdges = true;
    overWhite.dust = TrimOptions::Dust::UpTo;
    overWhite.dustSize = 6;
    QTest::newRow("white rim of a logo on transparency, every option over white")
        << rimmed << overWhite << QRect(0, 5, 29, 20);
    // A white mug whose lit flank is 5 to 10 levels off the clean white ground.
    QImage mug = filled({60, 40}, White);
    paint(mug, QRect(10, 8, 3, 24), qRgb(250, 250, 250));
    paint(mug, QRect(13, 8, 3, 24), qRgb(245, 245, 246));
    paint(mug, QRect(16, 8, 30, 24), qRgb(200, 200, 205));
    QTest::newRow("faint flank on clean white, tolerance 8 %") << mug << usual << QRect(10, 8, 36, 24);
    // An off-white screenshot whose title bar, 6 levels lighter, runs along the top edge.
    QImage screen = filled({80, 50}, qRgb(246, 246, 246));
    paint(screen, QRect(0, 0, 80, 3), qRgb(252, 252, 252));
    paint(screen, QRect(10, 10, 40, 20), qRgb(60, 60, 60));
    QTest::newRow("off-white screenshot's top rows, tolerance 8 %") << screen << usual << QRect(0, 0, 80, 30);

    // A small logo's lettering: letters 5 px wide with 2 px between them, with dust 8; a speck far off goes.
    QImage lettering = filled({90, 60}, White);
    words(lettering, {20, 20}, 6, 5, 2, 7);
    paint(lettering, QRect(32, 30, 2, 2), qRgb(32, 32, 32)); // a full stop under the line
    paint(lettering, QRect(80, 52, 3, 3), qRgb(32, 32, 32));
    QTest::newRow("lettering and a full stop, dust 8")
        << lettering << dust(TrimOptions::Dust::UpTo, 8) << QRect(20, 20, 40, 12);
    // A full stop of a single pixel pair beside the last letter: isolated dust passes over pairs elsewhere.
    QImage stop = pageWith({{23, 16}, {24, 16}, {2, 2}});
    QTest::newRow("pixel-pair full stop, isolated") << stop << dust(TrimOptions::Dust::Isolated) << QRect(10, 8, 15, 9);

    TrimOptions shading;
    shading.shading = true;
    shading.tolerancePercent = 3;
    // A bottle whose neck touches the top edge and whose body touches the bottom: the columns' own edge
    // colours are the bottle's.
    QImage bottle = filled({60, 60}, White);
    paint(bottle, QRect(25, 0, 10, 20), qRgb(120, 130, 140));
    paint(bottle, QRect(15, 20, 30, 40), qRgb(120, 130, 140));
    QTest::newRow("bottle touching top and bottom, shading") << bottle << shading << QRect(15, 0, 30, 60);
    // A page frame whose rules run to the left and right edges of the picture.
    QImage frame = filled({70, 50}, White);
    paint(frame, QRect(0, 5, 70, 1), qRgb(150, 150, 150));
    paint(frame, QRect(0, 44, 70, 1), qRgb(150, 150, 150));
    paint(frame, QRect(20, 15, 30, 20), qRgb(40, 40, 40));
    QTest::newRow("frame rules to the edges, shading") << frame << shading << QRect(0, 5, 70, 40);
    // A card with a faint 1-px border on a light grey window.
    QImage card = filled({70, 50}, qRgb(240, 240, 240));
    paint(card, QRect(10, 8, 50, 34), qRgb(228, 228, 228));
    paint(card, QRect(11, 9, 48, 32), White);
    paint(card, QRect(20, 20, 20, 6), qRgb(40, 40, 40));
    QTest::newRow("card's faint border, shading") << card << shading << QRect(10, 8, 50, 34);
    // A photograph of a white mug on a teal backdrop that fills the frame but for a white row at the top and the
    // bottom, the backdrop shaded from left to right: the backdrop is the photo's. With every option on, the white
    // rows went as scanner bands and shading took the backdrop for margin; now shading models the sides as the white
    // rows show them, and the whole picture stays (the white rows too: the model cannot follow their colour).
    QImage backdrop = filled({120, 80}, White);
    for (int y = 1; y < 79; ++y)
        for (int x = 0; x < 120; ++x)
            backdrop.setPixel(x, y, qRgb(0, 165 - x / 8, 155 - x / 8));
    paint(backdrop, QRect(45, 20, 30, 40), qRgb(235, 235, 235));
    TrimOptions everything = usual;
    everything.dust = TrimOptions::Dust::UpTo;
    everything.dustSize = 6;
    everything.shading = true;
    everything.scannerEdges = true;
    QTest::newRow("photo's backdrop inside white rows, every option") << backdrop << everything << QRect(0, 0, 120, 80);
    everything.dust = TrimOptions::Dust::Isolated;
    QTest::newRow("photo's backdrop inside white rows, isolated dust")
        << backdrop << everything << QRect(0, 0, 120, 80);

    TrimOptions edges;
    edges.scannerEdges = true;
    edges.autoBlank = true;
    // A line of text 1 px from the top edge of a large page, words with gaps between them.
    QImage heading = paper({600, 400}, 245, 0);
    words(heading, {40, 1}, 9, 40, 15, 7);
    paint(heading, QRect(40, 40, 500, 300), qRgb(30, 30, 30));
    QTest::newRow("text along the top edge, scanner edges") << heading << edges << QRect(40, 1, 500, 339);
    // What should go: a solid bar and a dotted line at the border.
    QImage scan = paper({600, 400}, 245, 0);
    paint(scan, QRect(0, 0, 6, 400), qRgb(20, 20, 20));
    for (int x = 20; x < 590; x += 5)
        paint(scan, QRect(x, 397, 2, 2), qRgb(60, 60, 60));
    paint(scan, QRect(60, 50, 480, 300), qRgb(30, 30, 30));
    QTest::newRow("bar and dotted line, scanner edges") << scan << edges << QRect(60, 50, 480, 300);

    // Light things on a dark ground that the automatic preset might take for a page on a scanner's bed.
    // A white box photographed on black, shaded darker toward its edges over 30 px: the shading is the box's.
    QImage box = filled({400, 400}, qRgb(12, 12, 12));
    for (int y = 50; y < 350; ++y)
        for (int x = 60; x < 340; ++x) {
            const int inside = std::min({x - 60, 339 - x, y - 50, 349 - y});
            const int v = 245 - std::max(0, 30 - inside) * 2;
            box.setPixel(x, y, qRgb(v, v, v - 2));
        }
    paint(box, QRect(170, 180, 60, 40), qRgb(200, 30, 40));
    QTest::newRow("white box on black, automatic") << box << automatic << QRect(60, 50, 280, 300);
    // A light window with a dark sidebar and title bar on a dark desktop: the sidebar is the window's.
    QImage desktop = filled({800, 500}, qRgb(30, 32, 36));
    paint(desktop, QRect(40, 30, 720, 440), qRgb(240, 240, 240));
    paint(desktop, QRect(40, 30, 160, 440), qRgb(45, 47, 52));
    paint(desktop, QRect(40, 30, 720, 30), qRgb(60, 62, 68));
    for (int line = 0; line < 10; ++line)
        paint(desktop, QRect(300, 120 + 28 * line, 300 - (line * 37) % 120, 12), qRgb(40, 40, 40));
    QTest::newRow("window on a dark desktop, automatic") << desktop << automatic << QRect(40, 30, 720, 440);

    // Pictures whose content fills the frame though their ring looks like a margin.
    // An app icon: an opaque body with rounded transparent corners, graded from 255 at the top to 204 at the
    // bottom, a grey rim down its sides and a dark symbol in the middle. Its white top is the icon's own.
    QImage icon = filled({64, 64}, 0, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = std::max({0, 6 - x, x - 57});
            const int dy = std::max({0, 6 - y, y - 57});
            const int v = 255 - 51 * y / 63;
            if (dx * dx + dy * dy <= 36)
                icon.setPixel(x, y, x < 2 || x > 61 ? qRgb(v - 40, v - 40, v - 40) : qRgb(v, v, v));
        }
    paint(icon, QRect(20, 24, 24, 16), qRgb(30, 30, 30));
    QTest::newRow("icon filling the frame, rounded corners, automatic") << icon << automatic << QRect(0, 0, 64, 64);
    QTest::newRow("icon filling the frame, rounded corners, automatic colour") << icon << usual << QRect(0, 0, 64, 64);
    TrimOptions shaded = usual;
    shaded.shading = true;
    QTest::newRow("icon filling the frame, rounded corners, shading") << icon << shaded << QRect(0, 0, 64, 64);
    shaded.autoBlank = false;
    QTest::newRow("icon filling the frame, rounded corners, shading over white")
        << icon << shaded << QRect(0, 0, 64, 64);
    // A badge: black with a grey border inside a white rim at alpha 200 round every edge (its corners
    // transparent). The rim shows on any page but a white one.
    QImage badge = filled({90, 30}, qRgba(255, 255, 255, 200), QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(89, 0), QPoint(0, 29), QPoint(89, 29)})
        badge.setPixel(corner, qRgba(255, 255, 255, 0));
    paint(badge, QRect(1, 1, 88, 28), qRgb(120, 120, 120));
    paint(badge, QRect(2, 2, 86, 26), qRgb(0, 0, 0));
    words(badge, {12, 10}, 4, 12, 6, 9, White);
    QTest::newRow("badge in a translucent white rim, automatic") << badge << automatic << QRect(0, 0, 90, 30);
    QTest::newRow("badge in a translucent white rim, automatic colour") << badge << usual << QRect(0, 0, 90, 30);
    // A book cover inside a 1-px black outline along the picture's edges, a magenta rule at rows 1 and 2 and
    // lettering from row 4: the outline is a frame round the cover, not a scanner's bed; it may go, the cover
    // inside it, white margins, rule and all, stays.
    QImage cover = filled({150, 200}, White);
    paint(cover, QRect(0, 0, 150, 200), qRgb(0, 0, 0));
    paint(cover, QRect(1, 1, 148, 198), White);
    paint(cover, QRect(12, 1, 126, 2), qRgb(180, 40, 135));
    words(cover, {20, 4}, 4, 22, 8, 6);
    paint(cover, QRect(30, 40, 90, 110), qRgb(60, 110, 170));
    words(cover, {30, 170}, 3, 24, 9, 8);
    QTest::newRow("cover in a 1-px outline, a rule inside it, automatic")
        << cover << automatic << QRect(1, 1, 148, 198);
    // A logo on clean white with an anti-aliased rim fading from 18 to 6 levels off white, and a soft shadow
    // below it: a tolerance with white as the blank colour is for a margin's noise, and this margin has none.
    QImage rim = filled({120, 80}, White);
    paint(rim, QRect(30, 20, 60, 30), qRgb(40, 90, 200));
    for (int ring = 1; ring <= 3; ++ring) {
        const int level = 255 - (24 - 6 * ring);
        const QRect around(30 - ring, 20 - ring, 60 + 2 * ring, 30 + 2 * ring);
        for (int x = around.left(); x <= around.right(); ++x) {
            rim.setPixel(x, around.top(), qRgb(level, level, 255));
            rim.setPixel(x, around.bottom(), qRgb(level, level, 255));
        }
        for (int y = around.top(); y <= around.bottom(); ++y) {
            rim.setPixel(around.left(), y, qRgb(level, level, 255));
            rim.setPixel(around.right(), y, qRgb(level, level, 255));
        }
    }
    paint(rim, QRect(32, 54, 58, 4), qRgb(243, 243, 243));
    for (const double percent : {8.0, 20.0}) {
        QTest::newRow(qPrintable(QStringLiteral("faint rim and shadow on clean white, tolerance %1 %").arg(percent)))
            << rim << tolerant(percent, false) << QRect(27, 17, 66, 41);
    }
    // A white panel on a light grey page (17 levels off white): a tolerance that takes in the grey takes the
    // grey for the margin, and the panel's white is content.
    QImage panel = filled({200, 160}, qRgb(238, 238, 238));
    paint(panel, QRect(10, 12, 180, 136), White);
    words(panel, {30, 40}, 3, 30, 8, 8);
    QTest::newRow("white panel on a light grey page, tolerance 8 %") << panel << tolerant(8, false)
                                                                     << QRect(10, 12, 180, 136);
    // A dark editor: a comment 8 levels lighter than the ground above the code. Shading models the ground's
    // colour; the tolerance is for its noise, and it has none.
    QImage editor = filled({300, 200}, qRgb(30, 30, 30));
    words(editor, {20, 12}, 4, 30, 6, 7, qRgb(38, 38, 38));
    for (int line = 0; line < 6; ++line)
        words(editor, {20, 30 + 14 * line}, 3, 25 + 5 * line, 6, 7, qRgb(200, 200, 190));
    TrimOptions shadedTolerance = tolerant(8, false);
    shadedTolerance.shading = true;
    QTest::newRow("dark editor's faint comment, shading and tolerance 8 %")
        << editor << shadedTolerance << QRect(20, 12, 3 * (50 + 6) - 6, 30 + 14 * 5 + 7 - 12);
    // A small landscape: a pale sky in a gradient along the top, a grey peak rising to row 8 and dark
    // foliage, changing from pixel to pixel, along the other three sides. The sky is part of the scene, and the
    // dark foliage along the foot is no scanner's band.
    QImage landscape(128, 128, QImage::Format_RGB32);
    quint32 seed = 4242;
    const auto jitter = [&seed](int spread) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(2 * spread + 1)) - spread;
    };
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const int peak = 8 + std::abs(x - 40) * 3 / 2;   // the mountain's outline
            const int treeLine = 70 + std::abs(x - 64) / 4; // the forest's
            QRgb p;
            if (y >= treeLine || (x < 6 && y > 30)) {
                const int v = 40 + jitter(30);
                p = qRgb(v - 10 + jitter(8), v + 15 + jitter(8), v - 5 + jitter(8));
            } else if (y >= peak) {
                const int v = 150 + jitter(25);
                p = qRgb(v + jitter(6), v + jitter(6), v + 8 + jitter(6));
            } else {
                const int v = 214 + x / 10 + y / 8 + jitter(3); // lighter toward the right, as skies are
                p = qRgb(v - 22 + jitter(2), v + jitter(2), std::min(255, v + 24 + jitter(2)));
            }
            landscape.setPixel(x, y, p);
        }
    QTest::newRow("landscape with a sky along the top, automatic") << landscape << automatic << QRect(0, 0, 128, 128);
    QTest::newRow("landscape with a sky along the top, automatic colour")
        << landscape << usual << QRect(0, 0, 128, 128);
    TrimOptions shadedSky = tolerant(8, false);
    shadedSky.shading = true;
    QTest::newRow("landscape with a sky along the top, shading and tolerance 8 %")
        << landscape << shadedSky << QRect(0, 0, 128, 128);
    // A product on a backdrop graded from 160 on the left to 230 on the right, with camera noise: the object's
    // top fades in over a row 18 levels darker than the backdrop, which is content.
    QImage graded(300, 200, QImage::Format_RGB32);
    quint32 noise = 5;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int v = 160 + 70 * x / 299 + int((noise >> 16) % 3u) - 1;
            graded.setPixel(x, y, qRgb(v, v - 8, v - 14));
        }
    for (int x = 100; x < 200; ++x) {
        const QRgb p = graded.pixel(x, 59);
        graded.setPixel(x, 59, qRgb(qRed(p) - 18, qGreen(p) - 18, qBlue(p) - 18));
    }
    for (int y = 60; y < 150; ++y)
        for (int x = 100; x < 200; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int v = 40 + int((noise >> 16) % 50u);
            graded.setPixel(x, y, qRgb(v + 60, v, v / 2));
        }
    QTest::newRow("product on a graded backdrop, a faint rim on top, automatic")
        << graded << automatic << QRect(100, 59, 100, 91);
    // A window screenshot: the window's grey frame runs round a white pane, 10 rows deep above it (the top of its
    // tab strip) and 4 px down its sides; a status bar in another colour runs along the whole foot. The frame's
    // grey holds the corners, but the strip above the pane is the window's own.
    QImage window = filled({500, 400}, qRgb(204, 204, 204));
    paint(window, QRect(4, 10, 492, 378), White);
    words(window, {20, 30}, 4, 40, 8, 9);
    paint(window, QRect(0, 388, 500, 12), qRgb(120, 200, 120));
    QTest::newRow("window with its frame's strip above the pane, automatic")
        << window << automatic << QRect(0, 0, 500, 400);
    QTest::newRow("window with its frame's strip above the pane, automatic colour")
        << window << usual << QRect(0, 0, 500, 400);
    TrimOptions shadedOnly;
    shadedOnly.shading = true;
    QTest::newRow("window with its frame's strip above the pane, shading")
        << window << shadedOnly << QRect(0, 0, 500, 400);
    // Deeper than a strip, the frame's colour is a backdrop the window lies on.
    QImage padded = filled({500, 400}, qRgb(204, 204, 204));
    paint(padded, QRect(0, 60, 500, 340), window.copy(0, 10, 500, 340).pixel(250, 200));
    words(padded, {20, 90}, 4, 40, 8, 9);
    paint(padded, QRect(0, 388, 500, 12), qRgb(120, 200, 120));
    QTest::newRow("window below a deep band of its frame's colour, automatic colour")
        << padded << usual << QRect(0, 60, 500, 340);
    // A dialog over a dimmed web app: the app's dark header runs along the top, its grey page round the dialog.
    // The header is flat colour, drawn, not a scanner's band: it stays; the grey below the dialog goes.
    QImage dimmed = filled({600, 400}, qRgb(127, 127, 127));
    paint(dimmed, QRect(0, 0, 600, 30), qRgb(20, 50, 33));
    paint(dimmed, QRect(100, 60, 400, 300), White);
    paint(dimmed, QRect(100, 60, 400, 30), qRgb(230, 240, 232));
    words(dimmed, {120, 110}, 5, 50, 12, 10, qRgb(40, 40, 40));
    paint(dimmed, QRect(380, 320, 100, 24), qRgb(23, 84, 27));
    QTest::newRow("dialog over a dimmed app with a dark header, automatic")
        << dimmed << automatic << QRect(0, 0, 600, 360);
    // A diagram whose corner boxes' black outlines lie on the picture's top and left edges, anti-aliased arrows
    // between them: the outlines are the boxes', not a scanner's band along those sides.
    QImage diagram = filled({480, 120}, White);
    const auto outlined = [&](const QRect &r) {
        paint(diagram, QRect(r.left(), r.top(), r.width(), 1), qRgb(0, 0, 0));
        paint(diagram, QRect(r.left(), r.bottom(), r.width(), 1), qRgb(0, 0, 0));
        paint(diagram, QRect(r.left(), r.top(), 1, r.height()), qRgb(0, 0, 0));
        paint(diagram, QRect(r.right(), r.top(), 1, r.height()), qRgb(0, 0, 0));
        words(diagram, r.topLeft() + QPoint(8, 12), 2, 20, 6, 8, qRgb(0, 0, 0));
    };
    outlined(QRect(0, 0, 80, 40));
    outlined(QRect(0, 70, 80, 40));
    outlined(QRect(200, 0, 80, 40));
    outlined(QRect(200, 70, 80, 40));
    for (int x = 80; x < 200; ++x) {
        diagram.setPixel(x, 20, qRgb(60, 60, 60));
        diagram.setPixel(x, 21, qRgb(190, 190, 190));
    }
    QTest::newRow("diagram with boxes on the picture's edges, automatic")
        << diagram << automatic << QRect(0, 0, 280, 110);
}

void TrimTest::contentIsNeverCut()
{
    QFETCH(QImage, image);
    QFETCH(TrimOptions, options);
    QFETCH(QRect, expected);
    QCOMPARE(trimPicture(image, White, options).kept, expected);
}

void TrimTest::automaticPreset_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("expected");

    // A scan: cream paper with noise, a dark band down the left side, text and specks in the margins.
    QImage scan = paper({400, 300}, 236, 4);
    paint(scan, QRect(0, 0, 7, 300), qRgb(35, 33, 30));
    for (int line = 0; line < 8; ++line)
        words(scan, {80, 60 + 22 * line}, 5, 40, 12, 9);
    paint(scan, QRect(30, 30, 2, 2), qRgb(40, 40, 40));
    paint(scan, QRect(360, 270, 3, 3), qRgb(40, 40, 40));
    QTest::newRow("scan") << scan << "scan" << QRect(80, 60, 248, 163);
    // A product photo on white with camera noise and mid tones.
    QImage photo = paper({300, 300}, 252, 2);
    product(photo, QRect(90, 80, 120, 160));
    QTest::newRow("photo") << photo << "photo" << QRect(90, 80, 120, 160);
    // A logo on transparency with an alpha halo of 1 to 4 round it.
    QImage logo = filled({120, 80}, 0, QImage::Format_ARGB32);
    paint(logo, QRect(10, 10, 100, 60), qRgba(0, 0, 255, 3));
    paint(logo, QRect(20, 15, 80, 50), qRgb(200, 30, 30));
    QTest::newRow("graphic") << logo << "graphic" << QRect(20, 15, 80, 50);
    // A screenshot: a window on a flat desktop colour.
    QImage screen = filled({320, 200}, qRgb(58, 110, 165));
    paint(screen, QRect(50, 30, 220, 140), qRgb(240, 240, 240));
    paint(screen, QRect(50, 30, 220, 12), qRgb(30, 60, 120));
    QTest::newRow("screenshot") << screen << "screenshot" << QRect(50, 30, 220, 140);
    // Line art: thin dark strokes on white.
    QImage drawing = filled({300, 200}, White);
    paint(drawing, QRect(40, 30, 200, 2), qRgb(0, 0, 0));
    paint(drawing, QRect(40, 150, 200, 2), qRgb(0, 0, 0));
    paint(drawing, QRect(40, 30, 2, 122), qRgb(0, 0, 0));
    paint(drawing, QRect(238, 30, 2, 122), qRgb(0, 0, 0));
    QTest::newRow("line art") << drawing << "line-art" << QRect(40, 30, 200, 122);
    // A product photo with a thin frame line drawn round it, blank on both sides of the line.
    QImage framed = paper({300, 240}, 252, 2);
    product(framed, QRect(80, 60, 140, 120));
    paint(framed, QRect(12, 12, 276, 1), qRgb(90, 90, 90));
    paint(framed, QRect(12, 227, 276, 1), qRgb(90, 90, 90));
    paint(framed, QRect(12, 12, 1, 216), qRgb(90, 90, 90));
    paint(framed, QRect(287, 12, 1, 216), qRgb(90, 90, 90));
    QTest::newRow("photo in a frame line") << framed << "photo" << QRect(80, 60, 140, 120);
    // A photograph padded with black on its right only: it fills the other three sides, so their medians
    // differ from the black, but a side that a photograph runs along is no gradient to be modelled.
    QImage padded = filled({240, 120}, qRgb(0, 0, 0));
    quint32 seed = 5;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = int((seed >> 16) % 31u) - 15; // texture of +-15 levels over smooth shading
            padded.setPixel(x, y, qRgb(200 - y + v, 150 - y / 2 + v, 120 + x / 4 + v));
        }
    QTest::newRow("photo padded on one side") << padded << "photo" << QRect(0, 0, 120, 120);
    // A drawing from a grey palette whose white is strewn with lone pixels 6 levels off it, up to the edges:
    // the paper's specks are blank, the strokes are the drawing.
    QImage strewn = filled({200, 150}, White);
    quint32 speck = 11;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            speck = speck * 1103515245u + 12345u;
            if ((speck >> 16) % 50u == 0)
                strewn.setPixel(x, y, qRgb(249, 249, 249));
        }
    paint(strewn, QRect(40, 30, 120, 2), qRgb(20, 20, 20));
    paint(strewn, QRect(40, 118, 120, 2), qRgb(20, 20, 20));
    paint(strewn, QRect(40, 30, 2, 90), qRgb(20, 20, 20));
    paint(strewn, QRect(158, 30, 2, 90), qRgb(20, 20, 20));
    QTest::newRow("drawing on specked white") << strewn << "line-art" << QRect(40, 30, 120, 90);

    // Binarised pages (black on white, large as scans are): lines of words 10 px tall every 30 px.
    const auto page = [](QSize size, QPoint at, int lines) {
        QImage image = filled(size, White);
        for (int line = 0; line < lines; ++line)
            words(image, at + QPoint(0, 30 * line), 8, 50, 12, 10, qRgb(0, 0, 0));
        return image;
    };
    const QRect text(150, 120, 8 * 62 - 12, 30 * 24 + 10);
    // A page-edge line along the top, skewed and 3 px thick, ending short of the corners; a thinner one down
    // the left that breaks into dashes, with specks beside it; a black corner of the bed bottom left.
    QImage edged = page({800, 1000}, {150, 120}, 25);
    for (int x = 260; x < 790; ++x)
        paint(edged, QRect(x, 4 + x / 80, 1, 3), qRgb(0, 0, 0));
    for (int y = 150; y < 990; ++y)
        if (y < 600 || y % 24 < 14)
            paint(edged, QRect(3 + y / 300, y, 2, 1), qRgb(0, 0, 0));
    paint(edged, QRect(12, 300, 2, 2), qRgb(0, 0, 0));
    paint(edged, QRect(500, 18, 2, 1), qRgb(0, 0, 0));
    paint(edged, QRect(0, 965, 45, 35), qRgb(0, 0, 0));
    QTest::newRow("binarised page, edge lines and a bed corner") << edged << "line-art" << text;
    // The same page with a line of long joined words cut by the bottom edge (as connected script is): they run
    // along the side but are no straight line, so they stay.
    QImage cut = edged;
    for (int k = 0; k < 3; ++k) {
        paint(cut, QRect(150 + 220 * k, 992, 200, 8), qRgb(0, 0, 0));
        for (int x = 160 + 220 * k; x < 340 + 220 * k; x += 30)
            paint(cut, QRect(x, 960, 4, 32), qRgb(0, 0, 0));
    }
    QTest::newRow("binarised page, words cut by the bottom edge")
        << cut << "scan" << QRect(text.left(), text.top(), 640, 1000 - text.top());
    // A rule near the top with the text close under it: it runs along the side, straight, but it is no edge
    // line apart from the page.
    QImage ruled = page({800, 1000}, {150, 30}, 25);
    paint(ruled, QRect(150, 16, 484, 3), qRgb(0, 0, 0));
    // A binarised page with 2 x 2 specks in its margins, a full stop just after the last word and a folio far
    // below the text: the specks go, the full stop and the folio's digits stay.
    QImage specked = page({1200, 1300}, {300, 200}, 25);
    paint(specked, QRect(200, 500, 2, 2), qRgb(0, 0, 0));
    paint(specked, QRect(1000, 300, 2, 2), qRgb(0, 0, 0));
    paint(specked, QRect(300 + 8 * 62 - 12 + 3, 200 + 30 * 24 + 7, 3, 3), qRgb(0, 0, 0));
    paint(specked, QRect(540, 1150, 8, 14), qRgb(0, 0, 0));
    paint(specked, QRect(552, 1150, 8, 14), qRgb(0, 0, 0));
    QTest::newRow("binarised page, specks, a full stop and a folio")
        << specked << "line-art" << QRect(300, 200, 8 * 62 - 12 + 6, 1164 - 200);
    // A narrow black corner of the bed, 5 x 12, on a page of 1200 pixels, and a stub of the page's edge above it.
    QImage cornered = page({1200, 1300}, {300, 200}, 25);
    paint(cornered, QRect(0, 1288, 5, 12), qRgb(0, 0, 0));
    paint(cornered, QRect(0, 1270, 3, 12), qRgb(0, 0, 0));
    QTest::newRow("binarised page, a narrow bed corner")
        << cornered << "line-art" << QRect(300, 200, 8 * 62 - 12, 30 * 24 + 10);
    QTest::newRow("binarised page, a rule close above the text")
        << ruled << "line-art" << QRect(150, 16, 484, 30 * 24 + 10 + 14);
    // A 1-bit drawing in white on black (a min-is-black fax): a white body over 45 % of the frame, with black eyes
    // and mouth, black all round. Black is the blank, whatever the light share: the white is no page on a bed.
    QImage negative = filled({300, 200}, qRgb(0, 0, 0));
    paint(negative, QRect(40, 40, 220, 125), White);
    paint(negative, QRect(100, 80, 12, 12), qRgb(0, 0, 0));
    paint(negative, QRect(190, 80, 12, 12), qRgb(0, 0, 0));
    paint(negative, QRect(120, 130, 60, 6), qRgb(0, 0, 0));
    QTest::newRow("binarised drawing, white on black")
        << negative.convertToFormat(QImage::Format_Mono) << "screenshot" << QRect(40, 40, 220, 125);

    // A grey scan of a printed page: grey dust and a smudge's fragments in its margins, 5 to 7 px and 17 to 40 px
    // from the text, two of them beside each other; a grey full stop just after the last word, and a folio far
    // below the text in the ink's black. The faint marks apart from the text go; the full stop and the folio stay.
    QImage dusty = paper({480, 640}, 250, 3);
    for (int line = 0; line < 14; ++line)
        words(dusty, {80, 60 + 30 * line}, 5, 50, 12, 10, qRgb(10, 10, 10));
    const int lastWord = 80 + 5 * 62 - 12;                                          // the text's right edge
    paint(dusty, QRect(lastWord + 2, 60 + 30 * 13 + 7, 3, 3), qRgb(140, 140, 140)); // the full stop
    paint(dusty, QRect(40, 250, 6, 5), qRgb(150, 150, 150));
    paint(dusty, QRect(lastWord + 40, 120, 7, 7), qRgb(170, 170, 170));
    paint(dusty, QRect(200, 30, 5, 5), qRgb(130, 130, 130));
    // A speck of 3 x 3 with a faint halo 11 px wide round it (as blur and compression leave), 17 px above the text:
    // its size is its body's.
    paint(dusty, QRect(301, 39, 11, 5), qRgb(234, 234, 234));
    paint(dusty, QRect(305, 40, 3, 3), qRgb(150, 150, 150));
    paint(dusty, QRect(150, 60 + 30 * 13 + 40, 4, 3), qRgb(160, 160, 160));
    paint(dusty, QRect(156, 60 + 30 * 13 + 48, 3, 3), qRgb(190, 190, 190));
    paint(dusty, QRect(220, 600, 8, 12), qRgb(10, 10, 10)); // the folio, 140 px below the text
    QTest::newRow("grey page, faint specks, a grey full stop and a folio")
        << dusty << "scan" << QRect(80, 60, lastWord + 5 - 80, 612 - 60);
    // A product cut by the frame on three sides below an even studio backdrop: the backdrop still goes (a sky
    // along the fourth side stays, as the landscape among the pictures never cut shows).
    QImage cropped = filled({200, 150}, qRgb(252, 252, 252));
    quint32 grain = 99;
    for (int y = 40; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            grain = grain * 1103515245u + 12345u;
            const int d = int((grain >> 16) % 41u) - 20;
            cropped.setPixel(x, y, qRgb(180 + d, 60 + d / 2, 50 + (d * 3) % 17));
        }
    QTest::newRow("product cut by the frame on three sides, studio backdrop")
        << cropped << "photo" << QRect(0, 40, 200, 110);
    // A product on grey with the slivers a composite left on the picture's very edges: a light one a pixel deep
    // down part of the left side, a dark one two deep along part of the bottom. They go; a cable two pixels
    // wide running down the right edge, joined to the product by a cord, is the product's.
    QImage slivered = paper({300, 300}, 222, 2);
    product(slivered, QRect(90, 80, 120, 120));
    paint(slivered, QRect(0, 250, 1, 50), qRgb(252, 252, 252));
    paint(slivered, QRect(120, 298, 60, 2), qRgb(150, 150, 150));
    QTest::newRow("photo with slivers on the picture's edges") << slivered << "photo" << QRect(90, 80, 120, 120);
    QImage cabled = slivered;
    paint(cabled, QRect(298, 30, 2, 150), qRgb(40, 40, 40));
    paint(cabled, QRect(210, 140, 88, 2), qRgb(40, 40, 40));
    QTest::newRow("photo with a cable down its edge") << cabled << "photo" << QRect(90, 30, 210, 170);
    // A notification's screenshot: a button and text on white, and the pixels a window's rounded corners left in
    // three corners of the picture, two of them on the bottom row.
    QImage notice = filled({300, 150}, White);
    paint(notice, QRect(180, 100, 90, 26), qRgb(0, 95, 184));
    words(notice, {20, 24}, 4, 40, 8, 10, qRgb(30, 30, 30));
    words(notice, {20, 50}, 3, 50, 8, 10, qRgb(30, 30, 30));
    for (const auto &[corner, level] : std::initializer_list<std::pair<QPoint, int>>{
             {{0, 0}, 246}, {{0, 148}, 246}, {{0, 149}, 230}, {{1, 149}, 238}, {{2, 149}, 253}, {{299, 149}, 253}})
        notice.setPixel(corner, qRgb(level, level, level));
    QTest::newRow("screenshot with what rounded corners leave in the picture's corners")
        << notice << "screenshot" << QRect(20, 24, 250, 102);
}

void TrimTest::automaticPreset()
{
    QFETCH(QImage, image);
    QFETCH(QString, kind);
    QFETCH(QRect, expected);
    TrimOptions options;
    options.automatic = true;
    const TrimmedPicture trimmed = trimPicture(image, White, options);
    QCOMPARE(QString::fromLatin1(pictureClassName(trimmed.kind)), kind);
    QVERIFY(trimmed.confidence > 0 && trimmed.confidence <= 1);
    QCOMPARE(trimmed.kept, expected);
    // The same rectangle as the bounds alone find.
    QCOMPARE(findContentBounds(image, White, options).rect, expected);
}

void TrimTest::jpegRingingIsPassedOver_data()
{
    QTest::addColumn<QImage>("upright");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QRect>("content");
    // How far outside the content an edge may stay: the lines' own anti-aliasing, and for a saturated colour
    // the chroma subsampling's blur.
    QTest::addColumn<int>("slack");

    // A line drawing saved as a rough JPEG: its ringing reaches up to 7 pixels beyond the lines, inside the
    // coding blocks that hold them.
    QImage drawing = filled({500, 380}, White);
    paint(drawing, QRect(90, 70, 311, 3), qRgb(0, 0, 0));
    paint(drawing, QRect(90, 298, 311, 3), qRgb(0, 0, 0));
    paint(drawing, QRect(90, 70, 3, 231), qRgb(0, 0, 0));
    paint(drawing, QRect(398, 70, 3, 231), qRgb(0, 0, 0));
    const QRect lines(90, 70, 311, 231);
    QTest::newRow("drawing, quality 70") << drawing << 1 << 70 << lines << 1;
    QTest::newRow("drawing, quality 50") << drawing << 1 << 50 << lines << 1;
    // The grid as the upright picture shows it: a turned picture's blocks start at its stored top left.
    for (const int orientation : {3, 6, 8})
        QTest::newRow(qPrintable(QStringLiteral("drawing, orientation %1").arg(orientation)))
            << drawing << orientation << 70 << lines << 1;
    // Faint content in blocks of its own is content, however near the strong lines: light grey notes left of
    // the drawing and below it.
    QImage notes = drawing;
    paint(notes, QRect(60, 150, 12, 4), qRgb(200, 200, 200));
    paint(notes, QRect(200, 320, 40, 3), qRgb(215, 215, 215));
    QTest::newRow("faint notes beside the lines") << notes << 1 << 70 << QRect(60, 70, 341, 253) << 1;
    // A green logo's lettering of solid strokes, ending inside its coding blocks: at quality 86 the ringing below
    // and beside it reaches a little past what smooth edges leave.
    QImage green = filled({160, 160}, White);
    for (int k = 0; k < 6; ++k)
        paint(green, QRect(11 + 22 * k, 27, 14, 94 + (k % 3)), qRgb(137, 164, 60));
    paint(green, QRect(11, 27, 132, 6), qRgb(137, 164, 60));
    QTest::newRow("green lettering, quality 86") << green << 1 << 86 << QRect(11, 27, 132, 96) << 2;
    // A plot's frame whose right and bottom lines end two pixels short of a 16-pixel block's edge, with coloured
    // curves inside: the chroma's ringing, smoothed back up, spills a pixel or two into the next block.
    QImage plot = filled({400, 300}, White);
    paint(plot, QRect(40, 30, 262, 2), qRgb(0, 0, 0));
    paint(plot, QRect(40, 236, 262, 2), qRgb(0, 0, 0));
    paint(plot, QRect(40, 30, 2, 208), qRgb(0, 0, 0));
    paint(plot, QRect(300, 30, 2, 208), qRgb(0, 0, 0));
    for (int x = 44; x < 298; ++x) {
        paint(plot, QRect(x, 60 + (x * 7) % 170, 2, 2), qRgb(31, 119, 180));
        paint(plot, QRect(x, 220 - (x * 5) % 150, 2, 2), qRgb(255, 127, 14));
    }
    QTest::newRow("plot ending short of a block, quality 75") << plot << 1 << 75 << QRect(40, 30, 262, 208) << 1;
}

// A JPEG's ring is coded flat, but the coding leaves a few levels of noise round the content: a product photo's
// backdrop, flat at 243, with a soft shadow's last band 5 levels dark beside the product and a faint line 7 levels
// dark above it, in coding blocks of their own. The band goes, the line stays; a picture of another format keeps
// both.
void TrimTest::jpegCodingNoiseIsNoContent()
{
    QImage photo = filled({300, 240}, qRgb(243, 243, 243));
    product(photo, QRect(80, 60, 120, 120));
    paint(photo, QRect(200, 70, 40, 110), qRgb(238, 238, 238));
    paint(photo, QRect(80, 52, 120, 2), qRgb(236, 236, 236));
    TrimOptions options;
    options.automatic = true;
    QCOMPARE(trimPicture(photo, White, options).kept, QRect(80, 52, 160, 128));
    options.coding.block = QSize(8, 8);
    options.coding.ringing = jpegRingingLevel(90);
    QCOMPARE(trimPicture(photo, White, options).kept, QRect(80, 52, 120, 128));
}

// A product on white saved as a JPEG: the coding keeps the backdrop flat and a third of the product is flat black,
// but the rest of it is shaded as no screenshot's fills are. It is trimmed as a photograph.
void TrimTest::jpegProductOnWhiteIsAPhoto()
{
    QImage photo = filled({300, 300}, White);
    paint(photo, QRect(90, 80, 20, 140), qRgb(20, 20, 20));
    for (int y = 80; y < 220; ++y)
        for (int x = 110; x < 210; ++x) {
            const int v = 40 + (x * 5 + y * 2) / 8;
            photo.setPixel(x, y, qRgb(v, v - 30, v - 60));
        }
    const std::optional<ItemReport> report = automaticOnJpeg(photo, 90);
    QVERIFY(report);
    QCOMPARE(report->pictureClass, QStringLiteral("photo"));
    const QRect product(90, 80, 120, 140);
    QVERIFY(report->kept.contains(product));
    QVERIFY(product.adjusted(-2, -2, 2, 2).contains(report->kept));
}

void TrimTest::jpegRingingIsPassedOver()
{
    QFETCH(QImage, upright);
    QFETCH(int, orientation);
    QFETCH(int, quality);
    QFETCH(QRect, content);
    QFETCH(int, slack);
    // The stored pixels turned so that the EXIF orientation shows `upright`.
    QTransform toStored;
    toStored.rotate(orientation == 3 ? 180 : orientation == 6 ? -90 : orientation == 8 ? 90 : 0);
    const QImage stored = upright.transformed(toStored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.jpg"));
    QVERIFY(stored.save(path, "JPEG", quality));
    if (orientation != 1) {
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                    QStringLiteral("-Orientation#=%1").arg(orientation), path});
        QVERIFY(exiftool.waitForFinished(30000));
        QCOMPARE(exiftool.exitCode(), 0);
    }
    const SourcePicture picture = readPicture(path);
    QVERIFY(picture.ok());
    QCOMPARE(picture.image.size(), upright.size());
    TrimOptions options;
    options.automatic = true;
    const ItemReport report = cropLoadedPicture(picture, path, White, QString(), {}, options, CropMode::DryRun);
    // Every edge at the content or up to `slack` pixels outside it, never inside.
    const QRect kept = report.kept;
    QVERIFY2(kept.contains(content), qPrintable(QStringLiteral("content cut: kept %1,%2 %3x%4")
                                                    .arg(kept.x())
                                                    .arg(kept.y())
                                                    .arg(kept.width())
                                                    .arg(kept.height())));
    const QMargins extra(content.left() - kept.left(), content.top() - kept.top(), kept.right() - content.right(),
                         kept.bottom() - content.bottom());
    QVERIFY2(extra.left() <= slack && extra.top() <= slack && extra.right() <= slack && extra.bottom() <= slack,
             qPrintable(QStringLiteral("margin kept: %1 %2 %3 %4")
                            .arg(extra.left())
                            .arg(extra.top())
                            .arg(extra.right())
                            .arg(extra.bottom())));
}

void TrimTest::faintSpecksBesideJpegPhotographs()
{
    // A page with a coloured picture and its caption, saved as a JPEG and taken for a photograph: faint grey specks
    // 30 to 40 px from it go, a faint mark 4 px beside the picture stays.
    QImage illustrated = filled({300, 400}, White);
    product(illustrated, QRect(60, 50, 180, 200));
    words(illustrated, {90, 268}, 3, 30, 8, 9, qRgb(20, 20, 20));
    paint(illustrated, QRect(53, 150, 3, 3), qRgb(190, 190, 190));
    paint(illustrated, QRect(25, 120, 3, 3), qRgb(190, 190, 190));
    paint(illustrated, QRect(272, 90, 3, 4), qRgb(180, 180, 180));
    paint(illustrated, QRect(150, 320, 4, 3), qRgb(200, 200, 200));
    paint(illustrated, QRect(157, 326, 3, 3), qRgb(190, 190, 190));
    const QRect content(53, 50, 240 - 53, 277 - 50);
    const std::optional<ItemReport> report = automaticOnJpeg(illustrated, 92);
    QVERIFY(report);
    QCOMPARE(report->pictureClass, QStringLiteral("photo"));
    // Every edge at the content or up to 2 px outside it (the compression's blur), never inside.
    const QRect kept = report->kept;
    QVERIFY2(kept.contains(content) && kept.adjusted(2, 2, -2, -2).united(content) == content,
             qPrintable(QStringLiteral("kept %1,%2 to %3,%4")
                            .arg(kept.left())
                            .arg(kept.top())
                            .arg(kept.right())
                            .arg(kept.bottom())));
}

namespace {

// A page of text lying on a scanner's bed, turned by `degrees` about the point `centre` of a picture of `size`;
// `illustrated` adds a red picture printed to the page's right edge. The page's paper has noise.
QImage pageOnBed(QSize size, QPoint centre, double degrees, QRgb bed, int paperTone, bool illustrated)
{
    QImage page = paperTone == 255 ? filled({600, 800}, White) : paper({600, 800}, paperTone, 4);
    for (int line = 0; line < 24; ++line)
        words(page, {90, 100 + 24 * line}, 6, 50, 12, 10, paperTone == 255 ? 0xFF000000 : 0xFF202020);
    if (illustrated)
        paint(page, QRect(430, 620, 170, 90), qRgb(200, 40, 40));
    QImage picture = filled(size, bed);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.rotate(degrees);
    painter.drawImage(QPoint(-300, -400), page);
    return picture;
}

} // namespace

void TrimTest::scannerBedIsMargin_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("illustrated");
    QTest::addColumn<bool>("speckled");

    // The bed all round the page, which lies straight or skewed: the bed's wedges are margin.
    QTest::newRow("straight, bed all round") << QSize(700, 900) << QPoint(350, 450) << 0.0 << false << false;
    QTest::newRow("skewed 3 degrees") << QSize(700, 900) << QPoint(350, 450) << 3.0 << false << false;
    QTest::newRow("skewed -2 degrees") << QSize(700, 900) << QPoint(350, 450) << -2.0 << false << false;
    // A band along two sides only, the page running past the others.
    QTest::newRow("skewed, band along two sides") << QSize(600, 800) << QPoint(330, 430) << 2.0 << false << false;
    // A red picture printed to the page's edge touches the bed: it is content, to its last pixel.
    QTest::newRow("picture to the page's edge") << QSize(700, 900) << QPoint(350, 450) << 0.0 << true << false;
    QTest::newRow("picture to the edge, skewed") << QSize(700, 900) << QPoint(350, 450) << 2.0 << true << false;
    // A page photographed on a dark floor: light specks of a few pixels all over the floor.
    QTest::newRow("skewed, light specks on the bed") << QSize(700, 900) << QPoint(350, 450) << 2.0 << false << true;
}

void TrimTest::scannerBedIsMargin()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, centre);
    QFETCH(double, degrees);
    QFETCH(bool, illustrated);
    QFETCH(bool, speckled);
    QImage scan = pageOnBed(size, centre, degrees, qRgb(25, 25, 25), 236, illustrated);
    quint32 seed = 31;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(below));
    };
    for (int speck = 0; speckled && speck < 3000; ++speck) {
        const QRect at(next(size.width() - 4), next(size.height() - 2), 2 + next(3), 1 + next(2));
        bool onBed = true; // specks on the floor only, not on the page
        for (int y = at.top() - 1; y <= at.bottom() + 1 && onBed; ++y)
            for (int x = at.left() - 1; x <= at.right() + 1 && onBed; ++x)
                onBed = !scan.rect().contains(x, y) || qRed(scan.pixel(x, y)) < 60;
        if (onBed)
            paint(scan, at, qRgb(190, 190, 185));
    }
    // What the page holds: the same page drawn in black on white, on a white bed.
    TrimOptions clear;
    clear.tolerancePercent = 50; // the page's marks at half their strength, not their anti-aliased rims
    clear.toleranceToMargin = false;
    const QRect content =
        findContentBounds(pageOnBed(size, centre, degrees, White, 255, illustrated), White, clear).rect;
    TrimOptions options;
    options.automatic = true;
    const TrimmedPicture trimmed = trimPicture(scan, White, options);
    QCOMPARE(QString::fromLatin1(pictureClassName(trimmed.kind)), QStringLiteral("scan"));
    const QRect kept = trimmed.kept;
    const auto describe = [](const QRect &r) {
        return QStringLiteral("%1,%2 to %3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    QVERIFY2(kept.contains(content),
             qPrintable(QStringLiteral("content %1 cut: kept %2").arg(describe(content), describe(kept))));
    QVERIFY2(content.left() - kept.left() <= 2 && content.top() - kept.top() <= 2 && kept.right() - content.right() <= 2
                 && kept.bottom() - content.bottom() <= 2,
             qPrintable(QStringLiteral("content %1, kept %2").arg(describe(content), describe(kept))));
}

void TrimTest::optionsOnPicturesOneLineThin_data()
{
    QTest::addColumn<TrimOptions>("options");
    QTest::newRow("exact") << TrimOptions();
    TrimOptions shading;
    shading.shading = true;
    QTest::newRow("shading") << shading;
    shading.tolerancePercent = 8;
    shading.autoBlank = true;
    shading.dust = TrimOptions::Dust::UpTo;
    shading.dustSize = 6;
    shading.scannerEdges = true;
    QTest::newRow("every option") << shading;
    TrimOptions automatic;
    automatic.automatic = true;
    QTest::newRow("automatic") << automatic;
}

// A picture one pixel high or wide: every option keeps its content (the shading model once read past the rows
// it sampled on such a picture).
void TrimTest::optionsOnPicturesOneLineThin()
{
    QFETCH(TrimOptions, options);
    for (const bool across : {true, false}) {
        QImage line = filled(across ? QSize(9, 1) : QSize(1, 9), White);
        for (int i = 3; i < 6; ++i)
            line.setPixel(across ? QPoint(i, 0) : QPoint(0, i), qRgb(20, 40, 90));
        const QRect content = across ? QRect(3, 0, 3, 1) : QRect(0, 3, 1, 3);
        const QRect kept = trimPicture(line, White, options).kept;
        QVERIFY2(kept.contains(content) && line.rect().contains(kept),
                 qPrintable(QStringLiteral("%1: kept %2,%3 %4x%5")
                                .arg(across ? u"9 x 1" : u"1 x 9")
                                .arg(kept.x())
                                .arg(kept.y())
                                .arg(kept.width())
                                .arg(kept.height())));
    }
}

void TrimTest::keptRectangle_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QRect>("expected");
    const int all = TrimOptions::AllEdges;
    QTest::newRow("margin 3") << 3 << all << QRect(7, 5, 18, 15);
    QTest::newRow("margin clamped at the picture's edge") << 12 << all << QRect(0, 0, 34, 29);
    QTest::newRow("top and bottom only") << 0 << int(TrimOptions::Top | TrimOptions::Bottom) << QRect(0, 8, 40, 9);
    QTest::newRow("left only, margin 2") << 2 << int(TrimOptions::Left) << QRect(8, 0, 32, 30);
}

void TrimTest::keptRectangle()
{
    QFETCH(int, margin);
    QFETCH(int, edges);
    QFETCH(QRect, expected);
    TrimOptions options;
    options.margin = margin;
    options.edges = edges;
    const QImage image = pageWith({});
    const TrimmedPicture trimmed = trimPicture(image, White, options);
    QCOMPARE(trimmed.kept, expected);
    QCOMPARE(trimmed.image.size(), expected.size());
    QCOMPARE(trimmed.image.pixel(0, 0), image.pixel(expected.topLeft()));
}

QTEST_GUILESS_MAIN(TrimTest)
#include "tst_trim.moc"
