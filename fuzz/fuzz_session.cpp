// A whole session of the window's commands, decoded from bytes, run on the engine: loads,
// the four transforms with arbitrary parameter texts, origin moves and draws with and without
// clearing. After every command: Count and both arrays agree, every point is finite, an error
// is one of the program's messages, a failed transform leaves the points bit for bit as they
// were, a successful one leaves what the matrix rule gives, a draw projects as the rule says
// and writes no pixel outside the image.
//
// Input: a point file, then a NUL byte, then commands, one a line, arguments split by tabs:
//   L open the file          C cancelled open        R reset
//   T a b translate          S a b scale             O f rotate       F k reflect
//   X n / Y n set the origin  D / d draw with / without clearing
//   K toggle clearing         M switch the decimal separator
// Without a NUL the whole input is the file and a fixed session runs on it.

#include "canary_framed_surface.h"
#include "errors.h"
#include "fuzz_check.h"
#include "graph_processor.h"
#include "memory_budget_internal.h"
#include "memory_file.h"
#include "number_text.h"
#include "reference_engine.h"
#include "reference_number.h"

#include <QGuiApplication>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxCount = 1 << 12; // as in fuzz_load_file
constexpr std::string_view kDefaultSession = "L\nD\nT20\t20\nS20\t20\nO1.2\nF2\nK\nX0\nY415\n"
                                             "F0\nT1,5\t-1e400\nR\nS1e300\t1e300\nS1e300\t1e300\n"
                                             "d\nC\nR\n";

using memory_budget_internal::Split;

std::string Point(const TRealPoint &p)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%a, %a)", p.X, p.Y);
    return buf;
}

class TSession
{
public:
    TSession(std::string_view file, TMemoryFile &memory)
        : File(file)
        , Memory(memory)
    { }

    void Run(std::string_view command)
    {
        Command = std::string(command);
        const std::vector<std::string_view> args
            = Split(command.substr(command.empty() ? 0 : 1), '\t');
        const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : ""; };
        try {
            switch (command.empty() ? ' ' : command[0]) {
            case 'L':
                Memory.Write(File);
                P.LoadFromFile(Memory.Path());
                Snapshot = P.Points;
                Rebuild();
                break;
            case 'C':
                Snapshot = P.Points;
                Rebuild();
                break;
            case 'R':
                Rebuild();
                break;
            case 'T': {
                const double a = Field(arg(0));
                const double b = Field(arg(1));
                Transform([&] { P.Translate(a, b, 0, 0); }, TranslationMatrix(a, b));
                break;
            }
            case 'S': {
                const double a = Field(arg(0));
                const double b = Field(arg(1));
                Transform([&] { P.Scale(a, b, 0, 0); }, ScaleMatrix(a, b));
                break;
            }
            case 'O': {
                const double f = Field(arg(0));
                Transform([&] { P.Rotate(f, 0, 0); }, RotationMatrix(f));
                break;
            }
            case 'F': {
                const auto kind
                    = static_cast<int32_t>(std::strtoll(std::string(arg(0)).c_str(), nullptr, 10));
                Transform([&] { P.Reflect(kind, 0, 0); }, ReflectionMatrix(kind));
                break;
            }
            case 'X':
            case 'Y': {
                const auto at
                    = static_cast<int32_t>(std::strtoll(std::string(arg(0)).c_str(), nullptr, 10));
                (command[0] == 'X' ? P.OriginX : P.OriginY) = at;
                Draw(Clear);
                break;
            }
            case 'D':
            case 'd':
                Draw(command[0] == 'D');
                break;
            case 'K':
                Clear = !Clear;
                break;
            case 'M':
                Comma = !Comma;
                if (!std::setlocale(LC_NUMERIC, Comma ? "ru_RU.UTF-8" : "C"))
                    Comma = false;
                break;
            default:
                break;
            }
        } catch (const EFloatConvertError &) {
            // checked where it was raised
        } catch (const EEngineError &e) {
            CheckMessage(e.what());
        } catch (const std::exception &e) {
            Fail("an error that is not the program's own", e.what());
        }
        CheckFigure();
    }

