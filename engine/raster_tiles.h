#pragma once

#include "raster_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster_internal {

// Square tiles over a thread's private marks, each known full once every pixel in it is
// marked. Painting a full tile changes nothing, so a long segment over a canvas that is
// already mostly marked looks at the tiles it crosses instead of walking its pixels. The marks
// are never taken back, so a tile once full stays full, and each look at a tile goes on from
// the first row the last one found unmarked. Steps are left out only where every pixel they
// could paint is marked already, so the marks are exactly those of walking every segment.
inline constexpr int kTileShift = 4;
inline constexpr int64_t kTile = int64_t(1) << kTileShift;
// Fullness is found, and boxes are looked up, in finer cells: most segments that reach near an
// unfilled edge then still find their box full.
inline constexpr int kCellShift = 3;
inline constexpr int64_t kCell = int64_t(1) << kCellShift;

class Tiles
{
public:
    Tiles(const uint8_t *marks, int64_t width, int64_t height);

    // Looks again at the cells not yet full; true when all are, the whole canvas marked. A
    // look that finds few cells newly full makes the next ones wait about twice as long, up to
    // kMaxRest calls, and one that finds many half as long: a figure that fills few cells, or
    // fills them slowly, does not pay for scanning them over and over.
    bool refresh();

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
    // loop has no branch but the one on the tiles. Inlined into the part's segment loop, as
    // the clip is.
    //
    // Where the run's tiles are not all full, straight() is asked first to paint it some other
    // way, and the run is walked only when it says it did not.
    template <typename Straight>
    [[gnu::always_inline]] void paint(uint8_t *px, const Run &r, Straight &&straight) const
    {
        if (r.n < kByTilesFrom || !byQuotient(r)) {
            if (!straight())
                paintRun(px, r, uint8_t(1));
            return;
        }
        // The run keeps to the box of its first pixel and the segment's end.
        if (r.xMajor ? fullUnder(r.a, r.b, r.aEnd, r.bEnd) : fullUnder(r.b, r.a, r.bEnd, r.aEnd))
            return;
        if (straight())
            return;
        const uint64_t M = QuotientMultiplier(r.twoDa);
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
                    static_cast<int64_t>(first + uint64_t(j) * b), r.twoAdb, M, uint8_t(1));
        }
    }

private:
    // Shorter runs are walked whole: a look at their tiles would cost about as much.
    static constexpr int64_t kByTilesFrom = 2 * kTile;
    static constexpr int kMaxRest = 255;

    // openAbove[y (cellsAcross + 1) + x]: how many cells above row y and left of column x are
    // not full, so that any box of cells is counted by four look-ups.
    void countOpen();

    // A tile is full when its cells are.
    void fullTiles();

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

} // namespace raster_internal
