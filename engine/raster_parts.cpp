#include "raster.h"

#include "parallel_runs.h"
#include "raster_lines.h"
#include "raster_repeats.h"
#include "raster_tiles.h"
#include "raster_walk.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

using raster_internal::Canvas;
using raster_internal::canvasOf;
using raster_internal::clip;
using raster_internal::LinePlanes;
using raster_internal::opaque;
using raster_internal::Run;
using raster_internal::Tiles;
using raster_internal::walk;
using raster_internal::WalkedSegments;

namespace {

// How many segments are walked between two looks at the stop request.
constexpr std::size_t kStopCheckEvery = std::size_t(1) << 16;

bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// How many segments are walked between two looks at a thread's tiles.
constexpr std::size_t kLookEvery = std::size_t(1) << 12;
static_assert(kStopCheckEvery % kLookEvery == 0);

// Whether point i + 1 is point i, compared as one word.
inline bool sameAsNext(const TScreenPoint *points, std::size_t i)
{
    static_assert(sizeof(TScreenPoint) == sizeof(uint64_t));
    uint64_t a, b;
    std::memcpy(&a, points + i, sizeof a);
    std::memcpy(&b, points + i + 1, sizeof b);
    return a == b;
}

// Segments first .. last - 1 of points through segment(i), segment i running from point i to
// point i + 1; false when stop was found set before the last of them. Every kLookEvery segments,
// finished() may end the walk early, as drawn whole, when the rest can change nothing. A
// zero-length segment paints nothing, and a dense figure is mostly points that round to the
// pixel before them, so those are passed over without the walk.
template <typename Segment, typename Finished>
bool walkSegments(const TScreenPoint *points, std::size_t first, std::size_t last,
    const std::atomic<bool> *stop, Segment &&segment, Finished &&finished)
{
    for (std::size_t i = first; i < last;) {
        if ((i - first) % kStopCheckEvery == 0 && stopped(stop))
            return false;
        if (finished())
            return true;
        const std::size_t blockEnd = last - i > kLookEvery ? i + kLookEvery : last;
        for (; i < blockEnd; ++i)
            if (!sameAsNext(points, i))
                segment(i);
    }
    return true;
}

} // namespace

// One part's marks, the tiles and the line planes over them, and the long segments it walked
// last; full once a look has found every pixel marked, after which its walks have nothing left
// to do.
struct TPolylineParts::TPart
{
    TPart(int64_t width, int64_t height)
        : marks(static_cast<std::size_t>(width * height), 0)
        , tiles(marks.data(), width, height)
        , lines(width, height)
    { }

    std::vector<uint8_t> marks;
    Tiles tiles;
    LinePlanes lines;
    WalkedSegments walked;
    bool full = false;
};

TPolylineParts::TPolylineParts(int64_t width, int64_t height, unsigned parts)
    : Width(width)
    , Height(height)
{
    Parts.reserve(parts);
    for (unsigned k = 0; k < parts; ++k)
        Parts.push_back(std::make_unique<TPart>(width, height));
}

TPolylineParts::~TPolylineParts() = default;
TPolylineParts::TPolylineParts(TPolylineParts &&) noexcept = default;
TPolylineParts &TPolylineParts::operator=(TPolylineParts &&) noexcept = default;

