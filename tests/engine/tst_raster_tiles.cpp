// A thread's tiles (raster_tiles): once found full, its tiles, or the whole canvas, are no
// longer walked, and yet every pixel of the polyline comes out.
#include "raster_support.h"

#include <QImage>
#include <QPoint>
#include <QTest>

#include <cstdint>
#include <vector>

namespace {

// Moves along the frame just outside a w x h image, which paint nothing, from the last point (on
// the frame) to `to` (on the frame), by way of the corner (-1, -1).
void alongFrame(std::vector<TScreenPoint> &points, TScreenPoint to, int w, int h)
{
    const auto corner = [w, h](TScreenPoint p) {
        return p.X == w ? TScreenPoint { w, -1 }
            : p.Y == h  ? TScreenPoint { -1, h }
                        : TScreenPoint { -1, -1 };
    };
    const TScreenPoint from = points.empty() ? TScreenPoint { -1, -1 } : points.back();
    for (const TScreenPoint p : { corner(from), TScreenPoint { -1, -1 }, corner(to), to })
        points.push_back(p);
}

} // namespace

class tst_RasterTiles : public QObject
{
    Q_OBJECT

private slots:
    void fullTilesKeepLatePixels_data();
    void fullTilesKeepLatePixels();
};

// Tiles, or a whole canvas, found full stop the walking of their pixels: a pixel that only the
// last segment paints, all the others marked long before, must still come out.
void tst_RasterTiles::fullTilesKeepLatePixels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("late");
    QTest::addColumn<QPoint>("from"); // the last segment, from late + from to late + to
    QTest::addColumn<QPoint>("to");

    QTest::newRow("canvas's last pixel, short row")
        << 8 << 6 << QPoint(7, 5) << QPoint(-8, 0) << QPoint(1, 0);
    // 70 x 50 leaves tiles of 6 columns and 2 rows at the edges.
    QTest::newRow("canvas's last pixel, long row")
        << 70 << 50 << QPoint(69, 49) << QPoint(-70, 0) << QPoint(1, 0);
    QTest::newRow("tile's last pixel, slanted through")
        << 70 << 50 << QPoint(15, 15) << QPoint(-20, -7) << QPoint(20, 7);
    QTest::newRow("tile's first pixel, steep through")
        << 70 << 50 << QPoint(16, 16) << QPoint(-5, -24) << QPoint(5, 24);
    // In by a tile's side and on out by its bottom, in few steps: tiles are looked at over
    // chunks of steps that each keep to one column of tiles.
    QTest::newRow("turning a tile's corner")
        << 70 << 50 << QPoint(16, 15) << QPoint(-10, -3) << QPoint(30, 9);
    QTest::newRow("steep through, upward")
        << 70 << 50 << QPoint(33, 40) << QPoint(5, 24) << QPoint(-5, -24);
    QTest::newRow("run ends just past it")
        << 70 << 50 << QPoint(40, 24) << QPoint(-40, 0) << QPoint(1, 0);
    QTest::newRow("run starts at it")
        << 70 << 50 << QPoint(20, 30) << QPoint(0, 0) << QPoint(40, 3);
    QTest::newRow("run starts at it, leftward and up")
        << 70 << 50 << QPoint(50, 30) << QPoint(0, 0) << QPoint(-40, -10);
    QTest::newRow("edge tile, column")
        << 70 << 50 << QPoint(66, 48) << QPoint(0, -45) << QPoint(0, 2);
}

void tst_RasterTiles::fullTilesKeepLatePixels()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, late);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);

    const int w = width, h = height;
    const int32_t lx = late.x(), ly = late.y();
    const TScreenPoint start { lx + from.x(), ly + from.y() };
    const TScreenPoint end { lx + to.x(), ly + to.y() };
    {
        QImage alone = blank(w, h);
        referenceWalk(alone, { start.X, start.Y, end.X, end.Y });
        QVERIFY2(alone.pixel(late) == inkPixel, "the last segment must paint the late pixel");
    }

    // Every pixel but the late one, over and over: each row across, the late one's row in two
    // parts walked away from it.
    std::vector<TScreenPoint> points;
    while (points.size() < 300000) {
        for (int32_t y = 0; y < h; ++y) {
            if (y == ly)
                continue;
            alongFrame(points, { -1, y }, w, h);
            points.push_back({ w, y });
        }
        alongFrame(points, { lx - 1, -1 }, w, h);
        points.push_back({ lx - 1, ly });
        points.push_back({ -1, ly });
        alongFrame(points, { lx + 1, -1 }, w, h);
        points.push_back({ lx + 1, ly });
        points.push_back({ w, ly });
    }
    // Then the last segment, reached along a row or a column that keeps off the late pixel.
    const bool alongRow = start.X == lx && start.Y > ly;
    alongFrame(
        points, alongRow ? TScreenPoint { -1, start.Y } : TScreenPoint { start.X, -1 }, w, h);
    points.push_back(start);
    points.push_back(end);

    QImage expected = blank(w, h);
    expected.fill(inkPixel);
    QImage image = blank(w, h);
    QVERIFY(DrawPolyline(image, points.data(), points.size() - 1, ink));
    QCOMPARE(painted(image).size(), w * h - 1);
    QCOMPARE(image.pixel(late), background);
    image = blank(w, h);
    QVERIFY(DrawPolyline(image, points.data(), points.size(), ink));
    QCOMPARE(difference(image, expected), QByteArray());
}
QTEST_APPLESS_MAIN(tst_RasterTiles)
#include "tst_raster_tiles.moc"
