/*
 * Checks the estimate of the memory a process may still take, from the parsing of the system's
 * texts up to the share a figure may use. MemAvailable, CgroupPath and CgroupMount each read one
 * text, CgroupRoom finds the least room among a cgroup and its parents, and AvailableMemory gives
 * the smallest of these bounds and the address space limit. The texts are passed in as strings,
 * and the cgroup files come from Plant, which writes a fake hierarchy into a temporary folder.
 * budgetFollowsAddressLimit reads the real machine instead. An amount that nothing bounds is
 * kUnknown, not 0.
 */
#include "../file_hooks.h"
#include "memory_budget.h"
#include "memory_budget_internal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <optional>
#include <string>

namespace mb = memory_budget_internal;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr qulonglong kNone = mb::kUnknown;

// The mountinfo line of a cgroup hierarchy mounted at point, showing root as its top cgroup.
QByteArray MountLine(bool v2, const QString &point, const char *root = "/")
{
    // A lone dash ends the optional fields; behind it stand the type, the source and the options,
    // where a v1 hierarchy names its controller.
    return QByteArray("41 32 0:39 ") + root + ' ' + point.toUtf8() + " rw,relatime shared:9 - "
        + (v2 ? "cgroup2 cgroup2 rw" : "cgroup cgroup rw,memory") + '\n';
}

} // namespace

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void memAvailable_data();
    void memAvailable();
    void cgroupPath_data();
    void cgroupPath();
    void cgroupMount_data();
    void cgroupMount();
    void cgroupRoom_data();
    void cgroupRoom();
    void smallestOfAll_data();
    void smallestOfAll();
    void addressLimitTakesPart();
    void budgetFollowsAddressLimit();
    void figureLeavesMargin_data();
    void figureLeavesMargin();

private:
    // A fresh fake cgroup hierarchy: each entry "relative/path=content" is written under a
    // folder that stands for the mount point (and "../x" above it). Returns the mount point.
    QString Plant(const QByteArrayList &files);
    // Holds one hierarchy at a time: the next Plant, or the end of the test object, deletes the
    // folder from disk, and paths returned earlier stop being valid.
    std::optional<QTemporaryDir> Tree;
};

// Returns an empty string if the folder or a file cannot be made, so callers check the result
// before they use the path.
QString TestMemoryBudget::Plant(const QByteArrayList &files)
{
    Tree.emplace();
    if (!Tree->isValid())
        return {};
    // One level below the temporary folder, so that an entry such as ../memory.max still lands
    // inside it and is deleted with it.
    const QString point = Tree->filePath("mnt");
    QDir().mkpath(point);
    for (const QByteArray &entry : files) {
        // Splits at the first equals sign, so a path cannot contain one but the content can.
        const qsizetype eq = entry.indexOf('=');
        const QString path = QDir(point).filePath(QString::fromUtf8(entry.left(eq)));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.mid(eq + 1)) < 0)
            return {};
    }
    return point;
}

void TestMemoryBudget::memAvailable_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<qulonglong>("bytes");

    // MemFree has a value here and must not be taken for MemAvailable: the row with the head alone
    // expects unknown.
    const QByteArray head = "MemTotal:       16303388 kB\nMemFree:          914864 kB\n";
    // The greatest count of KiB whose bytes do not exceed kUnknown. One more would pass it when
    // multiplied by 1024, and must come out as unknown, not as a small wrapped number.
    const qulonglong most = mb::kUnknown / 1024;
    QTest::newRow("KiB to bytes") << head + "MemAvailable:    2048 kB\nBuffers: 1 kB\n"
                                  << qulonglong(2048 * 1024);
    QTest::newRow("last line, no line end") << head + "MemAvailable: 3 kB" << qulonglong(3072);
    QTest::newRow("none") << head << kNone;
    QTest::newRow("empty") << QByteArray() << kNone;
    QTest::newRow("not a number") << head + "MemAvailable: lots kB\n" << kNone;
    QTest::newRow("largest that fits in bytes") << "MemAvailable: " + QByteArray::number(most)
            + " kB\n" << most * 1024;
    QTest::newRow("too large for bytes") << "MemAvailable: " + QByteArray::number(most + 1)
            + " kB\n" << kNone;
}

