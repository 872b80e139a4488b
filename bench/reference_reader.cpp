/*
 * Reads "count=N" and "X;Y" files in several ways, from a bare count of line feeds up to a filled
 * array of points, as yardsticks for a load. The single-threaded functions work on a buffer from
 * ReadWhole, the parallel ones on a TMappedFile cut into runs. Whatever reads coordinates goes
 * through one ParseLines, which takes the number reader and the destination as arguments. No locks
 * are used here: each run writes its own slots or its own range of points, and totals are formed
 * after RunEach.
 */
#include "reference_reader.h"

#include "number_text.h"
#include "parallel_runs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// from_chars takes no "+"; the files have one now and then.
const char *ReadCoordinate(const char *at, const char *end, double &value)
{
    if (at < end && *at == '+')
        ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    // A number out of double's range fails like one that is not a number, and null tells
    // ParseLines to stop at this line.
    return error == std::errc() ? next : nullptr;
}

// The whole file, read with read(2) into a buffer of its size; empty when it cannot be.
struct TWholeFile
{
    std::unique_ptr<char[]> bytes;
    // Bytes really read, which can be less than the buffer holds.
    std::size_t size = 0;
};

TWholeFile ReadWhole(const std::filesystem::path &path)
{
    TWholeFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return file;
    struct stat info
    {
    };
    // A size of zero counts as unreadable, so callers need only test for an empty result.
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
        ::close(fd);
        return file;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // Not value-initialised: zeroing it first would cost a pass of its own.
    file.bytes.reset(new char[size]);
    // read may return fewer bytes than asked for, so it is repeated until the buffer is full. An
    // early end or an error leaves the loop with what has arrived, and size covers just that part.
    while (file.size < size) {
        const ssize_t r = ::read(fd, file.bytes.get() + file.size, size - file.size);
        if (r <= 0)
            break;
        file.size += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return file;
}

// The whole file mapped read-only; empty when it cannot be.
class TMappedFile
{
public:
    explicit TMappedFile(const std::filesystem::path &path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info
        {
        };
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            // The mapping outlives the descriptor, which can therefore be closed below whether or
            // not mmap worked.
            void *const at = ::mmap(
                nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                m_bytes = static_cast<const char *>(at);
                m_size = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~TMappedFile()
    {
        if (m_bytes)
            ::munmap(const_cast<char *>(m_bytes), m_size);
    }
    // The object owns its mapping; a copy would unmap the same pages a second time.
    TMappedFile(const TMappedFile &) = delete;
    TMappedFile &operator=(const TMappedFile &) = delete;

    const char *begin() const { return m_bytes; }
    const char *end() const { return m_bytes + m_size; }
    std::size_t size() const { return m_size; }

private:
    const char *m_bytes = nullptr;
    std::size_t m_size = 0;
};

// The count of a "count=N" header line ending at lf; -1 when it is not one.
int HeaderCount(const char *at, const char *lf)
{
    const char *eq
        = static_cast<const char *>(std::memchr(at, '=', static_cast<std::size_t>(lf - at)));
    int count = 0;
    // Without a "=" the number is read from the start of the line. The digits must run right up to
    // lf, so "count=5" followed by CR LF gives -1, as does a number too large for int.
    const auto header = std::from_chars(eq ? eq + 1 : at, lf, count);
    if (header.ec != std::errc() || header.ptr != lf || count < 0)
        return -1;
    return count;
}

// Lines [at, end) as points index, index + 1, ... up to count, each coordinate read by
// read(at, end, value) and each point handed to store(index, point); the index after the last
// point read.
template <class Read, class Store>
std::size_t ParseLines(const char *at, const char *end, std::size_t index, std::size_t count,
    const Read &read, const Store &store)
{
    // Both limits matter: count keeps the index inside the caller's array, and at == end is the
    // normal end of a run. A line is stored only once all of it has matched, so on a break index
    // still names the line that failed.
    for (; index < count && at != end; ++index) {
        TRealPoint p;
        at = read(at, end, p.X);
        if (!at || at == end || *at != ';')
            break;
        at = read(at + 1, end, p.Y);
        // The last line may lack its line feed: in "1;2\n3;4" the second Y ends at end and the
        // point is kept. Otherwise the test also steps over the line feed, leaving at on the next
        // line.
        if (!at || (at != end && *at++ != '\n'))
            break;
        store(index, p);
    }
    return index;
}

// Stores by the index in the whole figure, so points is the start of the full array even when only
// one run is parsed; it must hold count elements.
std::size_t ParseLines(
    const char *at, const char *end, TRealPoint *points, std::size_t index, std::size_t count)
{
    return ParseLines(at, end, index, count, ReadCoordinate,
        [points](std::size_t i, const TRealPoint &p) { points[i] = p; });
}

// The lines after a "count=N" header, and N; no begin when the file has no such header.
struct TBody
{
    // Null means no usable header. A header with nothing after it still gives a begin, equal to
    // the end of the file.
    const char *begin = nullptr;
    std::size_t count = 0;
};

TBody BodyOf(const TMappedFile &file)
{
    // An empty mapping has a null begin, which must not reach memchr.
    if (file.size() == 0)
        return {};
    const char *const lf = static_cast<const char *>(std::memchr(file.begin(), '\n', file.size()));
    if (!lf)
        return {};
    const int header = HeaderCount(file.begin(), lf);
    if (header < 0)
        return {};
    return { lf + 1, static_cast<std::size_t>(header) };
}

// Where each of `runs` runs of the lines [begin, end) starts, split at line starts as the load
// splits them; the last entry is end.
std::vector<const char *> LineStarts(const char *begin, const char *end, unsigned runs)
{
    const std::size_t body = static_cast<std::size_t>(end - begin);
    std::vector<const char *> starts(runs + 1, end);
    starts[0] = begin;
    for (unsigned k = 1; k < runs; ++k) {
        // With the 12 bytes "1;2\n3;4\n5;6\n" and three runs, the targets are bytes 4 and 8. The
        // search from 4 finds the line feed at 7, so run 1 starts at 8; from 8 it finds the one at
        // 11, so run 2 starts at end and is empty. Taking the later of target and previous start
        // keeps the starts in order when one line spans several targets.
        const char *at = std::max(begin + body / runs * k, starts[k - 1]);
        const auto *next = static_cast<const char *>(std::memchr(at, '\n', end - at));
        starts[k] = next ? next + 1 : end;
    }
    return starts;
}

} // namespace

TRealPix ReadPointsFromChars(const std::filesystem::path &path)
{
    const TWholeFile file = ReadWhole(path);
    const char *at = file.bytes.get();
    const std::size_t got = file.size;
    if (got == 0)
        return {};
    const char *const end = at + got;
    const char *lf = static_cast<const char *>(std::memchr(at, '\n', got));
    if (!lf)
        return {};
    const int count = HeaderCount(at, lf);
    if (count < 0)
        return {};
    at = lf + 1;

    const auto n = static_cast<std::size_t>(count);
    TRealPix points(n); // unwritten until read; the points after the last read are (0, 0)
    // The header sets the figure's size: lines beyond n are not read, and read is the index after
    // the last point stored.
    const std::size_t read = ParseLines(at, end, points.data(), 0, n);
    std::fill(points.begin() + static_cast<std::ptrdiff_t>(read), points.end(), TRealPoint {});
    return points;
}

std::size_t ReadAndCountLines(const std::filesystem::path &path)
{
    const TWholeFile file = ReadWhole(path);
    const char *at = file.bytes.get();
    const char *const end = at + file.size;
    std::size_t lines = 0;
    while (at != end) {
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', end - at));
        // A last line without a line feed is not counted.
        if (!lf)
            break;
        ++lines;
        at = lf + 1;
    }
    return lines;
}

TRealPix ReadPointsFromCharsParallel(const std::filesystem::path &path, unsigned threads)
{
    const TMappedFile file(path);
    const TBody body = BodyOf(file);
    if (!body.begin)
        return {};
    const std::size_t count = body.count;
    // Zero threads still gives one run.
    const unsigned runs = std::clamp(threads, 1u, kMaxThreads);
    const std::vector<const char *> starts = LineStarts(body.begin, file.end(), runs);
    // Slot k + 1 takes run k's line count, so slot 0 stays 0 and the running sum below turns
    // counts into start indices: counts 3, 2, 4 become 0, 3, 5, 9.
    std::vector<std::size_t> first(runs + 1, 0);
    RunEach(runs, [&](unsigned k) {
        first[k + 1] = static_cast<std::size_t>(std::count(starts[k], starts[k + 1], '\n'));
    });
    for (unsigned k = 0; k < runs; ++k)
        first[k + 1] += first[k];

    TRealPix points(count);
    // Where each run stopped; the figure ends at the first run that stopped short.
    std::vector<std::size_t> stopped(runs, 0);
    RunEach(runs, [&](unsigned k) {
        // A run that starts beyond the header's count is given index count and stores nothing.
        // Each run's lines fall between its own start and the next run's, so the threads never
        // write the same point.
        stopped[k]
            = ParseLines(starts[k], starts[k + 1], points.data(), std::min(first[k], count), count);
    });
    for (unsigned k = 0; k < runs; ++k) {
        // With starts 0, 3, 5, a run 1 that stops at 4 clears everything from point 4 on,
        // including what run 2 stored from 5. That matches a single pass, which would not have
        // gone past the bad line.
        if (stopped[k] < std::min(first[k + 1], count)) {
            std::fill(points.begin() + static_cast<std::ptrdiff_t>(stopped[k]), points.end(),
                TRealPoint {});
            break;
        }
    }
    return points;
}

std::size_t ConvertLinesParallel(const std::filesystem::path &path, unsigned threads, double &sum)
{
    // Set before the early return, so a file without a header gives a sum of 0.
    sum = 0;
    const TMappedFile file(path);
    const TBody body = BodyOf(file);
    if (!body.begin)
        return 0;
    const unsigned runs = std::clamp(threads, 1u, kMaxThreads);
    const std::vector<const char *> starts = LineStarts(body.begin, file.end(), runs);
    std::vector<std::size_t> lines(runs, 0);
    std::vector<double> sums(runs, 0);
    RunEach(runs, [&](unsigned k) {
        // The numbers go no further than the sum, which the caller keeps.
        double total = 0;
        const auto convert = [](const char *at, const char *end, double &value) {
            return ReadPlainNumber(at, end, '.', value);
        };
        // The header's count is no limit here; only the end of the run or a line of another shape
        // stops it. Starting at 0 makes the returned index the number of lines.
        const std::size_t read = ParseLines(starts[k], starts[k + 1], 0, SIZE_MAX, convert,
            [&total](std::size_t, const TRealPoint &p) { total += p.X + p.Y; });
        lines[k] = read;
        sums[k] = total;
    });
    std::size_t total = 0;
    for (unsigned k = 0; k < runs; ++k) {
        total += lines[k];
        sum += sums[k];
    }
    return total;
}

// mmap refuses a length of zero, so at least one byte is asked for.
TFreshPages::TFreshPages(std::size_t bytes)
    : m_bytes(std::max<std::size_t>(bytes, 1))
{
    // No reserve: only the pages written are ever backed.
    void *const at = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    // Plain pages, as the engine's own large arrays have.
    m_data = at;
}

TFreshPages::~TFreshPages()
{
    if (m_data)
        ::munmap(m_data, m_bytes);
}

// The source is left with null, so its destructor unmaps nothing; the vector of runs relies on
// this when push_back moves each one in.
TFreshPages::TFreshPages(TFreshPages &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
{ }

std::size_t ConvertAndStoreParallel(
    const std::filesystem::path &path, unsigned threads, std::vector<TStoredRun> &runs)
{
    runs.clear();
    const TMappedFile file(path);
    const TBody body = BodyOf(file);
    if (!body.begin)
        return 0;
    const unsigned count = std::clamp(threads, 1u, kMaxThreads);
    const std::vector<const char *> starts = LineStarts(body.begin, file.end(), count);
    // "0;0\n" is the shortest line.
    constexpr std::size_t kShortestLine = 4;
    runs.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        // The extra one is for a last line without its line feed: "0;0\n0;0" is 7 bytes, and 7 / 4
        // + 1 = 2 holds both lines.
        const auto most = static_cast<std::size_t>(starts[k + 1] - starts[k]) / kShortestLine + 1;
        runs.push_back({ TFreshPages(most * sizeof(TRealPoint)),
            TFreshPages(most * sizeof(TScreenPoint)), 0 });
    }
    RunEach(count, [&](unsigned k) {
        auto *const points = static_cast<TRealPoint *>(runs[k].points.data());
        auto *const screen = static_cast<TScreenPoint *>(runs[k].screen.data());
        const auto convert = [](const char *at, const char *end, double &value) {
            return ReadPlainNumber(at, end, '.', value);
        };
        runs[k].lines = ParseLines(starts[k], starts[k + 1], 0, SIZE_MAX, convert,
            [points, screen](std::size_t i, const TRealPoint &p) {
                points[i] = p;
                // The value does not depend on the point; the write itself is what brings the page
                // in.
                screen[i] = TScreenPoint {};
            });
    });
    std::size_t total = 0;
    for (const TStoredRun &run : runs)
        total += run.lines;
    return total;
}

double StoredSum(const std::vector<TStoredRun> &runs)
{
    double sum = 0;
    for (const TStoredRun &run : runs) {
        const auto *const points = static_cast<const TRealPoint *>(run.points.data());
        // A subtotal for each run, then the runs in order: floating-point addition depends on
        // grouping, so one running sum over all the points could differ in its last bits.
        double total = 0;
        for (std::size_t i = 0; i < run.lines; ++i)
            total += points[i].X + points[i].Y;
        sum += total;
    }
    return sum;
}

std::size_t ReadAndCountLinesParallel(const std::filesystem::path &path, unsigned threads)
{
    const TMappedFile file(path);
    const unsigned runs = std::clamp(threads, 1u, kMaxThreads);
    std::vector<std::size_t> lines(runs, 0);
    RunEach(runs, [&](unsigned k) {
        // Counting line feeds needs no whole lines, so the cuts may fall anywhere; neighbouring
        // runs share a boundary, and no byte is counted twice. The header's line feed is included,
        // as in ReadAndCountLines.
        const char *const from = file.begin() + RunStart(file.size(), runs, k);
        const char *const to = file.begin() + RunStart(file.size(), runs, k + 1);
        lines[k] = static_cast<std::size_t>(std::count(from, to, '\n'));
    });
    std::size_t total = 0;
    for (const std::size_t l : lines)
        total += l;
    return total;
}
