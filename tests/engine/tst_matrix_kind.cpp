// What a matrix is: a table of matrices of each kind, the places they act about, and near misses
// that are general.
#include "../test_support.h"
#include "affine_maps.h"
#include "matrix_kind.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A point is a row vector here, so (x, y) goes to (ax + cy + e, bx + dy + f) and the translation
// sits in the bottom row. Ext(1, 0, 0, 1, 20, -30) moves everything by (20, -30).
TExtMatrix3 Ext(double a, double b, double c, double d, double e = 0, double f = 0)
{
    return { { { a, b, 0 }, { c, d, 0 }, { e, f, 1 } } };
}

// Copies entry by entry, so whatever rounding m already carries reaches KindOfMatrix, which has to
// absorb it within its tolerance.
TExtMatrix3 Ext(const TMatrix3 &m)
{
    TExtMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

TExtMatrix3 Turn(double degrees, TRealPoint about = {})
{
    return Ext(RotationAbout(TurnOf(degrees, TAngleUnit::Degrees), about));
}

constexpr double pi = std::numbers::pi;

} // namespace

// Needed for these types to travel through the test table's columns; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TExtMatrix3)
Q_DECLARE_METATYPE(TMapKind)
Q_DECLARE_METATYPE(TMapPlace)

class TestMatrixKind : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
};

void TestMatrixKind::kinds_data()
{
    // Values are streamed by position and fetched by name: this order must match the one in row
    // below, and the names those in kinds().
    QTest::addColumn<TExtMatrix3>("m");
    QTest::addColumn<TMapKind>("kind");
    QTest::addColumn<TMapPlace>("place");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("factorY");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    using K = TMapKind;
    using P = TMapPlace;
    // The defaults are expectations too: a row that stops at its kind still demands place Origin
    // and zeros for the angle and the point, unless the kind is General.
    const auto row
        = [](const char *name, const TExtMatrix3 &m, K kind, P place = P::Origin, double angle = 0,
              double factor = 0, double factorY = 0, double x = 0, double y = 0) {
              QTest::newRow(name) << m << kind << place << angle << factor << factorY << x << y;
          };
    row("identity", Ext(1, 0, 0, 1), K::Identity);
    // The leftover 1e-10 must be reported as no movement at all: kinds() allows x only 1e-12 away
    // from 0.
    row("identity within the tolerance", Ext(1 + 1e-12, -1e-12, 0, 1, 1e-10, 0), K::Identity);
    // For a translation x and y are the movement itself, although the place is Origin.
    row("translation", Ext(1, 0, 0, 1, 20, -30), K::Translation, P::Origin, 0, 0, 0, 20, -30);
    row("quarter turn", Turn(90), K::Rotation, P::Origin, pi / 2);
    row("the rotation panel's 1.2", Ext(RotationMatrix(1.2)), K::Rotation, P::Origin, 1.2);
    row("turn by -30°", Turn(-30), K::Rotation, P::Origin, -pi / 6);
    // The half turn is also a uniform scaling by -1; rotation has to win, with the angle +pi
    // rather than -pi.
    row("through the origin is a half turn", Ext(ReflectionMatrix(2)), K::Rotation, P::Origin, pi);
    // With place Point, x and y are the point that stays put, not the bottom row of the matrix.
    row("quarter turn about (50, 50)", Turn(90, { 50, 50 }), K::Rotation, P::Point, pi / 2, 0, 0,
        50, 50);
    // Unlike about (50, 50), both entries of the translation are non-zero.
    row("quarter turn about (10, 20)", Turn(90, { 10, 20 }), K::Rotation, P::Point, pi / 2, 0, 0,
        10, 20);
    row("in the X axis", Ext(ReflectionMatrix(1)), K::Reflection, P::Origin, 0);
    row("in the Y axis", Ext(ReflectionMatrix(0)), K::Reflection, P::Origin, pi / 2);
    row("in the line at 30°", Ext(ReflectionInLine(30, TAngleUnit::Degrees)), K::Reflection,
        P::Origin, pi / 6);
    // The angle is that of the mirror line, which has no direction, so 135° is expected as 3pi/4
    // and not as -pi/4.
    row("in the line at 135°", Ext(ReflectionInLine(135, TAngleUnit::Degrees)), K::Reflection,
        P::Origin, 3 * pi / 4);
    row("in the line y = 5", Ext(ReflectionThrough({ 0, 5 }, { 10, 5 })), K::Reflection, P::Point,
        0, 0, 0, 0, 5);
    // The line runs along (3, 4). Projecting (1, 2) on it gives (3 + 8) / 25 = 0.44, and (1, 2) -
    // 0.44 (3, 4) = (-0.32, 0.24).
    row("in the line through (1, 2) and (4, 6)", Ext(ReflectionThrough({ 1, 2 }, { 4, 6 })),
        K::Reflection, P::Point, std::atan2(4.0, 3.0), 0, 0, -0.32, 0.24); // the foot from 0
    // A glide leaves no point in place, so there is no centre to report; x and y hold the movement
    // that follows the reflection.
    row("glide along the X axis", Ext(1, 0, 0, -1, 10, 0), K::Reflection, P::ThenTranslation, 0, 0,
        0, 10, 0);
    row("uniform scaling", Ext(ScaleMatrix(20, 20)), K::UniformScaling, P::Origin, 0, 20);
    row("uniform scaling about (50, 50)", Ext(ScalingAbout(2, 2, { 50, 50 })), K::UniformScaling,
        P::Point, 0, 2, 0, 50, 50);
    row("scaling by 0", Ext(0, 0, 0, 0), K::UniformScaling, P::Origin, 0, 0);
    row("axis scaling", Ext(ScaleMatrix(2, -1)), K::AxisScaling, P::Origin, 0, 2, -1);
    row("flattened onto the Y axis", Ext(ScaleMatrix(0, 1)), K::AxisScaling, P::Origin, 0, 0, 1);
    // The bottom row is (5 (1 - 3), 7 (1 - 0.5)) = (-10, 3.5); dividing each entry by one minus
    // its factor gives back (5, 7).
    row("axis scaling about (5, 7)", Ext(ScalingAbout(3, 0.5, { 5, 7 })), K::AxisScaling, P::Point,
        0, 3, 0.5, 5, 7);
    // With factor 1 along X, x becomes x + 5 and no point can stay fixed, hence a movement instead
    // of a centre.
    row("axis scaling keeping X, then moved", Ext(1, 0, 0, 3, 5, 5), K::AxisScaling,
        P::ThenTranslation, 0, 1, 3, 5, 5);
    row("shear along X", Ext(ShearMatrix(0.5, 0)), K::Shear, P::Origin, 0, 0.5);
    // The factor is the shift along the line per unit of distance to its left. Looking along +Y,
    // (1, 0) lies to the right, at -1, and moves by +2, so the factor is -2.
    row("shear along Y", Ext(ShearMatrix(0, 2)), K::Shear, P::Origin, pi / 2, -2);
    // (1, 1) stays put, while (-1, 1) goes to (0, 2): a shift of √2 along the line at distance √2
    // from it, so the factor is 1.
    row("shear along the line at 45°", Ext(0.5, -0.5, 0.5, 1.5), K::Shear, P::Origin, pi / 4, 1);
    row("shear along X, then moved", Ext(1, 0, 0.5, 1, 0, 3), K::Shear, P::ThenTranslation, 0, 0.5,
        0, 0, 3);
    row("sheared both ways", Ext(ShearMatrix(1, 1)), K::General);
    row("turn and scaling", Ext(0, 2, -2, 0), K::General);
    // Each a hair beyond the tolerance from its kind.
    const TMatrix3 turn = RotationMatrix(0.5);
    row("near miss of a turn", Ext(turn[0][0] * (1 + 1e-6), turn[0][1], turn[1][0], turn[1][1]),
        K::General);
    row("near miss of a shear", Ext(1, 0, 0.5, 1 + 1e-6), K::General);
    row("near miss of a uniform scaling", Ext(2, 1e-8, 0, 2), K::General);
    row("near miss of an axis scaling", Ext(2, 0, 3e-9, 3), K::General);
    // The linear part is exactly the identity, yet an infinite movement must not pass for a
    // translation.
    row("beyond the double range", Ext(1, 0, 0, 1, std::numeric_limits<double>::infinity(), 0),
        K::General);
}

