#include "matrix_kind.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool CountsAsEqual(long double u, long double v)
{
    return std::fabs(u - v) <= kKindTolerance * std::max({ 1.0L, std::fabs(u), std::fabs(v) });
}

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// The linear part, as the row-vector convention reads it: x' = x*A + y*C, y' = x*B + y*D.
struct Linear
{
    long double A, B, C, D;

    bool near(const Linear &o) const
    {
        return CountsAsEqual(A, o.A) && CountsAsEqual(B, o.B) && CountsAsEqual(C, o.C)
            && CountsAsEqual(D, o.D);
    }
};

Linear RotationBy(long double angle)
{
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    return { c, s, -s, c };
}

// In the line at angle: cos 2θ and sin 2θ.
Linear ReflectionIn(long double angle)
{
    const long double c = std::cos(2 * angle);
    const long double s = std::sin(2 * angle);
    return { c, s, s, -c };
}

// The shear that l is nearest to, when l - I has rank one: its line's direction is that of the
// longer row of l - I, and the factor what l - I does along n to u.
bool AsShear(const Linear &l, TMapKindOf &kind)
{
    const long double n00 = l.A - 1, n01 = l.B, n10 = l.C, n11 = l.D - 1;
    const long double row0 = n00 * n00 + n01 * n01;
    const long double row1 = n10 * n10 + n11 * n11;
    long double ux = row0 >= row1 ? n00 : n10;
    long double uy = row0 >= row1 ? n01 : n11;
    const long double length = std::hypot(ux, uy);
    if (!(length > 0))
        return false;
    ux /= length;
    uy /= length;
    if (uy < 0 || (uy == 0 && ux < 0)) {
        ux = -ux;
        uy = -uy;
    }
    const long double nx = -uy, ny = ux;
    const long double k
        = nx * (n00 * ux + n01 * uy) + ny * (n10 * ux + n11 * uy); // n · (l - I) · uᵀ
    const Linear shear { 1 + k * nx * ux, k * nx * uy, k * ny * ux, 1 + k * ny * uy };
    if (!shear.near(l))
        return false;
    kind.Kind = TMapKind::Shear;
    kind.Angle = std::atan2(uy, ux);
    kind.Factor = k;
    return true;
}

void KindOfLinear(const Linear &l, TMapKindOf &kind)
{
    const long double turn = std::atan2(l.B - l.C, l.A + l.D);
    const long double mirror = std::atan2(l.B + l.C, l.A - l.D) / 2;
    const long double k = (l.A + l.D) / 2;
    if (l.near({ 1, 0, 0, 1 })) {
        kind.Kind = TMapKind::Identity;
    } else if (l.near(RotationBy(turn))) {
        kind.Kind = TMapKind::Rotation;
        kind.Angle = turn;
    } else if (l.near(ReflectionIn(mirror))) {
        kind.Kind = TMapKind::Reflection;
        kind.Angle = mirror < 0 ? mirror + kPi : mirror;
    } else if (l.near({ k, 0, 0, k })) {
        kind.Kind = TMapKind::UniformScaling;
        kind.Factor = k;
    } else if (l.near({ l.A, 0, 0, l.D })) {
        kind.Kind = TMapKind::AxisScaling;
        kind.Factor = l.A;
        kind.FactorY = l.D;
    } else if (!AsShear(l, kind)) {
        kind.Kind = TMapKind::General;
    }
}

} // namespace

TMapKindOf KindOfMatrix(const TExtMatrix3 &m)
{
    TMapKindOf kind;
    for (const auto &row : m)
        for (long double v : row)
            if (!std::isfinite(v))
                return kind;
    const Linear l { m[0][0], m[0][1], m[1][0], m[1][1] };
    KindOfLinear(l, kind);
    const long double e = m[2][0];
    const long double f = m[2][1];
    if (CountsAsEqual(e, 0) && CountsAsEqual(f, 0))
        return kind;
    if (kind.Kind == TMapKind::Identity) {
        kind.Kind = TMapKind::Translation;
        kind.X = e;
        kind.Y = f;
        return kind;
    }
    if (const std::optional<TExtPoint> c = SoleFixedPoint(m)) {
        kind.Place = TMapPlace::Point;
        kind.X = c->X;
        kind.Y = c->Y;
        return kind;
    }
    // A reflection moved across its line is the reflection in the parallel line through t / 2.
    if (kind.Kind == TMapKind::Reflection) {
        const long double along = e * std::cos(kind.Angle) + f * std::sin(kind.Angle);
        if (std::fabs(along) <= kKindTolerance * std::max({ 1.0L, std::fabs(e), std::fabs(f) })) {
            kind.Place = TMapPlace::Point;
            kind.X = e / 2;
            kind.Y = f / 2;
            return kind;
        }
    }
    kind.Place = TMapPlace::ThenTranslation;
    kind.X = e;
    kind.Y = f;
    return kind;
}

std::optional<TExtPoint> SoleFixedPoint(const TExtMatrix3 &m)
{
    // c = c * l + t, that is c * (1 - l) = t.
    const long double p = 1 - m[0][0], q = -m[0][1], r = -m[1][0], s = 1 - m[1][1];
    const long double det = p * s - q * r;
    if (!std::isfinite(det) || CountsAsEqual(det, 0))
        return std::nullopt;
    const long double e = m[2][0];
    const long double f = m[2][1];
    return TExtPoint { (e * s - f * r) / det, (f * p - e * q) / det };
}
