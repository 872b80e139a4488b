#include "../test_support.h"
#include "file_bytes.h"
#include "point_file.h"
#include "point_reader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The fast reader of point_reader.h on its own: the line splitter, the byte look-ahead, the
// field rewriter against the definition (ParsePoint), and the one per-line loop of the load.

namespace {

namespace fs = std::filesystem;

std::string_view View(const QByteArray &bytes)
{
    return { bytes.constData(), static_cast<std::size_t>(bytes.size()) };
}

// What the definition makes of a line of the file: ParsePoint of it with its CR bytes
// dropped; nothing where it throws.
std::optional<TRealPoint> Defined(QByteArray line, char d)
{
    line.replace('\r', "");
    try {
        return ParsePoint(View(line), d);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<TRealPoint> ReadFast(const QByteArray &line, char d)
{
    TPointReader reader(View(line), d);
    try {
        return reader.Read(View(line));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString Show(const std::optional<TRealPoint> &p)
{
    if (!p)
        return QStringLiteral("fails");
    char *text = toString(*p);
    const QString shown = QString::fromLatin1(text);
    delete[] text;
    return shown;
}

// "1", a separator, then zeros: length number bytes that read as 1.
QByteArray One(char separator, std::size_t length)
{
    return "1" + QByteArray(1, separator) + QByteArray(qsizetype(length - 2), '0');
}

} // namespace

class TestPointReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lines();
    void byteAhead();
    void readMatchesParsePoint_data();
    void readMatchesParsePoint();
    void numberTextLimit_data();
    void numberTextLimit();
    void readerKeepsNoStateBetweenLines();
    void plainLinesReadAsRead();
    void readPointLinesStops_data();
    void readPointLinesStops();

private:
    QTemporaryDir Scratch;
};

void TestPointReader::initTestCase()
{
    QVERIFY(Scratch.isValid());
}

void TestPointReader::lines()
{
    const QByteArray bytes = "a\nb\r\n\n\nlast";
    TLines split(View(bytes));
    const char *const expected[] = { "a", "b\r", "", "", "last" };
    for (const char *line : expected) {
        QVERIFY(!split.Rest().empty());
        QCOMPARE(QByteArray::fromStdString(std::string(split.Next())), QByteArray(line));
    }
    QVERIFY(split.Rest().empty());
    // Past the end, empty lines at the end of the bytes.
    const std::string_view past = split.Next();
    QVERIFY(past.empty());
    QCOMPARE(past.data(), bytes.constData() + bytes.size());

    TLines ending(View(QByteArrayLiteral("x\n")));
    QCOMPARE(std::string(ending.Next()), std::string("x"));
    QVERIFY(ending.Rest().empty());
    QVERIFY(TLines(std::string_view()).Rest().empty());
}

// Ranges moving forward through bytes several windows long, against a plain search.
void TestPointReader::byteAhead()
{
    std::mt19937 rng(5);
    for (const int density : { 0, 1, 50, 5000 }) {
        std::string bytes(300 * 1024, 'a');
        for (int i = 0; i < density; ++i)
            bytes[rng() % bytes.size()] = 'x';
        TByteAhead ahead(bytes, 'x');
        std::size_t from = 0;
        while (from < bytes.size()) {
            const std::size_t length = std::min<std::size_t>(
                rng() % 3 == 0 ? rng() % 200000 : rng() % 100, bytes.size() - from);
            const bool want = bytes.substr(from, length).find('x') != std::string::npos;
            const bool got = ahead.In(bytes.data() + from, bytes.data() + from + length);
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("density %1, [%2, %3): %4")
                                     .arg(density)
                                     .arg(from)
                                     .arg(from + length)
                                     .arg(got)));
            from += length + rng() % 3; // the next range may start where this one ended
        }
    }
}

void TestPointReader::readMatchesParsePoint_data()
{
    QTest::addColumn<QByteArray>("line");

    const char *const lines[] = {
        "1;2",
        "-123.456789;987.654321",
        "1.5;2,5",
        "1,5;2.5",
        " 1 ; 2 ",
        "1e3;-2.5E-2",
        "1;2;3",
        "12",
        "",
        ";",
        ";5",
        "5;",
        "abc;1",
        "1,5.5;0",
        "1E400;0",
        "0;-1E400",
        ".;-.",
        "1\r;2\r",
        "\r1\r;\r2",
        "1\r5;2",
        "1\r,\r5;2\r",
        "1 \r 2;3",
        "\r;1",
        "1;\r",
        "\r\r\r",
        "1\t;2",
        "1;2\xc2\xa0",
        "   ;1",
        "1;  ",
        "0x10;1",
        "inf;nan",
    };
    for (const char *line : lines)
        QTest::newRow(QByteArray(line).toPercentEncoding().constData()) << QByteArray(line);
    QTest::newRow("NUL") << QByteArray("1\0;2", 4);
}

// For every line, both separators: the point ParsePoint gives once the CR bytes are dropped, or
// a failure where it throws.
void TestPointReader::readMatchesParsePoint()
{
    QFETCH(QByteArray, line);
    for (const char d : { '.', ',' }) {
        const std::optional<TRealPoint> want = Defined(line, d);
        const std::optional<TRealPoint> got = ReadFast(line, d);
        const bool same = want.has_value() == got.has_value() && (!want || SameBits(*want, *got));
        QVERIFY2(same,
            qPrintable(
                QStringLiteral("d=%1: read %2, defined %3").arg(d).arg(Show(got), Show(want))));
    }
}

// The reader's one rule of its own: up to kMaxNumberText bytes a number, the spaces around it
// and any CR bytes aside, whether the field is converted where it lies or rewritten first.
void TestPointReader::numberTextLimit_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("d");
    QTest::addColumn<bool>("reads");

