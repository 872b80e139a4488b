#include "point_file_writer.h"

#include "errors.h"
#include "number_text.h"
#include "parallel_runs.h"
#include "save_failure.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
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

char *AppendPoint(char *out, const TRealPoint &p)
{
    out = FloatToExactChars(out, p.X);
    *out++ = ';';
    out = FloatToExactChars(out, p.Y);
    *out++ = '\n';
    return out;
}

class TSaver
{
public:
    explicit TSaver(const std::filesystem::path &path)
        : m_name(QFile::decodeName(QByteArray::fromStdString(path.native())))
        , m_file(m_name)
    { }

    void Open()
    {
        if (const std::string obstacle = SaveObstacle(m_name); !obstacle.empty())
            Fail(obstacle);
        errno = 0;
        // Unbuffered: the batches are large already, and a copy into Qt's buffer is wasted.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            Fail(errno);
    }

    void Write(const char *data, std::size_t size)
    {
        errno = 0;
        if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            Fail(errno);
    }

    void Commit()
    {
        errno = 0;
        if (!m_file.commit())
            Fail(errno);
    }

    // errno is read straight after the failing call, which leaves it set as the system did.
    [[noreturn]] void Fail(int error) { Fail(SaveFailureReason(error, m_file)); }

    [[noreturn]] void Fail(const std::string &reason)
    {
        m_file.cancelWriting();
        throw ESaveError(QFileInfo(m_name).fileName().toStdString(), reason);
    }

private:
    QString m_name;
    QSaveFile m_file;
};

} // namespace

void SavePointFile(const std::filesystem::path &path, const TRealPix &points)
{
    for (const TRealPoint &p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            throw EInvalidOp();
    }

    TSaver saver(path);
    // The header must stay within what the reader takes for a count.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        saver.Fail("слишком много точек");
    saver.Open();

    char header[32];
    char *end = std::to_chars(header, header + sizeof header, points.size()).ptr;
    *end++ = '\n';
    saver.Write(header, end - header);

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
                out = AppendPoint(out, points[i]);
            sizes[k] = static_cast<std::size_t>(out - buffers[k].get());
        };
        if (runs == 1 || !RunEach(runs, format)) {
            for (unsigned k = 0; k < runs; ++k)
                format(k);
        }
        for (unsigned k = 0; k < runs; ++k)
            saver.Write(buffers[k].get(), sizes[k]);
    }
    saver.Commit();
}
