/*
 * Checks how a point file is read, from the parsing of its header count and of one point line up
 * to whole loads under two locales, memory limits, a file cut short in mid-read and paths that are
 * no point file. Most tests come as a pair: the _data slot lists rows, and its partner fetches a
 * row, loads a fixture or a file written to the scratch folder, and compares the figure as text
 * with the one Expected builds. Others compare the outcome the load returns. initTestCase must run
 * first, because the memory tests count on the 80 bytes a point it sets.
 */
#include "../denied_read.h"
#include "../file_hooks.h"
#include "../test_support.h"
#include "errors.h"
#include "file_bytes.h"
#include "graph_processor.h"
#include "memory_budget.h"
#include "point_file.h"
#include "point_file_support.h"
#include "point_reader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Makes the type usable in QTest::addColumn and QFETCH. The macro specialises a template of the
// global namespace, so it stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(TRealPix)

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = AFFINE2D_FIXTURES;
// Two levels up from the fixtures, the same way the "example square" row of load_data takes to
// reach its file.
const fs::path kExamples = kFixtures / ".." / ".." / "examples";

// Typed as std::size_t so that products stay out of int: 2048 * kMiB is 2^31, one past the largest
// int32.
constexpr std::size_t kMiB = std::size_t(1) << 20;

// Builds the processor a load should leave, with as many zeroed screen points as points and a
// matching Count, and describes it with the same function as the loaded one. An empty list gives
// the text of an empty figure, which refused loads are compared with.
QString Expected(const TRealPix &points)
{
    T2DGraphProgesor p;
    p.Points = points;
    p.ScreenPoints.assign(points.size(), TScreenPoint {});
    p.Count = static_cast<int32_t>(points.size());
    return Describe(p);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot that has a _data partner once
// for each row. The one test object, and so the scratch folder, serves them all.
class TestPointFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parseCount_data();
    void parseCount();
    void parsePoint_data();
    void parsePoint();

    void load_data();
    void load();
    void loadWritten_data();
    void loadWritten();
    void budgetEdges_data();
    void budgetEdges();
    void longLines_data();
    void longLines();
    void truncatedWhileReading_data();
    void truncatedWhileReading();
    void hugeCount_data();
    void hugeCount();
    void outcome_data();
    void outcome();
    void outcomeWritten_data();
    void outcomeWritten();
    void outcomeOfPaths_data();
    void outcomeOfPaths();
    void descriptorsClosed();
    void examples_data();
    void examples();

private:
    // Removed with its contents when the test object is destroyed. Rows of one test write to the
    // same file name here, one after the other.
    QTemporaryDir Scratch;
    fs::path ScratchPath(const char *name) const
    {
        return fs::path(Scratch.path().toStdString()) / name;
    }
};

void TestPointFile::initTestCase()
{
    // What the window says a figure costs it; the default is the engine's own arrays.
    QCOMPARE(FigureBytesPerPoint(), sizeof(TRealPoint) + sizeof(TScreenPoint));
    // Set after the default has been compared, and before any load. budgetEdges and hugeCount
    // multiply their counts by this 80 to get the bytes a load must ask for.
    SetFigureBytesPerPoint(80);
    QVERIFY(Scratch.isValid());
    // A wrong fixture folder has to stop the run here. Otherwise rows that expect an empty figure,
    // such as "missing file", would pass because nothing was found.
    QVERIFY(fs::is_regular_file(kFixtures / "header_equals.txt"));
}

// The rows fix the grammar of a count: the number is what follows the first '=', or the whole line
// without one; leading spaces are dropped, but trailing ones stay and make it invalid. So "a=b=3"
// fails on "b=3", and "N=3 " on "3 " with its space.
void TestPointFile::parseCount_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("converted"); // the text an error carries

    const auto ok = [](const char *name, const char *line, int value) {
        QTest::newRow(name) << QByteArray(line) << true << value << QString();
    };
    // The 0 is a placeholder: parseCount does not look at the value of an invalid row. The last
    // argument is the text after the '=', which the error must quote unchanged.
    const auto bad = [](const char *name, const char *line, const char *converted) {
        QTest::newRow(name) << QByteArray(line) << false << 0 << QString(converted);
    };
    ok("N=3", "N=3", 3);
    ok("bare", "3", 3);
    ok("leading spaces", "N=   3", 3);
    ok("plus sign", "+7", 7);
    ok("zero", "N=0", 0);
    ok("negative", "N=-2", -2);
    ok("leading zeros", "000000000000012", 12);
    ok("int32 max", "2147483647", INT32_MAX);
    ok("int32 min", "-2147483648", INT32_MIN);
    ok("$ hex", "$1F", 31);
    ok("x hex", "x10", 16);
    ok("X hex", "X10", 16);
    ok("0x hex", "0x10", 16);
    ok("0X hex", "N= 0Xff", 255);
    // Hex digits are taken as the 32 bits of the number, so the top bit is a sign: $80000000 is
    // INT32_MIN, while the same amount in decimal, 2147483648, is refused. Leading zeros do not
    // count towards the eight digits.
    ok("hex all ones is -1", "$FFFFFFFF", -1);
    ok("hex sign bit", "$80000000", INT32_MIN);
    ok("hex leading zeros", "$0000000001", 1);
    bad("trailing space", "N=3 ", "3 ");
    bad("word", "N=three", "three");
    bad("second =", "a=b=3", "b=3");
    bad("empty", "", "");
    bad("empty after =", "N=", "");
    bad("lone sign", "-", "-");
    bad("two signs", "+-3", "+-3");
    bad("inner space", "1 2", "1 2");
    bad("tab is no space", "\t3", "\t3");
    bad("above int32", "2147483648", "2147483648");
    bad("below int32", "-2147483649", "-2147483649");
    bad("far above int32", "99999999999999999999999", "99999999999999999999999");
    // Read in 64 bits these would wrap to small counts: 2^32 + 3, 2^64, 2^64 + 5.
    bad("2^32 + 3", "4294967299", "4294967299");
    bad("2^64", "18446744073709551616", "18446744073709551616");
    bad("2^64 + 5", "N=18446744073709551621", "18446744073709551621");
    bad("-(2^64 + 5)", "-18446744073709551621", "-18446744073709551621");
    bad("nine hex digits", "$100000000", "$100000000");
    bad("lone $", "$", "$");
    bad("lone 0x", "0x", "0x");
    // A sign and a hex mark do not go together, in either order.
    bad("sign before hex", "-$5", "-$5");
    bad("sign after $", "$-5", "$-5");
    bad("space after $", "$ 5", "$ 5");
    bad("00x", "00x5", "00x5");
    bad("bad hex digit", "$5G", "$5G");
    bad("decimal point", "3.0", "3.0");
}

