#include "raster.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The walk. Along the major axis (x when |dx| >= |dy|, else y) step k = 0 .. |dmajor| - 1 paints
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
// the clip reach 2^65: those are formed in 128 bits, once per segment. The loop itself needs
// only 64 bits.

namespace {

__extension__ typedef __int128 Wide;

struct Canvas
{
    uint32_t *pixels;
    ptrdiff_t stride; // in pixels
    int64_t width;
    int64_t height;
};

// Smallest k with m(k) >= target, for 1 <= target <= adb:
// m(k) >= t  <=>  2 k adb + da >= 2 da t  <=>  k >= da (2t - 1) / (2 adb).
int64_t firstStepReaching(int64_t target, int64_t da, int64_t adb)
{
    const Wide num = Wide(da) * (2 * target - 1);
    const Wide den = Wide(2) * adb;
    return static_cast<int64_t>((num + den - 1) / den);
}

// Largest k with m(k) <= target, for 0 <= target < adb:
// m(k) <= t  <=>  2 k adb + da < 2 da (t + 1)  <=>  2 k adb <= da (2t + 1) - 1.
int64_t lastStepWithin(int64_t target, int64_t da, int64_t adb)
{
    const Wide num = Wide(da) * (2 * target + 1) - 1;
    return static_cast<int64_t>(num / (Wide(2) * adb));
}

void walk(const Canvas &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour)
{
    // Every pixel of the walk lies in the box of the two ends.
    if (std::max(x0, x1) < 0 || std::min(x0, x1) >= c.width || std::max(y0, y1) < 0
        || std::min(y0, y1) >= c.height)
        return;

    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t da = xMajor ? adx : ady;
    const int64_t adb = xMajor ? ady : adx;
    if (da == 0)
        return;
    const int64_t a0 = xMajor ? x0 : y0;
    const int64_t b0 = xMajor ? y0 : x0;
    const bool aUp = (xMajor ? dx : dy) > 0;
    const bool bUp = (xMajor ? dy : dx) >= 0;
    const int64_t aLimit = xMajor ? c.width : c.height;
    const int64_t bLimit = xMajor ? c.height : c.width;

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
        return;
    if (mLow > 0)
        kFirst = std::max(kFirst, firstStepReaching(mLow, da, adb));
    if (mHigh < adb)
        kLast = std::min(kLast, lastStepWithin(mHigh, da, adb));
    if (kFirst > kLast)
        return;

    // State at kFirst: m and the error e = (2 k adb + da) mod 2da - 2da, in [-2da, 0).
    const int64_t twoDa = 2 * da;
    const int64_t twoAdb = 2 * adb;
    int64_t m = 0;
    int64_t e = da - twoDa;
    if (kFirst > 0) {
        const Wide num = Wide(twoAdb) * kFirst + da;
        m = static_cast<int64_t>(num / twoDa);
        e = static_cast<int64_t>(num % twoDa) - twoDa;
    }
    const int64_t a = aUp ? a0 + kFirst : a0 - kFirst;
    const int64_t b = bUp ? b0 + m : b0 - m;
    const ptrdiff_t aStep = xMajor ? 1 : c.stride;
    const ptrdiff_t bStep = xMajor ? c.stride : 1;
    const ptrdiff_t majorStep = aUp ? aStep : -aStep;
    const ptrdiff_t minorStep = bUp ? bStep : -bStep;

    // Offsets rather than a moving pointer: one step past the last pixel may lie outside the
    // buffer, which an offset may and a pointer may not.
    ptrdiff_t at = static_cast<ptrdiff_t>(a * aStep + b * bStep);
    uint32_t *const px = c.pixels;
    for (int64_t n = kLast - kFirst + 1; n > 0; --n) {
        px[at] = colour;
        at += majorStep;
        e += twoAdb;
        if (e >= 0) {
            e -= twoDa;
            at += minorStep;
        }
    }
}

// The image's pixels, detached once; false for an empty image or one that is not 32-bit RGB,
// which is left as it is.
bool canvasOf(QImage &image, Canvas &c)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return false;
    }
    if (image.width() <= 0 || image.height() <= 0)
        return false;
    uchar *bits = image.bits();
    if (!bits)
        return false;
    c.pixels = reinterpret_cast<uint32_t *>(bits);
    c.stride = image.bytesPerLine() / 4;
    c.width = image.width();
    c.height = image.height();
    return true;
}

// Opaque, so the same value is right premultiplied or not.
uint32_t opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

} // namespace

void DrawSegment(QImage &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb)
{
    Canvas c;
    if (canvasOf(image, c))
        walk(c, x0, y0, x1, y1, opaque(rgb));
}

void DrawPolyline(QImage &image, const TScreenPoint *points, std::size_t count, uint32_t rgb)
{
    Canvas c;
    if (count < 2 || !canvasOf(image, c))
        return;
    const uint32_t colour = opaque(rgb);
    for (std::size_t i = 0; i + 1 < count; ++i)
        walk(c, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, colour);
}
