// Files that fail or change under the reader, opened through the window: each open ends in the
// outcome the file rules give, and the window then shows that figure whole, exactly as if a
// clean file holding it had been opened. Repeated opens hold descriptors and memory steady.
#include "../file_hooks.h"
#include "form_harness.h"
#include "memory_budget.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class Fault {
    None,
    DeletedWhileRead,
    ReplacedWhileRead,
    TruncatedWhileRead,
    Directory,
    FifoWithWriter,
    Device,
};

void DeleteNow()
{
    if (::unlink(gHookPath.c_str()) != 0)
        std::abort();
}

void ReplaceNow()
{
    const std::string other = gHookPath + ".new";
    std::ofstream(other, std::ios::binary) << "N=1\n7;7\n";
    if (::rename(other.c_str(), gHookPath.c_str()) != 0)
        std::abort();
}

std::string PointLines(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::to_string(i % 300 - 150) + ';' + std::to_string(i % 7 * 20) + '\n';
    return text;
}

TRealPix Points(int n, int read)
{
    TRealPix points(static_cast<std::size_t>(n), TRealPoint {});
    for (int i = 0; i < read; ++i)
        points[std::size_t(i)] = { double(i % 300 - 150), double(i % 7 * 20) };
    return points;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFileFaults : public QObject
{
    Q_OBJECT
private slots:
    void faultyOpen_data();
    void faultyOpen();
    void repeatedOpensHoldSteady();
};

void TestFileFaults::faultyOpen_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("content"); // the file as it is when the open starts
    QTest::addColumn<qint64>("sparseTail"); // bytes of zeros (a hole) after the content
    QTest::addColumn<qint64>("cut"); // where the file is truncated while it is read
    QTest::addColumn<TRealPix>("expected");

    // Many pages long, so that a cut leaves whole pages of the mapping past the file's end.
    const QByteArray longFile = QByteArray::fromStdString("N=20000\n" + PointLines(20000));
    const QByteArray square = "N=5\n0;0\n100;0\n100;100\n0;100\n0;0\n";
    const TRealPix squarePoints { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } };

    // In the middle of a line, well past the first pages.
    const qint64 cut = longFile.indexOf('\n', longFile.size() / 7) + 3;
    const int wholeLines = int(longFile.left(cut).count('\n'));

    const auto row = [](const char *name, Fault fault, const QByteArray &content,
                         const TRealPix &expected, qint64 sparseTail = 0, qint64 cut = 0) {
        QTest::newRow(name) << fault << content << sparseTail << cut << expected;
    };
    row("deleted while read: read whole", Fault::DeletedWhileRead, square, squarePoints);
    row("replaced while read: the file opened is read", Fault::ReplacedWhileRead, square,
        squarePoints);
    row("truncated while read: the lines before the cut", Fault::TruncatedWhileRead, longFile,
        Points(20000, wholeLines - 1), 0, cut);
    row("directory", Fault::Directory, {}, {});
    row("FIFO with a writer that never ends", Fault::FifoWithWriter, square, {});
    row("/dev/zero", Fault::Device, "/dev/zero", {});
    row("/dev/urandom", Fault::Device, "/dev/urandom", {});
    // 256 MiB of zero bytes without a line end, as a hole that costs no disk.
    row("one endless line", Fault::None, "N=3\n1;2\n1", { { 1, 2 }, {}, {} }, qint64(256) << 20);
    row("2147483647 points", Fault::None, "2147483647\n1;2\n3;4\n", {});
}

