// Polylines (raster_parts): the segments from point to point, shared out over threads into marks
// of their own and painted once all are walked, and a drawing given up on request.
#include "raster_support.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <sched.h>

class tst_RasterParts : public QObject
{
    Q_OBJECT

private slots:
    void polylinePixels_data();
    void polylinePixels();
    void polylineEqualsSegments();
    void largePolylineEqualsSegments_data();
    void largePolylineEqualsSegments();
    void oneCpu();
    void stopRequest_data();
    void stopRequest();
};

void tst_RasterParts::polylinePixels_data()
{
    QTest::addColumn<QList<TScreenPoint>>("points");
    QTest::addColumn<QList<QPoint>>("expected");

    using S = QList<TScreenPoint>;
    using L = QList<QPoint>;
    QTest::newRow("none") << S {} << L {};
    QTest::newRow("one point") << S { { 2, 2 } } << L {};
    QTest::newRow("two points") << S { { 1, 1 }, { 4, 1 } } << L { { 1, 1 }, { 2, 1 }, { 3, 1 } };
    // The corner is painted, the last vertex is not.
    QTest::newRow("corner") << S { { 1, 1 }, { 4, 1 }, { 4, 4 } }
                            << L { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 4, 2 }, { 4, 3 } };
    QTest::newRow("closed square")
        << S { { 1, 1 }, { 3, 1 }, { 3, 3 }, { 1, 3 }, { 1, 1 } }
        << L { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 3, 2 }, { 3, 3 }, { 2, 3 }, { 1, 3 }, { 1, 2 } };
    QTest::newRow("repeated point")
        << S { { 2, 2 }, { 2, 2 }, { 4, 2 } } << L { { 2, 2 }, { 3, 2 } };
    QTest::newRow("via far off") << S { { 1, 4 }, { maxInt, 4 },
        { 1, 4 } } << L { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 4 } };
}

void tst_RasterParts::polylinePixels()
{
    QFETCH(QList<TScreenPoint>, points);
    QFETCH(QList<QPoint>, expected);

    QImage image = blank(8, 6);
    DrawPolyline(image, points.constData(), static_cast<std::size_t>(points.size()), ink);
    QCOMPARE(painted(image), inRowOrder(expected));
}

void tst_RasterParts::polylineEqualsSegments()
{
    const quint64 seed = 99;
    SegmentSource source(seed, 37, 23);
    for (int round = 0; round < 50; ++round) {
        std::vector<TScreenPoint> points;
        for (int i = 0; i < 40; ++i) {
            const Segment s = source.next();
            points.push_back({ s.x0, s.y0 });
        }
        QImage byLine = blank(37, 23);
        DrawPolyline(byLine, points.data(), points.size(), ink);
        QImage bySegment = blank(37, 23);
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            DrawSegment(bySegment, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, ink);
        const QByteArray diff = difference(byLine, bySegment);
        if (!diff.isEmpty())
            QFAIL(("seed " + QByteArray::number(seed) + ", polyline " + QByteArray::number(round)
                + ": " + diff)
                      .constData());
    }
}

// Polylines long enough to be drawn in bands of rows by several threads (where the machine has
// the CPUs): the pixels must be those of the segments drawn one by one.
void tst_RasterParts::largePolylineEqualsSegments_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("kind");

    QTest::newRow("drawing area, mixed segments") << 425 << 415 << 0;
    QTest::newRow("drawing area, rows along band edges") << 425 << 415 << 1;
    QTest::newRow("drawing area, ends within the image") << 425 << 415 << 2;
    QTest::newRow("fewer rows than threads") << 300 << 3 << 0;
    QTest::newRow("one row") << 300 << 1 << 2;
    QTest::newRow("one column") << 1 << 500 << 2;
    QTest::newRow("one pixel a segment, each its own") << 1000 << 1000 << 3;
    QTest::newRow("drawing area, ends in a turned rectangle") << 425 << 415 << 4;
}

