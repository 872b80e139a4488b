/*
 * Rebuilds a point list from raw bytes: Lines splits them, RefCount turns the first line into the
 * list's size, and each following line gives X and Y on either side of its first semicolon.
 */
#include "reference_file.h"

#include "reference_number.h"

#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string_view bytes)
{
    // One empty line to start with, so lines[0] exists even for empty input.
    std::vector<std::string> lines(1);
    for (const char c : bytes) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

std::optional<double> Coordinate(std::string_view text, char d)
{
    const TRefFloat f = RefStrToFloat(RefNormalize(text, d), d);
    if (f.Outcome != TRefOutcome::Value)
        return std::nullopt;
    return f.Value;
}

} // namespace

TRealPix RefLoad(std::string_view bytes, char d)
{
    const std::vector<std::string> lines = Lines(bytes);
    const std::optional<int32_t> n = RefCount(lines[0]);
    if (!n || *n < 0)
        return {};
    // The header alone fixes the size; after an early break the remaining points keep their
    // initial value.
    TRealPix points(static_cast<std::size_t>(*n), TRealPoint {});
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A line past the end counts as empty, has no semicolon and so ends the loading.
        const std::string_view line = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos)
            break;
        const std::optional<double> x = Coordinate(line.substr(0, semicolon), d);
        const std::optional<double> y = Coordinate(line.substr(semicolon + 1), d);
        if (!x || !y)
            break;
        points[i] = { *x, *y };
    }
    return points;
}
