// The transform menu's matrices: turns in degrees, maps about a point against the three factors
// multiplied in long double, shears, reflections in lines, inverses, and the bounding box's
// centre.
#include "../test_support.h"
#include "affine_maps.h"
#include "errors.h"
#include "graph_processor.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using Ext = TExtMatrix3;

// Points are row vectors, [x y 1] * m, so a translation's offsets sit in the bottom row: x' = x +
// dx and y' = y + dy. With the offsets in the last column they would end up in the third
// coordinate instead.
Ext ExtTranslation(long double dx, long double dy)
{
    Ext m = ExtIdentityMatrix();
    m[2][0] = dx;
    m[2][1] = dy;
    return m;
}

// The textbook product, each entry summed left to right in long double.
Ext Times(const Ext &a, const Ext &b)
{
    Ext r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// Widening a double to long double is exact, so a matrix taken through here is still the one the
// engine stored, to the bit.
Ext Widened(const TMatrix3 &m)
{
    Ext r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

// The one place where a long double reference loses precision: each entry is rounded once, at the
// end, after any products are done.
TMatrix3 Rounded(const Ext &m)
{
    TMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = static_cast<double>(m[i][j]);
    return r;
}

// Rows go in order, so the map is x' = a x + c y + e and y' = b x + d y + f; b and c are easy to
// swap. Linear(1, 0, 0, -1, 0, 10), for example, takes (x, y) to (x, 10 - y).
TMatrix3 Linear(double a, double b, double c, double d, double e = 0, double f = 0)
{
    return { { { a, b, 0 }, { c, d, 0 }, { e, f, 1 } } };
}

// [x y 1] * m as the engine stores it.
TRealPoint Mapped(const TMatrix3 &m, TRealPoint p)
{
    // The point goes through the engine's own ApplyMatrix, not through Times, so the tests that
    // use this also cover the rounding of the stored result.
    T2DGraphProgesor e = EngineWith({ p });
    e.Matrix = m;
    e.ApplyMatrix();
    return e.Points[0];
}

// Within one sign the bit patterns of doubles, read as integers, rise by one from each magnitude
// to the next, so their difference counts the steps between two values. It is meant for values of
// the same sign.
int64_t UlpsApart(double a, double b)
{
    // +0 and -0 are equal here but differ in the sign bit, so without this test their patterns
    // would look as far apart as can be.
    if (a == b)
        return 0;
    return std::abs(std::bit_cast<int64_t>(a) - std::bit_cast<int64_t>(b));
}

constexpr long double kPi = std::numbers::pi_v<long double>;

} // namespace

// These let the two types travel through a QTest data column, and so through addColumn and QFETCH.
Q_DECLARE_METATYPE(TAngleUnit)
Q_DECLARE_METATYPE(std::function<TMatrix3()>)

class TestAffineMaps : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: a slot ending in _data fills the table, and the slot
    // without the ending then runs once for each row. A renamed test needs its _data slot renamed
    // with it.
    void exactTurns_data();
    void exactTurns();
    void otherDegrees_data();
    void otherDegrees();
    void quarterTurnsKeepIntegers_data();
    void quarterTurnsKeepIntegers();
    void aboutPoint_data();
    void aboutPoint();
    void shear_data();
    void shear();
    void reflections_data();
    void reflections();
    void twoPointsAreOneLine();
    void buildersOverflow_data();
    void buildersOverflow();
    void inverse_data();
    void inverse();
    void singular_data();
    void singular();
    void boundingBoxCentre_data();
    void boundingBoxCentre();
};

