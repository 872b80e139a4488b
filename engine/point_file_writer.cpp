#include "point_file_writer.h"

#include "atomic_write.h"
#include "errors.h"
#include "number_text.h"
#include "parallel_runs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lines are formatted into blocks of this many points and written in one call each, so that
// memory stays bounded whatever the figure's size.
constexpr std::size_t kBatchPoints = 1 << 15;
// Blocks formatted ahead of the write, per formatting thread.
constexpr std::size_t kSlotsPerThread = 2;

// Formatting costs far more than writing: threads format the blocks ahead into a ring, each
// thread the blocks k, k + runs, ..., while the calling thread writes them in order, so that the
// disk is kept busy while the digits are made. A thread waits only for its slot to be written.
class TBlockRing
{
public:
    TBlockRing(const TRealPix &points, unsigned runs, char between, char after)
        : m_points(points)
        , m_between(between)
        , m_after(after)
        , m_blocks((points.size() + kBatchPoints - 1) / kBatchPoints)
        , m_slots(std::max<std::size_t>(1, runs * kSlotsPerThread))
    {
        for (Slot &slot : m_slots)
            slot.data = std::make_unique<char[]>(kBatchPoints * kMaxPointLine);
        try {
            for (unsigned k = 0; k < runs; ++k)
                m_threads.emplace_back([this, k, runs] { format(k, runs); });
        } catch (...) { }
        // With threads missing, the blocks are formatted by Take() on the calling thread.
        if (m_threads.size() < runs || runs == 0)
            stop();
    }
    ~TBlockRing() { stop(); }
    TBlockRing(const TBlockRing &) = delete;
    TBlockRing &operator=(const TBlockRing &) = delete;

    std::size_t Blocks() const { return m_blocks; }

    // Block b, waited for; false when a point in it is not finite.
    bool Take(std::size_t b, const char *&data, std::size_t &size)
    {
        Slot &slot = m_slots[b % m_slots.size()];
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            lock.unlock();
            slot.finite = format(b, slot);
        } else {
            m_changed.wait(lock, [&] { return slot.block == b; });
        }
        data = slot.data.get();
        size = slot.size;
        return slot.finite;
    }
    // Block b is on its way to the disk: its slot may take the next.
    void Written(std::size_t b)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_written = b + 1;
        }
        m_changed.notify_all();
    }

    void stop() noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    struct Slot
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t block = SIZE_MAX;
        bool finite = true;
    };

    bool format(std::size_t b, Slot &slot)
    {
        const std::size_t begin = b * kBatchPoints;
        const std::size_t end = std::min(m_points.size(), begin + kBatchPoints);
        return FormatPointLines(
            m_points, begin, end, slot.data.get(), slot.size, m_between, m_after);
    }

    void format(unsigned k, unsigned runs)
    {
        for (std::size_t b = k; b < m_blocks; b += runs) {
            Slot &slot = m_slots[b % m_slots.size()];
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || b < m_written + m_slots.size(); });
                if (m_stopped)
                    return;
            }
            const bool finite = format(b, slot);
            {
                const std::lock_guard lock(m_mutex);
                slot.finite = finite;
                slot.block = b;
            }
            m_changed.notify_all();
        }
    }

    const TRealPix &m_points;
    const char m_between;
    const char m_after;
    const std::size_t m_blocks;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_written = 0;
    bool m_stopped = false;
};

} // namespace

bool FormatPointLines(const TRealPix &points, std::size_t begin, std::size_t end, char *out,
    std::size_t &size, char between, char after)
{
    char *const start = out;
    for (std::size_t i = begin; i < end; ++i) {
        const TRealPoint &p = points[i];
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
        out = FloatToExactChars(out, p.X);
        *out++ = between;
        out = FloatToExactChars(out, p.Y);
        *out++ = after;
    }
    size = static_cast<std::size_t>(out - start);
    return true;
}

bool WritePointTexts(
    TAtomicWrite &out, const TRealPix &points, char between, char after, TSaveWatch *watch)
{
    // The calling thread copies every byte on to the file's writer: it keeps a CPU of its own.
    const unsigned cpus = UsableCpus();
    const unsigned runs = points.size() < kParallelFrom || cpus < 2
        ? 0
        : static_cast<unsigned>(std::clamp<std::size_t>(
            points.size() / kBatchPoints, 1, std::min(cpus - 1, kMaxThreads)));
    TBlockRing ring(points, runs, between, after);
    for (std::size_t b = 0; b < ring.Blocks(); ++b) {
        const char *data = nullptr;
        std::size_t size = 0;
        // Nothing has replaced the target yet: the caller's temporary goes with the throw.
        if (!ring.Take(b, data, size))
            throw EInvalidOp();
        out.Write(data, size);
        ring.Written(b);
        const std::size_t begin = b * kBatchPoints;
        if (watch && !watch->Report(std::min(points.size(), begin + kBatchPoints) - begin))
            return false;
    }
    return !(watch && watch->Cancelled());
}

bool SavePointFile(const std::filesystem::path &path, const TRealPix &points, TSaveWatch *watch)
{
    TAtomicWrite saver(path, TSavedFile::Figure);
    // The header must stay within what the reader takes for a count.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        saver.Fail(TSaveReason::TooManyPoints);
    saver.Open(TAtomicWrite::TBlocks::Large);

    char header[32];
    char *end = std::to_chars(header, header + sizeof header, points.size()).ptr;
    *end++ = '\n';
    saver.Write(header, end - header);

    if (!WritePointTexts(saver, points, ';', '\n', watch)) {
        saver.Cancel();
        return false;
    }
    saver.Commit();
    return true;
}
