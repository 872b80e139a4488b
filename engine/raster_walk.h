#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

class QImage;

// The clipped segment walk, for the raster's own units: DrawSegment's (raster_walk.cpp), the
// tiles' (raster_tiles.cpp) and the threads' parts (raster_parts.cpp). The program calls
// raster.h.
//
// Along the major axis (x when |dx| >= |dy|, else y) step k = 0 .. |dmajor| - 1 paints
// the pixel at major = start + k and minor = start + m(k), each moving toward the end, with
//
//     m(k) = round(k * |dminor| / |dmajor|),   an exact half rounded away from the start,
//          = floor((2 k |dminor| + |dmajor|) / (2 |dmajor|)).
//
// So |dx| == |dy| is the plain diagonal, the end (k = |dmajor|) is never painted, and a
// zero-length segment paints nothing. m(k) is fixed by k alone, which is what lets clipping jump
// straight to the first visible step and still give the pixels of the whole segment.
//
// Ends span the full int32 range, so |dmajor| and |dminor| reach 2^32 - 1 and the products in
// the clip reach 2^65: those are formed in 128 bits, once per segment, or in 64 bits when the
// segment is short enough. The loop itself needs only 64 bits.

namespace raster_internal {

__extension__ typedef __int128 Wide;

// Pixel is uint32_t for an image, uint8_t for a thread's private marks.
template <typename Pixel>
struct Canvas
{
    Pixel *pixels;
    ptrdiff_t stride; // in pixels
    int64_t width;
    int64_t height;
};

// Smallest k with m(k) >= target, for 1 <= target <= adb:
// m(k) >= t  <=>  2 k adb + da >= 2 da t  <=>  k >= da (2t - 1) / (2 adb).
// Computed in T: 64 bits when the ends are less than 2^30 apart, which keeps the products
// below 2^62 and spares the slow 128-bit division.
template <typename T>
int64_t firstStepReaching(int64_t target, int64_t da, int64_t adb)
{
    const T num = T(da) * (2 * target - 1);
    const T den = T(2) * adb;
    return static_cast<int64_t>((num + den - 1) / den);
}

// Largest k with m(k) <= target, for 0 <= target < adb:
// m(k) <= t  <=>  2 k adb + da < 2 da (t + 1)  <=>  2 k adb <= da (2t + 1) - 1.
template <typename T>
int64_t lastStepWithin(int64_t target, int64_t da, int64_t adb)
{
    const T num = T(da) * (2 * target + 1) - 1;
    return static_cast<int64_t>(num / (T(2) * adb));
}

// m and the error at step k > 0.
template <typename T>
void stateAt(int64_t k, int64_t da, int64_t adb, int64_t &m, int64_t &e)
{
    const T num = T(2 * adb) * k + da;
    m = static_cast<int64_t>(num / (2 * da));
    e = static_cast<int64_t>(num % (2 * da)) - 2 * da;
}

// The steps themselves, from the state at the first visible one. The classic loop carries the
// error from step to step; its branch goes each way at a rate set by the slope, so on slanted
// segments it is mispredicted at nearly every step.
template <typename Pixel>
void paintByError(Pixel *px, ptrdiff_t at, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t n,
    int64_t e, int64_t twoAdb, int64_t twoDa, Pixel colour)
{
    for (; n > 0; --n) {
        px[at] = colour;
        at += majorStep;
        e += twoAdb;
        if (e >= 0) {
            e -= twoDa;
            at += minorStep;
        }
    }
}

// The same steps with no branch and nothing carried but sums: after j more steps the minor
// offset has grown by floor((r + j 2adb) / 2da), r = e + 2da in [0, 2da). The quotient is a
// multiplication by M = ceil(2^51 / 2da) and a shift, which is exact while every numerator N
// satisfies N 2da < 2^51 (the excess N (M 2da - 2^51) / 2^51 stays below N / 2^51 < 1 / 2da,
// less than any non-zero fraction of N / 2da) and N M < 2^64. With N < n 2da both hold for
// 2da < 2^19 and n <= 2^12; the division for M pays off from a few steps on.
inline constexpr int kQuotientShift = 51;
inline constexpr int64_t kByQuotientFrom = 8;
inline constexpr int64_t kByQuotientMaxDa = int64_t(1) << 18;
inline constexpr int64_t kByQuotientMaxSteps = int64_t(1) << 12;

// The multiplier that turns a division by twoDa into a multiplication and a shift.
inline uint64_t QuotientMultiplier(int64_t twoDa)
{
    const auto d = static_cast<uint64_t>(twoDa);
    return ((uint64_t(1) << kQuotientShift) + d - 1) / d;
}

template <typename Pixel>
void paintByQuotient(Pixel *px, ptrdiff_t at, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t n,
    int64_t r, int64_t twoAdb, uint64_t M, Pixel colour)
{
    auto num = static_cast<uint64_t>(r);
    const auto b = static_cast<uint64_t>(twoAdb);
    for (int64_t j = 0; j < n; ++j) {
        const auto q = static_cast<ptrdiff_t>((num * M) >> kQuotientShift);
        px[at + j * majorStep + q * minorStep] = colour;
        num += b;
    }
}

// The visible part of a segment's walk: n steps from the pixel at offset `at`, whose major and
// minor coordinates are a and b, with the error e at that first step.
struct Run
{
    bool xMajor, aUp, bUp;
    int64_t a, b;
    int64_t aEnd, bEnd; // the segment's end
    ptrdiff_t at, majorStep, minorStep;
    int64_t n, e, twoAdb, twoDa;
};

// False when no step of the segment falls inside a width x height canvas, or when
// passOver(x0, y0, x1, y1, major length) says its pixels need not be walked. Inlined into the
// segment loops: on short segments the call would cost as much as the walk.
template <typename PassOver>
[[gnu::always_inline]] inline bool clip(int64_t width, int64_t height, ptrdiff_t stride, int64_t x0,
    int64_t y0, int64_t x1, int64_t y1, Run &run, const PassOver &passOver)
{
    // Every pixel of the walk lies in the box of the two ends.
    if (std::max(x0, x1) < 0 || std::min(x0, x1) >= width || std::max(y0, y1) < 0
        || std::min(y0, y1) >= height)
        return false;

    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t da = xMajor ? adx : ady;
    const int64_t adb = xMajor ? ady : adx;
    if (da == 0 || passOver(x0, y0, x1, y1, da))
        return false;
    const int64_t a0 = xMajor ? x0 : y0;
    const int64_t b0 = xMajor ? y0 : x0;
    const bool aUp = (xMajor ? dx : dy) > 0;
    const bool bUp = (xMajor ? dy : dx) >= 0;
    const int64_t aLimit = xMajor ? width : height;
    const int64_t bLimit = xMajor ? height : width;

    // Steps whose major coordinate is inside.
    int64_t kFirst = 0;
    int64_t kLast = da - 1;
    if (aUp) {
        kFirst = std::max(kFirst, -a0);
        kLast = std::min(kLast, aLimit - 1 - a0);
    } else {
        kFirst = std::max(kFirst, a0 - (aLimit - 1));
        kLast = std::min(kLast, a0);
    }

    // Offsets m whose minor coordinate is inside, then the steps that have them; m(k) does not
    // decrease, so they form one run.
    int64_t mLow = bUp ? -b0 : b0 - (bLimit - 1);
    int64_t mHigh = bUp ? bLimit - 1 - b0 : b0;
    mLow = std::max<int64_t>(mLow, 0);
    mHigh = std::min(mHigh, adb);
    if (mLow > mHigh)
        return false;
    const bool narrow = da < (int64_t(1) << 30);
    if (mLow > 0)
        kFirst = std::max(kFirst,
            narrow ? firstStepReaching<int64_t>(mLow, da, adb)
                   : firstStepReaching<Wide>(mLow, da, adb));
    if (mHigh < adb)
        kLast = std::min(kLast,
            narrow ? lastStepWithin<int64_t>(mHigh, da, adb)
                   : lastStepWithin<Wide>(mHigh, da, adb));
    if (kFirst > kLast)
        return false;

    // State at kFirst: m and the error e = (2 k adb + da) mod 2da - 2da, in [-2da, 0).
    run.twoDa = 2 * da;
    run.twoAdb = 2 * adb;
    int64_t m = 0;
    run.e = da - run.twoDa;
    if (kFirst > 0) {
        if (narrow)
            stateAt<int64_t>(kFirst, da, adb, m, run.e);
        else
            stateAt<Wide>(kFirst, da, adb, m, run.e);
    }
    run.xMajor = xMajor;
    run.aUp = aUp;
    run.bUp = bUp;
    run.a = aUp ? a0 + kFirst : a0 - kFirst;
    run.b = bUp ? b0 + m : b0 - m;
    run.aEnd = xMajor ? x1 : y1;
    run.bEnd = xMajor ? y1 : x1;
    const ptrdiff_t aStep = xMajor ? 1 : stride;
    const ptrdiff_t bStep = xMajor ? stride : 1;
    run.majorStep = aUp ? aStep : -aStep;
    run.minorStep = bUp ? bStep : -bStep;
    // Offsets rather than a moving pointer: one step past the last pixel may lie outside the
    // buffer, which an offset may and a pointer may not.
    run.at = static_cast<ptrdiff_t>(run.a * aStep + run.b * bStep);
    run.n = kLast - kFirst + 1;
    return true;
}

inline bool byQuotient(const Run &r)
{
    return r.n >= kByQuotientFrom && r.twoDa < 2 * kByQuotientMaxDa && r.n <= kByQuotientMaxSteps;
}

template <typename Pixel>
void paintRun(Pixel *px, const Run &r, Pixel colour)
{
    if (byQuotient(r))
        paintByQuotient(px, r.at, r.majorStep, r.minorStep, r.n, r.e + r.twoDa, r.twoAdb,
            QuotientMultiplier(r.twoDa), colour);
    else
        paintByError(px, r.at, r.majorStep, r.minorStep, r.n, r.e, r.twoAdb, r.twoDa, colour);
}

// For the image itself, which keeps no tiles: every visible segment is walked.
inline bool walkAll(int64_t, int64_t, int64_t, int64_t, int64_t)
{
    return false;
}

template <typename Pixel>
void walk(const Canvas<Pixel> &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Pixel colour)
{
    Run run;
    if (clip(c.width, c.height, c.stride, x0, y0, x1, y1, run, walkAll))
        paintRun(c.pixels, run, colour);
}

// The image's pixels, detached once; false for an empty image or one that is not 32-bit RGB,
// which is left as it is.
bool canvasOf(QImage &image, Canvas<uint32_t> &c);

// Opaque, so the same value is right premultiplied or not.
inline uint32_t opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

} // namespace raster_internal