void TestMemoryBudget::memAvailable()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(qulonglong, bytes);

    QCOMPARE(qulonglong(mb::MemAvailable(meminfo.toStdString())), bytes);
}

void TestMemoryBudget::cgroupPath_data()
{
    QTest::addColumn<QByteArray>("membership");
    QTest::addColumn<bool>("v2");
    QTest::addColumn<QByteArray>("path"); // empty: not a member

    // A v1 machine with the unified hierarchy mounted beside.
    const QByteArray hybrid = "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/5f65\n"
                              "3:cpuset:/\n0::/\n";
    QTest::newRow("v2") << QByteArray("0::/user.slice/app.scope\n") << true
                        << QByteArray("/user.slice/app.scope");
    QTest::newRow("v2 root, no line end") << QByteArray("0::/") << true << QByteArray("/");
    QTest::newRow("v2 on a hybrid machine") << hybrid << true << QByteArray("/");
    QTest::newRow("v1 on a hybrid machine") << hybrid << false << QByteArray("/process_api/5f65");
    QTest::newRow("v1 memory among controllers")
        << QByteArray("5:cpu,memory,pids:/x\n") << false << QByteArray("/x");
    // Controllers are compared as whole names: memoryx is another one, name=memory is a named
    // hierarchy without that controller, and the 0:: line belongs to v2.
    QTest::newRow("v1 names that only contain memory")
        << QByteArray("3:memoryx:/a\n4:name=memory:/b\n0::/c\n") << false << QByteArray();
    QTest::newRow("v1 line is no v2 member") << QByteArray("4:memory:/a\n") << true << QByteArray();
    // No colon, too few fields and a blank line, none of which may end the search before the good
    // line.
    QTest::newRow("broken lines skipped")
        << QByteArray("garbage\n1:\n\n0::/ok\n") << true << QByteArray("/ok");
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
}

void TestMemoryBudget::cgroupPath()
{
    QFETCH(QByteArray, membership);
    QFETCH(bool, v2);
    QFETCH(QByteArray, path);

    // found is a view, so the text it was cut from needs a named string that outlives it; a
    // temporary would leave it dangling.
    const std::string text = membership.toStdString();
    const std::optional<std::string_view> found
        = mb::CgroupPath(v2 ? mb::kCgroupV2 : mb::kCgroupV1, text);
    // An empty column stands for no membership. It cannot be mistaken for a real path, as the top
    // cgroup reads /.
    QCOMPARE(found.has_value(), !path.isEmpty());
    if (found)
        QCOMPARE(QByteArray(found->data(), qsizetype(found->size())), path);
}

void TestMemoryBudget::cgroupMount_data()
{
    QTest::addColumn<QByteArray>("mounts");
    QTest::addColumn<bool>("v2");
    QTest::addColumn<QByteArray>("root"); // empty: not mounted
    QTest::addColumn<QByteArray>("point");

    // The tmpfs and cpu lines come before the wanted ones, so taking the first mount under
    // /sys/fs/cgroup, or the first of type cgroup, gives the wrong answer.
    const QByteArray hybrid
        = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
          "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
          "36 32 0:33 /ns /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
          "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    // The number of optional fields varies, so the type has to be found from the dash and not by a
    // fixed column.
    QTest::newRow("v2 with optional fields")
        << QByteArray("29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 master:1 - cgroup2 cgroup2 "
                      "rw,nsdelegate\n")
        << true << QByteArray("/") << QByteArray("/sys/fs/cgroup");
    QTest::newRow("v2 on a hybrid machine")
        << hybrid << true << QByteArray("/") << QByteArray("/sys/fs/cgroup/unified");
    QTest::newRow("v1 memory on a hybrid machine")
        << hybrid << false << QByteArray("/ns") << QByteArray("/sys/fs/cgroup/memory");
    // mountinfo writes a space as \040 and a backslash as \134, in octal; both the root and the
    // point have to be decoded.
    QTest::newRow("escaped space and backslash")
        << QByteArray("1 0 0:1 /a\\040b /mnt/c\\134g\\040x rw - cgroup2 none rw\n") << true
        << QByteArray("/a b") << QByteArray("/mnt/c\\g x");
    QTest::newRow("v1 memory is no v2 mount")
        << QByteArray("36 32 0:33 / /m rw - cgroup cgroup rw,memory\n") << true << QByteArray()
        << QByteArray();
    QTest::newRow("v1 without memory")
        << QByteArray("33 32 0:30 / /c rw - cgroup cgroup rw,cpu,name=memory\n") << false
        << QByteArray() << QByteArray();
    // The first three lines have too few fields before the dash, too few after it, and none before
    // it; the whole line behind them must still be found.
    QTest::newRow("short lines skipped")
        << QByteArray("1 2 / - cgroup2 x y\n1 2 3 / /p rw - cgroup2\n- cgroup2\n"
                      "1 2 3 / /ok rw - cgroup2 c rw\n")
        << true << QByteArray("/") << QByteArray("/ok");
}

