#include "affine_maps.h"

#include "errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TExtMatrix3 ExtTranslation(long double dx, long double dy)
{
    TExtMatrix3 m = ExtIdentityMatrix();
    m[2][0] = dx;
    m[2][1] = dy;
    return m;
}

// T(-c) * (m * T(c)), which acts as m does but about c.
TMatrix3 About(const TExtMatrix3 &m, TRealPoint c)
{
    const long double x = c.X;
    const long double y = c.Y;
    return RoundedMatrix(
        MultiplyMatrix(ExtTranslation(-x, -y), MultiplyMatrix(m, ExtTranslation(x, y))));
}

// The reflection whose diagonal is (cos 2θ, -cos 2θ) and whose other entries are sin 2θ.
TExtMatrix3 ExtReflection(long double cos2, long double sin2)
{
    TExtMatrix3 m = ExtIdentityMatrix();
    m[0][0] = cos2;
    m[0][1] = sin2;
    m[1][0] = sin2;
    m[1][1] = 0 - cos2; // +0, not -0, for a line at 45°
    return m;
}

} // namespace

TTurn TurnOf(long double angle, TAngleUnit unit)
{
    if (!std::isfinite(angle))
        return {};
    if (unit == TAngleUnit::Radians)
        return { std::cos(angle), std::sin(angle) };
    // fmod is exact, and so is the subtraction of the nearest multiple of 90° (Sterbenz): the
    // quarter turns are then taken by swapping and negating, never by a rounded π/2.
    const long double r = std::fmod(angle, 360.0L);
    const long double quarters = std::nearbyint(r / 90);
    long double rest = r - 90 * quarters;
    if (rest == 0)
        rest = 0;
    const long double radians = rest * (std::numbers::pi_v<long double> / 180);
    const long double c = std::cos(radians);
    const long double s = std::sin(radians);
    // 0 - x rather than -x, so that a zero stays +0.
    switch ((static_cast<int>(quarters) % 4 + 4) % 4) {
    case 1:
        return { 0 - s, c };
    case 2:
        return { 0 - c, 0 - s };
    case 3:
        return { s, 0 - c };
    default:
        return { c, s };
    }
}

TMatrix3 RoundedMatrix(const TExtMatrix3 &m)
{
    TMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = static_cast<double>(m[i][j]);
            if (!std::isfinite(r[i][j]))
                throw EOverflow();
        }
    }
    return r;
}

TMatrix3 TypedMatrix(double m00, double m01, double m10, double m11, double m20, double m21)
{
    TMatrix3 m;
    ClearMatrix(m);
    m[0][0] = m00;
    m[0][1] = m01;
    m[1][0] = m10;
    m[1][1] = m11;
    m[2][0] = m20;
    m[2][1] = m21;
    return m;
}

TMatrix3 ShearMatrix(double kx, double ky)
{
    return TypedMatrix(1, ky, kx, 1, 0, 0);
}

TMatrix3 RotationAbout(const TTurn &turn, TRealPoint c)
{
    TExtMatrix3 r = ExtIdentityMatrix();
    r[0][0] = turn.Cos;
    r[0][1] = turn.Sin;
    r[1][0] = -turn.Sin;
    r[1][1] = turn.Cos;
    return About(r, c);
}

TMatrix3 ScalingAbout(double sx, double sy, TRealPoint c)
{
    TExtMatrix3 s = ExtIdentityMatrix();
    s[0][0] = sx;
    s[1][1] = sy;
    return About(s, c);
}

TMatrix3 ReflectionInLine(double angle, TAngleUnit unit)
{
    // The line at θ is the line at θ ± 180°: reduced first, 2θ is exact in degrees.
    const long double twice = unit == TAngleUnit::Degrees
        ? 2 * std::fmod(static_cast<long double>(angle), 180.0L)
        : 2 * static_cast<long double>(angle);
    const TTurn t = TurnOf(twice, unit);
    return RoundedMatrix(ExtReflection(t.Cos, t.Sin));
}

TMatrix3 ReflectionThrough(TRealPoint a, TRealPoint b)
{
    const long double dx = static_cast<long double>(b.X) - a.X;
    const long double dy = static_cast<long double>(b.Y) - a.Y;
    if (dx == 0 && dy == 0)
        throw EUndefinedLine();
    // cos 2θ = (dx² - dy²) / |d|², sin 2θ = 2 dx dy / |d|²: exact for a line along an axis.
    const long double xx = dx * dx;
    const long double yy = dy * dy;
    const long double q = xx + yy;
    long double sin2 = 2 * dx * dy / q;
    if (sin2 == 0)
        sin2 = 0;
    return About(ExtReflection((xx - yy) / q, sin2), a);
}

long double Determinant(const TExtMatrix3 &m)
{
    return m[0][0] * m[1][1] - m[0][1] * m[1][0];
}

bool Invertible(const TExtMatrix3 &m)
{
    const long double det = Determinant(m);
    return std::isfinite(det) && det != 0;
}

TMatrix3 InverseMatrix(const TExtMatrix3 &m)
{
    if (!Invertible(m))
        throw ESingularMatrix();
    const long double det = Determinant(m);
    TExtMatrix3 r = ExtIdentityMatrix();
    r[0][0] = m[1][1] / det;
    r[0][1] = -m[0][1] / det;
    r[1][0] = -m[1][0] / det;
    r[1][1] = m[0][0] / det;
    // [x y 1] * m = [x' y' 1] undone: [x y] = ([x' y'] - [m20 m21]) * the linear part's inverse.
    r[2][0] = -(m[2][0] * r[0][0] + m[2][1] * r[1][0]);
    r[2][1] = -(m[2][0] * r[0][1] + m[2][1] * r[1][1]);
    return RoundedMatrix(r);
}

TRealPoint BoundingBoxCentre(const TRealPix &points, int32_t count)
{
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), points.size());
    if (n == 0)
        return { 0, 0 };
    TFigureBox all;
    if (n == points.size()) {
        all = points.Box(); // kept with the figure, or found once over threads
    } else {
        // A figure cut short, which no window holds.
        for (std::size_t i = 0; i < n; ++i)
            all.Add(points[i].X, points[i].Y);
    }
    // In extended precision the sums of two doubles cannot overflow.
    const long double half = 0.5L;
    return { static_cast<double>((static_cast<long double>(all.MinX) + all.MaxX) * half),
        static_cast<double>((static_cast<long double>(all.MinY) + all.MaxY) * half) };
}
