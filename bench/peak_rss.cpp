// Peak memory of a figure: loads the file through the engine and hands the points over as the
// window's open command does (the snapshot and the engine share the figure read), then prints the process's peak resident set (VmHWM) and its resident set now (VmRSS),
// in bytes, as one JSON object. Without a file it prints the same for the process with no
// figure. With a second file it then opens that one over the first, the first's snapshot held
// while the load runs as the window holds it, and adds the peak of that re-open alone
// (reopen_vm_hwm: the peak is reset before it) and the resident set after it.

#include "graph_processor.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace {

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes; -1 when absent.
long long StatusBytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength
            && line[keyLength] == ':')
            return std::stoll(line.substr(keyLength + 1)) * 1024;
    }
    return -1;
}

// Sets VmHWM back to VmRSS, so that the next peak is measured alone.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void Open(T2DGraphProgesor &engine, TRealPix &snapshot, const char *path)
{
    engine.LoadFromFile(path);
    snapshot = std::move(engine.Points);
    engine.AssignPoints(snapshot);
}

// Touches the copy, so that it is surely resident and surely made.
double Checksum(const TRealPix &points)
{
    double sum = 0;
    for (const TRealPoint &p : points)
        sum += p.X;
    return sum;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [POINT_FILE [REOPENED_FILE]]\n", argv[0]);
        return 2;
    }
    T2DGraphProgesor engine(0);
    TRealPix snapshot;
    if (argc >= 2)
        Open(engine, snapshot, argv[1]);
    double sum = Checksum(snapshot);
    std::printf("{\"points\": %d, \"snapshot\": %zu, \"vm_hwm\": %lld, \"vm_rss\": %lld",
        engine.Count, snapshot.size(), StatusBytes("VmHWM"), StatusBytes("VmRSS"));
    if (argc == 3) {
        if (!ResetPeak()) {
            std::fprintf(stderr, "the peak resident set cannot be reset here\n");
            return 1;
        }
        Open(engine, snapshot, argv[2]);
        sum += Checksum(snapshot);
        std::printf(", \"reopen_points\": %d, \"reopen_vm_hwm\": %lld, \"reopen_vm_rss\": %lld",
            engine.Count, StatusBytes("VmHWM"), StatusBytes("VmRSS"));
    }
    std::printf(", \"checksum\": %.17g}\n", sum);
    return 0;
}
