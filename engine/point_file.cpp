#include "point_file.h"

#include "errors.h"
#include "file_bytes.h"
#include "memory_budget.h"
#include "number_text.h"
#include "parallel_runs.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

// What a loaded figure costs per point: the engine's world and screen points, and the
// window's copy of the world points.
constexpr std::uint64_t kBytesPerPoint
    = sizeof(TRealPoint) + sizeof(TScreenPoint) + sizeof(TRealPoint);

// A number text longer than this, the spaces around it aside, stops the load. It is far
// beyond any meaningful number, and it bounds what one field can cost: a failed conversion
// copies its text into the error, and a field holding CR bytes or the other separator is
// rewritten before it is converted.
constexpr std::size_t kMaxNumberText = std::size_t(1) << 20;

// Thrown by the reader's own checks; only the load's catch sees it.
struct TMalformedLine final : std::exception
{
    const char *what() const noexcept override { return "malformed point line"; }
};

// The header's text, byte by byte; a line read from the file drops its CR bytes wherever
// they stand, so the reader of the file's own header passes over them.
class TCountText
{
public:
    TCountText(std::string_view text, bool skipCR)
        : Text(text)
        , SkipCR(skipCR)
    { }

    bool AtEnd() const { return Settle(At) >= Text.size(); }
    char Peek() const { return Text[Settle(At)]; }
    char PeekSecond() const
    {
        const std::size_t i = Settle(Settle(At) + 1);
        return i < Text.size() ? Text[i] : '\0';
    }
    void Take() { At = Settle(At) + 1; }

private:
    std::size_t Settle(std::size_t i) const
    {
        while (SkipCR && i < Text.size() && Text[i] == '\r')
            ++i;
        return i;
    }

    std::string_view Text;
    std::size_t At = 0;
    bool SkipCR;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view CountText(std::string_view line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

// The header conversion without an exception, so that a header of any length costs nothing
// when it is not a number.
std::optional<int32_t> CountValue(std::string_view line, bool skipCR)
{
    TCountText t(CountText(line), skipCR);
    while (!t.AtEnd() && t.Peek() == ' ')
        t.Take();
    if (t.AtEnd())
        return std::nullopt;

    const char first = t.Peek();
    bool hex = first == '$' || first == 'x' || first == 'X';
    if (hex) {
        t.Take();
    } else if (first == '0' && (t.PeekSecond() == 'x' || t.PeekSecond() == 'X')) {
        t.Take();
        t.Take();
        hex = true;
    }
    if (hex) {
        uint32_t pattern = 0;
        int significant = 0;
        bool any = false;
        for (; !t.AtEnd(); t.Take()) {
            const int digit = HexDigit(t.Peek());
            if (digit < 0)
                return std::nullopt;
            any = true;
            if (significant == 0 && digit == 0)
                continue;
            if (++significant > 8)
                return std::nullopt;
            pattern = pattern << 4 | static_cast<uint32_t>(digit);
        }
        if (!any)
            return std::nullopt;
        return static_cast<int32_t>(pattern);
    }

    bool negative = false;
    if (first == '+' || first == '-') {
        negative = first == '-';
        t.Take();
    }
    // Held at 2^32 once past it, which is out of range either way, so it cannot overflow.
    constexpr uint64_t kBeyond = uint64_t(1) << 32;
    uint64_t value = 0;
    bool any = false;
    for (; !t.AtEnd(); t.Take()) {
        const char c = t.Peek();
        if (c < '0' || c > '9')
            return std::nullopt;
        any = true;
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), kBeyond);
    }
    if (!any)
        return std::nullopt;
    const int64_t signedValue
        = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(signedValue);
}

// The file's lines, each without its LF; past the end of the bytes, empty lines.
class TLines
{
public:
    explicit TLines(std::string_view bytes)
        : At(bytes.data())
        , End(bytes.data() + bytes.size())
    { }

    std::string_view Next()
    {
        if (At == End)
            return { End, 0 };
        const auto *lf = static_cast<const char *>(std::memchr(At, '\n', End - At));
        const char *const lineEnd = lf ? lf : End;
        const std::string_view line(At, static_cast<std::size_t>(lineEnd - At));
        At = lf ? lf + 1 : End;
        return line;
    }

    // The bytes not read yet.
    std::string_view Rest() const { return { At, static_cast<std::size_t>(End - At) }; }

private:
    const char *At;
    const char *End;
};