void TestMemoryBudget::cgroupMount()
{
    QFETCH(QByteArray, mounts);
    QFETCH(bool, v2);
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, point);

    // The text is a temporary that ends with this statement, so Root and Point must hold strings
    // of their own.
    const std::optional<mb::TCgroupMount> found
        = mb::CgroupMount(v2 ? mb::kCgroupV2 : mb::kCgroupV1, mounts.toStdString());
    QCOMPARE(found.has_value(), !root.isEmpty());
    if (found) {
        QCOMPARE(QByteArray::fromStdString(found->Root), root);
        QCOMPARE(QByteArray::fromStdString(found->Point), point);
    }
}

void TestMemoryBudget::cgroupRoom_data()
{
    QTest::addColumn<bool>("v2");
    QTest::addColumn<QByteArrayList>("files"); // under the mount point
    QTest::addColumn<QByteArray>("root"); // the mount's top cgroup
    QTest::addColumn<QByteArray>("path"); // the process's cgroup
    QTest::addColumn<qulonglong>("room");

    const auto v2 = [](const char *name, QByteArrayList files, const char *path, qulonglong room,
                        const char *root = "/") {
        QTest::newRow(name) << true << files << QByteArray(root) << QByteArray(path) << room;
    };
    v2("limit minus usage", { "a/memory.max=1000\n", "a/memory.current=300\n" }, "/a", 700);
    v2("usage at the limit", { "a/memory.max=1000\n", "a/memory.current=1000\n" }, "/a", 0);
    // An unsigned 1000 - 1500 would wrap to a huge room, so 0 is expected.
    v2("usage above the limit", { "a/memory.max=1000\n", "a/memory.current=1500\n" }, "/a", 0);
    // The rooms are 2000 - 500 = 1500 for a, no bound for a/b, and 1000000 - 100 = 999900 for
    // a/b/c. The max in between must not end the walk to the parents.
    v2("the parent's smaller limit",
        { "a/memory.max=2000\n", "a/memory.current=500\n", "a/b/c/memory.max=1000000\n",
            "a/b/c/memory.current=100\n", "a/b/memory.max=max\n", "a/b/memory.current=400\n" },
        "/a/b/c", 1500);
    // a leaves 5000 - 4500 = 500 and a/b leaves 1000 - 100 = 900, so the group with the larger
    // limit decides.
    v2("the parent's room, not its limit",
        { "a/memory.max=5000\n", "a/memory.current=4500\n", "a/b/memory.max=1000\n",
            "a/b/memory.current=100\n" },
        "/a/b", 500);
    v2("the mount's own cgroup counts",
        { "memory.max=3000\n", "memory.current=1000\n", "a/memory.max=max\n",
            "a/memory.current=10\n" },
        "/a", 2000);
    v2("max is no limit", { "a/memory.max=max\n", "a/memory.current=300\n" }, "/a", kNone);
    // No room can be worked out without the usage, and the bare limit of 1000 would promise too
    // much.
    v2("a limit without usage is none", { "a/memory.max=1000\n" }, "/a", kNone);
    v2("no such folder", { "memory.max=max\n", "memory.current=1\n" }, "/gone", kNone);
    // The folder above the mount has a room of 10, so a walk that goes one level too far would
    // show.
    v2("above the mount is not read",
        { "../memory.max=10\n", "../memory.current=0\n", "a/memory.max=1000\n",
            "a/memory.current=0\n" },
        "/a", 1000);
    // The mount shows /ns as its top, so that part is cut from the path: /ns/b is the folder b,
    // with 1000 - 1 = 999.
    v2("path under the mount's root", { "b/memory.max=1000\n", "b/memory.current=1\n" }, "/ns/b",
        999, "/ns");
    v2("path outside the mount's root: the mount itself",
        { "memory.max=800\n", "memory.current=0\n", "x/memory.max=10\n", "x/memory.current=0\n" },
        "/elsewhere/x", 800, "/ns");
    // /nsx begins with the characters of /ns without lying under it. Cutting the text alone would
    // lead to x/y and its room of 10 instead of 800.
    v2("a sibling of the mount's root is outside it",
        { "memory.max=800\n", "memory.current=0\n", "x/y/memory.max=10\n",
            "x/y/memory.current=0\n" },
        "/nsx/y", 800, "/ns");
    v2("the mount's root itself", { "memory.max=800\n", "memory.current=8\n" }, "/ns", 792, "/ns");
    // a leaves 4000 - 1000 = 3000 and a/b leaves 9000 - 500 = 8500. The memory.max and
    // memory.current in a/b are v2 names and must not be read for v1, or the room would be 10.
    QTest::newRow("v1, the parent's smaller limit")
        << false
        << QByteArrayList { "memory.limit_in_bytes=9223372036854771712\n",
               "memory.usage_in_bytes=7000\n", "a/memory.limit_in_bytes=4000\n",
               "a/memory.usage_in_bytes=1000\n", "a/b/memory.limit_in_bytes=9000\n",
               "a/b/memory.usage_in_bytes=500\n", "a/b/memory.max=10\n", "a/b/memory.current=0\n" }
        << QByteArray("/") << QByteArray("/a/b") << qulonglong(3000);
}