    const std::size_t limit = kMaxNumberText;
    for (const char d : { '.', ',' }) {
        const char other = d == '.' ? ',' : '.';
        const auto row = [d](const char *name, const QByteArray &line, bool reads) {
            QTest::addRow("%s, d=%c", name, d) << line << d << reads;
        };
        row("plain at the limit", One(d, limit) + ";2", true);
        row("plain one over", One(d, limit + 1) + ";2", false);
        row("plain Y one over", "2;" + One(d, limit + 1), false);
        row("plain with spaces around", "  " + One(d, limit) + "  ;2", true);
        row("plain with CR bytes around", "\r" + One(d, limit) + "\r;2", true);
        row("other separator at the limit", One(other, limit) + ";2", true);
        row("other separator one over", One(other, limit + 1) + ";2", false);
        row("other separator in Y, one over", "2;" + One(other, limit + 1), false);
        row("CR inside at the limit", One(d, limit).insert(2, "\r\r") + ";2", true);
        row("CR inside one over", One(d, limit + 1).insert(2, "\r\r") + ";2", false);
        row("both at the limit", One(other, limit).insert(3, "\r") + ";2", true);
        row("both one over", One(other, limit + 1).insert(3, "\r") + ";2", false);
    }
}

void TestPointReader::numberTextLimit()
{
    QFETCH(QByteArray, line);
    QFETCH(char, d);
    QFETCH(bool, reads);

    const std::optional<TRealPoint> got = ReadFast(line, d);
    QCOMPARE(got.has_value(), reads);
    if (reads) {
        // Within the limit the reader is the definition.
        const std::optional<TRealPoint> want = Defined(line, d);
        QVERIFY(want && SameBits(*got, *want));
    }
}

// One reader over many lines, as the load uses it: a line that needed rewriting, or failed,
// leaves nothing behind for the next.
void TestPointReader::readerKeepsNoStateBetweenLines()
{
    const QByteArray bytes
        = "1,25;2\r\n3;4\n" + One('.', kMaxNumberText + 1) + ";1\n5.5;6\nx;1\n7,5;8";
    for (const char d : { '.', ',' }) {
        TPointReader reader(View(bytes), d);
        TLines split(View(bytes));
        while (!split.Rest().empty()) {
            const std::string_view line = split.Next();
            const QByteArray text(line.data(), qsizetype(line.size()));
            std::optional<TRealPoint> got;
            try {
                got = reader.Read(line);
            } catch (const std::exception &) { }
            const std::optional<TRealPoint> want
                = text.size() > qsizetype(kMaxNumberText) ? std::nullopt : Defined(text, d);
            QVERIFY2(want.has_value() == got.has_value() && (!want || SameBits(*want, *got)),
                qPrintable(QStringLiteral("d=%1, %2: read %3, defined %4")
                               .arg(d)
                               .arg(QString::fromLatin1(text.left(20)), Show(got), Show(want))));
        }
    }
}

