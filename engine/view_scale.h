#pragma once

// The view's arithmetic: where the origin goes when the scale changes about a pixel, and the
// scale and origin that show a whole figure. Scales are 2^k pixels a world unit, k within
// kMaxScalePower of 0 (screen_rounding.h).

#include "figure_arrays.h"

#include <cstdint>
#include <optional>

struct TViewPlace
{
    int32_t Power = 0;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    friend bool operator==(const TViewPlace &, const TViewPlace &) = default;
};

// Whether an origin coordinate is one the view holds: the origin is 32 bits, and one that wrapped
// would show the world's points under the wrong coordinates.
bool HoldsOrigin(int64_t origin);

// The origin coordinate that keeps the world point at the centre of pixel `pixel` on that pixel
// when the scale goes from 2^k to 2^(k + steps): pixel + round((origin - pixel) * 2^steps), half
// to even. The point's new pixel is then pixel exactly, for x (x * s + origin) and y
// (origin - y * s) alike. None when that origin is one the view cannot hold.
std::optional<int32_t> ZoomedOrigin(int32_t origin, int32_t pixel, int32_t steps);

// The pixel at the middle of `length` pixels from 0, half to even.
int64_t MiddlePixel(int64_t length);

// The largest scale at which box fits a visible area of width x height pixels (from pixel 0)
// with kFitMargin pixels to spare on each side, its centre on the area's middle pixel, and whose
// origin the view holds. A figure of no points or of one point is shown at scale 1, the origin or
// the point in the middle. When the box fits at no scale (too large, or a coordinate that does
// not round even at the smallest scale) the smallest scale, centred where its centre rounds. A
// point or a centre so far off that no scale at or below those holds the origin: none.
inline constexpr int kFitMargin = 8;
std::optional<TViewPlace> FitView(const TFigureBox &box, int64_t width, int64_t height);
