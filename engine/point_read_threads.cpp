#include "point_read_threads.h"

#include "file_bytes.h"
#include "parallel_runs.h"
#include "point_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A run of lines a thread for every whole kLinesPerRun lines, and one more (see ThreadsFor).
constexpr std::size_t kLinesPerRun = kParallelFrom / 4;
// Beyond this many bytes a line on average, the file is mostly not the figure.
constexpr std::size_t kMaxBytesPerLine = 128;

// The threaded reading: body split into runs of whole lines, one a thread, each read by
// ReadPointLines. Each line is read alone, so the figure is the serial one once the first line
// that fails, in file order, ends it. False, with points unchanged, when the work is too small
// to share or could not be shared out.
bool ReadInParallel(std::string_view body, const TFileBytes &file, char d, TRealPix &points)
{
    const std::size_t count = points.size();
    // The threads share out the whole body, so they would read past line N + 1 when the file
    // holds much more than the figure; the serial reading stops there.
    if (body.size() / kMaxBytesPerLine > count)
        return false;
    const unsigned runs = ThreadsFor(count, kLinesPerRun);
    if (runs < 2)
        return false;

    // Runs of about equal size, each starting at a line's start.
    const char *const begin = body.data();
    const char *const end = begin + body.size();
    std::vector<const char *> starts(runs + 1, end);
    starts[0] = begin;
    for (unsigned k = 1; k < runs; ++k) {
        const char *at = std::max(begin + body.size() / runs * k, starts[k - 1]);
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', end - at));
        starts[k] = lf ? lf + 1 : end;
    }

    // Each run's first line index, from the line feeds before it; first[runs] is then the
    // number of lines, a last line without a line feed included.
    std::vector<std::size_t> first(runs + 1, 0);
    if (!RunEach(runs, [&](unsigned k) {
            const TFileBytes::TThreadWatch watch(file);
            first[k + 1] = static_cast<std::size_t>(std::count(starts[k], starts[k + 1], '\n'));
        }))
        return false;
    for (unsigned k = 0; k < runs; ++k)
        first[k + 1] += first[k];
    first[runs] += begin != end && end[-1] != '\n';

    // Where each run stopped: first[k + 1] when it read all its lines.
    std::vector<std::size_t> stopped(runs, count);
    const bool read = RunEach(runs, [&](unsigned k) {
        const TFileBytes::TThreadWatch watch(file);
        const std::string_view run(starts[k], static_cast<std::size_t>(starts[k + 1] - starts[k]));
        stopped[k] = ReadPointLines(run, file, d, points.data(), first[k], count);
    });
    if (!read)
        return false;
    // The first run that stopped short of its end holds the line that ends the figure; past
    // the file's last line the serial reading stops too.
    std::size_t stop = std::min(first[runs], count);
    for (unsigned k = 0; k < runs; ++k) {
        if (stopped[k] < first[k + 1]) {
            stop = std::min(stopped[k], count);
            break;
        }
    }
    std::fill(points.begin() + static_cast<std::ptrdiff_t>(stop), points.end(), TRealPoint {});
    return true;
}

} // namespace

void ReadFigure(std::string_view body, const TFileBytes &file, char d, TRealPix &points)
{
    if (ReadInParallel(body, file, d, points))
        return;
    // The threads that did start may have filled some points.
    const std::size_t stop = ReadPointLines(body, file, d, points.data(), 0, points.size());
    std::fill(points.begin() + static_cast<std::ptrdiff_t>(stop), points.end(), TRealPoint {});
}
