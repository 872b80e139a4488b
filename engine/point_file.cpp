#include "point_file.h"

#include "errors.h"
#include "file_bytes.h"
#include "memory_budget.h"
#include "number_text.h"
#include "point_read_threads.h"
#include "point_reader.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>

// The point file's rules as the user sees them: the header, a point line, and the load. The
// fast reading of the lines is point_reader.cpp's, and point_read_threads.cpp's on several
// threads.

namespace {

// The characters of the header's count, one at a time; a line read from the file drops its CR
// bytes wherever they stand, so the reader of the file's own header passes over them.
class THeaderChars
{
public:
    THeaderChars(std::string_view text, bool skipCR)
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

// The part of the header line that holds the count: after its first "=", or all of it.
std::string_view HeaderCountText(std::string_view line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

// The number the header line holds, nothing when it holds none: a decimal one held at the 64-bit
// range once past it, a hexadecimal one as its 32-bit pattern. skipCR passes over CR bytes, as
// the file's own header line is read.
std::optional<int64_t> HeaderNumber(std::string_view line, bool skipCR)
{
    THeaderChars t(HeaderCountText(line), skipCR);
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
    // Held at 2^63 once past it, so that it cannot overflow.
    constexpr uint64_t kBeyond = uint64_t(1) << 63;
    uint64_t value = 0;
    bool any = false;
    for (; !t.AtEnd(); t.Take()) {
        const char c = t.Peek();
        if (c < '0' || c > '9')
            return std::nullopt;
        any = true;
        const auto digit = static_cast<uint64_t>(c - '0');
        value = value > (kBeyond - digit) / 10 ? kBeyond : value * 10 + digit;
    }
    if (!any)
        return std::nullopt;
    if (negative)
        return value == kBeyond ? INT64_MIN : -static_cast<int64_t>(value);
    return value == kBeyond ? INT64_MAX : static_cast<int64_t>(value);
}

// The count the header line holds, nothing when it holds none or one beyond the 32-bit range;
// ParseCount without the exception, so that a header of any length costs nothing when it is not
// a number.
std::optional<int32_t> HeaderCount(std::string_view line, bool skipCR)
{
    const std::optional<int64_t> n = HeaderNumber(line, skipCR);
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*n);
}

} // namespace

int32_t ParseCount(std::string_view line)
{
    const std::optional<int32_t> value = HeaderCount(line, false);
    if (!value)
        throw EIntConvertError(HeaderCountText(line));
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

namespace {

// At most TLoadOutcome::kTextBytes of text, its CR bytes dropped as a line of the file drops
// them.
void SetText(TLoadOutcome &outcome, std::string_view text)
{
    outcome.Text.clear();
    outcome.TextCut = false;
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (outcome.Text.size() == TLoadOutcome::kTextBytes) {
            outcome.TextCut = true;
            return;
        }
        outcome.Text += c;
    }
}

TLoadKind OpenFailure(const TFileBytes &file)
{
    if (file.NotRegular())
        return TLoadKind::NotRegular;
    return OpenFailureKind(file.OpenError());
}

// Why a field failed, or nothing when it reads: ParsePoint's conversion of the field, with
// the reader's own limit on its length.
std::optional<TLoadKind> FieldFailure(std::string_view raw, char d, std::string_view &text)
{
    text = FieldText(raw, true);
    if (text.size() > kMaxNumberText)
        return TLoadKind::NotANumber;
    std::string field;
    field.reserve(text.size());
    for (const char c : text)
        if (c != '\r')
            field += c;
    try {
        FieldToFloat(field, d);
    } catch (const EOverflow &) {
        return TLoadKind::OutOfRange;
    } catch (const EFloatConvertError &) {
        return TLoadKind::NotANumber;
    }
    return std::nullopt;
}

// Reads again, on its own, the point line that stopped the load, to tell why it did.
void DescribeFailedLine(std::string_view line, char d, TLoadOutcome &outcome)
{
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
        outcome.Kind = TLoadKind::NoSemicolon;
        SetText(outcome, line);
        return;
    }
    const std::pair<char, std::string_view> fields[]
        = { { 'X', line.substr(0, semicolon) }, { 'Y', line.substr(semicolon + 1) } };
    for (const auto &[name, raw] : fields) {
        std::string_view text;
        if (const std::optional<TLoadKind> kind = FieldFailure(raw, d, text)) {
            outcome.Kind = *kind;
            outcome.Field = name;
            SetText(outcome, text);
            return;
        }
    }
    // Both read on their own: the reader ran out of memory for the line.
    outcome.Kind = TLoadKind::NotANumber;
    SetText(outcome, line);
}

} // namespace

TLoadKind OpenFailureKind(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TLoadKind::Missing;
    case EACCES:
    case EPERM:
        return TLoadKind::Denied;
    case ENXIO:
    case ENODEV:
        return TLoadKind::NotRegular;
    default:
        return TLoadKind::Unreadable;
    }
}

TLoadOutcome TCustomGraphProgesor::LoadFromFile(const std::filesystem::path &path)
{
    return *Load(path, nullptr);
}

std::optional<TLoadOutcome> TCustomGraphProgesor::LoadFromFile(
    const std::filesystem::path &path, TLoadWatch &watch)
{
    return Load(path, &watch);
}