void tst_RasterParts::largePolylineEqualsSegments()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, kind);

    constexpr int kPoints = 70000;
    const quint64 seed = 4242;
    SegmentSource source(seed, width, height);
    std::mt19937_64 rng(seed);
    std::vector<TScreenPoint> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        switch (kind) {
        case 0: {
            const Segment s = source.next();
            points.push_back({ s.x0, s.y0 });
            break;
        }
        case 1: { // across the whole width, on every row in turn, so each band edge is met
            const int32_t y = i / 2 % height;
            points.push_back({ i % 4 < 2 ? -5 : width + 5, y });
            break;
        }
        case 2:
            points.push_back(
                { int32_t(rng() % uint64_t(width)), int32_t(rng() % uint64_t(height)) });
            break;
        case 4: { // ends inside the image turned a little about its centre: long segments
            // that fill most tiles and cross them again, the corners' tiles never full
            const double u = double(rng() % 100000) / 100000 * width - width / 2.0;
            const double v = double(rng() % 100000) / 100000 * height - height / 2.0;
            const double c = std::cos(0.03), sn = std::sin(0.03);
            points.push_back({ int32_t(std::lround(width / 2.0 + c * u - sn * v)),
                int32_t(std::lround(height / 2.0 + sn * u + c * v)) });
            break;
        }
        default: { // back and forth along the rows, a pixel a segment: none paints another's
            const int32_t row = i / width;
            const int32_t along = i % width;
            points.push_back({ row % 2 ? width - 1 - along : along, row });
            break;
        }
        }
    }
    QImage byLine = blank(width, height);
    DrawPolyline(byLine, points.data(), points.size(), ink);
    QImage bySegment = blank(width, height);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        DrawSegment(bySegment, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, ink);
    QByteArray diff = difference(byLine, bySegment);
    if (!diff.isEmpty())
        QFAIL(("seed " + QByteArray::number(seed) + ": " + diff).constData());
    QImage byRule = blank(width, height);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        referenceByColumn(byRule, { points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y });
    diff = difference(byLine, byRule);
    if (!diff.isEmpty())
        QFAIL(("seed " + QByteArray::number(seed) + ", against the rule: " + diff).constData());
}

// Where the process may run on one CPU only, a long polyline is still drawn as the rule has it.
void tst_RasterParts::oneCpu()
{
    cpu_set_t before;
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    std::vector<TScreenPoint> points = overInk(Over::Mixed, 425, 415, 31);
    const std::vector<TScreenPoint> spiral = overInk(Over::Spiral, 425, 415, 32);
    points.insert(points.end(), spiral.begin(), spiral.end());
    QImage drawn = blank(425, 415);
    const bool whole = DrawPolyline(drawn, points.data(), points.size(), ink);
    const std::atomic<bool> stop { true };
    QImage stopped = blank(425, 415);
    const bool stoppedWhole = DrawPolyline(stopped, points.data(), points.size(), ink, &stop);
    sched_setaffinity(0, sizeof before, &before);
    QVERIFY(whole);
    QVERIFY(!stoppedWhole);
    QCOMPARE(painted(stopped), QList<QPoint> {});
    const QByteArray diff = againstRule(drawn, points);
    if (!diff.isEmpty())
        QFAIL(diff.constData());
}

void tst_RasterParts::stopRequest_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("stopSet");
    QTest::addColumn<bool>("whole");

    // Below and above the length that is shared over threads, and longer than one check's worth.
    QTest::newRow("short, set") << 50 << true << false;
    QTest::newRow("short, never set") << 50 << false << true;
    QTest::newRow("long, set") << 300000 << true << false;
    QTest::newRow("long, never set") << 300000 << false << true;
}

void tst_RasterParts::stopRequest()
{
    QFETCH(int, count);
    QFETCH(bool, stopSet);
    QFETCH(bool, whole);

    std::mt19937_64 rng(31);
    std::vector<TScreenPoint> points(static_cast<std::size_t>(count));
    for (TScreenPoint &p : points)
        p = { int32_t(rng() % 60) - 5, int32_t(rng() % 50) - 5 };
    QImage plain = blank(50, 40);
    QVERIFY(DrawPolyline(plain, points.data(), points.size(), ink));

    const std::atomic<bool> stop { stopSet };
    QImage image = blank(50, 40);
    QCOMPARE(DrawPolyline(image, points.data(), points.size(), ink, &stop), whole);
    QCOMPARE(difference(image, whole ? plain : blank(50, 40)), QByteArray());
}
QTEST_APPLESS_MAIN(tst_RasterParts)
#include "tst_raster_parts.moc"
