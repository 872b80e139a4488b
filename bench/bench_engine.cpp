// The engine's hot paths next to their peers: the number reader, the file load (ours, the
// std::from_chars reference on one thread and on the load's threads, and reading the file and
// counting its lines), the transforms (ours and a plain long-double loop), the projection, and
// the drawing (ours and QPainter's polyline) on the same surface; with --big=N also the load and
// a rotation with its redraw of a big figure, and the redraw of a big square spiral, run a few
// times only.
//
// Loads run on a warm page cache: each file is read once before it is timed.

#include "bench_support.h"
#include "reference_reader.h"

#include "matrix.h"
#include "number_text.h"
#include "parallel_runs.h"
#include "point_file_writer.h"
#include "save_text_ring.h"
#include "shortest_digits.h"
#include "vector_picture.h"
#include "view_scale.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

TBenchOptions gOptions;

// The surface as the window has it: its drawing area's size, 32-bit RGB.
constexpr int kWidth = 425;
constexpr int kHeight = 415;
constexpr int kOriginX = kWidth / 2;
constexpr int kOriginY = kHeight / 2;

QImage Surface()
{
    QImage surface(kWidth, kHeight, QImage::Format_RGB32);
    surface.fill(Qt::white);
    return surface;
}

// The numbers of a file, X and Y of every line, one after the other in one buffer.
struct TFields
{
    std::string text;
    std::vector<std::uint32_t> ends; // field i is text[ends[i - 1], ends[i])
};

const TFields &Fields(TPointKind kind, std::int64_t n)
{
    static std::filesystem::path cachedPath;
    static TFields cached;
    const auto path = PointFile(gOptions, kind, n);
    if (path == cachedPath)
        return cached;
    cached = {};
    cachedPath.clear();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line); // the header
    cached.ends.reserve(static_cast<std::size_t>(2 * n));
    while (std::getline(in, line)) {
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string::npos)
            throw std::runtime_error("not a point line in " + path.string());
        cached.text.append(line, 0, semicolon);
        cached.ends.push_back(static_cast<std::uint32_t>(cached.text.size()));
        cached.text.append(line, semicolon + 1);
        cached.ends.push_back(static_cast<std::uint32_t>(cached.text.size()));
    }
    cachedPath = path;
    return cached;
}

void BM_StrToFloat(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TFields &fields = Fields(kind, n);
        const char d = kind == TPointKind::Comma ? ',' : '.';
        const char *const text = fields.text.data();
        for (auto _ : state) {
            double sum = 0;
            std::uint32_t begin = 0;
            for (const std::uint32_t end : fields.ends) {
                sum += StrToFloat(std::string_view(text + begin, end - begin), d);
                begin = end;
            }
            benchmark::DoNotOptimize(sum);
        }
        PerItem(state, static_cast<double>(fields.ends.size()));
        state.SetLabel("per number");
    });
}

// locale: the C library's locale during the load ("C": "." is the separator).
void BM_LoadFromFile(benchmark::State &state, TPointKind kind, const char *locale, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, kind, n);
        // The comma file holds the mixed file's numbers, so both must load the same figure.
        const TRealPix &expected
            = Figure(gOptions, kind == TPointKind::Comma ? TPointKind::Mixed : kind, n);
        WarmPageCache(path);
        T2DGraphProgesor engine(0);
        if (!std::setlocale(LC_ALL, locale))
            throw std::runtime_error(std::string("no locale ") + locale);
        for (auto _ : state)
            engine.LoadFromFile(path);
        std::setlocale(LC_ALL, "C");
        if (engine.Points != expected || engine.Count != n)
            throw std::runtime_error("LoadFromFile read " + path.string() + " wrongly");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache");
    });
}

void BM_LoadFromChars(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, TPointKind::Mixed, n);
        WarmPageCache(path);
        for (auto _ : state) {
            const TRealPix points = ReadPointsFromChars(path);
            benchmark::DoNotOptimize(points.data());
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache");
    });
}

void BM_LoadParallelFromChars(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, TPointKind::Mixed, n);
        const TRealPix &expected = Figure(gOptions, TPointKind::Mixed, n);
        WarmPageCache(path);
        const unsigned threads = LoadThreads(n);
        TRealPix points;
        for (auto _ : state) {
            points = ReadPointsFromCharsParallel(path, threads);
            benchmark::DoNotOptimize(points.data());
        }
        // Also split over every thread it may use, whatever the size, so that a run at a
        // small size checks the split too.
        if (!SameFigure(expected, points)
            || !SameFigure(expected, ReadPointsFromCharsParallel(path, kMaxThreads)))
            throw std::runtime_error("the threaded reference read " + path.string() + " wrongly");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache, " + std::to_string(threads) + " threads");
    });
}

