// The motion of a map from the identity to itself: its ends, what it keeps on the way (the centre
// of a turn or a scaling, a turn's size, a positive determinant, a mirror's line), the split's
// turn, and the matrices that cannot move.
#include "../test_support.h"
#include "affine_maps.h"
#include "map_motion.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSize = 100; // of the figure each map moves
constexpr double kTimes[] = { 0, 0.25, 0.5, 0.75, 1 };

TMatrix3 Identity()
{
    return ScaleMatrix(1, 1);
}

TMatrix3 Turn(double degrees, TRealPoint c = { 0, 0 })
{
    return RotationAbout(TurnOf(degrees, TAngleUnit::Degrees), c);
}

bool AllFinite(const TMatrix3 &m)
{
    for (const auto &row : m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The singular values of the linear part, the smaller first: half the sum and the difference of
// the lengths of (a + d, c - b) and (a - d, b + c), column form.
std::pair<double, double> SingularValues(const TMatrix3 &m)
{
    const long double a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
    const long double turn = std::hypot(a + d, c - b), mirror = std::hypot(a - d, b + c);
    return { static_cast<double>((turn - mirror) / 2), static_cast<double>((turn + mirror) / 2) };
}

double Apart(TRealPoint p, TRealPoint q)
{
    return std::hypot(p.X - q.X, p.Y - q.Y);
}

// How far p lies from the line through a and b.
double OffLine(TRealPoint p, TRealPoint a, TRealPoint b)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    return std::fabs((p.X - a.X) * dy - (p.Y - a.Y) * dx) / std::hypot(dx, dy);
}

// A square of the figure's size about c.
std::array<TRealPoint, 4> Square(TRealPoint c)
{
    const double h = kSize / 2;
    return { TRealPoint { c.X - h, c.Y - h }, { c.X + h, c.Y - h }, { c.X + h, c.Y + h },
        { c.X - h, c.Y + h } };
}

} // namespace


class TestMapMotion : public QObject
{
    Q_OBJECT
private slots:
    void motion_data();
    void motion();
    void halfway_data();
    void halfway();
    void reflectionFlips();
    void singularFlattens();
    void cannotMove_data();
    void cannotMove();
    void farAndHuge_data();
    void farAndHuge();
    void pointsAsTheEngineMapsThem();
};

void TestMapMotion::motion_data()
{
    QTest::addColumn<TMatrix3>("map");
    QTest::addColumn<bool>("hasCentre");
    QTest::addColumn<double>("turn"); // θ in radians, NaN where the test works it out alone
    QTest::addColumn<bool>("rigid"); // a turn: every L(t) keeps sizes
    QTest::addColumn<TRealPoint>("lineA"); // a line whose points stay on it; lineA == lineB: none
    QTest::addColumn<TRealPoint>("lineB");
    const double any = std::numeric_limits<double>::quiet_NaN();
    const TRealPoint o { 0, 0 };
    const TRealPoint p { 2, 3 };
    QTest::newRow("turn 90 about the origin") << Turn(90) << true << kPi / 2 << true << o << o;
    QTest::newRow("turn 180 about the origin") << Turn(180) << true << kPi << true << o << o;
    QTest::newRow("turn 90 about (2, 3)") << Turn(90, p) << true << kPi / 2 << true << o << o;
    QTest::newRow("turn 180 about (2, 3)") << Turn(180, p) << true << kPi << true << o << o;
    QTest::newRow("turn -30 about (-40, 7)")
        << Turn(-30, { -40, 7 }) << true << -kPi / 6 << true << o << o;
    QTest::newRow("uniform scaling by 3 about (-1, 4)")
        << ScalingAbout(3, 3, { -1, 4 }) << true << 0.0 << false << o << o;
    QTest::newRow("scaling by -2, 0.5 about (5, 5)")
        << ScalingAbout(-2, 0.5, { 5, 5 }) << true << 0.0 << false << o << o;
    QTest::newRow("shear") << ShearMatrix(1, 0) << false << std::atan2(-1.0, 2.0) << false << o
                           << o;
    QTest::newRow("reflection in the line at 30 degrees")
        << ReflectionInLine(30, TAngleUnit::Degrees) << false << 0.0 << false << o
        << TRealPoint { std::cos(kPi / 6), std::sin(kPi / 6) };
    QTest::newRow("reflection through (1, 2) and (4, 6)")
        << ReflectionThrough({ 1, 2 }, { 4, 6 }) << false << 0.0 << false << TRealPoint { 1, 2 }
        << TRealPoint { 4, 6 };
    // Typed with a rounded entry: still the flip, not a turn read from the rounding.
    QTest::newRow("reflection typed with a rounded entry") << TypedMatrix(0.6, 0.8, 0.8000000000001,
        -0.6, 0, 0) << false << 0.0 << false << o << TRealPoint { 2, 1 };
    QTest::newRow("singular scaling by (1, 0) about (2, 3)")
        << ScalingAbout(1, 0, p) << false << 0.0 << false << p << TRealPoint { 3, 3 };
    QTest::newRow("translation") << TranslationMatrix(30, -40) << false << 0.0 << true << o
                                 << TRealPoint { 3, -4 };
    // Reflected in the line through (1, 2) along (3, 4), then moved 10 along it.
    QTest::newRow("glide") << MultiplyMatrix(
        ReflectionThrough({ 1, 2 }, { 4, 6 }), TranslationMatrix(6, 8))
                           << false << 0.0 << false << TRealPoint { 1, 2 } << TRealPoint { 4, 6 };
    QTest::newRow("general, det > 0")
        << TypedMatrix(2, 1, -0.5, 1.5, 3, -4) << true << any << false << o << o;
    QTest::newRow("general, det < 0")
        << TypedMatrix(1, 2, 3, -1, 5, 6) << true << any << false << o << o;
    QTest::newRow("general, det < 0, turn beyond 90")
        << TypedMatrix(-3, 1, 0.5, 1, 2, -1) << true << any << false << o << o;
    QTest::newRow("general, det < 0, turn near 90")
        << TypedMatrix(0, 3, 1, 0.001, 0, 0) << true << any << false << o << o;
    QTest::newRow("identity") << Identity() << false << 0.0 << true << o << TRealPoint { 1, 1 };
    QTest::newRow("zero") << TypedMatrix(0, 0, 0, 0, 1, 2) << true << 0.0 << false << o << o;
}

