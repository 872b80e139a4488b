/*
 * Joins a load to a watched job through one shared watch: the job gets its cancel member, and the
 * bar's value is worked out from its byte counter.
 */
#include "load_progress.h"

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
        [&] {
            return WatchedJob::BarValue(watch.Bytes.load(std::memory_order_relaxed), totalBytes);
        });
    // A cancelled job gives nothing, even if load has already set result.
    if (!done)
        return std::nullopt;
    return result;
}
