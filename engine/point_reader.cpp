#include "point_reader.h"

#include "file_bytes.h"

#include <cstdint>

std::size_t ReadPointLines(std::string_view lines, const TFileBytes &file, char d,
    TRealPoint *points, std::size_t from, std::size_t to, std::string_view *failed,
    TLoadWatch *watch, TScreenOut *screen)
{
    std::size_t index = from;
    std::string_view line;
    bool cut = false;
    // The pages behind the line being read are given back a slice at a time.
    const char *released = lines.data();
    std::size_t releaseAt = kReleaseSlice;
    const char *reported = lines.data();
    const auto report = [&](const char *upTo) {
        const auto bytes = static_cast<std::uint64_t>(upTo - reported);
        reported = upTo;
        return watch->Report(bytes);
    };
    TLines split(lines);
    try {
        TPointReader reader(lines, d);
        for (; index < to && !split.Rest().empty(); ++index) {
            if (watch && (index - from) % kLinesPerReport == 0 && index != from
                && !report(split.Rest().data()))
                return index;
            TRealPoint point;
            const char *lineEnd;
            const bool plain = reader.ReadPlain(split.Rest(), point, lineEnd);
            line = plain ? split.Take(lineEnd) : split.Next();
            const auto at = static_cast<std::size_t>(line.data() - lines.data());
            if (at >= releaseAt) [[unlikely]] {
                released = file.Release(released, line.data(), true);
                releaseAt = at + kReleaseSlice;
            }
            if (!plain)
                point = reader.Read(line);
            if (file.ZeroedUpTo(line.data() + line.size())) {
                cut = true; // the line ran into bytes the file no longer has
                break;
            }
            points[index] = point;
            if (screen)
                screen->Put(index, point);
        }
    } catch (...) {
        // This line fails; index is its index.
        if (failed)
            *failed = line;
        file.Release(released, line.data());
        return index;
    }
    if (failed && cut)
        *failed = line;
    // The last line stays: a failed one is looked at again, and its pages are all a run
    // keeps.
    file.Release(released, line.data());
    if (watch)
        report(split.Rest().data());
    return index;
}
