#include "point_file_writer.h"

#include "atomic_write.h"
#include "errors.h"
#include "number_text.h"
#include "save_text_ring.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// At most this much text goes to the disk in one call: large enough for the disk's own speed,
// small enough that the ring's other chunks keep the threads busy meanwhile.
constexpr std::size_t kTakeBytes = std::size_t(8) << 20;

} // namespace

bool FormatPointLines(const TRealPix &points, std::size_t begin, std::size_t end, char *out,
    std::size_t &size, char between, char after)
{
    char *const start = out;
    for (std::size_t i = begin; i < end; ++i) {
        const TRealPoint &p = points[i];
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
        out = FloatToExactChars(out, p.X);
        *out++ = between;
        out = FloatToExactChars(out, p.Y);
        *out++ = after;
    }
    size = static_cast<std::size_t>(out - start);
    return true;
}

bool WritePointTexts(
    TAtomicWrite &out, const TRealPix &points, char between, char after, TSaveWatch *watch)
{
    TPointTextRing ring(points, between, after, out.Size(), PointTextThreads(points.size()));
    std::vector<TBlockWriter::TPiece> pieces;
    for (std::size_t c = 0; c < ring.Chunks();) {
        const std::size_t taken = ring.Take(c, pieces, kTakeBytes);
        out.WritePieces(pieces.data(), taken);
        ring.Written(c + taken);
        const std::size_t done = ring.Points(c, c + taken);
        c += taken;
        if (watch && !watch->Report(done))
            return false;
    }
    return !(watch && watch->Cancelled());
}

bool SavePointFile(const std::filesystem::path &path, const TRealPix &points, TSaveWatch *watch)
{
    TAtomicWrite saver(path, TSavedFile::Figure);
    // The header must stay within what the reader takes for a count.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        saver.Fail(TSaveReason::TooManyPoints);
    saver.Open(TAtomicWrite::TBlocks::Large);

    char header[32];
    char *end = std::to_chars(header, header + sizeof header, points.size()).ptr;
    *end++ = '\n';
    saver.Write(header, end - header);

    if (!WritePointTexts(saver, points, ';', '\n', watch)) {
        saver.Cancel();
        return false;
    }
    saver.Commit();
    return true;
}
