#pragma once

#include "graph_processor.h"
#include "watched_job.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

// Where tests look into a watched load: the job's seams, and on the loading threads each report
// of the load (TLoadWatch::Reported).
struct LoadSeams : JobSeams
{
    std::function<void(const TLoadWatch &)> reported;
};

using WatchedLoad = std::function<std::optional<TLoadOutcome>(TLoadWatch &)>;

// What the open's dialog says while the file is read.
QString ReadingLabel(const QString &fileName);

// Runs load as a part of job (watched_job.h) whose dialog follows the bytes read out of
// totalBytes. Nothing when the user cancelled, else what load returned; what load throws is
// thrown here.
std::optional<TLoadOutcome> RunWatchedLoad(
    WatchedJob &job, std::uint64_t totalBytes, const WatchedLoad &load, const LoadSeams &seams);
