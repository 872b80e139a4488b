// Peak memory of a figure: loads the file through the engine, then copies the points into a
// snapshot as the window does after opening, and prints the process's peak resident set
// (VmHWM) and its resident set now (VmRSS), in bytes, as one JSON object. Without a file it
// prints the same for the process with no figure.

#include "graph_processor.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [POINT_FILE]\n", argv[0]);
        return 2;
    }
    T2DGraphProgesor engine(0);
    TRealPix snapshot;
    if (argc == 2) {
        engine.LoadFromFile(argv[1]);
        snapshot = engine.Points;
    }
    // Touch the copy, so that it is surely resident and surely made.
    double sum = 0;
    for (const TRealPoint &p : snapshot)
        sum += p.X;
    std::printf("{\"points\": %d, \"snapshot\": %zu, \"vm_hwm\": %lld, \"vm_rss\": %lld, "
                "\"checksum\": %.17g}\n",
        engine.Count, snapshot.size(), StatusBytes("VmHWM"), StatusBytes("VmRSS"), sum);
    return 0;
}
