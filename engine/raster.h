#pragma once

#include "graph_processor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class QImage;

// Line drawing straight into a 32-bit QImage (Format_RGB32 or ARGB32).
//
// A segment paints the nearest-pixel (Bresenham) walk from its start up to, but not including,
// its end point, so a polyline paints every vertex but the last. Ends may lie anywhere in the
// signed 32-bit range: each segment is clipped analytically to the image, so the pixels inside
// are exactly those of the whole segment and only the visible steps are visited.

void DrawSegment(QImage &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb);

// Segments from each point to the next; none for fewer than two points. With stop, each thread
// looks at it every 65536 segments and gives up once it is set: false then, with the image
// drawn in part.
bool DrawPolyline(QImage &image, const TScreenPoint *points, std::size_t count, uint32_t rgb,
    const std::atomic<bool> *stop = nullptr);