void TestMapMotion::motion()
{
    QFETCH(TMatrix3, map);
    QFETCH(bool, hasCentre);
    QFETCH(double, turn);
    QFETCH(bool, rigid);
    QFETCH(TRealPoint, lineA);
    QFETCH(TRealPoint, lineB);
    const TMapMotion motion(map);

    // The split: R(-θ)·L symmetric, with a non-negative trace where det >= 0 and |θ| <= 90°
    // where det < 0.
    const double theta = motion.Turn();
    if (!std::isnan(turn))
        QCOMPARE(theta, turn);
    const double a = map[0][0], b = map[1][0], c = map[0][1], d = map[1][1];
    const double det = a * d - b * c;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double s01 = cs * b + sn * d, s10 = cs * c - sn * a;
    QVERIFY2(std::fabs(s01 - s10) <= 1e-12 * (1 + std::fabs(s01)),
        qPrintable(QString::number(s01 - s10)));
    if (det >= 0)
        QVERIFY(cs * a + sn * c + cs * d - sn * b >= -1e-12);
    else
        QVERIFY(std::fabs(theta) <= kPi / 2);
    QVERIFY(theta > -kPi && theta <= kPi);

    const std::optional<TRealPoint> centre = motion.FixedPoint();
    QCOMPARE(centre.has_value(), hasCentre);
    if (centre)
        QVERIFY2(Apart(MapPoint(map, *centre), *centre) <= 1e-12 * kSize, Text(*centre));

    COMPARE_MATRIX(motion.At(0), Identity());
    COMPARE_MATRIX(motion.At(1), map);
    // No jump into the map at the end.
    const TMatrix3 nearEnd = motion.At(1 - 0x1p-20);
    double largest = 1;
    for (const auto &row : map)
        largest = std::max({ largest, std::fabs(row[0]), std::fabs(row[1]) });
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            QVERIFY2(std::fabs(nearEnd[i][j] - map[i][j]) <= 1e-4 * largest, Text(nearEnd));
    for (const double t : kTimes) {
        const QByteArray at = "t = " + QByteArray::number(t);
        const TMatrix3 m = motion.At(t);
        QVERIFY2(AllFinite(m), at + ": " + Text(m));
        const long double detAt = motion.DeterminantAt(t);
        QVERIFY2(std::isfinite(detAt), at);
        if (det > 0)
            QVERIFY2(detAt > 0, at);
        if (rigid) {
            const auto [least, most] = SingularValues(m);
            QVERIFY2(least >= 1 - 1e-12 && most <= 1 + 1e-12, at + ": " + Text(m));
        }
        if (centre) {
            const TRealPoint kept = motion.PointAt(t, *centre);
            QVERIFY2(Apart(kept, *centre) <= 1e-9 * kSize, at + ": " + Text(kept));
        }
        if (!(lineA == lineB)) {
            for (const double along : { -3.0, 0.0, 0.5, 7.0 }) {
                const TRealPoint q { lineA.X + along * (lineB.X - lineA.X),
                    lineA.Y + along * (lineB.Y - lineA.Y) };
                const TRealPoint moved = motion.PointAt(t, q);
                QVERIFY2(OffLine(moved, lineA, lineB) <= 1e-9 * (1 + Apart(q, {})),
                    at + ": " + Text(moved));
            }
        }
        for (const TRealPoint q : Square(centre.value_or(TRealPoint {}))) {
            const TRealPoint moved = motion.PointAt(t, q);
            QVERIFY2(std::isfinite(moved.X) && std::isfinite(moved.Y), at);
        }
    }
}