void TestAffineMaps::exactTurns_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("cos");
    QTest::addColumn<double>("sin");
    QTest::newRow("0") << 0.0 << 1.0 << 0.0;
    // The sine of -0 would by itself be -0; the table asks for +0, and SameBits tells the two
    // apart.
    QTest::newRow("-0") << -0.0 << 1.0 << 0.0;
    QTest::newRow("90") << 90.0 << 0.0 << 1.0;
    QTest::newRow("180") << 180.0 << -1.0 << 0.0;
    QTest::newRow("270") << 270.0 << 0.0 << -1.0;
    QTest::newRow("-90") << -90.0 << 0.0 << -1.0;
    QTest::newRow("-180") << -180.0 << -1.0 << 0.0;
    QTest::newRow("-270") << -270.0 << 0.0 << 1.0;
    QTest::newRow("360") << 360.0 << 1.0 << 0.0;
    QTest::newRow("-360") << -360.0 << 1.0 << 0.0;
    QTest::newRow("450") << 450.0 << 0.0 << 1.0;
    QTest::newRow("-630") << -630.0 << 0.0 << 1.0;
    // 2^40 * 360 is about 4e14, below 2^53, so the sum is exact and whole turns leave exactly 90.
    // An angle turned into radians before the reduction would miss the exact 0 and 1.
    QTest::newRow("2^40 turns + 90") << 0x1p40 * 360 + 90 << 0.0 << 1.0;
    // Doubles near 1e17 are 16 apart and 80 is a multiple of 16, so the addition does not round:
    // 280 + 80 = 360, a whole number of turns.
    QTest::newRow("1e17 + 80, whole turns") << 1e17 + 80 << 1.0 << 0.0; // 1e17 is 280 mod 360
}

void TestAffineMaps::exactTurns()
{
    QFETCH(double, degrees);
    QFETCH(double, cos);
    QFETCH(double, sin);
    const TTurn t = TurnOf(degrees, TAngleUnit::Degrees);
    // Exact, and every zero +0: a quarter turn's matrix then holds no -0 that a sum could keep.
    QVERIFY2(SameBits(static_cast<double>(t.Cos), cos) && SameBits(static_cast<double>(t.Sin), sin),
        qPrintable(QStringLiteral("cos %1, sin %2")
                       .arg(double(t.Cos), 0, 'g', 17)
                       .arg(double(t.Sin), 0, 'g', 17)));
    // The check on bits sees the sign of a zero, which == ignores; this one sees a difference so
    // small that the cast to double would round it away, such as a cosine just short of 1. Neither
    // replaces the other.
    QVERIFY(t.Cos == cos && t.Sin == sin); // not merely after rounding
}

void TestAffineMaps::otherDegrees_data()
{
    QTest::addColumn<double>("degrees");
    // Besides plain angles, these hold one too small to move the cosine off 1, one just short of
    // 45, negative ones, and 2000007, which is 5555 turns and 207 degrees.
    for (double d :
        { 30.0, 45.0, 60.0, 1.0, -10.0, 123.4, 359.0, 1e-20, 44.999999, 135.0, 2e6 + 7 })
        QTest::addRow("%.10g", d) << d;
}

// Within an ulp of cos and sin of the angle in radians, worked out in long double.
void TestAffineMaps::otherDegrees()
{
    QFETCH(double, degrees);
    const TTurn t = TurnOf(degrees, TAngleUnit::Degrees);
    // fmod is exact, so the whole turns go before the first rounding, which comes with the
    // multiplication by pi. The result keeps the sign of the angle: -10 stays -10 and 2000007
    // becomes 207.
    const long double r = std::fmod(static_cast<long double>(degrees), 360.0L) * kPi / 180;
    const double cos = static_cast<double>(std::cos(r));
    const double sin = static_cast<double>(std::sin(r));
    // One ulp is allowed because the reference is itself computed from a rounded angle, so either
    // side may fall on the neighbouring double.
    QVERIFY2(UlpsApart(static_cast<double>(t.Cos), cos) <= 1,
        qPrintable(QString::number(double(t.Cos), 'g', 17)));
    QVERIFY2(UlpsApart(static_cast<double>(t.Sin), sin) <= 1,
        qPrintable(QString::number(double(t.Sin), 'g', 17)));
    // Radians take the angle as it stands, as the rotation panel does.
    const TTurn radians = TurnOf(degrees, TAngleUnit::Radians);
    // The row's number is now read as radians, 30 meaning 30 radians. The variable is long double
    // so that std::cos and std::sin take their long double overloads, which the comparison needs,
    // being for equality with no tolerance.
    const long double wide = degrees;
    QVERIFY(radians.Cos == std::cos(wide) && radians.Sin == std::sin(wide));
}

