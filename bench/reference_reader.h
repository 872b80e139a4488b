#pragma once

#include "graph_processor.h"

#include <cstddef>
#include <filesystem>
#include <vector>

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

// Anonymous memory mapped for a figure to be stored into, never touched before: every page
// written is a new one, as in the open's own arrays. Unmapped when destroyed.
class TFreshPages
{
public:
    // Throws std::bad_alloc when the address space cannot be had.
    explicit TFreshPages(std::size_t bytes);
    ~TFreshPages();
    TFreshPages(TFreshPages &&other) noexcept;
    TFreshPages &operator=(TFreshPages &&) = delete;

    void *data() const { return m_data; }

private:
    void *m_data = nullptr;
    std::size_t m_bytes = 0;
};

// One thread's share of the floor below: its points and, beside them, a screen point each.
struct TStoredRun
{
    TFreshPages points;
    TFreshPages screen;
    std::size_t lines = 0;
};

// The floor under the open: the conversion above, with each point's 24 bytes (its X and Y, and
// a screen point) written into fresh pages by the thread that converts it, in the same pass. A
// thread does not know where its lines start in the figure without a counting pass first, so
// each stores into pages of its own, mapped for as many lines as its bytes could hold: only the
// 24 bytes of each line read are touched. The runs are the caller's, to unmap outside the
// timing, as the open's arrays outlive the open; the lines stored, in all.
std::size_t ConvertAndStoreParallel(
    const std::filesystem::path &path, unsigned threads, std::vector<TStoredRun> &runs);

// The sum of X and Y over the points stored, added in the order ConvertLinesParallel adds them,
// so that the two sums are the same number when every point was stored as converted.
double StoredSum(const std::vector<TStoredRun> &runs);
