#pragma once

#include "raster_walk.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace raster_internal {

// Bit planes over a thread's private marks, one bit a pixel, laid along the rows, the columns
// and both diagonals, so that the pixels of a straight run along any of them are 64 to a word.
// A segment along one of these four directions that lies over ink already there then costs a
// look at the words under it, not a walk of its pixels, and only the pixels it adds are
// marked. A bit is set only with its pixel's mark; a mark made another way (a slanted segment,
// or a run along another plane) may be missing from a plane, which only makes a later run over
// it mark that pixel again, so the marks are exactly those of walking every segment.
class LinePlanes
{
public:
    LinePlanes(int64_t width, int64_t height)
        : width(width)
        , height(height)
        , rows { 0, (width + 63) >> 6 }
        , columns { rows.at + height * rows.words, (height + 63) >> 6 }
        , diagonals { columns.at + width * columns.words, rows.words }
        , antidiagonals { diagonals.at + (width + height - 1) * rows.words, rows.words }
        , size(static_cast<std::size_t>(antidiagonals.at + (width + height - 1) * rows.words))
    { }

    // Paints a run along a row, a column or a diagonal and returns true; false, with nothing
    // done, for a slanted run or one too short for the planes to pay, which the caller walks.
    // The planes are had at the first run they take, so that a figure with none costs nothing
    // for them; false too, for every run, when they cannot be had.
    [[gnu::always_inline]] bool paint(uint8_t *px, const Run &r)
    {
        if (r.n < kByPlanesFrom || (r.twoAdb != 0 && r.twoAdb != r.twoDa) || !had())
            return false;
        const int64_t lo = r.aUp ? r.a : r.a - (r.n - 1);
        const int64_t hi = r.aUp ? r.a + (r.n - 1) : r.a;
        if (r.twoAdb == 0) {
            // Along the row or the column b: the major coordinate is the position.
            if (r.xMajor)
                along(rows, r.b, lo, hi, px, r.b * width, 1);
            else
                along(columns, r.b, lo, hi, px, r.b, width);
            return true;
        }
        // A diagonal is x-major, a = x and b = y; its position along the plane is x.
        const int64_t x = r.a, y = r.b;
        if (r.aUp == r.bUp) {
            // x - y is fixed: the pixel at position p is (p, p - line + height - 1).
            const int64_t line = x - y + height - 1;
            along(diagonals, line, lo, hi, px, (height - 1 - line) * width, width + 1);
        } else {
            // x + y is fixed: the pixel at position p is (p, line - p).
            const int64_t line = x + y;
            along(antidiagonals, line, lo, hi, px, line * width, 1 - width);
        }
        return true;
    }

private:
    static constexpr int64_t kByPlanesFrom = 16;

    // Where a plane's lines start in the block, and the words of each.
    struct Plane
    {
        int64_t at;
        int64_t words;
    };

    // Called on a part's own thread, so it must not throw.
    bool had()
    {
        if (bits)
            return true;
        if (!refused)
            bits.reset(new (std::nothrow) uint64_t[size]());
        refused = !bits;
        return !refused;
    }

    // Positions lo .. hi of the line, whose pixel at position p is px[origin + p * step]:
    // marks those whose bit is clear, and sets their bits.
    void along(const Plane &plane, int64_t line, int64_t lo, int64_t hi, uint8_t *px,
        ptrdiff_t origin, ptrdiff_t step)
    {
        uint64_t *const words = bits.get() + plane.at + line * plane.words;
        const int64_t last = hi >> 6;
        for (int64_t i = lo >> 6; i <= last; ++i) {
            const int64_t from = i == lo >> 6 ? lo & 63 : 0;
            const int64_t to = i == last ? hi & 63 : 63;
            const uint64_t mask = (~uint64_t(0) >> (63 - (to - from))) << from;
            uint64_t fresh = mask & ~words[i];
            if (!fresh)
                continue;
            words[i] |= fresh;
            const ptrdiff_t at = origin + (i << 6) * step;
            do {
                px[at + std::countr_zero(fresh) * step] = 1;
                fresh &= fresh - 1;
            } while (fresh);
        }
    }

    int64_t width;
    int64_t height;
    // Rows: a line a row, its position x. Columns: a line a column, its position y. Diagonals
    // and antidiagonals: a line for each x - y and each x + y, its position x.
    Plane rows;
    Plane columns;
    Plane diagonals;
    Plane antidiagonals;
    std::size_t size;
    std::unique_ptr<uint64_t[]> bits;
    bool refused = false;
};

} // namespace raster_internal