void TestAffineMaps::quarterTurnsKeepIntegers_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<TRealPoint>("centre");
    QTest::addColumn<TRealPix>("expected"); // the square (0,0) (100,0) (100,100) (0,100)
    const TRealPoint origin { 0, 0 };
    const TRealPoint middle { 50, 50 };
    QTest::newRow("90 about the origin")
        << 90.0 << origin << TRealPix { { 0, 0 }, { 0, 100 }, { -100, 100 }, { -100, 0 } };
    QTest::newRow("180 about the origin")
        << 180.0 << origin << TRealPix { { 0, 0 }, { -100, 0 }, { -100, -100 }, { 0, -100 } };
    QTest::newRow("270 about the origin")
        << 270.0 << origin << TRealPix { { 0, 0 }, { 0, -100 }, { 100, -100 }, { 100, 0 } };
    QTest::newRow("-90 about the origin")
        << -90.0 << origin << TRealPix { { 0, 0 }, { 0, -100 }, { 100, -100 }, { 100, 0 } };
    QTest::newRow("90 about the centre")
        << 90.0 << middle << TRealPix { { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } };
    // For the first corner: (0, 0) lies at (-7, 3) from the centre, a turn by -90 takes (x, y) to
    // (y, -x), giving (3, 7), and adding the centre back gives (10, 4).
    QTest::newRow("-90 about (7, -3)")
        << -90.0 << TRealPoint { 7, -3 }
        << TRealPix { { 10, 4 }, { 10, -96 }, { 110, -96 }, { 110, 4 } };
    QTest::newRow("450 about the centre")
        << 450.0 << middle << TRealPix { { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } };
    // The centre's coordinates differ here, so swapping them would show: (0, 0) lies at (-10, -20)
    // from it, turns to (20, -10), and comes back as (30, 10).
    QTest::newRow("90 about (10, 20)")
        << 90.0 << TRealPoint { 10, 20 }
        << TRealPix { { 30, 10 }, { 30, 110 }, { -70, 110 }, { -70, 10 } };
}

void TestAffineMaps::quarterTurnsKeepIntegers()
{
    QFETCH(double, degrees);
    QFETCH(TRealPoint, centre);
    QFETCH(TRealPix, expected);
    T2DGraphProgesor e = EngineWith({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } });
    e.Matrix = RotationAbout(TurnOf(degrees, TAngleUnit::Degrees), centre);
    e.ApplyMatrix();
    // The bits are compared, not the values, so a coordinate that comes out as -0 where the table
    // has 0 fails too.
    QVERIFY2(SameBits(e.Points, expected), Text(e.Points));
    // The matrix has already been applied once; this line and the loop below count on ApplyMatrix
    // leaving Matrix as it was set.
    const TRealPoint kept = Mapped(e.Matrix, centre);
    QVERIFY2(SameBits(kept, centre), Text(kept));
    // Four of them make the identity to the bit.
    for (int i = 0; i < 4; ++i)
        e.ApplyMatrix();
    // The points have now been mapped five times in all, so they must be where the first turn put
    // them. For the 180 degree row the four extra turns are two full circles, and the same holds.
    QVERIFY2(SameBits(e.Points, expected), Text(e.Points));
}

