#include "block_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A multiple of any file system's block size, at an address so aligned.
constexpr std::size_t kAlign = 4096;
// Blocks gathered or being written at once.
constexpr std::size_t kBlocks = 3;

} // namespace

void TBlockWriter::TFree::operator()(char *p) const noexcept
{
    std::free(p);
}

TBlockWriter::TBlockWriter(int fd)
    : m_fd(fd)
{
    for (std::size_t i = 0; i < kBlocks; ++i) {
        TBlock block(static_cast<char *>(std::aligned_alloc(kAlign, kBlock)));
        if (!block)
            throw std::bad_alloc();
        m_free.push_back(std::move(block));
    }
    m_current = std::move(m_free.back());
    m_free.pop_back();
    m_direct = SetDirect(true);
    m_thread = std::thread([this] { Run(); });
}

TBlockWriter::~TBlockWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool TBlockWriter::SetDirect(bool on) noexcept
{
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(m_fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

int TBlockWriter::Write(const char *data, std::size_t size)
{
    while (size > 0) {
        const std::size_t part = std::min(size, kBlock - m_filled);
        std::memcpy(m_current.get() + m_filled, data, part);
        m_filled += part;
        data += part;
        size -= part;
        if (m_filled == kBlock) {
            if (const int error = Hand(kBlock))
                return error;
        }
    }
    const std::lock_guard lock(m_mutex);
    return m_error;
}

// Queues the current block for the thread and takes a free one, waiting for it.
int TBlockWriter::Hand(std::size_t size)
{
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(m_current));
    m_queuedSize = size;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_free.empty() || m_error != 0; });
    if (m_error != 0)
        return m_error;
    m_current = std::move(m_free.back());
    m_free.pop_back();
    m_filled = 0;
    return 0;
}

int TBlockWriter::Finish()
{
    if (m_filled > 0) {
        if (const int error = Hand(m_filled))
            return error;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() || m_error != 0; });
    return m_error;
}

void TBlockWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty() || m_error != 0)
            return;
        TBlock block = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        const std::size_t size = m_queue.empty() ? m_queuedSize : kBlock;
        lock.unlock();
        const int error = WriteAt(block.get(), size, m_offset);
        m_offset += size;
        lock.lock();
        m_free.push_back(std::move(block));
        m_error = error;
        // The queue is told empty only once its last block is written.
        m_changed.notify_all();
        if (error != 0)
            return;
    }
}

int TBlockWriter::WriteAt(const char *data, std::size_t size, std::uint64_t offset)
{
    // Only whole blocks go around the cache.
    if (m_direct && size % kAlign != 0)
        m_direct = !SetDirect(false) && m_direct;
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A file system may take the flag and still refuse the writes: the rest goes through
        // the cache.
        if (n < 0 && errno == EINVAL && m_direct) {
            m_direct = false;
            if (SetDirect(false))
                continue;
        }
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}
