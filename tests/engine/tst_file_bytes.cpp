#include "../file_hooks.h"
#include "file_bytes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = AFFINE2D_FIXTURES;

// The first argument that makes this executable a child of foreignBusErrorsPassOn.
constexpr const char *kBusChild = "--bus-error-child";

// How a child ends when it is not killed.
enum TChildExit : int {
    kByHandler = 42, // the plain handler before ours ran
    kByInfoOnFault = 43, // the SA_SIGINFO handler before ours ran, told of the fault
    kByInfoOnSent = 44, // the SA_SIGINFO handler before ours ran, told of a sent signal
    kWrongInfo = 45, // the SA_SIGINFO handler before ours ran, told something else
    kSurvived = 46, // the signal was ignored, and ours still zeroes a shrunken mapping
    kOursGone = 47, // the signal was ignored, and ours was taken away
    kSetUpFailed = 48,
};

void WriteFile(const fs::path &path, const QByteArray &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Three pages of 'a', which the truncation hook cuts to 100 bytes.
void PrepareShrinkingFile(const fs::path &path, long page)
{
    WriteFile(path, QByteArray(3 * page, 'a'));
    gHookPath = path.string();
    gHookCut = 100;
}

// Where the child's foreign fault happens, for the SA_SIGINFO handler to compare.
const volatile char *gForeignAt = nullptr;
// Where a reader gone before the kept one had its mapping.
const char *gFirstAt = nullptr;

void InstallPrevious(std::string_view previous)
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    if (previous == "handler") {
        action.sa_handler = [](int) { ::_exit(kByHandler); };
    } else if (previous == "siginfo") {
        action.sa_flags = SA_SIGINFO;
        action.sa_sigaction = [](int sig, siginfo_t *info, void *) {
            if (sig != SIGBUS)
                ::_exit(kWrongInfo);
            if (info->si_code <= 0)
                ::_exit(kByInfoOnSent);
            ::_exit(info->si_addr == gForeignAt ? kByInfoOnFault : kWrongInfo);
        };
    } else {
        action.sa_handler = previous == "ignore" ? SIG_IGN : SIG_DFL;
    }
    ::sigaction(SIGBUS, &action, nullptr);
}

// Runs in a fresh process, so that the action in place before ours is the one chosen here.
// how is "fault" (a mapping that is not ours is read past its file) or "sent" (kill). With
// "two readers" a reader is made and gone before the one kept: our handler is put in place once,
// so that it still passes on to the action before ours, and the foreign mapping, asked for where
// the gone reader's was, is not taken for one still watched.
int BusErrorChild(std::string_view previous, std::string_view how, std::string_view readers)
{
    const rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    InstallPrevious(previous);

    const long page = ::sysconf(_SC_PAGESIZE);
    if (readers == "two readers") {
        char first[] = "/tmp/affine2d-bus-first-XXXXXX";
        const int fd = ::mkstemp(first);
        if (fd < 0)
            return kSetUpFailed;
        ::close(fd);
        WriteFile(first, QByteArray(8 * page, 'b'));
        // On the heap, where its memory outlives it untouched: a watch it left behind would
        // still name its mapping.
        const auto file = std::make_unique<TFileBytes>(first);
        ::unlink(first);
        if (!file->IsOpen())
            return kSetUpFailed;
        gFirstAt = file->Bytes().data();
    }
    char ours[] = "/tmp/affine2d-bus-ours-XXXXXX";
    const int oursFd = ::mkstemp(ours);
    if (oursFd < 0)
        return kSetUpFailed;
    PrepareShrinkingFile(ours, page);
    const TFileBytes file(ours); // puts our handler in place
    ::unlink(ours);
    if (!file.IsOpen() || file.Bytes().size() != std::size_t(3 * page))
        return kSetUpFailed;

    if (how == "sent") {
        ::kill(::getpid(), SIGBUS);
    } else {
        // One page of file, two mapped.
        char name[] = "/tmp/affine2d-bus-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0 || ::ftruncate(fd, page) != 0)
            return kSetUpFailed;
        ::unlink(name);
        const auto *bytes = static_cast<const volatile char *>(
            ::mmap(const_cast<char *>(gFirstAt), 2 * page, PROT_READ, MAP_PRIVATE, fd, 0));
        if (bytes == MAP_FAILED)
            return kSetUpFailed;
        gForeignAt = bytes + page;
        if (*gForeignAt == 0) // faults
            return kSetUpFailed;
    }

    // Still here: the signal was ignored. Our own mappings must still be served (a SIGBUS
    // from them would look like the default action, so ask first).
    struct sigaction now
    {
    };
    ::sigaction(SIGBUS, nullptr, &now);
    if (!(now.sa_flags & SA_SIGINFO) || now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN)
        return kOursGone;
    if (::ftruncate(oursFd, 100) != 0)
        return kSetUpFailed;
    const volatile char *const past = file.Bytes().data() + 2 * page;
    return *past == '\0' && file.ZeroedUpTo(file.Bytes().data() + 2 * page) ? kSurvived
                                                                            : kSetUpFailed;
}

} // namespace

