/*
 * Each write goes through one memfd that the object owns from constructor to destructor, so the
 * path made from its descriptor number works only while the object lives.
 */
#include "memory_file.h"

#include "fuzz_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Fd is declared before Name, so it is already set when the path is built from it.
TMemoryFile::TMemoryFile()
    : Fd(::memfd_create("affine2d-fuzz", MFD_CLOEXEC))
    , Name("/proc/self/fd/" + std::to_string(Fd))
{
    FUZZ_CHECK(Fd >= 0, "memfd_create failed");
}

TMemoryFile::~TMemoryFile()
{
    ::close(Fd);
}

void TMemoryFile::Write(std::string_view bytes)
{
    // Emptied first, so a shorter input keeps no tail of a longer one.
    FUZZ_CHECK(::ftruncate(Fd, 0) == 0, "ftruncate failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked; the next turn resumes at done.
        const ssize_t n
            = ::pwrite(Fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        FUZZ_CHECK(n > 0, "pwrite failed");
        done += static_cast<std::size_t>(n);
    }
}

int TMemoryFile::LowestFreeDescriptor() const
{
    // With a minimum of 0 the duplicate gets the lowest free number, and closing it frees that
    // number again.
    const int probe = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    FUZZ_CHECK(probe >= 0, "F_DUPFD failed");
    ::close(probe);
    return probe;
}
