#pragma once

#include "graph_processor.h"

#include <optional>

// The projection and the point transform as their rules state them, for the session fuzz
// target to compare the engine with.

// The screen point of one world point with the given origin: each coordinate rounded half to
// even as a 64-bit integer, its low 32 bits offset by the origin. Nothing when a coordinate
// does not round into 64 bits.
std::optional<TScreenPoint> RefProject(const TRealPoint &p, int32_t originX, int32_t originY);

// [X Y W] * M in extended precision, summed left to right, each result rounded to a double.
// Nothing when a result leaves the double range.
std::optional<TRealPoint> RefTransform(const TRealPoint &p, const TMatrix3 &m, int32_t weight);
