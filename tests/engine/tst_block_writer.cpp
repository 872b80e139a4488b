// The save's large writes: bytes handed in pieces of any size come out in the file in order,
// whole blocks around the page cache and the short end through it, and a write the file refuses
// is told, not lost.
#include "../failing_place.h"
#include "block_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bytes that differ from block to block, so that a block written twice or out of place shows.
std::string Pattern(std::size_t size)
{
    std::string text(size, '\0');
    std::uint32_t r = 2463534242u;
    for (char &c : text) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        c = static_cast<char>('a' + r % 26);
    }
    return text;
}

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes text through a writer in pieces of `piece` bytes; the first error, or 0.
int WriteInPieces(int fd, const std::string &text, std::size_t piece)
{
    TBlockWriter writer(fd);
    for (std::size_t at = 0; at < text.size(); at += piece) {
        if (const int error = writer.Write(text.data() + at, std::min(piece, text.size() - at)))
            return error;
    }
    return writer.Finish();
}

} // namespace

class TestBlockWriter : public QObject
{
    Q_OBJECT
private slots:
    void inOrder_data();
    void inOrder();
    void refused();
    void fullDisk();
};

void TestBlockWriter::inOrder_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("piece");
    constexpr qint64 block = TBlockWriter::kBlock;
    QTest::newRow("nothing") << qint64(0) << qint64(1);
    QTest::newRow("less than a block") << qint64(12345) << qint64(1000);
    QTest::newRow("exactly one block") << block << qint64(4096);
    QTest::newRow("blocks and a short end, odd pieces") << 3 * block + 777 << qint64(1'000'003);
    QTest::newRow("pieces larger than a block") << 5 * block + 1 << 2 * block + 5;
}

void TestBlockWriter::inOrder()
{
    QFETCH(qint64, size);
    QFETCH(qint64, piece);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path path = fs::path(dir.path().toStdString()) / "file.txt";
    const std::string text = Pattern(static_cast<std::size_t>(size));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(WriteInPieces(fd, text, static_cast<std::size_t>(piece)), 0);
    QCOMPARE(::fsync(fd), 0);
    ::close(fd);
    QVERIFY(ReadAll(path) == text);
}

// A descriptor that takes no writes at an offset: the error comes back, from the thread.
void TestBlockWriter::refused()
{
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const int error = WriteInPieces(pipeFds[1], Pattern(TBlockWriter::kBlock * 2 + 10), 65536);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    QCOMPARE(error, ESPIPE);
}

void TestBlockWriter::fullDisk()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TFailingPlace made(
        TPlace::FullDisk, fs::path(base.path().toStdString()) / "place", "file.txt", "");
    if (made.SkipReason)
        QSKIP(made.SkipReason);
    const int fd = ::open(made.Target().c_str(), O_WRONLY | O_TRUNC);
    QVERIFY(fd >= 0);
    const int error = WriteInPieces(fd, Pattern(TBlockWriter::kBlock * 3), 1 << 20);
    ::close(fd);
    QCOMPARE(error, ENOSPC);
}

QTEST_GUILESS_MAIN(TestBlockWriter)
#include "tst_block_writer.moc"