void TestMemoryBudget::cgroupRoom()
{
    QFETCH(bool, v2);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, path);
    QFETCH(qulonglong, room);

    const QString point = Plant(files);
    QVERIFY(!point.isEmpty());
    const mb::TCgroupMount mount { root.toStdString(), point.toStdString() };
    QCOMPARE(
        qulonglong(mb::CgroupRoom(v2 ? mb::kCgroupV2 : mb::kCgroupV1, mount, path.toStdString())),
        room);
}

// The three texts together, on a fake v2 hierarchy and a fake v1 memory hierarchy.
void TestMemoryBudget::smallestOfAll_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<qulonglong>("v2Room");
    QTest::addColumn<qulonglong>("v1Room");
    QTest::addColumn<qulonglong>("room");

    const QByteArray kib = "MemAvailable: 64 kB\n"; // 65536 bytes
    QTest::newRow("MemAvailable least")
        << kib << qulonglong(70000) << qulonglong(80000) << qulonglong(65536);
    QTest::newRow("v2 least") << kib << qulonglong(5000) << qulonglong(80000) << qulonglong(5000);
    QTest::newRow("v1 least") << kib << qulonglong(70000) << qulonglong(4000) << qulonglong(4000);
    QTest::newRow("no MemAvailable")
        << QByteArray() << qulonglong(70000) << qulonglong(80000) << qulonglong(70000);
}

void TestMemoryBudget::smallestOfAll()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(qulonglong, v2Room);
    QFETCH(qulonglong, v1Room);
    QFETCH(qulonglong, room);

    // Each limit is the wanted room plus the usage, 1 or 2, so that limit less usage gives the
    // row's number again.
    const QString point = Plant({ "v2/a/memory.max=" + QByteArray::number(v2Room + 1),
        "v2/a/memory.current=1", "v1/b/memory.limit_in_bytes=" + QByteArray::number(v1Room + 2),
        "v1/b/memory.usage_in_bytes=2" });
    QVERIFY(!point.isEmpty());
    const std::string mounts
        = (MountLine(true, point + "/v2") + MountLine(false, point + "/v1")).toStdString();
    // The process is in /b of the v1 hierarchy and in /a of the v2 one, so each path must be
    // joined to the mount of its own version.
    const std::string membership = "4:memory:/b\n0::/a\n";
    const std::string info = meminfo.toStdString();
    QCOMPARE(qulonglong(mb::AvailableMemory({ info, membership, mounts })), room);
}

