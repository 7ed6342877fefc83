#include "TestSupport.h"
#include "crop/ContentBounds.h"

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
    void keptRectangle_data();
    void keptRectangle();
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
        << pageWith(square({1, 1}, 3) + square({35, 12}, 2)) << dust(TrimOptions::Dust::UpTo, 3) << block;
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
    QTest::newRow("shading 60 to 240, shading off") << shaded << flat << shaded.rect();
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
    QTest::newRow("scanner bar and dotted line, isolated dust only") << scan << isolated << QRect(0, 0, 70, 80);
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
    options.tolerancePercent = 40; // enough to pass over the faint corners
    QCOMPARE(trimPicture(image, White, options).kept, QRect(8, 6, 12, 6));
    QCOMPARE(findContentBounds(image, White).rect, image.rect()); // white is not this page's blank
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
