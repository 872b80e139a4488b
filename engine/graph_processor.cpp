#include "graph_processor.h"

#include "errors.h"
#include "parallel_runs.h"
#include "point_reader.h"
#include "raster.h"
#include "screen_rounding.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Projects points begin .. end - 1, x before y; false at the first coordinate that does not
// round, which is left as it was, with everything after it. Runs on the threads, so it
// reports rather than throws.
bool ProjectRun(const TRealPoint *src, TScreenPoint *dst, std::size_t begin, std::size_t end,
    int64_t ox, int64_t oy)
{
    for (std::size_t i = begin; i < end; ++i) {
        int32_t x, y;
        if (!RoundLow32(src[i].X, x)) [[unlikely]]
            return false;
        dst[i].X = Wrap(x + ox);
        if (!RoundLow32(src[i].Y, y)) [[unlikely]]
            return false;
        dst[i].Y = Wrap(oy - y);
    }
    return true;
}

uint32_t PaletteRgb(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role).rgb();
}

// The figure's polyline in the window's text colour.
bool Polyline(QImage &surface, const TScreenPix &points, const std::atomic<bool> *stop)
{
    return DrawPolyline(
        surface, points.data(), points.size(), PaletteRgb(QPalette::WindowText), stop);
}

// The same polyline, walked already into parts.
bool Painted(QImage &surface, const TPolylineParts &parts)
{
    parts.PaintInto(surface, PaletteRgb(QPalette::WindowText));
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
    int64_t ox, int64_t oy, TPolylineParts &parts, unsigned r, const std::atomic<bool> *stop,
    bool &cut)
{
    const std::size_t made
        = parts.WalkAsMade(r, dst, begin, end, stop, cut, [&](std::size_t i, TScreenPoint &at) {
              int32_t x, y;
              if (!RoundLow32(src[i].X, x) || !RoundLow32(src[i].Y, y)) [[unlikely]]
                  return false;
              at = { Wrap(x + ox), Wrap(oy - y) };
              return true;
          });
    return made == end || cut || ProjectRun(src, dst, made, end, ox, oy);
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

TRealPix FigureCopy(const TRealPix &points)
{
    const std::size_t n = points.size();
    TRealPix copy;
    copy.reserve(n);
    AdviseHugePages(copy.data(), n * sizeof(TRealPoint));
    copy.resize(n); // unwritten (TUnfilledAllocator) until the runs copy into it
    CopyInRuns(points.data(), n, copy.data());
    return copy;
}

void TCustomGraphProgesor::AssignPoints(const TRealPix &points)
{
    const std::size_t n = points.size();
    // Both arrays are had before either is taken, so that a refused allocation leaves the
    // figure as it was. Fresh ones are sized without being written (TUnfilledAllocator), on
    // huge pages as the load's are, so that their pages are first touched by the threads that
    // copy and zero them.
    const auto sized = [n](auto &fresh) {
        fresh.reserve(n);
        AdviseHugePages(fresh.data(), n * sizeof fresh[0]);
        fresh.resize(n);
    };
    const bool self = &points == &Points;
    const bool newPoints = !self && Points.capacity() < n;
    const bool newScreen = ScreenPoints.capacity() < n;
    TRealPix freshPoints;
    TScreenPix freshScreen;
    if (newPoints)
        sized(freshPoints);
    if (newScreen)
        sized(freshScreen);
    if (newPoints)
        Points.swap(freshPoints);
    else if (!self)
        Points.resize(n);
    if (!self)
        CopyInRuns(points.data(), n, Points.data());
    if (newScreen)
        ScreenPoints.swap(freshScreen);
    else
        ScreenPoints.resize(n);
    FillInRuns(ScreenPoints.data(), n, TScreenPoint {});
    Count = static_cast<int32_t>(n);
}

void TCustomGraphProgesor::Project()
{
    Project(nullptr, nullptr);
}

bool TCustomGraphProgesor::Project(TPolylineParts *parts, const std::atomic<bool> *stop)
{
    const TRealPoint *src = Points.data();
    TScreenPoint *dst = ScreenPoints.data();
    const int64_t ox = OriginX;
    const int64_t oy = OriginY;
    const auto n = std::min(
        { static_cast<std::size_t>(std::max(Count, 0)), Points.size(), ScreenPoints.size() });
    // Each run stops at its own first coordinate that does not round, so every point before
    // the figure's first such coordinate is projected, as in one loop.
    std::array<bool, kMaxThreads> failed {};
    std::array<bool, kMaxThreads> cuts {};
    const unsigned runs = parts ? parts->Count() : ThreadsFor(n, kParallelFrom);
    ForEachRun(n, runs, [&](unsigned k, std::size_t begin, std::size_t end) {
        failed[k] = parts ? !ProjectDrawRun(src, dst, begin, end, ox, oy, *parts, k, stop, cuts[k])
                          : !ProjectRun(src, dst, begin, end, ox, oy);
    });
    const bool cut = std::find(cuts.begin(), cuts.end(), true) != cuts.end();
    if (std::find(failed.begin(), failed.end(), true) != failed.end())
        throw EInvalidOp();
    return !cut && (!parts || parts->WalkJoins(dst, n, stop));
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
    // The polyline runs over every screen point, so only a projection of all of them can be
    // walked as it goes.
    std::optional<TPolylineParts> parts;
    if (n == ScreenPoints.size())
        parts = PartsFor(surface, n);
    if (!parts)
        return DrawFigure(
            surface, clear, stop, [this] { Project(); },
            [&] { return Polyline(surface, ScreenPoints, stop); });
    bool cut = false;
    const auto project = [&] { cut = !Project(&*parts, stop); };
    return DrawFigure(
        surface, clear, stop, project, [&] { return !cut && Painted(surface, *parts); });
}

bool T2DGraphProgesor::DrawProjected(
    QImage &surface, bool clear, bool projected, const std::atomic<bool> *stop)
{
    return DrawFigure(surface, clear, stop, failsUnless(projected),
        [&] { return Polyline(surface, ScreenPoints, stop); });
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
    return DrawFigure(
        surface, clear, stop, failsUnless(projected), [&] { return Painted(surface, *parts); });
}

template <typename Projection, typename Polyline>
bool T2DGraphProgesor::DrawFigure(QImage &surface, bool clear, const std::atomic<bool> *stop,
    const Projection &project, const Polyline &polyline)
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

    project();
    if (stop && stop->load(std::memory_order_relaxed))
        return false;
    return polyline();
}