void TestPointFile::parseCount()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QFETCH(QString, converted);

    const std::string_view text(line.constData(), line.size());
    if (valid) {
        QCOMPARE(ParseCount(text), value);
        return;
    }
    // A count that is returned for a bad line fails the row by QFAIL. The handler takes just
    // EIntConvertError, so an exception of an unrelated type does not pass for a refusal.
    try {
        const int32_t n = ParseCount(text);
        QFAIL(qPrintable(QStringLiteral("read as %1").arg(n)));
    } catch (const EIntConvertError &e) {
        QCOMPARE(QString::fromLatin1(e.what()),
            QStringLiteral("'%1' is not a valid integer value").arg(converted));
    }
}

// The column d is the decimal separator handed to ParsePoint. Both '.' and ',' are accepted
// whichever it is: "1.5;2,5" gives 1.5 and 2.5 with either. The line is split at its first ';', so
// in "1;2;3" the text of Y is "2;3".
void TestPointFile::parsePoint_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("d");
    QTest::addColumn<TRealPoint>("point");
    QTest::addColumn<QString>("error"); // empty for a point

    const auto ok = [](const char *name, const char *line, char d, TRealPoint p) {
        QTest::newRow(name) << QByteArray(line) << d << p << QString();
    };
    const auto bad = [](const char *name, const char *line, char d, const char *error) {
        QTest::newRow(name) << QByteArray(line) << d << TRealPoint {} << QString(error);
    };
    ok("integers", "1;2", '.', { 1, 2 });
    ok("typical", "-123.456789;987.654321", '.', { -123.456789, 987.654321 });
    ok("mixed separators, D '.'", "1.5;2,5", '.', { 1.5, 2.5 });
    ok("mixed separators, D ','", "1.5;2,5", ',', { 1.5, 2.5 });
    ok("spaces around", " 1 ; 2 ", '.', { 1, 2 });
    ok("exponents", "1e3;-2.5E-2", '.', { 1000, -0.025 });
    bad("third field", "1;2;3", '.', "'2;3' is not a valid floating point value");
    bad("no semicolon", "12", '.', "'' is not a valid floating point value");
    bad("empty line", "", '.', "'' is not a valid floating point value");
    bad("empty X", ";5", '.', "'' is not a valid floating point value");
    bad("empty Y", "5;", '.', "'' is not a valid floating point value");
    bad("word", "abc;1", '.', "'abc' is not a valid floating point value");
    bad("bad Y after good X", "1,5;x", '.', "'x' is not a valid floating point value");
    // The error quotes the field after its separators are changed to d: "1,5.5" has become "1.5.5"
    // by the time the conversion fails.
    bad("error shows normalised text", "1,5.5;0", '.',
        "'1.5.5' is not a valid floating point value");
    // The form is valid but the value is beyond a double, whose largest is about 1.8E308, so the
    // message differs from that of a malformed number.
    bad("overflow", "1E400;0", '.', "Floating point overflow");
}

void TestPointFile::parsePoint()
{
    QFETCH(QByteArray, line);
    QFETCH(char, d);
    QFETCH(TRealPoint, point);
    QFETCH(QString, error);

    const std::string_view text(line.constData(), line.size());
    try {
        const TRealPoint read = ParsePoint(text, d);
        QVERIFY2(error.isEmpty(), "read a point from a bad line");
        // QCOMPARE takes doubles as equal when they differ by about one part in 10^12, so the last
        // bits are not held to account here.
        QCOMPARE(read.X, point.X);
        QCOMPARE(read.Y, point.Y);
    } catch (const EEngineError &e) {
        // Also reached when a good line throws: its expected error is empty, so the comparison
        // fails and shows the message.
        QCOMPARE(QString::fromLatin1(e.what()), error);
    }
}

