#include "graph_processor.h"

#include "errors.h"
#include "parallel_runs.h"
#include "point_reader.h"
#include "raster.h"
#include "screen_rounding.h"
#include "view_grid.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Projects points begin .. end - 1, x before y; false at the first coordinate that does not
// round, which is left as it was, with everything after it. Runs on the threads, so it
// reports rather than throws.
bool ProjectRun(const TRealPoint *src, TScreenPoint *dst, std::size_t begin, std::size_t end,
    const TScreenMapping &map)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (!map.ScreenX(src[i].X, dst[i].X) || !map.ScreenY(src[i].Y, dst[i].Y)) [[unlikely]]
            return false;
    }
    return true;
}

// The figure's polyline.
bool Polyline(
    QImage &surface, const TScreenPix &points, uint32_t rgb, const std::atomic<bool> *stop)
{
    return DrawPolyline(surface, points.data(), points.size(), rgb, stop);
}

// The same polyline, walked already into parts.
bool Painted(QImage &surface, const TPolylineParts &parts, uint32_t rgb)
{
    parts.PaintInto(surface, rgb);
    return true;
}

// The projection step of a draw whose screen points are already made: projected is whether
// every coordinate rounded, and false fails as Project would.
auto failsUnless(bool projected)
{
    return [projected] {
        if (!projected)
            throw EInvalidOp();
    };
}

// ProjectRun with the run's segments walked into part r of parts as the points are projected
// (TPolylineParts::WalkAsMade); at the first coordinate that does not round, ProjectRun takes
// over from that point and nothing more is walked. cut is set, and the run ends, when a walk
// finds stop set.
bool ProjectDrawRun(const TRealPoint *src, TScreenPoint *dst, std::size_t begin, std::size_t end,
    const TScreenMapping &map, TPolylineParts &parts, unsigned r, const std::atomic<bool> *stop,
    bool &cut)
{
    const std::size_t made = parts.WalkAsMade(r, dst, begin, end, stop, cut,
        [&](std::size_t i, TScreenPoint &at) { return map.ToScreen(src[i].X, src[i].Y, at); });
    return made == end || cut || ProjectRun(src, dst, made, end, map);
}

// Parts for drawing n points into surface on threads, one run of them each; none when n is too
// short to share out or the marks cannot be had, and the polyline is then drawn after the
// points are made.
std::optional<TPolylineParts> PartsFor(const QImage &surface, std::size_t n)
{
    std::optional<TPolylineParts> parts;
    const unsigned runs = ThreadsFor(n, kParallelFrom);
    if (runs < 2 || surface.width() <= 0 || surface.height() <= 0)
        return parts;
    try {
        parts.emplace(surface.width(), surface.height(), runs);
    } catch (const std::bad_alloc &) { }
    return parts;
}

} // namespace

void TCustomGraphProgesor::AssignPoints(const TRealPix &points)
{
    // The figure is shared, not copied; the screen points are only sized, since every draw
    // projects afresh before it reads them. A new array is had before anything is replaced, so
    // that a refused allocation leaves the figure as it was.
    const std::size_t n = points.size();
    if (ScreenPoints.capacity() < n) {
        TScreenPix fresh(n);
        ScreenPoints.swap(fresh);
    } else {
        ScreenPoints.resize(n);
    }
    Points = points;
    Count = static_cast<int32_t>(n);
}

TShownFigure TCustomGraphProgesor::TakeShown() noexcept
{
    TShownFigure figure { std::move(Points), std::move(ScreenPoints), Projected };
    Points = TRealPix();
    ScreenPoints = TScreenPix();
    Projected = {};
    Count = 0;
    return figure;
}

void TCustomGraphProgesor::Show(TShownFigure figure) noexcept
{
    Points = std::move(figure.Points);
    ScreenPoints = std::move(figure.Screen);
    Projected = figure.Projected;
    Count = static_cast<int32_t>(Points.size());
}

TScreenMapping TCustomGraphProgesor::Mapping() const
{
    return { OriginX, OriginY, ScaleOfPower(ScalePower) };
}

void TCustomGraphProgesor::Project()
{
    Project(nullptr, nullptr);
}

namespace {

std::atomic<std::uint64_t> gProjections { 0 };

} // namespace

std::uint64_t TCustomGraphProgesor::Projections() noexcept
{
    return gProjections.load(std::memory_order_relaxed);
}

void TCustomGraphProgesor::StampProjection()
{
    Projected = { Points.Stamp(), ScreenPoints.data(), ScreenPoints.size(), OriginX, OriginY,
        ScalePower };
}

bool TCustomGraphProgesor::ProjectionStands() const
{
    const TProjectionStamp &p = Projected;
    return Points.HasStamp(p.Figure) && p.Screen == ScreenPoints.data()
        && p.Size == ScreenPoints.size() && p.Size == Points.size()
        && static_cast<std::size_t>(std::max(Count, 0)) == p.Size && p.OriginX == OriginX
        && p.OriginY == OriginY && p.ScalePower == ScalePower;
}

