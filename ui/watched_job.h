#pragma once

#include "job.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Where tests look into a watched job.
struct JobSeams
{
    // How long a job runs before its progress dialog shows.
    int showAfterMs = 500;
    // On the GUI thread, each time the dialog's bar is brought up to date, shown or not yet.
    std::function<void(QProgressDialog &)> ticked;
    // On the working thread, as each part of the job starts; tests hold a job with it. It must
    // not throw.
    std::function<void(const std::atomic<bool> &stop)> started;
};

// A command whose work may be long: its parts run one after another, each on a thread of its
// own while the windows go on painting. From the first part that does not end at once until the
// command ends, input to the application is swallowed, so that no command runs in between, and
// once the command has run for seams.showAfterMs a modal progress dialog shows label and offers
// «Отмена». A command whose parts all end at once runs no event loop at all.
class WatchedJob : public TJob
{
public:
    WatchedJob(QWidget *parent, QString label, const JobSeams &seams);
    ~WatchedJob() override;
    WatchedJob(const WatchedJob &) = delete;
    WatchedJob &operator=(const WatchedJob &) = delete;

    // Runs work to its end on a thread, telling it of a cancel through stop; what work throws is
    // thrown here. progress, asked on the GUI thread, is how far work has got, 0 to kBarSteps; with
    // none the bar only shows that work goes on. False, once work has ended, when the user has
    // cancelled (in this part or an earlier one, which runs no more work): what work made is
    // then to be dropped.
    bool run(std::atomic<bool> &stop, const std::function<void()> &work,
        const std::function<int()> &progress = {}) override;
    bool cancelled() const { return m_cancelled; }
    // What the dialog says from the next part on, as a command moves on to other work.
    void setLabel(const QString &label) override;

private:
    struct Shown;
    void wait(const std::function<bool()> &ended, const std::function<int()> &progress);

    QWidget *m_parent;
    QString m_label;
    const JobSeams &m_seams;
    std::chrono::steady_clock::time_point m_started;
    std::atomic<bool> *m_stop = nullptr; // the part under way
    bool m_cancelled = false;
    std::unique_ptr<Shown> m_shown; // the block and the dialog, once a part is long
};
