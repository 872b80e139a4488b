#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>

class QAbstractSlider;

// The one place where a failed command ends: an exception that leaves a handler is caught here,
// before it could cross Qt's event loop, and shown in the window's words (ErrorMessage).
// The program then goes on in whatever state the handler reached, with the keyboard back in the
// window that had it when the handler began (a modeless dialog the command came from, not the
// main window the box belongs to).
class ErrorGuard
{
public:
    using Reporter = std::function<void(const QString &title, const QString &message)>;

    explicit ErrorGuard(QWidget *parent);

    // Tests replace the modal box with a recorder.
    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }

    // A warning is no failure: the command went through, but not as the user may think (a
    // file read only in part). Shown in its own box, which tests replace as well.
    void setWarningReporter(Reporter reporter) { m_warner = std::move(reporter); }
    void warn(const QString &message) noexcept;

    template <typename Handler>
    void run(Handler &&handler) noexcept
    {
        run(nullptr, std::forward<Handler>(handler));
    }

    // For a handler reached from a slider, which may hold the mouse (an arrow held down, its
    // auto-repeat, a drag). The box would take the button's release, and the slider would
    // repeat its step behind every box it opens; so it lets go first, and one press gives at
    // most one box.
    template <typename Handler>
    void run(QAbstractSlider *holder, Handler &&handler) noexcept
    {
        const QPointer<QWidget> active = activeWindow();
        try {
            handler();
        } catch (const std::exception &e) {
            letGo(holder);
            report(e, active);
        }
    }

    // The executable's file name up to its first dot, every letter after the first lower-cased.
    static QString applicationTitle();
    static QString applicationTitle(const QString &executableName);

private:
    static QWidget *activeWindow() noexcept;
    static void letGo(QAbstractSlider *holder) noexcept;
    // The box over active (the owner's window when none), which then has the keyboard again.
    void report(const std::exception &e, QWidget *active) noexcept;

    QWidget *m_parent;
    QWidget *m_over = nullptr; // what the box shows over while it is up
    Reporter m_reporter;
    Reporter m_warner;
};
