// The matrix builders and the four transforms of the engine.
#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "matrix.h"
#include "parallel_runs.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// One call of a transform, as a table row can name it.
struct Step
{
    // The meaning of a depends on the kind: X offset, reflection code, X factor or angle. Only
    // Translate and Scale read b, so a Rotate or Reflect row with a centre writes a filler 0 for
    // it, as in { Step::Rotate, pi / 2, 0, 10, 10 }.
    enum Kind { Translate, Reflect, Scale, Rotate } kind;
    double a = 0;
    double b = 0;
    // Both stay 0 when a row names no centre. The engine takes a zero in either coordinate as "no
    // centre", which two rows of operations_data pin down.
    int32_t cx = 0;
    int32_t cy = 0;
};
using Steps = std::vector<Step>;

// Turns a table row into the matching engine call. Exceptions pass straight through, so callers
// can test for EOverflow around it.
void run(T2DGraphProgesor &e, const Step &s)
{
    switch (s.kind) {
    case Step::Translate:
        e.Translate(s.a, s.b, s.cx, s.cy);
        break;
    case Step::Reflect:
        // The code travels as a double in a; small integers such as -1 or 7 are exact there, so
        // the cast gives back the number written in the row.
        e.Reflect(static_cast<int32_t>(s.a), s.cx, s.cy);
        break;
    case Step::Scale:
        e.Scale(s.a, s.b, s.cx, s.cy);
        break;
    case Step::Rotate:
        e.Rotate(s.a, s.cx, s.cy);
        break;
    }
}

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// 2^63 is exact as a double and is the first value above the int64_t range. It serves both as an
// angle at the limit of the x87 instructions and as the bound in rounds().
constexpr double two63 = 9223372036854775808.0;

constexpr TMatrix3 identity { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } };
// m10 is -sin 0.
constexpr TMatrix3 rotationBy0 { { { 1, 0, 0 }, { -0.0, 1, 0 }, { 0, 0, 1 } } };

// [X Y W] * M in full, all three columns, as the row-vector convention defines it.
std::array<long double, 3> product(TRealPoint p, int32_t w, const TMatrix3 &m)
{
    // Left uninitialised because the loop below assigns all three entries.
    std::array<long double, 3> r;
    // Each factor is widened before it is multiplied, so the products are formed in long double
    // and not merely stored there. The sum groups from the left, (X*m0c + Y*m1c) + W*m2c, and the
    // bit comparisons with the engine depend on that order.
    for (int c = 0; c < 3; ++c)
        r[c] = static_cast<long double>(p.X) * m[0][c] + static_cast<long double>(p.Y) * m[1][c]
            + static_cast<long double>(w) * m[2][c];
    return r;
}

bool near(double actual, double expected, double tol)
{
    // Zero tolerance means operator==, which accepts equal infinities, where the difference would
    // be NaN, and treats -0.0 as 0.0. Tests that care about the sign of zero use COMPARE_BITS
    // instead. A NaN fails both branches.
    return tol == 0 ? actual == expected : std::fabs(actual - expected) <= tol;
}

// The shared printers' text, for QVERIFY2 messages.
template <typename T>
QByteArray text(const T &v)
{
    // The printers return an array from new[] that the caller owns, hence the char[] form of
    // unique_ptr. The QByteArray returned below copies the characters before s frees them.
    const std::unique_ptr<char[]> s(toString(v));
    return s.get();
}

// Being no template, this overload wins for doubles. Seventeen significant digits tell any two
// different doubles apart, so a last-bit mismatch is visible in the message; the longest such text
// is 24 characters and fits the buffer.
QByteArray text(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// How many doubles lie between a and b, for finite values of one sign.
int64_t ulpsApart(double a, double b)
{
    // Neighbouring doubles of one sign have consecutive bit patterns when read as integers, so the
    // difference is 0 for the same value and 1 for neighbours. Across the two signs the number
    // would mean nothing.
    return std::abs(std::bit_cast<int64_t>(a) - std::bit_cast<int64_t>(b));
}

bool matrixNear(const TMatrix3 &actual, const TMatrix3 &expected, double tol)
{
    // The tolerance is absolute and applies to each entry separately; a NaN in either matrix makes
    // the result false.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!near(actual[r][c], expected[r][c], tol))
                return false;
    return true;
}

} // namespace

// QCOMPARE on doubles is fuzzy and would let a last-bit error through.
#define COMPARE_BITS(actual, expected)                                                             \
    do {                                                                                           \
        const auto a_ = (actual);                                                                  \
        const auto e_ = (expected);                                                                \
        QVERIFY2(SameBits(a_, e_), "got " + text(a_) + ", expected " + text(e_));                  \
    } while (false)

// Test table columns hold their values by meta-type. Step and Steps are both needed: the overflow
// and out-of-place tables store one call per row, the operations table a sequence of calls.
Q_DECLARE_METATYPE(TRealPix)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Steps)

class TestTransforms : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs each slot with the one named the same plus _data, and runs the test once per
    // row of that table. Every test builds its own engines, so no test relies on another having
    // run.
    void clearMatrix();
    void builders_data();
    void builders();
    void buildersAgainstProduct_data();
    void buildersAgainstProduct();
    void multiply();
    void operations_data();
    void operations();
    void overflow_data();
    void overflow();
    void hugeAngles_data();
    void hugeAngles();
    void rotationKeepsDistance_data();
    void rotationKeepsDistance();
    void nonFiniteAngles_data();
    void nonFiniteAngles();
    void extendedPrecision_data();
    void extendedPrecision();
    void summedLeftToRight();
    void sameBitsAsTheFormula_data();
    void sameBitsAsTheFormula();
    void rotationInExtendedPrecision();
    void transformPoint_data();
    void transformPoint();
    void outOfPlace_data();
    void outOfPlace();
};

void TestTransforms::clearMatrix()
{
    // Filled with 7 so that an entry ClearMatrix fails to write shows up.
    TMatrix3 m;
    for (auto &row : m)
        row.fill(7);
    ClearMatrix(m);
    // The cleared matrix is not the identity: only the weight entry is 1, and the two scale
    // entries are 0.
    const TMatrix3 expected { { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 } } };
    COMPARE_BITS(m, expected);
}