void BM_ReadAndCountLines(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, TPointKind::Mixed, n);
        WarmPageCache(path);
        for (auto _ : state)
            benchmark::DoNotOptimize(ReadAndCountLines(path));
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache");
    });
}

// The big figure's rows: its file is read straight into the engine (no cached copy beside it,
// no serial reference check: each would hold or read gigabytes more) and checked afterwards
// against the threaded reference.

void BM_LoadBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, TPointKind::Curve, n);
        WarmPageCache(path);
        std::optional<T2DGraphProgesor> engine(std::in_place, 0);
        for (auto _ : state) {
            // A new engine each time, as the window reads into one: the old arrays are not
            // reused.
            state.PauseTiming();
            engine.emplace(0);
            state.ResumeTiming();
            engine->LoadFromFile(path);
        }
        if (engine->Count != n
            || !SameFigure(engine->Points, ReadPointsFromCharsParallel(path, LoadThreads(n))))
            throw std::runtime_error("LoadFromFile read " + path.string() + " wrongly");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache");
    });
}

void BM_LoadParallelFromCharsBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, TPointKind::Curve, n);
        WarmPageCache(path);
        const unsigned threads = LoadThreads(n);
        for (auto _ : state) {
            const TRealPix points = ReadPointsFromCharsParallel(path, threads);
            benchmark::DoNotOptimize(points.data());
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("warm page cache, " + std::to_string(threads) + " threads");
    });
}

void BM_ReadAndCountLinesParallel(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, kind, n);
        WarmPageCache(path);
        const unsigned threads = LoadThreads(n);
        std::size_t lines = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(lines = ReadAndCountLinesParallel(path, threads));
        if (lines != static_cast<std::size_t>(n) + 1
            || ReadAndCountLinesParallel(path, kMaxThreads) != lines)
            throw std::runtime_error(
                "counted " + std::to_string(lines) + " lines in " + path.string());
        PerItem(state, static_cast<double>(n));
        state.SetLabel("mapped, warm page cache, " + std::to_string(threads) + " threads");
    });
}

// The conversion of the file's numbers alone, on the threads the load uses: the floor under the
// open command, set beside the read and count of the same bytes.
void BM_ConvertLinesParallel(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, kind, n);
        WarmPageCache(path);
        const unsigned threads = LoadThreads(n);
        std::size_t lines = 0;
        double sum = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(lines = ConvertLinesParallel(path, threads, sum));
            benchmark::DoNotOptimize(sum);
        }
        if (lines != static_cast<std::size_t>(n))
            throw std::runtime_error(
                "converted " + std::to_string(lines) + " lines of " + path.string());
        PerItem(state, static_cast<double>(n));
        state.SetLabel("the number reader, nothing stored, warm page cache, "
            + std::to_string(threads) + " threads");
    });
}

// The floor under the open with its arrays: the conversion above, each point's 24 bytes stored
// into new pages as it goes. The pages are given back outside the timing.
void BM_OpenFloor(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto path = PointFile(gOptions, kind, n);
        WarmPageCache(path);
        const unsigned threads = LoadThreads(n);
        std::vector<TStoredRun> runs;
        std::size_t lines = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(lines = ConvertAndStoreParallel(path, threads, runs));
            benchmark::ClobberMemory();
            state.PauseTiming();
            const double stored = StoredSum(runs);
            runs.clear();
            double converted = 0;
            ConvertLinesParallel(path, threads, converted);
            state.ResumeTiming();
            if (lines != static_cast<std::size_t>(n) || stored != converted)
                throw std::runtime_error("stored " + std::to_string(lines) + " lines of "
                    + path.string() + (stored != converted ? ", not as converted" : ""));
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("the number reader, 24 bytes a point into new pages, warm page cache, "
            + std::to_string(threads) + " threads");
    });
}

// The big figure of that kind read straight into engine; throws when it did not load whole.
void ReadBigFigure(T2DGraphProgesor &engine, TPointKind kind, std::int64_t n)
{
    engine.LoadFromFile(PointFile(gOptions, kind, n));
    if (engine.Count != n)
        throw std::runtime_error("the big figure did not load");
}

