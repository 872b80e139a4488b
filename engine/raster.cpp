#include "raster.h"

#include "parallel_runs.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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

// The steps themselves, from the state at the first visible one. The classic loop carries the
// error from step to step; its branch goes each way at a rate set by the slope, so on slanted
// segments it is mispredicted at nearly every step.
template <typename Pixel>
void paintByError(Pixel *px, ptrdiff_t at, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t n,
    int64_t e, int64_t twoAdb, int64_t twoDa, Pixel colour)
{
    for (; n > 0; --n) {
        px[at] = colour;
        at += majorStep;
        e += twoAdb;
        if (e >= 0) {
            e -= twoDa;
            at += minorStep;
        }
    }
}

// The same steps with no branch and nothing carried but sums: after j more steps the minor
// offset has grown by floor((r + j 2adb) / 2da), r = e + 2da in [0, 2da). The quotient is a
// multiplication by M = ceil(2^51 / 2da) and a shift, which is exact while every numerator N
// satisfies N 2da < 2^51 (the excess N (M 2da - 2^51) / 2^51 stays below N / 2^51 < 1 / 2da,
// less than any non-zero fraction of N / 2da) and N M < 2^64. With N < n 2da both hold for
// 2da < 2^19 and n <= 2^12; the division for M pays off from a few steps on.
constexpr int kQuotientShift = 51;
constexpr int64_t kByQuotientFrom = 8;
constexpr int64_t kByQuotientMaxDa = int64_t(1) << 18;
constexpr int64_t kByQuotientMaxSteps = int64_t(1) << 12;

template <typename Pixel>
void paintByQuotient(Pixel *px, ptrdiff_t at, ptrdiff_t majorStep, ptrdiff_t minorStep, int64_t n,
    int64_t r, int64_t twoAdb, int64_t twoDa, Pixel colour)
{
    const auto d = static_cast<uint64_t>(twoDa);
    const uint64_t M = ((uint64_t(1) << kQuotientShift) + d - 1) / d;
    auto num = static_cast<uint64_t>(r);
    const auto b = static_cast<uint64_t>(twoAdb);
    for (int64_t j = 0; j < n; ++j) {
        const auto q = static_cast<ptrdiff_t>((num * M) >> kQuotientShift);
        px[at + j * majorStep + q * minorStep] = colour;
        num += b;
    }
}

// The visible part of a segment's walk: n steps from the pixel at offset `at`, whose major and
// minor coordinates are a and b, with the error e at that first step.
struct Run
{
    bool xMajor, aUp, bUp;
    int64_t a, b;
    int64_t aEnd, bEnd; // the segment's end
    ptrdiff_t at, majorStep, minorStep;
    int64_t n, e, twoAdb, twoDa;
};

// False when no step of the segment falls inside a width x height canvas, or when
// passOver(x0, y0, x1, y1, major length) says its pixels need not be walked. Inlined into the
// segment loops: on short segments the call would cost as much as the walk.
template <typename PassOver>
[[gnu::always_inline]] inline bool clip(int64_t width, int64_t height, ptrdiff_t stride, int64_t x0,
    int64_t y0, int64_t x1, int64_t y1, Run &run, const PassOver &passOver)
{
    // Every pixel of the walk lies in the box of the two ends.
    if (std::max(x0, x1) < 0 || std::min(x0, x1) >= width || std::max(y0, y1) < 0
        || std::min(y0, y1) >= height)
        return false;

    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t da = xMajor ? adx : ady;
    const int64_t adb = xMajor ? ady : adx;
    if (da == 0 || passOver(x0, y0, x1, y1, da))
        return false;
    const int64_t a0 = xMajor ? x0 : y0;
    const int64_t b0 = xMajor ? y0 : x0;
    const bool aUp = (xMajor ? dx : dy) > 0;
    const bool bUp = (xMajor ? dy : dx) >= 0;
    const int64_t aLimit = xMajor ? width : height;
    const int64_t bLimit = xMajor ? height : width;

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
        return false;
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
        return false;

    // State at kFirst: m and the error e = (2 k adb + da) mod 2da - 2da, in [-2da, 0).
    run.twoDa = 2 * da;
    run.twoAdb = 2 * adb;
    int64_t m = 0;
    run.e = da - run.twoDa;
    if (kFirst > 0) {
        if (narrow)
            stateAt<int64_t>(kFirst, da, adb, m, run.e);
        else
            stateAt<Wide>(kFirst, da, adb, m, run.e);
    }
    run.xMajor = xMajor;
    run.aUp = aUp;
    run.bUp = bUp;
    run.a = aUp ? a0 + kFirst : a0 - kFirst;
    run.b = bUp ? b0 + m : b0 - m;
    run.aEnd = xMajor ? x1 : y1;
    run.bEnd = xMajor ? y1 : x1;
    const ptrdiff_t aStep = xMajor ? 1 : stride;
    const ptrdiff_t bStep = xMajor ? stride : 1;
    run.majorStep = aUp ? aStep : -aStep;
    run.minorStep = bUp ? bStep : -bStep;
    // Offsets rather than a moving pointer: one step past the last pixel may lie outside the
    // buffer, which an offset may and a pointer may not.
    run.at = static_cast<ptrdiff_t>(run.a * aStep + run.b * bStep);
    run.n = kLast - kFirst + 1;
    return true;
}

