#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string_view>

// The bytes of a regular file, mapped read-only for one pass. The file descriptor is closed as
// soon as the mapping exists; the destructor removes the mapping.
//
// Only a regular file is opened, and without waiting: a directory, FIFO, socket or device
// counts as unreadable. Another program may shorten the file while it is mapped; the pages
// past its new end then read as zero bytes instead of killing the process with SIGBUS, and
// Faulted() turns true. Reading past the end of the mapping is still the caller's fault.
class TFileBytes
{
public:
    explicit TFileBytes(const std::filesystem::path &path);
    ~TFileBytes();
    TFileBytes(const TFileBytes &) = delete;
    TFileBytes &operator=(const TFileBytes &) = delete;

    // False when the path could not be opened, is not a regular file, or could not be mapped.
    bool IsOpen() const { return Open; }
    std::string_view Bytes() const { return { Data, Size }; }
    // True once some of the bytes had to be supplied as zeros because the file had shrunk.
    bool Faulted() const { return Guard.Faulted != 0; }

    // Called, when set, once a file is mapped and before any of it is read: lets a test change
    // the file at exactly that moment.
    static inline void (*AfterMapHook)() = nullptr;

    // The mapping as the SIGBUS handler sees it; one per live object, innermost first.
    struct TGuard
    {
        char *Begin = nullptr;
        std::size_t Span = 0; // whole pages
        volatile std::sig_atomic_t Faulted = 0;
        TGuard *Outer = nullptr;
    };

private:
    const char *Data = nullptr;
    std::size_t Size = 0;
    bool Open = false;
    TGuard Guard;
};
