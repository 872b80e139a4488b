#pragma once

#include "graph_processor.h"
#include "number_text.h"
#include "save_watch.h"

#include <cstddef>
#include <filesystem>

class TAtomicWrite;

// Saving a figure as a point file that LoadFromFile reads back to the same bits under any
// locale: the header N, then N lines "X;Y", each line ending in "\n", "." as the separator,
// each number in its shortest exact text (FloatToExactChars).
//
// All or nothing (TAtomicWrite): a failed save leaves the old file as it was and nothing else
// behind. Throws ESaveError with the reason, or EInvalidOp for a point that is not finite (a
// figure never holds one), before anything replaces the target.
//
// The digits are made on threads while the calling thread writes (save_text_ring.h). With a watch,
// the points written are counted there, and a cancel seen before the file is complete returns false
// with the old file as it was and nothing behind.
bool SavePointFile(
    const std::filesystem::path &path, const TRealPix &points, TSaveWatch *watch = nullptr);

// Every point's text, X, between, Y, after, in the shortest exact digits, made on threads while
// the calling thread writes them to out in order: the point file's lines, and any other file that
// keeps the figure exactly. Throws EInvalidOp at a point that is not finite; false when the
// watch's cancel came first, out to be given up.
bool WritePointTexts(TAtomicWrite &out, const TRealPix &points, char between, char after,
    TSaveWatch *watch = nullptr);

// The texts of points [begin, end) into out, which has room for kMaxPointLine bytes a point;
// their size in size. False at a point that is not finite.
constexpr std::size_t kMaxPointLine = 2 * kExactFloatChars + 2;
bool FormatPointLines(const TRealPix &points, std::size_t begin, std::size_t end, char *out,
    std::size_t &size, char between = ';', char after = '\n');
