#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include <sched.h>

// Splitting large work over threads, for the engine's loops whose result does not depend on
// how the work was split: the point file's lines (point_read_threads.cpp), the polyline's
// segments (raster_parts.cpp), the figure's copy and projection (graph_processor.cpp) and the
// transforms (transforms.cpp).

// Work of fewer items than this (lines of a point file, points of a polyline) is done on the
// calling thread: below it, starting threads costs more than they save.
constexpr std::size_t kParallelFrom = std::size_t(1) << 16;

// At most this many threads share one piece of work.
constexpr unsigned kMaxThreads = 8;

// The CPUs this process may run on.
inline unsigned UsableCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// How many threads share work of `items` items: one for every whole itemsPerThread items and
// one more, but no more than the usable CPUs and kMaxThreads; 1 (the calling thread alone)
// below kParallelFrom items or with one usable CPU.
inline unsigned ThreadsFor(std::size_t items, std::size_t itemsPerThread)
{
    if (items < kParallelFrom)
        return 1;
    return static_cast<unsigned>(
        std::min<std::size_t>({ UsableCpus(), kMaxThreads, items / itemsPerThread + 1 }));
}

// Runs work(k) for k = 0 .. runs - 1, each on a thread of its own; false when a thread could
// not be started, after the ones that were have finished. work must not throw.
template <typename Work>
bool RunEach(unsigned runs, const Work &work)
{
    std::vector<std::thread> threads;
    bool started = true;
    try {
        threads.reserve(runs);
        for (unsigned k = 0; k < runs; ++k)
            threads.emplace_back(work, k);
    } catch (...) {
        started = false; // a thread left unjoined would end the process
    }
    for (std::thread &t : threads)
        t.join();
    return started;
}

// Where run k starts when [0, n) is split into `runs` contiguous runs, the first n % runs of
// them one item longer; run k is [RunStart(n, runs, k), RunStart(n, runs, k + 1)).
constexpr std::size_t RunStart(std::size_t n, unsigned runs, unsigned k)
{
    return n / runs * k + std::min<std::size_t>(n % runs, k);
}

// Runs work(k, begin, end) for each run k of [0, n) split into min(runs, kMaxThreads) runs: on
// threads of their own when there are two or more, else on the calling thread. A run whose
// thread could not be started is done on the calling thread afterwards, so that every index is
// done exactly once whatever the machine allows: work that stores in place is not repeated.
// work must not throw; per-run results fit in a std::array of kMaxThreads.
template <typename Work>
void ForEachRun(std::size_t n, unsigned runs, const Work &work)
{
    runs = std::clamp(runs, 1u, kMaxThreads);
    if (runs == 1) {
        work(0u, std::size_t { 0 }, n);
        return;
    }
    std::array<bool, kMaxThreads> done {};
    RunEach(runs, [&](unsigned k) {
        work(k, RunStart(n, runs, k), RunStart(n, runs, k + 1));
        done[k] = true;
    });
    for (unsigned k = 0; k < runs; ++k) {
        if (!done[k])
            work(k, RunStart(n, runs, k), RunStart(n, runs, k + 1));
    }
}

// Copies n elements from src to dst, which do not overlap, over threads for large arrays.
template <typename T>
void CopyInRuns(const T *src, std::size_t n, T *dst)
{
    static_assert(std::is_trivially_copyable_v<T>);
    ForEachRun(n, ThreadsFor(n, kParallelFrom), [&](unsigned, std::size_t begin, std::size_t end) {
        if (end > begin)
            std::memcpy(dst + begin, src + begin, (end - begin) * sizeof(T));
    });
}

// Sets n elements of dst to value, over threads for large arrays.
template <typename T>
void FillInRuns(T *dst, std::size_t n, const T &value)
{
    ForEachRun(n, ThreadsFor(n, kParallelFrom), [&](unsigned, std::size_t begin, std::size_t end) {
        std::fill(dst + begin, dst + end, value);
    });
}

// Whether n elements at a and at b hold the same bytes, compared over threads for large arrays.
template <typename T>
bool SameBytesInRuns(const T *a, const T *b, std::size_t n)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::array<bool, kMaxThreads> differ {};
    ForEachRun(
        n, ThreadsFor(n, kParallelFrom), [&](unsigned k, std::size_t begin, std::size_t end) {
            differ[k]
                = end > begin && std::memcmp(a + begin, b + begin, (end - begin) * sizeof(T)) != 0;
        });
    return std::find(differ.begin(), differ.end(), true) == differ.end();
}

// Runs work(c) for c = 0 .. chunks - 1 on `threads` threads of their own, each taking the next
// chunk no thread has taken yet: a thread the machine holds up leaves more of the work to the
// others, where fixed shares would keep them all waiting for it. False when a thread could not
// be started, after the ones that were have done every chunk. work must not throw.
template <typename Work>
bool RunChunks(unsigned threads, std::size_t chunks, const Work &work)
{
    std::atomic<std::size_t> next { 0 };
    return RunEach(threads, [&](unsigned) {
        for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;)
            work(c);
    });
}
