#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// A save followed and stopped from another thread: the window's progress dialog reads Done and
// sets Cancel.
struct TSaveWatch
{
    // Points written so far (the figure's save); the picture's export counts none.
    std::atomic<std::uint64_t> Done { 0 };
    std::atomic<bool> Cancel { false };
    // Called on the writing thread after each block written; tests hold a save at a chosen point
    // with it. It must not throw.
    std::function<void(const TSaveWatch &)> Reported;

    bool Cancelled() const { return Cancel.load(std::memory_order_relaxed); }
    // Counts points more as written; whether the save goes on.
    bool Report(std::uint64_t points)
    {
        Done.fetch_add(points, std::memory_order_relaxed);
        if (Reported)
            Reported(*this);
        return !Cancelled();
    }
};
