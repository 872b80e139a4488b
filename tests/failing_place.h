#pragma once

// Places where writing a file fails, for the writers' tests: a folder made so for one test and
// put back after, and the write run where the place takes effect.

#include "save_failure.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

enum class TPlace {
    Writable, // nothing in the way
    Folder, // the target's name is a folder's
    ReadOnlyMount, // the folder is a file system mounted read-only
    FullDisk, // the folder is a small file system with no room left
    FileSizeLimit, // the write runs with RLIMIT_FSIZE far below the file's size
    NoPermission, // another user may write the file, but make no file beside it
    ReadOnlyFile, // another user's file whose mode forbids writing it
};

class TFailingPlace
{
public:
    // The limit of FileSizeLimit and the size of FullDisk's file system.
    static constexpr int kRoom = 64 * 1024;
    // What fills FullDisk's file system, beside the target.
    static constexpr const char *kFiller = "filler";

    // Makes dir (and the folders to it) the place, its target name holding old (a folder, for
    // Folder). SkipReason says why when the place cannot be made here.
    TFailingPlace(TPlace place, std::filesystem::path dir, std::string name, std::string old)
        : m_place(place)
        , m_dir(std::move(dir))
        , m_name(std::move(name))
        , m_old(std::move(old))
    {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir);
        const bool mounted = place == TPlace::ReadOnlyMount || place == TPlace::FullDisk;
        if (mounted && !mountHere(0)) {
            SkipReason = "cannot mount a tmpfs here";
            return;
        }
        if (place == TPlace::Folder)
            fs::create_directory(Target());
        else
            std::ofstream(Target(), std::ios::binary) << m_old;
        switch (place) {
        case TPlace::ReadOnlyMount:
            if (!mountHere(MS_REMOUNT | MS_RDONLY))
                SkipReason = "cannot remount the tmpfs read-only";
            break;
        case TPlace::FullDisk:
            fill();
            break;
        case TPlace::NoPermission:
        case TPlace::ReadOnlyFile:
            m_nobody = ::getpwnam("nobody");
            if (::geteuid() == 0 && !m_nobody) {
                SkipReason = "no user without root's rights to write as";
                break;
            }
            fs::permissions(m_dir.parent_path(), fs::perms(0755));
            fs::permissions(m_dir, fs::perms(0755));
            if (::geteuid() == 0) {
                // The file is theirs; its folder is theirs only when the file alone forbids.
                if (place == TPlace::ReadOnlyFile
                    && ::chown(m_dir.c_str(), m_nobody->pw_uid, m_nobody->pw_gid) != 0)
                    SkipReason = "cannot give the folder away";
                if (::chown(Target().c_str(), m_nobody->pw_uid, m_nobody->pw_gid) != 0)
                    SkipReason = "cannot give the file away";
            } else if (place == TPlace::NoPermission) {
                fs::permissions(m_dir, fs::perms(0555));
            }
            if (place == TPlace::ReadOnlyFile)
                fs::permissions(Target(), fs::perms(0444));
            break;
        default:
            break;
        }
    }

    ~TFailingPlace()
    {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
        if (m_place == TPlace::NoPermission && ::geteuid() != 0)
            std::filesystem::permissions(m_dir, std::filesystem::perms(0755));
    }
    TFailingPlace(const TFailingPlace &) = delete;
    TFailingPlace &operator=(const TFailingPlace &) = delete;

    const char *SkipReason = nullptr;

    std::filesystem::path Target() const { return m_dir / m_name; }

    // Runs write, in a child process where only it may have a limit or another user; the save
    // failure it threw, or nothing when it went through. Any other exception, here or in the
    // child, is thrown on.
    std::optional<TSaveFailure> Attempt(const std::function<void()> &write) const
    {
        if (m_place != TPlace::FileSizeLimit && m_place != TPlace::NoPermission
            && m_place != TPlace::ReadOnlyFile)
            return attemptHere(write);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            throw std::runtime_error("no pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            std::string told;
            int status = 0;
            try {
                enter();
                if (const std::optional<TSaveFailure> failure = attemptHere(write))
                    told = Serialised(*failure);
            } catch (const std::exception &e) {
                told = e.what();
                status = 2;
            }
            const ssize_t written = ::write(pipeFds[1], told.data(), told.size());
            ::_exit(written == ssize_t(told.size()) ? status : 1);
        }
        ::close(pipeFds[1]);
        std::string told;
        char buf[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            told.append(buf, std::size_t(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 1)
            throw std::runtime_error("the child writing died");
        if (WEXITSTATUS(status) == 2)
            throw std::runtime_error("the child writing threw: " + told);
        if (told.empty())
            return std::nullopt;
        return Deserialised(told);
    }

    // How the place differs from the one made: the target's bytes (or that it is no longer a
    // folder), or the folder's other entries. Empty when it does not.
    QString Change() const
    {
        namespace fs = std::filesystem;
        if (m_place == TPlace::Folder && !fs::is_directory(Target()))
            return QStringLiteral("the folder is gone");
        if (m_place != TPlace::Folder) {
            std::ifstream in(Target(), std::ios::binary);
            const std::string bytes { std::istreambuf_iterator<char>(in), {} };
            if (bytes != m_old)
                return QStringLiteral("the target holds \"%1\"").arg(QString::fromStdString(bytes));
        }
        std::set<std::string> entries;
        for (const auto &e : fs::directory_iterator(m_dir))
            entries.insert(e.path().filename().string());
        std::set<std::string> made { m_name };
        if (m_place == TPlace::FullDisk)
            made.insert(kFiller);
        if (entries == made)
            return {};
        QString names;
        for (const std::string &e : entries)
            names += QString::fromStdString(e) + QLatin1Char(' ');
        return QStringLiteral("the folder holds ") + names.trimmed();
    }

private:
    bool mountHere(unsigned long flags)
    {
        const std::string options = "size=" + std::to_string(kRoom);
        if (::mount("tmpfs", m_dir.c_str(), "tmpfs", flags, options.c_str()) != 0)
            return false;
        m_mounted = true;
        return true;
    }

    void fill() const
    {
        std::ofstream filler(m_dir / kFiller, std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i <= kRoom / 4096 && filler; ++i)
            filler << block << std::flush;
    }

    // In the child: what only the write may have.
    void enter() const
    {
        if (m_place == TPlace::FileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { kRoom, kRoom };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else if (::geteuid() == 0
            && (::setgid(m_nobody->pw_gid) != 0 || ::setuid(m_nobody->pw_uid) != 0)) {
            throw std::runtime_error("cannot become nobody");
        }
    }

    static std::optional<TSaveFailure> attemptHere(const std::function<void()> &write)
    {
        try {
            write();
        } catch (const ESaveError &e) {
            return e.Failure;
        }
        return std::nullopt;
    }

    // One field a line, the details last since they may hold anything.
    static std::string Serialised(const TSaveFailure &f)
    {
        return std::to_string(int(f.File)) + '\n' + std::to_string(int(f.Reason)) + '\n'
            + std::to_string(f.Error) + '\n' + f.Path.string() + '\n' + f.Details;
    }

    static TSaveFailure Deserialised(const std::string &text)
    {
        std::istringstream in(text);
        TSaveFailure f;
        int file = 0;
        int reason = 0;
        std::string path;
        in >> file >> reason >> f.Error;
        in.ignore();
        std::getline(in, path);
        f.File = TSavedFile(file);
        f.Reason = TSaveReason(reason);
        f.Path = path;
        f.Details.assign(std::istreambuf_iterator<char>(in), {});
        return f;
    }

    TPlace m_place;
    std::filesystem::path m_dir;
    std::string m_name;
    std::string m_old;
    const passwd *m_nobody = nullptr;
    bool m_mounted = false;
};
