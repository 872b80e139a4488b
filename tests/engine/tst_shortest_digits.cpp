#include "../test_support.h"
#include "errors.h"
#include "number_text.h"
#include "number_text_internal.h"
#include "shortest_digits.h"

#include <QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Ours(double v)
{
    char buf[32];
    return std::string(buf, ShortestChars(buf, v));
}

std::string Library(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Empty when ours matches std::to_chars, else what to print.
std::string Mismatch(double v)
{
    const std::string ours = Ours(v);
    const std::string library = Library(v);
    if (ours == library)
        return {};
    char hex[40];
    std::snprintf(hex, sizeof hex, "%a", v);
    return std::string(hex) + ": ours \"" + ours + "\", std::to_chars \"" + library + "\"";
}

double FromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// Both ways the program reads a number, each rounding first to extended precision.
bool ReadsBack(const std::string &text, double v)
{
    try {
        return SameBits(StrToFloat(text, '.'), v)
            && SameBits(number_text_internal::StrToFloatFull(text, '.'), v);
    } catch (const EEngineError &) {
        return false;
    }
}

} // namespace

class TestShortestDigits : public QObject
{
    Q_OBJECT

private slots:
    void cornerCases_data();
    void cornerCases();
    void everyBinaryExponent();
    void randomBits();
    void figureLikeValues();
    void deepInsideReadsBack();
};

void TestShortestDigits::cornerCases_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const double max = std::numeric_limits<double>::max();
    const double minNormal = std::numeric_limits<double>::min();
    const double minSub = std::numeric_limits<double>::denorm_min();
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("-0") << -0.0 << "-0";
    QTest::newRow("1") << 1.0 << "1";
    QTest::newRow("-1.5") << -1.5 << "-1.5";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("0.3") << 0.3 << "0.3";
    QTest::newRow("2/3") << 2.0 / 3 << "0.6666666666666666";
    QTest::newRow("DBL_MAX") << max << "1.7976931348623157e+308";
    QTest::newRow("-DBL_MAX") << -max << "-1.7976931348623157e+308";
    QTest::newRow("DBL_MIN") << minNormal << "2.2250738585072014e-308";
    QTest::newRow("below DBL_MIN") << std::nextafter(minNormal, 0.0) << "2.225073858507201e-308";
    QTest::newRow("min subnormal") << minSub << "5e-324";
    QTest::newRow("2 min subnormal") << 2 * minSub << "1e-323";
    QTest::newRow("3 min subnormal") << 3 * minSub << "1.5e-323";
    // Powers of two: the lower neighbour is half as far away.
    QTest::newRow("2^-1022 * 2") << std::ldexp(1.0, -1021) << "4.450147717014403e-308";
    QTest::newRow("2^-44") << std::ldexp(1.0, -44) << "5.684341886080802e-14";
    QTest::newRow("2^53") << std::ldexp(1.0, 53) << "9007199254740992";
    QTest::newRow("2^60") << std::ldexp(1.0, 60) << "1152921504606846976";
    QTest::newRow("2^70") << std::ldexp(1.0, 70) << "1180591620717411303424";
    QTest::newRow("2^1023") << std::ldexp(1.0, 1023) << "8.98846567431158e+307";
    QTest::newRow("2^53 + 2") << 9007199254740994.0 << "9007199254740994";
    QTest::newRow("2^53 - 1") << 9007199254740991.0 << "9007199254740991";
    // The switch between fixed and scientific notation, fixed on equal length.
    QTest::newRow("1e15") << 1e15 << "1e+15";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("1e22") << 1e22 << "1e+22";
    // "1e+23" lies on the upper end of 1e23's interval, which is closed as the value is even;
    // "7e+22" on the end of an odd value's, open.
    QTest::newRow("1e23") << 1e23 << "1e+23";
    QTest::newRow("below 7e22") << 0x1.da56a4b0835bfp+75 << "6.9999999999999996e+22";
    QTest::newRow("1e-5") << 1e-5 << "1e-05";
    QTest::newRow("1e-4") << 1e-4 << "1e-04";
    QTest::newRow("1e-3") << 1e-3 << "0.001";
    QTest::newRow("1.5e-4") << 1.5e-4 << "0.00015";
    QTest::newRow("1e100") << 1e100 << "1e+100";
    QTest::newRow("1.25e-100") << 1.25e-100 << "1.25e-100";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("1000") << 1000.0 << "1000";
    QTest::newRow("10000") << 10000.0 << "10000";
    QTest::newRow("123456") << 123456.0 << "123456";
    QTest::newRow("123456789012345680") << 123456789012345680.0 << "123456789012345680";
    // Printed as its exact integer in fixed notation, not as shortest digits and zeros.
    QTest::newRow("1.2345678901234567e21") << 1.2345678901234567e21 << "1234567890123456774144";
    QTest::newRow("1.2345678901234567e22") << 1.2345678901234567e22 << "1.2345678901234568e+22";
    QTest::newRow("17 digits") << 0.30000000000000004 << "0.30000000000000004";
    QTest::newRow("17 digits large") << 1.2345678901234567e200 << "1.2345678901234567e+200";
    QTest::newRow("figure") << -123.456 << "-123.456";
    // Exactly between two 17-digit candidates: the even one.
    QTest::newRow("tie down") << 1125899906842624.25 << "1125899906842624.2";
    QTest::newRow("tie up") << 1125899906842624.75 << "1125899906842624.8";
}

