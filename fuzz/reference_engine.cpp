/*
 * Computes a projected and a transformed point one coordinate at a time. A helper turns each raw
 * result into its stored form or into nothing when it is out of range, and one failed coordinate
 * drops the whole point.
 */
#include "reference_engine.h"

#include <cfenv>
#include <cmath>

namespace {

std::optional<int32_t> Low32(double v)
{
    const double n = std::nearbyint(v); // the default mode: to nearest, ties to even
    // The negated test also rejects NaN. 2^63 itself is excluded because int64_t ends one below
    // it, while -2^63 fits.
    if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0))
        return std::nullopt;
    // Going through uint32_t keeps the low 32 bits: 4294967301 becomes 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(n)));
}

int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::optional<double> Stored(long double v)
{
    const double d = static_cast<double>(v);
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

std::optional<TScreenPoint> RefProject(const TRealPoint &p, int32_t originX, int32_t originY)
{
    const std::optional<int32_t> x = Low32(p.X);
    const std::optional<int32_t> y = Low32(p.Y);
    if (!x || !y)
        return std::nullopt;
    // The 64-bit sums cannot overflow, so only Wrap cuts them: 2147483647 + 1 gives -2147483648.
    return TScreenPoint { Wrap(int64_t(*x) + originX), Wrap(int64_t(originY) - *y) };
}

std::optional<TRealPoint> RefTransform(const TRealPoint &p, const TMatrix3 &m, int32_t weight)
{
    const long double x = p.X;
    const long double y = p.Y;
    const long double w = weight;
    const std::optional<double> nx = Stored(x * m[0][0] + y * m[1][0] + w * m[2][0]);
    const std::optional<double> ny = Stored(x * m[0][1] + y * m[1][1] + w * m[2][1]);
    if (!nx || !ny)
        return std::nullopt;
    return TRealPoint { *nx, *ny };
}