void TestTransforms::builders_data()
{
    // Both columns are compared by bits, so the expected matrices must carry the right signs of
    // zero as well.
    QTest::addColumn<TMatrix3>("built");
    QTest::addColumn<TMatrix3>("expected");
    QTest::newRow("translation") << TranslationMatrix(3, -4)
                                 << TMatrix3 { { { 1, 0, 0 }, { 0, 1, 0 }, { 3, -4, 1 } } };
    QTest::newRow("scale") << ScaleMatrix(2, 0)
                           << TMatrix3 { { { 2, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 } } };
    // The bitwise comparison needs rotationBy0 here, since identity has +0 where the negated sine
    // gives -0.
    QTest::newRow("rotation by 0") << RotationMatrix(0) << rotationBy0;
    QTest::newRow("reflection 0") << ReflectionMatrix(0)
                                  << TMatrix3 { { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } };
    QTest::newRow("reflection 1") << ReflectionMatrix(1)
                                  << TMatrix3 { { { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } } };
    QTest::newRow("reflection 2") << ReflectionMatrix(2)
                                  << TMatrix3 { { { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } } };
    // Codes other than 0, 1 and 2 mean no reflection at all, negative ones included; INT32_MIN
    // below is the far end of that range.
    QTest::newRow("reflection 3") << ReflectionMatrix(3) << identity;
    QTest::newRow("reflection -1") << ReflectionMatrix(-1) << identity;
    QTest::newRow("reflection INT32_MIN")
        << ReflectionMatrix(std::numeric_limits<int32_t>::min()) << identity;
}

void TestTransforms::builders()
{
    QFETCH(TMatrix3, built);
    QFETCH(TMatrix3, expected);
    COMPARE_BITS(built, expected);
}

// The effect each operation promises on a point, against [X Y W] * M with its matrix, and
// the engine's result against the same product rounded.
void TestTransforms::buildersAgainstProduct_data()
{
    // The effect column is worked out independently of the matrix. Inputs such as 3.25 and -7.5
    // are exact in binary, so the translation, scale and reflection rows can ask for zero
    // tolerance: 3.25 * -2 is exactly -6.5.
    QTest::addColumn<TMatrix3>("m");
    QTest::addColumn<TRealPoint>("p");
    QTest::addColumn<TRealPoint>("effect");
    QTest::addColumn<double>("tol");
    const TRealPoint p { 3.25, -7.5 };
    QTest::newRow("translation") << TranslationMatrix(10, -0.5) << p << TRealPoint { 13.25, -8 }
                                 << 0.0;
    QTest::newRow("scale") << ScaleMatrix(-2, 4) << p << TRealPoint { -6.5, -30 } << 0.0;
    QTest::newRow("reflection 0") << ReflectionMatrix(0) << p << TRealPoint { -3.25, -7.5 } << 0.0;
    QTest::newRow("reflection 1") << ReflectionMatrix(1) << p << TRealPoint { 3.25, 7.5 } << 0.0;
    QTest::newRow("reflection 2") << ReflectionMatrix(2) << p << TRealPoint { -3.25, 7.5 } << 0.0;
    QTest::newRow("reflection 9") << ReflectionMatrix(9) << p << p << 0.0;
    const double a = 0.7;
    // With row vectors the sine sits at m01 and its negative at m10, which gives X cos - Y sin and
    // X sin + Y cos. The expected values use the double cos and sin, so they may differ from the
    // matrix in the last places and need a tolerance.
    QTest::newRow("rotation") << RotationMatrix(a) << p
                              << TRealPoint { p.X * std::cos(a) - p.Y * std::sin(a),
                                     p.X * std::sin(a) + p.Y * std::cos(a) }
                              << 1e-14;
}

void TestTransforms::buildersAgainstProduct()
{
    QFETCH(TMatrix3, m);
    QFETCH(TRealPoint, p);
    QFETCH(TRealPoint, effect);
    QFETCH(double, tol);

    // Two comparisons hang on this product: first with the promised effect within tol, then,
    // rounded once to double, with the engine's point bit for bit.
    const auto r = product(p, 1, m);
    const TRealPoint general { static_cast<double>(r[0]), static_cast<double>(r[1]) };
    QVERIFY2(near(general.X, effect.X, tol) && near(general.Y, effect.Y, tol),
        "product " + text(general) + ", effect " + text(effect));
    COMPARE_BITS(static_cast<double>(r[2]), 1.0); // an affine matrix keeps the weight

    T2DGraphProgesor e = EngineWith({ p });
    // TransformPoint gets the matrix as an argument, so the engine's own Matrix field plays no
    // part here.
    e.TransformPoint(0, m);
    COMPARE_BITS(e.Points[0], general);
}

void TestTransforms::multiply()
{
    const TMatrix3 a { { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } } };
    const TMatrix3 b { { { 0, 1, 0 }, { -1, 0, 2 }, { 3, 0, 1 } } };
    // Entry [0][0] is 1*0 + 2*(-1) + 3*3 = 7. With the operands swapped it would be 0*1 + 1*4 +
    // 0*7 = 4, so the order is tested too. The last column of a is not 0, 0, 1, which calls for
    // the full 3x3 product.
    const TMatrix3 expected { { { 7, 1, 7 }, { 13, 4, 16 }, { 19, 7, 25 } } };
    const TMatrix3 r = MultiplyMatrix(a, b);
    COMPARE_BITS(r, expected);

    // Each entry summed in extended precision: (1 + 2^-30)^2 - (1 + 2^-29) is 2^-60, which
    // double products would lose.
    const double e = 1 + 0x1p-30;
    const TMatrix3 u { { { e, 1, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } };
    const TMatrix3 v { { { e, 0, 0 }, { -(1 + 0x1p-29), 0, 0 }, { 0, 0, 0 } } };
    // The square is 1 + 2^-29 + 2^-60 and needs 61 significant bits: a 64-bit significand holds
    // it, the 53 bits of a double do not. Where long double is no wider, the check does not apply.
    if (std::numeric_limits<long double>::digits >= 64)
        COMPARE_BITS(MultiplyMatrix(u, v)[0][0], 0x1p-60);
}