void TestPointFile::load_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<TRealPix>("expected");

    const TRealPix three { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    const struct
    {
        const char *name;
        const char *file;
        TRealPix expected;
    } cases[] = {
        { "N=3", "header_equals.txt", three },
        { "bare 3", "header_bare.txt", three },
        { "N= 3", "header_leading_space.txt", three },
        { "N=3 with trailing space", "header_trailing_space.txt", {} },
        { "a=b=3", "header_two_equals.txt", {} },
        { "N=0", "header_zero.txt", {} },
        { "N=-2", "header_negative.txt", {} },
        { "$5", "header_hex.txt", { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } } },
        { "N=three", "header_word.txt", {} },
        { "empty file", "empty.txt", {} },
        { "missing file", "does_not_exist.txt", {} },
        { "1;2;3 stops the load", "three_fields.txt", { { 1, 2 }, {}, {} } },
        { "fewer lines than N", "fewer_lines.txt", { { 1, 2 }, { 3, 4 }, {}, {} } },
        { "lines past N ignored", "extra_lines.txt", { { 1, 2 }, { 3, 4 } } },
        { "blank line stops the load", "blank_line.txt", { { 1, 2 }, {}, {} } },
        { "overflow stops the load", "bad_number.txt", { { 1, 2 }, { 3, 4 }, {}, {} } },
        { "NUL byte stops the load", "nul_in_line.txt", { { 1, 2 }, {}, {} } },
        { "CRLF", "crlf.txt", three },
        { "lone CR dropped", "lone_cr.txt", { { 1.5, 2 }, { 3, 4 }, { 12, -3 } } },
        { "CR alone ends no line", "cr_only_endings.txt", {} },
        { "1.5;2,5", "mixed_separators.txt", { { 1.5, 2.5 }, { -0.25, 0.5 } } },
        { "spaces around numbers", "spaced.txt", { { 1, 2 } } },
        { "no final line ending", "no_final_newline.txt", { { 1, 2 }, { 3, 4 } } },
        { "example square", "../../examples/square.txt",
            { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } } },
    };
    // The Russian locale writes a decimal comma where "C" writes a point. Each file must give the
    // same figure under both.
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", c.name, locale)
                << QString(c.file) << QByteArray(locale) << c.expected;
        }
    }
}

void TestPointFile::load()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, locale);
    QFETCH(TRealPix, expected);

    const LocaleScope inEffect(locale.constData());
    // A locale that is not installed fails the row rather than skipping it, so a machine without
    // ru_RU.UTF-8 cannot report these rows as passed.
    if (!inEffect.ok)
        QFAIL("locale not available");
    T2DGraphProgesor p = Stale();
    SoilHeap(expected.size());
    p.LoadFromFile(kFixtures / file.toStdString());
    QCOMPARE(Describe(p), Expected(expected));
    VerifyProjectedLoad(kFixtures / file.toStdString(), p);
}

// Files the test writes itself: counts that a reading in 64 bits would wrap to small ones, and
// the number text limit (kMaxNumberText) at its exact edge, on the path that converts a field
// where it lies and on the one that rewrites it first (other separator, CR bytes).
void TestPointFile::loadWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<TRealPix>("expected");

    // Five good lines follow the oversized counts, so a wrapped count would show: 2^32 + 3 cut to
    // 32 bits is 3 and would load three points instead of none.
    const QByteArray five = "1;1\n2;2\n3;3\n4;4\n5;5\n";
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        QTest::addRow("count 2^32 + 3, %s", locale)
            << "N=4294967299\n" + five << QByteArray(locale) << TRealPix {};
        QTest::addRow("count 2^64 + 5, %s", locale)
            << "N=18446744073709551621\n" + five << QByteArray(locale) << TRealPix {};
        QTest::addRow("count $100000005 (2^32 + 5), %s", locale)
            << "N=$100000005\n" + five << QByteArray(locale) << TRealPix {};
    }

    // longLines_data and outcomeWritten_data use 2 MiB of digits as text over the limit. Should
    // the limit change, the assertion below stops the build before those rows lose their meaning.
    constexpr std::size_t kLimit = kMaxNumberText;
    static_assert(kLimit == kMiB, "1 MiB");
    // The line under test stands between 5;5 and 6;6. If it stops the load, the third point stays
    // (0, 0) as well, which tells a stop from a line that was merely skipped.
    const TRealPix loads { { 5, 5 }, { 1, 2 }, { 6, 6 } };
    const TRealPix stops { { 5, 5 }, {}, {} };
    // "1", a separator, then zeros: length number bytes that read as 1; CR bytes, when asked
    // for, stand after the separator and do not count.
    const auto one = [](char separator, std::size_t length, std::size_t crs = 0) {
        return "1" + QByteArray(1, separator) + QByteArray(qsizetype(crs), '\r')
            + QByteArray(qsizetype(length - 2), '0');
    };
    const auto file = [](const QByteArray &x, const QByteArray &y) {
        return "N=3\n5;5\n" + x + ";" + y + "\n6;6\n";
    };
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        // The decimal separator of the locale in effect. A number written with it can be converted
        // in place; one written with the other character has to be rewritten first, which is the
        // second path these rows exercise.
        const char d = std::strcmp(locale, "C") == 0 ? '.' : ',';
        const char other = d == '.' ? ',' : '.';
        const auto row = [&](const char *name, const QByteArray &content,
                             const TRealPix &expected) {
            QTest::addRow("%s, %s", name, locale) << content << QByteArray(locale) << expected;
        };
        // Converted where it lies.
        row("plain X at the limit loads", file(one(d, kLimit), "2"), loads);
        row("plain X one over the limit stops", file(one(d, kLimit + 1), "2"), stops);
        row("plain Y at the limit loads", file("1", one(d, kLimit)),
            { { 5, 5 }, { 1, 1 }, { 6, 6 } });
        row("plain Y one over the limit stops", file("1", one(d, kLimit + 1)), stops);
        row("plain X at the limit between CR bytes loads",
            file("\r" + one(d, kLimit) + "\r", "2\r"), loads);
        // Spaces around a number do not count towards the limit: this field is six bytes longer
        // than the limit and still loads.
        row("plain X at the limit between spaces loads", file("   " + one(d, kLimit) + "   ", "2"),
            loads);
        // Rewritten first: the limit counts the number's bytes, the CR bytes dropped.
        row("X with the other separator at the limit loads", file(one(other, kLimit), "2"), loads);
        row("X with the other separator one over the limit stops",
            file(one(other, kLimit + 1), "2"), stops);
        row("Y with the other separator one over the limit stops",
            file("1", one(other, kLimit + 1)), stops);
        row("X with CR bytes at the limit loads", file(one(d, kLimit, 2), "2"), loads);
        row("X with CR bytes one over the limit stops", file(one(d, kLimit + 1, 2), "2"), stops);
        // The raw field is four times the limit, yet its number is exactly at it. A limit applied
        // to the bytes before the CRs are dropped would stop here.
        row("X with MiBs of CR bytes at the limit loads", file(one(d, kLimit, 3 * kLimit), "2"),
            loads);
        row("X with both at the limit loads", file(one(other, kLimit, 1), "2"), loads);
        row("X with both one over the limit stops", file(one(other, kLimit + 1, 1), "2"), stops);
        row("X with the other separator far over the limit stops",
            file(one(other, 3 * kLimit), "2"), stops);
        row("X with CR bytes far over the limit stops", file(one(d, 3 * kLimit, 5), "2"), stops);
    }
}

