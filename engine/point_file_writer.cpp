#include "point_file_writer.h"

#include "atomic_write.h"
#include "errors.h"
#include "number_text.h"
#include "parallel_runs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lines are formatted into a buffer this many points at a time and written in one call each,
// so that memory stays bounded whatever the figure's size.
constexpr std::size_t kBatchPoints = 1 << 15;
constexpr std::size_t kMaxLine = 2 * kExactFloatChars + 2;

char *AppendPoint(char *out, const TRealPoint &p, char between, char after)
{
    out = FloatToExactChars(out, p.X);
    *out++ = between;
    out = FloatToExactChars(out, p.Y);
    *out++ = after;
    return out;
}

} // namespace

void WritePointTexts(TAtomicWrite &saver, const TRealPix &points, char between, char after)
{
    // Formatting costs far more than writing: each thread formats a batch of its own into its
    // own buffer, and the batches are written in order.
    const unsigned runs = static_cast<unsigned>(std::clamp<std::size_t>(
        points.size() / kBatchPoints, 1, std::min(UsableCpus(), kMaxThreads)));
    const std::size_t batch = std::min(points.size(), kBatchPoints);
    std::vector<std::unique_ptr<char[]>> buffers(runs);
    std::vector<std::size_t> sizes(runs);
    for (auto &buffer : buffers)
        buffer = std::make_unique<char[]>(batch * kMaxLine);

    for (std::size_t first = 0; first < points.size(); first += runs * batch) {
        auto format = [&](unsigned k) {
            const std::size_t begin = std::min(points.size(), first + k * batch);
            const std::size_t last = std::min(points.size(), begin + batch);
            char *out = buffers[k].get();
            for (std::size_t i = begin; i < last; ++i)
                out = AppendPoint(out, points[i], between, after);
            sizes[k] = static_cast<std::size_t>(out - buffers[k].get());
        };
        if (runs == 1 || !RunEach(runs, format)) {
            for (unsigned k = 0; k < runs; ++k)
                format(k);
        }
        for (unsigned k = 0; k < runs; ++k)
            saver.Write(buffers[k].get(), sizes[k]);
    }
}

void SavePointFile(const std::filesystem::path &path, const TRealPix &points)
{
    for (const TRealPoint &p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            throw EInvalidOp();
    }

    TAtomicWrite saver(path, TSavedFile::Figure);
    // The header must stay within what the reader takes for a count.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        saver.Fail(TSaveReason::TooManyPoints);
    saver.Open(TAtomicWrite::TBlocks::Large);

    char header[32];
    char *end = std::to_chars(header, header + sizeof header, points.size()).ptr;
    *end++ = '\n';
    saver.Write(header, end - header);
    WritePointTexts(saver, points, ';', '\n');
    saver.Commit();
}