// One rotation and its redraw, as the window makes them: a small angle each way in turn, so that
// the figure stays where it lies, on the surface, however many times it runs.
void BM_RotateDrawBig(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor engine(0);
        ReadBigFigure(engine, kind, n);
        // The curve is made in the surface's own pixels; the inside points about its centre.
        engine.OriginX = kind == TPointKind::Curve ? 0 : kOriginX;
        engine.OriginY = kind == TPointKind::Curve ? kHeight : kOriginY;
        QImage surface = Surface();
        bool odd = false;
        // As the window runs a transform: out of place into the arrays the last one replaced,
        // projected and drawn as it goes, and swapped in.
        T2DGraphProgesor work(0);
        const auto step = [&] {
            work.Count = 0;
            work.OriginX = engine.OriginX;
            work.OriginY = engine.OriginY;
            work.Rotate(odd ? -0.01 : 0.01);
            work.ApplyMatrixAndDraw(engine.Points, engine.Count, surface, true, nullptr);
            engine.Points.swap(work.Points);
            engine.ScreenPoints.swap(work.ScreenPoints);
            odd = !odd;
        };
        // The window's first transform makes the spare arrays; every later one reuses them.
        step();
        for (auto _ : state)
            step();
        PerItem(state, static_cast<double>(n));
        state.SetLabel("rotate out of place and project, clear, axes, polyline");
    });
}

// The big figure as the engine reads it, for the save's floors.
const TRealPix &BigFigure(std::int64_t n)
{
    static std::int64_t loaded = 0;
    static TRealPix figure;
    if (loaded != n) {
        T2DGraphProgesor engine(0);
        ReadBigFigure(engine, TPointKind::Curve, n);
        figure = engine.Points;
        loaded = n;
    }
    return figure;
}

// What a transform's new figure costs beyond a transform into pages already touched: its 16
// bytes a point written into pages new to the process, on the transforms' threads. The pages go
// back outside the timing.
void BM_FirstTouchBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const std::size_t count = static_cast<std::size_t>(n);
        const unsigned threads = std::min(UsableCpus(), kMaxThreads);
        for (auto _ : state) {
            TRealPix fresh(count);
            TRealPoint *const out = fresh.data();
            ForEachRun(count, threads, [&](unsigned, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    out[i] = { double(i), -double(i) };
            });
            benchmark::DoNotOptimize(fresh.data());
            state.PauseTiming();
            if (fresh[count - 1].X != double(count - 1))
                throw std::runtime_error("the new figure was not written");
            fresh = TRealPix();
            FigureBlocks::Release();
            state.ResumeTiming();
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("16 bytes a point into new pages, " + std::to_string(threads) + " threads");
    });
}

// The save's digits alone: the figure's lines made on the save's threads, in the save's chunks,
// each thread its share into one buffer of its own, nothing written. Its bytes for the write's
// floor.
std::atomic<std::uint64_t> gFormattedBytes { 0 };

// The figure's lines as the digits' floor makes them; their bytes.
std::uint64_t FormatAllLines(const TRealPix &figure, unsigned runs)
{
    const std::size_t chunks = (figure.size() + kPointTextChunk - 1) / kPointTextChunk;
    std::atomic<std::uint64_t> bytes { 0 };
    const bool ran = RunEach(runs, [&](unsigned k) {
        const auto buffer = std::make_unique<char[]>(kPointTextChunk * kMaxPointLine);
        std::uint64_t made = 0;
        for (std::size_t b = k; b < chunks; b += runs) {
            std::size_t size = 0;
            FormatPointLines(figure, b * kPointTextChunk,
                std::min(figure.size(), (b + 1) * kPointTextChunk), buffer.get(), size);
            made += size;
        }
        bytes += made;
    });
    if (!ran)
        throw std::runtime_error("no threads");
    return bytes.load();
}

void BM_FormatBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = BigFigure(n);
        const unsigned runs = std::max(1u, PointTextThreads(figure.size()));
        for (auto _ : state)
            gFormattedBytes = FormatAllLines(figure, runs);
        PerItem(state, static_cast<double>(n));
        state.SetLabel(std::to_string(runs) + " threads, nothing written");
    });
}

