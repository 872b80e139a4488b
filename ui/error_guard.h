#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The one place where a failed command ends: an exception that leaves a handler is caught here,
// before it could cross Qt's event loop, and its message is shown with a full stop appended.
// The program then goes on in whatever state the handler reached.
class ErrorGuard
{
public:
    using Reporter = std::function<void(const QString &title, const QString &message)>;

    explicit ErrorGuard(QWidget *parent);

    // Tests replace the modal box with a recorder.
    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }

    template <typename Handler>
    void run(Handler &&handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception &e) {
            report(e);
        }
    }

    // The executable's file name up to its first dot, every letter after the first lower-cased.
    static QString applicationTitle();
    static QString applicationTitle(const QString &executableName);

private:
    void report(const std::exception &e) noexcept;

    QWidget *m_parent;
    Reporter m_reporter;
};
