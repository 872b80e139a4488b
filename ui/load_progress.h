#pragma once

#include "graph_processor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QProgressDialog;
class QWidget;

// Where tests look into a watched load.
struct LoadSeams
{
    // How long a load runs before its progress dialog shows.
    int showAfterMs = 500;
    // On the loading threads, at each report of the load (TLoadWatch::Reported).
    std::function<void(const TLoadWatch &)> reported;
    // On the GUI thread, each time the dialog's bar is brought up to date, shown or not yet.
    std::function<void(QProgressDialog &)> ticked;
};

using WatchedLoad = std::function<std::optional<TLoadOutcome>(TLoadWatch &)>;

// Runs load on a thread of its own while the windows go on painting. Until it ends, input to the
// application is swallowed, so that no command runs in between, and after seams.showAfterMs a
// modal progress dialog follows the bytes read out of totalBytes and offers «Отмена». Nothing
// when the user cancelled, else what load returned; what load throws is thrown here. A load that
// ends at once runs no event loop at all.
std::optional<TLoadOutcome> RunWatchedLoad(QWidget *parent, const QString &fileName,
    std::uint64_t totalBytes, const WatchedLoad &load, const LoadSeams &seams);