bool byQuotient(const Run &r)
{
    return r.n >= kByQuotientFrom && r.twoDa < 2 * kByQuotientMaxDa && r.n <= kByQuotientMaxSteps;
}

template <typename Pixel>
void paintRun(Pixel *px, const Run &r, Pixel colour)
{
    if (byQuotient(r))
        paintByQuotient(
            px, r.at, r.majorStep, r.minorStep, r.n, r.e + r.twoDa, r.twoAdb, r.twoDa, colour);
    else
        paintByError(px, r.at, r.majorStep, r.minorStep, r.n, r.e, r.twoAdb, r.twoDa, colour);
}

// For the image itself, which keeps no tiles: every visible segment is walked.
bool walkAll(int64_t, int64_t, int64_t, int64_t, int64_t)
{
    return false;
}

template <typename Pixel>
void walk(const Canvas<Pixel> &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Pixel colour)
{
    Run run;
    if (clip(c.width, c.height, c.stride, x0, y0, x1, y1, run, walkAll))
        paintRun(c.pixels, run, colour);
}

// Square tiles over a thread's private marks, each known full once every pixel in it is
// marked. Painting a full tile changes nothing, so a long segment over a canvas that is
// already mostly marked looks at the tiles it crosses instead of walking its pixels. The marks
// are never taken back, so a tile once full stays full, and each look at a tile goes on from
// the first row the last one found unmarked. Steps are left out only where every pixel they
// could paint is marked already, so the marks are exactly those of walking every segment.
constexpr int kTileShift = 4;
constexpr int64_t kTile = int64_t(1) << kTileShift;
// Fullness is found, and boxes are looked up, in finer cells: most segments that reach near an
// unfilled edge then still find their box full.
constexpr int kCellShift = 3;
constexpr int64_t kCell = int64_t(1) << kCellShift;

class Tiles
{
public:
    Tiles(const uint8_t *marks, int64_t width, int64_t height)
        : marks(marks)
        , width(width)
        , height(height)
        , across((width + kTile - 1) >> kTileShift)
        , down((height + kTile - 1) >> kTileShift)
        , full(static_cast<std::size_t>(across * down), 0)
        , cellsAcross((width + kCell - 1) >> kCellShift)
        , cellsDown((height + kCell - 1) >> kCellShift)
        , cellFull(static_cast<std::size_t>(cellsAcross * cellsDown), 0)
        , openRow(cellFull.size(), 0)
        , openAbove(static_cast<std::size_t>((cellsAcross + 1) * (cellsDown + 1)), 0)
    {
        countOpen();
    }

