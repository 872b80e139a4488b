/*
 * Builds the 3x3 transforms of the plane, multiplies them and applies them to points. The double
 * builders start from ClearMatrix and then fill in the diagonal and whatever else they need.
 * Products come in two precisions: double matrices round each entry back to double, while extended
 * ones go through ExtProduct and stay long double, with WidenedMatrix as the way in. The functions
 * share no state and return their results by value.
 */
#include "matrix.h"

#include "figure_arrays.h"

#include <cmath>

void ClearMatrix(TMatrix3 &m)
{
    for (auto &row : m)
        row.fill(0.0);
    m[2][2] = 1.0;
}

TMatrix3 TranslationMatrix(double dx, double dy)
{
    TMatrix3 m;
    // m starts uninitialised, so the clear has to come before the entries are set.
    ClearMatrix(m);
    m[0][0] = 1.0;
    m[1][1] = 1.0;
    m[2][0] = dx;
    m[2][1] = dy;
    return m;
}

TMatrix3 ScaleMatrix(double sx, double sy)
{
    TMatrix3 m;
    ClearMatrix(m);
    m[0][0] = sx;
    m[1][1] = sy;
    return m;
}

TMatrix3 RotationMatrix(double a)
{
    // cosl and sinl reduce any finite argument exactly (the x87's own fcos gives up at 2^63),
    // so every finite angle is a true rotation. Infinity and NaN name no angle and turn by 0:
    // their NaN cosine would be refused as an overflow, and a zero matrix would lose the figure
    // for good.
    const long double la = a;
    long double c = 1;
    long double s = 0;
    if (std::isfinite(la)) {
        c = std::cos(la);
        s = std::sin(la);
    }
    TMatrix3 m;
    ClearMatrix(m);
    m[0][0] = static_cast<double>(c);
    // With row vectors a positive angle turns +X towards +Y: at a = π/2 the point (1, 0) lands on
    // (0, 1), up to rounding.
    m[0][1] = static_cast<double>(s);
    m[1][0] = static_cast<double>(-s);
    m[1][1] = static_cast<double>(c);
    return m;
}

TMatrix3 ReflectionMatrix(int32_t kind)
{
    TMatrix3 m;
    ClearMatrix(m);
    switch (kind) {
    case 0:
        m[0][0] = -1.0;
        m[1][1] = 1.0;
        break;
    case 1:
        m[0][0] = 1.0;
        m[1][1] = -1.0;
        break;
    case 2:
        m[0][0] = -1.0;
        m[1][1] = -1.0;
        break;
    default:
        m[0][0] = 1.0;
        m[1][1] = 1.0;
        break;
    }
    return m;
}

// The left factor acts first: scaling by 2 times translating by 3 sends x = 1 to 5, the reverse
// order to 8.
TMatrix3 MultiplyMatrix(const TMatrix3 &a, const TMatrix3 &b)
{
    TMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Widening one operand makes the whole product long double; in plain double it would
            // round before the sum.
            long double sum = static_cast<long double>(a[i][0]) * b[0][j];
            sum += static_cast<long double>(a[i][1]) * b[1][j];
            sum += static_cast<long double>(a[i][2]) * b[2][j];
            r[i][j] = static_cast<double>(sum);
        }
    }
    return r;
}

TRealPoint MapPoint(const TMatrix3 &m, TRealPoint p)
{
    const long double x = p.X;
    const long double y = p.Y;
    return { static_cast<double>(x * m[0][0] + y * m[1][0] + m[2][0]),
        static_cast<double>(x * m[0][1] + y * m[1][1] + m[2][1]) };
}

TExtMatrix3 ExtIdentityMatrix()
{
    // The braces zero every entry, since the loop writes only the diagonal.
    TExtMatrix3 m {};
    for (int i = 0; i < 3; ++i)
        m[i][i] = 1;
    return m;
}

TExtMatrix3 WidenedMatrix(const TMatrix3 &m)
{
    TExtMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

namespace {

template <typename B>
TExtMatrix3 ExtProduct(const TExtMatrix3 &a, const B &b)
{
    TExtMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            long double sum = a[i][0] * b[0][j];
            sum += a[i][1] * b[1][j];
            sum += a[i][2] * b[2][j];
            r[i][j] = sum;
        }
    }
    return r;
}

} // namespace

TExtMatrix3 MultiplyMatrix(const TExtMatrix3 &a, const TMatrix3 &b)
{
    return ExtProduct(a, b);
}

TExtMatrix3 MultiplyMatrix(const TExtMatrix3 &a, const TExtMatrix3 &b)
{
    return ExtProduct(a, b);
}
