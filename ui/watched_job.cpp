#include "watched_job.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <future>
#include <thread>

namespace {

// Most parts end within this and are waited for as before, with no event loop in between.
constexpr std::chrono::milliseconds kQuick(50);
constexpr int kTickMs = 20;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Swallows the user's input to every object but the progress dialog's, for as long as it lives.
// Modality alone is not enough: it holds only once the dialog shows, and shortcuts reach actions
// without passing a widget. Events to a native window pass: they reach a widget next, and are
// judged there. A button's release passes, so that a bar held down when the command started lets
// go when the user does; the bar's repeat does not, so that a held arrow queues no moves.
class InputBlock : public QObject
{
public:
    InputBlock() { qApp->installEventFilter(this); }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    InputBlock(const InputBlock &) = delete;
    InputBlock &operator=(const InputBlock &) = delete;

    void allow(const QWidget *dialog) { m_allowed = dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            return qobject_cast<QAbstractSlider *>(watched) != nullptr;
        if (!isUserInput(event->type()))
            return false;
        if (watched->isWindowType() && event->type() != QEvent::Shortcut)
            return false;
        // The dialog's own: its button, and the shortcut that makes Escape cancel.
        for (const QObject *o = watched; m_allowed && o; o = o->parent()) {
            if (o == m_allowed)
                return false;
        }
        // A close is refused, not only unheard: one left accepted closes the window all the
        // same, while the work still runs on what it holds.
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    const QWidget *m_allowed = nullptr;
};

} // namespace

struct WatchedJob::Shown
{
    InputBlock block;
    QProgressDialog dialog;

    Shown(QWidget *parent, const QString &label)
        : dialog(label, QStringLiteral("Отмена"), 0, kBarSteps, parent)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dialog.setWindowTitle(QStringLiteral("affine2d"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // Shown by the job, at a fixed time, rather than when the dialog guesses it is long.
        dialog.setMinimumDuration(INT_MAX);
        block.allow(&dialog);
    }
    ~Shown() { QApplication::restoreOverrideCursor(); }
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;
};

WatchedJob::WatchedJob(QWidget *parent, QString label, const JobSeams &seams)
    : m_parent(parent)
    , m_label(std::move(label))
    , m_seams(seams)
    , m_started(std::chrono::steady_clock::now())
{ }

WatchedJob::~WatchedJob() = default;

bool WatchedJob::run(std::atomic<bool> &stop, const std::function<void()> &work,
    const std::function<int()> &progress)
{
    if (m_cancelled)
        return false;
    std::exception_ptr failure;
    std::promise<void> finished;
    const std::future<void> done = finished.get_future();
    std::thread worker([&] {
        try {
            if (m_seams.started)
                m_seams.started(stop);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.set_value();
    });
    // However this is left, the work is stopped and waited for before what it uses goes.
    struct Join
    {
        std::thread &thread;
        std::atomic<bool> &stop;
        std::atomic<bool> *&current;
        ~Join()
        {
            stop = true;
            thread.join();
            current = nullptr;
        }
    } join { worker, stop, m_stop };
    m_stop = &stop;

    if (done.wait_for(kQuick) != std::future_status::ready) {
        wait(
            [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            progress);
    }
    done.wait();
    // A cancel leaves everything as it was, also when the work failed meanwhile.
    if (m_cancelled)
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void WatchedJob::setLabel(const QString &label)
{
    m_label = label;
    if (m_shown)
        m_shown->dialog.setLabelText(label);
}

void WatchedJob::wait(const std::function<bool()> &ended, const std::function<int()> &progress)
{
    if (!m_shown) {
        m_shown = std::make_unique<Shown>(m_parent, m_label);
        const auto cancel = [this] {
            m_cancelled = true;
            if (m_stop)
                *m_stop = true;
        };
        QObject::connect(&m_shown->dialog, &QProgressDialog::canceled, cancel);
        // Escape, or the window closed, when the key does not reach the dialog's shortcut.
        QObject::connect(&m_shown->dialog, &QDialog::rejected, cancel);
    }
    QProgressDialog &dialog = m_shown->dialog;
    // A part without a measure shows a busy bar.
    dialog.setMaximum(progress ? kBarSteps : 0);
    QEventLoop loop;
    QTimer tick;
    const auto update = [&] {
        if (progress)
            dialog.setValue(progress());
        const auto elapsed = std::chrono::steady_clock::now() - m_started;
        if (!m_cancelled && !dialog.isVisible()
            && elapsed >= std::chrono::milliseconds(m_seams.showAfterMs))
            dialog.show();
        if (m_seams.ticked)
            m_seams.ticked(dialog);
        if (ended())
            loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, update);
    tick.start(kTickMs);
    if (!ended())
        loop.exec();
}