void TestTransforms::operations_data()
{
    // The matrix column is what the engine holds after the last step alone, while after holds the
    // points once all steps have been applied.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<TRealPix>("before");
    QTest::addColumn<TRealPix>("after");
    QTest::addColumn<TMatrix3>("matrix");
    QTest::addColumn<double>("tol");

    QTest::newRow("translate (20, 20)")
        << Steps { { Step::Translate, 20, 20 } } << TRealPix { { 0, 0 }, { -5, 3 } }
        << TRealPix { { 20, 20 }, { 15, 23 } } << TranslationMatrix(20, 20) << 0.0;
    QTest::newRow("scale (20, 20)") << Steps { { Step::Scale, 20, 20 } } << TRealPix { { 1, 2 } }
                                    << TRealPix { { 20, 40 } } << ScaleMatrix(20, 20) << 0.0;
    // The second scale works on the already flattened points, not on the original figure: 3
    // becomes 0, and 0 * 2 stays 0.
    QTest::newRow("scale (0, 1), then (2, 1): stays on the Y axis")
        << Steps { { Step::Scale, 0, 1 }, { Step::Scale, 2, 1 } }
        << TRealPix { { 3, 4 }, { -2, -7 } } << TRealPix { { 0, 4 }, { 0, -7 } }
        << ScaleMatrix(2, 1) << 0.0;
    // The expected point has 13 decimals, so the tolerance of 1e-12 leaves room for the digits cut
    // off.
    QTest::newRow("rotate 1.2") << Steps { { Step::Rotate, 1.2 } } << TRealPix { { 100, 0 } }
                                << TRealPix { { 36.2357754476674, 93.2039085967226 } }
                                << TMatrix3 { { { 0.362357754476674, 0.932039085967226, 0 },
                                       { -0.932039085967226, 0.362357754476674, 0 }, { 0, 0, 1 } } }
                                << 1e-12;
    // The double pi / 2 is not the exact angle, so the cosine comes out near 6e-17 instead of 0.
    // The tolerance covers that.
    QTest::newRow("rotate pi/2") << Steps { { Step::Rotate, pi / 2 } }
                                 << TRealPix { { 1, 0 }, { 0, 1 } }
                                 << TRealPix { { 0, 1 }, { -1, 0 } }
                                 << TMatrix3 { { { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } } }
                                 << 1e-15;
    QTest::newRow("reflect 0") << Steps { { Step::Reflect, 0 } } << TRealPix { { 3, 4 } }
                               << TRealPix { { -3, 4 } } << ReflectionMatrix(0) << 0.0;
    QTest::newRow("reflect 1") << Steps { { Step::Reflect, 1 } } << TRealPix { { 3, 4 } }
                               << TRealPix { { 3, -4 } } << ReflectionMatrix(1) << 0.0;
    QTest::newRow("reflect 2") << Steps { { Step::Reflect, 2 } } << TRealPix { { 3, 4 } }
                               << TRealPix { { -3, -4 } } << ReflectionMatrix(2) << 0.0;
    QTest::newRow("reflect 7") << Steps { { Step::Reflect, 7 } } << TRealPix { { 3, 4 } }
                               << TRealPix { { 3, 4 } } << identity << 0.0;
    QTest::newRow("reflect -1") << Steps { { Step::Reflect, -1 } } << TRealPix { { 3, 4 } }
                                << TRealPix { { 3, 4 } } << identity << 0.0;
    // X goes 1, 11, 21, while Matrix is replaced by each call and ends as a single shift by 10.
    QTest::newRow("two translations by 10: points add up, the matrix does not")
        << Steps { { Step::Translate, 10, 0 }, { Step::Translate, 10, 0 } } << TRealPix { { 1, 1 } }
        << TRealPix { { 21, 1 } } << TranslationMatrix(10, 0) << 0.0;
    // Having no points does not skip the call's other result: Matrix must still be set.
    QTest::newRow("empty figure: scale") << Steps { { Step::Scale, 2, 3 } } << TRealPix {}
                                         << TRealPix {} << ScaleMatrix(2, 3) << 0.0;
    // Zero tolerance compares with ==, so the -0 that a rotation by 0 puts at m10 passes against
    // identity here.
    QTest::newRow("empty figure: rotate")
        << Steps { { Step::Rotate, 0 } } << TRealPix {} << TRealPix {} << identity << 0.0;
    QTest::newRow("scale to zero, then rotate")
        << Steps { { Step::Scale, 0, 0 }, { Step::Rotate, 1 } } << TRealPix { { 5, 6 }, { -1, 2 } }
        << TRealPix { { 0, 0 }, { 0, 0 } } << RotationMatrix(1) << 0.0;

    // About a centre whose two coordinates are non-zero.
    QTest::newRow("rotate pi/2 about (10, 10)")
        << Steps { { Step::Rotate, pi / 2, 0, 10, 10 } } << TRealPix { { 20, 10 }, { 10, 10 } }
        << TRealPix { { 10, 20 }, { 10, 10 } }
        << TMatrix3 { { { 0, 1, 0 }, { -1, 0, 0 }, { 20, 0, 1 } } } << 1e-14;
    // Moving the centre to the origin, reflecting and moving back gives a bottom row of 10 -
    // (-1)*10 = 20 and 5 - 1*5 = 0. The point follows as -12 + 20 = 8, and Y stays 7.
    QTest::newRow("reflect 0 about (10, 5)")
        << Steps { { Step::Reflect, 0, 0, 10, 5 } } << TRealPix { { 12, 7 } }
        << TRealPix { { 8, 7 } } << TMatrix3 { { { -1, 0, 0 }, { 0, 1, 0 }, { 20, 0, 1 } } } << 0.0;
    QTest::newRow("reflect 2 about (-3, -4)")
        << Steps { { Step::Reflect, 2, 0, -3, -4 } } << TRealPix { { 0, 0 } }
        << TRealPix { { -6, -8 } } << TMatrix3 { { { -1, 0, 0 }, { 0, -1, 0 }, { -6, -8, 1 } } }
        << 0.0;
    // The bottom row is 10 - 2*10 = -10 and -10 - 3*(-10) = 20. So (11, -9) goes to 22 - 10 = 12
    // and -27 + 20 = -7, and the second point, the centre itself, stays put.
    QTest::newRow("scale (2, 3) about (10, -10)")
        << Steps { { Step::Scale, 2, 3, 10, -10 } } << TRealPix { { 11, -9 }, { 10, -10 } }
        << TRealPix { { 12, -7 }, { 10, -10 } }
        << TMatrix3 { { { 2, 0, 0 }, { 0, 3, 0 }, { -10, 20, 1 } } } << 0.0;
    // The shifts to and from the centre cancel for a translation, so the centre must leave no
    // trace in the matrix.
    QTest::newRow("translate about a centre is the plain translation")
        << Steps { { Step::Translate, 3, 4, 7, 9 } } << TRealPix { { 1, 1 } }
        << TRealPix { { 4, 5 } } << TranslationMatrix(3, 4) << 0.0;
    // The figures tell the two readings apart: a turn about (10, 0) would send (20, 10) to (0,
    // 10), while the plain turn about the origin gives (-10, 20).
    QTest::newRow("centre with zero Y ignored")
        << Steps { { Step::Rotate, pi / 2, 0, 10, 0 } } << TRealPix { { 20, 10 } }
        << TRealPix { { -10, 20 } } << RotationMatrix(pi / 2) << 1e-14;
    // Taking (0, 5) as the centre would give Y = 2 - 5 = -3; the expected 2 shows the plain scale
    // was used.
    QTest::newRow("centre with zero X ignored")
        << Steps { { Step::Scale, 2, 2, 0, 5 } } << TRealPix { { 1, 1 } } << TRealPix { { 2, 2 } }
        << ScaleMatrix(2, 2) << 0.0;
}

