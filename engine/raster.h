#pragma once

#include "graph_processor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;

// Line drawing straight into a 32-bit QImage (Format_RGB32 or ARGB32).
//
// A segment paints the nearest-pixel (Bresenham) walk from its start up to, but not including,
// its end point, so a polyline paints every vertex but the last. Ends may lie anywhere in the
// signed 32-bit range: each segment is clipped analytically to the image, so the pixels inside
// are exactly those of the whole segment and only the visible steps are visited.

void DrawSegment(QImage &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb);

// Segments from each point to the next; none for fewer than two points. A long polyline can be
// given up: every 65536 segments each thread looks at stop, and once it is set the drawing ends.
// True when drawn whole; false when stopped, which leaves the image with part of the drawing
// or none of it (callers that care draw into a copy).
bool DrawPolyline(QImage &image, const TScreenPoint *points, std::size_t count, uint32_t rgb,
    const std::atomic<bool> *stop = nullptr);

// A polyline walked by several threads at once, each part into marks of its own, and painted
// into an image once every part is walked. Every segment paints the same colour, so the image
// then holds exactly the pixels of the serial drawing, however the segments were shared out.
class TPolylineParts
{
public:
    // Marks for `parts` parts over an image of width x height; throws std::bad_alloc when they
    // cannot be had.
    TPolylineParts(int64_t width, int64_t height, unsigned parts);
    ~TPolylineParts();
    TPolylineParts(const TPolylineParts &) = delete;
    TPolylineParts &operator=(const TPolylineParts &) = delete;

    // Segments first .. last - 1 of points into part k's marks, one thread at a time for each
    // part. Looks at stop on the way in and every 65536 segments: false once it is set.
    bool Walk(unsigned k, const TScreenPoint *points, std::size_t first, std::size_t last,
        const std::atomic<bool> *stop);
    unsigned Count() const { return static_cast<unsigned>(Parts.size()); }
    // Every marked pixel in rgb; nothing for an image of another size or format.
    void PaintInto(QImage &image, uint32_t rgb) const;

private:
    struct TPart;
    int64_t Width;
    int64_t Height;
    std::vector<std::unique_ptr<TPart>> Parts;
};
