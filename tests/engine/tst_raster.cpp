// The clipped line walk on a QImage.
#include "../test_support.h"
#include "raster.h"
#include "raster_repeats.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include <sched.h>

namespace {

constexpr uint32_t background = 0xFF102030u;
constexpr uint32_t ink = 0x00ABCDEFu;
constexpr uint32_t inkPixel = 0xFF000000u | ink;
constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

struct Segment
{
    int32_t x0, y0, x1, y1;
};

QImage blank(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(background);
    return image;
}

// Painted pixels in row order.
QList<QPoint> painted(const QImage &image)
{
    QList<QPoint> out;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != background)
                out.append(QPoint(x, y));
    }
    return out;
}

// n pixels from start on, one step apart.
QList<QPoint> steps(QPoint start, QPoint step, int n)
{
    QList<QPoint> out;
    for (int i = 0; i < n; ++i)
        out.append(start + i * step);
    return out;
}

QList<QPoint> inRowOrder(QList<QPoint> points)
{
    std::sort(points.begin(), points.end(),
        [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    return points;
}

// The walk's rule from its definition, in the plainest arithmetic. The segment takes |dmajor|
// unit steps along its major axis (x when |dx| >= |dy|, else y), from its start up to but not
// including its end. At step k the segment itself lies k |dminor| / |dmajor| from the start along
// the minor axis, and the pixel painted is the one nearest that point, an exact half going
// toward the end.
struct Rule
{
    explicit Rule(Segment s)
    {
        const int64_t dx = int64_t(s.x1) - s.x0;
        const int64_t dy = int64_t(s.y1) - s.y0;
        xMajor = std::abs(dx) >= std::abs(dy);
        const int64_t dMajor = xMajor ? dx : dy;
        const int64_t dMinor = xMajor ? dy : dx;
        majorStart = xMajor ? s.x0 : s.y0;
        minorStart = xMajor ? s.y0 : s.x0;
        majorDir = dMajor < 0 ? -1 : 1;
        minorDir = dMinor < 0 ? -1 : 1;
        length = static_cast<uint64_t>(std::abs(dMajor));
        rise = static_cast<uint64_t>(std::abs(dMinor));
    }

    // The step whose major coordinate is a; false when the segment takes none there.
    bool stepAt(int64_t a, uint64_t &k) const
    {
        const int64_t from = (a - majorStart) * majorDir;
        if (from < 0 || static_cast<uint64_t>(from) >= length)
            return false;
        k = static_cast<uint64_t>(from);
        return true;
    }

    // The pixel of step k < length.
    void pixel(uint64_t k, int64_t &x, int64_t &y) const
    {
        // k |dminor| < 2^64, so the offset k |dminor| / |dmajor| is exact as a quotient and a
        // remainder; the remainder is at least half of |dmajor| when the nearer integer (or the
        // one toward the end, at an exact half) is the next one up.
        const uint64_t numerator = k * rise;
        const uint64_t whole = numerator / length;
        const uint64_t remainder = numerator % length;
        const auto offset = static_cast<int64_t>(whole + (2 * remainder >= length ? 1 : 0));
        const int64_t major = majorStart + majorDir * static_cast<int64_t>(k);
        const int64_t minor = minorStart + minorDir * offset;
        x = xMajor ? major : minor;
        y = xMajor ? minor : major;
    }

    bool xMajor;
    int64_t majorStart, minorStart;
    int64_t majorDir, minorDir;
    uint64_t length; // the steps: |dmajor|, none for a zero-length segment
    uint64_t rise; // |dminor|
};

void plot(QImage &image, int64_t x, int64_t y)
{
    if (x >= 0 && x < image.width() && y >= 0 && y < image.height())
        reinterpret_cast<uint32_t *>(image.scanLine(static_cast<int>(y)))[x] = inkPixel;
}

// The rule over the whole segment, each pixel clipped on its own.
void referenceWalk(QImage &image, Segment s)
{
    const Rule rule(s);
    for (uint64_t k = 0; k < rule.length; ++k) {
        int64_t x, y;
        rule.pixel(k, x, y);
        plot(image, x, y);
    }
}

// The rule at only the major coordinates the image has: fit for segments far too long to walk,
// and free of any clipping arithmetic.
void referenceByColumn(QImage &image, Segment s)
{
    const Rule rule(s);
    const int64_t limit = rule.xMajor ? image.width() : image.height();
    // Only those the segment's ends span need a look.
    const int64_t end = rule.xMajor ? s.x1 : s.y1;
    const int64_t from = std::max<int64_t>(0, std::min(rule.majorStart, end));
    const int64_t to = std::min(limit - 1, std::max(rule.majorStart, end));
    for (int64_t a = from; a <= to; ++a) {
        uint64_t k;
        int64_t x, y;
        if (rule.stepAt(a, k)) {
            rule.pixel(k, x, y);
            plot(image, x, y);
        }
    }
}

// Empty when equal, else where and how the two first differ.
QByteArray difference(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const uint32_t *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const uint32_t *>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x)
            if (a[x] != e[x])
                return QByteArray("pixel (") + QByteArray::number(x) + ", " + QByteArray::number(y)
                    + ") is " + QByteArray::number(a[x], 16) + ", expected "
                    + QByteArray::number(e[x], 16);
    }
    return {};
}

