// The save's ring on its own: whatever the threads and the sizes taken, the chunks come out in
// order, each once, each placed where its page of the file has it, and a point that is not
// finite stops the taking.
#include "errors.h"
#include "graph_processor.h"
#include "point_file_writer.h"
#include "save_text_ring.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Texts of uneven lengths, so that no two chunks are the same size.
TRealPix Uneven(std::size_t size)
{
    TRealPix figure(size);
    std::mt19937_64 random(3);
    for (TRealPoint &p : figure)
        p = { double(std::int64_t(random() % 2000001) - 1000000) / double(1 + random() % 1000),
            double(random() % 100) };
    return figure;
}

} // namespace

class TestSaveTextRing : public QObject
{
    Q_OBJECT
private slots:
    void inOrder_data();
    void inOrder();
    void notFinite();
};

void TestSaveTextRing::inOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("maxBytes");
    // One chunk a take, so that the writer keeps up with the threads and finds chunks not yet
    // made; and large takes, several chunks at once.
    QTest::newRow("on the writing thread") << 0 << qint64(0) << qint64(1);
    QTest::newRow("one thread, a chunk a take") << 1 << qint64(7) << qint64(1);
    QTest::newRow("one thread, large takes") << 1 << qint64(4095) << qint64(1 << 22);
    QTest::newRow("three threads, a chunk a take") << 3 << qint64(4096) << qint64(1);
    QTest::newRow("eight threads, large takes") << 8 << qint64(123457) << qint64(1 << 22);
}

void TestSaveTextRing::inOrder()
{
    QFETCH(int, threads);
    QFETCH(qint64, start);
    QFETCH(qint64, maxBytes);
    const TRealPix figure = Uneven(kPointTextChunk * 40 + 17);
    std::string expected(figure.size() * kMaxPointLine, '\0');
    std::size_t made = 0;
    QVERIFY(FormatPointLines(figure, 0, figure.size(), expected.data(), made));
    expected.resize(made);

    TPointTextRing ring(figure, ';', '\n', std::uint64_t(start), unsigned(threads));
    QCOMPARE(ring.Chunks(), std::size_t(41));
    std::string text;
    std::uint64_t at = std::uint64_t(start);
    std::size_t points = 0;
    std::vector<TBlockWriter::TPiece> pieces;
    for (std::size_t c = 0; c < ring.Chunks();) {
        const std::size_t taken = ring.Take(c, pieces, std::size_t(maxBytes));
        QVERIFY(taken >= 1 && taken == pieces.size());
        for (const TBlockWriter::TPiece &piece : pieces) {
            QCOMPARE(reinterpret_cast<std::uintptr_t>(piece.Buffer) % TBlockWriter::kAlign,
                std::uintptr_t(0));
            text.append(piece.Buffer + TBlockWriter::Lead(at), piece.Size);
            at += piece.Size;
        }
        points += ring.Points(c, c + taken);
        c += taken;
        ring.Written(c);
    }
    QVERIFY(text == expected);
    QCOMPARE(points, figure.size());
}

void TestSaveTextRing::notFinite()
{
    for (const unsigned threads : { 0u, 4u }) {
        TRealPix figure = Uneven(kPointTextChunk * 10);
        figure[kPointTextChunk * 6 + 5].Y = std::numeric_limits<double>::quiet_NaN();
        TPointTextRing ring(figure, ';', '\n', 0, threads);
        std::vector<TBlockWriter::TPiece> pieces;
        std::size_t c = 0;
        try {
            while (c < ring.Chunks()) {
                c += ring.Take(c, pieces, 1);
                ring.Written(c);
            }
            QFAIL("a point not finite was taken");
        } catch (const EInvalidOp &) { }
        QVERIFY(c <= 6);
    }
}

QTEST_GUILESS_MAIN(TestSaveTextRing)
#include "tst_save_text_ring.moc"
