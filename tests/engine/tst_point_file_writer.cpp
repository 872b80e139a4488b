#include "../failing_place.h"
#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "number_text.h"
#include "parallel_runs.h"
#include "point_file_writer.h"
#include "save_text_ring.h"

#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

Q_DECLARE_METATYPE(TRealPix)

namespace {

namespace fs = std::filesystem;

// Shortest texts that the extended-precision reader rounds onto a halfway point and then to
// the even neighbour; found by reading to_chars' shortest text of random doubles back.
constexpr double kDoubleRounded[] = {
    -0x1.ee78ba446d825p+9, // -988.943184426757 reads as its neighbour
    0x1.ecdfa831b70f5p+8, // 492.873660189812, and 16 digits do not help either
    -0x1.7d266c59d604dp-8, // 16 digits, the reader's fast path
    -0x1.6e871124a6f67p-23, // 16 digits with an exponent, one exact division
    0x1.890327462a9d9p+772, // 15 digits, the C library's extended read
    -0x1.9f9256f5d5ccdp-205, // 13 digits
};

std::string Exact(double v)
{
    char buf[kExactFloatChars];
    return std::string(buf, FloatToExactChars(buf, v));
}

std::string Shortest(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

bool ReadsBack(const std::string &text, double v)
{
    try {
        return SameBits(StrToFloat(text, '.'), v);
    } catch (const EEngineError &) {
        return false;
    }
}

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A figure whose text is far larger than the small places the failures are made in; from
// kParallelFrom points on, its digits are made on threads while the first writes fail.
TRealPix LargeFigure(std::size_t size = 20000)
{
    TRealPix points(size);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = { 0.1 * double(i) - 1000.0 / 3, -1.0 / double(i + 1) };
    return points;
}

int SignificantDigits(const std::string &text)
{
    int count = 0;
    bool seen = false;
    for (const char c : text.substr(0, text.find('e'))) {
        seen = seen || (c >= '1' && c <= '9');
        count += seen && c >= '0' && c <= '9';
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(TPlace)
Q_DECLARE_METATYPE(TSaveReason)

class TestPointFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void exactTexts_data();
    void exactTexts();
    void randomDoubles();
    void exactBytes();
    void chunkedBytes_data();
    void chunkedBytes();
    void failures_data();
    void failures();
    void notFinite_data();
    void notFinite();
    void cancelled_data();
    void cancelled();
};

void TestPointFileWriter::roundTrip_data()
{
    QTest::addColumn<TRealPix>("figure");
    const double dmax = DBL_MAX;
    const double subMin = std::numeric_limits<double>::denorm_min();
    const double subMax = 0x0.fffffffffffffp-1022;
    QTest::newRow("empty") << TRealPix {};
    QTest::newRow("integers") << TRealPix { { 0, 0 }, { 100, -100 }, { 1e15, -9007199254740993.0 },
        { 123456789, 2e9 } };
    QTest::newRow("short decimals") << TRealPix { { 0.1, 0.2 }, { 0.3, -1.5 }, { 5e-324, 1e23 },
        { 9007199254740991.0, 0.1 + 0.2 } };
    QTest::newRow("subnormals") << TRealPix { { subMin, -subMin }, { subMax, -subMax },
        { DBL_MIN, -DBL_MIN }, { subMin * 3, std::nextafter(DBL_MIN, 0.0) } };
    QTest::newRow("signed zeros and extremes") << TRealPix { { 0.0, -0.0 }, { -0.0, 0.0 },
        { dmax, -dmax }, { std::nextafter(dmax, 0.0), 1e308 } };
    TRealPix rounded;
    for (const double v : kDoubleRounded)
        rounded.push_back({ v, -v });
    QTest::newRow("double-rounding texts") << rounded;
    // Blocks made on several threads and written in order, the last one short.
    TRealPix many(200'003);
    std::mt19937_64 random(7);
    for (TRealPoint &p : many)
        p = { std::bit_cast<double>(random() & ~(std::uint64_t(1) << 62)), double(random() % 977) };
    QTest::newRow("many blocks") << many;
}

void TestPointFileWriter::roundTrip()
{
    QFETCH(TRealPix, figure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path path = fs::path(dir.path().toStdString()) / "figure.txt";
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        const LocaleScope scope(locale);
        QVERIFY2(scope.ok, locale);
        SavePointFile(path, figure);
        T2DGraphProgesor engine(0);
        engine.LoadFromFile(path);
        QVERIFY2(SameBits(engine.Points, figure), locale);
        QCOMPARE(engine.Count, int(figure.size()));
    }
}

void TestPointFileWriter::exactTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("minus zero") << -0.0 << QByteArray("-0");
    QTest::newRow("integer") << -250.0 << QByteArray("-250");
    QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("exponent") << 1e22 << QByteArray("1e+22");
    QTest::newRow("min subnormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("max double") << -DBL_MAX << QByteArray("-1.7976931348623157e+308");
    // The shortest text reads back as a neighbour: the fewest digits that do not.
    QTest::newRow("one more digit") << kDoubleRounded[0] << QByteArray("-988.9431844267571");
    QTest::newRow("two more digits") << kDoubleRounded[1] << QByteArray("492.87366018981203");
}

void TestPointFileWriter::exactTexts()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(Exact(value)), text);
}

// Checks the formatter and the reasoning it rests on against the reader itself: every text
// reads back; an even value keeps its shortest text (only odd ones can double-round); a longer
// text is one the reader needs, its shortest and one digit fewer both reading back wrongly.
void TestPointFileWriter::randomDoubles()
{
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> fraction(0, 8);
    int lengthened = 0;
    for (int i = 0; i < 400000; ++i) {
        double v = std::bit_cast<double>(random());
        if (i % 2) // figure-like values: a few hundred with up to eight fraction digits
            v = double(int64_t(random() % 200000000000) - 100000000000)
                / std::pow(10, fraction(random));
        if (!std::isfinite(v))
            continue;
        const std::string text = Exact(v);
        const std::string shortest = Shortest(v);
        QVERIFY2(ReadsBack(text, v), text.c_str());
        if (text == shortest)
            continue;
        QVERIFY2(std::bit_cast<uint64_t>(v) & 1, shortest.c_str());
        QVERIFY2(!ReadsBack(shortest, v), shortest.c_str());
        ++lengthened;
    }
    QVERIFY(lengthened > 0);
    for (const double v : kDoubleRounded) {
        QVERIFY2(!ReadsBack(Shortest(v), v), Shortest(v).c_str());
        const std::string text = Exact(v);
        char shorter[32];
        char *end = std::to_chars(shorter, shorter + sizeof shorter, v, std::chars_format::general,
            SignificantDigits(text) - 1)
                        .ptr;
        QVERIFY2(!ReadsBack(std::string(shorter, end), v), text.c_str());
        QVERIFY2(SignificantDigits(text) > SignificantDigits(Shortest(v)), text.c_str());
    }
}

void TestPointFileWriter::exactBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path path = fs::path(dir.path().toStdString()) / "figure.txt";
    const LocaleScope scope("ru_RU.UTF-8");
    QVERIFY(scope.ok);
    SavePointFile(path, { { 0, 0 }, { 1.5, -2 }, { -0.0, 1e-7 }, { 0.1, 1e22 } });
    QCOMPARE(QByteArray::fromStdString(ReadAll(path)),
        QByteArray("4\n0;0\n1.5;-2\n-0;1e-07\n0.1;1e+22\n"));
    SavePointFile(path, {});
    QCOMPARE(QByteArray::fromStdString(ReadAll(path)), QByteArray("0\n"));
}

void TestPointFileWriter::chunkedBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("made on the writing thread") << int(kParallelFrom) - 1;
    QTest::newRow("whole chunks only") << int(kPointTextChunk) * 8;
    QTest::newRow("a last chunk of one point") << int(kPointTextChunk) * 5 + 1;
    QTest::newRow("many chunks, a short last one") << 300'007;
}

