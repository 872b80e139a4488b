#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "parallel_runs.h"
#include "point_file.h"
#include "raster.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

// The work that parallel_runs.h shares out, the point file's lines, the polyline's segments, the
// figure's copy, its projection and its transforms, gives the same result on several threads
// and on one: here in this process, and in a child that may use one CPU only, where all take
// their serial fallback.

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The first argument that makes this executable the one-CPU child.
constexpr const char *kOneCpuChild = "--one-cpu-child";

// Large enough to be shared out where the CPUs are there.
constexpr int kLines = 70000;
constexpr std::size_t kPoints = 70000;
static_assert(kLines >= int(kParallelFrom) && kPoints >= kParallelFrom);

// Why a check failed; empty when it passed.
using TProblem = std::string;

// A file of kLines point lines, some needing the rewrite, with a bad line late in the file:
// the load must give the figure that reading its lines one by one in file order defines.
TProblem LoadMatchesDefinition(const fs::path &folder)
{
    QByteArray content = "N=" + QByteArray::number(kLines) + "\r\n";
    for (int i = 0; i < kLines; ++i) {
        if (i == 61234)
            content += "1;2;3"; // ends the figure
        else
            content += QByteArray::number(i) + (i % 7 == 0 ? ',' : '.') + QByteArray::number(i % 8)
                + ';' + QByteArray::number(-i) + (i % 5 == 0 ? "\r" : "");
        content += '\n';
    }
    const fs::path path = folder / "lines.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), content.size());

    TRealPix expected(kLines, TRealPoint {});
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < kLines; ++i) {
        try {
            expected[std::size_t(i)]
                = ParsePoint(QByteArray(lines[i + 1]).replace('\r', "").toStdString());
        } catch (const std::exception &) {
            break;
        }
    }

    T2DGraphProgesor p;
    p.LoadFromFile(path);
    if (p.Count != kLines || p.ScreenPoints.size() != std::size_t(kLines))
        return "the load kept Count " + std::to_string(p.Count);
    if (!SameBits(p.Points, expected)) {
        std::size_t i = 0;
        while (i < expected.size() && SameBits(p.Points[i], expected[i]))
            ++i;
        return "the load differs from the definition at point " + std::to_string(i);
    }
    return {};
}

// kPoints points drawn as one polyline: the pixels of its segments drawn one at a time. The
// polyline snakes along every other row, so that nearly every segment has pixels of its own,
// and now and then leaves the surface far above and comes back.
TProblem PolylineMatchesSegments()
{
    constexpr int32_t kWidth = 1000;
    std::vector<TScreenPoint> points(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const auto row = static_cast<int32_t>(i / kWidth);
        const auto column = static_cast<int32_t>(i % kWidth);
        points[i] = { row % 2 == 0 ? column : kWidth - 1 - column, 2 * row + 1 };
        if (i % 4999 == 0)
            points[i].Y = -1000000;
    }

    constexpr uint32_t kInk = 0x123456;
    QImage byLine(kWidth, 2 * int(kPoints / kWidth) + 10, QImage::Format_RGB32);
    byLine.fill(0xFFFFFFFFu);
    QImage bySegment = byLine.copy();
    DrawPolyline(byLine, points.data(), points.size(), kInk);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        DrawSegment(bySegment, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, kInk);
    if (byLine != bySegment)
        return "the polyline's pixels differ from its segments'";
    return {};
}

// A figure shared over several runs where the CPUs are there; pieces of kPiece points are
// always worked on one thread, so the figure worked piece by piece is the serial reference.
constexpr std::size_t kFigure = 200000;
constexpr std::size_t kPiece = kParallelFrom - 1;

// Where the figure's last run starts; 0 when it is not shared out.
std::size_t LastRunStart()
{
    const unsigned runs = ThreadsFor(kFigure, kParallelFrom);
    return RunStart(kFigure, runs, runs - 1);
}

// Halves that round to even, coordinates that wrap the 32-bit range, zeros of both signs.
TRealPix LargeFigure()
{
    TRealPix figure(kFigure);
    for (std::size_t i = 0; i < kFigure; ++i) {
        const double t = static_cast<double>(i);
        figure[i] = { i % 3 == 0 ? t + 0.5 : -t * 1.25, i % 5 == 0 ? 3.0e9 + t : t * 0.75 - 0.5 };
        if (i % 7919 == 0)
            figure[i].X = -0.0;
    }
    return figure;
}