void TestAffineMaps::aboutPoint_data()
{
    QTest::addColumn<bool>("turn"); // else a scaling
    QTest::addColumn<double>("a"); // the angle, or M1
    QTest::addColumn<double>("b"); // M2
    QTest::addColumn<TAngleUnit>("unit");
    QTest::addColumn<TRealPoint>("centre");
    const auto deg = TAngleUnit::Degrees;
    const auto rad = TAngleUnit::Radians;
    QTest::newRow("turn 30° about (50, 50)") << true << 30.0 << 0.0 << deg << TRealPoint { 50, 50 };
    QTest::newRow("turn 1.2 rad about (-3.5, 1e6)")
        << true << 1.2 << 0.0 << rad << TRealPoint { -3.5, 1e6 };
    QTest::newRow("turn 123.4° about (0.1, 0.2)")
        << true << 123.4 << 0.0 << deg << TRealPoint { 0.1, 0.2 };
    // The shift in the bottom row is the small difference of huge terms: centre.X * (1 - cos) +
    // centre.Y * sin is about 1e293, left over from products near 1e300, so lost digits would show
    // here first.
    QTest::newRow("turn -1e-7 rad about (1e300, -1e300)")
        << true << -1e-7 << 0.0 << rad << TRealPoint { 1e300, -1e300 };
    QTest::newRow("turn 1.2 rad about the origin") << true << 1.2 << 0.0 << rad << TRealPoint {};
    // The scaling rows fill the unit column only because each row must have every column; the test
    // reads unit for turns alone.
    QTest::newRow("scale (2, 3) about (50, 50)")
        << false << 2.0 << 3.0 << deg << TRealPoint { 50, 50 };
    QTest::newRow("scale (0.1, -7) about (1/3, 2/3)")
        << false << 0.1 << -7.0 << deg << TRealPoint { 1.0 / 3, 2.0 / 3 };
    // This map flattens the figure onto the line x = 5 and has no inverse, yet building it must
    // succeed.
    QTest::newRow("scale (0, 1) about (5, 5)") << false << 0.0 << 1.0 << deg << TRealPoint { 5, 5 };
    QTest::newRow("scale (20, 20) about the origin")
        << false << 20.0 << 20.0 << deg << TRealPoint {};
}

// T(-c) * R * T(c), each factor in long double and the product rounded once; the centre stays
// where it is, up to the rounding of the product's entries.
void TestAffineMaps::aboutPoint()
{
    QFETCH(bool, turn);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(TAngleUnit, unit);
    QFETCH(TRealPoint, centre);
    Ext middle = ExtIdentityMatrix();
    TMatrix3 built;
    if (turn) {
        const TTurn t = TurnOf(a, unit);
        // The middle factor is laid out for row vectors: sin in the first row feeds y' from x, and
        // -sin in the second feeds x' from y.
        middle[0][0] = middle[1][1] = t.Cos;
        middle[0][1] = t.Sin;
        middle[1][0] = -t.Sin;
        built = RotationAbout(t, centre);
    } else {
        middle[0][0] = a;
        middle[1][1] = b;
        built = ScalingAbout(a, b, centre);
    }
    // With row vectors the leftmost factor acts first: the centre goes to the origin, the turn or
    // scaling follows, then the centre goes back. Scaling (2, 3) about (50, 50) gives the bottom
    // row -50 * 2 + 50 = -50 and -50 * 3 + 50 = -100.
    const Ext expected = Times(
        Times(ExtTranslation(-centre.X, -centre.Y), middle), ExtTranslation(centre.X, centre.Y));
    COMPARE_MATRIX(built, Rounded(expected));
    if (turn && unit == TAngleUnit::Radians && centre.X == 0 && centre.Y == 0) {
        // About the origin the turn is the rotation panel's, but for the zeros' signs.
        const TMatrix3 panel = RotationMatrix(a);
        QVERIFY(built == panel);
    }
    const TRealPoint kept = Mapped(built, centre);
    // The tolerance grows with the centre's larger coordinate, to about 9e284 for a centre at
    // 1e300. The floor of 1 keeps it from shrinking to nothing for a centre at the origin.
    const double scale = std::max({ 1.0, std::fabs(centre.X), std::fabs(centre.Y) });
    QVERIFY2(std::fabs(kept.X - centre.X) <= 4 * DBL_EPSILON * scale
            && std::fabs(kept.Y - centre.Y) <= 4 * DBL_EPSILON * scale,
        Text(kept));
}

