#pragma once

#include <QSettings>
#include <QStringList>

#include <memory>

// The files opened last, most recent first, at most kMost of them. With a store, they are read
// from it and written back to it at each change while it takes them; where it cannot be written,
// the list lasts the session only. Paths are kept absolute, so that a file named relative to
// the folder the program started in is found from any other.
class RecentFiles
{
public:
    static constexpr qsizetype kMost = 8;

    RecentFiles() = default; // for the session only
    explicit RecentFiles(std::unique_ptr<QSettings> store);

    const QStringList &paths() const { return m_paths; }
    // Whether the changes reach the store.
    bool kept() const { return m_store != nullptr; }

    // path opened: it goes to the top.
    void opened(const QString &path);
    // path no longer opens: it leaves the list.
    void forget(const QString &path);

private:
    void write();

    std::unique_ptr<QSettings> m_store;
    QStringList m_paths;
};