// Whether a byte value occurs in a range, for ranges that move forward through the file. The
// search runs ahead a window at a time, so a byte that most files never hold (CR, the other
// separator) costs one search per window instead of one per line, and the search never runs
// more than a window past the line being read.
class TByteAhead
{
public:
    TByteAhead(std::string_view bytes, char c)
        : Clear(bytes.data())
        , End(bytes.data() + bytes.size())
        , C(c)
    { }

    // from must not be below the from of an earlier call.
    bool In(const char *from, const char *to)
    {
        if (Next && Next < from) {
            Next = nullptr;
            Clear = from;
        }
        while (!Next && Clear < to) {
            const char *const start = std::max(Clear, from);
            const auto length
                = static_cast<std::size_t>(std::min<std::ptrdiff_t>(kWindow, End - start));
            Next = static_cast<const char *>(std::memchr(start, C, length));
            Clear = start + length;
        }
        return Next && Next < to;
    }

private:
    static constexpr std::ptrdiff_t kWindow = 64 * 1024;
    const char *Next = nullptr; // the first occurrence at or after the last from, once found
    const char *Clear; // without Next: none from the last from up to here
    const char *End;
    char C;
};

// The point lines of one file under one decimal separator.
class TPointReader
{
public:
    TPointReader(std::string_view bytes, char d)
        : D(d)
        , CRs(bytes, '\r')
        , Others(bytes, OtherSeparator(d))
    { }

    TRealPoint Read(std::string_view line)
    {
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos)
            throw TMalformedLine(); // X would be empty
        const bool hasCR = CRs.In(line.data(), line.data() + line.size());
        TRealPoint point;
        point.X = Value(line.substr(0, semicolon), hasCR);
        point.Y = Value(line.substr(semicolon + 1), hasCR);
        return point;
    }

private:
    // X or Y: the spaces around it set aside (the conversion accepts them, so only the number
    // counts towards the limit), CR bytes dropped, and the other separator replaced by D, as
    // NormalizeDecimal does. The common field needs neither and is converted where it lies; a
    // field that does is rewritten into Buffer, reused from line to line and kept small by the
    // limit, so that no line costs an allocation.
    double Value(std::string_view raw, bool hasCR)
    {
        const auto blank = [hasCR](char c) { return c == ' ' || (hasCR && c == '\r'); };
        std::size_t begin = 0;
        std::size_t end = raw.size();
        while (begin < end && blank(raw[begin]))
            ++begin;
        while (end > begin && blank(raw[end - 1]))
            --end;
        const std::string_view text = raw.substr(begin, end - begin);
        const bool cr = hasCR && text.find('\r') != std::string_view::npos;
        const bool other = Others.In(text.data(), text.data() + text.size());
        if (!cr && !other) {
            if (text.size() > kMaxNumberText)
                throw TMalformedLine();
            return StrToFloat(text, D);
        }
        const char replaced = OtherSeparator(D);
        Buffer.resize(std::min(text.size(), kMaxNumberText));
        char *out = Buffer.data();
        const char *const full = out + Buffer.size();
        for (const char c : text) {
            if (c == '\r')
                continue;
            if (out == full)
                throw TMalformedLine();
            *out++ = c == replaced ? D : c;
        }
        Buffer.resize(static_cast<std::size_t>(out - Buffer.data()));
        return StrToFloat(Buffer, D);
    }

    const char D;
    TByteAhead CRs;
    TByteAhead Others;
    std::string Buffer;
};

// Reading in parallel: a figure this large is split into runs of whole lines, one a thread.
constexpr std::size_t kParallelFrom = 1 << 16;
// Beyond this many bytes a line on average, the file is mostly not the figure.
constexpr std::size_t kMaxBytesPerLine = 128;

