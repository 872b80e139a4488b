#include "load_progress.h"

#include <algorithm>

namespace {

int barValue(std::uint64_t bytes, std::uint64_t total)
{
    constexpr int steps = WatchedJob::kBarSteps;
    if (total == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(steps, bytes / (total / steps + 1)));
}

} // namespace

QString ReadingLabel(const QString &fileName)
{
    return QStringLiteral("Чтение файла «%1»…").arg(fileName);
}

std::optional<TLoadOutcome> RunWatchedLoad(
    WatchedJob &job, std::uint64_t totalBytes, const WatchedLoad &load, const LoadSeams &seams)
{
    TLoadWatch watch;
    watch.Reported = seams.reported;
    std::optional<TLoadOutcome> result;
    const bool done = job.run(
        watch.Cancel, [&] { result = load(watch); },
        [&] { return barValue(watch.Bytes.load(std::memory_order_relaxed), totalBytes); });
    if (!done)
        return std::nullopt;
    return result;
}