std::optional<TLoadOutcome> TCustomGraphProgesor::LoadAndProject(
    const std::filesystem::path &path, TLoadWatch &watch)
{
    return Load(path, &watch, true);
}

std::optional<TLoadOutcome> TCustomGraphProgesor::Load(
    const std::filesystem::path &path, TLoadWatch *watch, bool project)
{
    Projected = {};
    const TScreenMapping map = Mapping();
    // Swapped out rather than cleared, so that the old figure's memory is given back (kept for
    // a figure of its size, see below).
    const auto empty = [this] {
        TRealPix().swap(Points);
        TScreenPix().swap(ScreenPoints);
        Count = 0;
    };
    empty();
    TLoadOutcome outcome;
    // Moved out, which cannot throw.
    const auto stop = [&outcome](TLoadKind kind, std::size_t line = 0) -> TLoadOutcome && {
        outcome.Kind = kind;
        outcome.Line = line;
        return std::move(outcome);
    };
    // The words of the outcome are found once the figure stands, and a failure to find them
    // (memory for the text) leaves the figure as it is.
    try {
        const TFileBytes file(path);
        if (!file.IsOpen()) {
            outcome.Error = file.OpenError();
            return stop(OpenFailure(file));
        }
        if (file.Bytes().empty())
            return stop(TLoadKind::Empty, 1);
        TLines lines(file.Bytes());

        const std::string_view header = lines.Next();
        if (watch)
            watch->Report(static_cast<std::uint64_t>(lines.Rest().data() - header.data()));
        if (file.ZeroedUpTo(header.data() + header.size()))
            return stop(TLoadKind::Shrunk, 1);
        // A number beyond the 32-bit range is no count by the header rule, and the figure stays
        // empty; the user is told of it as the number it is: a figure far too large, or a count
        // below 0.
        const std::optional<int64_t> wide = HeaderNumber(header, true);
        const std::optional<int32_t> n = HeaderCount(header, true);
        if (!n && !wide) {
            SetText(outcome, header);
            return stop(TLoadKind::NoCount, 1);
        }
        outcome.Count = *wide;
        if (*wide < 0)
            return stop(TLoadKind::NegativeCount, 1);
        if (!n) {
            const auto count = static_cast<uint64_t>(*wide);
            const uint64_t perPoint = std::max<uint64_t>(FigureBytesPerPoint(), 1);
            outcome.NeededBytes = count > UINT64_MAX / perPoint ? UINT64_MAX : count * perPoint;
            outcome.FreeBytes = UsableForFigure();
            return stop(TLoadKind::TooLarge, 1);
        }
        const auto count = static_cast<std::size_t>(*n);
        outcome.NeededBytes = count * FigureBytesPerPoint();
        // Blocks kept for arrays of another size go back to the system; those of this figure's
        // sizes (the same file opened again) are its arrays' pages, already touched, and count as
        // free. What is free less the margin the system keeps, so that the warning's figures are
        // the ones compared.
        FigureBlocks::KeepOnly(count * sizeof(TRealPoint), count * sizeof(TScreenPoint));
        const std::uint64_t usable = UsableForFigure();
        outcome.FreeBytes = usable == UINT64_MAX ? usable : usable + FigureBlocks::SpareBytes();
        if (outcome.NeededBytes > outcome.FreeBytes)
            return stop(TLoadKind::TooLarge, 1);

        TFigureStop read;
        try {
            // Every allocation of the figure happens here, so a refusal leaves the set empty.
            // Sized without being written: the reading threads are the first to touch the
            // pages, writing each point and zeroing its screen point.
            TRealPix(count).swap(Points);
            TScreenPix(count).swap(ScreenPoints);
            if (count > 0 && watch && !watch->Report(0)) {
                empty();
                return std::nullopt;
            }

            // The lines up to the first that fails are read; the points after it are (0, 0).
            read = ReadFigure(lines.Rest(), file, DecimalSeparator(), Points, watch, &ScreenPoints,
                project ? &map : nullptr);
            if (watch && watch->Cancelled()) {
                empty();
                return std::nullopt;
            }
            Count = *n;
            if (read.Projected)
                StampProjection();
        } catch (const std::exception &) {
            empty();
            return stop(TLoadKind::NoMemory, 1);
        }

        if (read.Read == count)
            return stop(TLoadKind::Complete);
        const std::size_t line = read.Read + 2;
        if (!read.Failed) {
            if (file.ZeroedUpTo(file.Bytes().data() + file.Bytes().size()))
                return stop(TLoadKind::Shrunk, line);
            outcome.PointLines = read.Read;
            return stop(TLoadKind::FewerLines, line);
        }
        const std::string_view failed = *read.Failed;
        if (file.ZeroedUpTo(failed.data() + failed.size()))
            return stop(TLoadKind::Shrunk, line);
        DescribeFailedLine(failed, DecimalSeparator(), outcome);
        return stop(outcome.Kind, line);
    } catch (const std::exception &) {
        // Only memory for the words can run out here; the figure stays as it was read.
        return stop(TLoadKind::NoMemory, outcome.Line);
    }
}