QByteArray describe(Segment s)
{
    return QByteArray("(") + QByteArray::number(s.x0) + ", " + QByteArray::number(s.y0) + ") -> ("
        + QByteArray::number(s.x1) + ", " + QByteArray::number(s.y1) + ")";
}

// Random segments of several kinds, so that short, long, and 32-bit-limit ends all come up and
// a good share of the long ones cross the image. Most are short enough to walk whole.
class SegmentSource
{
public:
    SegmentSource(uint64_t seed, int w, int h)
        : rng(seed)
        , w(w)
        , h(h)
    { }

    Segment next()
    {
        switch (pick(0, 9)) {
        case 0:
        case 1: // short, around the image and its edges
            return { near(w), near(h), near(w), near(h) };
        case 2:
        case 3: { // from near the image to up to 1e5 away
            const int32_t x = near(w), y = near(h);
            return { x, y, x + pick(-100000, 100000), y + pick(-100000, 100000) };
        }
        case 4:
        case 5: // anywhere within 5e4
            return { pick(-50000, 50000), pick(-50000, 50000), pick(-50000, 50000),
                pick(-50000, 50000) };
        case 6: { // through a point of the image, ends spread over the whole range
            for (;;) {
                const int64_t px = pick(0, w - 1), py = pick(0, h - 1);
                const int64_t qx = any(), qy = any();
                const int64_t rx = 2 * px - qx, ry = 2 * py - qy;
                if (rx >= minInt && rx <= maxInt && ry >= minInt && ry <= maxInt)
                    return { int32_t(qx), int32_t(qy), int32_t(rx), int32_t(ry) };
            }
        }
        case 7: // from inside to anywhere
            return { near(w), near(h), any(), any() };
        case 8: // at or next to the limits, or inside
            return { edgy(w), edgy(h), edgy(w), edgy(h) };
        default: // anywhere
            return { any(), any(), any(), any() };
        }
    }

private:
    int32_t pick(int64_t lo, int64_t hi)
    {
        return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
    }
    int32_t near(int size) { return pick(-20, size + 20); }
    int32_t any() { return pick(minInt, maxInt); }
    int32_t edgy(int size)
    {
        switch (pick(0, 2)) {
        case 0:
            return minInt + pick(0, 3);
        case 1:
            return maxInt - pick(0, 3);
        default:
            return pick(-2, size + 1);
        }
    }

    std::mt19937_64 rng;
    int w, h;
};

} // namespace

Q_DECLARE_METATYPE(Segment)

