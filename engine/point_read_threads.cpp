#include "point_read_threads.h"

#include "file_bytes.h"
#include "parallel_runs.h"
#include "point_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// A thread for every whole kLinesPerRun lines, and one more (see ThreadsFor).
constexpr std::size_t kLinesPerRun = kParallelFrom / 4;
// Each thread's share is cut into this many chunks, taken in turn by whichever thread is free.
constexpr std::size_t kChunksPerThread = 8;
// Beyond this many bytes a line on average, the file is mostly not the figure.
constexpr std::size_t kMaxBytesPerLine = 128;

// The line feeds in [from, to), sixteen bytes a step: the compiler leaves std::count a byte at a
// time, and the count is a whole pass over the file before the reading can start.
std::size_t CountLineFeeds(const char *from, const char *to)
{
    std::size_t lines = 0;
#if defined(__x86_64__)
    const __m128i lf = _mm_set1_epi8('\n');
    // Each byte lane counts up to 255 matches before the lanes are summed.
    constexpr std::ptrdiff_t kBlock = 255 * 16;
    while (to - from >= 16) {
        const char *const blockEnd = from + std::min<std::ptrdiff_t>(kBlock, (to - from) & ~15);
        __m128i lanes = _mm_setzero_si128();
        for (; from < blockEnd; from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lines += static_cast<std::size_t>(_mm_cvtsi128_si64(sums))
            + static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    return lines + static_cast<std::size_t>(std::count(from, to, '\n'));
}

// The line feeds in [from, to), counted a slice at a time: each slice's pages are given back once
// counted (the reading pass that follows touches them again, but the file is never resident
// whole), and a stop is heard between slices.
std::size_t CountLines(const TFileBytes &file, const char *from, const char *to, TLoadWatch *watch)
{
    constexpr auto kSlice = static_cast<std::ptrdiff_t>(kReleaseSlice);
    std::size_t lines = 0;
    const char *released = from;
    for (const char *at = from; at < to;) {
        const char *const next = to - at > kSlice ? at + kSlice : to;
        lines += CountLineFeeds(at, next);
        released = file.Release(released, next, next != to);
        at = next;
        if (watch && watch->Cancelled())
            return lines;
    }
    return lines;
}

// The points from read on are (0, 0), and their screen points what the reading puts for it.
void ZeroTail(TRealPix &points, TScreenOut *screen, std::size_t read)
{
    const std::size_t rest = points.size() - read;
    FillInRuns(points.data() + read, rest, TRealPoint {});
    if (!screen || rest == 0)
        return;
    TScreenOut origin { screen->Points + read, screen->Map };
    origin.Put(0, TRealPoint {});
    const TScreenPoint zero = screen->Points[read];
    FillInRuns(screen->Points + read, rest, zero);
}

// The threaded reading: body split into chunks of whole lines, several a thread, each read by
// ReadPointLines. Each line is read alone, so the figure is the serial one once the first line
// that fails, in file order, ends it. Nothing, with points unchanged, when the work is too
// small to share or could not be shared out.
std::optional<TFigureStop> ReadInParallel(std::string_view body, const TFileBytes &file, char d,
    TRealPix &points, TLoadWatch *watch, TScreenOut *screen)
{
    const std::size_t count = points.size();
    TRealPoint *const out = points.data();
    // The threads share out the whole body, so they would read past line N + 1 when the file
    // holds much more than the figure; the serial reading stops there.
    if (body.size() / kMaxBytesPerLine > count)
        return std::nullopt;
    const unsigned threads = ThreadsFor(count, kLinesPerRun);
    if (threads < 2)
        return std::nullopt;
    const std::size_t chunks = std::size_t(threads) * kChunksPerThread;

    // Chunks of about equal size, each starting at a line's start.
    const char *const begin = body.data();
    const char *const end = begin + body.size();
    std::vector<const char *> starts(chunks + 1, end);
    starts[0] = begin;
    for (std::size_t k = 1; k < chunks; ++k) {
        const char *at = std::max(begin + body.size() / chunks * k, starts[k - 1]);
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', end - at));
        starts[k] = lf ? lf + 1 : end;
    }
    const auto cancelled = [watch] { return watch && watch->Cancelled(); };

    // Each chunk's first line index, from the line feeds before it; first[chunks] is then the
    // number of lines, a last line without a line feed included.
    std::vector<std::size_t> first(chunks + 1, 0);
    if (!RunChunks(threads, chunks, [&](std::size_t k) {
            if (cancelled())
                return;
            const TFileBytes::TThreadWatch fileWatch(file);
            first[k + 1] = CountLines(file, starts[k], starts[k + 1], watch);
        }))
        return std::nullopt;
    if (cancelled())
        return TFigureStop {};
    for (std::size_t k = 0; k < chunks; ++k)
        first[k + 1] += first[k];
    first[chunks] += begin != end && end[-1] != '\n';

    // Where each chunk stopped: first[k + 1] when it read all its lines.
    std::vector<std::size_t> stopped(chunks, count);
    std::vector<std::optional<std::string_view>> failed(chunks);
    std::vector<TScreenOut> screens(chunks, screen ? *screen : TScreenOut {});
    const bool read = RunChunks(threads, chunks, [&](std::size_t k) {
        if (cancelled())
            return;
        const TFileBytes::TThreadWatch fileWatch(file);
        const std::string_view run(starts[k], static_cast<std::size_t>(starts[k + 1] - starts[k]));
        std::string_view line;
        stopped[k] = ReadPointLines(
            run, file, d, out, first[k], count, &line, watch, screen ? &screens[k] : nullptr);
        if (line.data())
            failed[k] = line;
    });
    if (!read)
        return std::nullopt;
    if (cancelled())
        return TFigureStop {};
    // The first chunk that stopped short of its end holds the line that ends the figure; past
    // the file's last line the serial reading stops too.
    TFigureStop stop { std::min(first[chunks], count), std::nullopt };
    for (std::size_t k = 0; k < chunks; ++k) {
        if (stopped[k] < first[k + 1]) {
            stop = { std::min(stopped[k], count), failed[k] };
            break;
        }
    }
    ZeroTail(points, screen, stop.Read);
    // A chunk whose points the tail replaced may have found one that does not project: then the
    // projection is left to the draw, as if none had been made here.
    stop.Projected = screen && screen->Map
        && std::all_of(
            screens.begin(), screens.end(), [](const TScreenOut &s) { return s.Projected; });
    return stop;
}

} // namespace

TFigureStop ReadFigure(std::string_view body, const TFileBytes &file, char d, TRealPix &points,
    TLoadWatch *watch, TScreenPix *screenPoints, const TScreenMapping *map)
{
    TScreenOut out { screenPoints ? screenPoints->data() : nullptr, map };
    TScreenOut *const screen = screenPoints ? &out : nullptr;
    if (std::optional<TFigureStop> stop = ReadInParallel(body, file, d, points, watch, screen))
        return *stop;
    // The threads that did start may have filled some points.
    std::string_view line;
    TFigureStop stop { ReadPointLines(
                           body, file, d, points.data(), 0, points.size(), &line, watch, screen),
        std::nullopt };
    if (watch && watch->Cancelled())
        return stop;
    if (line.data())
        stop.Failed = line;
    ZeroTail(points, screen, stop.Read);
    stop.Projected = screen && map && out.Projected;
    return stop;
}