void TestPointFile::loadWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, locale);
    QFETCH(TRealPix, expected);

    const LocaleScope inEffect(locale.constData());
    if (!inEffect.ok)
        QFAIL("locale not available");
    const fs::path path = ScratchPath("written.txt");
    WriteFile(path, content);
    T2DGraphProgesor p = Stale();
    p.LoadFromFile(path);
    QCOMPARE(Describe(p), Expected(expected));
}

// The load admits a count only when everything the figure will cost (the engine's arrays, the
// window's snapshot, which the history shares, a transform's second arrays and the history's
// copy of its result: 80 bytes a point) fits in what is free less the
// margin the system keeps, 1 GiB at this size. Under an address-space limit of 2 GiB the
// count is set just inside or just outside that rule, or where an older, smaller rule would
// let it in; a refused one leaves the set empty at once rather than failing later, in the
// window.
void TestPointFile::budgetEdges_data()
{
    QTest::addColumn<bool>("fromUsable"); // the count's bytes measured from the usable room,
                                          // else from all that is available
    QTest::addColumn<qlonglong>("slack"); // bytes over that room the count asks for
    QTest::addColumn<int>("perPoint"); // the bytes a point the count is worked out with
    QTest::addColumn<bool>("fits");

    // Wide enough that small changes in free memory between the test's measurement and the load's
    // own do not turn a row round; budgetEdges allows the free bytes told to differ by half of it.
    constexpr qlonglong kSlack = 32 * kMiB;
    // With 2048 MiB available, 1024 MiB are usable. This row asks for 992 MiB, about 13 million
    // points, and is admitted; the next asks for 1056 MiB and is not.
    QTest::newRow("just inside the margin") << true << -kSlack << 80 << true;
    QTest::newRow("just outside the margin") << true << kSlack << 80 << false;
    QTest::newRow("within the margin") << false << -8 * kSlack << 80 << false;
    // The count is worked out at 56 bytes a point, so it fills 992 MiB by that measure but about
    // 1417 MiB at the real 80. A rule that left out the other 24 bytes would admit it.
    QTest::newRow("without a transform's arrays") << true << -kSlack << 56 << false;
}