void TestTransforms::operations()
{
    QFETCH(Steps, steps);
    QFETCH(TRealPix, before);
    QFETCH(TRealPix, after);
    QFETCH(TMatrix3, matrix);
    QFETCH(double, tol);

    T2DGraphProgesor e = EngineWith(before);
    // The steps share one engine, so each starts from the points the previous one left.
    for (const Step &s : steps)
        run(e, s);
    QCOMPARE(e.Count, static_cast<int32_t>(after.size()));
    // Starting from the size comparison keeps the loop from indexing past the shorter array when
    // the lengths differ.
    bool same = e.Points.size() == after.size();
    for (std::size_t i = 0; same && i < after.size(); ++i)
        same = near(e.Points[i].X, after[i].X, tol) && near(e.Points[i].Y, after[i].Y, tol);
    QVERIFY2(same, "got " + text(e.Points) + ", expected " + text(after));
    QVERIFY2(
        matrixNear(e.Matrix, matrix, tol), "got " + text(e.Matrix) + ", expected " + text(matrix));
}

void TestTransforms::overflow_data()
{
    QTest::addColumn<TRealPix>("before");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<TRealPix>("after"); // when it does not fail
    // Checked for failing rows as well: the matrix is expected to be that of the call which threw.
    QTest::addColumn<TMatrix3>("matrix");

    // Fills the after column of failing rows, where it is never compared.
    const TRealPix none;
    // 1e10 * 1e300 is beyond the range while the three points before it scale without trouble, so
    // the row catches an engine that stores points as it goes.
    QTest::newRow("scale: only the last point overflows")
        << TRealPix { { 1, 1 }, { 2, -2 }, { -3, 0.5 }, { 1e10, 1 } }
        << Step { Step::Scale, 1e300, 1e300 } << true << none << ScaleMatrix(1e300, 1e300);
    // Here the bad value sits in the middle and in one coordinate only, with X in range for every
    // point.
    QTest::newRow("scale: Y alone overflows")
        << TRealPix { { 1, 1 }, { 0, -1e10 }, { 4, 4 } } << Step { Step::Scale, 1, 1e300 } << true
        << none << ScaleMatrix(1, 1e300);
    // X nearly cancels, as DBL_MAX * (cos - sin), but Y is about 1.41 * DBL_MAX. One coordinate in
    // range must not hide the other.
    QTest::newRow("rotation past the range")
        << TRealPix { { 1, 1 }, { DBL_MAX, DBL_MAX } } << Step { Step::Rotate, pi / 4 } << true
        << none << RotationMatrix(pi / 4);
    // cos + sin of 2^63 is above 1, so Y leaves the range even for the largest angles.
    QTest::newRow("rotation by 2^63 past the range")
        << TRealPix { { 1, 1 }, { DBL_MAX, DBL_MAX } } << Step { Step::Rotate, two63 } << true
        << none << RotationMatrix(two63);
    // An extended long double can still hold twice DBL_MAX, so there the overflow appears only
    // when the result is narrowed to double.
    QTest::newRow("sum of two largest")
        << TRealPix { { DBL_MAX, 0 } } << Step { Step::Translate, DBL_MAX, 0 } << true << none
        << TranslationMatrix(DBL_MAX, 0);
    // DBL_MAX + 2^970 is half-way to 2^1024 and rounds to the even side, infinity.
    QTest::newRow("half-way above DBL_MAX")
        << TRealPix { { 0, 0 }, { DBL_MAX, 0 } } << Step { Step::Translate, 0x1p970, 0 } << true
        << none << TranslationMatrix(0x1p970, 0);
    QTest::newRow("half-way below -DBL_MAX")
        << TRealPix { { 0, -DBL_MAX } } << Step { Step::Translate, 0, -0x1p970 } << true << none
        << TranslationMatrix(0, -0x1p970);
    // A centre whose combination leaves the range puts infinity into the matrix itself.
    QTest::newRow("centre sends the matrix past the range")
        << TRealPix { { 0, 0 } } << Step { Step::Scale, DBL_MAX, 1, 3, 1 } << true << none
        << TMatrix3 { { { DBL_MAX, 0, 0 }, { 0, 1, 0 }, { -inf, 0, 1 } } };

    // Near the limit but every result fits: nothing may be refused.
    QTest::newRow("beyond DBL_MAX by less than half an ulp")
        << TRealPix { { DBL_MAX, 1 } } << Step { Step::Translate, 0x1p969, 0 } << false
        << TRealPix { { DBL_MAX, 1 } } << TranslationMatrix(0x1p969, 0);
    // Negation reaches -DBL_MAX exactly, so a test for overflow must not reject the limits
    // themselves.
    QTest::newRow("mirror of the extremes")
        << TRealPix { { DBL_MAX, -DBL_MAX }, { 1, 2 } } << Step { Step::Reflect, 2 } << false
        << TRealPix { { -DBL_MAX, DBL_MAX }, { -1, -2 } } << ReflectionMatrix(2);
    // Both results are exact: 1.5 * 2^1023 fits below DBL_MAX, and doubling the Y gives -DBL_MAX
    // itself.
    QTest::newRow("scale up to the largest")
        << TRealPix { { 0x1p1023, -0x1.fffffffffffffp1022 } } << Step { Step::Scale, 1.5, 2 }
        << false << TRealPix { { 0x1.8p1023, -DBL_MAX } } << ScaleMatrix(1.5, 2);
}