// The save's disk alone: as many bytes as its digits, written in large aligned blocks around the
// page cache (O_DIRECT, as the save writes where the file system allows) into a new file beside
// the data, the short end through the cache, and synced.
// bytes written in large aligned blocks around the page cache into a new file at path, the
// short end through the cache, and synced; until stop is set, when given, again and again.
void WriteAndSync(
    const std::filesystem::path &path, std::uint64_t total, const std::atomic<bool> *stop = nullptr)
{
    constexpr std::size_t kWrite = std::size_t(8) << 20;
    const std::unique_ptr<char, decltype(&std::free)> block(
        static_cast<char *>(std::aligned_alloc(4096, kWrite)), &std::free);
    std::memset(block.get(), '7', kWrite);
    do {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot make " + path.string());
        for (std::uint64_t left = total; left > 0 && !(stop && *stop);) {
            const std::size_t size
                = static_cast<std::size_t>(std::min<std::uint64_t>(left, kWrite));
            if (size < kWrite)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT);
            if (::write(fd, block.get(), size) != static_cast<ssize_t>(size)) {
                ::close(fd);
                throw std::runtime_error("cannot write " + path.string());
            }
            left -= size;
        }
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced)
            throw std::runtime_error("cannot sync " + path.string());
    } while (stop && !*stop);
}

void BM_WriteSyncBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const std::uint64_t total = gFormattedBytes;
        if (total == 0)
            throw std::runtime_error("the digits' row did not run");
        const auto path
            = PointFile(gOptions, TPointKind::Curve, n).parent_path() / "write_floor.txt";
        for (auto _ : state) {
            WriteAndSync(path, total);
            state.PauseTiming();
            std::filesystem::remove(path);
            ::sync(); // the freed blocks' discards, before the next write
            state.ResumeTiming();
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel(std::to_string(total >> 20) + " MiB, fdatasync");
    });
}

// The digits' floor again while a thread of the same process writes as the save's disk does:
// what the disk's traffic alone costs the digits, which no overlap of the two can win back.
void BM_FormatBesideWriteBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = BigFigure(n);
        const std::uint64_t total = gFormattedBytes;
        if (total == 0)
            throw std::runtime_error("the digits' row did not run");
        const unsigned runs = std::max(1u, PointTextThreads(figure.size()));
        const auto path
            = PointFile(gOptions, TPointKind::Curve, n).parent_path() / "write_beside.txt";
        for (auto _ : state) {
            state.PauseTiming();
            std::atomic<bool> stop { false };
            std::exception_ptr failed;
            std::thread writer([&] {
                try {
                    WriteAndSync(path, total, &stop);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            // The disk under way before the digits start.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state.ResumeTiming();
            FormatAllLines(figure, runs);
            state.PauseTiming();
            stop = true;
            writer.join();
            std::filesystem::remove(path);
            ::sync();
            if (failed)
                std::rethrow_exception(failed);
            state.ResumeTiming();
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel(std::to_string(runs) + " threads, a disk write beside");
    });
}

// The engine's save of the big figure alone, beside its floor: the same digits and writes as
// the window's Ctrl+S, without the window's job around it.
void BM_SaveFileBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = BigFigure(n);
        const auto path = PointFile(gOptions, TPointKind::Curve, n).parent_path() / "saved_big.txt";
        for (auto _ : state)
            SavePointFile(path, figure);
        const std::uintmax_t size = std::filesystem::file_size(path);
        std::filesystem::remove(path);
        ::sync(); // the freed blocks' discards, before the next repetition
        if (size < static_cast<std::uintmax_t>(n) * 4)
            throw std::runtime_error("the save wrote " + std::to_string(size) + " bytes");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("threads' digits, large writes, fsync, rename");
    });
}

// A zoom step and its redraw, as the window makes one about the middle of the area: in, then out
// again, so that the figure stays where it lies.
void BM_ZoomDrawBig(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor engine(0);
        ReadBigFigure(engine, kind, n);
        engine.OriginX = 0;
        engine.OriginY = kHeight;
        QImage surface = Surface();
        std::atomic<bool> stop { false };
        const auto step = [&] {
            const int32_t steps = engine.ScalePower == 0 ? 1 : -1;
            engine.OriginX = ZoomedOrigin(engine.OriginX, MiddlePixel(kWidth), steps).value();
            engine.OriginY = ZoomedOrigin(engine.OriginY, MiddlePixel(kHeight), steps).value();
            engine.ScalePower += steps;
            engine.Draw(surface, true, &stop);
        };
        step();
        for (auto _ : state)
            step();
        PerItem(state, static_cast<double>(n));
        state.SetLabel("scale doubled or halved about the middle, project, clear, axes, polyline");
    });
}