class TestFileBytes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void nonRegularPaths_data();
    void nonRegularPaths();
    void shrunkMappingReadsZeros();
    void shrunkMappingReadsZerosOnAnyThread();
    void releasedPagesReadAgain();
    void releaseAheadTakesWholeHugePages();
    void foreignBusErrorsPassOn_data();
    void foreignBusErrorsPassOn();

private:
    QTemporaryDir Scratch;
    fs::path ScratchPath(const char *name) const
    {
        return fs::path(Scratch.path().toStdString()) / name;
    }
};

void TestFileBytes::initTestCase()
{
    QVERIFY(Scratch.isValid());
    QVERIFY(fs::is_regular_file(kFixtures / "header_equals.txt"));
}

void TestFileBytes::nonRegularPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("bytes");

    const fs::path fifo = ScratchPath("fifo");
    const fs::path link = ScratchPath("link.txt");
    const fs::path empty = ScratchPath("empty.txt");
    if (!fs::exists(fifo))
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
    if (!fs::exists(link))
        fs::create_symlink(kFixtures / "header_equals.txt", link);
    WriteFile(empty, {});
    QFile fixture(QString::fromStdString((kFixtures / "header_equals.txt").string()));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const auto text = [](const fs::path &p) { return QString::fromStdString(p.string()); };

    QTest::newRow("directory") << text(kFixtures) << false << QByteArray();
    QTest::newRow("FIFO without a writer") << text(fifo) << false << QByteArray();
    QTest::newRow("/dev/zero") << "/dev/zero" << false << QByteArray();
    if (fs::is_character_file("/dev/null")) // a plain empty file in some containers
        QTest::newRow("/dev/null") << "/dev/null" << false << QByteArray();
    QTest::newRow("missing") << text(ScratchPath("missing.txt")) << false << QByteArray();
    QTest::newRow("empty regular file") << text(empty) << true << QByteArray();
    QTest::newRow("symlink to a point file") << text(link) << true << fixture.readAll();
}

void TestFileBytes::nonRegularPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    QFETCH(QByteArray, bytes);

    const TFileBytes file(path.toStdString());
    QCOMPARE(file.IsOpen(), opens);
    QCOMPARE(QByteArray(file.Bytes().data(), qsizetype(file.Bytes().size())), bytes);
}

void TestFileBytes::shrunkMappingReadsZeros()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    PrepareShrinkingFile(ScratchPath("shrunk.bin"), page);
    const THook hook(TruncateNow);
    const TFileBytes file(gHookPath);
    QVERIFY(file.IsOpen());
    const std::string_view bytes = file.Bytes();
    QCOMPARE(bytes.size(), std::size_t(3 * page));
    QCOMPARE(bytes[50], 'a');
    QCOMPARE(bytes[page - 1], '\0'); // the tail of the last page the file still has
    QVERIFY(!file.ZeroedUpTo(bytes.data() + bytes.size()));
    QCOMPARE(bytes[2 * page + 7], '\0'); // this page has no file behind it any more
    QVERIFY(!file.ZeroedUpTo(bytes.data() + 2 * page - 1));
    QVERIFY(file.ZeroedUpTo(bytes.data() + 2 * page));
    QCOMPARE(bytes[page + 1], '\0');
    QVERIFY(file.ZeroedUpTo(bytes.data() + page));
}

void TestFileBytes::shrunkMappingReadsZerosOnAnyThread()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    PrepareShrinkingFile(ScratchPath("shrunk_threads.bin"), page);
    const THook hook(TruncateNow);
    const TFileBytes file(gHookPath);
    QVERIFY(file.IsOpen());
    const std::string_view bytes = file.Bytes();
    char seen = 'x';
    std::thread reader([&] {
        const TFileBytes::TThreadWatch watch(file);
        seen = bytes[2 * page + 7]; // no file behind it: a bus error without the watch
    });
    reader.join();
    QCOMPARE(seen, '\0');
    QVERIFY(!file.ZeroedUpTo(bytes.data() + 2 * page - 1));
    QVERIFY(file.ZeroedUpTo(bytes.data() + 2 * page));
}