void TestTransforms::overflow()
{
    QFETCH(TRealPix, before);
    QFETCH(Step, step);
    QFETCH(bool, fails);
    QFETCH(TRealPix, after);
    QFETCH(TMatrix3, matrix);

    T2DGraphProgesor e = EngineWith(before);
    if (fails) {
        try {
            run(e, step);
            // Reached only when the call returned normally; the failure ends the row, so the
            // checks below do not run.
            QFAIL("no EOverflow");
        } catch (const EOverflow &error) {
            QCOMPARE(error.what(), "Floating point overflow");
        }
        // All or nothing: after the exception every point must have its old bits, including those
        // that could have been transformed.
        QVERIFY2(SameBits(e.Points, before), "changed to " + text(e.Points));
    } else {
        run(e, step);
        COMPARE_BITS(e.Points, after);
    }
    // Runs for both outcomes. After an overflow the points are the old ones but Matrix is already
    // the new one, even the -inf that 3 - 3 * DBL_MAX leaves in the centre row.
    COMPARE_BITS(e.Matrix, matrix);
}

// Angles far beyond any the x87 reduces by itself, against cos and sin computed to thousands
// of bits (mpmath) and rounded once.
void TestTransforms::hugeAngles_data()
{
    // The rows sit on both sides of 2^63, where the x87 instructions stop accepting an angle, and
    // then go on to the largest double. Negative angles keep the cosine and flip the sine.
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("cosine");
    QTest::addColumn<double>("sine");
    QTest::newRow("just below 2^63")
        << std::nextafter(two63, 0.0) << -0x1.2ccaf641d4262p-3 << 0x1.fa7299b17573dp-1;
    QTest::newRow("2^63") << two63 << 0x1.82aa375b3c33ep-7 << 0x1.fff6dfd42dc54p-1;
    QTest::newRow("-2^63") << -two63 << 0x1.82aa375b3c33ep-7 << -0x1.fff6dfd42dc54p-1;
    QTest::newRow("1e22") << 1e22 << 0x1.0be2cef01c8f4p-1 << -0x1.b453ab76bf397p-1;
    QTest::newRow("-1e300") << -1e300 << -0x1.2699022adc4c1p-1 << 0x1.a2c16b010e385p-1;
    QTest::newRow("largest double") << DBL_MAX << -0x1.fffe62ecfab75p-1 << 0x1.452fc98b34e97p-8;
    QTest::newRow("-largest double") << -DBL_MAX << -0x1.fffe62ecfab75p-1 << -0x1.452fc98b34e97p-8;
}

void TestTransforms::hugeAngles()
{
    QFETCH(double, angle);
    QFETCH(double, cosine);
    QFETCH(double, sine);

    // The extended value rounded once may land an ulp from the correctly rounded one.
    const TMatrix3 m = RotationMatrix(angle);
    QVERIFY2(ulpsApart(m[0][0], cosine) <= 1 && ulpsApart(m[0][1], sine) <= 1, text(m));
    // The sine entries must be exact negatives and the cosine entries identical, so these two
    // checks allow no ulp of difference.
    COMPARE_BITS(m[1][0], -m[0][1]);
    COMPARE_BITS(m[1][1], m[0][0]);
}

// Any finite angle turns the figure: every point keeps its distance from the origin to a few
// ulps, the largest ones too, which must not be taken for an overflow.
void TestTransforms::rotationKeepsDistance_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<TRealPoint>("p");

    // Crossed with the points below, these six angles give 36 rows, each with a name built from
    // both parts.
    const std::pair<const char *, double> angles[]
        = { { "1.2", 1.2 }, { "just below 2^63", std::nextafter(two63, 0.0) }, { "2^63", two63 },
              { "-2^63", -two63 }, { "-1e300", -1e300 }, { "largest double", DBL_MAX } };
    const std::pair<const char *, TRealPoint> points[]
        = { { "(100, 50)", { 100, 50 } }, { "(-3, 7)", { -3, 7 } },
              { "(1e-300, -2e-300)", { 1e-300, -2e-300 } }, { "(1e300, 1e300)", { 1e300, 1e300 } },
              { "(largest, 0)", { DBL_MAX, 0 } }, { "(0, -largest)", { 0, -DBL_MAX } } };
    for (const auto &[angleName, angle] : angles)
        for (const auto &[pointName, p] : points)
            QTest::addRow("%s, %s", angleName, pointName) << angle << p;
}

void TestTransforms::rotationKeepsDistance()
{
    QFETCH(double, angle);
    QFETCH(TRealPoint, p);

    const auto distance = [](TRealPoint q) {
        // Squaring in long double matters at both ends: DBL_MAX squared is about 3e616 and 1e-300
        // squared is 1e-600. Both leave the range of a double but fit the extended format.
        const long double x = q.X;
        const long double y = q.Y;
        return std::sqrt(x * x + y * y);
    };
    T2DGraphProgesor e = EngineWith({ p });
    e.Rotate(angle);
    const long double before = distance(p);
    const long double after = distance(e.Points[0]);
    // The allowance is relative to the distance, so the same bound suits 1e-300 and DBL_MAX; for a
    // distance of 5 it is about 4.4e-15.
    QVERIFY2(std::fabs(after - before) <= 4 * DBL_EPSILON * before,
        "got " + text(e.Points[0]) + " from " + text(p));
}

