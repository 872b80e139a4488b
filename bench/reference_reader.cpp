#include "reference_reader.h"

#include <charconv>
#include <cstring>
#include <memory>

#include <fcntl.h>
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
    const char *eq
        = static_cast<const char *>(std::memchr(at, '=', static_cast<std::size_t>(lf - at)));
    int count = 0;
    const auto header = std::from_chars(eq ? eq + 1 : at, lf, count);
    if (header.ec != std::errc() || header.ptr != lf || count < 0)
        return {};
    at = lf + 1;

    TRealPix points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TRealPoint p;
        at = ReadCoordinate(at, end, p.X);
        if (!at || at == end || *at != ';')
            break;
        at = ReadCoordinate(at + 1, end, p.Y);
        if (!at || (at != end && *at++ != '\n'))
            break;
        points.push_back(p);
    }
    points.resize(static_cast<std::size_t>(count), TRealPoint {});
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
