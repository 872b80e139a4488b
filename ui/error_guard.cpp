#include "error_guard.h"

#include "messages.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>

ErrorGuard::ErrorGuard(QWidget *parent)
    : m_parent(parent)
    , m_reporter([this](const QString &title, const QString &message) {
        QMessageBox::critical(m_over ? m_over : m_parent, title, message);
    })
    , m_warner([this](const QString &title, const QString &message) {
        QMessageBox::warning(m_parent, title, message);
    })
{ }

QString ErrorGuard::applicationTitle()
{
    return applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString ErrorGuard::applicationTitle(const QString &executableName)
{
    const QString stem = executableName.left(executableName.indexOf(QLatin1Char('.')));
    return stem.left(1) + stem.mid(1).toLower();
}

void ErrorGuard::letGo(QAbstractSlider *holder) noexcept
{
    if (!holder)
        return;
    // A release is the one public way to end a slider's press: it stops the repeat and the
    // drag, and a slider that holds nothing ignores it. Sent at once, so that the slider has
    // let go before the box shows, whatever the box's own event loop runs first.
    const QPointF at = holder->mapFromGlobal(QCursor::pos());
    QMouseEvent release(QEvent::MouseButtonRelease, at, holder->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(holder, &release);
}

QWidget *ErrorGuard::activeWindow() noexcept
{
    return QApplication::activeWindow();
}

void ErrorGuard::report(const std::exception &e, QWidget *active) noexcept
{
    try {
        m_over = active && active->isVisible() ? active : nullptr;
        m_reporter(applicationTitle(), ErrorMessage(e));
        m_over = nullptr;
        // A closed box hands the keyboard to its parent's window, or to whichever the system
        // picks; the user goes on where they were.
        if (active && active->isVisible() && QApplication::activeWindow() != active)
            active->activateWindow();
    } catch (...) {
        m_over = nullptr;
        // Nothing sensible is left to tell the user; never let it reach Qt's event loop.
    }
}

void ErrorGuard::warn(const QString &message) noexcept
{
    try {
        m_warner(applicationTitle(), message);
    } catch (...) {
        // As with an error: nothing may reach Qt's event loop.
    }
}