// Infinity and NaN name no angle: they turn by 0, and no NaN gets into the figure.
void TestTransforms::nonFiniteAngles_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("infinity") << inf;
    QTest::newRow("-infinity") << -inf;
    QTest::newRow("NaN") << notANumber;
}

void TestTransforms::nonFiniteAngles()
{
    QFETCH(double, angle);

    // The pair of signed zeros is there because a turn by 0 can change the sign of a zero, which
    // the bitwise comparison with byZero then covers.
    const TRealPix before { { 100, 50 }, { -3, 7 }, { -0.0, 0.0 } };
    T2DGraphProgesor e = EngineWith(before);
    e.Rotate(angle);
    T2DGraphProgesor byZero = EngineWith(before);
    byZero.Rotate(0);
    COMPARE_BITS(e.Matrix, rotationBy0);
    COMPARE_BITS(e.Points, byZero.Points);
    // Compared by value this time: the third point's X becomes -0*1 + 0*(-0) + 1*0 = +0, whose
    // bits differ from the -0.0 put in.
    QCOMPARE(e.Points, before);
}

// Cases where the plain double formula rounds differently; each row shows that it does, so
// it is a real witness of the wider arithmetic.
void TestTransforms::extendedPrecision_data()
{
    QTest::addColumn<TRealPoint>("p");
    QTest::addColumn<TMatrix3>("m");
    QTest::addColumn<TRealPoint>("expected");

    // 1 + 2^-53 + 2^-78 rounds to 1 + 2^-52 at once, but to 1 through the wider sum, whose
    // 2^-78 falls away first and leaves a tie.
    QTest::newRow("translation rounded when stored")
        << TRealPoint { 1, 0 } << TranslationMatrix(0x1p-53 + 0x1p-78, 0) << TRealPoint { 1, 0 };
    // (1 + 2^-30)^2 - (1 + 2^-29) = 2^-60 survives only with exact products.
    const double e = 1 + 0x1p-30;
    // In double the square of e rounds to 1 + 2^-29, the subtraction leaves 0 and the 2^-60 is
    // gone.
    QTest::newRow("products kept exact")
        << TRealPoint { e, 1 }
        << TMatrix3 { { { e, 0, 0 }, { -(1 + 0x1p-29), 1, 0 }, { 0, 0, 1 } } }
        << TRealPoint { 0x1p-60, 1 };
}

void TestTransforms::extendedPrecision()
{
    if (std::numeric_limits<long double>::digits < 64)
        QSKIP("long double is no wider than double here");
    QFETCH(TRealPoint, p);
    QFETCH(TMatrix3, m);
    QFETCH(TRealPoint, expected);

    // The same formula with double operands, 1.0 being the weight W. If it gave the expected X,
    // the row could not tell the two kinds of arithmetic apart.
    const double plainX = p.X * m[0][0] + p.Y * m[1][0] + 1.0 * m[2][0];
    QVERIFY(plainX != expected.X);

    T2DGraphProgesor a = EngineWith({ p });
    a.TransformPoint(0, m);
    COMPARE_BITS(a.Points[0], expected);

    // ApplyMatrix reads the Matrix field, so the field is set by hand. The whole-figure path must
    // give the same bits as the single-point one.
    T2DGraphProgesor b = EngineWith({ p });
    b.Matrix = m;
    b.ApplyMatrix();
    COMPARE_BITS(b.Points[0], expected);
}

void TestTransforms::summedLeftToRight()
{
    // 1 + 2^64 loses the 1 to a tie even in extended precision, so only the order
    // (X*m00 + Y*m10) + W*m20 gives 0; any other grouping gives 1.
    const TMatrix3 m { { { 1, 1, 0 }, { 0x1p64, 0x1p64, 0 }, { -0x1p64, -0x1p64, 1 } } };
    // The first two columns of m hold the same numbers, so X and Y both test the grouping.
    T2DGraphProgesor a = EngineWith({ { 1, 1 } });
    a.TransformPoint(0, m);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
    // the comma in { 0, 0 } would otherwise split the macro argument.
    COMPARE_BITS(a.Points[0], (TRealPoint { 0, 0 }));
    T2DGraphProgesor b = EngineWith({ { 1, 1 } });
    b.Matrix = m;
    b.ApplyMatrix();
    COMPARE_BITS(b.Points[0], (TRealPoint { 0, 0 }));
}

// Whatever shortcut the figure's pass takes, each stored result carries the bits of the
// formula itself, rounded once from extended precision; signed zeros and results that
// vanish into the denormals are where a shortcut would show.
void TestTransforms::sameBitsAsTheFormula_data()
{
    QTest::addColumn<TRealPix>("before");
    QTest::addColumn<TMatrix3>("m");

    // All four sign combinations, since the sign of a zero result depends on the signs of every
    // term in the sum.
    const TRealPix zeros { { -0.0, -0.0 }, { -0.0, 0.0 }, { 0.0, -0.0 }, { 0.0, 0.0 } };
    const TRealPix mixed { { 1, -2 }, { -0.0, 3.5 }, { 1e300, -1e-300 }, { -7.25, 0.0 },
        { 0x1p-1074, -0x1p-1074 }, { 123.456, -654.321 } };
    // Around the smallest denormal, 2^-1074: scaling it by 0.25 leaves nothing but a zero, whose
    // sign still has to match.
    const TRealPix tiny { { -0x1p-1074, 0x1p-1074 }, { 0x1p-1060, -0x1p-1060 }, { 1, 1 } };
    // Terms of 2^-1010 that cancel but for their last places.
    const TRealPix cancelling { { 0x1p-1010, 0x1.0000000000001p-1010 } };

    // The first element spells out std::pair so that the element type of the list can be deduced;
    // the other braces then convert to it.
    for (const auto &[name, figure] : { std::pair { "zeros", zeros }, { "mixed", mixed },
             { "tiny", tiny }, { "cancelling", cancelling } }) {
        // The bindings are captured by name, which also works where a compiler refuses to capture
        // structured bindings directly.
        const auto row = [&, name = name, &figure = figure](const char *what, const TMatrix3 &m) {
            QTest::addRow("%s, %s", name, what) << figure << m;
        };
        row("rotate 0", RotationMatrix(0));
        row("rotate 1.2", RotationMatrix(1.2));
        row("rotate -pi", RotationMatrix(-pi));
        row("scale (0.25, -0.25)", ScaleMatrix(0.25, -0.25));
        // For the point (1, -2) the X is 1*(-0) + (-2)*0 + 1*0 = +0, while the first product alone
        // is -0. Dropping the zero terms would change the sign.
        row("scale (-0, 3)", ScaleMatrix(-0.0, 3));
        row("reflect 0", ReflectionMatrix(0));
        row("reflect 2", ReflectionMatrix(2));
        // A shift of -0 keeps the sign of a -0 coordinate, where a shift of +0 would turn it into
        // +0. The two are therefore not interchangeable.
        row("translate (-0, -0)", TranslationMatrix(-0.0, -0.0));
        row("translate (5, -0)", TranslationMatrix(5, -0.0));
        // Gives X - Y and Y - X. For the cancelling figure that is -2^-1062 and 2^-1062, denormals
        // made entirely of the last places of the inputs.
        row("difference", TMatrix3 { { { 1, -1, 0 }, { -1, 1, 0 }, { 0, 0, 1 } } });
    }
}

