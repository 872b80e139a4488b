#pragma once

#include "graph_processor.h"
#include "point_gen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What both benchmark programs share: the sizes to run, where the point files live, and the
// figures read from them.

struct TBenchOptions
{
    std::vector<std::int64_t> sizes { 100000, 1000000, 10000000 };
    std::filesystem::path dataDir;
    // QPainter needs about 5 s a million long segments; above this size its inside case is left
    // out (the comparison scales the largest size that ran).
    std::int64_t qpainterInsideMax = 1000000;
    // The big figure's point count, run once or a few times on the curve and inside files;
    // 0: no big rows.
    std::int64_t big = 0;
};

// Takes --sizes=N,N,..., --data_dir=DIR, --qpainter_inside_max=N and --big=N out of argv,
// leaving the rest for the benchmark library; false, with a message, on a malformed value.
bool TakeBenchOptions(int &argc, char **argv, TBenchOptions &options);

// The file of that kind and size, written first if it is not there yet.
std::filesystem::path PointFile(const TBenchOptions &options, TPointKind kind, std::int64_t n);

// Reads the whole file once, so that a timed load finds it in the page cache.
void WarmPageCache(const std::filesystem::path &path);

// The file's figure as the engine reads it, kept for the next benchmark that asks for the same
// one (only the latest is kept, so that large figures do not pile up). Throws
// std::runtime_error when the engine and the std::from_chars reader disagree on a file.
const TRealPix &Figure(const TBenchOptions &options, TPointKind kind, std::int64_t n);

// The threads the load shares a file of n points over, for the peers that are to run on the
// same ones.
unsigned LoadThreads(std::int64_t n);

// Whether two readings agree, within the one ulp the engine's extended-precision rounding may
// differ from a single correct rounding by.
bool SameFigure(const TRealPix &ours, const TRealPix &exact);

// "name/kind/n" for registration.
std::string BenchName(const char *name, TPointKind kind, std::int64_t n);
std::string BenchName(const char *name, std::int64_t n);

// Initialises the benchmark library with what is left of argv, runs what registerAll
// registered, and returns the process's exit code: 1 when a benchmark reported an error.
int RunBenchmarks(int argc, char **argv, const std::function<void()> &registerAll);

// Reports seconds per item next to the time, and items per second.
// A redraw row measures the projection too: what a draw knows of the screen points it made last
// is dropped, as a moved origin or a changed figure would drop it.
inline void ForgetProjection(TCustomGraphProgesor &engine)
{
    engine.Projected = {};
}

inline void PerItem(benchmark::State &state, double items)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
    state.counters["per_item"] = benchmark::Counter(
        items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs a benchmark's body; when its set-up or check throws, the benchmark is reported as
// failed with the exception's message (SkipWithError) rather than ending the run.
template <typename Body>
void RunOrReportError(benchmark::State &state, Body &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Registers a benchmark timed in real time and reported in milliseconds.
template <typename... Args>
benchmark::internal::Benchmark *Add(const std::string &name, Args &&...args)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