bool TCustomGraphProgesor::Project(TPolylineParts *parts, const std::atomic<bool> *stop)
{
    Projected = {};
    gProjections.fetch_add(1, std::memory_order_relaxed);
    const TRealPoint *src = std::as_const(Points).data();
    TScreenPoint *dst = ScreenPoints.data();
    const TScreenMapping map = Mapping();
    const auto n = std::min(
        { static_cast<std::size_t>(std::max(Count, 0)), Points.size(), ScreenPoints.size() });
    // Each run stops at its own first coordinate that does not round, so every point before
    // the figure's first such coordinate is projected, as in one loop.
    std::array<bool, kMaxThreads> failed {};
    std::array<bool, kMaxThreads> cuts {};
    const unsigned runs = parts ? parts->Count() : ThreadsFor(n, kParallelFrom);
    ForEachRun(n, runs, [&](unsigned k, std::size_t begin, std::size_t end) {
        failed[k] = parts ? !ProjectDrawRun(src, dst, begin, end, map, *parts, k, stop, cuts[k])
                          : !ProjectRun(src, dst, begin, end, map);
    });
    const bool cut = std::find(cuts.begin(), cuts.end(), true) != cuts.end();
    if (std::find(failed.begin(), failed.end(), true) != failed.end())
        throw EInvalidOp();
    if (cut)
        return false;
    if (n == ScreenPoints.size() && n == Points.size())
        StampProjection();
    return !parts || parts->WalkJoins(dst, n, stop);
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
    Draw(surface, clear, nullptr);
}

bool T2DGraphProgesor::Draw(QImage &surface, bool clear, const std::atomic<bool> *stop)
{
    const auto n = std::min(
        { static_cast<std::size_t>(std::max(Count, 0)), Points.size(), ScreenPoints.size() });
    // Screen points that hold the projection already are walked as they stand.
    if (ProjectionStands())
        return DrawFigure(
            surface, clear, stop, [] {},
            [&] { return Polyline(surface, ScreenPoints, Colours.Figure, stop); });
    // The polyline runs over every screen point, so only a projection of all of them can be
    // walked as it goes.
    std::optional<TPolylineParts> parts;
    if (n == ScreenPoints.size())
        parts = PartsFor(surface, n);
    if (!parts)
        return DrawFigure(
            surface, clear, stop, [this] { Project(); },
            [&] { return Polyline(surface, ScreenPoints, Colours.Figure, stop); });
    bool cut = false;
    const auto project = [&] { cut = !Project(&*parts, stop); };
    return DrawFigure(surface, clear, stop, project,
        [&] { return !cut && Painted(surface, *parts, Colours.Figure); });
}

bool T2DGraphProgesor::DrawProjected(
    QImage &surface, bool clear, bool projected, const std::atomic<bool> *stop)
{
    return DrawFigure(surface, clear, stop, failsUnless(projected),
        [&] { return Polyline(surface, ScreenPoints, Colours.Figure, stop); });
}

bool T2DGraphProgesor::ApplyMatrixAndDraw(const TRealPix &source, int32_t count, QImage &surface,
    bool clear, const std::atomic<bool> *stop)
{
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), source.size());
    std::optional<TPolylineParts> parts = PartsFor(surface, n);
    if (!parts) {
        const bool projected = ApplyMatrixFrom(source, count);
        return DrawProjected(surface, clear, projected, stop);
    }
    bool cut = false;
    const bool projected = ApplyMatrixFrom(source, count, &*parts, stop, cut);
    if (cut)
        return false;
    return DrawFigure(surface, clear, stop, failsUnless(projected),
        [&] { return Painted(surface, *parts, Colours.Figure); });
}

template <typename Projection, typename Polyline>
bool T2DGraphProgesor::DrawFigure(QImage &surface, bool clear, const std::atomic<bool> *stop,
    const Projection &project, const Polyline &polyline)
{
    // The clip rectangle is the whole image; the axes run to one past its far edge, whose
    // end pixel a segment leaves out, so they cover whole rows and columns.
    const int32_t right = surface.width();
    const int32_t bottom = surface.height();
    const TGridColours grid = GridColoursFor(Colours.Background, Colours.Figure);
    if (clear)
        surface.fill(QColor::fromRgb(Colours.Background));
    else
        EraseGrid(surface, grid, Colours.Background); // a grid drawn before, not the trail
    DrawGrid(surface, Mapping(), Grid, grid, Colours.Background);

    const uint32_t white = 0xFFFFFF;
    DrawSegment(surface, 0, OriginY, right, OriginY, white);
    DrawSegment(surface, OriginX, 0, OriginX, bottom, white);

    project();
    if (stop && stop->load(std::memory_order_relaxed))
        return false;
    return polyline();
}