void TestMatrixKind::kinds()
{
    QFETCH(TExtMatrix3, m);
    QFETCH(TMapKind, kind);
    QFETCH(TMapPlace, place);
    QFETCH(double, angle);
    QFETCH(double, factor);
    QFETCH(double, factorY);
    QFETCH(double, x);
    QFETCH(double, y);
    const TMapKindOf k = KindOfMatrix(m);
    QCOMPARE(k.Kind, kind);
    // General rows state nothing beyond their kind, so the remaining columns hold only defaults.
    if (kind == TMapKind::General)
        return;
    QCOMPARE(k.Place, place);
    // Absolute for expected values up to 1 and relative above: 50 may be off by 5e-11. A NaN
    // fails, since its comparison is false.
    const auto near = [](long double actual, double expected) {
        return std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
    };
    QVERIFY2(near(k.Angle, angle), qPrintable(QString::number(double(k.Angle), 'g', 17)));
    // Factor is compared just for the kinds that use it; for the others the column's 0 is a filler
    // and not an expectation.
    if (kind == TMapKind::UniformScaling || kind == TMapKind::AxisScaling
        || kind == TMapKind::Shear)
        QVERIFY2(near(k.Factor, factor), qPrintable(QString::number(double(k.Factor), 'g', 17)));
    if (kind == TMapKind::AxisScaling)
        QVERIFY(near(k.FactorY, factorY));
    QVERIFY2(near(k.X, x) && near(k.Y, y),
        qPrintable(
            QStringLiteral("(%1, %2)").arg(double(k.X), 0, 'g', 17).arg(double(k.Y), 0, 'g', 17)));
}

QTEST_MAIN(TestMatrixKind)
#include "tst_matrix_kind.moc"