std::string At(const char *what, std::size_t i)
{
    return std::string(what) + " at point " + std::to_string(i);
}

// The projection of points over screen, piece by piece, up to where it stopped; false when a
// coordinate did not round.
bool ProjectInPieces(const TRealPix &points, int32_t ox, int32_t oy, TScreenPix &screen)
{
    for (std::size_t at = 0; at < points.size(); at += kPiece) {
        const std::size_t end = std::min(points.size(), at + kPiece);
        T2DGraphProgesor piece;
        piece.AssignPoints(TRealPix(points.begin() + at, points.begin() + end));
        std::copy(screen.begin() + at, screen.begin() + end, piece.ScreenPoints.begin());
        piece.OriginX = ox;
        piece.OriginY = oy;
        bool projected = true;
        try {
            piece.Project();
        } catch (const EInvalidOp &) {
            projected = false;
        }
        std::copy(piece.ScreenPoints.begin(), piece.ScreenPoints.end(), screen.begin() + at);
        if (!projected)
            return false;
    }
    return true;
}

// The projection of the large figure, whole and failing at coordinates in different runs: the
// same error, the figure untouched, and every screen point the serial loop wrote, up to and
// including the failing point, the same; later ones may differ.
TProblem ProjectionMatchesPieces()
{
    struct TBad
    {
        std::size_t at;
        bool x;
    };
    const std::size_t last = std::max<std::size_t>(LastRunStart(), 1);
    const std::vector<std::vector<TBad>> cases
        = { {}, { { last, true } }, { { last - 1, false } }, { { kFigure - 1, false } },
              { { kFigure - 9999, true } }, { { last + 10, false }, { 1000, true } } };
    const TScreenPoint before { -7, 7 };
    for (const std::vector<TBad> &bad : cases) {
        TRealPix figure = LargeFigure();
        std::size_t first = kFigure;
        for (const TBad &b : bad) {
            (b.x ? figure[b.at].X : figure[b.at].Y) = b.x ? 1e19 : -std::nan("");
            first = std::min(first, b.at);
        }
        TScreenPix expected(kFigure, before);
        const bool serialProjected = ProjectInPieces(figure, 212, -207, expected);

        T2DGraphProgesor e;
        e.AssignPoints(figure);
        e.OriginX = 212;
        e.OriginY = -207;
        std::fill(e.ScreenPoints.begin(), e.ScreenPoints.end(), before);
        bool projected = true;
        try {
            e.Project();
        } catch (const EInvalidOp &) {
            projected = false;
        }
        if (projected != serialProjected || projected != bad.empty())
            return At(projected ? "no projection error" : "a projection error", first);
        if (!SameBits(e.Points, figure))
            return "the projection changed the figure";
        const std::size_t written = std::min(first + 1, kFigure);
        for (std::size_t i = 0; i < written; ++i) {
            if (e.ScreenPoints[i] != expected[i])
                return At("the projection differs from the serial one", i);
        }
    }
    return {};
}

// Each transform of the large figure, whole and piece by piece, to the bit.
TProblem TransformsMatchPieces()
{
    struct TCase
    {
        const char *name;
        std::function<void(T2DGraphProgesor &)> apply;
        std::function<void(TRealPix &)> change; // of the figure
    };
    const std::size_t late = LastRunStart() + 3;
    const auto none = [](TRealPix &) {};
    // A sum too small for a double, late: its sign rules out the shortcut for the whole figure.
    const auto vanishing = [late](TRealPix &f) { f[late] = { -0x1p-1074, 0 }; };
    // Near the limit: the bound fails, so every result is computed in an exact pass first.
    const auto nearLimit = [late](TRealPix &f) {
        f[late] = { 0.75 * DBL_MAX, 0 };
        f[late + 1] = { 0, 0.75 * DBL_MAX };
    };
    const std::vector<TCase> cases = {
        { "translate", [](auto &e) { e.Translate(20.5, -3); }, none },
        { "scale", [](auto &e) { e.Scale(0.5, 3); }, none },
        { "scale, vanishing sum", [](auto &e) { e.Scale(0.5, 1); }, vanishing },
        { "rotate", [](auto &e) { e.Rotate(1.2); }, none },
        { "rotate about a centre", [](auto &e) { e.Rotate(0.7, 5, -9); }, none },
        { "reflect", [](auto &e) { e.Reflect(2); }, none },
        { "rotate near the limit", [](auto &e) { e.Rotate(std::numbers::pi / 4); }, nearLimit },
    };
    for (const TCase &c : cases) {
        TRealPix figure = LargeFigure();
        c.change(figure);
        TRealPix expected(kFigure);
        for (std::size_t at = 0; at < kFigure; at += kPiece) {
            const std::size_t end = std::min(kFigure, at + kPiece);
            T2DGraphProgesor piece;
            piece.AssignPoints(TRealPix(figure.begin() + at, figure.begin() + end));
            c.apply(piece);
            std::copy(piece.Points.begin(), piece.Points.end(), expected.begin() + at);
        }
        T2DGraphProgesor e;
        e.AssignPoints(figure);
        c.apply(e);
        for (std::size_t i = 0; i < kFigure; ++i) {
            if (!SameBits(e.Points[i], expected[i]))
                return std::string(c.name) + ": " + At("differs from the serial result", i);
        }
    }
    return {};
}