void TestAffineMaps::shear_data()
{
    QTest::addColumn<double>("kx");
    QTest::addColumn<double>("ky");
    QTest::addColumn<TRealPoint>("point");
    QTest::addColumn<TRealPoint>("expected");
    QTest::newRow("along X") << 0.5 << 0.0 << TRealPoint { 10, 20 } << TRealPoint { 20, 20 };
    QTest::newRow("along Y") << 0.0 << -2.0 << TRealPoint { 10, 20 } << TRealPoint { 10, 0 };
    // Both coordinates are computed from the original point: 3 + 1 * 4 = 7 and 4 + 1 * 3 = 7. A
    // shear along X followed by one along Y would give (7, 11).
    QTest::newRow("both") << 1.0 << 1.0 << TRealPoint { 3, 4 } << TRealPoint { 7, 7 };
    QTest::newRow("none") << 0.0 << 0.0 << TRealPoint { 3, -4 } << TRealPoint { 3, -4 };
    QTest::newRow("on the X axis") << 7.0 << 0.0 << TRealPoint { -5, 0 } << TRealPoint { -5, 0 };
    // x + kx*y in one sum: 1 + 0.1 * 3 rounds once.
    QTest::newRow("one rounding") << 0.1 << 0.0 << TRealPoint { 1, 3 }
                                  << TRealPoint { static_cast<double>(1.0L + 0.1L * 3), 3 };
}

void TestAffineMaps::shear()
{
    QFETCH(double, kx);
    QFETCH(double, ky);
    QFETCH(TRealPoint, point);
    QFETCH(TRealPoint, expected);
    // kx belongs in the second row, since it is y that it multiplies on its way into x'; ky is in
    // the first row for the same reason.
    COMPARE_MATRIX(ShearMatrix(kx, ky), Linear(1, ky, kx, 1));
    const TRealPoint p = Mapped(ShearMatrix(kx, ky), point);
    QVERIFY2(SameBits(p, expected), Text(p));
}

