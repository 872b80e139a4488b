#pragma once

#include "graph_processor.h"
#include "screen_rounding.h"

#include <algorithm>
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
    TPolylineParts(TPolylineParts &&) noexcept;
    TPolylineParts &operator=(TPolylineParts &&) noexcept;

    // Segments first .. last - 1 of points into part k's marks, one thread at a time for each
    // part. Looks at stop on the way in and every 65536 segments: false once it is set.
    bool Walk(unsigned k, const TScreenPoint *points, std::size_t first, std::size_t last,
        const std::atomic<bool> *stop);
    // Points begin .. end - 1 made by make(i, point) and walked into part k as they are made:
    // a block at a time into a buffer that stays in the cache, walked from there and streamed
    // to screen, so that the screen points are never read back from memory. Returns the index
    // of the first point make refused (false), before which every point is in screen and walked;
    // end when it refused none. cut is set, and nothing more is made, once a walk finds stop
    // set. The streamed stores are fenced before it returns.
    template <typename Make>
    std::size_t WalkAsMade(unsigned k, TScreenPoint *screen, std::size_t begin, std::size_t end,
        const std::atomic<bool> *stop, bool &cut, Make &&make)
    {
        constexpr std::size_t kBlock = 1024;
        // buffer[0] is the last point of the block before, the start of the block's first
        // segment, once there is one.
        TScreenPoint buffer[kBlock + 1];
        bool after = false;
        std::size_t made = begin;
        while (made < end) {
            const std::size_t blockEnd = std::min(end, made + kBlock);
            std::size_t j = made;
            while (j < blockEnd && make(j, buffer[j - made + 1]))
                ++j;
            for (std::size_t q = made; q < j; ++q)
                StreamScreen(screen + q, buffer[q - made + 1].X, buffer[q - made + 1].Y);
            const TScreenPoint *const from = after ? buffer : buffer + 1;
            const std::size_t points = (j - made) + (after ? 1 : 0);
            const bool walked = points < 2 || Walk(k, from, 0, points - 1, stop);
            if (j > made) {
                buffer[0] = buffer[j - made];
                after = true;
            }
            made = j;
            if (!walked) {
                cut = true;
                break;
            }
            if (made < blockEnd)
                break;
        }
#if defined(__x86_64__)
        _mm_sfence();
#endif
        return made;
    }

    // The segments that join the runs of n points split over Count() parts (RunStart): the last
    // point of each run to the first of the next, walked into part 0. False when stop is set.
    bool WalkJoins(const TScreenPoint *points, std::size_t n, const std::atomic<bool> *stop);

    unsigned Count() const
    {
        return static_cast<unsigned>(Parts.size());
    }
    // Every marked pixel in rgb; nothing for an image of another size or format.
    void PaintInto(QImage &image, uint32_t rgb) const;

private:
    struct TPart;
    int64_t Width;
    int64_t Height;
    std::vector<std::unique_ptr<TPart>> Parts;
};