void TestShortestDigits::cornerCases()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(Library(value)), text);
    QCOMPARE(QString::fromStdString(Ours(value)), text);
}

// Each binary exponent has its own power of ten and scale; its ends and middle, both signs.
void TestShortestDigits::everyBinaryExponent()
{
    const uint64_t fractions[] = { 0, 1, 2, 3, (uint64_t(1) << 51), (uint64_t(1) << 52) - 2,
        (uint64_t(1) << 52) - 1, 0x5a5a5a5a5a5a5 };
    for (uint64_t exponent = 0; exponent < 0x7ff; ++exponent) {
        for (uint64_t fraction : fractions) {
            for (uint64_t sign : { uint64_t(0), uint64_t(1) << 63 }) {
                const std::string mismatch = Mismatch(FromBits(sign | exponent << 52 | fraction));
                QVERIFY2(mismatch.empty(), mismatch.c_str());
            }
        }
    }
}

void TestShortestDigits::randomBits()
{
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 2000000; ++i) {
        const double v = FromBits(random());
        if (!std::isfinite(v))
            continue;
        const std::string mismatch = Mismatch(v);
        QVERIFY2(mismatch.empty(), mismatch.c_str());
    }
}

// What point files hold: |x| < 1e6 written with 3 to 15 decimals, and results of transforms.
void TestShortestDigits::figureLikeValues()
{
    std::mt19937_64 random(42);
    double scale[16] = { 1 };
    for (int d = 1; d < 16; ++d)
        scale[d] = scale[d - 1] * 10;
    for (int i = 0; i < 1000000; ++i) {
        const int decimals = 3 + int(random() % 13);
        const uint64_t range = decimals <= 12 ? uint64_t(1e6 * scale[decimals]) : uint64_t(1) << 63;
        double v = double(random() % range) / scale[decimals];
        if (random() & 1)
            v = -v;
        std::string mismatch = Mismatch(v);
        QVERIFY2(mismatch.empty(), mismatch.c_str());
        mismatch = Mismatch(std::cos(v) * v);
        QVERIFY2(mismatch.empty(), mismatch.c_str());
    }
}

// deepInside lets the writer skip reading the text back; it must never be set where the
// reader would go to a neighbour, and be clear rarely enough to be worth having.
void TestShortestDigits::deepInsideReadsBack()
{
    // Shortest texts the reader takes to a neighbour.
    for (double v : { -0x1.ee78ba446d825p+9, 0x1.ecdfa831b70f5p+8, -0x1.7d266c59d604dp-8,
             -0x1.6e871124a6f67p-23, 0x1.890327462a9d9p+772, -0x1.9f9256f5d5ccdp-205 }) {
        char buf[kShortestChars];
        bool deepInside = true;
        const std::string text(buf, ShortestChars(buf, v, deepInside));
        QVERIFY2(!ReadsBack(text, v), text.c_str());
        QVERIFY2(!deepInside, text.c_str());
    }

    std::mt19937_64 random(7);
    int notDeep = 0;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        uint64_t bits = random() | 1; // the odd ones are the ones at risk
        if (i % 2 == 0) {
            const double figure = double(int64_t(random() % 2000000000) - 1000000000) / 1000;
            bits = std::bit_cast<uint64_t>(figure) | 1;
        }
        const double v = FromBits(bits);
        if (!std::isfinite(v))
            continue;
        char buf[kShortestChars];
        bool deepInside = false;
        const std::string text(buf, ShortestChars(buf, v, deepInside));
        if (!deepInside) {
            ++notDeep;
            continue;
        }
        char hex[40];
        std::snprintf(hex, sizeof hex, "%a", v);
        QVERIFY2(ReadsBack(text, v), (std::string(hex) + " \"" + text + "\"").c_str());
    }
    QVERIFY2(notDeep < count / 20, std::to_string(notDeep).c_str());
}

QTEST_APPLESS_MAIN(TestShortestDigits)
#include "tst_shortest_digits.moc"