void TestFileFaults::faultyOpen()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, content);
    QFETCH(qint64, sparseTail);
    QFETCH(qint64, cut);
    QFETCH(TRealPix, expected);

    if (content.startsWith("2147483647") && AvailableMemory() / 40 >= uint64_t(INT32_MAX))
        QSKIP("this machine could hold the figure");

    FormHarness h;
    // A figure in view, and a bar moved, that the open must replace.
    h.open("N=3\n-50;-50\n50;80\n90;-20\n");
    h.form->ScrollBar1->setValue(40);

    QString path = h.dir.filePath(QStringLiteral("faulty.txt"));
    gHookPath = path.toStdString();
    const int fifoWriter = [&] {
        if (fault == Fault::FifoWithWriter) {
            if (::mkfifo(gHookPath.c_str(), 0600) != 0)
                return -1;
            // Read-write, so that opening does not wait for a reader; the writer stays open.
            const int fd = ::open(gHookPath.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0 && ::write(fd, content.data(), std::size_t(content.size())) < 0)
                return -1;
            return fd;
        }
        std::ofstream(gHookPath, std::ios::binary) << content.toStdString();
        if (sparseTail > 0 && ::truncate(gHookPath.c_str(), content.size() + sparseTail) != 0)
            return -1;
        return 0;
    }();
    QVERIFY(fifoWriter >= 0);
    if (fault == Fault::Directory)
        path = h.dir.path();
    if (fault == Fault::Device)
        path = QString::fromLatin1(content);
    gHookCut = cut;

    {
        void (*hook)() = nullptr;
        if (fault == Fault::DeletedWhileRead)
            hook = DeleteNow;
        else if (fault == Fault::ReplacedWhileRead)
            hook = ReplaceNow;
        else if (fault == Fault::TruncatedWhileRead)
            hook = TruncateNow;
        const THook scope(hook);
        h.openPath(path);
    }
    if (fifoWriter > 0)
        ::close(fifoWriter);

    // The same figure opened from a clean file, for what the window must show.
    FormHarness clean;
    std::string text = "N=" + std::to_string(expected.size()) + '\n';
    for (const TRealPoint &p : expected) {
        char line[80];
        std::snprintf(line, sizeof line, "%.17g;%.17g\n", p.X, p.Y);
        text += line;
    }
    clean.open(text);
    QCOMPARE(clean.form->document().engine().Points, expected);

    const TForm1 &f = *h.form;
    QCOMPARE(h.form->document().engine().Points, expected);
    QCOMPARE(h.form->document().engine().Count, int(expected.size()));
    QCOMPARE(f.document().state().Snapshot, expected);
    QCOMPARE(f.ComboBox2->count(), int(expected.size()));
    QCOMPARE(f.ComboBox2->currentText(), clean.form->ComboBox2->currentText());
    QCOMPARE(f.ScrollBar1->value(), clean.form->ScrollBar1->value());
    QVERIFY(h.surface() == clean.surface());
    QCOMPARE(h.errors, QStringList());

    // And it is the reset state.
    h.form->Button1->click();
    h.form->Button2->click();
    QCOMPARE(h.form->document().engine().Points, expected);
    QVERIFY(h.surface() == clean.surface());
}

void TestFileFaults::repeatedOpensHoldSteady()
{
    // A freed figure sits in AddressSanitizer's quarantine for a while, so resident memory says
    // nothing there; its leak check at exit stands in for this part.
    FormHarness h;
    const QString path = QStringLiteral(AFFINE2D_FIXTURES "/../../examples/spiral.txt");
    h.openPath(path);
    QCOMPARE(h.form->document().engine().Count, 10000);
    const int descriptors = OpenDescriptors();
    const long resident = ResidentKiB();

    for (int i = 1; i < 1000; ++i)
        h.openPath(path);

    QCOMPARE(h.form->document().engine().Count, 10000);
    QCOMPARE(OpenDescriptors(), descriptors);
    if (!kAddressSanitizer) {
        // One figure is 400 KB of points; a leak of one per open would be 400 MB.
        const long grown = ResidentKiB() - resident;
        QVERIFY2(
            grown < 4096, qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
    }
    QCOMPARE(h.errors, QStringList());
}

QTEST_MAIN(TestFileFaults)
#include "tst_file_faults.moc"