void TestPointFile::budgetEdges()
{
    QFETCH(bool, fromUsable);
    QFETCH(qlonglong, slack);
    QFETCH(int, perPoint);
    QFETCH(bool, fits);

    constexpr std::uint64_t kRoom = 2048 * kMiB;
    const fs::path path = ScratchPath("budget.txt");
    T2DGraphProgesor p = Stale();
    // The load gives back the blocks kept for reuse before it measures; so must the test.
    FigureBlocks::Release();
    TLoadOutcome outcome;
    std::uint64_t usable = 0;
    std::uint64_t count = 0;
    {
        // The limit object lives to the end of this block, so the measurement and the load see the
        // same address space. The comparisons come after the block, where their own allocations no
        // longer fall under it.
        const TAddressLimit limit(kRoom);
        QVERIFY(limit.Ok);
        const std::uint64_t available = AvailableMemory();
        // On such a machine free memory, not the address limit, would set the figure, and the
        // counts below would not lie at the edges meant.
        if (available + 64 * kMiB < kRoom)
            QSKIP("this machine has less free memory than the limit");
        QVERIFY2(available <= kRoom + 8 * kMiB, qPrintable(QString::number(available)));
        usable = UsableForFigure(available);
        QCOMPARE(usable, available - 1024 * kMiB);
        // The slack is converted to unsigned here. A negative one wraps round 2^64, and the sum
        // wraps back to the right value because the room is larger than the slack taken off.
        count = ((fromUsable ? usable : available) + slack) / perPoint;
        // Just two points follow the header, so a count that is admitted gets its full arrays
        // while the file stays tiny, and the load ends as FewerLines.
        WriteFile(path, "N=" + QByteArray::number(qulonglong(count)) + "\n1;2\n3;4\n");
        outcome = p.LoadFromFile(path);
    }
    QCOMPARE(outcome.Count, std::int64_t(count));
    // The cost told is 80 bytes a point whatever perPoint the row used to choose its count.
    QCOMPARE(outcome.NeededBytes, 80 * count);
    // The free bytes told are those the rule compared, the margin taken off.
    QVERIFY2(outcome.FreeBytes + kMiB * 16 > usable && outcome.FreeBytes < usable + 16 * kMiB,
        qPrintable(QStringLiteral("%1 of %2").arg(outcome.FreeBytes).arg(usable)));
    if (!fits) {
        QCOMPARE(Describe(p), Expected({}));
        QCOMPARE(KindName(outcome.Kind), "TooLarge");
        QVERIFY(outcome.FreeBytes < outcome.NeededBytes);
        return;
    }
    QCOMPARE(KindName(outcome.Kind), "FewerLines");
    QCOMPARE(std::uint64_t(p.Count), count);
    QCOMPARE(p.Points.size(), count);
    QCOMPARE(p.ScreenPoints.size(), count);
    // The second line is the last one the file has. The last point being (0, 0) shows that the
    // rest of the arrays exists and is zeroed.
    QCOMPARE(p.Points[1], (TRealPoint { 3, 4 }));
    QCOMPARE(p.Points.back(), TRealPoint {});
}

void TestPointFile::longLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<TRealPix>("expected");

    // Three times the limit on number text. Such runs must not stop a load when they are spaces or
    // CR bytes, since these are not part of the number.
    const QByteArray spaces(3 * kMiB, ' ');
    const QByteArray crs(3 * kMiB, '\r');
    QTest::newRow("MiBs of spaces around numbers") << "N=1\n" + spaces + "1;" + spaces + "2"
            + spaces + "\n" << TRealPix { { 1, 2 } };
    // The 1 MiB limit does not apply to the count: 3 MiB of leading zeros before the 2 still read
    // as 2.
    QTest::newRow("MiBs of spaces and zeros in the header") << "N=" + spaces
            + QByteArray(3 * kMiB, '0') + "2\n1;2\n3;4\n" << TRealPix { { 1, 2 }, { 3, 4 } };
    QTest::newRow("MiBs of CR around numbers") << "N=" + crs + "1\n1" + crs + ";" + crs + "2\r\n"
                                               << TRealPix { { 1, 2 } };
    // CR bytes are dropped wherever they stand, so the digits on both sides join: 1 and 5 become
    // 15.
    QTest::newRow("MiBs of CR inside a number") << "N=1\n1" + crs + "5;2\n"
                                                << TRealPix { { 15, 2 } };
    // The value itself is a valid tiny number; it is the length of its text, just over 2 MiB, that
    // stops the load.
    QTest::newRow("number text over 1 MiB stops the load") << "N=2\n1;1\n0."
            + QByteArray(2 * kMiB, '0') + "1;0\n" << TRealPix { { 1, 1 }, {} };
    QTest::newRow("MiBs of NUL bytes stop the load") << "N=2\n1;1\n" + QByteArray(3 * kMiB, '\0')
            + "\n2;2\n" << TRealPix { { 1, 1 }, {} };
    QTest::newRow("MiBs of letters stop the load") << "N=2\n1;1\n" + QByteArray(3 * kMiB, 'x')
            + ";1\n2;2\n" << TRealPix { { 1, 1 }, {} };
    QTest::newRow("MiB header of letters") << QByteArray(3 * kMiB, 'x') + "\n1;1\n" << TRealPix {};
}

void TestPointFile::longLines()
{
    QFETCH(QByteArray, content);
    QFETCH(TRealPix, expected);

    const fs::path path = ScratchPath("long.txt");
    WriteFile(path, content);
    T2DGraphProgesor p = Stale();
    p.LoadFromFile(path);
    QCOMPARE(Describe(p), Expected(expected));
}

