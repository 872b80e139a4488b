// The formatters (number_format.cpp): the general float format, under either separator passed
// or taken from the locale, and against printf's.
#include "../test_support.h"
#include "number_text.h"
#include "number_text_support.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

// A fixed table pins the exact texts under each separator path, and a seeded random run then
// compares the same formatter with snprintf, where no expected text is written by hand.
class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void floatToStr_data();
    void floatToStr();
    void floatToStrMatchesPrintf();
};

void TestNumberFormat::initTestCase()
{
    // The printf comparison relies on "." as the C library's separator. A failure here keeps the
    // other tests from running.
    QVERIFY(std::setlocale(LC_ALL, "C"));
}

void TestNumberFormat::floatToStr_data()
{
    // The path is carried as an int, which needs no metatype declaration; floatToStr() casts it
    // back.
    QTest::addColumn<int>("path");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    struct Row
    {
        const char *name;
        double value;
        const char *expected; // with "." as D
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Texts have at most 15 significant digits, without trailing zeros. Notation is chosen after
    // rounding: fixed from 0.0001 up to below 10^15, otherwise scientific. So 9.999999999999999e-5
    // rounds to 0.0001 and stays fixed, while 999999999999999.9 rounds up to 1E15.
    const Row rows[] = {
        { "zero", 0.0, "0" },
        { "negative zero", -0.0, "0" },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), "NAN" },
        { "infinity", inf, "INF" },
        { "negative infinity", -inf, "-INF" },
        { "fixed lower bound", 0.0001, "0.0001" },
        { "half", 0.5, "0.5" },
        { "twelve and a half", 12.5, "12.5" },
        { "negative integer", -3.0, "-3" },
        { "hundred", 100.0, "100" },
        { "just below ten rounds up", std::nextafter(10.0, 0.0), "10" },
        { "rounds up to the fixed bound", 9.999999999999999e-5, "0.0001" },
        { "just below the bound", 0.000099, "9.9E-5" },
        { "small fixed", -0.00012345, "-0.00012345" },
        { "third", 1.0 / 3.0, "0.333333333333333" },
        { "tenths sum", 0.1 + 0.2, "0.3" },
        { "largest fixed digits", 123456789012345.0, "123456789012345" },
        { "fixed with fraction", 12345678901234.5, "12345678901234.5" },
        { "fixed 10^14", 1e14, "100000000000000" },
        { "rounds up to 10^15", 999999999999999.9, "1E15" },
        { "scientific 10^15", 1e15, "1E15" },
        { "sixteen digits", 1234567890123456.0, "1.23456789012346E15" },
        { "eighteen digits", 123456789012345678.0, "1.23456789012346E17" },
        { "scientific small", 1e-5, "1E-5" },
        { "scientific with fraction", 1.5e-6, "1.5E-6" },
        { "negative scientific", -1.5e-6, "-1.5E-6" },
        { "scientific large", 1e20, "1E20" },
        { "three-digit exponent", 1e100, "1E100" },
        { "three-digit negative exponent", 1e-300, "1E-300" },
        { "largest double", std::numeric_limits<double>::max(), "1.79769313486232E308" },
        { "smallest normal", std::numeric_limits<double>::min(), "2.2250738585072E-308" },
        { "smallest denormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324" },
    };
    for (const PathInfo &p : kSeparatorPaths) {
        for (const Row &r : rows) {
            // The table is written once with "."; for comma paths the expected text is converted,
            // so "12.5" becomes "12,5".
            const std::string text = UsesComma(p.path) ? SwapSeparators(r.expected) : r.expected;
            QTest::addRow("%s: %s", p.name, r.name)
                << int(p.path) << r.value << QByteArray::fromStdString(text);
        }
    }
}

void TestNumberFormat::floatToStr()
{
    QFETCH(int, path);
    QFETCH(double, value);
    QFETCH(QByteArray, expected);

    // Must outlive the FloatToStr call below, which on the locale paths reads the separator from
    // the current locale.
    LocaleScope scope(LocaleOf(Path(path)));
    if (!scope.ok)
        QFAIL("ru_RU.UTF-8 is not available");

    // The pack d is either empty, which selects the overload that asks the locale, or holds the
    // separator to pass.
    const std::string got = ForPath(Path(path), [&](auto... d) { return FloatToStr(value, d...); });
    QCOMPARE(QByteArray::fromStdString(got), expected);
}

// The general format matches printf's %.15G, whose notation switch is the same, once its
// exponent is written our way, on the round trip's doubles.
void TestNumberFormat::floatToStrMatchesPrintf()
{
    // The fixed seed makes each run test the same doubles, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 rng(7);
    int formatMismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        double x;
        // A rejected value is skipped and not replaced, so fewer than 100000 doubles may be
        // compared.
        if (!RoundTripValue(rng, i, x))
            continue;

        const std::string text = FloatToStr(x, '.');

        // Ample: the longest result, such as -1.79769313486232E+308, takes 22 characters and the
        // NUL.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15G", x);
        std::string printf15 = buf;
        const std::size_t e = printf15.find('E');
        if (e != std::string::npos) {
            // printf writes a sign and at least two exponent digits. Going through an int drops
            // the plus and the padding: "1E-05" becomes "1E-5" and "1E+20" becomes "1E20".
            const int exponent = std::atoi(printf15.c_str() + e + 1);
            printf15 = printf15.substr(0, e + 1) + std::to_string(exponent);
        }
        // printf keeps the sign of negative zero, whereas FloatToStr is expected to give a plain
        // "0".
        if (printf15 == "-0")
            printf15 = "0";
        // The count goes up only on a mismatch and keeps going past 10, where the warnings stop;
        // %a shows the double exactly.
        if (text != printf15 && ++formatMismatches <= 10)
            qWarning("%a: FloatToStr %s, printf %s", x, text.c_str(), printf15.c_str());
    }
    QCOMPARE(formatMismatches, 0);
}

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_number_format.moc"
