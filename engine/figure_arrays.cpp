#include "figure_arrays.h"

#include "parallel_runs.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct TSpare
{
    void *Block = nullptr;
    std::size_t Bytes = 0;
};

std::mutex &SpareLock()
{
    static std::mutex lock;
    return lock;
}

// The newest last.
std::array<TSpare, 2> &Spares()
{
    static std::array<TSpare, 2> spares;
    return spares;
}

std::atomic<std::uint64_t> &ReuseCount()
{
    static std::atomic<std::uint64_t> reused { 0 };
    return reused;
}

std::atomic<std::uint64_t> &CopyCount()
{
    static std::atomic<std::uint64_t> copies { 0 };
    return copies;
}

// A buffer of its own for the points of from, with room for at least capacity of them.
// Counted as a copy that a change through a sharing figure made, unless asked for by name.
// A buffer of the first `size` points of from (all of them by default, the rest unwritten when
// there are fewer), with room for at least capacity.
std::shared_ptr<TFigureBuffer> CopiedBuffer(const TRealPix::Storage &from, std::size_t capacity,
    bool counted = true, std::size_t size = SIZE_MAX)
{
    if (size == SIZE_MAX)
        size = from.size();
    auto buffer = std::make_shared<TFigureBuffer>();
    TRealPix::Storage *const copy = &buffer->Points;
    copy->reserve(std::max(capacity, size));
    copy->resize(size); // unwritten until the runs copy into it
    CopyInRuns(from.data(), std::min(size, from.size()), copy->data());
    if (counted)
        CopyCount().fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

} // namespace

void *FigureBlocks::Allocate(std::size_t bytes)
{
    {
        const std::lock_guard hold(SpareLock());
        auto &spares = Spares();
        for (std::size_t i = 0; i < spares.size(); ++i) {
            if (spares[i].Block && spares[i].Bytes == bytes) {
                void *const block = spares[i].Block;
                // The one left stays the older.
                if (i == 0)
                    spares[0] = spares[1];
                spares[1] = {};
                ReuseCount().fetch_add(1, std::memory_order_relaxed);
                return block;
            }
        }
    }
    // No huge pages asked for: where the kernel compacts memory to give them (transparent huge
    // pages on advice), the first touch of a new figure's pages cost three times what it does
    // on plain pages (a first transform of 10^8 points 0.9 s instead of 0.3 s).
    return ::operator new(bytes);
}

void FigureBlocks::Free(void *block, std::size_t bytes) noexcept
{
    TSpare gone;
    {
        const std::lock_guard hold(SpareLock());
        auto &spares = Spares();
        if (!spares[0].Block) {
            spares[0] = { block, bytes };
        } else if (!spares[1].Block) {
            spares[1] = { block, bytes };
        } else {
            gone = spares[0];
            spares[0] = spares[1];
            spares[1] = { block, bytes };
        }
    }
    if (gone.Block)
        ::operator delete(gone.Block);
}

void FigureBlocks::Release() noexcept
{
    KeepOnly(0, 0);
}

namespace {

// Frees every block kept but those keep takes, the older staying the older.
template <typename Keep>
void KeepWhere(const Keep &keep) noexcept
{
    std::array<TSpare, 2> gone;
    {
        const std::lock_guard hold(SpareLock());
        auto &spares = Spares();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < spares.size(); ++i) {
            const TSpare spare = std::exchange(spares[i], TSpare {});
            (spare.Block && keep(spare.Bytes) ? spares[kept++] : gone[i]) = spare;
        }
    }
    for (const TSpare &spare : gone)
        if (spare.Block)
            ::operator delete(spare.Block);
}

} // namespace

void FigureBlocks::KeepOnly(std::size_t bytes, std::size_t otherBytes) noexcept
{
    KeepWhere([&](std::size_t b) { return b != 0 && (b == bytes || b == otherBytes); });
}

void FigureBlocks::KeepAtMost(std::size_t bytes) noexcept
{
    KeepWhere([&](std::size_t b) { return b <= bytes; });
}

std::size_t FigureBlocks::SpareBytes() noexcept
{
    const std::lock_guard hold(SpareLock());
    std::size_t bytes = 0;
    for (const TSpare &spare : Spares())
        bytes += spare.Block ? spare.Bytes : 0;
    return bytes;
}

std::uint64_t FigureBlocks::Reused() noexcept
{
    return ReuseCount().load(std::memory_order_relaxed);
}

std::uint64_t TRealPix::Copies() noexcept
{
    return CopyCount().load(std::memory_order_relaxed);
}

