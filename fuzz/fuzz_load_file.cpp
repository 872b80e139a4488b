// LoadFromFile on arbitrary bytes, under both decimal separators: the figure it leaves is the
// one the reference line splitter reads, every point is finite, Count and both arrays agree,
// and no descriptor is left open. Its outcome agrees: a header the reference rejects is told
// as one, and a stop at a point line leaves (0, 0) where it says.
//
// Input: the file's bytes.

#include "fuzz_check.h"
#include "graph_processor.h"
#include "memory_file.h"
#include "reference_file.h"
#include "reference_number.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Inputs are at most a few kilobytes, so a larger header only adds (0, 0) points and time; the
// budget's refusal of huge ones is a test of its own.
constexpr int32_t kMaxCount = 1 << 12;

std::string Describe(const TRealPix &points)
{
    std::string s = std::to_string(points.size()) + " points:";
    for (std::size_t i = 0; i < points.size() && i < 6; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " (%a, %a)", points[i].X, points[i].Y);
        s += buf;
    }
    return s;
}

// Whether the header's count text is a decimal number beyond the 32-bit range, and then whether
// it is below 0: no count by the header rule, told as the number it is.
std::optional<bool> BeyondCount(std::string_view headerNoCR)
{
    if (RefCount(headerNoCR))
        return std::nullopt;
    std::string_view t = RefCountText(headerNoCR);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    const bool negative = !t.empty() && t.front() == '-';
    if (!t.empty() && (t.front() == '-' || t.front() == '+'))
        t.remove_prefix(1);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return negative;
}

void CheckOutcome(const TLoadOutcome &o, const TCustomGraphProgesor &p,
    const std::optional<int32_t> &n, const std::optional<bool> &beyond, std::string_view bytes)
{
    const std::string where = "outcome kind " + std::to_string(int(o.Kind)) + ", line "
        + std::to_string(o.Line) + ", file " + Shown(std::string(bytes));
    FUZZ_CHECK((o.Kind == TLoadKind::Empty) == bytes.empty(), where);
    FUZZ_CHECK((o.Kind == TLoadKind::NoCount) == (!bytes.empty() && !n && !beyond), where);
    FUZZ_CHECK(
        (o.Kind == TLoadKind::NegativeCount) == ((n && *n < 0) || (beyond && *beyond)), where);
    FUZZ_CHECK(!beyond || *beyond || o.Kind == TLoadKind::TooLarge, where);
    switch (o.Kind) {
    case TLoadKind::Complete:
        FUZZ_CHECK(n && o.Count == p.Count && p.Count == *n, where);
        break;
    case TLoadKind::NoSemicolon:
    case TLoadKind::NotANumber:
    case TLoadKind::OutOfRange:
    case TLoadKind::FewerLines: {
        FUZZ_CHECK(
            o.Count == p.Count && o.Line >= 2 && o.ZeroPoints() >= 1 && o.ZeroPoints() <= o.Count,
            where);
        for (auto i = static_cast<std::size_t>(o.Count - o.ZeroPoints()); i < p.Points.size(); ++i)
            FUZZ_CHECK(p.Points[i] == TRealPoint {}, where);
        break;
    }
    default:
        FUZZ_CHECK(p.Count == 0, where);
    }
}

void LoadUnder(const char *locale, char d, const TMemoryFile &file, std::string_view bytes,
    const std::optional<int32_t> &n, const std::optional<bool> &beyond)
{
    if (!std::setlocale(LC_NUMERIC, locale))
        return; // not generated on this machine; the C run still counts
    const TRealPix expected = RefLoad(bytes, d);

    T2DGraphProgesor p;
    p.AssignPoints(TRealPix(3, TRealPoint { 7, 7 })); // a figure the load must replace
    const int freeBefore = file.LowestFreeDescriptor();
    const TLoadOutcome outcome = p.LoadFromFile(file.Path());
    FUZZ_CHECK(file.LowestFreeDescriptor() == freeBefore, "a descriptor was left open");
    CheckOutcome(outcome, p, n, beyond, bytes);

    FUZZ_CHECK(p.Count >= 0 && static_cast<std::size_t>(p.Count) == p.Points.size()
            && p.Points.size() == p.ScreenPoints.size(),
        "Count " + std::to_string(p.Count) + ", " + std::to_string(p.Points.size()) + " points, "
            + std::to_string(p.ScreenPoints.size()) + " screen points");
    for (const TRealPoint &pt : p.Points)
        FUZZ_CHECK(std::isfinite(pt.X) && std::isfinite(pt.Y), Describe(p.Points));
    FUZZ_CHECK(SameBits(p.Points, expected),
        std::string("d=") + d + " file " + Shown(std::string(bytes)) + "\nloaded   "
            + Describe(p.Points) + "\nexpected " + Describe(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static TMemoryFile file;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string_view header = bytes.substr(0, bytes.find('\n'));
    std::string headerNoCR;
    for (const char c : header)
        if (c != '\r')
            headerNoCR += c;
    const std::optional<int32_t> n = RefCount(headerNoCR);
    if (n && *n > kMaxCount)
        return 0;

    file.Write(bytes);
    const std::optional<bool> beyond = BeyondCount(headerNoCR);
    LoadUnder("C", '.', file, bytes, n, beyond);
    LoadUnder("ru_RU.UTF-8", ',', file, bytes, n, beyond);
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}
