#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string_view>

// The bytes of a regular file, mapped read-only for one pass. The file descriptor is closed as
// soon as the mapping exists; the destructor removes the mapping.
//
// Only a regular file is opened, and without waiting: a directory, FIFO, socket or device
// counts as unreadable. Another program may shorten the file while it is mapped; the pages
// past its new end then read as zero bytes instead of killing the process with SIGBUS, and
// ZeroedUpTo says which bytes may have been affected. Reading past the end of the mapping is
// still the caller's fault.
class TFileBytes
{
public:
    explicit TFileBytes(const std::filesystem::path &path);
    ~TFileBytes();
    TFileBytes(const TFileBytes &) = delete;
    TFileBytes &operator=(const TFileBytes &) = delete;

    // False when the path could not be opened, is not a regular file, or could not be mapped.
    bool IsOpen() const { return Open; }
    // Why it is not open: the path is there but is no regular file, or else the errno of the
    // step that failed.
    bool NotRegular() const { return Irregular; }
    int OpenError() const { return Errno; }
    std::string_view Bytes() const { return { Data, Size }; }
    // Whether the byte at p, or one before it, has read as zero because the file had shrunk.
    // Zeros are supplied a page at a time, from the first page found missing to the end.
    bool ZeroedUpTo(const char *p) const
    {
        const char *const zeroed = Watched.Zeroed.load(std::memory_order_relaxed);
        return zeroed && zeroed <= p;
    }

    // Gives back the whole pages of [from, to) within the mapping: they leave the process's
    // resident set, and a page touched again is read again from the file (or, past the end of
    // a shrunken file, is zeros again). The reading calls it behind itself, so that a large
    // file does not stay resident once read. Returns where the next call may start: to,
    // rounded down to a page. A reading that goes on past to asks for whole huge pages only
    // (more): the page cache maps a large file's pages in 2 MiB units, and giving back part of
    // one splits its mapping, an interruption of every thread of the process.
    const char *Release(const char *from, const char *to, bool more = false) const;

    // Called, when set, once a file is mapped and before any of it is read: lets a test change
    // the file at exactly that moment.
    static inline void (*AfterMapHook)() = nullptr;

    // The mapping as the SIGBUS handler sees it; one per live object and per reading thread,
    // innermost first.
    struct TWatchedSpan
    {
        char *Begin = nullptr;
        std::size_t Span = 0; // whole pages
        std::atomic<char *> Zeroed { nullptr }; // the lowest page read as zeros
        static_assert(std::atomic<char *>::is_always_lock_free, "set in a signal handler");
        TWatchedSpan *Outer = nullptr;
        TWatchedSpan *Owner = nullptr; // where a thread's span reports, the object's own
    };

    // Lets the thread that makes it read the mapping under the same watch, for as long as it
    // lives: a page past the end of a shrunken file reads as zeros on that thread too, and
    // ZeroedUpTo sees it. Made and destroyed on that thread, within the object's lifetime.
    class TThreadWatch
    {
    public:
        explicit TThreadWatch(const TFileBytes &file);
        ~TThreadWatch();
        TThreadWatch(const TThreadWatch &) = delete;
        TThreadWatch &operator=(const TThreadWatch &) = delete;

    private:
        TWatchedSpan Watched;
    };

private:
    const char *Data = nullptr;
    std::size_t Size = 0;
    bool Open = false;
    bool Irregular = false;
    int Errno = 0;
    mutable TWatchedSpan Watched; // thread watches report to it
};
