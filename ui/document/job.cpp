/*
 * Scales progress to bar steps and runs a job's parts on the calling thread, refusing further
 * parts after a cancel.
 */
#include "job.h"

#include <algorithm>
#include <cstdint>

int TJob::BarValue(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // The added 1 keeps the divisor above zero for totals below kBarSteps.
    return static_cast<int>(std::min<std::uint64_t>(kBarSteps, done / (total / kBarSteps + 1)));
}

bool TImmediateJob::run(
    std::atomic<bool> &stop, const std::function<void()> &work, const std::function<int()> &)
{
    if (m_cancelled)
        return false;
    if (started)
        started(stop);
    if (stop.load()) {
        m_cancelled = true;
        return false;
    }
    work();
    m_cancelled = stop.load();
    return !m_cancelled;
}
