// Writes the benchmarks' point files: gen_points DIR KIND COUNT... prints each file's path.

#include "point_gen.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>

// Exits with 2 for bad usage or a malformed count, 1 when making a file throws, and 0 otherwise.
int main(int argc, char *argv[])
{
    TPointKind kind {};
    // The argc test comes first, so argv[2] and at least one count exist.
    if (argc < 4 || !PointKindFromName(argv[2], kind)) {
        std::fprintf(stderr,
            "usage: %s DIR mixed|comma|spread|inside|curve|square_spiral COUNT...\n", argv[0]);
        return 2;
    }
    try {
        // Counts are handled one by one: with "1000 x" the first file is made and its path printed
        // before x ends the program.
        for (int i = 3; i < argc; ++i) {
            const std::string_view text = argv[i];
            std::uint64_t count = 0;
            const auto [end, error]
                = std::from_chars(text.data(), text.data() + text.size(), count);
            // Trailing characters are refused, and so is "-5", as an unsigned from_chars takes no
            // minus sign.
            if (error != std::errc() || end != text.data() + text.size()) {
                std::fprintf(stderr, "%s: not a count: %s\n", argv[0], argv[i]);
                return 2;
            }
            const auto path = PointFilePath(argv[1], kind, count);
            EnsurePointFile(kind, count, path);
            std::printf("%s\n", path.c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
