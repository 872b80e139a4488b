#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The steps of the memory budget, each on the text or folder it is handed, for its tests and
// the fuzz targets; the program calls memory_budget.h.
namespace memory_budget_internal {

inline constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The pieces of s between the separators, empty ones included: one more than there are seps.
std::vector<std::string_view> Split(std::string_view s, char sep);

// The bytes MemAvailable gives in a /proc/meminfo text (which counts in KiB); kUnknown
// without a readable figure.
std::uint64_t MemAvailable(std::string_view meminfo);

// One cgroup hierarchy and the files holding its limit and usage.
struct TCgroupFiles
{
    bool V2;
    const char *Limit;
    const char *Usage;
};
inline constexpr TCgroupFiles kCgroupV2 { true, "memory.max", "memory.current" };
inline constexpr TCgroupFiles kCgroupV1 { false, "memory.limit_in_bytes", "memory.usage_in_bytes" };

// Where a hierarchy is mounted, and which of its cgroups the mount shows as its root.
struct TCgroupMount
{
    std::string Root;
    std::string Point;
};

// The process's path in the hierarchy, from a /proc/self/cgroup text: "0::/path" for v2,
// "n:...,memory,...:/path" for v1. None when the process is in no cgroup of it.
std::optional<std::string_view> CgroupPath(const TCgroupFiles &files, std::string_view membership);

// The hierarchy's mount, from a /proc/self/mountinfo text. None when it is not mounted.
std::optional<TCgroupMount> CgroupMount(const TCgroupFiles &files, std::string_view mounts);

// The room under the limits of the cgroup at path and of every cgroup above it up to the
// mount's, read from the folders under mount.Point; kUnknown when none has a limit.
std::uint64_t CgroupRoom(
    const TCgroupFiles &files, const TCgroupMount &mount, std::string_view path);

// What the kernel says about the system, as the texts of its files.
struct TSystemTexts
{
    std::string_view MemInfo; // /proc/meminfo
    std::string_view Membership; // /proc/self/cgroup
    std::string_view Mounts; // /proc/self/mountinfo
};

// AvailableMemory on these texts, and on the process's own RLIMIT_AS.
std::uint64_t AvailableMemory(const TSystemTexts &texts);

} // namespace memory_budget_internal
