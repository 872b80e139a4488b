#include "error_guard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

ErrorGuard::ErrorGuard(QWidget *parent)
    : m_parent(parent)
    , m_reporter([this](const QString &title, const QString &message) {
        QMessageBox::critical(m_parent, title, message);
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

void ErrorGuard::report(const std::exception &e) noexcept
{
    try {
        m_reporter(applicationTitle(), QString::fromUtf8(e.what()) + QLatin1Char('.'));
    } catch (...) {
        // Nothing sensible is left to tell the user; never let it reach Qt's event loop.
    }
}
