#include "errors.h"
#include "graph_processor.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>

// Arithmetic is in long double, which on x86-64 Linux (GCC, Clang) is the x87 format with a
// 64-bit mantissa. Elsewhere the results round differently: MSVC, and AArch64 macOS, make long
// double a plain 64-bit double; AArch64 Linux makes it a 128-bit quad done in software, which
// is also many times slower.

namespace {

// The two columns of a matrix that points use, with the weight folded into the translation
// once: X' = X*xx + Y*yx + wx and Y' = X*xy + Y*yy + wy, each summed left to right.
struct Columns
{
    long double xx, yx, wx;
    long double xy, yy, wy;
};

Columns UsedColumns(const TMatrix3 &m, int32_t weight)
{
    const long double w = weight;
    return { m[0][0], m[1][0], w * m[2][0], m[0][1], m[1][1], w * m[2][1] };
}

inline long double NewX(const Columns &k, long double x, long double y)
{
    return x * k.xx + y * k.yx + k.wx;
}

inline long double NewY(const Columns &k, long double x, long double y)
{
    return x * k.xy + y * k.yy + k.wy;
}

inline bool Fits(long double v)
{
    return std::isfinite(static_cast<double>(v));
}

// True when no result can round beyond the double range, judged from the figure's largest
// |X| and |Y|. Rounding is monotonic, so the same three operations on the magnitudes bound
// every computed result: a bound within DBL_MAX is proof. Bit patterns with the sign cleared
// order like the magnitudes, and put infinity and NaN above every finite value.
bool BoundedFits(const TRealPoint *p, std::size_t n, const Columns &k)
{
    constexpr uint64_t kMagnitude = ~(uint64_t { 1 } << 63);
    uint64_t mx = 0;
    uint64_t my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mx = std::max(mx, std::bit_cast<uint64_t>(p[i].X) & kMagnitude);
        my = std::max(my, std::bit_cast<uint64_t>(p[i].Y) & kMagnitude);
    }
    const long double ax = std::bit_cast<double>(mx);
    const long double ay = std::bit_cast<double>(my);
    const long double bx = ax * std::fabs(k.xx) + ay * std::fabs(k.yx) + std::fabs(k.wx);
    const long double by = ax * std::fabs(k.xy) + ay * std::fabs(k.yy) + std::fabs(k.wy);
    // Written so that a NaN bound fails.
    return bx <= DBL_MAX && by <= DBL_MAX;
}

// The exact test, for figures whose bound comes near the limit: every result computed as it
// will be stored, nothing written. NaN counts as overflow.
bool AllFit(const TRealPoint *p, std::size_t n, const Columns &k)
{
    for (std::size_t i = 0; i < n; ++i) {
        const long double x = p[i].X;
        const long double y = p[i].Y;
        if (!Fits(NewX(k, x, y)) || !Fits(NewY(k, x, y)))
            return false;
    }
    return true;
}

void Store(TRealPoint *p, std::size_t n, const Columns &k)
{
    for (std::size_t i = 0; i < n; ++i) {
        const long double x = p[i].X;
        const long double y = p[i].Y;
        p[i].X = static_cast<double>(NewX(k, x, y));
        p[i].Y = static_cast<double>(NewY(k, x, y));
    }
}

} // namespace

void T2DGraphProgesor::Translate(double dx, double dy, int32_t cx, int32_t cy)
{
    const TMatrix3 m = TranslationMatrix(dx, dy);
    Apply(m, cx, cy);
}

void T2DGraphProgesor::Reflect(int32_t kind, int32_t cx, int32_t cy)
{
    const TMatrix3 m = ReflectionMatrix(kind);
    Apply(m, cx, cy);
}

void T2DGraphProgesor::Scale(double sx, double sy, int32_t cx, int32_t cy)
{
    const TMatrix3 m = ScaleMatrix(sx, sy);
    Apply(m, cx, cy);
}

void T2DGraphProgesor::Rotate(double a, int32_t cx, int32_t cy)
{
    const TMatrix3 m = RotationMatrix(a);
    Apply(m, cx, cy);
}

void T2DGraphProgesor::Apply(const TMatrix3 &m, int32_t cx, int32_t cy)
{
    if (cx != 0 && cy != 0) {
        // T(-c) * (m * T(c)): grouped this way the inner product stays finite, so an entry
        // only becomes infinite when its true value is beyond the double range.
        const double x = cx;
        const double y = cy;
        Matrix
            = MultiplyMatrix(TranslationMatrix(-x, -y), MultiplyMatrix(m, TranslationMatrix(x, y)));
    } else {
        Matrix = m;
    }
    ApplyMatrix();
}

void T2DGraphProgesor::TransformPoint(int32_t i, TMatrix3 M)
{
    if (i < 0 || i >= Count || static_cast<std::size_t>(i) >= Points.size())
        return;
    const Columns k = UsedColumns(M, Weight);
    TRealPoint &p = Points[static_cast<std::size_t>(i)];
    const long double x = p.X;
    const long double y = p.Y;
    const long double nx = NewX(k, x, y);
    const long double ny = NewY(k, x, y);
    if (!Fits(nx) || !Fits(ny))
        throw EOverflow();
    p.X = static_cast<double>(nx);
    p.Y = static_cast<double>(ny);
}

void T2DGraphProgesor::ApplyMatrix()
{
    // All or nothing without a copy of the figure: a read-only pass over the magnitudes
    // usually proves that nothing can overflow; only when it cannot does an exact pass
    // compute every result once without storing it.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(Count, 0)), Points.size());
    TRealPoint *p = Points.data();
    const Columns k = UsedColumns(Matrix, Weight);
    if (!BoundedFits(p, n, k) && !AllFit(p, n, k))
        throw EOverflow();
    Store(p, n, k);
}