class tst_Raster : public QObject
{
    Q_OBJECT

private slots:
    void segmentPixels_data();
    void segmentPixels();
    void polylinePixels_data();
    void polylinePixels();
    void clippedEqualsWhole_data();
    void clippedEqualsWhole();
    void fasterWalksMatchRule_data();
    void fasterWalksMatchRule();
    void polylineEqualsSegments();
    void fullTilesKeepLatePixels_data();
    void fullTilesKeepLatePixels();
    void largePolylineEqualsSegments_data();
    void largePolylineEqualsSegments();
    void linesOverInk_data();
    void linesOverInk();
    void oneCpu();
    void walkedSegmentsKnowOnlyThoseWalked();
    void stopRequest_data();
    void stopRequest();
    void otherFormats_data();
    void otherFormats();
    void writesThroughStrideAndDetaches();
};

// An 8 x 6 image throughout.
void tst_Raster::segmentPixels_data()
{
    QTest::addColumn<Segment>("segment");
    QTest::addColumn<QList<QPoint>>("expected");

    using L = QList<QPoint>;
    QTest::newRow("right") << Segment { 2, 3, 6, 3 }
                           << L { { 2, 3 }, { 3, 3 }, { 4, 3 }, { 5, 3 } };
    QTest::newRow("left") << Segment { 6, 3, 2, 3 } << L { { 6, 3 }, { 5, 3 }, { 4, 3 }, { 3, 3 } };
    QTest::newRow("down") << Segment { 1, 1, 1, 4 } << L { { 1, 1 }, { 1, 2 }, { 1, 3 } };
    QTest::newRow("up") << Segment { 1, 4, 1, 1 } << L { { 1, 4 }, { 1, 3 }, { 1, 2 } };
    QTest::newRow("diagonal down right")
        << Segment { 1, 1, 4, 4 } << L { { 1, 1 }, { 2, 2 }, { 3, 3 } };
    QTest::newRow("diagonal up left")
        << Segment { 4, 4, 1, 1 } << L { { 4, 4 }, { 3, 3 }, { 2, 2 } };
    QTest::newRow("diagonal up right")
        << Segment { 1, 4, 4, 1 } << L { { 1, 4 }, { 2, 3 }, { 3, 2 } };
    QTest::newRow("diagonal down left")
        << Segment { 4, 1, 1, 4 } << L { { 4, 1 }, { 3, 2 }, { 2, 3 } };
    QTest::newRow("one step") << Segment { 3, 3, 4, 4 } << L { { 3, 3 } };
    QTest::newRow("zero length") << Segment { 3, 3, 3, 3 } << L {};
    // Halves go toward the end, so the two directions of one segment differ.
    QTest::newRow("shallow, halves forward")
        << Segment { 0, 0, 4, 2 } << L { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 } };
    QTest::newRow("shallow, halves backward")
        << Segment { 4, 2, 0, 0 } << L { { 4, 2 }, { 3, 1 }, { 2, 1 }, { 1, 0 } };
    QTest::newRow("steep") << Segment { 0, 0, 1, 3 } << L { { 0, 0 }, { 0, 1 }, { 1, 2 } };
    QTest::newRow("steep, halves forward")
        << Segment { 5, 0, 3, 4 } << L { { 5, 0 }, { 4, 1 }, { 4, 2 }, { 3, 3 } };
    QTest::newRow("clipped at left")
        << Segment { -3, 2, 3, 2 } << L { { 0, 2 }, { 1, 2 }, { 2, 2 } };
    QTest::newRow("clipped at top, slanted") << Segment { 2, -2, 6, 2 } << L { { 4, 0 }, { 5, 1 } };
    // An axis from 0 to the width covers the row; one at the width is just outside.
    QTest::newRow("whole row") << Segment { 0, 5, 8, 5 } << steps({ 0, 5 }, { 1, 0 }, 8);
    QTest::newRow("column at the width") << Segment { 8, 0, 8, 6 } << L {};
    QTest::newRow("column 0") << Segment { 0, 0, 0, 6 } << steps({ 0, 0 }, { 0, 1 }, 6);
    QTest::newRow("ends at the image") << Segment { -5, 0, 0, 0 } << L {};
    QTest::newRow("starts outside, steps in") << Segment { -1, 0, 1, 0 } << L { { 0, 0 } };
    QTest::newRow("far off") << Segment { 100, -100, 200, 300 } << L {};
    QTest::newRow("row, full range")
        << Segment { minInt, 2, maxInt, 2 } << steps({ 0, 2 }, { 1, 0 }, 8);
    QTest::newRow("row, full range backward")
        << Segment { maxInt, 2, minInt, 2 } << steps({ 7, 2 }, { -1, 0 }, 8);
    QTest::newRow("diagonal, full range")
        << Segment { minInt, minInt, maxInt, maxInt } << steps({ 0, 0 }, { 1, 1 }, 6);
    QTest::newRow("anti-diagonal, full range")
        << Segment { maxInt, 5 - maxInt, minInt + 6, maxInt } << steps({ 5, 0 }, { -1, 1 }, 6);
}