// The point lines of body read by several threads, into points already sized to count: the
// same figure as the serial reading, since each line is read alone and the first line that
// fails, in file order, ends the figure there (the points after it return to (0, 0)). False,
// with points unchanged, when the work could not be shared out.
bool ReadInParallel(
    std::string_view body, std::size_t count, char d, const TFileBytes &file, TRealPix &points)
{
    // The threads share out the whole body, so they would read past line N + 1 when the file
    // holds much more than the figure; the serial reading stops there.
    if (body.size() / kMaxBytesPerLine > count)
        return false;
    const unsigned runs = static_cast<unsigned>(
        std::min<std::size_t>({ UsableCpus(), kMaxThreads, count / (kParallelFrom / 4) }));
    if (runs < 2)
        return false;

    // Runs of about equal size, each starting at a line's start.
    const char *const begin = body.data();
    const char *const end = begin + body.size();
    std::vector<const char *> starts(runs + 1, end);
    starts[0] = begin;
    for (unsigned k = 1; k < runs; ++k) {
        const char *at = std::max(begin + body.size() / runs * k, starts[k - 1]);
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', end - at));
        starts[k] = lf ? lf + 1 : end;
    }

    // Each run's first line index, from the line feeds before it; a last line without one
    // still counts.
    std::vector<std::size_t> first(runs + 1, 0);
    if (!RunEach(runs, [&](unsigned k) {
            const TFileBytes::TThreadWatch watch(file);
            first[k + 1] = static_cast<std::size_t>(std::count(starts[k], starts[k + 1], '\n'));
        }))
        return false;
    for (unsigned k = 0; k < runs; ++k)
        first[k + 1] += first[k];
    const std::size_t lines = first[runs] + (begin != end && end[-1] != '\n');

    // The index of the first line that fails in each run; count when none does.
    std::vector<std::size_t> failed(runs, count);
    const bool read = RunEach(runs, [&](unsigned k) {
        const TFileBytes::TThreadWatch watch(file);
        std::size_t index = first[k];
        try {
            TPointReader reader(body, d);
            TLines run(
                std::string_view(starts[k], static_cast<std::size_t>(starts[k + 1] - starts[k])));
            for (; index < count && !run.Rest().empty(); ++index) {
                const std::string_view line = run.Next();
                const TRealPoint point = reader.Read(line);
                if (file.ZeroedUpTo(line.data() + line.size())) {
                    failed[k] = index; // the line ran into bytes the file no longer has
                    return;
                }
                points[index] = point;
            }
        } catch (...) {
            failed[k] = index;
        }
    });
    if (!read)
        return false;
    // Past the file's last line the serial reading meets empty lines, which fail.
    const std::size_t stop = std::min(*std::min_element(failed.begin(), failed.end()), lines);
    std::fill(points.begin() + static_cast<std::ptrdiff_t>(std::min(stop, count)), points.end(),
        TRealPoint {});
    return true;
}

void AdviseHugePages(const void *data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

int32_t ParseCount(std::string_view line)
{
    const std::optional<int32_t> value = CountValue(line, false);
    if (!value)
        throw EIntConvertError(CountText(line));
    return *value;
}

TRealPoint ParsePoint(std::string_view line)
{
    return ParsePoint(line, DecimalSeparator());
}

TRealPoint ParsePoint(std::string_view line, char d)
{
    const std::size_t semicolon = line.find(';');
    const bool split = semicolon != std::string_view::npos;
    TRealPoint point;
    point.X = FieldToFloat(split ? line.substr(0, semicolon) : std::string_view(), d);
    point.Y = FieldToFloat(split ? line.substr(semicolon + 1) : std::string_view(), d);
    return point;
}

void TCustomGraphProgesor::LoadFromFile(const std::filesystem::path &path)
{
    // Swapped out rather than cleared, so that the old figure's memory is given back.
    const auto empty = [this] {
        TRealPix().swap(Points);
        TScreenPix().swap(ScreenPoints);
        Count = 0;
    };
    empty();
    try {
        const TFileBytes file(path);
        if (!file.IsOpen())
            return;
        const char d = DecimalSeparator();
        TLines lines(file.Bytes());

        const std::string_view header = lines.Next();
        const std::optional<int32_t> n = CountValue(header, true);
        if (!n || *n < 0 || file.ZeroedUpTo(header.data() + header.size()))
            return;
        const auto count = static_cast<std::size_t>(*n);
        if (count * kBytesPerPoint > AvailableMemory())
            return;
        // Every allocation of the load happens here, so a refusal leaves the set empty.
        Points.reserve(count);
        AdviseHugePages(Points.data(), count * sizeof(TRealPoint));
        ScreenPoints.reserve(count);
        AdviseHugePages(ScreenPoints.data(), count * sizeof(TScreenPoint));
        ScreenPoints.resize(count);

        if (count >= kParallelFrom) {
            Points.resize(count);
            if (ReadInParallel(lines.Rest(), count, d, file, Points)) {
                Count = *n;
                return;
            }
            Points.clear();
        }
        TPointReader reader(file.Bytes(), d);
        try {
            while (Points.size() < count) {
                const std::string_view line = lines.Next();
                const TRealPoint point = reader.Read(line);
                if (file.ZeroedUpTo(line.data() + line.size()))
                    break; // the line ran into bytes the file no longer has
                Points.push_back(point);
            }
        } catch (const std::exception &) {
            // The load stops at this line; the points before it stay, the rest are (0, 0).
        }
        Points.resize(count);
        Count = *n;
    } catch (const std::exception &) {
        empty();
    }
}