// Chunks made on threads in any order come out in the file in order, each where the ones
// before it end: the file is the one text the figure's lines make together, and every point is
// counted once.
void TestPointFileWriter::chunkedBytes()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path path = fs::path(dir.path().toStdString()) / "figure.txt";
    // Texts of uneven lengths, so that no two chunks are the same size.
    TRealPix figure(static_cast<std::size_t>(size));
    std::mt19937_64 random(11);
    for (TRealPoint &p : figure)
        p = { double(std::int64_t(random() % 2000001) - 1000000) / double(1 + random() % 1000),
            double(random() % 100) };
    std::string expected(figure.size() * kMaxPointLine, '\0');
    std::size_t made = 0;
    QVERIFY(FormatPointLines(figure, 0, figure.size(), expected.data(), made));
    expected = std::to_string(size) + "\n" + expected.substr(0, made);

    TSaveWatch watch;
    QVERIFY(SavePointFile(path, figure, &watch));
    QVERIFY(ReadAll(path) == expected);
    QCOMPARE(watch.Done.load(), std::uint64_t(size));
}

void TestPointFileWriter::failures_data()
{
    QTest::addColumn<TPlace>("place");
    QTest::addColumn<TSaveReason>("reason");
    QTest::addColumn<int>("points");
    QTest::newRow("target is a folder") << TPlace::Folder << TSaveReason::Folder << 20000;
    QTest::newRow("read-only mount") << TPlace::ReadOnlyMount << TSaveReason::ReadOnly << 20000;
    QTest::newRow("full disk") << TPlace::FullDisk << TSaveReason::DiskFull << 20000;
    QTest::newRow("file size limit") << TPlace::FileSizeLimit << TSaveReason::DiskFull << 20000;
    QTest::newRow("folder not writable")
        << TPlace::NoPermission << TSaveReason::NoPermission << 20000;
    QTest::newRow("read-only file") << TPlace::ReadOnlyFile << TSaveReason::ReadOnly << 20000;
    // The threads are making the next chunks when a write fails.
    QTest::newRow("full disk, digits on threads")
        << TPlace::FullDisk << TSaveReason::DiskFull << 300'000;
    QTest::newRow("file size limit, digits on threads")
        << TPlace::FileSizeLimit << TSaveReason::DiskFull << 300'000;
}