void TestAffineMaps::reflections_data()
{
    QTest::addColumn<std::function<TMatrix3()>>("build");
    QTest::addColumn<TRealPoint>("onLine"); // a point of the line, which stays
    QTest::addColumn<double>("angle"); // the line's, in radians
    QTest::addColumn<TMatrix3>("exact"); // the entries when they are exact; else all zero
    // Each helper returns a closure that holds its arguments by value, so the matrix is built in
    // the test itself, after this slot has returned. The rows wrap it in std::function because a
    // QTest cell must have exactly its column's type.
    const auto deg
        = [](double a) { return [a] { return ReflectionInLine(a, TAngleUnit::Degrees); }; };
    const auto rad
        = [](double a) { return [a] { return ReflectionInLine(a, TAngleUnit::Radians); }; };
    const auto through
        = [](TRealPoint a, TRealPoint b) { return [a, b] { return ReflectionThrough(a, b); }; };
    const double pi = std::numbers::pi;
    // A zero in the bottom right corner marks a row without exact entries; an affine matrix has 1
    // there, so the mark cannot be mistaken for a real expectation.
    const TMatrix3 none {};
    QTest::newRow("0°, the panel's X axis")
        << std::function(deg(0)) << TRealPoint { 5, 0 } << 0.0 << ReflectionMatrix(1);
    QTest::newRow("30°") << std::function(deg(30)) << TRealPoint { std::sqrt(3.0), 1 } << pi / 6
                         << none;
    QTest::newRow("45°") << std::function(deg(45)) << TRealPoint { 3, 3 } << pi / 4
                         << Linear(0, 1, 1, 0);
    QTest::newRow("90°, the panel's Y axis")
        << std::function(deg(90)) << TRealPoint { 0, 7 } << pi / 2 << ReflectionMatrix(0);
    QTest::newRow("135°") << std::function(deg(135)) << TRealPoint { -2, 2 } << 3 * pi / 4
                          << Linear(0, -1, -1, 0);
    // A line has no direction, so angles 180 degrees apart must give the same matrix: -45 + 180 =
    // 135, and in the next row 270 - 180 = 90.
    QTest::newRow("-45° is 135°") << std::function(deg(-45)) << TRealPoint { -2, 2 } << 3 * pi / 4
                                  << Linear(0, -1, -1, 0);
    QTest::newRow("270° is 90°") << std::function(deg(270)) << TRealPoint { 0, 7 } << pi / 2
                                 << ReflectionMatrix(0);
    QTest::newRow("π/6 radians") << std::function(rad(pi / 6)) << TRealPoint { std::sqrt(3.0), 1 }
                                 << pi / 6 << none;
    QTest::newRow("through (0, 0) and (1, 1)")
        << std::function(through({ 0, 0 }, { 1, 1 })) << TRealPoint { 3, 3 } << pi / 4
        << Linear(0, 1, 1, 0);
    // The line is y = 5, so y' = 10 - y: the linear part mirrors in the X axis and the shift is
    // twice the line's distance from the origin.
    QTest::newRow("through (0, 5) and (10, 5)")
        << std::function(through({ 0, 5 }, { 10, 5 })) << TRealPoint { -3, 5 } << 0.0
        << Linear(1, 0, 0, -1, 0, 10);
    // The line is x = 2, given from the upper point to the lower one, and x' = 4 - x does not
    // depend on that order.
    QTest::newRow("through (2, 9) and (2, 0)")
        << std::function(through({ 2, 9 }, { 2, 0 })) << TRealPoint { 2, -4 } << pi / 2
        << Linear(-1, 0, 0, 1, 4, 0);
    // Direction (3, 4): cos 2θ = -7/25, sin 2θ = 24/25.
    QTest::newRow("through (1, 2) and (4, 6)")
        << std::function(through({ 1, 2 }, { 4, 6 })) << TRealPoint { 7, 10 }
        << std::atan2(4.0, 3.0) << none;
}

// The line's points stay; any other point goes to its mirror image, the segment between them
// crossing the line at a right angle at its middle; twice is the identity, up to rounding.
void TestAffineMaps::reflections()
{
    QFETCH(std::function<TMatrix3()>, build);
    QFETCH(TRealPoint, onLine);
    QFETCH(double, angle);
    QFETCH(TMatrix3, exact);
    const TMatrix3 m = build();
    if (exact[2][2] == 1)
        COMPARE_MATRIX(m, exact);
    const double tol = 1e-13;
    const TRealPoint stays = Mapped(m, onLine);
    QVERIFY2(std::hypot(stays.X - onLine.X, stays.Y - onLine.Y) <= tol * 10, Text(stays));
    // A unit vector along the line, so the dot and cross products below come out as plain lengths
    // and can be held against an absolute tolerance.
    const double ux = std::cos(angle), uy = std::sin(angle);
    for (const TRealPoint p : { TRealPoint { 10, -20 }, TRealPoint { -3.5, 8 } }) {
        const TRealPoint q = Mapped(m, p);
        // p - q along the normal, and the middle on the line.
        QVERIFY2(std::fabs((p.X - q.X) * ux + (p.Y - q.Y) * uy) <= tol * 100, Text(q));
        // The cross product with the unit direction is the distance of the middle from the line.
        // It is needed beside the check above, which a point that had not moved at all would pass.
        // In the X axis (10, -20) goes to (10, 20), and the middle (10, 0) is at distance 0.
        const double mx = (p.X + q.X) / 2 - onLine.X, my = (p.Y + q.Y) / 2 - onLine.Y;
        QVERIFY2(std::fabs(mx * uy - my * ux) <= tol * 100, Text(q));
        const TRealPoint back = Mapped(m, q);
        QVERIFY2(std::hypot(back.X - p.X, back.Y - p.Y) <= tol * 100, Text(back));
    }
}

