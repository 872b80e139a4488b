#pragma once

#include "graph_processor.h"
#include "watched_job.h"

#include <QString>

#include <functional>

// Where tests look into a watched load: the job's seams, and on the loading threads each report
// of the load (TLoadWatch::Reported).
struct LoadSeams : JobSeams
{
    std::function<void(const TLoadWatch &)> reported;
};

// What the open's dialog says while the file is read.
QString ReadingLabel(const QString &fileName);
