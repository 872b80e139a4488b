#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include <sched.h>

// Splitting large work over threads, for the engine's loops whose result does not depend on
// how the work was split: the point file's lines (point_read_threads.cpp) and the polyline's
// segments (raster.cpp).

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
