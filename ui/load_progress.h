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

// Runs load as a watched job (watched_job.h) whose dialog follows the bytes read out of
// totalBytes. Nothing when the user cancelled, else what load returned; what load throws is
// thrown here.
std::optional<TLoadOutcome> RunWatchedLoad(QWidget *parent, const QString &fileName,
    std::uint64_t totalBytes, const WatchedLoad &load, const LoadSeams &seams);