void TestAffineMaps::twoPointsAreOneLine()
{
    QVERIFY_THROWS_EXCEPTION(EUndefinedLine, ReflectionThrough({ 3, 4 }, { 3, 4 }));
    // 0 and -0 compare equal, so these are one point in spite of their different bits, and no line
    // is defined.
    QVERIFY_THROWS_EXCEPTION(EUndefinedLine, ReflectionThrough({ 0, -0.0 }, { -0.0, 0 }));
    // Points as near as doubles can be still make a line.
    const double x = std::nextafter(1.0, 2.0);
    // The points are 2^-52 apart, yet the direction between them is exactly that of the X axis, so
    // the plain mirror matrix is expected. A threshold on the distance would refuse them.
    COMPARE_MATRIX(ReflectionThrough({ 1, 0 }, { x, 0 }), Linear(1, 0, 0, -1));
}

void TestAffineMaps::buildersOverflow_data()
{
    // The column holds functions rather than matrices because the builders throw: the call has to
    // happen inside the test, where the exception is expected, and not while the table is filled.
    QTest::addColumn<std::function<TMatrix3()>>("build");
    // A valid double just under the largest, about 1.797e308, so the inputs are finite and only
    // the matrix entries go over. The turn's shift would be big + big = 3.4e308, the scaling's big
    // - 10 * big, and the mirror line's 2 * big.
    const double big = 1.7e308;
    QTest::newRow("turn about a far point") << std::function<TMatrix3()>([=] {
        return RotationAbout(TurnOf(90, TAngleUnit::Degrees), { big, big });
    });
    QTest::newRow("scaling about a far point") << std::function<TMatrix3()>([=] {
        return ScalingAbout(10, 10, { big, 0 });
    });
    QTest::newRow("line far from the origin") << std::function<TMatrix3()>([=] {
        return ReflectionThrough({ big, 0 }, { big, 1 });
    });
    // The reciprocal of the smallest positive double, about 4.9e-324, is near 2e323, far above the
    // largest one.
    QTest::newRow("inverse of a tiny scaling") << std::function<TMatrix3()>([] {
        return InverseMatrix(Widened(Linear(std::numeric_limits<double>::denorm_min(), 0, 0, 1)));
    });
}

// A map whose entries leave the double range is refused before it could touch a point.
void TestAffineMaps::buildersOverflow()
{
    QFETCH(std::function<TMatrix3()>, build);
    QVERIFY_THROWS_EXCEPTION(EOverflow, build());
}

void TestAffineMaps::inverse_data()
{
    QTest::addColumn<TMatrix3>("m");
    QTest::newRow("identity") << Linear(1, 0, 0, 1);
    QTest::newRow("translation") << Linear(1, 0, 0, 1, 20, -30);
    QTest::newRow("turn about a point")
        << RotationAbout(TurnOf(30, TAngleUnit::Degrees), { 50, 50 });
    QTest::newRow("scaling") << Linear(20, 0, 0, 0.5, 3, 4);
    QTest::newRow("shear") << ShearMatrix(0.5, 0);
    QTest::newRow("reflection") << ReflectionThrough({ 1, 2 }, { 4, 6 });
    QTest::newRow("general") << Linear(2, 1, -3, 0.25, 1e3, -7);
    // The determinant is 1e-300, tiny but not zero, and the inverse's entries, up to 1e200, still
    // fit in a double. Singular must therefore mean zero, not merely small.
    QTest::newRow("tiny determinant") << Linear(1e-200, 0, 0, 1e-100, 1, 1);
}