void TestPointFile::truncatedWhileReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("cut");

    // Long enough that truncation leaves many whole pages of the mapping past the end; the
    // larger file is read by several threads, which meet the missing pages too.
    for (const int lines : { 20000, 200000 }) {
        QByteArray content = "N=" + QByteArray::number(lines) + "\n";
        for (int i = 0; i < lines; ++i)
            content += QByteArray::number(i) + ';' + QByteArray::number(-i) + '\n';
        const int page = static_cast<int>(::sysconf(_SC_PAGESIZE));
        // The start of the first line that begins beyond three pages. Adding 3 puts a cut inside
        // that line, and using it as it is puts the cut between two lines.
        const int lineStart = content.indexOf('\n', 3 * page) + 1;
        const int late = content.indexOf('\n', content.size() * 3 / 4) + 1;

        QTest::addRow("%d lines, to nothing", lines) << content << 0;
        // Leaves "N=20", which would itself pass as a count. The load must report a shrunk file
        // and an empty figure, not twenty points.
        QTest::addRow("%d lines, inside the header", lines) << content << 4;
        QTest::addRow("%d lines, in mid-line", lines) << content << lineStart + 3;
        QTest::addRow("%d lines, at a line start", lines) << content << lineStart;
        // Past the end of a shortened file, the rest of its last mapped page reads as zeros, while
        // touching a later page raises SIGBUS. A cut on the boundary leaves no such zeros, so the
        // first byte missing is already on a missing page.
        QTest::addRow("%d lines, at a page boundary", lines) << content << 8 * page;
        QTest::addRow("%d lines, late in mid-line", lines) << content << late + 2;
    }
}

void TestPointFile::truncatedWhileReading()
{
    QFETCH(QByteArray, content);
    QFETCH(int, cut);

    const fs::path path = ScratchPath("shrinking.txt");
    WriteFile(path, content);
    // THook is given a function and nothing else, so the path and the new length travel in these
    // globals and must be set before the hook is in place.
    gHookPath = path.string();
    gHookCut = cut;

    // The lines wholly before the cut are read; the one the cut falls in stops the load.
    const int wholeLines = static_cast<int>(content.left(cut).count('\n'));
    TRealPix expected;
    if (wholeLines > 0) {
        // The figure keeps the full count of the header, one less than the number of line ends.
        // With 10 whole lines, the header and nine points were read: points 0 to 8 are filled and
        // the rest stay (0, 0).
        expected.assign(static_cast<std::size_t>(content.count('\n') - 1), TRealPoint {});
        for (int i = 0; i < wholeLines - 1; ++i)
            expected[i] = { double(i), double(-i) };
    }

    T2DGraphProgesor p = Stale();
    TLoadOutcome outcome;
    {
        const THook hook(TruncateNow);
        outcome = p.LoadFromFile(path);
    }
    // Shows that the hook did cut the file to the length wanted.
    QCOMPARE(fs::file_size(path), std::uintmax_t(cut));
    QCOMPARE(Describe(p), Expected(expected));
    QCOMPARE(KindName(outcome.Kind), "Shrunk");
    QCOMPARE(outcome.Line, std::size_t(wholeLines > 0 ? wholeLines + 1 : 1));
}

void TestPointFile::hugeCount_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qulonglong>("room"); // RLIMIT_AS above what is used; 0 leaves it alone
    QTest::addColumn<qlonglong>("count"); // as told: held at the 64-bit range
    QTest::addColumn<QString>("kind");

    const QString tooLarge = QStringLiteral("TooLarge");
    QTest::newRow("2147483647") << QByteArray("2147483647") << qulonglong(0) << qlonglong(INT32_MAX)
                                << tooLarge;
    QTest::newRow("2147483647 under RLIMIT_AS")
        << QByteArray("2147483647") << qulonglong(256 * kMiB) << qlonglong(INT32_MAX) << tooLarge;
    QTest::newRow("N=100000000 under RLIMIT_AS")
        << QByteArray("N=100000000") << qulonglong(256 * kMiB) << qlonglong(100000000) << tooLarge;
    // Three lines asking for 33.6 GB: refused up front on a machine of 24 GB, not read.
    QTest::newRow("N=600000000") << QByteArray("N=600000000") << qulonglong(0)
                                 << qlonglong(600000000) << tooLarge;
    // Numbers beyond the 32-bit range hold no count, and leave the figure empty; they are told
    // as the numbers they are.
    QTest::newRow("3000000000") << QByteArray("3000000000") << qulonglong(0)
                                << qlonglong(3000000000) << tooLarge;
    QTest::newRow("count=+4294967296")
        << QByteArray("count=+4294967296") << qulonglong(0) << qlonglong(4294967296) << tooLarge;
    QTest::newRow("99999999999999999") << QByteArray("99999999999999999") << qulonglong(0)
                                       << qlonglong(99999999999999999) << tooLarge;
    // A number too large for 64 bits is told as INT64_MAX.
    QTest::newRow("beyond 64 bits") << QByteArray(" 123456789012345678901234567890")
                                    << qulonglong(0) << qlonglong(INT64_MAX) << tooLarge;
    QTest::newRow("-3000000000") << QByteArray("-3000000000") << qulonglong(0)
                                 << qlonglong(-3000000000) << QStringLiteral("NegativeCount");
}