    // Looks again at the cells not yet full; true when all are, the whole canvas marked. A
    // look that finds few cells newly full makes the next ones wait about twice as long, up to
    // kMaxRest calls, and one that finds many half as long: a figure that fills few cells, or
    // fills them slowly, does not pay for scanning them over and over.
    bool refresh()
    {
        if (rest > 0) {
            --rest;
            return false;
        }
        const std::size_t before = fullCells;
        std::size_t t = 0;
        for (int64_t top = 0; top < height; top += kCell) {
            const int64_t rows = std::min(kCell, height - top);
            for (int64_t left = 0; left < width; left += kCell, ++t) {
                if (cellFull[t])
                    continue;
                const auto columns = static_cast<std::size_t>(std::min(kCell, width - left));
                while (openRow[t] < rows
                    && !std::memchr(marks + (top + openRow[t]) * width + left, 0, columns))
                    ++openRow[t];
                if (openRow[t] == rows) {
                    cellFull[t] = 1;
                    ++fullCells;
                }
            }
        }
        if (fullCells != before) {
            countOpen();
            fullTiles();
        }
        // Worth looking again soon only while a good share of the open cells fill.
        if (16 * (fullCells - before) >= cellFull.size() - before)
            restAfterLook /= 2;
        else
            restAfterLook = std::min(2 * restAfterLook + 1, kMaxRest);
        rest = restAfterLook;
        return fullCells == cellFull.size();
    }

    // For the clip: a segment long enough for a look at its cells to pay, whose ends' box lies
    // in full cells, is passed over before the rest of its clip is worked out. Segments longer
    // than the quotient walk takes mostly come from far off, their box over most of the canvas,
    // so they are not looked at.
    auto passOver() const
    {
        return [this](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t da) {
            return da >= kByTilesFrom && da < kByQuotientMaxDa && fullUnder(x0, y0, x1, y1);
        };
    }

    // Whether every cell the box of two points shares with the canvas is full.
    bool fullUnder(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
    {
        const int64_t left = std::max<int64_t>(std::min(x0, x1), 0) >> kCellShift;
        const int64_t top = std::max<int64_t>(std::min(y0, y1), 0) >> kCellShift;
        const int64_t right = (std::min(std::max(x0, x1), width - 1) >> kCellShift) + 1;
        const int64_t bottom = (std::min(std::max(y0, y1), height - 1) >> kCellShift) + 1;
        if (left >= right || top >= bottom)
            return true;
        const int64_t row = cellsAcross + 1;
        return openAbove[bottom * row + right] - openAbove[top * row + right]
            - openAbove[bottom * row + left] + openAbove[top * row + left]
            == 0;
    }

    // The steps of a run, leaving out those whose tiles are full. Chunks of steps keep to one
    // column of tiles along the major axis, and a chunk's minor offset moves by less than a
    // tile, so the tiles under its first and last steps are all it can touch. Both coordinates
    // are flipped (~) when they run down, so that they count up from the run's start and the
    // loop has no branch but the one on the tiles.
    void paint(uint8_t *px, const Run &r) const
    {
        if (r.n < kByTilesFrom || !byQuotient(r)) {
            paintRun(px, r, uint8_t(1));
            return;
        }
        // The run keeps to the box of its first pixel and the segment's end.
        if (r.xMajor ? fullUnder(r.a, r.b, r.aEnd, r.bEnd) : fullUnder(r.b, r.a, r.bEnd, r.aEnd))
            return;
        const auto d = static_cast<uint64_t>(r.twoDa);
        const uint64_t M = ((uint64_t(1) << kQuotientShift) + d - 1) / d;
        const auto first = static_cast<uint64_t>(r.e + r.twoDa);
        const auto b = static_cast<uint64_t>(r.twoAdb);
        const ptrdiff_t majorTile = r.xMajor ? 1 : across;
        const ptrdiff_t minorTile = r.xMajor ? across : 1;
        const int64_t aFlip = r.aUp ? 0 : -1;
        const int64_t bFlip = r.bUp ? 0 : -1;
        const int64_t a0 = r.a ^ aFlip;
        const int64_t b0 = r.b ^ bFlip;
        const auto tileOf = [&](int64_t j) {
            const auto m = static_cast<int64_t>(((first + uint64_t(j) * b) * M) >> kQuotientShift);
            return (((a0 + j) ^ aFlip) >> kTileShift) * majorTile
                + (((b0 + m) ^ bFlip) >> kTileShift) * minorTile;
        };
        for (int64_t j = 0, len = kTile - (a0 & (kTile - 1)); j < r.n; j += len, len = kTile) {
            const int64_t end = std::min(j + len, r.n);
            if (!(full[tileOf(j)] & full[tileOf(end - 1)]))
                paintByQuotient(px, r.at + j * r.majorStep, r.majorStep, r.minorStep, end - j,
                    static_cast<int64_t>(first + uint64_t(j) * b), r.twoAdb, r.twoDa, uint8_t(1));
        }
    }

private:
    // Shorter runs are walked whole: a look at their tiles would cost about as much.
    static constexpr int64_t kByTilesFrom = 2 * kTile;
    static constexpr int kMaxRest = 255;

    // openAbove[y (cellsAcross + 1) + x]: how many cells above row y and left of column x are
    // not full, so that any box of cells is counted by four look-ups.
    void countOpen()
    {
        const int64_t row = cellsAcross + 1;
        for (int64_t y = 0; y < cellsDown; ++y)
            for (int64_t x = 0; x < cellsAcross; ++x)
                openAbove[(y + 1) * row + x + 1] = openAbove[y * row + x + 1]
                    + openAbove[(y + 1) * row + x] - openAbove[y * row + x]
                    + (cellFull[y * cellsAcross + x] ? 0 : 1);
    }

    // A tile is full when its cells are.
    void fullTiles()
    {
        constexpr int64_t k = kTile / kCell;
        const int64_t row = cellsAcross + 1;
        for (int64_t y = 0; y < down; ++y)
            for (int64_t x = 0; x < across; ++x) {
                const int64_t top = y * k, left = x * k;
                const int64_t bottom = std::min(top + k, cellsDown);
                const int64_t right = std::min(left + k, cellsAcross);
                full[y * across + x] = openAbove[bottom * row + right]
                        - openAbove[top * row + right] - openAbove[bottom * row + left]
                        + openAbove[top * row + left]
                    == 0;
            }
    }

    const uint8_t *marks;
    int64_t width;
    int64_t height;
    int64_t across;
    int64_t down;
    std::vector<uint8_t> full;
    int64_t cellsAcross;
    int64_t cellsDown;
    std::vector<uint8_t> cellFull;
    std::vector<int64_t> openRow; // rows of the cell above it are all marked
    std::vector<int64_t> openAbove;
    std::size_t fullCells = 0;
    int rest = 0;
    int restAfterLook = 0;
};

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

// One part's marks and the tiles over them; full once a look has found every pixel marked,
// after which its walks have nothing left to do.
struct TPolylineParts::TPart
{
    TPart(int64_t width, int64_t height)
        : marks(static_cast<std::size_t>(width * height), 0)
        , tiles(marks.data(), width, height)
    { }

