#pragma once

#include "graph_processor.h"

#include <filesystem>

// The peer for the point reader: the whole file read into memory, then X and Y of each line
// parsed with std::from_chars, which rounds correctly and is about as fast as a correct
// reader of decimal text gets. It knows only the benchmark files' shape ("count=N", then
// "X;Y" lines with "." as separator, LF endings) and stops at the first line that differs,
// leaving the rest of the figure at (0, 0).
TRealPix ReadPointsFromChars(const std::filesystem::path &path);

// The floor under any reader: the whole file read into memory the same way, and its line
// feeds counted.
std::size_t ReadAndCountLines(const std::filesystem::path &path);

// The same two shared out over `threads` threads (the count the load would use), on the file
// mapped rather than read. The reader splits the body at line starts as the load does, counts
// each run's lines first, then each thread parses its lines into its part of one array.
TRealPix ReadPointsFromCharsParallel(const std::filesystem::path &path, unsigned threads);
std::size_t ReadAndCountLinesParallel(const std::filesystem::path &path, unsigned threads);

// The conversion alone, on the same threads: the lines split as above and every X and Y
// converted by the program's own number reader (its plain-number path, faster than
// from_chars), nothing stored: the floor under an open of the figure. The lines converted,
// each run stopping at its first line of another shape; sum is the sum of their X and Y, for
// the caller to keep.
std::size_t ConvertLinesParallel(const std::filesystem::path &path, unsigned threads, double &sum);
