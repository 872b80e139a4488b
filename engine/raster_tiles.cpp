/*
 * Finds which cells of a mark buffer have no zero byte left, and derives from them the tables that
 * let painting skip full areas. A refresh scans the open cells, then rebuilds the running sums
 * from the cell flags and the tile flags from those sums, in that order. The buffer is read
 * through a kept pointer, so it must outlive the object and stay at its address.
 */
#include "raster_tiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace raster_internal {

Tiles::Tiles(const uint8_t *marks, int64_t width, int64_t height)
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
    // Every cell starts open; with the sums left at zero, each box would look full and its
    // segments would be skipped.
    countOpen();
}

bool Tiles::refresh()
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
            // A zero byte is an unmarked pixel; openRow stops at its row, where the next look
            // resumes.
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
    // Looks that find little give rests of 1, 3, 7 and so on up to 255. With 1000 cells open, 63
    // newly full ones halve the rest, 62 do not.
    rest = restAfterLook;
    return fullCells == cellFull.size();
}

void Tiles::countOpen()
{
    // Row 0 and column 0 stay zero, so the sums need no edge case.
    const int64_t row = cellsAcross + 1;
    for (int64_t y = 0; y < cellsDown; ++y)
        for (int64_t x = 0; x < cellsAcross; ++x)
            openAbove[(y + 1) * row + x + 1] = openAbove[y * row + x + 1]
                + openAbove[(y + 1) * row + x] - openAbove[y * row + x]
                + (cellFull[y * cellsAcross + x] ? 0 : 1);
}

void Tiles::fullTiles()
{
    constexpr int64_t k = kTile / kCell;
    const int64_t row = cellsAcross + 1;
    for (int64_t y = 0; y < down; ++y)
        for (int64_t x = 0; x < across; ++x) {
            // At width 20 there are 3 cells across, so tile 1 covers only cell column 2.
            const int64_t top = y * k, left = x * k;
            const int64_t bottom = std::min(top + k, cellsDown);
            const int64_t right = std::min(left + k, cellsAcross);
            full[y * across + x] = openAbove[bottom * row + right] - openAbove[top * row + right]
                    - openAbove[bottom * row + left] + openAbove[top * row + left]
                == 0;
        }
}

} // namespace raster_internal
