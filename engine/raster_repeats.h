#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace raster_internal {

// The latest long segments a thread has walked, by their ends. A segment's pixels depend on its
// ends alone and marks are never taken back, so a segment walked again paints nothing new,
// however slanted it is: a figure that traces the same polygon or spiral over and over then
// costs a look-up a segment. Direct-mapped: a segment pushed out by another is walked again,
// which is all it costs.
class WalkedSegments
{
public:
    // Shorter segments are walked: their walk costs about what the look-up does. Much longer
    // ones (from kByQuotientMaxDa) mostly come from far off, at random, and are not kept.
    static constexpr int64_t kFrom = 32;

    // Whether the segment was walked already; if not, it is taken as walked from now on, so
    // the caller walks it before it asks again. The ends are those of a segment of non-zero
    // length, which the empty slots (all zeros) never match.
    // The table is had at the first segment asked about, so that a figure with no long
    // segments costs nothing for it; where it cannot be had, every segment is new.
    bool again(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        if (!table && !had())
            return false;
        const uint64_t from = pack(x0, y0), to = pack(x1, y1);
        const uint64_t h = (from ^ (to * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        Slot &slot = table[static_cast<std::size_t>(h >> (64 - kSlotBits))];
        if (slot.from == from && slot.to == to)
            return true;
        slot = { from, to };
        return false;
    }

private:
    static constexpr int kSlotBits = 12;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;

    struct Slot
    {
        uint64_t from, to;
    };

    // Screen coordinates are 32-bit.
    static uint64_t pack(int64_t x, int64_t y)
    {
        return uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
    }

    // Called on a part's own thread, so it must not throw.
    bool had()
    {
        if (!refused)
            table.reset(new (std::nothrow) Slot[kSlots]());
        refused = !table;
        return !refused;
    }

    std::unique_ptr<Slot[]> table;
    bool refused = false;
};

} // namespace raster_internal