// «Показать всю фигуру» from a view where the figure lies off the area: the box kept with the
// loaded figure, the fit, and the redraw.
void BM_FitDrawBig(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor engine(0);
        ReadBigFigure(engine, kind, n);
        QImage surface = Surface();
        std::atomic<bool> stop { false };
        const auto step = [&] {
            const TViewPlace place = FitView(engine.Points.Box(), kWidth - 8, kHeight).value();
            engine.ScalePower = place.Power;
            engine.OriginX = place.OriginX;
            engine.OriginY = place.OriginY;
            engine.Draw(surface, true, &stop);
        };
        // The view off the figure is drawn, as the window shows it, so that the fit's draw has
        // no projection of its own view to walk.
        const auto away = [&] {
            engine.ScalePower = 3;
            engine.OriginX = 1 << 20;
            engine.OriginY = -(1 << 20);
            engine.Draw(surface, true, &stop);
        };
        away();
        step();
        for (auto _ : state) {
            state.PauseTiming();
            away();
            state.ResumeTiming();
            step();
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("the kept box, the fit, project, clear, axes, polyline");
    });
}

// The redraw of a big figure read straight into the engine, about the surface's centre.
void BM_DrawBig(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor engine(0);
        ReadBigFigure(engine, kind, n);
        engine.OriginX = kOriginX;
        engine.OriginY = kOriginY;
        QImage surface = Surface();
        for (auto _ : state) {
            ForgetProjection(engine);
            engine.Draw(surface, true);
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("clear, axes, projection, polyline");
    });
}

void RegisterBig()
{
    const std::int64_t n = gOptions.big;
    if (n <= 0)
        return;
    using K = TPointKind;
    // Each repetition is a whole load of the big file: a few are enough.
    Add(BenchName("ReadAndCountLinesParallel", K::Curve, n), BM_ReadAndCountLinesParallel, K::Curve,
        n)
        ->Repetitions(3);
    Add(BenchName("ConvertLinesParallel", K::Curve, n), BM_ConvertLinesParallel, K::Curve, n)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("OpenFloor", K::Curve, n), BM_OpenFloor, K::Curve, n)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("LoadFromFile", K::Curve, n), BM_LoadBig, n)->Iterations(1)->Repetitions(3);
    Add(BenchName("LoadParallelFromChars", K::Curve, n), BM_LoadParallelFromCharsBig, n)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("RotateDraw", K::Curve, n), BM_RotateDrawBig, K::Curve, n)->Repetitions(3);
    Add(BenchName("RotateDraw", K::Inside, n), BM_RotateDrawBig, K::Inside, n)->Repetitions(3);
    Add(BenchName("ZoomDraw", K::Curve, n), BM_ZoomDrawBig, K::Curve, n)->Repetitions(3);
    Add(BenchName("FitDraw", K::Curve, n), BM_FitDrawBig, K::Curve, n)->Repetitions(3);
    Add(BenchName("FirstTouch", K::Curve, n), BM_FirstTouchBig, n)->Iterations(1)->Repetitions(3);
    // The save's floor is the slower of its two halves, which it overlaps.
    Add(BenchName("FormatLines", K::Curve, n), BM_FormatBig, n)->Iterations(1)->Repetitions(3);
    Add(BenchName("WriteSync", K::Curve, n), BM_WriteSyncBig, n)->Iterations(1)->Repetitions(3);
    Add(BenchName("FormatLinesBesideWrite", K::Curve, n), BM_FormatBesideWriteBig, n)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("SavePointFile", K::Curve, n), BM_SaveFileBig, n)->Iterations(1)->Repetitions(3);
    Add(BenchName("Draw", K::SquareSpiral, n), BM_DrawBig, K::SquareSpiral, n)->Repetitions(3);
}

enum class TTransform { Translate, Scale, Rotate, Reflect };

