#pragma once

#include "graph_processor.h"

#include <filesystem>

class TAtomicWrite;

// Saving a figure as a point file that LoadFromFile reads back to the same bits under any
// locale: the header N, then N lines "X;Y", each line ending in "\n", "." as the separator,
// each number in its shortest exact text (FloatToExactChars).
//
// All or nothing (TAtomicWrite): a failed save leaves the old file as it was and nothing else
// behind. Throws ESaveError with the reason, or EInvalidOp for a point that is not finite (a
// figure never holds one), before anything replaces the target.
void SavePointFile(const std::filesystem::path &path, const TRealPix &points);

// Every point's text, X, between, Y, after, in the shortest exact digits, formatted over threads
// a batch at a time: the point file's lines, and any other file that keeps the figure exactly.
void WritePointTexts(TAtomicWrite &out, const TRealPix &points, char between, char after);
