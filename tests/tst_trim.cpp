#include "TestSupport.h"
#include "crop/ContentBounds.h"

#include <QtTest>

using namespace trimora;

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

QTEST_GUILESS_MAIN(TrimTest)
#include "tst_trim.moc"
