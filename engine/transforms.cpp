#include "errors.h"
#include "graph_processor.h"
#include "parallel_runs.h"
#include "point_reader.h"
#include "raster.h"
#include "screen_rounding.h"

#include <algorithm>
#include <array>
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
// once: X' = X*xx + Y*yx + wx and Y' = X*xy + Y*yy + wy, each summed left to right. The
// factors stay doubles, which widen exactly, so that the x87 registers are left for the sums.
struct Columns
{
    double xx, yx, xy, yy;
    long double wx, wy;
};

Columns UsedColumns(const TMatrix3 &m, int32_t weight)
{
    const long double w = weight;
    return { m[0][0], m[1][0], m[0][1], m[1][1], w * m[2][0], w * m[2][1] };
}

// How a result is formed. Exact: the formula as it stands. Untranslated, for wx and wy both
// zero (every rotation, scaling and reflection about the origin): the last extended add is
// left out and the zero added to the rounded double instead. Adding a zero to a non-zero sum
// changes nothing, and for a zero sum both adds follow the same sign rule; the two differ
// only for a non-zero sum that rounds to a zero double, which the caller rules out first.
enum class TKernel { Exact, Untranslated };

template <TKernel K>
inline void Result(const Columns &k, double x, double y, double &nx, double &ny)
{
    const long double lx = x;
    const long double ly = y;
    if constexpr (K == TKernel::Exact) {
        nx = static_cast<double>(lx * k.xx + ly * k.yx + k.wx);
        ny = static_cast<double>(lx * k.xy + ly * k.yy + k.wy);
    } else {
        nx = static_cast<double>(lx * k.xx + ly * k.yx) + static_cast<double>(k.wx);
        ny = static_cast<double>(lx * k.xy + ly * k.yy) + static_cast<double>(k.wy);
    }
}

inline bool Fits(double v)
{
    return std::isfinite(v);
}

// The figure's extremes, as bit patterns with the sign cleared: these order like the
// magnitudes and put infinity and NaN above every finite value.
struct TExtent
{
    uint64_t maxX = 0, maxY = 0;
    uint64_t leastX = 0, leastY = 0; // the least non-zero magnitude; 0 when there is none
};

TExtent ExtentOf(const TRealPoint *p, std::size_t begin, std::size_t end)
{
    constexpr uint64_t kMagnitude = ~(uint64_t { 1 } << 63);
    // Minus one, a zero wraps to the top and drops out of the minimum.
    uint64_t maxX = 0, maxY = 0, lowX = UINT64_MAX, lowY = UINT64_MAX;
    for (std::size_t i = begin; i < end; ++i) {
        const uint64_t x = std::bit_cast<uint64_t>(p[i].X) & kMagnitude;
        const uint64_t y = std::bit_cast<uint64_t>(p[i].Y) & kMagnitude;
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        lowX = std::min(lowX, x - 1);
        lowY = std::min(lowY, y - 1);
    }
    return { maxX, maxY, lowX + 1, lowY + 1 };
}

// The extent of two parts together; a least of 0 (none) gives way to any other.
TExtent Joined(const TExtent &a, const TExtent &b)
{
    const auto least = [](uint64_t u, uint64_t v) { return std::min(u - 1, v - 1) + 1; };
    return { std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY), least(a.leastX, b.leastX),
        least(a.leastY, b.leastY) };
}

double Magnitude(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// True when no result can round beyond the double range. Rounding is monotonic, so the same
// three operations on the largest magnitudes bound every computed result: a bound within
// DBL_MAX is proof.
bool BoundedFits(const TExtent &e, const Columns &k)
{
    const long double ax = Magnitude(e.maxX);
    const long double ay = Magnitude(e.maxY);
    const long double bx = ax * std::fabs(k.xx) + ay * std::fabs(k.yx) + std::fabs(k.wx);
    const long double by = ax * std::fabs(k.xy) + ay * std::fabs(k.yy) + std::fabs(k.wy);
    // Written so that a NaN bound fails.
    return bx <= DBL_MAX && by <= DBL_MAX;
}

// True when no sum X*a + Y*b can be non-zero and yet round to a zero double. Each non-zero
// product is at least 2^-1000 when the least non-zero coordinate times the factor is: then
// both terms are multiples of 2^-1063, their 64-bit mantissas' last place, and so is their
// sum, which is either zero or far above the least denormal.
bool NoVanishingSums(const TExtent &e, const Columns &k)
{
    constexpr long double kSmallestTerm = 0x1p-1000L;
    const auto large = [&](uint64_t least, double factor) {
        return least == 0 || factor == 0 || Magnitude(least) * std::fabs(factor) >= kSmallestTerm;
    };
    return large(e.leastX, k.xx) && large(e.leastY, k.yx) && large(e.leastX, k.xy)
        && large(e.leastY, k.yy);
}

// The exact test, for figures whose bound comes near the limit: every result computed as it
// will be stored, nothing written. NaN counts as overflow.
template <TKernel K>
bool AllFit(const TRealPoint *p, std::size_t begin, std::size_t end, const Columns &k)
{
    for (std::size_t i = begin; i < end; ++i) {
        double x, y;
        Result<K>(k, p[i].X, p[i].Y, x, y);
        if (!Fits(x) || !Fits(y))
            return false;
    }
    return true;
}

// All or nothing without a copy of the figure: the extent usually proves that nothing can
// overflow; only when it cannot does an exact pass compute every result once without
// storing it. Each pass is shared over the same runs, and nothing is stored until every run
// of the exact pass has come back.
template <TKernel K>
void ApplyAll(TRealPoint *p, std::size_t n, unsigned runs, const Columns &k, const TExtent &e)
{
    if (!BoundedFits(e, k)) {
        std::array<bool, kMaxThreads> fit;
        fit.fill(true);
        ForEachRun(n, runs, [&](unsigned r, std::size_t begin, std::size_t end) {
            fit[r] = AllFit<K>(p, begin, end, k);
        });
        if (std::find(fit.begin(), fit.end(), false) != fit.end())
            throw EOverflow();
    }
    ForEachRun(n, runs, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            Result<K>(k, p[i].X, p[i].Y, p[i].X, p[i].Y);
    });
}