// A result beyond the double range, in the last run: no point changes, in any run.
TProblem OverflowChangesNothing()
{
    TRealPix figure = LargeFigure();
    figure[kFigure - 2] = { 0.75 * DBL_MAX, 0.75 * DBL_MAX };
    T2DGraphProgesor e;
    e.AssignPoints(figure);
    try {
        e.Rotate(std::numbers::pi / 4);
        return "no overflow";
    } catch (const EOverflow &) { }
    for (std::size_t i = 0; i < kFigure; ++i) {
        if (!SameBits(e.Points[i], figure[i]))
            return At("the overflowing rotation changed the figure", i);
    }
    if (!SameBits(e.Matrix, RotationMatrix(std::numbers::pi / 4)))
        return "the overflowing rotation did not keep its matrix";
    return {};
}

// The figure given to an engine whose arrays are too small, just right, too large, and its own:
// it holds the figure's bits (its buffer, shared), with screen points of its size.
TProblem CopyMatchesSource()
{
    TRealPix figure = LargeFigure();
    figure[kFigure - 1] = { std::bit_cast<double>(uint64_t { 0x7FF0000000000123 }), -0.0 };
    const auto copied = [&](const T2DGraphProgesor &e, const char *into) -> TProblem {
        if (e.Count != int32_t(kFigure) || e.ScreenPoints.size() != kFigure)
            return std::string("the copy ") + into + " kept other sizes";
        for (std::size_t i = 0; i < kFigure; ++i) {
            if (!SameBits(std::as_const(e.Points)[i], figure[i]))
                return std::string("the copy ") + into + ": " + At("differs", i);
        }
        return {};
    };
    T2DGraphProgesor e;
    SoilHeap(kFigure);
    e.AssignPoints(figure);
    TProblem problem = copied(e, "into an empty engine");
    const auto stale = [&](std::size_t n) {
        e.Points.assign(n, TRealPoint { 1, 1 });
        e.ScreenPoints.assign(n, TScreenPoint { 1, 1 });
    };
    if (problem.empty()) {
        stale(kFigure);
        e.AssignPoints(figure);
        problem = copied(e, "over a figure of its size");
    }
    if (problem.empty()) {
        stale(kFigure + kParallelFrom);
        e.AssignPoints(figure);
        problem = copied(e, "over a larger figure");
    }
    if (problem.empty()) {
        e.ScreenPoints.assign(kFigure, TScreenPoint { 1, 1 });
        e.AssignPoints(e.Points);
        problem = copied(e, "of itself");
    }
    return problem;
}

TProblem AllMatch(const fs::path &folder)
{
    for (const auto &check :
        { std::function<TProblem()>([&] { return LoadMatchesDefinition(folder); }),
            std::function<TProblem()>(PolylineMatchesSegments),
            std::function<TProblem()>(CopyMatchesSource),
            std::function<TProblem()>(ProjectionMatchesPieces),
            std::function<TProblem()>(TransformsMatchPieces),
            std::function<TProblem()>(OverflowChangesNothing) }) {
        TProblem problem = check();
        if (!problem.empty())
            return problem;
    }
    return {};
}

