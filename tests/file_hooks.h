#pragma once

// What the file tests share: the process's open descriptors, hooks that change a file right
// after the reader has mapped it, and a lowered address-space limit.

#include "file_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

inline int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// What a hook, which cannot capture, works on.
inline std::string gHookPath;
inline off_t gHookCut = 0;

inline void TruncateNow()
{
    if (::truncate(gHookPath.c_str(), gHookCut) != 0)
        std::abort();
}

// Runs hook after every mapping made while it lives.
class THook
{
public:
    explicit THook(void (*hook)()) { TFileBytes::AfterMapHook = hook; }
    ~THook() { TFileBytes::AfterMapHook = nullptr; }
    THook(const THook &) = delete;
    THook &operator=(const THook &) = delete;
};

// Lowers RLIMIT_AS to what the process uses now plus room, for one scope.
class TAddressLimit
{
public:
    explicit TAddressLimit(std::uint64_t room)
    {
        ::getrlimit(RLIMIT_AS, &Saved);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit lowered = Saved;
        lowered.rlim_cur = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + room;
        Ok = pages > 0 && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~TAddressLimit() { ::setrlimit(RLIMIT_AS, &Saved); }
    bool Ok = false;

private:
    rlimit Saved {};
};