void TestPointFile::hugeCount()
{
    QFETCH(QByteArray, header);
    QFETCH(qulonglong, room);
    QFETCH(qlonglong, count);
    QFETCH(QString, kind);

    // A row runs only if fewer than 40 bytes a point are usable, half of what the load asks for,
    // so a refusal is certain; for 2147483647 points that means under about 80 GiB. A negative
    // count becomes huge as unsigned and is not skipped.
    if (room == 0 && count <= INT32_MAX && UsableForFigure() / 40 >= std::uint64_t(count))
        QSKIP("this machine could hold the figure");
    // ParseCount throws for a number outside 32 bits, whereas the load below must report that same
    // number in its outcome.
    if (count > INT32_MAX || count < INT32_MIN)
        QVERIFY_THROWS_EXCEPTION(EIntConvertError, ParseCount(header.toStdString()));
    const fs::path path = ScratchPath("huge.txt");
    WriteFile(path, header + "\n1;2\n3;4\n");
    T2DGraphProgesor p = Stale();
    TLoadOutcome outcome;
    {
        // Optional so that just the rows with a room run under a limit, which then lasts to the
        // end of this block.
        std::optional<TAddressLimit> limit;
        if (room != 0) {
            limit.emplace(room);
            QVERIFY(limit->Ok);
        }
        outcome = p.LoadFromFile(path);
    }
    QCOMPARE(Describe(p), Expected({}));
    QCOMPARE(QString::fromLatin1(KindName(outcome.Kind)), kind);
    QCOMPARE(qlonglong(outcome.Count), count);
    if (count < 0)
        return;
    const auto n = static_cast<std::uint64_t>(count);
    // The product is held at UINT64_MAX instead of wrapping. 99999999999999999 points still fit,
    // at about 8 * 10^18 bytes; INT64_MAX points do not.
    QCOMPARE(outcome.NeededBytes, n > UINT64_MAX / 80 ? UINT64_MAX : n * 80);
    QVERIFY(outcome.FreeBytes < outcome.NeededBytes);
}

// Where and why each fixture's load stopped; the figures themselves are load()'s.
void TestPointFile::outcome_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    using K = TLoadKind;
    // Quoted text has its CR bytes dropped: in cr_only_endings.txt the whole file is one line and
    // is quoted as "N=21;23;4". The text with a NUL needs its length given, or the string would
    // end at the NUL.
    const struct
    {
        const char *file;
        QString expected;
    } cases[] = {
        { "header_equals.txt", Outcome(K::Complete, 0, 3) },
        { "header_zero.txt", Outcome(K::Complete, 0, 0) },
        { "extra_lines.txt", Outcome(K::Complete, 0, 2) },
        { "no_final_newline.txt", Outcome(K::Complete, 0, 2) },
        { "empty.txt", Outcome(K::Empty, 1) },
        { "header_word.txt", Outcome(K::NoCount, 1, 0, 0, 0, "N=three") },
        { "header_trailing_space.txt", Outcome(K::NoCount, 1, 0, 0, 0, "N=3 ") },
        { "cr_only_endings.txt", Outcome(K::NoCount, 1, 0, 0, 0, "N=21;23;4") },
        { "header_negative.txt", Outcome(K::NegativeCount, 1, -2) },
        { "blank_line.txt", Outcome(K::NoSemicolon, 3, 3) },
        { "three_fields.txt", Outcome(K::NotANumber, 3, 3, 0, 'Y', "2;3") },
        { "nul_in_line.txt", Outcome(K::NotANumber, 3, 3, 0, 'Y', std::string("4\0", 2)) },
        { "bad_number.txt", Outcome(K::OutOfRange, 4, 4, 0, 'X', "1E400") },
        { "fewer_lines.txt", Outcome(K::FewerLines, 4, 4, 2) },
    };
    for (const auto &c : cases)
        QTest::newRow(c.file) << QString(c.file) << c.expected;
}

void TestPointFile::outcome()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    T2DGraphProgesor p = Stale();
    QCOMPARE(Describe(p.LoadFromFile(kFixtures / file.toStdString())), expected);
}

// Outcomes of contents the test writes: the text quoted is cut and cleaned as told.
void TestPointFile::outcomeWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    using K = TLoadKind;
    // Quoted text is held to 256 bytes, and the last argument of Outcome says whether it was cut.
    // The 300 letters are cut; exactly 256 are not.
    const std::string long300(300, 'x');
    QTest::newRow("long header cut") << QByteArray::fromStdString(
        long300 + "\n1;2\n") << Outcome(K::NoCount, 1, 0, 0, 0, long300.substr(0, 256), true);
    QTest::newRow("header of 256 bytes not cut") << QByteArray::fromStdString(
        long300.substr(0, 256) + "\n") << Outcome(K::NoCount, 1, 0, 0, 0, long300.substr(0, 256));
    QTest::newRow("spaces and CR around a field left out")
        << QByteArray("N=2\n1;2\n  \r1x\r ;3\n") << Outcome(K::NotANumber, 3, 2, 0, 'X', "1x");
    QTest::newRow("empty X") << QByteArray("N=1\n;3\n") << Outcome(K::NotANumber, 2, 1, 0, 'X');
    QTest::newRow("Y beyond the range after a good X")
        << QByteArray("N=1\n1,5; -1e999\n") << Outcome(K::OutOfRange, 2, 1, 0, 'Y', "-1e999");
    // The quote is 256 bytes in all: the "0." and 254 of the zeros.
    QTest::newRow("number text over 1 MiB") << "N=1\n0." + QByteArray(2 * kMiB, '0')
            + ";1\n" << Outcome(K::NotANumber, 2, 1, 0, 'X', "0." + std::string(254, '0'), true);
    // Without a ';' there is no field to blame, so the line itself is quoted and no X or Y is
    // named.
    QTest::newRow("line without ; cut")
        << QByteArray::fromStdString("N=1\n" + long300 + "\n")
        << Outcome(K::NoSemicolon, 2, 1, 0, 0, long300.substr(0, 256), true);
}

