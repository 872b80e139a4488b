// The clipped segment walk on a QImage (raster_walk): the pixels of a segment by the rule,
// whatever the clip cuts off, and the images it draws into.
#include "raster_support.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// n pixels from start on, one step apart.
QList<QPoint> steps(QPoint start, QPoint step, int n)
{
    // The start itself is the first pixel, so n counts pixels and not moves, and n = 0 gives an
    // empty list. A negative step walks left or up: steps({ 5, 0 }, { -1, 1 }, 6) ends at (0, 5).
    QList<QPoint> out;
    for (int i = 0; i < n; ++i)
        out.append(start + i * step);
    return out;
}

} // namespace

// Lets a Segment travel through a test data column as a QVariant. The macro specialises a Qt
// template, so it has to stay outside the unnamed namespace and the class.
Q_DECLARE_METATYPE(Segment)

class tst_RasterWalk : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then its namesake once for each row added there,
    // so the two names must stay paired.
    void segmentPixels_data();
    void segmentPixels();
    void clippedEqualsWhole_data();
    void clippedEqualsWhole();
    void fasterWalksMatchRule_data();
    void fasterWalksMatchRule();
    void otherFormats_data();
    void otherFormats();
    void writesThroughStrideAndDetaches();
};

// An 8 x 6 image throughout.
void tst_RasterWalk::segmentPixels_data()
{
    QTest::addColumn<Segment>("segment");
    QTest::addColumn<QList<QPoint>>("expected");

    using L = QList<QPoint>;
    // The start is painted and the end is not: from x = 2 to x = 6 gives 2, 3, 4 and 5.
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
    // With start and end the same there is no step to take, so not even the start is painted.
    QTest::newRow("zero length") << Segment { 3, 3, 3, 3 } << L {};
    // Halves go toward the end, so the two directions of one segment differ.
    QTest::newRow("shallow, halves forward")
        << Segment { 0, 0, 4, 2 } << L { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 } };
    // The minor axis moves half a pixel a step. After one step y is 1.5 and goes to 1, toward the
    // end; the forward row has 0.5 going to 1. So x = 3 is painted at y = 1 here and at y = 2
    // there.
    QTest::newRow("shallow, halves backward")
        << Segment { 4, 2, 0, 0 } << L { { 4, 2 }, { 3, 1 }, { 2, 1 }, { 1, 0 } };
    // Here y is the major axis: after one step x is 1/3 and stays 0, after two it is 2/3 and
    // becomes 1.
    QTest::newRow("steep") << Segment { 0, 0, 1, 3 } << L { { 0, 0 }, { 0, 1 }, { 1, 2 } };
    QTest::newRow("steep, halves forward")
        << Segment { 5, 0, 3, 4 } << L { { 5, 0 }, { 4, 1 }, { 4, 2 }, { 3, 3 } };
    QTest::newRow("clipped at left")
        << Segment { -3, 2, 3, 2 } << L { { 0, 2 }, { 1, 2 }, { 2, 2 } };
    // The whole segment is (2, -2), (3, -1), (4, 0), (5, 1). Clipping drops the first two and must
    // not shift the others.
    QTest::newRow("clipped at top, slanted") << Segment { 2, -2, 6, 2 } << L { { 4, 0 }, { 5, 1 } };
    // An axis from 0 to the width covers the row; one at the width is just outside.
    QTest::newRow("whole row") << Segment { 0, 5, 8, 5 } << steps({ 0, 5 }, { 1, 0 }, 8);
    QTest::newRow("column at the width") << Segment { 8, 0, 8, 6 } << L {};
    QTest::newRow("column 0") << Segment { 0, 0, 0, 6 } << steps({ 0, 0 }, { 0, 1 }, 6);
    // The only point of this segment that lies in the image is its end, which is not painted.
    QTest::newRow("ends at the image") << Segment { -5, 0, 0, 0 } << L {};
    QTest::newRow("starts outside, steps in") << Segment { -1, 0, 1, 0 } << L { { 0, 0 } };
    QTest::newRow("far off") << Segment { 100, -100, 200, 300 } << L {};
    // The length is 2^32 - 1, more than a 32-bit int holds, so differences of coordinates need a
    // wider type in the walk.
    QTest::newRow("row, full range")
        << Segment { minInt, 2, maxInt, 2 } << steps({ 0, 2 }, { 1, 0 }, 8);
    QTest::newRow("row, full range backward")
        << Segment { maxInt, 2, minInt, 2 } << steps({ 7, 2 }, { -1, 0 }, 8);
    QTest::newRow("diagonal, full range")
        << Segment { minInt, minInt, maxInt, maxInt } << steps({ 0, 0 }, { 1, 1 }, 6);
    // Both axes span 2^32 - 7, so this is an exact diagonal with x + y = 5 all along. It crosses
    // the image from (5, 0) to (0, 5).
    QTest::newRow("anti-diagonal, full range")
        << Segment { maxInt, 5 - maxInt, minInt + 6, maxInt } << steps({ 5, 0 }, { -1, 1 }, 6);
}