// Each transform is run so that the figure stays in range however many times it runs:
// translations and scalings alternate with their inverses.
void BM_Transform(benchmark::State &state, TTransform which, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor engine(0);
        engine.AssignPoints(Figure(gOptions, TPointKind::Mixed, n));
        bool odd = false;
        for (auto _ : state) {
            switch (which) {
            case TTransform::Translate:
                odd ? engine.Translate(-20, 20) : engine.Translate(20, -20);
                break;
            case TTransform::Scale:
                odd ? engine.Scale(0.5, 2) : engine.Scale(2, 0.5);
                break;
            case TTransform::Rotate:
                engine.Rotate(1.2);
                break;
            case TTransform::Reflect:
                engine.Reflect(2);
                break;
            }
            odd = !odd;
        }
        PerItem(state, static_cast<double>(n));
    });
}

// The peer for the transforms: the same matrix, the same long-double sums, stored with no
// range check at all, so an overflow would leave infinities behind.
void BM_PlainLongDouble(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TRealPix points = Figure(gOptions, TPointKind::Mixed, n);
        const TMatrix3 m = RotationMatrix(1.2);
        const long double xx = m[0][0], yx = m[1][0], wx = m[2][0];
        const long double xy = m[0][1], yy = m[1][1], wy = m[2][1];
        for (auto _ : state) {
            TRealPoint *p = points.data();
            const std::size_t count = points.size();
            for (std::size_t i = 0; i < count; ++i) {
                const long double x = p[i].X;
                const long double y = p[i].Y;
                p[i].X = static_cast<double>(x * xx + y * yx + wx);
                p[i].Y = static_cast<double>(x * xy + y * yy + wy);
            }
            benchmark::ClobberMemory();
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("rotation, no check");
    });
}

std::unique_ptr<T2DGraphProgesor> CentredEngine(TPointKind kind, std::int64_t n)
{
    auto engine = std::make_unique<T2DGraphProgesor>(0);
    engine->AssignPoints(Figure(gOptions, kind, n));
    engine->OriginX = kOriginX;
    engine->OriginY = kOriginY;
    return engine;
}

void BM_Project(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto engine = CentredEngine(kind, n);
        for (auto _ : state)
            engine->Project();
        PerItem(state, static_cast<double>(n));
    });
}

// The whole redraw: clearing, the axes, the projection and the polyline.
void BM_Draw(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto engine = CentredEngine(kind, n);
        QImage surface = Surface();
        for (auto _ : state) {
            ForgetProjection(*engine);
            engine->Draw(surface, true);
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("clear, axes, projection, polyline");
    });
}

// The peer for the drawing: QPainter's polyline through the same screen points, on the same
// surface; the points are projected beforehand and nothing else is drawn, so QPainter gets the
// easier job.
void BM_QPainterPolyline(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const auto engine = CentredEngine(kind, n);
        engine->Project();
        QPolygon polygon;
        polygon.reserve(static_cast<qsizetype>(n));
        for (const TScreenPoint &p : engine->ScreenPoints)
            polygon.append(QPoint(p.X, p.Y));
        QImage surface = Surface();
        for (auto _ : state) {
            QPainter painter(&surface);
            painter.setPen(QPen(QColor(Qt::black), 1));
            painter.drawPolyline(polygon);
        }
        PerItem(state, static_cast<double>(n));
        state.SetLabel("polyline only");
    });
}

