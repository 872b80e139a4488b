/*
 * Sets up and runs the benchmark programs: flags become a TBenchOptions, point files are made on
 * demand, and the library's run ends in an exit code. TakeBenchOptions has to come before
 * RunBenchmarks, since a flag it did not take out of argv would be refused there as unrecognized.
 * Figure goes through PointFile, so the file is ensured before the engine reads it. The figure it
 * returns lives in state shared between calls.
 */
#include "bench_support.h"

#include "parallel_runs.h"
#include "reference_reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// The whole text has to be one number from 0 to INT32_MAX: "1e6" stops at the e and gives nullopt,
// as does empty text.
std::optional<std::int64_t> ParseSize(std::string_view text)
{
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < 0 || v > INT32_MAX)
        return std::nullopt;
    return v;
}

bool TakeValue(std::string_view arg, std::string_view flag, std::string_view &value)
{
    // The length test comes before the index. "--big=5" passes for the flag "--big", while "--big"
    // alone and "--bigger=5" do not.
    if (!arg.starts_with(flag) || arg.size() <= flag.size() || arg[flag.size()] != '=')
        return false;
    value = arg.substr(flag.size() + 1);
    return true;
}

// The engine rounds each number to a 64-bit mantissa first and then to a double, which now and
// then lands one ulp away from from_chars' single correct rounding (about 6 numbers in 1e5
// here); more than that is a wrong reading.
bool Near(double ours, double exact)
{
    // nextafter steps one double from exact towards ours, so a single comparison covers both
    // directions. A NaN equals nothing and fails.
    return ours == exact || ours == std::nextafter(exact, ours);
}

} // namespace

bool SameFigure(const TRealPix &ours, const TRealPix &exact)
{
    // The loop indexes both figures by the size of ours, so unequal sizes have to leave first.
    if (ours.size() != exact.size())
        return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!Near(ours[i].X, exact[i].X) || !Near(ours[i].Y, exact[i].Y))
            return false;
    }
    return true;
}

// A negative n counts as 0; cast directly to size_t it would become a huge count.
unsigned LoadThreads(std::int64_t n)
{
    // The reader gives a thread to every whole quarter of kParallelFrom lines.
    return ThreadsFor(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), kParallelFrom / 4);
}

bool TakeBenchOptions(int &argc, char **argv, TBenchOptions &options)
{
    options.dataDir = AFFINE2D_BENCH_DATA;
    // argv[0] stays in place, and kept never passes i, so the compaction overwrites only slots
    // already read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view value;
        if (TakeValue(arg, "--sizes", value)) {
            // A given list replaces the default sizes, and "--sizes=" leaves none.
            options.sizes.clear();
            while (!value.empty()) {
                // For "100,200" the comma is at 3: 100 is stored and "200" remains, then npos
                // takes the rest whole and empties value. An empty item, as in "100,,200", is
                // refused.
                const std::size_t comma = value.find(',');
                const auto size = ParseSize(value.substr(0, comma));
                if (!size) {
                    std::fprintf(stderr, "--sizes: not a list of point counts: %s\n", argv[i]);
                    return false;
                }
                options.sizes.push_back(*size);
                value = comma == std::string_view::npos ? std::string_view()
                                                        : value.substr(comma + 1);
            }
        } else if (TakeValue(arg, "--data_dir", value)) {
            options.dataDir = std::filesystem::path(value);
        } else if (TakeValue(arg, "--qpainter_inside_max", value)) {
            const auto size = ParseSize(value);
            if (!size) {
                std::fprintf(stderr, "--qpainter_inside_max: not a point count: %s\n", argv[i]);
                return false;
            }
            options.qpainterInsideMax = *size;
        } else if (TakeValue(arg, "--big", value)) {
            const auto size = ParseSize(value);
            if (!size) {
                std::fprintf(stderr, "--big: not a point count: %s\n", argv[i]);
                return false;
            }
            options.big = *size;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

std::filesystem::path PointFile(const TBenchOptions &options, TPointKind kind, std::int64_t n)
{
    const auto path = PointFilePath(options.dataDir, kind, static_cast<std::uint64_t>(n));
    EnsurePointFile(kind, static_cast<std::uint64_t>(n), path);
    return path;
}

void WarmPageCache(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const auto buffer = std::make_unique<char[]>(1 << 20);
    // The last, partial read fails but still has a gcount above 0, so the loop goes on until a
    // read brings nothing. A file that cannot be opened ends it at once.
    while (in.read(buffer.get(), 1 << 20) || in.gcount() > 0) { }
}

const TRealPix &Figure(const TBenchOptions &options, TPointKind kind, std::int64_t n)
{
    // Static, so the returned reference outlives the call, but a call for another path replaces
    // the contents behind it.
    static std::filesystem::path cachedPath;
    static TRealPix cached;
    const auto path = PointFile(options, kind, n);
    if (path != cachedPath) {
        T2DGraphProgesor engine(0);
        // The old figure is let go before the load, so that two large ones need not be in memory
        // together.
        cached.clear();
        cached.shrink_to_fit();
        engine.LoadFromFile(path);
        // Timings of a figure the reader got wrong would mean nothing; the comma files are
        // checked by the loads' own benchmarks.
        if (kind != TPointKind::Comma && !SameFigure(engine.Points, ReadPointsFromChars(path)))
            throw std::runtime_error(
                "the engine and std::from_chars read " + path.string() + " differently");
        cached.swap(engine.Points);
        cachedPath = path;
    }
    return cached;
}

std::string BenchName(const char *name, TPointKind kind, std::int64_t n)
{
    return std::string(name) + "/" + PointKindName(kind) + "/" + std::to_string(n);
}

std::string BenchName(const char *name, std::int64_t n)
{
    return std::string(name) + "/" + std::to_string(n);
}

namespace {

// The console output as usual, remembering whether any benchmark failed, so that a run with a
// failure ends in a non-zero exit code.
class TCheckingReporter final : public benchmark::ConsoleReporter
{
public:
    TCheckingReporter()
        : ConsoleReporter(OO_None)
    { }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Failed is never reset, so one error in an early batch still counts after later good
        // ones.
        for (const Run &run : runs)
            Failed = Failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool Failed = false;
};

} // namespace

int RunBenchmarks(int argc, char **argv, const std::function<void()> &registerAll)
{
    benchmark::Initialize(&argc, argv);
    // A leftover argument ends the run with 2 before anything is registered, apart from the 1 of a
    // failed benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    registerAll();
    TCheckingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed ? 1 : 0;
}
