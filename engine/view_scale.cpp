#include "view_scale.h"

#include "screen_rounding.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// v rounded half to even, when far enough inside the 64-bit range for the sums below.
std::optional<int64_t> Rounded(double v)
{
    constexpr double kLimit = 0x1p61;
    const double r = std::nearbyint(v);
    if (!(r > -kLimit && r < kLimit))
        return std::nullopt;
    return static_cast<int64_t>(r);
}

// The origin coordinate that puts world coordinate c at pixel `middle`: middle - round(c * s)
// for x, middle + round(c * s) for y (sign -1).
std::optional<int64_t> OriginFor(double c, double s, int64_t middle, int sign)
{
    const std::optional<int64_t> r = Rounded(c * s);
    if (!r)
        return std::nullopt;
    return middle + sign * -*r;
}

// Where box's pixels lie along one axis at scale s with the given origin: whether all of them
// are within [kFitMargin, length - 1 - kFitMargin]. sign is 1 for x, -1 for y.
bool Within(double lo, double hi, double s, int64_t origin, int64_t length, int sign)
{
    const std::optional<int64_t> a = Rounded(lo * s);
    const std::optional<int64_t> b = Rounded(hi * s);
    if (!a || !b)
        return false;
    const int64_t p = origin + sign * *a;
    const int64_t q = origin + sign * *b;
    return std::min(p, q) >= kFitMargin && std::max(p, q) <= length - 1 - kFitMargin;
}

TViewPlace Placed(int32_t power, int64_t x, int64_t y)
{
    return { power, Wrap(x), Wrap(y) };
}

} // namespace

int32_t ZoomedOrigin(int32_t origin, int64_t pixel, int32_t steps)
{
    // Zoomed in, the distance doubles exactly; only its last 32 bits are kept, so it is doubled
    // modulo 2^64 rather than in a type it may leave.
    if (steps >= 0 && steps < 64)
        return Wrap(static_cast<int64_t>(
            static_cast<uint64_t>(pixel) + (static_cast<uint64_t>(origin - pixel) << steps)));
    const double scaled = std::ldexp(static_cast<double>(origin - pixel), steps);
    return Wrap(pixel + static_cast<int64_t>(std::nearbyint(scaled)));
}

int64_t MiddlePixel(int64_t length)
{
    // (length - 1) / 2, an exact half going to the even pixel.
    const int64_t half = (length - 1) / 2;
    return (length - 1) % 2 != 0 && half % 2 != 0 ? half + 1 : half;
}

TViewPlace FitView(const TFigureBox &box, int64_t width, int64_t height)
{
    const int64_t mx = MiddlePixel(width);
    const int64_t my = MiddlePixel(height);
    if (box.Empty())
        return Placed(0, mx, my);
    // The centre halved first, so that the sum cannot overflow.
    const double cx = box.MinX / 2 + box.MaxX / 2;
    const double cy = box.MinY / 2 + box.MaxY / 2;
    const auto centred = [&](int32_t k) -> std::optional<TViewPlace> {
        const double s = ScaleOfPower(k);
        const std::optional<int64_t> ox = OriginFor(cx, s, mx, 1);
        const std::optional<int64_t> oy = OriginFor(cy, s, my, -1);
        if (!ox || !oy)
            return std::nullopt;
        return Placed(k, *ox, *oy);
    };
    if (box.MinX == box.MaxX && box.MinY == box.MaxY)
        return centred(0).value_or(Placed(0, mx, my));
    for (int32_t k = kMaxScalePower; k >= -kMaxScalePower; --k) {
        const double s = ScaleOfPower(k);
        const std::optional<int64_t> ox = OriginFor(cx, s, mx, 1);
        const std::optional<int64_t> oy = OriginFor(cy, s, my, -1);
        if (ox && oy && Within(box.MinX, box.MaxX, s, *ox, width, 1)
            && Within(box.MinY, box.MaxY, s, *oy, height, -1))
            return Placed(k, *ox, *oy);
    }
    return centred(-kMaxScalePower).value_or(Placed(-kMaxScalePower, mx, my));
}
