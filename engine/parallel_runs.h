#pragma once

#include <thread>
#include <vector>

#include <sched.h>

// Splitting large work over threads, for the engine's loops whose result does not depend on
// how the work was split.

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
