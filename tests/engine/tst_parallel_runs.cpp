#include "../test_support.h"
#include "graph_processor.h"
#include "parallel_runs.h"
#include "point_file.h"
#include "raster.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// The work that parallel_runs.h shares out, the point file's lines and the polyline's segments,
// gives the same result on several threads and on one: here in this process, and in a child
// that may use one CPU only, where both take their serial fallback.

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

    TRealPix expected(kLines);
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

TProblem BothMatch(const fs::path &folder)
{
    TProblem problem = LoadMatchesDefinition(folder);
    if (problem.empty())
        problem = PolylineMatchesSegments();
    return problem;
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
    const TProblem problem = BothMatch(folder.path().toStdString());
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

// In this process, on the threads the machine has.
void TestParallelRuns::threadedMatchesSerial()
{
    if (ThreadsFor(kPoints, kParallelFrom) < 2)
        qInfo("one usable CPU: the serial paths run here too");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const TProblem problem = BothMatch(folder.path().toStdString());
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
