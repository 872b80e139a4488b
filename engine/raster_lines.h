#pragma once

#include "raster_walk.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace raster_internal {

// Bit planes over a thread's private marks, one bit a pixel, laid along the rows, the columns
// and both diagonals, so that the pixels of a straight run along any of them are 64 to a word.
// A segment along one of these four directions, or close to one so that its pixels come in long
// straight pieces, that lies over ink already there then costs a look at the words under it,
// not a walk of its pixels, and only the pixels it adds are marked. A bit is set only with its
// pixel's mark; a mark made another way (a slanted segment, or a run along another plane) may be
// missing from a plane, which only makes a later run over it mark that pixel again, so the marks
// are exactly those of walking every segment.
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

    // Paints a run whose steps go mostly along a row or a column, or mostly along a diagonal,
    // as the straight pieces it is made of, and returns true; false, with nothing done, for a
    // run too short for the planes to pay or too slanted for its pieces to be long, which the
    // caller walks. The planes are had at the first run they take, so that a figure with none
    // costs nothing for them; false too, for every run, when they cannot be had.
    [[gnu::always_inline]] bool paint(uint8_t *px, const Run &r)
    {
        // After j steps the minor offset is floor((first + j B) / D), each step adding 0 or 1.
        // Those adding 0 come in runs along the major axis, broken by about j B / D steps
        // adding 1; those adding 1 in runs along a diagonal, broken by about j C / D steps
        // adding 0. Pieces of kPieceFrom steps or more, on average, pay for a look at each.
        const int64_t B = r.twoAdb, D = r.twoDa, C = D - B;
        const bool axial = kPieceFrom * B <= D;
        const bool diagonal = kPieceFrom * C <= D;
        if (r.n < kByPlanesFrom || !(axial || diagonal) || !had())
            return false;
        const int64_t first = r.e + r.twoDa;
        // The pieces of the rounding by the one kind of step: of q(j) = floor((start + j
        // step) / D) fixed, for 0 <= start < D and 0 < step < D, so that q grows by 1 from
        // piece to piece. The products stay below 2^63 for the quotient walk's segments.
        const auto pieces = [&](int64_t start, int64_t step, auto &&piece) {
            for (int64_t j = 0, q = 0; j < r.n; ++q) {
                const int64_t last = std::min(r.n - 1, ((q + 1) * D - start - 1) / step);
                piece(j, last, q);
                j = last + 1;
            }
        };
        if (axial) {
            if (B == 0)
                straight(px, r, 0, r.n - 1, 0, 0);
            else if (D < 2 * kByQuotientMaxDa)
                pieces(first, B,
                    [&](int64_t j0, int64_t j1, int64_t q) { straight(px, r, j0, j1, q, q); });
            else
                return false;
        } else {
            // Steps that add 0 to the offset, j - q(j) = floor((j C + D - 1 - first) / D).
            if (C == 0)
                straight(px, r, 0, r.n - 1, 0, r.n - 1);
            else if (D < 2 * kByQuotientMaxDa)
                pieces(D - 1 - first, C, [&](int64_t j0, int64_t j1, int64_t q) {
                    straight(px, r, j0, j1, j0 - q, j1 - q);
                });
            else
                return false;
        }
        return true;
    }

private:
    static constexpr int64_t kByPlanesFrom = 16;
    static constexpr int64_t kPieceFrom = 32;

    // The pixels of the run's steps j0 .. j1, the minor offset going from m0 to m1 along a
    // row, a column or a diagonal.
    void straight(uint8_t *px, const Run &r, int64_t j0, int64_t j1, int64_t m0, int64_t m1)
    {
        const int64_t a0 = r.aUp ? r.a + j0 : r.a - j0, a1 = r.aUp ? r.a + j1 : r.a - j1;
        const int64_t b0 = r.bUp ? r.b + m0 : r.b - m0, b1 = r.bUp ? r.b + m1 : r.b - m1;
        const int64_t x0 = r.xMajor ? a0 : b0, y0 = r.xMajor ? b0 : a0;
        const int64_t x1 = r.xMajor ? a1 : b1, y1 = r.xMajor ? b1 : a1;
        const int64_t left = std::min(x0, x1), right = std::max(x0, x1);
        if (y0 == y1) {
            along(rows, y0, left, right, px, y0 * width, 1);
        } else if (x0 == x1) {
            along(columns, x0, std::min(y0, y1), std::max(y0, y1), px, x0, width);
        } else if (x1 - x0 == y1 - y0) {
            // x - y is fixed: the pixel at position x is (x, x - line + height - 1).
            const int64_t line = x0 - y0 + height - 1;
            along(diagonals, line, left, right, px, (height - 1 - line) * width, width + 1);
        } else {
            // x + y is fixed: the pixel at position x is (x, line - x).
            const int64_t line = x0 + y0;
            along(antidiagonals, line, left, right, px, line * width, 1 - width);
        }
    }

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
            if (fresh == mask) {
                // New ink throughout, as on most runs the first time: a plain loop.
                for (int64_t p = from; p <= to; ++p)
                    px[at + p * step] = 1;
                continue;
            }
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
