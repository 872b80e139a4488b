#include "load_progress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <future>
#include <thread>

namespace {

// Most loads end within this and are waited for as before, with no event loop in between.
constexpr std::chrono::milliseconds kQuick(50);
constexpr int kTickMs = 20;
constexpr int kBarSteps = 1000;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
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

// Swallows the user's input to every object but the progress dialog's, for as long as
// it lives. Modality alone is not enough: it holds only once the dialog shows, and shortcuts
// reach actions without passing a widget. Events to a native window pass: they reach a widget
// next, and are judged there.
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
        if (!isUserInput(event->type()))
            return false;
        if (watched->isWindowType() && event->type() != QEvent::Shortcut)
            return false;
        // The dialog's own: its button, and the shortcut that makes Escape cancel.
        for (const QObject *o = watched; m_allowed && o; o = o->parent()) {
            if (o == m_allowed)
                return false;
        }
        return true;
    }

private:
    const QWidget *m_allowed = nullptr;
};

int barValue(std::uint64_t bytes, std::uint64_t total)
{
    if (total == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(kBarSteps, bytes / (total / kBarSteps + 1)));
}

} // namespace

std::optional<TLoadOutcome> RunWatchedLoad(QWidget *parent, const QString &fileName,
    std::uint64_t totalBytes, const WatchedLoad &load, const LoadSeams &seams)
{
    const auto started = std::chrono::steady_clock::now();
    TLoadWatch watch;
    watch.Reported = seams.reported;
    std::optional<TLoadOutcome> result;
    std::exception_ptr failure;
    std::promise<void> finished;
    const std::future<void> done = finished.get_future();
    QEventLoop loop;

    std::thread worker([&] {
        try {
            result = load(watch);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        finished.set_value();
    });
    // However this is left, the load is stopped and waited for before what it uses goes.
    struct Join
    {
        std::thread &thread;
        TLoadWatch &watch;
        ~Join()
        {
            watch.Cancel = true;
            thread.join();
        }
    } join { worker, watch };
    const auto ended
        = [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };

    if (done.wait_for(kQuick) != std::future_status::ready) {
        InputBlock block;
        QProgressDialog dialog(QStringLiteral("Чтение файла «%1»…").arg(fileName),
            QStringLiteral("Отмена"), 0, kBarSteps, parent);
        dialog.setWindowTitle(QStringLiteral("affine2d"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // Shown here, at a fixed time, rather than when the dialog guesses the load is long.
        dialog.setMinimumDuration(INT_MAX);
        block.allow(&dialog);
        bool cancelled = false;
        const auto cancel = [&] {
            cancelled = true;
            watch.Cancel = true;
        };
        QObject::connect(&dialog, &QProgressDialog::canceled, cancel);
        // Escape, or the window closed, when the key does not reach the dialog's shortcut.
        QObject::connect(&dialog, &QDialog::rejected, cancel);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            dialog.setValue(barValue(watch.Bytes.load(std::memory_order_relaxed), totalBytes));
            const auto elapsed = std::chrono::steady_clock::now() - started;
            if (!cancelled && !dialog.isVisible()
                && elapsed >= std::chrono::milliseconds(seams.showAfterMs))
                dialog.show();
            if (seams.ticked)
                seams.ticked(dialog);
            if (ended())
                loop.quit();
        });
        tick.start(kTickMs);
        if (!ended())
            loop.exec();
    }
    const bool cancelled = watch.Cancelled();
    done.wait();
    if (failure)
        std::rethrow_exception(failure);
    if (cancelled)
        return std::nullopt;
    return result;
}