// A failed save names the file and the reason, and leaves the old file's bytes and nothing beside
// them.
void TestPointFileWriter::failures()
{
    QFETCH(TPlace, place);
    QFETCH(TSaveReason, reason);
    QFETCH(int, points);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TFailingPlace made(
        place, fs::path(base.path().toStdString()) / "place", "figure.txt", "2\n1;2\n3;4\n");
    if (made.SkipReason)
        QSKIP(made.SkipReason);
    const TRealPix figure = LargeFigure(static_cast<std::size_t>(points));
    TSaveWatch watch;
    const std::optional<TSaveFailure> failure
        = made.Attempt([&] { SavePointFile(made.Target(), figure, &watch); });
    QVERIFY(failure);
    // The save stops at the write that failed (a place run in a child of its own counts none).
    QVERIFY(watch.Done.load() < std::uint64_t(points));
    QCOMPARE(failure->Reason, reason);
    QCOMPARE(failure->File, TSavedFile::Figure);
    QCOMPARE(failure->Path, made.Target());
    QCOMPARE(made.Change(), QString());
}

void TestPointFileWriter::notFinite_data()
{
    QTest::addColumn<TRealPoint>("point");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("at");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("X infinite") << TRealPoint { inf, 0 } << 3 << 1;
    QTest::newRow("X not a number") << TRealPoint { nan, 0 } << 3 << 1;
    QTest::newRow("Y infinite") << TRealPoint { 0, -inf } << 3 << 1;
    QTest::newRow("Y not a number") << TRealPoint { 0, nan } << 3 << 1;
    // Found by a formatting thread long after the first blocks were written.
    QTest::newRow("Y not a number, a late block") << TRealPoint { 1, nan } << 300'000 << 250'001;
    QTest::newRow("X infinite, the last point") << TRealPoint { -inf, 1 } << 300'000 << 299'999;
}

// A point that is not finite is refused, whichever coordinate and wherever it is, and the old
// file is left as it was.
void TestPointFileWriter::notFinite()
{
    QFETCH(TRealPoint, point);
    QFETCH(int, size);
    QFETCH(int, at);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TFailingPlace made(
        TPlace::Writable, fs::path(base.path().toStdString()) / "place", "figure.txt", "1\n1;1\n");
    TRealPix figure(static_cast<std::size_t>(size), TRealPoint { 1, 2 });
    figure[static_cast<std::size_t>(at)] = point;
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, SavePointFile(made.Target(), figure));
    QCOMPARE(made.Change(), QString());
}

void TestPointFileWriter::cancelled_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("after"); // points written when the cancel comes
    // Two million lines are a few of the save's writes.
    QTest::newRow("at the first write") << 2'000'000 << 1;
    QTest::newRow("halfway") << 2'000'000 << 1'000'000;
    QTest::newRow("all written, not yet renamed") << 2'000'000 << 2'000'000;
    QTest::newRow("a small figure") << 10 << 10;
}

// A cancel seen before the rename leaves the old file as it was and nothing beside it, and stops
// the writes; left alone, the same watch counts every point written.
void TestPointFileWriter::cancelled()
{
    QFETCH(int, size);
    QFETCH(int, after);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TFailingPlace made(
        TPlace::Writable, fs::path(base.path().toStdString()) / "place", "figure.txt", "1\n1;1\n");
    const TRealPix figure(static_cast<std::size_t>(size), TRealPoint { 0.5, -3 });

    TSaveWatch watch;
    watch.Reported = [&watch, after](const TSaveWatch &) {
        if (watch.Done.load() >= std::uint64_t(after))
            watch.Cancel = true;
    };
    QVERIFY(!SavePointFile(made.Target(), figure, &watch));
    QCOMPARE(made.Change(), QString());
    // Seen at the next write, not only at the end.
    if (after < size)
        QVERIFY(watch.Done.load() < std::uint64_t(size));

    TSaveWatch whole;
    QVERIFY(SavePointFile(made.Target(), figure, &whole));
    QCOMPARE(whole.Done.load(), std::uint64_t(size));
    T2DGraphProgesor engine(0);
    engine.LoadFromFile(made.Target());
    QVERIFY(SameBits(engine.Points, figure));
}

QTEST_GUILESS_MAIN(TestPointFileWriter)
#include "tst_point_file_writer.moc"