// Stores that bypass the cache: the new arrays are far larger than it and are not read again
// until the draw, so streaming them saves reading each line in before it is overwritten.
inline void StreamPoint(TRealPoint *to, double x, double y)
{
#if defined(__x86_64__)
    _mm_stream_pd(reinterpret_cast<double *>(to), _mm_set_pd(y, x));
#else
    *to = { x, y };
#endif
}

// Results of begin .. end - 1 of src into dst, projected into screen as they are made and added
// to box; false at the first that leaves the range. projected turns false at the first
// coordinate that does not round, after which nothing more is projected.
bool TransformRun(const TRealPoint *src, TRealPoint *dst, TScreenPoint *screen, std::size_t begin,
    std::size_t end, const Columns &k, const TScreenMapping &map, bool &projected, TFigureBox &into)
{
    // Kept on this thread's own, not in the runs' shared array, whose lines the threads would
    // otherwise pass to and fro at every point.
    TFigureBox box;
    // Point i's result into dst; false when it leaves the range.
    const auto transform = [&](std::size_t i, double &x, double &y) {
        Result<TKernel::Exact>(k, src[i].X, src[i].Y, x, y);
        StreamPoint(dst + i, x, y);
        box.Add(x, y);
        return Fits(x) && Fits(y);
    };
    std::size_t i = begin;
    bool fits = true;
    for (; i < end; ++i) {
        double x, y;
        if (!transform(i, x, y)) [[unlikely]] {
            fits = false;
            break;
        }
        // In Project's order: x is projected even when y then fails.
        int32_t sx, sy;
        if (!map.ScreenX(x, sx)) [[unlikely]]
            break;
        if (!map.ScreenY(y, sy)) [[unlikely]] {
            screen[i].X = sx;
            break;
        }
        StreamScreen(screen + i, sx, sy);
    }
    if (fits && i < end) {
        projected = false;
        for (++i; i < end; ++i) {
            double x, y;
            if (!transform(i, x, y)) [[unlikely]] {
                fits = false;
                break;
            }
        }
    }
#if defined(__x86_64__)
    // Streamed stores are weakly ordered: make them visible before the run is reported done.
    _mm_sfence();
#endif
    into.Add(box);
    return fits;
}

// TransformRun with the run's segments walked into part r of parts as the points are made
// (TPolylineParts::WalkAsMade). At the first point that does not fit or does not round,
// TransformRun takes over from that point and nothing more is walked: the figure is then not
// drawn. cut is set, and the run ends, when a walk finds stop set.
bool TransformDrawRun(const TRealPoint *src, TRealPoint *dst, TScreenPoint *screen,
    std::size_t begin, std::size_t end, const Columns &k, const TScreenMapping &map,
    bool &projected, TFigureBox &into, TPolylineParts &parts, unsigned r,
    const std::atomic<bool> *stop, bool &cut)
{
    TFigureBox box; // this thread's own, as in TransformRun
    const std::size_t made
        = parts.WalkAsMade(r, screen, begin, end, stop, cut, [&](std::size_t j, TScreenPoint &at) {
              double x, y;
              Result<TKernel::Exact>(k, src[j].X, src[j].Y, x, y);
              if (!Fits(x) || !Fits(y) || !map.ToScreen(x, y, at)) [[unlikely]]
                  return false;
              StreamPoint(dst + j, x, y);
              box.Add(x, y);
              return true;
          });
    into.Add(box);
    if (made < end && !cut) [[unlikely]]
        return TransformRun(src, dst, screen, made, end, k, map, projected, into);
    return true;
}

} // namespace

