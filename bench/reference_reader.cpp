#include "reference_reader.h"

#include "parallel_runs.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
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
    return error == std::errc() ? next : nullptr;
}

// The whole file, read with read(2) into a buffer of its size; empty when it cannot be.
struct TWholeFile
{
    std::unique_ptr<char[]> bytes;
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
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
        ::close(fd);
        return file;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // Not value-initialised: zeroing it first would cost a pass of its own.
    file.bytes.reset(new char[size]);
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
    const auto header = std::from_chars(eq ? eq + 1 : at, lf, count);
    if (header.ec != std::errc() || header.ptr != lf || count < 0)
        return -1;
    return count;
}

// Lines [at, end) into points[index, count); the index after the last point read.
std::size_t ParseLines(
    const char *at, const char *end, TRealPoint *points, std::size_t index, std::size_t count)
{
    for (; index < count && at != end; ++index) {
        TRealPoint p;
        at = ReadCoordinate(at, end, p.X);
        if (!at || at == end || *at != ';')
            break;
        at = ReadCoordinate(at + 1, end, p.Y);
        if (!at || (at != end && *at++ != '\n'))
            break;
        points[index] = p;
    }
    return index;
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
    if (file.size() == 0)
        return {};
    const char *const lf = static_cast<const char *>(std::memchr(file.begin(), '\n', file.size()));
    if (!lf)
        return {};
    const int header = HeaderCount(file.begin(), lf);
    if (header < 0)
        return {};
    const auto count = static_cast<std::size_t>(header);
    const char *const begin = lf + 1;
    const char *const end = file.end();
    const std::size_t body = static_cast<std::size_t>(end - begin);

    const unsigned runs = std::clamp(threads, 1u, kMaxThreads);
    std::vector<const char *> starts(runs + 1, end);
    starts[0] = begin;
    for (unsigned k = 1; k < runs; ++k) {
        const char *at = std::max(begin + body / runs * k, starts[k - 1]);
        const auto *next = static_cast<const char *>(std::memchr(at, '\n', end - at));
        starts[k] = next ? next + 1 : end;
    }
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
        stopped[k]
            = ParseLines(starts[k], starts[k + 1], points.data(), std::min(first[k], count), count);
    });
    for (unsigned k = 0; k < runs; ++k) {
        if (stopped[k] < std::min(first[k + 1], count)) {
            std::fill(points.begin() + static_cast<std::ptrdiff_t>(stopped[k]), points.end(),
                TRealPoint {});
            break;
        }
    }
    return points;
}

std::size_t ReadAndCountLinesParallel(const std::filesystem::path &path, unsigned threads)
{
    const TMappedFile file(path);
    const unsigned runs = std::clamp(threads, 1u, kMaxThreads);
    std::vector<std::size_t> lines(runs, 0);
    RunEach(runs, [&](unsigned k) {
        const char *const from = file.begin() + RunStart(file.size(), runs, k);
        const char *const to = file.begin() + RunStart(file.size(), runs, k + 1);
        lines[k] = static_cast<std::size_t>(std::count(from, to, '\n'));
    });
    std::size_t total = 0;
    for (const std::size_t l : lines)
        total += l;
    return total;
}
