#include "recent_files.h"

#include <QFileInfo>

namespace {

const QString kKey = QStringLiteral("recentFiles");

QString Absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

RecentFiles::RecentFiles(std::unique_ptr<QSettings> store)
    : m_store(std::move(store))
{
    if (!m_store)
        return;
    for (const QString &path : m_store->value(kKey).toStringList()) {
        if (!path.isEmpty() && !m_paths.contains(path) && m_paths.size() < kMost)
            m_paths << path;
    }
}

void RecentFiles::opened(const QString &path)
{
    const QString absolute = Absolute(path);
    m_paths.removeAll(absolute);
    m_paths.prepend(absolute);
    if (m_paths.size() > kMost)
        m_paths.resize(kMost);
    write();
}

void RecentFiles::forget(const QString &path)
{
    if (m_paths.removeAll(Absolute(path)) > 0)
        write();
}

void RecentFiles::write()
{
    if (!m_store)
        return;
    // Asked only now: QSettings::isWritable makes the folders of a file not there yet, and a
    // program that has opened nothing writes nothing.
    if (m_store->isWritable()) {
        m_store->setValue(kKey, m_paths);
        m_store->sync();
        if (m_store->status() == QSettings::NoError)
            return;
    }
    // A store that takes nothing is no store: the program goes on as without one.
    m_store.reset();
}
