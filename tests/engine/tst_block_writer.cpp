// The save's large writes: small texts and placed pieces of any size come out in the file in
// order, the pages two pieces share put together, and a write the file refuses is told, not lost.
#include "../failing_place.h"
#include "block_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::vector<qint64>)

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

struct TFree
{
    void operator()(char *p) const noexcept { std::free(p); }
};

// Writes text through a writer: the first `small` bytes as a small text, then pieces of the
// sizes given in turn (the last size repeated), each placed in a buffer of its own at its lead,
// the bytes around it garbage; the first error, or 0.
int WriteInPieces(int fd, const std::string &text, std::size_t small, std::vector<qint64> sizes)
{
    TBlockWriter writer(fd);
    small = std::min(small, text.size());
    if (const int error = writer.Write(text.data(), small))
        return error;
    std::vector<std::unique_ptr<char, TFree>> buffers;
    std::vector<TBlockWriter::TPiece> pieces;
    std::uint64_t at = small;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t size = std::min<std::size_t>(
            static_cast<std::size_t>(sizes[std::min(i, sizes.size() - 1)]), text.size() - at);
        const std::size_t room
            = (TBlockWriter::kAlign * 2 + size) / TBlockWriter::kAlign * TBlockWriter::kAlign;
        buffers.emplace_back(static_cast<char *>(std::aligned_alloc(TBlockWriter::kAlign, room)));
        std::memset(buffers.back().get(), '#', room);
        std::memcpy(buffers.back().get() + TBlockWriter::Lead(at), text.data() + at, size);
        pieces.push_back({ buffers.back().get(), size });
        at += size;
        // A few pieces a call, as the ring hands them on.
        if (pieces.size() == 3 || at == text.size()) {
            if (const int error = writer.WritePieces(pieces.data(), pieces.size()))
                return error;
            pieces.clear();
            buffers.clear();
        }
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
    QTest::addColumn<qint64>("small");
    QTest::addColumn<std::vector<qint64>>("pieces");
    constexpr qint64 page = TBlockWriter::kAlign;
    QTest::newRow("nothing") << qint64(0) << qint64(0) << std::vector<qint64> { 1 };
    QTest::newRow("a small text alone")
        << qint64(12345) << qint64(12345) << std::vector<qint64> { 1 };
    QTest::newRow("small text beyond its stage")
        << qint64(3 << 20) + 5 << qint64(3 << 20) + 5 << std::vector<qint64> { 1 };
    QTest::newRow("a header, then pieces across pages")
        << qint64(5'000'000) << qint64(7) << std::vector<qint64> { 350'001 };
    QTest::newRow("pieces within one page")
        << 40 * page + 3 << qint64(100) << std::vector<qint64> { 10, 4000, 1, 90 };
    QTest::newRow("pieces of whole pages")
        << 20 * page << qint64(0) << std::vector<qint64> { page, 3 * page };
    QTest::newRow("a piece ending where a page does, then odd ones")
        << 30 * page + 17 << page - 5 << std::vector<qint64> { 5, 2 * page - 1, 777 };
}

void TestBlockWriter::inOrder()
{
    QFETCH(qint64, size);
    QFETCH(qint64, small);
    QFETCH(std::vector<qint64>, pieces);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path path = fs::path(dir.path().toStdString()) / "file.txt";
    const std::string text = Pattern(static_cast<std::size_t>(size));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(WriteInPieces(fd, text, static_cast<std::size_t>(small), pieces), 0);
    QCOMPARE(::fsync(fd), 0);
    ::close(fd);
    QVERIFY(ReadAll(path) == text);
}

// A descriptor that takes no writes at an offset: the error comes back, from the thread.
void TestBlockWriter::refused()
{
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const int error = WriteInPieces(pipeFds[1], Pattern(3 << 20), 10, { 65536 });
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
    const int error = WriteInPieces(fd, Pattern(3 << 20), 100, { 1 << 20 });
    ::close(fd);
    QCOMPARE(error, ENOSPC);
}

QTEST_GUILESS_MAIN(TestBlockWriter)
#include "tst_block_writer.moc"