void TestMapMotion::halfway_data()
{
    QTest::addColumn<TMatrix3>("map");
    QTest::addColumn<TMatrix3>("expected");
    QTest::addColumn<double>("tolerance"); // 0: to the bit
    // A 180° turn at t = 0.5 is the quarter turn, not a collapse through the centre.
    QTest::newRow("turn 180 about the origin") << Turn(180) << Turn(90) << 0.0;
    QTest::newRow("turn 180 about (2, 3)") << Turn(180, { 2, 3 }) << Turn(90, { 2, 3 }) << 0.0;
    QTest::newRow("turn -90 about (2, 3)") << Turn(-90, { 2, 3 }) << Turn(-45, { 2, 3 }) << 1e-15;
    QTest::newRow("turn 90 about (2, 3)") << Turn(90, { 2, 3 }) << Turn(45, { 2, 3 }) << 1e-15;
    QTest::newRow("uniform scaling by 3 about (-1, 4)")
        << ScalingAbout(3, 3, { -1, 4 }) << ScalingAbout(2, 2, { -1, 4 }) << 0.0;
    QTest::newRow("translation") << TranslationMatrix(30, -41) << TranslationMatrix(15, -20.5)
                                 << 0.0;
    // Halfway: turned by 45° and scaled by 2.
    QTest::newRow("turn 90 and scaling by 3")
        << MultiplyMatrix(ScaleMatrix(3, 3), Turn(90))
        << MultiplyMatrix(ScaleMatrix(2, 2), Turn(45)) << 1e-15;
}

