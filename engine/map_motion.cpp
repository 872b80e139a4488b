#include "map_motion.h"

#include "affine_maps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

bool AllFinite(const TMatrix3 &m)
{
    // The third column is never read.
    for (const auto &row : m)
        if (!std::isfinite(row[0]) || !std::isfinite(row[1]))
            return false;
    return true;
}

// The angle of (u, v), in degrees, exact where the vector lies along an axis.
long double DegreesOf(long double u, long double v)
{
    if (v == 0)
        return u < 0 ? 180 : 0;
    if (u == 0)
        return v < 0 ? -90 : 90;
    return std::atan2(v, u) * (180 / kPi);
}

} // namespace

TMapMotion::TMapMotion(const TMatrix3 &m)
    : m_end(m)
{
    if (!AllFinite(m))
        return;
    const TExtMatrix3 w = WidenedMatrix(m);
    // The linear part in column form, [[a, b], [c, d]].
    const long double a = w[0][0], b = w[1][0], c = w[0][1], d = w[1][1];
    const long double det = Determinant(w);

    // R(-θ)·L is symmetric where sin θ·(a + d) = cos θ·(c - b): at the angle of (a + d, c - b)
    // and half a turn from it. The first gives S a non-negative trace, which with det >= 0 is
    // the polar decomposition. A reflection, however scaled, is symmetric already at every θ
    // and keeps θ = 0, rather than an angle read from rounding's noise.
    long double cosine = 1, sine = 0;
    const bool mirror = det < 0 && CountsAsEqual(a, -d) && CountsAsEqual(b, c);
    const long double u = a + d;
    long double v = c - b;
    if (v == 0)
        v = 0; // +0: a half turn is +180°, not -180°
    const long double r = std::hypot(u, v);
    if (!mirror && r > 0) {
        cosine = u / r;
        sine = v / r;
        m_turnDegrees = DegreesOf(u, v);
        if (det < 0 && (m_turnDegrees > 90 || m_turnDegrees <= -90)) {
            cosine = 0 - cosine;
            sine = 0 - sine;
            m_turnDegrees += m_turnDegrees > 0 ? -180 : 180;
        }
    }
    m_s00 = cosine * a + sine * c;
    m_s01 = cosine * b + sine * d;
    m_s10 = cosine * c - sine * a;
    m_s11 = cosine * d - sine * b;

    // Every entry of L(t) = R(tθ)·(I + t·(S - I)) is at most its largest stretch, and since
    // I + t·(S - I) lies between I and S, that is at most the larger of 1 and L's own,
    // (|(a + d, c - b)| + |(a - d, b + c)|) / 2.
    const long double stretch = std::max(1.0L, (r + std::hypot(a - d, b + c)) / 2);
    if (!(stretch <= DBL_MAX))
        return;
    m_moves = true;
    m_bx = w[2][0];
    m_by = w[2][1];
    // About c the translation is c - L(t)·c, each coordinate at most |c| (1 + that stretch): a
    // centre too far for it moves the translation linearly instead.
    if (const std::optional<TExtPoint> centre = SoleFixedPoint(w)) {
        if (std::hypot(centre->X, centre->Y) * (1 + stretch) <= DBL_MAX)
            m_centre = centre;
    }
}

TMatrix3 TMapMotion::At(double t) const
{
    if (t >= 1)
        return m_end;
    TExtMatrix3 a = ExtIdentityMatrix();
    if (!(t > 0) || !m_moves)
        return RoundedMatrix(a);
    const long double s = t;
    const TTurn turn = TurnOf(s * m_turnDegrees, TAngleUnit::Degrees);
    // I + t·(S - I): the identity and a pure turn's S = I give exactly I.
    const long double x00 = 1 + s * (m_s00 - 1), x01 = s * m_s01;
    const long double x10 = s * m_s10, x11 = 1 + s * (m_s11 - 1);
    const long double l00 = turn.Cos * x00 - turn.Sin * x10;
    const long double l01 = turn.Cos * x01 - turn.Sin * x11;
    const long double l10 = turn.Sin * x00 + turn.Cos * x10;
    const long double l11 = turn.Sin * x01 + turn.Cos * x11;
    // Row vectors: the transpose.
    a[0][0] = l00;
    a[0][1] = l10;
    a[1][0] = l01;
    a[1][1] = l11;
    if (m_centre) {
        const long double px = m_centre->X, py = m_centre->Y;
        a[2][0] = px - (l00 * px + l01 * py);
        a[2][1] = py - (l10 * px + l11 * py);
    } else {
        a[2][0] = s * m_bx;
        a[2][1] = s * m_by;
    }
    return RoundedMatrix(a);
}

std::optional<TRealPoint> TMapMotion::FixedPoint() const
{
    if (!m_centre)
        return std::nullopt;
    return TRealPoint { static_cast<double>(m_centre->X), static_cast<double>(m_centre->Y) };
}

double TMapMotion::Turn() const
{
    return static_cast<double>(m_turnDegrees * (kPi / 180));
}

long double TMapMotion::DeterminantAt(double t) const
{
    return Determinant(WidenedMatrix(At(t)));
}

TRealPoint TMapMotion::PointAt(double t, TRealPoint p) const
{
    return MapPoint(At(t), p);
}
