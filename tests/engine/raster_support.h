#pragma once

// What the raster's tests share: the images they draw into, the walk's rule written from its
// definition (per pixel and per column), random segments of every kind, and the long polylines
// that run again and again over their own ink.

#include "../test_support.h"
#include "raster.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t background = 0xFF102030u;
constexpr uint32_t ink = 0x00ABCDEFu;
constexpr uint32_t inkPixel = 0xFF000000u | ink;
constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

struct Segment
{
    int32_t x0, y0, x1, y1;
};

inline QImage blank(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(background);
    return image;
}

// Painted pixels in row order.
inline QList<QPoint> painted(const QImage &image)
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

inline QList<QPoint> inRowOrder(QList<QPoint> points)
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

inline void plot(QImage &image, int64_t x, int64_t y)
{
    if (x >= 0 && x < image.width() && y >= 0 && y < image.height())
        reinterpret_cast<uint32_t *>(image.scanLine(static_cast<int>(y)))[x] = inkPixel;
}

// The rule over the whole segment, each pixel clipped on its own.
inline void referenceWalk(QImage &image, Segment s)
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
inline void referenceByColumn(QImage &image, Segment s)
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
inline QByteArray difference(const QImage &actual, const QImage &expected)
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

inline QByteArray describe(Segment s)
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

// Polylines whose segments run again and again along the same rows, columns and diagonals, or
// come again whole, over ink of the ones before and often past it, long enough to be drawn in
// parts: the pixels must be those of the rule, segment by segment.
enum class Over { Spiral, Tilted, Rows, Columns, Diagonals, Growing, Mixed, Polygon };
Q_DECLARE_METATYPE(Over)

// Lines the kinds keep to: the edges, the words' edges of 64 pixels, and a few inside.
inline std::vector<int32_t> linesAcross(int size)
{
    std::vector<int32_t> out { 0, 1, size - 1 };
    for (int32_t v : { 62, 63, 64, 65, 127, 128, size / 2 })
        if (v < size)
            out.push_back(v);
    return out;
}

// points (70000 or so) of a polyline of that kind over a w x h image.
inline std::vector<TScreenPoint> overInk(Over kind, int w, int h, uint64_t seed)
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

inline QByteArray againstRule(const QImage &drawn, const std::vector<TScreenPoint> &points)
{
    QImage byRule = blank(drawn.width(), drawn.height());
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        referenceWalk(byRule, { points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y });
    return difference(drawn, byRule);
}

// The columns kind, width and height, and a row for each kind over the drawing area and over
// images whose rows and columns are two words and a bit, their diagonals longer than they are wide.
inline void overInkRows(std::initializer_list<std::pair<const char *, Over>> kinds)
{
    QTest::addColumn<Over>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    for (const auto &[name, kind] : kinds) {
        QTest::newRow((std::string(name) + ", drawing area").c_str()) << kind << 425 << 415;
        QTest::newRow((std::string(name) + ", 130 x 70").c_str()) << kind << 130 << 70;
        QTest::newRow((std::string(name) + ", 70 x 200").c_str()) << kind << 70 << 200;
    }
}

// The row's polyline (overInkRows) drawn whole, against the rule.
inline void verifyOverInk()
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