bool TPolylineParts::Walk(unsigned k, const TScreenPoint *points, std::size_t first,
    std::size_t last, const std::atomic<bool> *stop)
{
    TPart &part = *Parts[k];
    if (part.full)
        return true;
    uint8_t *const own = part.marks.data();
    Tiles &tiles = part.tiles;
    LinePlanes &lines = part.lines;
    // By value: the marks are bytes, which may alias anything reached through a reference,
    // so the sizes would be loaded again after every segment.
    const int64_t width = Width;
    const int64_t height = Height;
    const auto overFull = tiles.passOver();
    WalkedSegments &walked = part.walked;
    const auto passOver
        = [&overFull, &walked](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t da) {
              return overFull(x0, y0, x1, y1, da)
                  || (da >= WalkedSegments::kFrom && da < raster_internal::kByQuotientMaxDa
                      && walked.again(x0, y0, x1, y1));
          };
    const auto segment = [own, width, height, points, &tiles, &lines, &passOver](std::size_t i) {
        const int64_t x0 = points[i].X, y0 = points[i].Y;
        const int64_t x1 = points[i + 1].X, y1 = points[i + 1].Y;
        Run run;
        if (clip(width, height, width, x0, y0, x1, y1, run, passOver))
            tiles.paint(own, run, [&] { return lines.paint(own, run); });
    };
    return walkSegments(points, first, last, stop, segment, [&] {
        part.full = part.full || tiles.refresh();
        return part.full;
    });
}

bool TPolylineParts::WalkJoins(
    const TScreenPoint *points, std::size_t n, const std::atomic<bool> *stop)
{
    const unsigned runs = Count();
    for (unsigned r = 1; r < runs; ++r) {
        const std::size_t start = RunStart(n, runs, r);
        if (start > 0 && start < n && !Walk(0, points, start - 1, start, stop))
            return false;
    }
    return true;
}

void TPolylineParts::PaintInto(QImage &image, uint32_t rgb) const
{
    Canvas<uint32_t> c;
    if (!canvasOf(image, c) || c.width != Width || c.height != Height)
        return;
    const uint32_t colour = opaque(rgb);
    for (int64_t y = 0; y < c.height; ++y) {
        uint32_t *const row = c.pixels + y * c.stride;
        const std::size_t at = static_cast<std::size_t>(y * c.width);
        for (int64_t x = 0; x < c.width; ++x) {
            uint8_t any = 0;
            for (const std::unique_ptr<TPart> &part : Parts)
                any |= part->marks[at + static_cast<std::size_t>(x)];
            if (any)
                row[x] = colour;
        }
    }
}

namespace {

// Each thread walks its own share of the segments into marks of its own (TPolylineParts), which
// are then painted into the image; a machine with one CPU walks one part, for the marks' tiles
// and planes. False, with the image untouched, when the polyline is too short to pay for the
// marks (kParallelFrom) or the marks cannot be had. A stop found by any thread leaves the image
// untouched too, and says so in `whole`.
bool drawInParts(QImage &image, const Canvas<uint32_t> &c, const TScreenPoint *points,
    std::size_t count, uint32_t rgb, const std::atomic<bool> *stop, bool &whole)
{
    if (count < kParallelFrom)
        return false;
    // Each part costs marks of its own and their merge, so it takes whole kParallelFrom points.
    const unsigned parts = ThreadsFor(count, kParallelFrom);
    std::optional<TPolylineParts> marks;
    try {
        marks.emplace(c.width, c.height, parts);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const std::size_t segments = count - 1;
    std::atomic<bool> cut { false };
    // A part whose thread cannot be started is walked on this one.
    ForEachRun(segments, parts, [&](unsigned k, std::size_t first, std::size_t last) {
        if (!marks->Walk(k, points, first, last, stop))
            cut.store(true, std::memory_order_relaxed);
    });
    whole = !cut.load(std::memory_order_relaxed);
    if (whole)
        marks->PaintInto(image, rgb);
    return true;
}

} // namespace

bool DrawPolyline(QImage &image, const TScreenPoint *points, std::size_t count, uint32_t rgb,
    const std::atomic<bool> *stop)
{
    Canvas<uint32_t> c;
    if (count < 2 || !canvasOf(image, c))
        return true;
    bool whole = true;
    if (drawInParts(image, c, points, count, rgb, stop, whole))
        return whole;
    const uint32_t colour = opaque(rgb);
    return walkSegments(
        points, 0, count - 1, stop,
        [&](std::size_t i) {
            walk(c, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, colour);
        },
        [] { return false; });
}