void tst_RasterWalk::segmentPixels()
{
    QFETCH(Segment, segment);
    QFETCH(QList<QPoint>, expected);

    QImage image = blank(8, 6);
    DrawSegment(image, segment.x0, segment.y0, segment.x1, segment.y1, ink);
    // The expected pixels are sorted by row before comparing, so this checks which pixels are
    // painted and not the order in which they are walked.
    QCOMPARE(painted(image), inRowOrder(expected));
    for (const QPoint p : painted(image))
        QCOMPARE(image.pixel(p), inkPixel);
}

void tst_RasterWalk::clippedEqualsWhole_data()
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
void tst_RasterWalk::clippedEqualsWhole()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(quint64, seed);
    QFETCH(int, count);

    // One source serves the whole row of data, so segment i comes up only after the i before it.
    // To find a failing one again, keep the seed and the image size and count up to its index.
    SegmentSource source(seed, width, height);
    QImage actual = blank(width, height);
    QImage expected = blank(width, height);
    for (int i = 0; i < count; ++i) {
        const Segment s = source.next();
        const QByteArray which = "seed " + QByteArray::number(seed) + ", segment "
            + QByteArray::number(i) + " " + describe(s) + ": ";
        // Both images are reused, so each must be cleared before a segment is drawn. Ink left from
        // an earlier one would hide a missing pixel or show up as a false difference.
        actual.fill(background);
        DrawSegment(actual, s.x0, s.y0, s.x1, s.y1, ink);

        expected.fill(background);
        referenceByColumn(expected, s);
        QByteArray diff = difference(actual, expected);
        if (!diff.isEmpty())
            QFAIL((which + "against the rule per column, " + diff).constData());

        // Segments longer than this are checked against the rule per column alone.
        if (Rule(s).length <= 300000) {
            // Clears the pixels of the first reference, so that the second one is compared on its
            // own.
            expected.fill(background);
            referenceWalk(expected, s);
            diff = difference(actual, expected);
            if (!diff.isEmpty())
                QFAIL((which + "against the whole walk, " + diff).constData());
        }
    }
}

void tst_RasterWalk::fasterWalksMatchRule_data()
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
    // With 4200 rows even a slope near 1 stays inside: starting at most 50 rows from the edge,
    // 4100 steps reach row 4150. In the image 5 rows high such a segment leaves after a few steps.
    // Each image here has over 17 million pixels, hence the small count.
    QTest::newRow("long runs, near the limits") << 4100 << 4200 << quint64(7) << 30 << true;
}