void tst_Raster::segmentPixels()
{
    QFETCH(Segment, segment);
    QFETCH(QList<QPoint>, expected);

    QImage image = blank(8, 6);
    DrawSegment(image, segment.x0, segment.y0, segment.x1, segment.y1, ink);
    QCOMPARE(painted(image), inRowOrder(expected));
    for (const QPoint p : painted(image))
        QCOMPARE(image.pixel(p), inkPixel);
}

void tst_Raster::polylinePixels_data()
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

void tst_Raster::polylinePixels()
{
    QFETCH(QList<TScreenPoint>, points);
    QFETCH(QList<QPoint>, expected);

    QImage image = blank(8, 6);
    DrawPolyline(image, points.constData(), static_cast<std::size_t>(points.size()), ink);
    QCOMPARE(painted(image), inRowOrder(expected));
}

void tst_Raster::clippedEqualsWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("count");

    QTest::newRow("37x23") << 37 << 23 << quint64(20240611) << 3000;
    QTest::newRow("23x37") << 23 << 37 << quint64(77) << 3000;
    QTest::newRow("1x1") << 1 << 1 << quint64(5) << 1000;
    QTest::newRow("425x415") << 425 << 415 << quint64(415425) << 600;
}

// Whatever the clip cuts off, the pixels inside are those of the whole segment.
void tst_Raster::clippedEqualsWhole()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(quint64, seed);
    QFETCH(int, count);

    SegmentSource source(seed, width, height);
    QImage actual = blank(width, height);
    QImage expected = blank(width, height);
    for (int i = 0; i < count; ++i) {
        const Segment s = source.next();
        const QByteArray which = "seed " + QByteArray::number(seed) + ", segment "
            + QByteArray::number(i) + " " + describe(s) + ": ";
        actual.fill(background);
        DrawSegment(actual, s.x0, s.y0, s.x1, s.y1, ink);

        expected.fill(background);
        referenceByColumn(expected, s);
        QByteArray diff = difference(actual, expected);
        if (!diff.isEmpty())
            QFAIL((which + "against the rule per column, " + diff).constData());

        if (Rule(s).length <= 300000) {
            expected.fill(background);
            referenceWalk(expected, s);
            diff = difference(actual, expected);
            if (!diff.isEmpty())
                QFAIL((which + "against the whole walk, " + diff).constData());
        }
    }
}

void tst_Raster::fasterWalksMatchRule_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nearLimits");

    QTest::newRow("drawing area") << 425 << 415 << quint64(1) << 2000 << false;
    QTest::newRow("37x23") << 37 << 23 << quint64(2) << 20000 << false;
    QTest::newRow("wide") << 5000 << 7 << quint64(3) << 1500 << false;
    QTest::newRow("tall") << 7 << 5000 << quint64(4) << 1500 << false;
    // Majors about 2^18 and visible runs about 2^12, where the walk changes its method.
    QTest::newRow("wide, near the limits") << 4100 << 5 << quint64(5) << 2000 << true;
    QTest::newRow("tall, near the limits") << 5 << 4100 << quint64(6) << 2000 << true;
    QTest::newRow("long runs, near the limits") << 4100 << 4200 << quint64(7) << 30 << true;
}

