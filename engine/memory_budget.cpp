/*
 * Estimates how many bytes the process can still take and how much of that a figure may use.
 * AvailableMemory() reads three /proc texts and passes them to the internal overload, which takes
 * the smallest of several independent bounds. A bound that can't be determined is kUnknown, the
 * largest 64-bit value, so it drops out of the minimum. For a cgroup bound, the membership text
 * gives the process's path, the mount table gives the folder, and CgroupRoom walks upward between
 * them. The bytes-per-point setting is the one value kept between calls.
 */
#include "memory_budget.h"

#include "figure_arrays.h"
#include "memory_budget_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using memory_budget_internal::kUnknown;
using memory_budget_internal::Split;
using memory_budget_internal::TCgroupFiles;
using memory_budget_internal::TCgroupMount;
using memory_budget_internal::TSystemTexts;

// A kernel-made text file, whole. These are small; a runaway one is cut rather than held.
std::string ReadText(const std::string &path)
{
    constexpr std::size_t kLimit = 1 << 20;
    std::string text;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // An empty text holds no number and matches no line, so callers end up at kUnknown.
    if (fd < 0)
        return text;
    char buf[4096];
    while (text.size() < kLimit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be one number that fits: "max", "-1" and "" all fail. Use value only
// on true, since "12x" stores 12 and still returns false.
bool ToNumber(std::string_view s, std::uint64_t &value)
{
    s = Trim(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// mountinfo writes a space, tab, newline or backslash in a path as \ooo.
std::string Unescape(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto octal = [&](std::size_t k) { return s[k] >= '0' && s[k] <= '7'; };
        // The bound i + 3 < size keeps all three digit reads inside s. "\040" becomes 0 * 64 + 4 *
        // 8 + 0 = 32, a space; an incomplete escape is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(
                (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool HasMemory(std::string_view list)
{
    for (std::string_view item : Split(list, ','))
        if (item == "memory")
            return true;
    return false;
}

std::uint64_t HierarchyRoom(const TCgroupFiles &files, const TSystemTexts &texts)
{
    const std::optional<std::string_view> path
        = memory_budget_internal::CgroupPath(files, texts.Membership);
    if (!path)
        return kUnknown;
    const std::optional<TCgroupMount> mount
        = memory_budget_internal::CgroupMount(files, texts.Mounts);
    return mount ? memory_budget_internal::CgroupRoom(files, *mount, *path) : kUnknown;
}

std::uint64_t AddressSpaceRoom()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnknown;
    const std::string statm = ReadText("/proc/self/statm");
    std::uint64_t pages = 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // The first field of statm is the total program size in pages, the quantity RLIMIT_AS limits.
    if (pageSize <= 0 || !ToNumber(statm.substr(0, statm.find(' ')), pages))
        return kUnknown;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(pageSize);
    const std::uint64_t cap = limit.rlim_cur;
    // Unsigned subtraction would wrap to a huge room if usage were at or past the cap, hence the
    // 0.
    return cap > used ? cap - used : 0;
}

} // namespace

namespace memory_budget_internal {

std::vector<std::string_view> Split(std::string_view s, char sep)
{
    // The pieces are views into s, so its buffer must outlive them. "a,,b" gives "a", "" and "b";
    // an empty s gives one empty piece.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

std::uint64_t MemAvailable(std::string_view meminfo)
{
    for (std::string_view line : Split(meminfo, '\n')) {
        constexpr std::string_view key = "MemAvailable:";
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        line = Trim(line);
        const std::size_t unit = line.find(' ');
        std::uint64_t kib = 0;
        // The bound on kib keeps the product from wrapping. "MemAvailable:   2048 kB" gives 2048 *
        // 1024 = 2097152.
        if (ToNumber(line.substr(0, unit), kib) && kib <= kUnknown / 1024)
            return kib * 1024;
        return kUnknown;
    }
    return kUnknown;
}

std::optional<std::string_view> CgroupPath(const TCgroupFiles &files, std::string_view membership)
{
    for (std::string_view line : Split(membership, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second
            = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // Only the first two colons separate fields, so a path containing colons comes back whole.
        // "0::/a/b" gives "/a/b" for v2.
        if (files.V2 ? id == "0" && controllers.empty() : HasMemory(controllers))
            return line.substr(second + 1);
    }
    return std::nullopt;
}

std::optional<TCgroupMount> CgroupMount(const TCgroupFiles &files, std::string_view mounts)
{
    for (std::string_view line : Split(mounts, '\n')) {
        // A mountinfo line has a varying number of optional fields before " - ", so the type and
        // options are counted from the dash, the root and mount point from the start.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> left = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> right = Split(line.substr(dash + 3), ' ');
        if (left.size() < 5 || right.size() < 3)
            continue;
        const bool match
            = files.V2 ? right[0] == "cgroup2" : right[0] == "cgroup" && HasMemory(right[2]);
        if (!match)
            continue;
        // With an empty mount point, CgroupRoom would look for the limit files in the filesystem's
        // root folder.
        if (left[4].empty())
            return std::nullopt;
        return TCgroupMount { Unescape(left[3]), Unescape(left[4]) };
    }
    return std::nullopt;
}

std::uint64_t CgroupRoom(
    const TCgroupFiles &files, const TCgroupMount &mount, std::string_view path)
{
    // Inside a cgroup namespace the path may not lie under the mount's root; the mount itself is
    // then the nearest cgroup that can be read.
    std::string dir = mount.Point;
    // The prefix must end at a path component: root "/a" covers "/a" and "/a/b" but not "/ab".
    const bool under = path.substr(0, mount.Root.size()) == mount.Root
        && (path.size() == mount.Root.size() || mount.Root.ends_with('/')
            || path[mount.Root.size()] == '/');
    if (under) {
        std::string_view below = path.substr(mount.Root.size());
        while (!below.empty() && below.front() == '/')
            below.remove_prefix(1);
        if (!below.empty())
            dir += '/' + std::string(below);
    }

    std::uint64_t room = kUnknown;
    // A limit on any ancestor binds too, so the smallest room wins. With root "/a", path "/a/b/c"
    // and mount point "/m", the folders read are "/m/b/c", "/m/b" and "/m".
    for (;;) {
        std::uint64_t limit = 0;
        std::uint64_t usage = 0;
        // v2 writes "max" for no limit, which does not convert and so counts as none.
        if (ToNumber(ReadText(dir + '/' + files.Limit), limit)
            && ToNumber(ReadText(dir + '/' + files.Usage), usage))
            room = std::min(room, limit > usage ? limit - usage : 0);
        if (dir.size() <= mount.Point.size())
            break;
        // A longer dir has a slash right after the mount point, so the cut never goes shorter than
        // the mount point.
        dir.erase(dir.rfind('/'));
    }
    return room;
}

std::uint64_t AvailableMemory(const TSystemTexts &texts)
{
    std::uint64_t room = MemAvailable(texts.MemInfo);
    // Both hierarchies are tried, since a system can have v1 and v2 mounted side by side.
    room = std::min(room, HierarchyRoom(kCgroupV2, texts));
    room = std::min(room, HierarchyRoom(kCgroupV1, texts));
    room = std::min(room, AddressSpaceRoom());
    return room;
}

} // namespace memory_budget_internal

std::uint64_t AvailableMemory()
{
    // TSystemTexts holds only views, so these strings must live until the call returns.
    const std::string meminfo = ReadText("/proc/meminfo");
    const std::string membership = ReadText("/proc/self/cgroup");
    const std::string mounts = ReadText("/proc/self/mountinfo");
    return memory_budget_internal::AvailableMemory({ meminfo, membership, mounts });
}

std::uint64_t UsableForFigure(std::uint64_t available)
{
    // Without this test the subtraction would turn "unknown" into an ordinary-looking number.
    if (available == memory_budget_internal::kUnknown)
        return available;
    constexpr std::uint64_t kLeastMargin = std::uint64_t(1) << 30;
    // The eighth takes over above 8 GiB: 16 GiB leaves 14, 4 GiB leaves 3, and 1 GiB or less
    // leaves 0.
    const std::uint64_t margin = std::max(available / 8, kLeastMargin);
    return available > margin ? available - margin : 0;
}

std::uint64_t UsableForFigure()
{
    return UsableForFigure(AvailableMemory());
}

namespace {

std::atomic<std::uint64_t> &BytesPerPoint()
{
    // A function-local static is initialised on first use, so even another file's static
    // initialiser can set it.
    static std::atomic<std::uint64_t> bytes { sizeof(TRealPoint) + sizeof(TScreenPoint) };
    return bytes;
}

} // namespace

std::uint64_t FigureBytesPerPoint()
{
    // Relaxed order is enough because the number stands alone and publishes no other data.
    return BytesPerPoint().load(std::memory_order_relaxed);
}

void SetFigureBytesPerPoint(std::uint64_t bytes)
{
    BytesPerPoint().store(bytes, std::memory_order_relaxed);
}