const TRealPix::Storage &TRealPix::Read() const
{
    static const Storage none;
    return m_buffer ? m_buffer->Points : none;
}

TRealPix::Storage &TRealPix::Own()
{
    if (!m_buffer)
        m_buffer = std::make_shared<TFigureBuffer>();
    else if (m_buffer.use_count() > 1)
        m_buffer = CopiedBuffer(m_buffer->Points, m_buffer->Points.size());
    // Whoever has writing access may change any point.
    m_buffer->BoxKnown = false;
    m_buffer->Stamp = 0;
    return m_buffer->Points;
}

std::uint64_t TRealPix::Stamp() const
{
    static std::atomic<std::uint64_t> last { 0 };
    if (!m_buffer)
        return 0;
    if (m_buffer->Stamp == 0)
        m_buffer->Stamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return m_buffer->Stamp;
}

TRealPix::Storage &TRealPix::Grown()
{
    if (m_buffer && m_buffer.use_count() > 1)
        m_buffer = CopiedBuffer(m_buffer->Points, m_buffer->Points.size() + 1);
    return Own();
}

TFigureBox TRealPix::Box() const
{
    if (!m_buffer)
        return {};
    const std::lock_guard hold(m_buffer->BoxLock);
    if (!m_buffer->BoxKnown) {
        const TRealPoint *const p = m_buffer->Points.data();
        const std::size_t n = m_buffer->Points.size();
        std::array<TFigureBox, kMaxThreads> parts {};
        ForEachRun(
            n, ThreadsFor(n, kParallelFrom), [&](unsigned k, std::size_t begin, std::size_t end) {
                TFigureBox box;
                for (std::size_t i = begin; i < end; ++i)
                    box.Add(p[i].X, p[i].Y);
                parts[k] = box;
            });
        TFigureBox box;
        for (const TFigureBox &part : parts)
            box.Add(part);
        m_buffer->Box = box;
        m_buffer->BoxKnown = true;
    }
    return m_buffer->Box;
}

void TRealPix::KeepBox(const TFigureBox &box)
{
    if (!m_buffer || m_buffer.use_count() > 1)
        return;
    const std::lock_guard hold(m_buffer->BoxLock);
    m_buffer->Box = box;
    m_buffer->BoxKnown = true;
}

void TRealPix::reserve(size_type n)
{
    if (n <= capacity() && Holders() <= 1)
        return;
    if (m_buffer && m_buffer.use_count() > 1)
        m_buffer = CopiedBuffer(m_buffer->Points, n);
    else
        Own().reserve(n);
}

void TRealPix::resize(size_type n)
{
    if (n == size())
        return;
    if (n == 0) {
        // A shared buffer stays with the others; an own one keeps its room, as a vector's does.
        if (Holders() > 1)
            clear();
        else if (m_buffer)
            Own().clear();
        return;
    }
    if (m_buffer && m_buffer.use_count() > 1) {
        m_buffer = CopiedBuffer(m_buffer->Points, n, true, n);
        return;
    }
    Own().resize(n);
}

void TRealPix::resize(size_type n, const TRealPoint &value)
{
    const size_type before = size();
    resize(n);
    if (n > before)
        std::fill(m_buffer->Points.begin() + static_cast<difference_type>(before),
            m_buffer->Points.end(), value);
}

TRealPix::iterator TRealPix::insert(const_iterator at, const TRealPoint &p)
{
    const auto offset = at - begin();
    Storage &own = Grown();
    return own.data() + (own.insert(own.begin() + offset, p) - own.begin());
}

TRealPix::iterator TRealPix::erase(const_iterator first, const_iterator last)
{
    const auto from = first - begin();
    const auto to = last - begin();
    if (from == to)
        return data() + from;
    Storage &own = Own();
    return own.data() + (own.erase(own.begin() + from, own.begin() + to) - own.begin());
}

void TRealPix::shrink_to_fit()
{
    if (m_buffer && m_buffer.use_count() == 1)
        m_buffer->Points.shrink_to_fit();
}

bool operator==(const TRealPix &a, const TRealPix &b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::equal(a.begin(), a.end(), b.begin()));
}

TRealPix FigureCopy(const TRealPix &points)
{
    TRealPix copy;
    if (!points.empty())
        copy.m_buffer = CopiedBuffer(points.m_buffer->Points, points.size(), false);
    return copy;
}

bool HoldSameBits(const TRealPix &a, const TRealPix &b)
{
    return a.size() == b.size()
        && (a.SharesWith(b) || a.empty() || SameBytesInRuns(a.data(), b.data(), a.size()));
}