// Runs in a fresh process, pinned to the first CPU it may use.
int OneCpuChild()
{
    cpu_set_t usable;
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0)
        return 2;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &usable))
        ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (cpu == CPU_SETSIZE || ::sched_setaffinity(0, sizeof one, &one) != 0)
        return 2;
    if (UsableCpus() != 1 || ThreadsFor(kPoints, 1) != 1)
        return 3; // the serial fallback would not be taken
    QTemporaryDir folder;
    if (!folder.isValid())
        return 4;
    const TProblem problem = AllMatch(folder.path().toStdString());
    if (!problem.empty()) {
        std::fprintf(stderr, "one-CPU child: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

} // namespace

class TestParallelRuns : public QObject
{
    Q_OBJECT

private slots:
    void threadsFor();
    void runsSplitTheRange_data();
    void runsSplitTheRange();
    void threadedMatchesSerial();
    void oneCpuFallsBackToSerial();
};

void TestParallelRuns::threadsFor()
{
    const unsigned cpus = UsableCpus();
    QVERIFY(cpus >= 1);
    QCOMPARE(ThreadsFor(0, 1), 1u);
    QCOMPARE(ThreadsFor(kParallelFrom - 1, 1), 1u);
    QCOMPARE(ThreadsFor(kParallelFrom, kParallelFrom), std::min(2u, cpus));
    QCOMPARE(ThreadsFor(3 * kParallelFrom - 1, kParallelFrom), std::min(3u, cpus));
    QCOMPARE(ThreadsFor(std::size_t(1) << 40, 1), std::min(kMaxThreads, cpus));
}

void TestParallelRuns::runsSplitTheRange_data()
{
    QTest::addColumn<qulonglong>("n");
    QTest::addColumn<unsigned>("runs");
    QTest::newRow("nothing") << 0ull << 4u;
    QTest::newRow("fewer items than runs") << 3ull << 8u;
    QTest::newRow("one run") << 70000ull << 1u;
    QTest::newRow("uneven") << 70003ull << 5u;
    QTest::newRow("no runs asked") << 10ull << 0u;
    QTest::newRow("more runs than threads") << 1000ull << 3 * kMaxThreads;
}

// Each run called once, the runs contiguous and in order, of sizes within one of each other:
// so each index is done exactly once.
void TestParallelRuns::runsSplitTheRange()
{
    QFETCH(qulonglong, n);
    QFETCH(unsigned, runs);
    const unsigned expectedRuns = std::clamp(runs, 1u, kMaxThreads);
    std::array<std::pair<std::size_t, std::size_t>, kMaxThreads> bounds {};
    std::array<std::atomic<int>, kMaxThreads> calls {};
    ForEachRun(n, runs, [&](unsigned k, std::size_t begin, std::size_t end) {
        ++calls[k];
        bounds[k] = { begin, end };
    });
    std::size_t next = 0;
    for (unsigned k = 0; k < kMaxThreads; ++k) {
        QCOMPARE(calls[k].load(), k < expectedRuns ? 1 : 0);
        if (k >= expectedRuns)
            continue;
        const auto [begin, end] = bounds[k];
        QCOMPARE(begin, next);
        QVERIFY2(
            end >= begin && end - begin >= n / expectedRuns && end - begin <= n / expectedRuns + 1,
            qPrintable(QStringLiteral("run %1 is [%2, %3)").arg(k).arg(begin).arg(end)));
        next = end;
    }
    QCOMPARE(next, std::size_t(n));
}

// In this process, on the threads the machine has.
void TestParallelRuns::threadedMatchesSerial()
{
    if (ThreadsFor(kPoints, kParallelFrom) < 2)
        qInfo("one usable CPU: the serial paths run here too");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const TProblem problem = AllMatch(folder.path().toStdString());
    QVERIFY2(problem.empty(), problem.c_str());
}

void TestParallelRuns::oneCpuFallsBackToSerial()
{
    char *const argv[]
        = { const_cast<char *>("tst_parallel_runs"), const_cast<char *>(kOneCpuChild), nullptr };
    pid_t child = 0;
    QCOMPARE(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    QDeadlineTimer deadline(120000);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the one-CPU child did not finish");
        }
        QTest::qSleep(10);
    }
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("status %1").arg(status)));
    switch (WEXITSTATUS(status)) {
    case 0:
        break;
    case 2:
        QFAIL("the child could not pin itself to one CPU");
    case 3:
        QFAIL("pinned to one CPU, the child would still share the work out");
    case 1:
        QFAIL("on one CPU the result differs (the child's message is above)");
    default:
        QFAIL(qPrintable(QStringLiteral("the child exited with %1").arg(WEXITSTATUS(status))));
    }
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], kOneCpuChild) == 0)
        return OneCpuChild();
    TestParallelRuns test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_parallel_runs.moc"