// Random segments of every kind, and ones chosen about the bounds of the walk's faster paths;
// the pixels must be those of the rule.
void tst_Raster::fasterWalksMatchRule()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(quint64, seed);
    QFETCH(int, count);
    QFETCH(bool, nearLimits);

    SegmentSource source(seed, width, height);
    std::mt19937_64 rng(seed);
    const auto pick = [&rng](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    QImage actual = blank(width, height);
    QImage expected = blank(width, height);
    for (int i = 0; i < count; ++i) {
        Segment s = source.next();
        if (nearLimits) {
            // Along the long side: a major of 2^18 give or take a few, a minor of about as
            // much, half as much (the halves) or anything, starting up to 110 steps into the
            // image along its major axis (so 3990 .. 4100 steps of 4100 columns fall inside) and
            // within 50 of a minor edge.
            const int64_t da = (int64_t(1) << 18) + pick(-3, 2);
            const int64_t kind = pick(0, 2);
            const int64_t adb = kind == 0 ? da - pick(0, 3)
                : kind == 1               ? da / 2 + pick(-1, 1)
                                          : pick(0, da);
            const int64_t sa = pick(0, 1) ? 1 : -1;
            const int64_t sb = pick(0, 1) ? 1 : -1;
            const bool wide = width > 1000; // the major along x unless the image is a column
            const int64_t along = wide ? width : height;
            const int64_t across = wide ? height : width;
            const int64_t off = pick(0, 110);
            const int64_t a0 = sa > 0 ? off : along - 1 - off;
            const int64_t b0 = sb > 0 ? pick(0, 50) : across - 1 - pick(0, 50);
            const int64_t a1 = a0 + sa * da;
            const int64_t b1 = b0 + sb * adb;
            s = wide ? Segment { int32_t(a0), int32_t(b0), int32_t(a1), int32_t(b1) }
                     : Segment { int32_t(b0), int32_t(a0), int32_t(b1), int32_t(a1) };
        }
        actual.fill(background);
        DrawSegment(actual, s.x0, s.y0, s.x1, s.y1, ink);
        expected.fill(background);
        referenceByColumn(expected, s);
        const QByteArray diff = difference(actual, expected);
        if (!diff.isEmpty())
            QFAIL(("seed " + QByteArray::number(seed) + ", segment " + QByteArray::number(i) + " "
                + describe(s) + ": " + diff)
                      .constData());
    }
}

void tst_Raster::polylineEqualsSegments()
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

// Tiles, or a whole canvas, found full stop the walking of their pixels: a pixel that only the
// last segment paints, all the others marked long before, must still come out.
void tst_Raster::fullTilesKeepLatePixels_data()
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

void tst_Raster::fullTilesKeepLatePixels()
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

// Polylines long enough to be drawn in bands of rows by several threads (where the machine has
// the CPUs): the pixels must be those of the segments drawn one by one.
void tst_Raster::largePolylineEqualsSegments_data()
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

void tst_Raster::largePolylineEqualsSegments()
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

// Polylines whose segments run again and again along the same rows, columns and diagonals, or
// come again whole, over ink of the ones before and often past it, long enough to be drawn in
// parts: the pixels must be those of the rule, segment by segment.
enum class Over { Spiral, Tilted, Rows, Columns, Diagonals, Growing, Mixed, Polygon };
Q_DECLARE_METATYPE(Over)

// Lines the kinds keep to: the edges, the words' edges of 64 pixels, and a few inside.
std::vector<int32_t> linesAcross(int size)
{
    std::vector<int32_t> out { 0, 1, size - 1 };
    for (int32_t v : { 62, 63, 64, 65, 127, 128, size / 2 })
        if (v < size)
            out.push_back(v);
    return out;
}

