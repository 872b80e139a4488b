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

} // namespace

bool HoldsOrigin(int64_t origin)
{
    return origin >= INT32_MIN && origin <= INT32_MAX;
}

std::optional<int32_t> ZoomedOrigin(int32_t origin, int32_t pixel, int32_t steps)
{
    // The distance is within 2^32, so that it doubles and halves exactly in a double; doubled
    // past 2^40 it is far beyond what the view holds.
    const double moved
        = std::nearbyint(std::ldexp(static_cast<double>(int64_t { origin } - pixel), steps));
    if (!(std::abs(moved) <= 0x1p40))
        return std::nullopt;
    const int64_t zoomed = pixel + static_cast<int64_t>(moved);
    if (!HoldsOrigin(zoomed))
        return std::nullopt;
    return static_cast<int32_t>(zoomed);
}

int64_t MiddlePixel(int64_t length)
{
    // (length - 1) / 2, an exact half going to the even pixel.
    const int64_t half = (length - 1) / 2;
    return (length - 1) % 2 != 0 && half % 2 != 0 ? half + 1 : half;
}

std::optional<TViewPlace> FitView(const TFigureBox &box, int64_t width, int64_t height)
{
    const int64_t mx = MiddlePixel(width);
    const int64_t my = MiddlePixel(height);
    if (box.Empty())
        return TViewPlace { 0, static_cast<int32_t>(mx), static_cast<int32_t>(my) };
    // The centre halved first, so that the sum cannot overflow.
    const double cx = box.MinX / 2 + box.MaxX / 2;
    const double cy = box.MinY / 2 + box.MaxY / 2;
    const auto centred = [&](int32_t k) -> std::optional<TViewPlace> {
        const double s = ScaleOfPower(k);
        const std::optional<int64_t> ox = OriginFor(cx, s, mx, 1);
        const std::optional<int64_t> oy = OriginFor(cy, s, my, -1);
        if (!ox || !oy || !HoldsOrigin(*ox) || !HoldsOrigin(*oy))
            return std::nullopt;
        return TViewPlace { k, static_cast<int32_t>(*ox), static_cast<int32_t>(*oy) };
    };
    if (box.MinX == box.MaxX && box.MinY == box.MaxY) {
        for (int32_t k = 0; k >= -kMaxScalePower; --k) {
            if (const std::optional<TViewPlace> place = centred(k))
                return place;
        }
        return std::nullopt;
    }
    for (int32_t k = kMaxScalePower; k >= -kMaxScalePower; --k) {
        const std::optional<TViewPlace> place = centred(k);
        const double s = ScaleOfPower(k);
        if (place && Within(box.MinX, box.MaxX, s, place->OriginX, width, 1)
            && Within(box.MinY, box.MaxY, s, place->OriginY, height, -1))
            return place;
    }
    return centred(-kMaxScalePower);
}
