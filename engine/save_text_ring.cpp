#include "save_text_ring.h"

#include "errors.h"
#include "parallel_runs.h"
#include "point_file_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Chunks made ahead of the write, a thread: enough for the threads to go on while the writer
// holds a write's worth of chunks (kTakeBytes, point_file_writer.cpp).
constexpr std::size_t kSlotsPerThread = 8;

constexpr std::size_t kAlign = TBlockWriter::kAlign;

} // namespace

unsigned PointTextThreads(std::size_t points)
{
    const unsigned cpus = UsableCpus();
    if (points < kParallelFrom || cpus < 2)
        return 0;
    const std::size_t chunks = (points + kPointTextChunk - 1) / kPointTextChunk;
    return static_cast<unsigned>(std::min<std::size_t>({ cpus, kMaxThreads, chunks }));
}

void TPointTextRing::TFree::operator()(char *p) const noexcept
{
    std::free(p);
}

TPointTextRing::TPointTextRing(
    const TRealPix &points, char between, char after, std::uint64_t start, unsigned threads)
    : m_points(points)
    , m_between(between)
    , m_after(after)
    , m_chunks((points.size() + kPointTextChunk - 1) / kPointTextChunk)
    , m_resolvedEnd(start)
{
    // A text made before its start is known goes a page in, and moves back to its lead.
    const std::size_t perChunk = std::min(points.size(), kPointTextChunk);
    const std::size_t bytes = (kAlign + perChunk * kMaxPointLine + kAlign - 1) / kAlign * kAlign;
    m_slots.resize(std::max<std::size_t>(1, std::min(m_chunks, threads * kSlotsPerThread)));
    for (TSlot &slot : m_slots) {
        slot.Data.reset(static_cast<char *>(std::aligned_alloc(kAlign, bytes)));
        if (!slot.Data)
            throw std::bad_alloc();
    }
    try {
        for (unsigned k = 0; k < threads; ++k)
            m_threads.emplace_back([this] { Run(); });
    } catch (...) {
        // Fewer threads do the same work; with none, Take makes every chunk.
    }
}

TPointTextRing::~TPointTextRing()
{
    Stop();
}

void TPointTextRing::Stop() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_formatters.notify_all();
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
}

std::size_t TPointTextRing::Points(std::size_t first, std::size_t end) const
{
    return std::min(m_points.size(), end * kPointTextChunk)
        - std::min(m_points.size(), first * kPointTextChunk);
}

bool TPointTextRing::Make(std::size_t c, TSlot &slot, std::size_t lead)
{
    const std::size_t begin = c * kPointTextChunk;
    const std::size_t end = std::min(m_points.size(), begin + kPointTextChunk);
    return FormatPointLines(
        m_points, begin, end, slot.Data.get() + lead, slot.Size, m_between, m_after);
}

// Gives the chunks made in order after the last with a known start theirs.
void TPointTextRing::Resolve()
{
    while (m_resolved < m_chunks) {
        TSlot &slot = m_slots[m_resolved % m_slots.size()];
        if (slot.Chunk != m_resolved)
            break;
        slot.Start = m_resolvedEnd;
        m_resolvedEnd += slot.Size;
        ++m_resolved;
    }
}

void TPointTextRing::Run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_formatters.wait(lock, [&] {
            return m_stopped || m_failed || m_next >= m_chunks
                || m_next < m_written + m_slots.size();
        });
        if (m_stopped || m_failed || m_next >= m_chunks)
            return;
        const std::size_t c = m_next++;
        TSlot &slot = m_slots[c % m_slots.size()];
        slot.Placed = false;
        slot.Chunk = SIZE_MAX;
        // At its lead when the chunks before are made already; else a page in, to be moved back.
        slot.Made = m_resolved == c ? TBlockWriter::Lead(m_resolvedEnd) : kAlign;
        lock.unlock();

        const bool finite = Make(c, slot, slot.Made);

        lock.lock();
        if (!finite) {
            m_failed = true;
            m_formatters.notify_all();
            m_writer.notify_all();
            return;
        }
        slot.Chunk = c;
        // The chunks whose start this one made known are this thread's to place: no thread
        // waits for another's chunk.
        const std::size_t first = m_resolved;
        Resolve();
        const std::size_t end = m_resolved;
        lock.unlock();
        if (first == end)
            continue;
        for (std::size_t d = first; d < end; ++d) {
            TSlot &placed = m_slots[d % m_slots.size()];
            const std::size_t lead = TBlockWriter::Lead(placed.Start);
            if (lead != placed.Made)
                std::memmove(
                    placed.Data.get() + lead, placed.Data.get() + placed.Made, placed.Size);
        }
        lock.lock();
        for (std::size_t d = first; d < end; ++d)
            m_slots[d % m_slots.size()].Placed = true;
        lock.unlock();
        m_writer.notify_one();
    }
}

std::size_t TPointTextRing::Take(
    std::size_t c, std::vector<TBlockWriter::TPiece> &out, std::size_t maxBytes)
{
    out.clear();
    std::unique_lock lock(m_mutex);
    TSlot &first = m_slots[c % m_slots.size()];
    if (m_threads.empty()) {
        // Every chunk before is written: this one starts where they end.
        if (!Make(c, first, TBlockWriter::Lead(m_resolvedEnd)))
            throw EInvalidOp();
        first.Chunk = c;
        Resolve();
        first.Placed = true;
    } else {
        m_writer.wait(lock, [&] { return m_failed || (first.Chunk == c && first.Placed); });
    }
    // Nothing has replaced the target yet: the caller's temporary goes with the throw.
    if (m_failed)
        throw EInvalidOp();
    std::size_t bytes = 0;
    for (std::size_t d = c; d < m_chunks && out.size() < m_slots.size(); ++d) {
        const TSlot &slot = m_slots[d % m_slots.size()];
        if (slot.Chunk != d || !slot.Placed || (d > c && bytes + slot.Size > maxBytes))
            break;
        out.push_back({ slot.Data.get(), slot.Size });
        bytes += slot.Size;
    }
    return out.size();
}

void TPointTextRing::Written(std::size_t end)
{
    {
        const std::lock_guard lock(m_mutex);
        m_written = end;
    }
    m_formatters.notify_all();
}