// points (70000 or so) of a polyline of that kind over a w x h image.
std::vector<TScreenPoint> overInk(Over kind, int w, int h, uint64_t seed)
{
    constexpr std::size_t kPoints = 70000;
    std::mt19937_64 rng(seed);
    const auto pick = [&rng](int64_t lo, int64_t hi) {
        return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
    };
    const std::vector<int32_t> rows = linesAcross(h), columns = linesAcross(w);
    const auto row = [&] { return rows[std::size_t(pick(0, int64_t(rows.size()) - 1))]; };
    const auto column = [&] { return columns[std::size_t(pick(0, int64_t(columns.size()) - 1))]; };
    // The spirals' rings, 16 of them 10 apart: one or two rings a line, out and in again.
    int ring = 0;
    bool out = true;
    const auto nextRing = [&] {
        const int step = pick(1, 2);
        if (out && ring + step >= 16)
            out = false;
        else if (!out && ring - step < 0)
            out = true;
        return out ? ring + step : ring - step;
    };
    std::vector<TScreenPoint> points;
    points.reserve(kPoints + 4);
    switch (kind) {
    case Over::Spiral: {
        // About the centre, on the rings.
        const int32_t cx = w / 2, cy = h / 2;
        for (std::size_t i = 0; points.size() < kPoints; ++i) {
            const int next = nextRing();
            const int32_t s = 5 + 10 * ring, t = 5 + 10 * next;
            const TScreenPoint corners[] = { { cx + t, cy + s }, { cx + s, cy - t },
                { cx - t, cy - s }, { cx - s, cy + t } };
            points.push_back(corners[i % 4]);
            ring = next;
        }
        break;
    }
    case Over::Tilted: {
        // The square spiral turned a little from the axes or from the diagonals, a while at
        // each angle, its corners rounded to pixels: pieces along rows, columns and diagonals
        // that lie over each other's ink but seldom match it.
        const double angles[] = { 0.004, -0.02, 0.09, 0.7, 0.785398, 0.8, 1.56, -2.36 };
        const double cx = w / 2.0, cy = h / 2.0;
        double angle = 0;
        for (std::size_t i = 0; points.size() < kPoints; ++i) {
            if (i % 4000 == 0)
                angle = angles[pick(0, 7)];
            const int next = nextRing();
            const double s = 5 + 10 * ring, t = 5 + 10 * next;
            const double corners[][2] = { { t, s }, { s, -t }, { -t, -s }, { -s, t } };
            const double u = corners[i % 4][0], v = corners[i % 4][1];
            points.push_back({ int32_t(std::lround(cx + u * std::cos(angle) - v * std::sin(angle))),
                int32_t(std::lround(cy + u * std::sin(angle) + v * std::cos(angle))) });
            ring = next;
        }
        break;
    }
    case Over::Rows:
    case Over::Columns: {
        // Along a few lines from past one edge to past the other or anywhere between; now and
        // then over to another line.
        const bool alongRows = kind == Over::Rows;
        const int size = alongRows ? w : h;
        int32_t line = alongRows ? row() : column();
        while (points.size() < kPoints) {
            if (pick(0, 9) == 0)
                line = alongRows ? row() : column();
            const int32_t at = pick(0, 3) == 0 ? pick(-200, -1) : pick(-5, size + 5);
            points.push_back(alongRows ? TScreenPoint { at, line } : TScreenPoint { line, at });
        }
        break;
    }
    case Over::Diagonals: {
        // Along x - y = c or x + y = c, through the corners and inside, clipped at every edge.
        const int32_t big = w + h;
        while (points.size() < kPoints) {
            const bool down = pick(0, 1) != 0;
            const int32_t c = down ? pick(-2, 2) + (pick(0, 1) ? 0 : w / 3)
                                   : (pick(0, 1) ? w - 1 : h / 2) + pick(-2, 2);
            for (int k = 0; k < 8; ++k) {
                const int32_t x = pick(-20, big);
                points.push_back(down ? TScreenPoint { x, x - c } : TScreenPoint { x, c - x });
            }
        }
        break;
    }
    case Over::Growing: {
        // From a fixed start, ends one pixel further each time, back to the start in between:
        // each segment lies over the ink of the one before but for its last pixel, at every
        // place of a 64-pixel word, and some start outside.
        const TScreenPoint directions[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 1, 1 },
            { -1, -1 }, { 1, -1 }, { -1, 1 } };
        while (points.size() < kPoints) {
            const TScreenPoint d = directions[pick(0, 7)];
            const TScreenPoint start { pick(-70, w + 70), pick(-70, h + 70) };
            const int32_t from = pick(16, 40), to = from + pick(40, 150);
            for (int32_t length = from; length < to; ++length) {
                points.push_back(start);
                points.push_back({ start.X + length * d.X, start.Y + length * d.Y });
            }
        }
        break;
    }
    case Over::Polygon: {
        // Back and forth between a few corners, inside and out, so that the same slanted
        // segments come again and again, each way; now and then a corner moves a pixel, for
        // segments that share one end with the ones before.
        std::vector<TScreenPoint> corners;
        for (int k = 0; k < 9; ++k)
            corners.push_back({ pick(-40, w + 40), pick(-40, h + 40) });
        while (points.size() < kPoints) {
            TScreenPoint &corner = corners[std::size_t(pick(0, 8))];
            if (pick(0, 99) == 0)
                corner = { corner.X + pick(-1, 1), corner.Y + pick(-1, 1) };
            points.push_back(corner);
        }
        break;
    }
    case Over::Mixed: {
        // Long straight runs over the ink of slanted ones and short steps, and the other way
        // round: none of them knows the other's pixels.
        while (points.size() < kPoints) {
            switch (pick(0, 3)) {
            case 0:
                points.push_back({ pick(-10, w + 10), pick(-10, h + 10) });
                break;
            case 1:
                points.push_back({ pick(-10, w + 10), row() });
                points.push_back({ pick(-10, w + 10), points.back().Y });
                break;
            case 2:
                points.push_back({ column(), pick(-10, h + 10) });
                points.push_back({ points.back().X, pick(-10, h + 10) });
                break;
            default: {
                const TScreenPoint last = points.empty() ? TScreenPoint { 0, 0 } : points.back();
                for (int k = 0; k < 20; ++k)
                    points.push_back({ last.X + pick(-2, 2), last.Y + pick(-2, 2) });
            }
            }
        }
        break;
    }
    }
    return points;
}

