#pragma once

// What the file tests share: the process's open descriptors, and hooks that change a file
// right after the reader has mapped it.

#include "file_bytes.h"

#include <cstdlib>
#include <filesystem>
#include <string>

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