void RegisterAll()
{
    using K = TPointKind;
    for (const std::int64_t n : gOptions.sizes) {
        // Grouped by file, so that each figure is read once per size.
        Add(BenchName("StrToFloat", K::Mixed, n), BM_StrToFloat, K::Mixed, n);
        Add(BenchName("StrToFloat", K::Comma, n), BM_StrToFloat, K::Comma, n);
        Add(BenchName("StrToFloat", K::Spread, n), BM_StrToFloat, K::Spread, n);

        Add(BenchName("LoadFromFile", K::Mixed, n), BM_LoadFromFile, K::Mixed, "C", n);
        Add(BenchName("LoadFromChars", K::Mixed, n), BM_LoadFromChars, n);
        Add(BenchName("LoadParallelFromChars", K::Mixed, n), BM_LoadParallelFromChars, n);
        Add(BenchName("ReadAndCountLines", K::Mixed, n), BM_ReadAndCountLines, n);
        Add(BenchName("LoadFromFile", K::Comma, n), BM_LoadFromFile, K::Comma, "C", n);
        // The same file where "," is the separator, so no field needs rewriting.
        Add("LoadFromFile/comma_ru_RU/" + std::to_string(n), BM_LoadFromFile, K::Comma,
            "ru_RU.UTF-8", n);
        Add(BenchName("Translate", n), BM_Transform, TTransform::Translate, n);
        Add(BenchName("Scale", n), BM_Transform, TTransform::Scale, n);
        Add(BenchName("Rotate", n), BM_Transform, TTransform::Rotate, n);
        Add(BenchName("Reflect", n), BM_Transform, TTransform::Reflect, n);
        Add(BenchName("PlainLongDouble", n), BM_PlainLongDouble, n);

        Add(BenchName("Project", K::Inside, n), BM_Project, K::Inside, n);
        Add(BenchName("Draw", K::Inside, n), BM_Draw, K::Inside, n);
        if (n <= gOptions.qpainterInsideMax)
            Add(BenchName("QPainterPolyline", K::Inside, n), BM_QPainterPolyline, K::Inside, n)
                ->Repetitions(3);

        Add(BenchName("LoadFromFile", K::Spread, n), BM_LoadFromFile, K::Spread, "C", n);
        Add(BenchName("Draw", K::Spread, n), BM_Draw, K::Spread, n);
        Add(BenchName("QPainterPolyline", K::Spread, n), BM_QPainterPolyline, K::Spread, n);
    }
}

// Saving: the mixed figure written as a point file, temporary file, fsync and rename included,
// into the data folder (the file system the loads read from). The load beside it is held to
// one CPU, so that the save's figure compares with a single thread's load.
void BM_SavePointFile(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = Figure(gOptions, TPointKind::Mixed, n);
        const auto path = PointFile(gOptions, TPointKind::Mixed, n).parent_path()
            / ("saved_" + std::to_string(n) + ".txt");
        for (auto _ : state)
            SavePointFile(path, figure);
        T2DGraphProgesor engine(0);
        engine.LoadFromFile(path);
        std::filesystem::remove(path);
        if (engine.Points != figure)
            throw std::runtime_error("the saved file reads back differently");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("fsync, rename");
    });
}

// The export as SVG: the same figure, its points in the same digits under one transform.
void BM_SaveSvgPicture(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        T2DGraphProgesor view(0);
        view.AssignPoints(Figure(gOptions, TPointKind::Mixed, n));
        view.OriginX = kOriginX;
        view.OriginY = kOriginY;
        const auto path = PointFile(gOptions, TPointKind::Mixed, n).parent_path()
            / ("saved_" + std::to_string(n) + ".svg");
        for (auto _ : state)
            SaveSvgPicture(path, view, QSize(kWidth, kHeight));
        std::filesystem::remove(path);
        PerItem(state, static_cast<double>(n));
        state.SetLabel("fsync, rename");
    });
}

void BM_LoadOneThread(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        cpu_set_t before;
        if (sched_getaffinity(0, sizeof before, &before) != 0)
            throw std::runtime_error("no CPU set");
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
        BM_LoadFromFile(state, TPointKind::Mixed, "C", n);
        sched_setaffinity(0, sizeof before, &before);
    });
}

// The shortest digits of the save's kinds of numbers, ours beside std::to_chars and {fmt}, each
// in its own layout: ours and to_chars' the shorter of fixed and scientific notation (the point
// file's), {fmt}'s fixed from 1e-4 up to 1e16 and scientific beyond ("1000000000000000" for
// the file's "1e+15").
// The file's own text (Exact): ours, FloatToExactChars, knows from its digits' search whether a
// reader rounding through extended precision still gets the value; a library's digits would need
// that reader's check on every odd value, timed here with to_chars.
enum class TDigits { Ours, ToChars, Fmt, OursExact, ToCharsExact };
enum class TNumbers { Figure, Random };

const std::vector<double> &Numbers(TNumbers kind)
{
    static std::vector<double> sets[2];
    std::vector<double> &set = sets[static_cast<int>(kind)];
    if (set.empty()) {
        std::mt19937_64 random(5);
        while (set.size() < (std::size_t(1) << 16)) {
            double v;
            if (kind == TNumbers::Figure) // a few hundred to a million, up to eight decimals
                v = double(std::int64_t(random() % 200000000000) - 100000000000)
                    / std::pow(10.0, double(3 + random() % 6));
            else
                v = std::bit_cast<double>(random());
            if (std::isfinite(v))
                set.push_back(v);
        }
    }
    return set;
}