QByteArray againstRule(const QImage &drawn, const std::vector<TScreenPoint> &points)
{
    QImage byRule = blank(drawn.width(), drawn.height());
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        referenceWalk(byRule, { points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y });
    return difference(drawn, byRule);
}

void tst_Raster::linesOverInk_data()
{
    QTest::addColumn<Over>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    const struct
    {
        const char *name;
        Over kind;
    } kinds[] = { { "square spiral", Over::Spiral }, { "square spiral, turned", Over::Tilted },
        { "rows", Over::Rows }, { "columns", Over::Columns }, { "diagonals", Over::Diagonals },
        { "growing by a pixel", Over::Growing }, { "mixed with slanted", Over::Mixed },
        { "slanted polygon again and again", Over::Polygon } };
    for (const auto &k : kinds) {
        QTest::newRow((std::string(k.name) + ", drawing area").c_str()) << k.kind << 425 << 415;
        // Rows and columns of two words and a bit, diagonals longer than the image is wide.
        QTest::newRow((std::string(k.name) + ", 130 x 70").c_str()) << k.kind << 130 << 70;
        QTest::newRow((std::string(k.name) + ", 70 x 200").c_str()) << k.kind << 70 << 200;
    }
}

void tst_Raster::linesOverInk()
{
    QFETCH(Over, kind);
    QFETCH(int, width);
    QFETCH(int, height);

    const std::vector<TScreenPoint> points = overInk(kind, width, height, 2718);
    QImage drawn = blank(width, height);
    QVERIFY(DrawPolyline(drawn, points.data(), points.size(), ink));
    const QByteArray diff = againstRule(drawn, points);
    if (!diff.isEmpty())
        QFAIL(diff.constData());
}

// Where the process may run on one CPU only, a long polyline is still drawn as the rule has it.
void tst_Raster::oneCpu()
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

