#pragma once

#include "graph_processor.h"

#include <cstddef>
#include <optional>
#include <string_view>

class TFileBytes;

// Where the reading of a figure stopped.
struct TFigureStop
{
    std::size_t Read = 0; // the points read; those from here on are (0, 0)
    std::optional<std::string_view> Failed; // the line that ended it, when a line did
    bool Projected = false; // every screen point is its point's projection (a map was given)
};

// Reads the point lines of body, the bytes after the header line, into points, which the
// caller has sized to the count, written or not (every point is written here): on several threads
// when the figure is large enough (kParallelFrom lines) and the machine has the CPUs for it,
// otherwise on this one. The figure is the same either way: the lines read in file order through
// ReadPointLines (point_reader.h) up to the first that fails or the count, and (0, 0) from there
// on. Throws nothing but std::bad_alloc, for the threads' bookkeeping, before any point is read. A
// watch, when given, hears of the bytes read and may stop the reading: the points are then left as
// they stand. Screen points, when given, are sized as points are, and the reading writes them
// all on the same threads (but for a stop): zeros, or with map each point's projection.
TFigureStop ReadFigure(std::string_view body, const TFileBytes &file, char d, TRealPix &points,
    TLoadWatch *watch = nullptr, TScreenPix *screen = nullptr, const TScreenMapping *map = nullptr);
