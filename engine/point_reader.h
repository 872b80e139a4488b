#pragma once

#include "graph_processor.h"
#include "number_text.h"
#include "screen_rounding.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

class TFileBytes;

// The fast reading of a point file's lines, straight from its mapped bytes: the line splitter,
// a look-ahead for rare bytes, the field rewriter, and the one loop over point lines that both
// the serial and the threaded reading (point_read_threads.h) run. It gives the figure that
// ParseCount and ParsePoint (point_file.h) define, line by line with the CR bytes dropped,
// with one rule of its own: a number text over kMaxNumberText stops the load.

// A number text longer than this, the spaces around it aside, stops the load. It is far beyond
// any meaningful number, and it bounds what one field can cost: a failed conversion copies its
// text into the error, and a field holding CR bytes or the other separator is rewritten before
// it is converted.
constexpr std::size_t kMaxNumberText = std::size_t(1) << 20;

// The reading gives the file's pages back behind itself every this many bytes, so that the
// file's share of the resident set stays near this much a thread whatever the file's size. Small
// against the figure, large enough that the calls cost nothing to speak of.
constexpr std::size_t kReleaseSlice = std::size_t(8) << 20;

// Thrown by the reader's own checks; only the reading loop sees it.
struct TMalformedLine final : std::exception
{
    const char *what() const noexcept override { return "malformed point line"; }
};

// The lines of some bytes, each without its LF; past the end of the bytes, empty lines.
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

    // The line from the next one's start up to lineEnd, which must be its LF or the end of the
    // bytes; the next line starts past it.
    std::string_view Take(const char *lineEnd)
    {
        const std::string_view line(At, static_cast<std::size_t>(lineEnd - At));
        At = lineEnd == End ? End : lineEnd + 1;
        return line;
    }

    // The bytes not read yet.
    std::string_view Rest() const { return { At, static_cast<std::size_t>(End - At) }; }

private:
    const char *At;
    const char *End;
};

// Whether a byte value occurs in a range, for ranges that move forward through the bytes. The
// search runs ahead a window at a time, so a byte that most files never hold (CR, the other
// separator) costs one search per window instead of one per line, and the search never runs
// more than a window past the range asked about, nor past the end of the bytes.
class TByteAhead
{
public:
    TByteAhead(std::string_view bytes, char c)
        : Clear(bytes.data())
        , End(bytes.data() + bytes.size())
        , C(c)
    { }

    // [from, to) must lie in the bytes, and from must not be below the from of an earlier call.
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

// A field without the spaces around it, and without CR bytes around it when the line may hold
// them (a line read from the file drops its CR bytes wherever they stand).
inline std::string_view FieldText(std::string_view raw, bool hasCR)
{
    const auto blank = [hasCR](char c) { return c == ' ' || (hasCR && c == '\r'); };
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && blank(raw[begin]))
        ++begin;
    while (end > begin && blank(raw[end - 1]))
        --end;
    return raw.substr(begin, end - begin);
}

// The point lines of some bytes under one decimal separator, read in the order they stand.
// Defined in this header and always inlined: the reading loop (ReadPointLines) runs Read for
// every line, and out of line the calls cost it about 7% more instructions a line.
class TPointReader
{
public:
    // lines are the bytes every line to be read lies in.
    TPointReader(std::string_view lines, char d);

    // One line, without its LF: ParsePoint of the line with its CR bytes dropped. Throws when
    // that would, or when X or Y is over kMaxNumberText (TMalformedLine).
    [[gnu::always_inline]] TRealPoint Read(std::string_view line);

    // The common line at the start of rest, "X;Y" with X and Y plain numbers (ReadPlainNumber)
    // and nothing else, read in one pass with no search for its ';' or LF: sets point and
    // lineEnd (the line's LF or the end of rest) and gives true. False for any other line,
    // which Read then takes. rest must run to the end of the bytes given to the constructor.
    [[gnu::always_inline]] bool ReadPlain(
        std::string_view rest, TRealPoint &point, const char *&lineEnd) const;

private:
    [[gnu::always_inline]] double Value(std::string_view raw, bool hasCR);

    const char D;
    TByteAhead CRs;
    TByteAhead Others;
    std::string Buffer;
};

inline TPointReader::TPointReader(std::string_view lines, char d)
    : D(d)
    , CRs(lines, '\r')
    , Others(lines, OtherSeparator(d))
{ }

inline TRealPoint TPointReader::Read(std::string_view line)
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

// Such a line holds no CR, space or other separator and its X no ';', so Read would give the
// same point. The numbers may look ahead up to the end of rest, which the bytes' mapping covers.
inline bool TPointReader::ReadPlain(
    std::string_view rest, TRealPoint &point, const char *&lineEnd) const
{
    const char *const end = rest.data() + rest.size();
    const char *p = ReadPlainNumber(rest.data(), end, D, point.X);
    if (!p || p == end || *p != ';')
        return false;
    p = ReadPlainNumber(p + 1, end, D, point.Y);
    if (!p || (p != end && *p != '\n'))
        return false;
    lineEnd = p;
    return true;
}

// X or Y as FieldToFloat reads it once its CR bytes are dropped: the spaces around it set aside
// (the conversion accepts them, so only the number counts towards the limit), CR bytes dropped,
// and the other separator replaced by D. The common field needs neither and is converted where
// it lies; a field that does is rewritten into Buffer, reused from line to line and kept small
// by the limit, so that no line costs an allocation.
inline double TPointReader::Value(std::string_view raw, bool hasCR)
{
    const std::string_view text = FieldText(raw, hasCR);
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

// Where a reading puts each point's screen point as it stores the point: zeros, or with Map the
// point's projection as Project makes it (zeros where a coordinate does not round, and Projected
// false).
struct TScreenOut
{
    TScreenPoint *Points = nullptr;
    const TScreenMapping *Map = nullptr;
    bool Projected = true;

    void Put(std::size_t i, const TRealPoint &p)
    {
        TScreenPoint &at = Points[i];
        if (!Map) {
            at = TScreenPoint {};
        } else if (!Map->ToScreen(p.X, p.Y, at)) [[unlikely]] {
            at = TScreenPoint {};
            Projected = false;
        }
    }
};

// The one per-line loop of the load: reads the lines of `lines` in order into points[from],
// points[from + 1], ... and stops at index `to`, at the end of the bytes, or at the first line
// that fails: one that does not read (TPointReader::Read), or one that ran into bytes the file
// has lost since it was mapped (TFileBytes::ZeroedUpTo). Returns the index it stopped at;
// the points from there on are left as they were. A line that failed is put in *failed, when
// given; it is left alone when the loop reached `to` or the end of the bytes. A watch, when
// given, hears of the bytes read every kLinesPerReport lines, and stops the loop when it asks
// to. Each point stored writes the screen point of its index too, when screen is given: the
// figure's screen points then cost no pass of their own. Never throws.
std::size_t ReadPointLines(std::string_view lines, const TFileBytes &file, char d,
    TRealPoint *points, std::size_t from, std::size_t to, std::string_view *failed = nullptr,
    TLoadWatch *watch = nullptr, TScreenOut *screen = nullptr);

// Often enough for a stop to be heard within a millisecond or so; rare enough to cost nothing.
constexpr std::size_t kLinesPerReport = 4096;