// The one-pass reading of the common line against Read, on random lines near its shape, each
// alone at the very end of a buffer of its own size (a read past it is a sanitizer error) and
// then all of them one after another: where it takes a line it finds the line's end and gives
// Read's point bit for bit, and it leaves every other line to Read.
void TestPointReader::plainLinesReadAsRead()
{
    std::mt19937_64 rng(4242u);
    auto below = [&](unsigned n) { return unsigned(rng() % n); };
    auto number = [&] {
        std::string s = below(4) == 0 ? "-" : below(8) == 0 ? "+" : "";
        for (unsigned n = below(8) == 0 ? below(22) : 1 + below(4); n > 0; --n)
            s += char('0' + below(10));
        if (below(4) != 0)
            s += below(6) == 0 ? ',' : '.';
        for (unsigned n = below(8) == 0 ? below(22) : below(8); n > 0; --n)
            s += char('0' + below(10));
        return s;
    };
    static const char kOdd[] = { ' ', '\r', ';', ',', '.', 'e', '-', 'x', '\0', '\xff' };
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        std::string line = number() + ";" + number();
        if (below(5) == 0)
            line.insert(line.begin() + below(unsigned(line.size()) + 1), kOdd[below(sizeof kOdd)]);
        lines.push_back(std::move(line));
    }

    int plain = 0;
    int mismatches = 0;
    const auto check
        = [&](TPointReader &reader, std::string_view rest, std::string_view line, char d) {
              TRealPoint got;
              const char *lineEnd = nullptr;
              if (!reader.ReadPlain(rest, got, lineEnd))
                  return;
              ++plain;
              std::optional<TRealPoint> want;
              try {
                  want = reader.Read(line);
              } catch (const std::exception &) { }
              if (lineEnd != line.data() + line.size() || !want || !SameBits(got, *want)) {
                  if (++mismatches <= 10)
                      qWarning("d=%c, \"%s\": read %s, Read gives %s", d, std::string(line).c_str(),
                          qPrintable(Show(got)), qPrintable(Show(want)));
              }
          };
    std::string all;
    for (const std::string &line : lines) {
        const auto alone = std::make_unique<char[]>(line.size());
        std::memcpy(alone.get(), line.data(), line.size());
        const std::string_view view(alone.get(), line.size());
        for (const char d : { '.', ',' }) {
            TPointReader reader(view, d);
            check(reader, view, view, d);
        }
        all += line + (below(10) == 0 ? "\r\n" : "\n");
    }
    for (const char d : { '.', ',' }) {
        TPointReader reader(all, d);
        TLines split(all);
        while (!split.Rest().empty()) {
            const std::string_view rest = split.Rest();
            check(reader, rest, split.Next(), d);
        }
    }
    QCOMPARE(mismatches, 0);
    QVERIFY(plain > 20000); // most lines are plain ones
}

// ReadPointLines reads from index from on, and stops at to, at the end of its bytes, or at the
// first line that fails; the points from there on are left as they were.
void TestPointReader::readPointLinesStops_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("stop");

    QTest::newRow("all") << QByteArray("1;1\n2;2\n3;3\n") << 0 << 3 << 3;
    QTest::newRow("up to to") << QByteArray("1;1\n2;2\n3;3\n") << 0 << 2 << 2;
    QTest::newRow("no final line ending") << QByteArray("1;1\n2;2\n3;3") << 0 << 5 << 3;
    QTest::newRow("fewer lines than to") << QByteArray("1;1\n2;2\n") << 0 << 5 << 2;
    QTest::newRow("from an index") << QByteArray("1;1\n2;2\n") << 3 << 6 << 5;
    QTest::newRow("to at from") << QByteArray("1;1\n") << 2 << 2 << 2;
    QTest::newRow("no bytes") << QByteArray() << 1 << 4 << 1;
    QTest::newRow("a bad line") << QByteArray("1;1\nx;2\n3;3\n") << 0 << 3 << 1;
    QTest::newRow("a blank line") << QByteArray("1;1\n\n3;3\n") << 0 << 3 << 1;
    QTest::newRow("a bad line at to is not read") << QByteArray("1;1\nx;2\n") << 0 << 1 << 1;
    QTest::newRow("CRLF") << QByteArray("1;1\r\n2;2\r\n") << 0 << 2 << 2;
}

void TestPointReader::readPointLinesStops()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, stop);

    const fs::path path = fs::path(Scratch.path().toStdString()) / "lines.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(lines.data(), lines.size());
    const TFileBytes file(path);
    QVERIFY(file.IsOpen());

    const TRealPoint untouched { -7, -7 };
    std::vector<TRealPoint> points(8, untouched);
    const std::size_t stopped = ReadPointLines(file.Bytes(), file, '.', points.data(),
        static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    QCOMPARE(stopped, static_cast<std::size_t>(stop));
    for (int i = 0; i < int(points.size()); ++i) {
        const bool read = i >= from && i < stop;
        const TRealPoint want
            = read ? TRealPoint { double(i - from + 1), double(i - from + 1) } : untouched;
        QVERIFY2(SameBits(points[std::size_t(i)], want), qPrintable(QString::number(i)));
    }
}

QTEST_APPLESS_MAIN(TestPointReader)
#include "tst_point_reader.moc"