// Random segments of every kind, and ones chosen about the bounds of the walk's faster paths;
// the pixels must be those of the rule.
void tst_RasterWalk::fasterWalksMatchRule()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(quint64, seed);
    QFETCH(int, count);
    QFETCH(bool, nearLimits);

    SegmentSource source(seed, width, height);
    std::mt19937_64 rng(seed);
    // Both bounds are included, and lo must not exceed hi. The standard leaves the distribution's
    // algorithm open, so one seed may give other segments with another standard library.
    const auto pick = [&rng](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    QImage actual = blank(width, height);
    QImage expected = blank(width, height);
    for (int i = 0; i < count; ++i) {
        // Drawn in every round, but replaced below when nearLimits is set.
        Segment s = source.next();
        if (nearLimits) {
            // Along the long side: a major of 2^18 give or take a few, a minor of about as
            // much, half as much (the halves) or anything, starting up to 110 steps into the
            // image along its major axis (so 3990 .. 4100 steps of 4100 columns fall inside) and
            // within 50 of a minor edge.
            const int64_t da = (int64_t(1) << 18) + pick(-3, 2);
            const int64_t kind = pick(0, 2);
            // The minor never exceeds da, so the intended axis stays the major one. For da =
            // 262144 the kinds give 262141 .. 262144, then 131071 .. 131073, then 0 .. 262144. The
            // middle value of the second is exactly half, which puts every odd step on a tie.
            const int64_t adb = kind == 0 ? da - pick(0, 3)
                : kind == 1               ? da / 2 + pick(-1, 1)
                                          : pick(0, da);
            const int64_t sa = pick(0, 1) ? 1 : -1;
            const int64_t sb = pick(0, 1) ? 1 : -1;
            const bool wide = width > 1000; // the major along x unless the image is a column
            const int64_t along = wide ? width : height;
            const int64_t across = wide ? height : width;
            const int64_t off = pick(0, 110);
            // A backward segment starts at the far side: with 4100 columns and off = 110 it starts
            // at 3989 and has 3990 steps inside, down to column 0.
            const int64_t a0 = sa > 0 ? off : along - 1 - off;
            const int64_t b0 = sb > 0 ? pick(0, 50) : across - 1 - pick(0, 50);
            const int64_t a1 = a0 + sa * da;
            const int64_t b1 = b0 + sb * adb;
            // The ends lie within about 267000 of zero, so the casts to 32 bits lose nothing. For
            // a tall image the two axes change places.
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

void tst_RasterWalk::otherFormats_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("drawn");

    // The three formats drawn into store a pixel in 32 bits; the others use 24, 16 and 8 bits and
    // must come through unchanged.
    QTest::newRow("RGB32") << QImage::Format_RGB32 << true;
    QTest::newRow("ARGB32") << QImage::Format_ARGB32 << true;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << true;
    QTest::newRow("RGB888 left alone") << QImage::Format_RGB888 << false;
    QTest::newRow("RGB16 left alone") << QImage::Format_RGB16 << false;
    QTest::newRow("Grayscale8 left alone") << QImage::Format_Grayscale8 << false;
}

void tst_RasterWalk::otherFormats()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, drawn);

    QImage image(6, 4, format);
    // A QImage made from a size and a format starts with undefined pixels, so it needs filling
    // before anything is compared.
    image.fill(Qt::black);
    // A deep copy, not a shared one: if the drawing wrote into shared pixels, both images would
    // change alike and the comparison would still pass.
    const QImage before = image.copy();
    // The end is left out, so going to x = 6 covers columns 0 .. 5, the full width.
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

    // A null image has no pixels to write to; drawing into it must do nothing and leave it null.
    QImage none;
    DrawSegment(none, 0, 0, 5, 5, ink);
    QVERIFY(none.isNull());
}

// Rows padded past the width, and an image sharing its pixels with another.
void tst_RasterWalk::writesThroughStrideAndDetaches()
{
    constexpr int w = 5, h = 4, pad = 3;
    // Each row takes 8 words, 5 of them visible, so a row starts 32 bytes after the one before.
    // The QImage below only borrows this memory, which must therefore outlive it.
    std::vector<uint32_t> buffer((w + pad) * h, background);
    {
        QImage image(
            reinterpret_cast<uchar *>(buffer.data()), w, h, (w + pad) * 4, QImage::Format_RGB32);
        // Inside the image this paints (0, 3), (1, 2), (2, 1) and (3, 0); the next step, (4, -1),
        // is already above the top row.
        DrawSegment(image, 0, 3, 1000, -997, ink); // the anti-diagonal, on through the padding
        DrawSegment(image, 4, -10, 4, 10, ink);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w + pad; ++x) {
            // The buffer is read directly, padding included, so a pixel written with the wrong
            // stride or past column 4 shows up here.
            const bool onLine = (x < w && x + y == 3) || x == 4;
            QCOMPARE(buffer[y * (w + pad) + x], onLine && x < w ? inkPixel : background);
        }

    const QImage original = blank(w, h);
    // The copy shares its pixels with the original until one of them is written to, so the drawing
    // has to detach first or the original would get the ink too.
    QImage copy = original;
    DrawSegment(copy, 0, 0, w, h, ink);
    QCOMPARE(painted(original), QList<QPoint> {});
    // Without this check, a call that drew nothing at all would pass as well.
    QVERIFY(!painted(copy).isEmpty());
}
// Runs the tests without creating an application object, which drawing into a QImage does not
// need.
QTEST_APPLESS_MAIN(tst_RasterWalk)
#include "tst_raster_walk.moc"