// Pages given back hold the file's bytes when touched again, and zeros, noticed, once the file
// has lost them; only the whole pages inside the range go.
void TestFileBytes::releasedPagesReadAgain()
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const fs::path path = ScratchPath("released.bin");
    std::string content(3 * page, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << content;
    const TFileBytes file(path);
    QVERIFY(file.IsOpen());
    const std::string_view bytes = file.Bytes();
    QCOMPARE(bytes, std::string_view(content));
    const char *const begin = bytes.data();

    // Where each call lets the next start, as an offset into the file.
    const auto release = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(file.Release(begin + from, begin + to) - begin);
    };
    QCOMPARE(release(page + 1, 2 * page - 1), page + 1); // no whole page in it
    QCOMPARE(release(1, 3 * page - 1), 2 * page);
    QCOMPARE(release(2 * page, 3 * page), 3 * page);
    QCOMPARE(bytes, std::string_view(content));

    QCOMPARE(release(0, 3 * page), 3 * page);
    QVERIFY(::truncate(path.c_str(), static_cast<off_t>(page)) == 0);
    QCOMPARE(bytes[2 * page + 7], '\0');
    QVERIFY(file.ZeroedUpTo(begin + 2 * page));
    QCOMPARE(bytes[page + 1], '\0');
    QVERIFY(file.ZeroedUpTo(begin + page));
    QCOMPARE(bytes.substr(0, page), std::string_view(content).substr(0, page));
}

// A reading that goes on gives back whole huge pages only, the unit in which the page cache
// maps a large file: the end of the range is rounded down to 2 MiB, and the next call starts
// there. The last call of a reading ends on a page.
void TestFileBytes::releaseAheadTakesWholeHugePages()
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const fs::path path = ScratchPath("huge.bin");
    std::ofstream(path, std::ios::binary) << std::string(3 * huge + 5 * page, 'x');
    const TFileBytes file(path);
    QVERIFY(file.IsOpen());
    const char *const begin = file.Bytes().data();
    const auto at = [begin](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
    const auto hugeBelow = [&](std::uintptr_t offset) {
        return static_cast<std::uintptr_t>(((at(begin) + offset) & ~(huge - 1)) - at(begin));
    };

    const char *next = file.Release(begin + 1, begin + 2 * huge + 3 * page, true);
    QCOMPARE(at(next) - at(begin), hugeBelow(2 * huge + 3 * page));
    QCOMPARE(at(next) % huge, std::uintptr_t(0));
    // Less than a huge page further: nothing goes, the next call starts where this one did.
    const char *const within = begin + hugeBelow(2 * huge + 3 * page) + huge - page;
    QCOMPARE(at(file.Release(next, within, true)), at(next));
    next = file.Release(next, begin + 3 * huge + 3 * page + 1);
    QCOMPARE(at(next) - at(begin), 3 * huge + 3 * page);
    QCOMPARE(file.Bytes(), std::string_view(std::string(3 * huge + 5 * page, 'x')));
}

// A SIGBUS that is not ours ends as it would have without our handler. A fault cannot be
// ignored (the kernel gives it the default action even under SIG_IGN); a sent signal can, and
// then our handler must still be there for the mappings it watches.
void TestFileBytes::foreignBusErrorsPassOn_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QByteArray>("readers");
    QTest::addColumn<int>("exitCode"); // 0: killed by SIGBUS

    const struct
    {
        const char *row;
        const char *previous;
        const char *how;
        int exitCode;
    } rows[] = {
        { "fault, to the handler before ours", "handler", "fault", kByHandler },
        { "sent, to the handler before ours", "handler", "sent", kByHandler },
        { "fault, to the SA_SIGINFO handler before ours", "siginfo", "fault", kByInfoOnFault },
        { "sent, to the SA_SIGINFO handler before ours", "siginfo", "sent", kByInfoOnSent },
        { "fault, to the default action", "default", "fault", 0 },
        { "sent, to the default action", "default", "sent", 0 },
        { "fault, ignored: the default action", "ignore", "fault", 0 },
        { "sent, ignored", "ignore", "sent", kSurvived },
    };
    for (const char *readers : { "one reader", "two readers" })
        for (const auto &r : rows)
            QTest::addRow("%s, %s", r.row, readers)
                << QByteArray(r.previous) << QByteArray(r.how) << QByteArray(readers) << r.exitCode;
}

void TestFileBytes::foreignBusErrorsPassOn()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, how);
    QFETCH(QByteArray, readers);
    QFETCH(int, exitCode);

    char *const argv[] = { const_cast<char *>("tst_file_bytes"), const_cast<char *>(kBusChild),
        previous.data(), how.data(), readers.data(), nullptr };
    pid_t child = 0;
    QCOMPARE(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    // A fault passed on wrongly recurs for ever, so the child gets a deadline.
    int status = 0;
    QDeadlineTimer deadline(10000);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the child hung on the fault");
        }
        QTest::qSleep(5);
    }
    if (exitCode != 0) {
        QVERIFY2(WIFEXITED(status),
            qPrintable(QStringLiteral("killed by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), exitCode);
    } else {
        QVERIFY2(
            WIFSIGNALED(status), qPrintable(QStringLiteral("exit %1").arg(WEXITSTATUS(status))));
        QCOMPARE(WTERMSIG(status), SIGBUS);
    }
}

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], kBusChild) == 0)
        return BusErrorChild(argv[2], argv[3], argv[4]);
    TestFileBytes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_file_bytes.moc"