void TestTransforms::sameBitsAsTheFormula()
{
    QFETCH(TRealPix, before);
    QFETCH(TMatrix3, m);

    // The reference comes from product(), not from the engine, and is narrowed to double once, at
    // the very end.
    TRealPix expected;
    for (const TRealPoint &p : before) {
        const auto r = product(p, 1, m);
        expected.push_back({ static_cast<double>(r[0]), static_cast<double>(r[1]) });
    }
    T2DGraphProgesor e = EngineWith(before);
    e.Matrix = m;
    e.ApplyMatrix();
    COMPARE_BITS(e.Points, expected);

    T2DGraphProgesor one = EngineWith(before);
    // Every index gets the same matrix through TransformPoint, so both entry points are held to
    // the same bits.
    for (int32_t i = 0; i < one.Count; ++i)
        one.TransformPoint(i, m);
    COMPARE_BITS(one.Points, expected);
}

void TestTransforms::rotationInExtendedPrecision()
{
    if (std::numeric_limits<long double>::digits < 64)
        QSKIP("long double is no wider than double here");
    // cos 1.31 is ...c5 when rounded from the extended value; glibc's double cos gives ...c4.
    T2DGraphProgesor e = EngineWith({ { 1, 0 } });
    e.Rotate(1.31);
    COMPARE_BITS(e.Matrix[0][0], 0x1.0809d6c4005c5p-2);
    COMPARE_BITS(e.Matrix[1][1], 0x1.0809d6c4005c5p-2);
    // For the point (1, 0) the X is the cosine itself, so the figure has to carry the extended
    // rounding as well as the matrix.
    COMPARE_BITS(e.Points[0].X, 0x1.0809d6c4005c5p-2);
}

void TestTransforms::transformPoint_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("inside");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 2 << true;
    QTest::newRow("-1") << -1 << false;
    // With three points the valid indices are 0 to 2, so Count itself is the first one outside.
    QTest::newRow("Count") << 3 << false;
    QTest::newRow("INT32_MIN") << std::numeric_limits<int>::min() << false;
    QTest::newRow("INT32_MAX") << std::numeric_limits<int>::max() << false;
}

void TestTransforms::transformPoint()
{
    QFETCH(int, index);
    QFETCH(bool, inside);

    const TRealPix before { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    T2DGraphProgesor e = EngineWith(before);
    // An index outside the figure raises nothing and changes nothing; before is then the expected
    // result as it stands.
    e.TransformPoint(index, ScaleMatrix(10, -1));
    TRealPix expected = before;
    if (inside)
        expected[static_cast<std::size_t>(index)] = { before[index].X * 10, -before[index].Y };
    COMPARE_BITS(e.Points, expected);
    COMPARE_BITS(e.Matrix, TMatrix3 {}); // uses M, leaves Matrix alone

    if (inside) {
        // One point is all or nothing too.
        const TRealPix now = e.Points;
        // Y is already negated by the call above, so for index 0 it becomes -2 * 1e308 and
        // overflows while X fits. The good X must not be stored on its own.
        QVERIFY_THROWS_EXCEPTION(EOverflow, e.TransformPoint(index, ScaleMatrix(1, 1e308)));
        COMPARE_BITS(e.Points, now);
    }
}

namespace {

// A figure long enough to be shared over threads, of every kind of coordinate the kernels treat
// apart: zeros of both signs, denormals, the extremes, and values that do not round into 64 bits
// (which the projection refuses), placed at the given indices.
TRealPix mixedFigure(std::size_t n, std::vector<std::pair<std::size_t, TRealPoint>> placed)
{
    TRealPix points(n);
    // A fixed seed makes the figure identical in every run; the generator below relies on unsigned
    // arithmetic wrapping modulo 2^64.
    uint64_t state = 12345;
    // The halves are ties when rounding to integers, 3e9 is above INT32_MAX, and the two smallest
    // magnitudes are denormal.
    const double special[] = { 0.0, -0.0, 4.9e-324, -2.2e-308, 1e-300, 212.5, -0.5, 1.5, 3e9 };
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The upper 53 bits divided by 2^53 convert without rounding and give a value from 0 up to
        // but not including 1.
        const double r = static_cast<double>(state >> 11) / 0x1p53;
        // Every seventh X and every fifth Y come from the special list, so the two meet in one
        // point at every 35th index. The rest lie within about 450 and 400 of zero.
        points[i] = { (i % 7 == 0) ? special[(state >> 3) % std::size(special)] : 900 * r - 450,
            (i % 5 == 0) ? special[(state >> 7) % std::size(special)] : 800 * (0.5 - r) };
    }
    // Done last, so the chosen points replace generated ones. Each index must be below n, as the
    // access is unchecked.
    for (const auto &[at, p] : placed)
        points[at] = p;
    return points;
}

// Whether v rounds into 64 bits, as the projection asks.
bool rounds(double v)
{
    const double n = std::nearbyint(v);
    // The bounds are uneven because -2^63 fits into 64 signed bits and 2^63 does not. NaN fails
    // both comparisons and so counts as not rounding.
    return n >= -two63 && n < two63;
}

} // namespace

