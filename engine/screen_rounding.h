#pragma once

#include "figure_arrays.h"

#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// How a world coordinate becomes a surface pixel, shared by the projection and the transform
// that projects as it goes.

inline constexpr double kTwo63 = 9223372036854775808.0;

// Round half to even as a 64-bit integer, keeping the low 32 bits; false for NaN and
// magnitudes that do not round into 64 bits (2^63 itself does not, -2^63 does).
inline bool RoundLow32(double v, int32_t &low)
{
#if defined(__x86_64__)
    // cvtsd2si rounds by MXCSR (to nearest, ties to even) and gives INT64_MIN for anything
    // out of range, which only -2^63 itself legitimately produces.
    const int64_t r = _mm_cvtsd_si64(_mm_set_sd(v));
    if (r == INT64_MIN && v != -kTwo63) [[unlikely]]
        return false;
#else
    const double n = std::nearbyint(v);
    if (!(n >= -kTwo63 && n < kTwo63))
        return false;
    const auto r = static_cast<int64_t>(n);
#endif
    low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    return true;
}

// 32-bit sums and differences that wrap instead of overflowing.
inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The one mapping between the world and the surface: x * Scale + OriginX, OriginY - y * Scale,
// since the world's y grows upwards and the surface's rows downwards. The scale is a whole power
// of two, so that the product is exact: only the exponent changes, unless the product leaves the
// double range (infinity, which does not round) or falls below its normal range (then below 0.5,
// rounding to 0 as the exact product would), and at scale 1 it is the coordinate itself. The
// product rounds half to even as a 64-bit integer whose low 32 bits are kept, and the sums wrap,
// so that every coordinate that rounds maps somewhere, however far off the surface; false for
// one that does not round.
struct TScreenMapping
{
    int64_t OriginX = 0;
    int64_t OriginY = 0;
    double Scale = 1; // 2^k (ScaleOfPower)

    bool ScreenX(double x, int32_t &sx) const
    {
        int32_t r;
        if (!RoundLow32(x * Scale, r)) [[unlikely]]
            return false;
        sx = Wrap(r + OriginX);
        return true;
    }
    bool ScreenY(double y, int32_t &sy) const
    {
        int32_t r;
        if (!RoundLow32(y * Scale, r)) [[unlikely]]
            return false;
        sy = Wrap(OriginY - r);
        return true;
    }
    bool ToScreen(double x, double y, TScreenPoint &at) const
    {
        return ScreenX(x, at.X) && ScreenY(y, at.Y);
    }
    // The world point at the centre of the pixel (px, py); exact, the pixel counts being whole
    // and the scale a power of two.
    void FromScreen(int64_t px, int64_t py, double &x, double &y) const
    {
        x = static_cast<double>(px - OriginX) / Scale;
        y = static_cast<double>(OriginY - py) / Scale;
    }
};

// The view's scale is 2^k for k in [-kMaxScalePower, kMaxScalePower].
inline constexpr int32_t kMaxScalePower = 30;

inline double ScaleOfPower(int32_t k)
{
    return std::ldexp(1.0, k);
}

// A screen point stored past the cache: for arrays far larger than it, which are not read
// again soon, this saves reading each line in before it is overwritten. Weakly ordered: a
// thread that streams fences (_mm_sfence) before others may read what it wrote.
inline void StreamScreen(TScreenPoint *to, int32_t x, int32_t y)
{
#if defined(__x86_64__)
    const auto bits = static_cast<uint64_t>(static_cast<uint32_t>(x))
        | static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32;
    _mm_stream_si64(reinterpret_cast<long long *>(to), static_cast<long long>(bits));
#else
    *to = { x, y };
#endif
}