bool T2DGraphProgesor::ApplyMatrixFrom(const TRealPix &source, int32_t count)
{
    bool cut = false;
    return ApplyMatrixFrom(source, count, nullptr, nullptr, cut);
}

bool T2DGraphProgesor::ApplyMatrixFrom(const TRealPix &source, int32_t count, TPolylineParts *parts,
    const std::atomic<bool> *stop, bool &cut)
{
    Projected = {};
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), source.size());
    // The exact kernel throughout: the untranslated one gives the same bits wherever the extent
    // allows it, and needing no extent spares a pass over the figure.
    const Columns k = UsedColumns(Matrix, Weight);
    // Sized unwritten (TUnfilledAllocator): the runs write every point. A figure shared with
    // others is left to them: the new points go into a buffer of this engine's own, the room of
    // one freed since where there is one (FigureBlocks), never into the shared one.
    if (Points.Holders() > 1 || Points.capacity() < n)
        Points = TRealPix(n);
    else
        Points.resize(n);
    if (ScreenPoints.capacity() < n)
        TScreenPix(n).swap(ScreenPoints);
    else
        ScreenPoints.resize(n);
    TRealPoint *const points = Points.data();
    TScreenPoint *const screen = ScreenPoints.data();
    const TRealPoint *const src = source.data();
    std::array<bool, kMaxThreads> fit;
    fit.fill(true);
    std::array<bool, kMaxThreads> projected;
    projected.fill(true);
    const TScreenMapping map = Mapping();
    // Each point's result depends on that point alone, so runs give the serial bits, and the
    // pages of new arrays are first touched by the threads that fill them.
    const unsigned runs = parts ? parts->Count() : ThreadsFor(n, kParallelFrom);
    std::array<bool, kMaxThreads> cuts {};
    // The new figure's box, found as its points are made, is kept with it for the view.
    std::array<TFigureBox, kMaxThreads> boxes {};
    ForEachRun(n, runs, [&](unsigned r, std::size_t begin, std::size_t end) {
        fit[r] = parts
            ? TransformDrawRun(src, points, screen, begin, end, k, map, projected[r], boxes[r],
                *parts, r, stop, cuts[r])
            : TransformRun(src, points, screen, begin, end, k, map, projected[r], boxes[r]);
    });
    if (std::find(cuts.begin(), cuts.end(), true) != cuts.end()) {
        cut = true;
        return false;
    }
    if (std::find(fit.begin(), fit.end(), false) != fit.end())
        throw EOverflow();
    const bool all = std::find(projected.begin(), projected.end(), false) == projected.end();
    if (parts && all && !parts->WalkJoins(screen, n, stop)) {
        cut = true;
        return false;
    }
    TFigureBox box;
    for (const TFigureBox &part : boxes)
        box.Add(part);
    Points.KeepBox(box);
    Count = static_cast<int32_t>(n);
    if (all)
        StampProjection();
    return all;
}

void T2DGraphProgesor::Translate(double dx, double dy, int32_t cx, int32_t cy)
{
    Apply(TranslationMatrix(dx, dy), cx, cy);
}

void T2DGraphProgesor::Reflect(int32_t kind, int32_t cx, int32_t cy)
{
    Apply(ReflectionMatrix(kind), cx, cy);
}

void T2DGraphProgesor::Scale(double sx, double sy, int32_t cx, int32_t cy)
{
    Apply(ScaleMatrix(sx, sy), cx, cy);
}

void T2DGraphProgesor::Rotate(double a, int32_t cx, int32_t cy)
{
    Apply(RotationMatrix(a), cx, cy);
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
    TRealPoint &p = Points[static_cast<std::size_t>(i)];
    double x, y;
    Result<TKernel::Exact>(UsedColumns(M, Weight), p.X, p.Y, x, y);
    if (!Fits(x) || !Fits(y))
        throw EOverflow();
    p.X = x;
    p.Y = y;
}

void T2DGraphProgesor::ApplyMatrix()
{
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(Count, 0)), Points.size());
    TRealPoint *const p = Points.data();
    const Columns k = UsedColumns(Matrix, Weight);
    // Every point's result depends on that point alone, so runs give the serial bits.
    const unsigned runs = ThreadsFor(n, kParallelFrom);
    std::array<TExtent, kMaxThreads> parts {};
    ForEachRun(n, runs, [&](unsigned r, std::size_t begin, std::size_t end) {
        parts[r] = ExtentOf(p, begin, end);
    });
    TExtent e;
    for (const TExtent &part : parts)
        e = Joined(e, part);
    if (k.wx == 0 && k.wy == 0 && NoVanishingSums(e, k))
        ApplyAll<TKernel::Untranslated>(p, n, runs, k, e);
    else
        ApplyAll<TKernel::Exact>(p, n, runs, k, e);
}