void TestPointFile::outcomeWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QCOMPARE(LoadedOutcome(ScratchPath("outcome.txt"), content), expected);
}

// Paths that do not open as a point file. "denied" is a file this process may not read, also
// as root (TDeniedRead).
void TestPointFile::outcomeOfPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");

    QTest::newRow("missing") << "does_not_exist.txt"
                             << "Missing";
    // A regular file used as a folder in the path is told in the same way as a file that does not
    // exist.
    QTest::newRow("a file on the way") << "header_equals.txt/x.txt"
                                       << "Missing";
    QTest::newRow("folder") << "."
                            << "NotRegular";
    QTest::newRow("device") << "/dev/zero"
                            << "NotRegular";
    // Opening a FIFO to read blocks while it has no writer, unless it is opened non-blocking.
    // Nothing writes to this one, so a load that waited would hang the test.
    QTest::newRow("FIFO") << "fifo"
                          << "NotRegular";
    QTest::newRow("denied") << "denied"
                            << "Denied";
}

void TestPointFile::outcomeOfPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);

    fs::path full = kFixtures / path.toStdString();
    // Declared outside the branch so that the denial made there is still in force during the load
    // below.
    std::optional<TDeniedRead> denied;
    if (path == "fifo") {
        full = ScratchPath("outcome-fifo");
        // mkfifo fails on a name that exists, so a FIFO left in the scratch folder is used again.
        QVERIFY(fs::exists(full) || ::mkfifo(full.c_str(), 0600) == 0);
    } else if (path == "denied") {
        full = ScratchPath("denied.txt");
        WriteFile(full, "N=1\n1;2\n");
        denied.emplace(full);
        if (!denied->Ok())
            QSKIP("the capabilities that let root read any file cannot be lowered here");
    } else if (path.startsWith('/')) {
        full = path.toStdString();
    }
    T2DGraphProgesor p = Stale();
    const TLoadOutcome outcome = p.LoadFromFile(full);
    QCOMPARE(KindName(outcome.Kind), kind);
    QCOMPARE(Describe(p), Expected({}));
}

// The paths make the load end in different ways: at the end of the points, at a bad header, at a
// file that is not there, at something that is no regular file. Each of them must leave as many
// open descriptors as before.
void TestPointFile::descriptorsClosed()
{
    const fs::path fifo = ScratchPath("fd-fifo");
    QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
    const fs::path paths[] = {
        kFixtures / "header_equals.txt", // whole
        kFixtures / "fewer_lines.txt", // stops at a point
        kFixtures / "header_word.txt", // stops at the header
        kFixtures / "empty.txt",
        kFixtures / "does_not_exist.txt",
        kFixtures,
        fifo,
    };
    const int before = OpenDescriptors();
    for (const fs::path &path : paths) {
        T2DGraphProgesor p;
        p.LoadFromFile(path);
        // Checked while the processor is still alive, so a descriptor that only its destructor
        // closed would be counted as left open.
        QVERIFY2(OpenDescriptors() == before, path.c_str());
    }
}

void TestPointFile::examples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<TRealPoint>("first");
    QTest::addColumn<TRealPoint>("last");

    // The count and the two end points stand for the whole file here. For square.txt the last
    // point is itself (0, 0); that file is compared point by point in load().
    const struct
    {
        const char *file;
        int count;
        TRealPoint first;
        TRealPoint last;
    } cases[] = {
        { "square.txt", 5, { 0, 0 }, { 0, 0 } },
        { "star.txt", 11, { 0, 150 }, { 0, 150 } },
        { "house.txt", 12, { -100, -100 }, { -100, -100 } },
        { "spiral.txt", 10000, { 0, 0 }, { 190, 0 } },
        { "decimal_commas.txt", 7, { 75.5, 0 }, { 75.5, 0 } },
    };
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", c.file, locale)
                << QString(c.file) << QByteArray(locale) << c.count << c.first << c.last;
        }
    }
}

void TestPointFile::examples()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, locale);
    QFETCH(int, count);
    QFETCH(TRealPoint, first);
    QFETCH(TRealPoint, last);

    const LocaleScope inEffect(locale.constData());
    if (!inEffect.ok)
        QFAIL("locale not available");
    T2DGraphProgesor p;
    p.LoadFromFile(kExamples / file.toStdString());
    QCOMPARE(p.Count, count);
    QCOMPARE(p.Points.size(), std::size_t(count));
    // A load that stopped early would leave (0, 0) at the end.
    QVERIFY(p.Points.front() == first);
    QVERIFY(p.Points.back() == last);
    // Half the drawing area is 212.5 by 207.5, so a bound of 200 keeps each point clear of both
    // edges.
    for (const TRealPoint &pt : p.Points) {
        // Inside the 425 x 415 drawing area with the origin at its centre.
        QVERIFY2(
            std::fabs(pt.X) < 200 && std::fabs(pt.Y) < 200, qPrintable(Describe(TRealPix { pt })));
    }
}

// Creates no QCoreApplication, which on Unix would set the locale from the environment. The exit
// code is the one qExec returns, 0 when no test failed.
int main(int argc, char **argv)
{
    TestPointFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_point_file.moc"