void BM_ShortestDigits(benchmark::State &state, TDigits digits, TNumbers kind)
{
    RunOrReportError(state, [&] {
        const std::vector<double> &numbers = Numbers(kind);
        char text[64];
        std::size_t bytes = 0;
        for (auto _ : state) {
            for (const double v : numbers) {
                char *end = text;
                switch (digits) {
                case TDigits::Ours:
                    end = ShortestChars(text, v);
                    break;
                case TDigits::ToChars:
                    end = std::to_chars(text, text + sizeof text, v).ptr;
                    break;
                case TDigits::Fmt:
                    end = fmt::format_to(text, "{}", v);
                    break;
                case TDigits::OursExact:
                    end = FloatToExactChars(text, v);
                    break;
                case TDigits::ToCharsExact:
                    end = std::to_chars(text, text + sizeof text, v).ptr;
                    if (std::bit_cast<std::uint64_t>(v) & 1)
                        bytes += std::bit_cast<std::uint64_t>(
                                     StrToFloat(std::string_view(text, end - text), '.'))
                            & 1;
                    break;
                }
                bytes += static_cast<std::size_t>(end - text);
                benchmark::DoNotOptimize(text);
            }
        }
        benchmark::DoNotOptimize(bytes);
        PerItem(state, static_cast<double>(numbers.size()));
    });
}

void RegisterSave()
{
    const std::pair<const char *, TNumbers> sets[]
        = { { "figure", TNumbers::Figure }, { "random", TNumbers::Random } };
    for (const auto &[set, kind] : sets) {
        Add(std::string("ShortestDigits/ours/") + set, BM_ShortestDigits, TDigits::Ours, kind);
        Add(std::string("ShortestDigits/to_chars/") + set, BM_ShortestDigits, TDigits::ToChars,
            kind);
        Add(std::string("ShortestDigits/fmt/") + set, BM_ShortestDigits, TDigits::Fmt, kind);
        Add(std::string("ExactDigits/ours/") + set, BM_ShortestDigits, TDigits::OursExact, kind);
        Add(std::string("ExactDigits/to_chars_checked/") + set, BM_ShortestDigits,
            TDigits::ToCharsExact, kind);
    }
    for (const std::int64_t n : gOptions.sizes) {
        Add(BenchName("LoadFromFile/mixed_one_thread", n), BM_LoadOneThread, n);
        Add(BenchName("SavePointFile", TPointKind::Mixed, n), BM_SavePointFile, n);
        Add(BenchName("SaveSvgPicture", TPointKind::Mixed, n), BM_SaveSvgPicture, n);
    }
}

// The rebuild's copy of the snapshot into the engine: over a figure of the same size (every
// rebuild but the first after an open), and into an engine with no arrays yet, whose pages are
// all new.
void BM_AssignPoints(benchmark::State &state, std::int64_t n, bool sameSize)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = Figure(gOptions, TPointKind::Mixed, n);
        std::optional<T2DGraphProgesor> engine(std::in_place, 0);
        if (sameSize)
            engine->AssignPoints(figure);
        for (auto _ : state) {
            engine->AssignPoints(figure);
            if (!sameSize) {
                state.PauseTiming();
                engine.emplace(0);
                state.ResumeTiming();
            }
        }
        if (!sameSize)
            engine->AssignPoints(figure);
        if (engine->Points != figure)
            throw std::runtime_error("the copy differs from the figure");
        PerItem(state, static_cast<double>(n));
        state.SetLabel(sameSize ? "over the same size" : "into an empty engine");
    });
}

// The work the rebuild and the transforms share over threads, at the largest size only.
void RegisterLargest()
{
    if (gOptions.sizes.empty())
        return;
    const std::int64_t n = *std::max_element(gOptions.sizes.begin(), gOptions.sizes.end());
    Add(BenchName("AssignPoints/same_size", n), BM_AssignPoints, n, true);
    Add(BenchName("AssignPoints/empty", n), BM_AssignPoints, n, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (!TakeBenchOptions(argc, argv, gOptions))
        return 2;
    // The drawing looks up the palette, which needs the application object; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    // The application takes the locale from the environment; the benchmarks set their own.
    std::setlocale(LC_ALL, "C");
    return RunBenchmarks(argc, argv, [] {
        RegisterAll();
        RegisterSave();
        RegisterLargest();
        RegisterBig();
    });
}
