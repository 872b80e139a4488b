#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mappings being read on this thread. The kernel sends the SIGBUS of a memory access to
// the thread that made it, so the handler needs only this thread's list. The list head is
// written before any mapped byte is read, so the handler never makes the variable's first
// access (which, in a shared library, could allocate).
thread_local TFileBytes::TWatchedSpan *tWatched = nullptr;

struct sigaction gPrevious
{
};
std::size_t gPageSize = 4096;

// A SIGBUS that is not ours goes where it would have gone without us.
void PassOn(int sig, siginfo_t *info, void *context)
{
    const auto handler = gPrevious.sa_handler;
    if (handler != SIG_DFL && handler != SIG_IGN) {
        if (gPrevious.sa_flags & SA_SIGINFO)
            gPrevious.sa_sigaction(sig, info, context);
        else
            handler(sig);
        return;
    }
    const bool fault = info->si_code > 0;
    // An ignored signal sent by a process stays ignored, and ours stays for the mappings.
    if (handler == SIG_IGN && !fault)
        return;
    // The default action, which the kernel also gives a fault that is ignored: the fault recurs
    // on return and meets it; a sent signal is raised again and delivered when this returns.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    if (!fault)
        ::raise(sig);
}

// A page of a mapped file past the file's current end faults. Zero pages mapped over the rest
// of the mapping let the access complete; the reader sees NUL bytes, which no line may hold.
void OnBusError(int sig, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    if (info->si_code > 0) {
        char *const at = static_cast<char *>(info->si_addr);
        for (TFileBytes::TWatchedSpan *span = tWatched; span; span = span->Outer) {
            if (at < span->Begin || at >= span->Begin + span->Span)
                continue;
            const std::size_t offset
                = static_cast<std::size_t>(at - span->Begin) & ~(gPageSize - 1);
            char *const page = span->Begin + offset;
            void *const zeros = ::mmap(page, span->Span - offset, PROT_READ,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                // Other threads may be lowering it at the same time.
                std::atomic<char *> &zeroed = (span->Owner ? span->Owner : span)->Zeroed;
                char *before = zeroed.load(std::memory_order_relaxed);
                while ((!before || page < before)
                    && !zeroed.compare_exchange_weak(before, page, std::memory_order_relaxed)) { }
                errno = savedErrno;
                return;
            }
            break;
        }
    }
    errno = savedErrno;
    PassOn(sig, info, context);
}

void InstallBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gPageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action
        {
        };
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // The previous action is taken first so that it is known before ours can run.
        ::sigaction(SIGBUS, nullptr, &gPrevious);
        ::sigaction(SIGBUS, &action, nullptr);
    });
}

class TDescriptor
{
public:
    explicit TDescriptor(int fd)
        : Fd(fd)
    { }
    ~TDescriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Fd;
};

} // namespace

TFileBytes::TFileBytes(const std::filesystem::path &path)
{
    // Non-blocking, so that a FIFO without a writer cannot hold the open up; only a regular
    // file is read at all, so the flag never changes how its bytes are read.
    const TDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Fd < 0) {
        // A socket refuses the open itself.
        Irregular = errno == ENXIO;
        Errno = errno;
        return;
    }
    struct stat info
    {
    };
    if (::fstat(file.Fd, &info) != 0) {
        Errno = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        Irregular = true;
        return;
    }
    if (info.st_size < 0) {
        Errno = EINVAL;
        return;
    }
    if (info.st_size == 0) {
        Open = true; // mmap refuses a zero length; there is nothing to map
        return;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > SIZE_MAX) {
        Errno = EFBIG;
        return;
    }

    InstallBusErrorHandler();
    const auto size = static_cast<std::size_t>(info.st_size);
    void *const data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Fd, 0);
    if (data == MAP_FAILED) {
        Errno = errno;
        return;
    }
    Data = static_cast<const char *>(data);
    Size = size;
    Watched.Begin = static_cast<char *>(data);
    Watched.Span = (size + gPageSize - 1) & ~(gPageSize - 1);
    Watched.Outer = tWatched;
    tWatched = &Watched;
    ::madvise(data, size, MADV_SEQUENTIAL);
    Open = true;

    if (AfterMapHook)
        AfterMapHook();
}

namespace {

void Unlink(TFileBytes::TWatchedSpan &span)
{
    for (TFileBytes::TWatchedSpan **link = &tWatched; *link; link = &(*link)->Outer) {
        if (*link == &span) {
            *link = span.Outer;
            break;
        }
    }
}

} // namespace

const char *TFileBytes::Release(const char *from, const char *to, bool more) const
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t unit = more ? std::max<std::uintptr_t>(kHugePage, gPageSize) : gPageSize;
    const auto begin = (reinterpret_cast<std::uintptr_t>(from) + gPageSize - 1) & ~(gPageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(to) & ~(unit - 1);
    if (!Data || end <= begin)
        return from;
    // The mapping is private and read-only, so no page holds anything the file does not.
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
    return reinterpret_cast<const char *>(end);
}

TFileBytes::~TFileBytes()
{
    if (!Data)
        return;
    Unlink(Watched);
    ::munmap(Watched.Begin, Watched.Span);
}

TFileBytes::TThreadWatch::TThreadWatch(const TFileBytes &file)
{
    Watched.Begin = file.Watched.Begin;
    Watched.Span = file.Watched.Span;
    Watched.Owner = &file.Watched;
    Watched.Outer = tWatched;
    tWatched = &Watched;
}

TFileBytes::TThreadWatch::~TThreadWatch()
{
    Unlink(Watched);
}
