#pragma once

#include "block_writer.h"
#include "graph_processor.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The points' texts of a save are made in chunks of this many points.
constexpr std::size_t kPointTextChunk = std::size_t(1) << 14;

// The threads that make a save's digits: none (the writing thread makes them) for a small
// figure or on one CPU; else one a usable CPU, up to kMaxThreads. The writing thread mostly
// waits for the disk, so it keeps no CPU of its own.
unsigned PointTextThreads(std::size_t points);

// The texts of a figure's points made ahead on threads into a bounded ring of buffers, while
// the calling thread takes them in order and writes them. A chunk's text is placed in its buffer
// where a page of the file has it (TBlockWriter::TPiece), so that it goes to the disk from
// there: the chunks are made in any order, and each learns where it starts once the sizes of
// those before it are known. With no threads, Take makes each chunk itself.
class TPointTextRing
{
public:
    // start: where the first point's text goes in the file.
    TPointTextRing(
        const TRealPix &points, char between, char after, std::uint64_t start, unsigned threads);
    ~TPointTextRing();
    TPointTextRing(const TPointTextRing &) = delete;
    TPointTextRing &operator=(const TPointTextRing &) = delete;

    std::size_t Chunks() const { return m_chunks; }
    // The points of chunks [first, end).
    std::size_t Points(std::size_t first, std::size_t end) const;

    // Chunk c, waited for, and the chunks made after it in order, up to maxBytes of text in all
    // (c at least), as pieces into out; their count. Throws EInvalidOp once a point is found not
    // to be finite.
    std::size_t Take(std::size_t c, std::vector<TBlockWriter::TPiece> &out, std::size_t maxBytes);
    // The chunks before end are written: their buffers may take the next ones.
    void Written(std::size_t end);

private:
    struct TFree
    {
        void operator()(char *p) const noexcept;
    };
    struct TSlot
    {
        std::unique_ptr<char, TFree> Data;
        std::size_t Chunk = SIZE_MAX; // the chunk made in it, once made
        std::size_t Size = 0;
        std::size_t Made = 0; // where its text was made
        std::uint64_t Start = 0; // in the file, once the chunks before are made
        bool Placed = false; // at Start's lead, ready to be written
    };

    void Run();
    bool Make(std::size_t c, TSlot &slot, std::size_t lead);
    void Resolve();
    void Stop() noexcept;

    const TRealPix &m_points;
    const char m_between;
    const char m_after;
    const std::size_t m_chunks;
    std::vector<TSlot> m_slots;

    std::mutex m_mutex;
    std::condition_variable m_formatters; // a slot freed, a stop
    std::condition_variable m_writer; // a chunk placed, a failure
    std::size_t m_next = 0; // the next chunk to make
    std::size_t m_resolved = 0; // chunks whose start is known
    std::uint64_t m_resolvedEnd; // where the text of chunk m_resolved goes
    std::size_t m_written = 0;
    bool m_failed = false; // a point not finite
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};
