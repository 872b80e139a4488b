#include "graph_processor.h"

#include "errors.h"
#include "raster.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double kTwo63 = 9223372036854775808.0;

// Round half to even as a 64-bit integer, keeping the low 32 bits; NaN and magnitudes that do
// not round into 64 bits (2^63 itself does not, -2^63 does) throw.
inline int32_t RoundLow32(double v)
{
#if defined(__x86_64__)
    // cvtsd2si rounds by MXCSR (to nearest, ties to even) and gives INT64_MIN for anything
    // out of range, which only -2^63 itself legitimately produces.
    const int64_t r = _mm_cvtsd_si64(_mm_set_sd(v));
    if (r == INT64_MIN && v != -kTwo63) [[unlikely]]
        throw EInvalidOp();
#else
    const double n = std::nearbyint(v);
    if (!(n >= -kTwo63 && n < kTwo63))
        throw EInvalidOp();
    const auto r = static_cast<int64_t>(n);
#endif
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

// 32-bit sums and differences that wrap instead of overflowing.
inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

uint32_t PaletteRgb(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role).rgb();
}

} // namespace

void TCustomGraphProgesor::AssignPoints(const TRealPix &points)
{
    Points = points;
    ScreenPoints.assign(points.size(), TScreenPoint {});
    Count = static_cast<int32_t>(points.size());
}

void TCustomGraphProgesor::Project()
{
    const TRealPoint *src = Points.data();
    TScreenPoint *dst = ScreenPoints.data();
    const int64_t ox = OriginX;
    const int64_t oy = OriginY;
    const auto n = std::min(
        { static_cast<std::size_t>(std::max(Count, 0)), Points.size(), ScreenPoints.size() });
    for (std::size_t i = 0; i < n; ++i) {
        dst[i].X = Wrap(RoundLow32(src[i].X) + ox);
        dst[i].Y = Wrap(oy - RoundLow32(src[i].Y));
    }
}

T2DGraphProgesor::T2DGraphProgesor(int count)
{
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    Points.assign(n, TRealPoint {});
    ScreenPoints.assign(n, TScreenPoint {});
    Count = static_cast<int32_t>(n);
}

void T2DGraphProgesor::Draw(QImage &surface, bool clear)
{
    // The clip rectangle is the whole image; the axes run to one past its far edge, whose
    // end pixel a segment leaves out, so they cover whole rows and columns.
    const int32_t right = surface.width();
    const int32_t bottom = surface.height();
    if (clear)
        surface.fill(QColor::fromRgb(PaletteRgb(QPalette::Button)));

    const uint32_t white = 0xFFFFFF;
    DrawSegment(surface, 0, OriginY, right, OriginY, white);
    DrawSegment(surface, OriginX, 0, OriginX, bottom, white);

    Project();
    DrawPolyline(
        surface, ScreenPoints.data(), ScreenPoints.size(), PaletteRgb(QPalette::WindowText));
}