void TestMemoryBudget::addressLimitTakesPart()
{
    // The group leaves 1 GiB and the larger MemAvailable 2 GiB, so only the address limit can
    // bring the result down to about 64 MiB.
    const QString point
        = Plant({ "a/memory.max=" + QByteArray::number(1024 * kMiB), "a/memory.current=0" });
    QVERIFY(!point.isEmpty());
    const std::string mounts = MountLine(true, point).toStdString();
    const std::string membership = "0::/a\n";
    const std::string plenty = "MemAvailable: 2097152 kB\n"; // 2 GiB
    const std::string little = "MemAvailable: 1024 kB\n";

    const TAddressLimit limit(64 * kMiB);
    QVERIFY(limit.Ok);
    const std::uint64_t limited = mb::AvailableMemory({ plenty, membership, mounts });
    // A range and not a value, because the address space in use can shift between setting the
    // limit and measuring.
    QVERIFY2(limited > 32 * kMiB && limited <= 72 * kMiB, qPrintable(QString::number(limited)));
    // 1024 kB is 1 MiB, less than the address limit leaves: the limit takes part in the minimum
    // but does not replace a smaller bound.
    QCOMPARE(mb::AvailableMemory({ little, membership, mounts }), std::uint64_t(kMiB));
}

void TestMemoryBudget::budgetFollowsAddressLimit()
{
    // With no texts given, the amount depends on the running system, so it can only be held
    // between bounds.
    const std::uint64_t free = AvailableMemory();
    QVERIFY(free > 0);
    QVERIFY(free < UINT64_MAX);
    const std::uint64_t room = 64 * kMiB;
    const TAddressLimit limit(room);
    QVERIFY(limit.Ok);
    const std::uint64_t limited = AvailableMemory();
    // This needs more than 32 MiB available on the machine that runs the test; otherwise another
    // bound is the smallest and the lower check fails.
    QVERIFY2(
        limited > room / 2 && limited <= room + 8 * kMiB, qPrintable(QString::number(limited)));
}

// The system keeps 1 GiB up to 8 GiB available, an eighth beyond it.
void TestMemoryBudget::figureLeavesMargin_data()
{
    QTest::addColumn<qulonglong>("available");
    QTest::addColumn<qulonglong>("usable");

    constexpr qulonglong kGiB = 1024 * kMiB;
    QTest::newRow("none") << 0ull << 0ull;
    // Less than the margin leaves 0, where a plain unsigned subtraction would wrap.
    QTest::newRow("under 1 GiB") << kGiB - 1 << 0ull;
    QTest::newRow("1 GiB") << kGiB << 0ull;
    QTest::newRow("a byte over 1 GiB") << kGiB + 1 << 1ull;
    QTest::newRow("2 GiB") << 2 * kGiB << kGiB;
    // The two margins meet here, as 8 GiB / 8 = 1 GiB, so the usable amount makes no jump. Eight
    // bytes more raise the eighth by one byte, which leaves 7 GiB + 7.
    QTest::newRow("8 GiB, both margins") << 8 * kGiB << 7 * kGiB;
    QTest::newRow("a byte under 8 GiB") << 8 * kGiB - 1 << 7 * kGiB - 1;
    QTest::newRow("8 GiB and 8 bytes") << 8 * kGiB + 8 << 7 * kGiB + 7;
    QTest::newRow("24 GiB") << 24 * kGiB << 21 * kGiB;
    // The greatest known amount still loses its eighth, while unknown is passed on whole, so that
    // it stays recognisable as unknown.
    QTest::newRow("just under unknown") << kNone - 1 << kNone - 1 - (kNone - 1) / 8;
    QTest::newRow("unknown") << kNone << kNone;
}

void TestMemoryBudget::figureLeavesMargin()
{
    QFETCH(qulonglong, available);
    QFETCH(qulonglong, usable);
    QCOMPARE(qulonglong(UsableForFigure(available)), usable);
}

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memory_budget.moc"