private:
    [[noreturn]] void Fail(const char *what, const std::string &detail)
    {
        FuzzFail(what, "command " + Shown(Command) + ": " + detail);
    }

    // A parameter field as the window reads it; a rejected one must carry its text as the
    // reference normalises it.
    double Field(std::string_view text)
    {
        try {
            return FieldToFloat(text);
        } catch (const EFloatConvertError &e) {
            // what() is a C string: a NUL in the text ends the message there.
            const std::string message = "'" + RefNormalize(text, Comma ? ',' : '.')
                + "' is not a valid floating point value";
            if (std::string(e.what()) != message.c_str())
                Fail("a wrong conversion message", Shown(e.what()));
            throw;
        }
    }

    void Rebuild()
    {
        P.AssignPoints(Snapshot);
        P.OriginX = TCanaryFramedSurface::kWidth / 2;
        P.OriginY = TCanaryFramedSurface::kHeight / 2;
        Draw(true);
    }

    template <class Op>
    void Transform(Op op, const TMatrix3 &expectedMatrix)
    {
        const TRealPix before = P.Points;
        try {
            op();
        } catch (const EOverflow &) {
            if (!SameBits(P.Points, before))
                Fail("a failed transform changed the figure", "");
            bool overflows = false;
            for (const TRealPoint &p : before)
                overflows = overflows || !RefTransform(p, expectedMatrix, 1);
            if (!overflows)
                Fail("overflow reported, but no result leaves the double range", "");
            throw;
        }
        if (std::memcmp(&P.Matrix, &expectedMatrix, sizeof expectedMatrix) != 0)
            Fail("Matrix is not the operation's matrix", "");
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::optional<TRealPoint> expected = RefTransform(before[i], expectedMatrix, 1);
            if (!expected || std::memcmp(&*expected, &P.Points[i], sizeof(TRealPoint)) != 0)
                Fail("a point was transformed wrongly",
                    "index " + std::to_string(i) + ": " + Point(before[i]) + " became "
                        + Point(P.Points[i]) + ", the rule gives "
                        + (expected ? Point(*expected) : "an overflow"));
        }
        Draw(Clear);
    }

    void Draw(bool clear)
    {
        std::optional<std::size_t> bad;
        for (std::size_t i = 0; i < P.Points.size() && !bad; ++i) {
            if (!RefProject(P.Points[i], P.OriginX, P.OriginY))
                bad = i;
        }
        try {
            P.Draw(Surface.Image(), clear);
        } catch (const EInvalidOp &) {
            if (!Surface.CanariesIntact())
                Fail("a pixel was written outside the image", "");
            if (!bad)
                Fail("a projection error without a coordinate too large to round", "");
            throw;
        }
        if (!Surface.CanariesIntact())
            Fail("a pixel was written outside the image", "");
        if (bad)
            Fail("no projection error for a coordinate too large to round", Point(P.Points[*bad]));
        for (std::size_t i = 0; i < P.Points.size(); ++i) {
            if (P.ScreenPoints[i] != *RefProject(P.Points[i], P.OriginX, P.OriginY))
                Fail("a point was projected wrongly", Point(P.Points[i]));
        }
    }

    void CheckMessage(const std::string &message)
    {
        if (message != "Floating point overflow" && message != "Invalid floating point operation")
            Fail("an unknown message", Shown(message));
    }

    void CheckFigure()
    {
        if (P.Count < 0 || static_cast<std::size_t>(P.Count) != P.Points.size()
            || P.Points.size() != P.ScreenPoints.size())
            Fail("Count and the arrays disagree", std::to_string(P.Count));
        for (const TRealPoint &p : P.Points) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                Fail("a point is not finite", Point(p));
        }
    }

    std::string_view File;
    TMemoryFile &Memory;
    T2DGraphProgesor P;
    TRealPix Snapshot;
    TCanaryFramedSurface Surface;
    bool Clear = true;
    bool Comma = false;
    std::string Command;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Draw looks the system colours up in the application's palette.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_session";
    static char *argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static TMemoryFile memory;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view file = input.substr(0, nul);
    const std::string_view commands
        = nul == std::string_view::npos ? kDefaultSession : input.substr(nul + 1);

    std::string header(file.substr(0, file.find('\n')));
    std::erase(header, '\r');
    if (const std::optional<int32_t> n = RefCount(header); n && *n > kMaxCount)
        return 0;

    TSession session(file, memory);
    for (const std::string_view command : Split(commands, '\n'))
        session.Run(command);
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}
