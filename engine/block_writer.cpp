#include "block_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Small texts gathered before a write of their own: whole pages of them.
constexpr std::size_t kStage = std::size_t(1) << 20;
// What one pwritev takes at most.
constexpr int kMaxParts = 1024;

std::uint64_t PageStart(std::uint64_t offset)
{
    return offset - TBlockWriter::Lead(offset);
}

} // namespace

void TBlockWriter::TFree::operator()(char *p) const noexcept
{
    std::free(p);
}

TBlockWriter::TBlockWriter(int fd)
    : m_fd(fd)
    , m_stage(static_cast<char *>(std::aligned_alloc(kAlign, kStage)))
{
    if (!m_stage)
        throw std::bad_alloc();
    m_direct = SetDirect(true);
}

TBlockWriter::~TBlockWriter() = default;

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
        const std::size_t held = m_size - m_staged;
        const std::size_t part = std::min(size, kStage - held);
        std::memcpy(m_stage.get() + held, data, part);
        m_size += part;
        data += part;
        size -= part;
        if (m_size - m_staged == kStage) {
            iovec whole { m_stage.get(), kStage };
            if (const int error = WriteAt(&whole, 1, m_staged))
                return error;
            m_staged = m_size;
        }
    }
    return 0;
}

// Writes the stage's whole pages, keeping the part of the last one.
int TBlockWriter::FlushStage()
{
    const std::size_t whole = PageStart(m_size) - m_staged;
    if (whole == 0)
        return 0;
    iovec part { m_stage.get(), whole };
    if (const int error = WriteAt(&part, 1, m_staged))
        return error;
    std::memcpy(m_stage.get(), m_stage.get() + whole, Lead(m_size));
    m_staged += whole;
    return 0;
}

int TBlockWriter::WritePieces(const TPiece *pieces, std::size_t count)
{
    if (count == 0)
        return 0;
    if (const int error = FlushStage())
        return error;
    std::memcpy(pieces[0].Buffer, m_stage.get(), Lead(m_size));
    const std::uint64_t first = PageStart(m_size);
    std::vector<iovec> parts;
    parts.reserve(count);
    // Each piece's whole pages go as they lie; its last page, shared with the next piece, is
    // finished in the next one's buffer, and the last piece's in the stage.
    std::uint64_t start = m_size;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t end = start + pieces[i].Size;
        const std::size_t whole = PageStart(end) - PageStart(start);
        if (whole > 0)
            parts.push_back({ pieces[i].Buffer, whole });
        char *const shared = i + 1 < count ? pieces[i + 1].Buffer : m_stage.get();
        std::memcpy(shared, pieces[i].Buffer + whole, Lead(end));
        start = end;
    }
    m_size = start;
    m_staged = PageStart(start);
    return parts.empty() ? 0 : WriteAt(parts.data(), static_cast<int>(parts.size()), first);
}

int TBlockWriter::Finish()
{
    const std::size_t held = m_size - m_staged;
    if (held == 0)
        return 0;
    iovec rest { m_stage.get(), held };
    const int error = WriteAt(&rest, 1, m_staged);
    if (error == 0)
        m_staged = m_size;
    return error;
}

int TBlockWriter::WriteAt(iovec *parts, int count, std::uint64_t offset)
{
    const auto turnDirectOff = [&] {
        m_direct = false;
        return SetDirect(false);
    };
    while (count > 0) {
        // Only whole pages go around the cache: the short end of the file goes through it.
        if (m_direct && (Lead(offset) != 0 || parts[count - 1].iov_len % kAlign != 0))
            turnDirectOff();
        const ssize_t n
            = ::pwritev(m_fd, parts, std::min(count, kMaxParts), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A file system may take the flag and still refuse the writes: the rest goes through
        // the cache.
        if (n < 0 && errno == EINVAL && m_direct && turnDirectOff())
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        offset += static_cast<std::uint64_t>(n);
        for (std::size_t done = static_cast<std::size_t>(n); done > 0;) {
            const std::size_t part = std::min(done, parts->iov_len);
            parts->iov_base = static_cast<char *>(parts->iov_base) + part;
            parts->iov_len -= part;
            done -= part;
            if (parts->iov_len == 0) {
                ++parts;
                --count;
            }
        }
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
    }
    return 0;
}
