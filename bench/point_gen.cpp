#include "point_gen.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

// splitmix64: tiny, fast, and defined bit for bit, so the files never depend on the library.
class TRandom
{
public:
    explicit TRandom(std::uint64_t seed)
        : State(seed)
    { }
    std::uint64_t Next()
    {
        std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, bound) for a benchmark's numbers.
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

private:
    std::uint64_t State;
};

struct TShape
{
    std::uint64_t seed;
    std::uint64_t xLimit; // the integer part stays below this, so |X| < xLimit
    std::uint64_t yLimit;
    char separator;
};

TShape ShapeOf(TPointKind kind)
{
    switch (kind) {
    case TPointKind::Mixed:
        return { 1, 1000, 1000, '.' };
    case TPointKind::Comma:
        return { 1, 1000, 1000, ',' }; // the mixed numbers, the other separator
    case TPointKind::Spread:
        return { 2, 1000000, 1000000, '.' };
    case TPointKind::Inside:
        // |X| < 212 and |Y| < 207 round to within 0..424 and 0..414 about the centre.
        return { 3, 212, 207, '.' };
    case TPointKind::Curve:
    case TPointKind::SquareSpiral:
        break; // not random numbers: TCurveMaker, TSquareSpiralMaker
    }
    return { 1, 1000, 1000, '.' };
}

constexpr std::uint64_t kPow10[] = { 1, 10, 100, 1000, 10000, 100000, 1000000 };

char *AppendUnsigned(char *at, std::uint64_t v)
{
    return std::to_chars(at, at + 20, v).ptr;
}

// One coordinate: a sign now and then, an integer part, and often one to six fraction digits
// (trailing zeros kept, as a file written by hand or by printf might have them).
char *AppendNumber(char *at, TRandom &random, std::uint64_t limit, char separator)
{
    const std::uint64_t sign = random.Below(20);
    if (sign < 9)
        *at++ = '-';
    else if (sign == 9)
        *at++ = '+';
    at = AppendUnsigned(at, random.Below(limit));
    if (random.Below(10) < 3)
        return at;
    const int digits = 1 + static_cast<int>(random.Below(6));
    const std::uint64_t fraction = random.Below(kPow10[digits]);
    *at++ = separator;
    for (int i = digits - 1; i >= 0; --i)
        *at++ = static_cast<char>('0' + fraction / kPow10[i] % 10);
    return at;
}

// The point lines of one kind, in order.
class TLineMaker
{
public:
    explicit TLineMaker(TPointKind kind)
        : Shape(ShapeOf(kind))
        , Random(Shape.seed)
    { }
    void Append(std::string &out)
    {
        char line[64];
        char *at = AppendNumber(line, Random, Shape.xLimit, Shape.separator);
        *at++ = ';';
        at = AppendNumber(at, Random, Shape.yLimit, Shape.separator);
        *at++ = '\n';
        out.append(line, at);
    }

private:
    TShape Shape;
    TRandom Random;
};

// A point turning about the origin by a fixed angle a step. Plain double products with fixed
// factors, no library functions, so the same bits on every IEEE machine.
struct TPhasor
{
    double c, s; // cos and sin of the step
    double x = 1, y = 0;
    void Step()
    {
        const double nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
    }
};

// "v" with six fraction digits, for 0 <= v < 10^12.
char *AppendFixed6(char *at, double v)
{
    const auto micros = static_cast<std::uint64_t>(v * 1e6 + 0.5);
    at = AppendUnsigned(at, micros / 1000000);
    *at++ = '.';
    const std::uint64_t fraction = micros % 1000000;
    for (int i = 5; i >= 0; --i)
        *at++ = static_cast<char>('0' + fraction / kPow10[i] % 10);
    return at;
}

// The curve's lines: X = 212 + 200 cos(3e-5 i), Y = 207 + 190 sin(2e-5 i).
class TCurveMaker
{
public:
    void Append(std::string &out)
    {
        char line[64];
        char *at = AppendFixed6(line, 212 + 200 * X.x);
        *at++ = ';';
        at = AppendFixed6(at, 207 + 190 * Y.y);
        *at++ = '\n';
        out.append(line, at);
        X.Step();
        Y.Step();
    }

private:
    TPhasor X { 0.99999999955, 2.99999999955e-05 };
    TPhasor Y { 0.9999999998, 1.9999999998666667e-05 };
};