void TestMapMotion::halfway()
{
    QFETCH(TMatrix3, map);
    QFETCH(TMatrix3, expected);
    QFETCH(double, tolerance);
    const TMatrix3 m = TMapMotion(map).At(0.5);
    if (tolerance == 0) {
        COMPARE_MATRIX(m, expected);
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            QVERIFY2(
                std::fabs(m[i][j] - expected[i][j]) <= tolerance * (1 + std::fabs(expected[i][j])),
                "got " + Text(m) + ", expected " + Text(expected));
}

// The mirror's line stays put while the rest folds onto it and over: orientation kept before
// half-time, the figure flat on the line at half-time, reversed after.
void TestMapMotion::reflectionFlips()
{
    const TMapMotion motion(ReflectionThrough({ 1, 2 }, { 4, 6 }));
    QCOMPARE(motion.FixedPoint().has_value(), false);
    QVERIFY(motion.DeterminantAt(0.25) > 0);
    QVERIFY(std::fabs(motion.DeterminantAt(0.5)) <= 1e-15);
    QVERIFY(motion.DeterminantAt(0.75) < 0);
    QVERIFY(std::fabs(motion.DeterminantAt(1) + 1) <= 1e-15);
    // Off the line by 5 along its normal (-4, 3) / 5: 5 (1 - 2t) at t.
    const TRealPoint off { 1 - 4, 2 + 3 };
    for (const double t : kTimes) {
        const TRealPoint q = motion.PointAt(t, off);
        const double signedOff = ((q.X - 1) * -4 + (q.Y - 2) * 3) / 5;
        QVERIFY2(std::fabs(signedOff - 5 * (1 - 2 * t)) <= 1e-12, Text(q));
    }
}

// A scaling by 0 squeezes the figure onto its line, its distance from the line (1 - t) of the
// first, and flat at t = 1 without a NaN on the way.
void TestMapMotion::singularFlattens()
{
    const TMapMotion motion(ScalingAbout(1, 0, { 2, 3 }));
    for (const double t : { 0.0, 0.25, 0.5, 0.75, 0.999, 1.0 }) {
        for (const TRealPoint p : Square({ 10, -20 })) {
            const TRealPoint q = motion.PointAt(t, p);
            QVERIFY2(std::fabs(q.Y - 3 - (1 - t) * (p.Y - 3)) <= 1e-12 * kSize, Text(q));
            QVERIFY2(std::fabs(q.X - p.X) <= 1e-12 * kSize, Text(q));
        }
        QVERIFY(t == 1 ? motion.DeterminantAt(t) == 0 : motion.DeterminantAt(t) > 0);
    }
}

void TestMapMotion::cannotMove_data()
{
    QTest::addColumn<TMatrix3>("map");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("NaN in the linear part") << TypedMatrix(1, nan, 0, 1, 0, 0);
    QTest::newRow("infinite translation") << TypedMatrix(0, 1, -1, 0, inf, 0);
    QTest::newRow("all NaN") << TypedMatrix(nan, nan, nan, nan, nan, nan);
    QTest::newRow("-inf scaling") << TypedMatrix(-inf, 0, 0, 2, 1, 1);
    // |L| near twice the largest double: L(t) on the way could leave the range.
    QTest::newRow("turned scaling by √2·DBL_MAX")
        << TypedMatrix(DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, 0, 0);
}

// Stays the identity until t = 1, then is the matrix as given.
void TestMapMotion::cannotMove()
{
    QFETCH(TMatrix3, map);
    const TMapMotion motion(map);
    for (const double t : { 0.0, 0.25, 0.5, 0.75, 1 - 0x1p-53, -1.0,
             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() }) {
        COMPARE_MATRIX(motion.At(t), Identity());
        QVERIFY(motion.DeterminantAt(t) == 1);
    }
    COMPARE_MATRIX(motion.At(1), map);
    COMPARE_MATRIX(motion.At(std::numeric_limits<double>::infinity()), map);
    QVERIFY(!motion.FixedPoint());
    QVERIFY(std::isfinite(motion.Turn()));
}

void TestMapMotion::farAndHuge_data()
{
    QTest::addColumn<TMatrix3>("map");
    QTest::addColumn<bool>("hasCentre");
    // A half turn about (DBL_MAX/2, DBL_MAX/2): about it, c - L(t)·c would leave the range on
    // the way; the translation goes linearly instead.
    QTest::newRow("half turn about a far point")
        << TypedMatrix(-1, 0, 0, -1, DBL_MAX, DBL_MAX) << false;
    QTest::newRow("scaling by 1e300 with a large translation")
        << TypedMatrix(1e300, 0, 0, 1e300, 1e308, -1e308) << true;
    QTest::newRow("near the identity, far") << TypedMatrix(1 + 0x1p-52, 0, 0, 1, 1e300, 0) << false;
    QTest::newRow("shear by 1e300") << ShearMatrix(1e300, 0) << false;
    QTest::newRow("tiny") << TypedMatrix(1e-300, 0, 0, -1e-300, 0, 1e-300) << true;
}

// Finite for every t on a fine grid.
void TestMapMotion::farAndHuge()
{
    QFETCH(TMatrix3, map);
    QFETCH(bool, hasCentre);
    const TMapMotion motion(map);
    QCOMPARE(motion.FixedPoint().has_value(), hasCentre);
    for (int i = 0; i <= 256; ++i) {
        const double t = i / 256.0;
        const TMatrix3 m = motion.At(t);
        QVERIFY2(AllFinite(m), "t = " + QByteArray::number(t) + ": " + Text(m));
        QVERIFY(!std::isnan(motion.DeterminantAt(t)));
    }
    COMPARE_MATRIX(motion.At(1), map);
}

// A point moves by At(t) to the bits the figure's own transform gives it; (2^65, -2^65) by 1s
// shows the order of the sums.
void TestMapMotion::pointsAsTheEngineMapsThem()
{
    const TMapMotion motion(TypedMatrix(0.3, -1.7, 2.9, 0.1, 1e-3, 77.7));
    std::vector<TMatrix3> maps { TypedMatrix(1, 1, 1, 1, 1, 1) };
    for (const double t : kTimes)
        maps.push_back(motion.At(t));
    const TRealPix points { { 0.1, 0.2 }, { -1e6, 3.3 }, { 1.0 / 3, 1e-300 }, { 0x1p65, -0x1p65 } };
    for (const TMatrix3 &m : maps) {
        T2DGraphProgesor e = EngineWith(points);
        e.Matrix = m;
        e.ApplyMatrix();
        for (std::size_t i = 0; i < points.size(); ++i)
            QVERIFY2(SameBits(MapPoint(m, points[i]), e.Points[i]), Text(MapPoint(m, points[i])));
    }
    QVERIFY(SameBits(motion.PointAt(0.5, points[1]), MapPoint(motion.At(0.5), points[1])));
}

QTEST_APPLESS_MAIN(TestMapMotion)
#include "tst_map_motion.moc"