    std::vector<uint8_t> marks;
    Tiles tiles;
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
    // By value: the marks are bytes, which may alias anything reached through a reference,
    // so the sizes would be loaded again after every segment.
    const int64_t width = Width;
    const int64_t height = Height;
    const auto segment = [own, width, height, points, &tiles](std::size_t i) {
        const int64_t x0 = points[i].X, y0 = points[i].Y;
        const int64_t x1 = points[i + 1].X, y1 = points[i + 1].Y;
        Run run;
        if (clip(width, height, width, x0, y0, x1, y1, run, tiles.passOver()))
            tiles.paint(own, run);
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
// are then painted into the image. False, with the image untouched, when the polyline is too
// short to share out (ThreadsFor), the marks cannot be had or a thread cannot be started. A
// stop found by any thread leaves the image untouched too, and says so in `whole`.
bool drawInParts(QImage &image, const Canvas<uint32_t> &c, const TScreenPoint *points,
    std::size_t count, uint32_t rgb, const std::atomic<bool> *stop, bool &whole)
{
    // Each part costs marks of its own and their merge, so it takes whole kParallelFrom points.
    const unsigned parts = ThreadsFor(count, kParallelFrom);
    if (parts < 2)
        return false;
    std::optional<TPolylineParts> marks;
    try {
        marks.emplace(c.width, c.height, parts);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const std::size_t segments = count - 1;
    std::atomic<bool> cut { false };
    const bool drawn = RunEach(parts, [&](unsigned k) {
        if (!marks->Walk(k, points, segments * k / parts, segments * (k + 1) / parts, stop))
            cut.store(true, std::memory_order_relaxed);
    });
    if (!drawn)
        return false;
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