// A segment is passed over as walked only when those very ends were walked: segments that share
// a start, an end, or differ only in the high bits or in which coordinate is which, are new.
void tst_Raster::walkedSegmentsKnowOnlyThoseWalked()
{
    raster_internal::WalkedSegments walked;
    std::vector<Segment> segments;
    for (int32_t k = 1; k <= 3000; ++k) {
        segments.push_back({ 7, 9, 7 + k, 9 - k / 3 }); // one start
        segments.push_back({ -k, 2 * k, 300, 200 }); // one end
    }
    for (const int32_t v : { 5, -5, minInt + 5, maxInt })
        for (const Segment s : { Segment { v, 3, 40, 4 }, Segment { 3, v, 40, 4 },
                 Segment { 3, 40, v, 4 }, Segment { 3, 40, 4, v } })
            segments.push_back(s);
    std::sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) {
        return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    });
    segments.erase(std::unique(segments.begin(), segments.end(),
                       [](const Segment &a, const Segment &b) {
                           return std::tie(a.x0, a.y0, a.x1, a.y1)
                               == std::tie(b.x0, b.y0, b.x1, b.y1);
                       }),
        segments.end());
    for (const Segment &s : segments) {
        QVERIFY2(!walked.again(s.x0, s.y0, s.x1, s.y1), describe(s).constData());
        QVERIFY2(walked.again(s.x0, s.y0, s.x1, s.y1), describe(s).constData());
    }
}

void tst_Raster::stopRequest_data()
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

void tst_Raster::stopRequest()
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

void tst_Raster::otherFormats_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("RGB32") << QImage::Format_RGB32 << true;
    QTest::newRow("ARGB32") << QImage::Format_ARGB32 << true;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << true;
    QTest::newRow("RGB888 left alone") << QImage::Format_RGB888 << false;
    QTest::newRow("RGB16 left alone") << QImage::Format_RGB16 << false;
    QTest::newRow("Grayscale8 left alone") << QImage::Format_Grayscale8 << false;
}

void tst_Raster::otherFormats()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, drawn);

    QImage image(6, 4, format);
    image.fill(Qt::black);
    const QImage before = image.copy();
    const TScreenPoint line[] = { { 0, 1 }, { 6, 1 } };
    DrawPolyline(image, line, 2, ink);
    DrawSegment(image, 0, 2, 6, 2, ink);
    if (!drawn) {
        QCOMPARE(image, before);
        return;
    }
    for (int x = 0; x < 6; ++x) {
        QCOMPARE(image.pixel(x, 0), 0xFF000000u);
        QCOMPARE(image.pixel(x, 1), inkPixel);
        QCOMPARE(image.pixel(x, 2), inkPixel);
    }

    QImage none;
    DrawSegment(none, 0, 0, 5, 5, ink);
    QVERIFY(none.isNull());
}

// Rows padded past the width, and an image sharing its pixels with another.
void tst_Raster::writesThroughStrideAndDetaches()
{
    constexpr int w = 5, h = 4, pad = 3;
    std::vector<uint32_t> buffer((w + pad) * h, background);
    {
        QImage image(
            reinterpret_cast<uchar *>(buffer.data()), w, h, (w + pad) * 4, QImage::Format_RGB32);
        DrawSegment(image, 0, 3, 1000, -997, ink); // the anti-diagonal, on through the padding
        DrawSegment(image, 4, -10, 4, 10, ink);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w + pad; ++x) {
            const bool onLine = (x < w && x + y == 3) || x == 4;
            QCOMPARE(buffer[y * (w + pad) + x], onLine && x < w ? inkPixel : background);
        }

    const QImage original = blank(w, h);
    QImage copy = original;
    DrawSegment(copy, 0, 0, w, h, ink);
    QCOMPARE(painted(original), QList<QPoint> {});
    QVERIFY(!painted(copy).isEmpty());
}

QTEST_APPLESS_MAIN(tst_Raster)
#include "tst_raster.moc"