// m * m^-1 is the identity within a few ulps of its entries' size.
void TestAffineMaps::inverse()
{
    QFETCH(TMatrix3, m);
    QVERIFY(Invertible(Widened(m)));
    const TMatrix3 inv = InverseMatrix(Widened(m));
    const Ext both = Times(Widened(m), Widened(inv));
    const Ext identity = ExtIdentityMatrix();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The error to allow depends on the terms summed, not on the sum, which may cancel.
            // For the translation by (20, -30) the entry at row 2, column 0 is 20 - 20 = 0, but
            // its terms add up to 40, so the tolerance is 40 times the base one.
            const long double size = std::max(1.0L,
                std::fabs(static_cast<long double>(m[i][0]) * inv[0][j])
                    + std::fabs(static_cast<long double>(m[i][1]) * inv[1][j])
                    + std::fabs(static_cast<long double>(m[i][2]) * inv[2][j]));
            QVERIFY2(std::fabs(both[i][j] - identity[i][j]) <= 4 * DBL_EPSILON * size,
                qPrintable(QStringLiteral("%1,%2: %3").arg(i).arg(j).arg(double(both[i][j]))));
        }
    }
}

void TestAffineMaps::singular_data()
{
    QTest::addColumn<TMatrix3>("m");
    QTest::newRow("scaled by 0") << Linear(0, 0, 0, 1);
    QTest::newRow("all zero") << Linear(0, 0, 0, 0, 5, 5);
    // Neither row is zero, but the second is twice the first: 1 * 4 - 2 * 2 = 0.
    QTest::newRow("rank one") << Linear(1, 2, 2, 4);
}

void TestAffineMaps::singular()
{
    QFETCH(TMatrix3, m);
    QVERIFY(!Invertible(Widened(m)));
    // The entries are small integers, so the products are exact and the determinant can be
    // compared with zero without a tolerance.
    QCOMPARE(Determinant(Widened(m)), 0.0L);
    QVERIFY_THROWS_EXCEPTION(ESingularMatrix, InverseMatrix(Widened(m)));
}

void TestAffineMaps::boundingBoxCentre_data()
{
    QTest::addColumn<TRealPix>("points");
    QTest::addColumn<int>("count");
    QTest::addColumn<TRealPoint>("expected");
    QTest::newRow("empty") << TRealPix {} << 0 << TRealPoint { 0, 0 };
    QTest::newRow("one point") << TRealPix { { 3, -4 } } << 1 << TRealPoint { 3, -4 };
    QTest::newRow("square") << TRealPix { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } }
                            << 5 << TRealPoint { 50, 50 };
    // The count, not the vector's size, bounds the box: the first two points give (1, 1), while
    // taking the third as well would give (50, 50).
    QTest::newRow("only the counted")
        << TRealPix { { 0, 0 }, { 2, 2 }, { 100, 100 } } << 2 << TRealPoint { 1, 1 };
    // Adding the two Y extremes before halving would overflow to infinity, though the centre
    // itself is a valid double.
    QTest::newRow("the double range's ends") << TRealPix { { DBL_MAX, DBL_MAX },
        { -DBL_MAX, DBL_MAX } } << 2 << TRealPoint { 0, DBL_MAX };
    // Large enough to be split over threads; the extremes in the last run.
    TRealPix many(300000, TRealPoint { 1, 1 });
    // With the next line this makes the box -9 to 11 by -1 to 21, centre (1, 10). If the last
    // points were left out, the rest would give (1, 1).
    many.back() = { -9, 21 };
    many[many.size() - 2] = { 11, -1 };
    QTest::newRow("many points") << many << int(many.size()) << TRealPoint { 1, 10 };
}

void TestAffineMaps::boundingBoxCentre()
{
    QFETCH(TRealPix, points);
    QFETCH(int, count);
    QFETCH(TRealPoint, expected);
    QCOMPARE(BoundingBoxCentre(points, count), expected);
}

// The class with Q_OBJECT is defined in this source rather than in a header, so moc's output for
// it has to be included below, after the definition.
QTEST_MAIN(TestAffineMaps)
#include "tst_affine_maps.moc"