// The square spiral's corners. Line i lies at distance s(i) from the origin, on the bottom,
// the right, the top and the left in turn, and the spiral's corner i joins line i to line i + 1,
// so that segment i runs s(i - 1) + s(i + 1) along line i. s walks out from the innermost ring
// to the outermost and back, one or two rings a line.
class TSquareSpiralMaker
{
public:
    void Append(std::string &out)
    {
        const int next = NextRing();
        const std::int64_t s = Side(Ring), t = Side(next);
        std::int64_t x = 0, y = 0;
        switch (Line % 4) {
        case 0: // bottom, then right
            x = t, y = -s;
            break;
        case 1: // right, then top
            x = s, y = t;
            break;
        case 2: // top, then left
            x = -t, y = s;
            break;
        default: // left, then bottom
            x = -s, y = -t;
            break;
        }
        char line[64];
        char *at = AppendNear(line, x);
        *at++ = ';';
        at = AppendNear(at, y);
        *at++ = '\n';
        out.append(line, at);
        Ring = next;
        ++Line;
    }

private:
    static constexpr int kRings = 16;
    static std::int64_t Side(int ring) { return 50 + 10 * ring; }

    int NextRing()
    {
        const int step = 1 + static_cast<int>(Random.Below(2));
        if (Out && Ring + step >= kRings)
            Out = false;
        else if (!Out && Ring - step < 0)
            Out = true;
        return Out ? Ring + step : Ring - step;
    }

    // v moved by less than 0.4 either way, so that it rounds to v.
    char *AppendNear(char *at, std::int64_t v)
    {
        const std::int64_t micros
            = v * 1000000 + static_cast<std::int64_t>(Random.Below(800001)) - 400000;
        if (micros < 0)
            *at++ = '-';
        const auto magnitude = static_cast<std::uint64_t>(micros < 0 ? -micros : micros);
        at = AppendUnsigned(at, magnitude / 1000000);
        *at++ = '.';
        for (int i = 5; i >= 0; --i)
            *at++ = static_cast<char>('0' + magnitude / kPow10[i] % 10);
        return at;
    }

    TRandom Random { 6 };
    int Ring = 0;
    bool Out = true;
    std::uint64_t Line = 0;
};

// The lines of any kind.
class TAnyLineMaker
{
public:
    explicit TAnyLineMaker(TPointKind kind)
        : Kind(kind)
        , Random(kind)
    { }
    void Append(std::string &out)
    {
        if (Kind == TPointKind::Curve)
            CurveLines.Append(out);
        else if (Kind == TPointKind::SquareSpiral)
            SpiralLines.Append(out);
        else
            Random.Append(out);
    }

private:
    TPointKind Kind;
    TLineMaker Random;
    TCurveMaker CurveLines;
    TSquareSpiralMaker SpiralLines;
};

struct TFileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

bool PointKindFromName(std::string_view name, TPointKind &kind)
{
    for (const TPointKind k : { TPointKind::Mixed, TPointKind::Comma, TPointKind::Spread,
             TPointKind::Inside, TPointKind::Curve, TPointKind::SquareSpiral }) {
        if (name == PointKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

const char *PointKindName(TPointKind kind)
{
    switch (kind) {
    case TPointKind::Mixed:
        return "mixed";
    case TPointKind::Comma:
        return "comma";
    case TPointKind::Spread:
        return "spread";
    case TPointKind::Inside:
        return "inside";
    case TPointKind::Curve:
        return "curve";
    case TPointKind::SquareSpiral:
        return "square_spiral";
    }
    return "mixed";
}

void EnsurePointFile(TPointKind kind, std::uint64_t count, const std::filesystem::path &path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return; // written whole or not at all, below
    std::filesystem::create_directories(path.parent_path(), error);

    // Written in pieces so that ten million points never need the whole text in memory, and
    // renamed into place, so that a file that exists is complete.
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        const std::unique_ptr<std::FILE, TFileCloser> out(std::fopen(partial.c_str(), "wb"));
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
        TAnyLineMaker lines(kind);
        std::string chunk = "count=" + std::to_string(count) + "\n";
        for (std::uint64_t i = 0; i < count; ++i) {
            lines.Append(chunk);
            if (chunk.size() >= (1u << 20) || i + 1 == count) {
                if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size())
                    throw std::runtime_error("cannot write " + partial.string());
                chunk.clear();
            }
        }
        if (count == 0 && std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size())
            throw std::runtime_error("cannot write " + partial.string());
        if (std::fflush(out.get()) != 0)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, path);
}

std::filesystem::path PointFilePath(
    const std::filesystem::path &dir, TPointKind kind, std::uint64_t count)
{
    // The version in the name keeps a file of an older generator from being taken as current.
    return dir / (std::string(PointKindName(kind)) + "_" + std::to_string(count) + ".v1.txt");
}
