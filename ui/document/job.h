#pragma once

#include <QString>

#include <atomic>
#include <functional>

// A command whose parts may be long: each part runs to its end, told of a cancel through stop,
// and what it throws is thrown here. The window's runs them off its thread with a progress
// dialog (WatchedJob); the document knows only this.
class TJob
{
public:
    virtual ~TJob() = default;

    // progress, asked meanwhile, is how far work has got, 0 to kBarSteps; none: only that it goes
    // on. False, once work has ended, when the user has cancelled (in this part or an earlier one,
    // which then runs no more work): what work made is to be dropped.
    virtual bool run(std::atomic<bool> &stop, const std::function<void()> &work,
        const std::function<int()> &progress = {})
        = 0;
    // What the job says from the next part on, as a command moves on to other work.
    virtual void setLabel(const QString &label) = 0;

    static constexpr int kBarSteps = 1000;
    // The bar's value for done of total, 0 to kBarSteps; 0 for a total of 0.
    static int BarValue(std::uint64_t done, std::uint64_t total);
};

// Every part at once, on the caller's thread: the window's first draw, and the document's own
// tests, which may cancel a part as it starts.
class TImmediateJob : public TJob
{
public:
    // Called as each part starts; setting stop there cancels the part.
    std::function<void(std::atomic<bool> &stop)> started;

    bool run(std::atomic<bool> &stop, const std::function<void()> &work,
        const std::function<int()> &progress = {}) override;
    void setLabel(const QString &label) override { m_label = label; }
    const QString &label() const { return m_label; }

private:
    QString m_label;
    bool m_cancelled = false;
};