void TestTransforms::outOfPlace_data()
{
    QTest::addColumn<TRealPix>("before");
    QTest::addColumn<Step>("step");

    // The length goes well past kParallelFrom, and the rows below place their troublesome points
    // near the start, the middle and the end of the figure.
    const std::size_t big = 3 * kParallelFrom + 11;
    const TRealPix plain = mixedFigure(big, {});
    QTest::newRow("small: translation")
        << TRealPix { { 1, 2 }, { -3, 0.25 } } << Step { Step::Translate, 10.5, -3 };
    QTest::newRow("empty") << TRealPix {} << Step { Step::Rotate, 0.3 };
    QTest::newRow("rotation") << plain << Step { Step::Rotate, 0.7 };
    QTest::newRow("rotation about a centre") << plain << Step { Step::Rotate, -1.1, 212, 207 };
    QTest::newRow("translation") << plain << Step { Step::Translate, 0.5, -1e-310 };
    // An X of 100 becomes 1e-308, under the smallest normal double of about 2.2e-308, so many
    // results are denormal.
    QTest::newRow("scale to denormals") << plain << Step { Step::Scale, 1e-310, 1e-20 };
    QTest::newRow("reflection") << plain << Step { Step::Reflect, 1 };
    QTest::newRow("overflow in the last run")
        << mixedFigure(big, { { big - 2, { 1e300, 1 } } }) << Step { Step::Scale, 1e10, 1 };
    // Only the placed point doubles -DBL_MAX. Adding the shift to the small coordinates elsewhere
    // rounds back to -DBL_MAX and stays in range.
    QTest::newRow("overflow in the first run")
        << mixedFigure(big, { { 3, { 1, -DBL_MAX } } }) << Step { Step::Translate, 0, -DBL_MAX };
    // 1e19 is a perfectly good point but lies above 2^63, about 9.22e18. The transform has to
    // succeed and only the projection stop.
    QTest::newRow("unprojectable x in the second run")
        << mixedFigure(big, { { big / 2, { 1e19, 1 } } }) << Step { Step::Rotate, 0 };
    // Two refusals far apart: the earlier index decides where the projection stops, even if the
    // later one is met first by another thread.
    QTest::newRow("unprojectable y, and x after it")
        << mixedFigure(big, { { 100, { 1, 1e19 } }, { big - 5, { -1e19, 1 } } })
        << Step { Step::Scale, 1, 1 };
    QTest::newRow("NaN y: overflow")
        << mixedFigure(big, { { 7, { 1, notANumber } } }) << Step { Step::Scale, 2, 2 };
}

// The out-of-place transform gives the in-place one's points and Project's screen points, and
// on overflow leaves its own arrays as they were.
void TestTransforms::outOfPlace()
{
    QFETCH(TRealPix, before);
    QFETCH(Step, step);

    T2DGraphProgesor inPlace = EngineWith(before);
    inPlace.OriginX = 212;
    inPlace.OriginY = 207;
    // The in-place engine's outcome is the reference: overflows, projects, or transformed but not
    // projectable. The rows themselves do not state it.
    bool overflows = false;
    bool projects = true;
    try {
        run(inPlace, step);
        inPlace.Project();
    } catch (const EOverflow &) {
        overflows = true;
    } catch (const EInvalidOp &) {
        projects = false;
    }

    T2DGraphProgesor work;
    work.OriginX = 212;
    work.OriginY = 207;
    run(work, step); // no points: only the matrix is set
    // Valid for overflowing rows too, because a call that throws still leaves its matrix set.
    COMPARE_BITS(work.Matrix, inPlace.Matrix);
    // Arrays of some other figure, whose room is used when it is enough.
    work.Points = TRealPix(before.size() / 2 + 1, TRealPoint { 5, 6 });
    // Longer than needed, while Points starts shorter for the big figures, so one array has to
    // grow and the other to shrink.
    work.ScreenPoints = TScreenPix(before.size() + 3, TScreenPoint { 7, 8 });
    // Deliberately out of step with both arrays, so that a changed Count is noticed after an
    // overflow.
    work.Count = 1;
    if (overflows) {
        QVERIFY_THROWS_EXCEPTION(
            EOverflow, work.ApplyMatrixFrom(before, static_cast<int32_t>(before.size())));
        QCOMPARE(work.Count, 1);
        return;
    }
    // A coordinate that cannot be projected is reported by returning false, not by an exception as
    // in Project, and the transformed points must still be complete.
    QCOMPARE(work.ApplyMatrixFrom(before, static_cast<int32_t>(before.size())), projects);
    COMPARE_BITS(work.Points, inPlace.Points);
    QCOMPARE(work.Count, inPlace.Count);
    // Up to the first coordinate that does not round, x before y, as Project stops there.
    std::size_t i = 0;
    for (; i < before.size(); ++i) {
        const TRealPoint p = inPlace.Points[i];
        if (!rounds(p.X))
            break;
        // Checked before Y is looked at: when only Y is refused, the X of that same point has
        // already been written and must match.
        QCOMPARE(work.ScreenPoints[i].X, inPlace.ScreenPoints[i].X);
        if (!rounds(p.Y))
            break;
        QCOMPARE(work.ScreenPoints[i].Y, inPlace.ScreenPoints[i].Y);
    }
    // The walk reaches the end exactly when the engine reported success, which ties rounds() to
    // the engine's own verdict.
    QCOMPARE(i == before.size(), projects);
    // The screen array takes the figure's length even when the projection stopped early; entries
    // past the stop are not compared.
    QCOMPARE(work.ScreenPoints.size(), before.size());
}

// No application object is created. The moc output is included below because a class with Q_OBJECT
// defined in a .cpp needs its generated code in the same translation unit.
QTEST_APPLESS_MAIN(TestTransforms)
#include "tst_transforms.moc"
