#include "raster.h"

#include "parallel_runs.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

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
// the clip reach 2^65: those are formed in 128 bits, once per segment, or in 64 bits when the
// segment is short enough. The loop itself needs only 64 bits.

namespace {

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

template <typename Pixel>
void walk(const Canvas<Pixel> &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Pixel colour)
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
        return;

    // State at kFirst: m and the error e = (2 k adb + da) mod 2da - 2da, in [-2da, 0).
    const int64_t twoDa = 2 * da;
    const int64_t twoAdb = 2 * adb;
    int64_t m = 0;
    int64_t e = da - twoDa;
    if (kFirst > 0) {
        if (narrow)
            stateAt<int64_t>(kFirst, da, adb, m, e);
        else
            stateAt<Wide>(kFirst, da, adb, m, e);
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
    Pixel *const px = c.pixels;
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
bool canvasOf(QImage &image, Canvas<uint32_t> &c)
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
    Canvas<uint32_t> c;
    if (canvasOf(image, c))
        walk(c, x0, y0, x1, y1, opaque(rgb));
}

namespace {

constexpr std::size_t kStopCheckSegments = std::size_t(1) << 16;

// Segments first .. last - 1, segment i running from point i to point i + 1; false when stop
// was set before the last of them.
template <typename Pixel>
bool walkSegments(const Canvas<Pixel> &c, const TScreenPoint *points, std::size_t first,
    std::size_t last, Pixel colour, const std::atomic<bool> *stop)
{
    for (std::size_t i = first; i < last;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const std::size_t end = std::min(last, i + kStopCheckSegments);
        for (; i < end; ++i)
            walk(c, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, colour);
    }
    return true;
}

// Each thread walks its own share of the segments into a private copy of the canvas, and the
// copies are then merged into the image. Every segment paints the same colour, so the merge
// holds exactly the pixels of the serial drawing. False, with the image untouched, when the
// polyline is too short to share out (ThreadsFor), the copies cannot be had or a thread cannot
// be started. stopped tells of a stop.
bool drawInParts(const Canvas<uint32_t> &c, const TScreenPoint *points, std::size_t count,
    uint32_t colour, const std::atomic<bool> *stop, bool &stopped)
{
    // Each part costs a private canvas and its merge, so it takes whole kParallelFrom points.
    const unsigned parts = ThreadsFor(count, kParallelFrom);
    if (parts < 2)
        return false;
    const auto area = static_cast<std::size_t>(c.width * c.height);
    std::vector<std::vector<uint8_t>> marks;
    try {
        marks.assign(parts, std::vector<uint8_t>(area, 0));
    } catch (const std::bad_alloc &) {
        return false;
    }
    const std::size_t segments = count - 1;
    std::atomic<bool> anyStopped { false };
    const bool drawn = RunEach(parts, [&](unsigned k) {
        const Canvas<uint8_t> own { marks[k].data(), static_cast<ptrdiff_t>(c.width), c.width,
            c.height };
        if (!walkSegments(
                own, points, segments * k / parts, segments * (k + 1) / parts, uint8_t(1), stop))
            anyStopped = true;
    });
    stopped = anyStopped;
    if (stopped)
        return true;
    if (!drawn)
        return false;
    for (int64_t y = 0; y < c.height; ++y) {
        uint32_t *const row = c.pixels + y * c.stride;
        const std::size_t at = static_cast<std::size_t>(y * c.width);
        for (int64_t x = 0; x < c.width; ++x) {
            uint8_t any = 0;
            for (const std::vector<uint8_t> &m : marks)
                any |= m[at + static_cast<std::size_t>(x)];
            if (any)
                row[x] = colour;
        }
    }
    return true;
}

} // namespace

bool DrawPolyline(QImage &image, const TScreenPoint *points, std::size_t count, uint32_t rgb,
    const std::atomic<bool> *stop)
{
    Canvas<uint32_t> c;
    if (count < 2 || !canvasOf(image, c))
        return true;
    const uint32_t colour = opaque(rgb);
    bool stopped = false;
    if (drawInParts(c, points, count, colour, stop, stopped))
        return !stopped;
    return walkSegments(c, points, 0, count - 1, colour, stop);
}
