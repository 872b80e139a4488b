// The number reader (number_reader.cpp): the decimal separator, the float conversion and its
// fast paths against the C library and the fuzz targets' reference, and the separators'
// normalisation.
#include "../test_support.h"
#include "errors.h"
#include "number_text.h"
#include "number_text_internal.h"
#include "number_text_support.h"
#include "reference_number.h"

#include <QTest>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Outcome { Value, Invalid, Overflow };

struct Reading
{
    Outcome outcome = Outcome::Value;
    double value = 0;
    std::string message;
};

Reading Read(Path path, std::string_view text)
{
    try {
        switch (path) {
        case Path::Dot:
            return { Outcome::Value, StrToFloat(text, '.'), {} };
        case Path::Comma:
            return { Outcome::Value, StrToFloat(text, ','), {} };
        case Path::LocaleC:
        case Path::LocaleRu:
            return { Outcome::Value, StrToFloat(text), {} };
        case Path::Full:
            return { Outcome::Value, number_text_internal::StrToFloatFull(text, '.'), {} };
        }
    } catch (const EFloatConvertError &e) {
        return { Outcome::Invalid, 0, e.what() };
    } catch (const EOverflow &e) {
        return { Outcome::Overflow, 0, e.what() };
    }
    return {};
}

std::string Show(double v)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Show(const Reading &r)
{
    switch (r.outcome) {
    case Outcome::Value:
        return Show(r.value);
    case Outcome::Invalid:
        return "invalid: " + r.message;
    case Outcome::Overflow:
        return "overflow: " + r.message;
    }
    return {};
}

// The oracle: the C library's own extended-precision reader in the C locale, then the store
// to a double; an overflow is what that store makes infinite (from DBL_MAX plus half an ulp
// up), decided the way the fuzz oracle decides it.
Reading Expected(const std::string &text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const long double v = strtold_l(text.c_str(), nullptr, c);
    const double stored = static_cast<double>(v);
    if (std::isinf(stored))
        return { Outcome::Overflow, 0, "Floating point overflow" };
    return { Outcome::Value, stored, {} };
}

bool Agree(const Reading &a, const Reading &b)
{
    return a.outcome == b.outcome && (a.outcome != Outcome::Value || SameBits(a.value, b.value));
}

std::string Repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// 1 + 2^-53 + 2^-64: exactly halfway between two extended values, the lower of which is itself
// halfway between the doubles 1 and 1 + 2^-52. Extended rounding picks that lower one, so the
// double is 1; the least excess above the text must tip both roundings up.
const std::string kExtendedTie
    = "1.0000000000000001110765125711399292640635394491255283355712890625";

// Exact decimal texts about the overflow edge, DBL_MAX + half an ulp = (2^54 - 1) 2^970, where
// the extended values step by 2^960; computed with Python's integers.
// The edge itself, which the store to a double rounds to 2^1024 (the tie goes to even).
const std::string kHalfUlpPastMax
    = "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
      "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
      "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
      "559699508093042880177904174497792";
// The extended value just below the edge, 2^960 less: stored as DBL_MAX.
const std::string kExtendedBelowEdge
    = "17976931348623158078398365739390341599958075032216263862529755212284996076589684448943606928"
      "68207809938646713508108776517212506316205317344471983188063027266353309147043957302567425771"
      "45861238501893686074780016207218567366143624535946175237011080417773327804828896545091514972"
      "756595230545961051587912260386816";
// Halfway between the two, 2^959 below the edge: extended rounding ties to the edge (even).
const std::string kHalfwayBelowEdge
    = "17976931348623158078885631439960341553975744151610023278073566555164746452933079771804254363"
      "22039940450974788837518827813339030897362360685389279037389042736586199083525520569665082159"
      "95839475016829080902525043031394967162883233725383018035973777855246200986636631027897928842"
      "158147369319501965882908217442304";
// One less than the halfway point: extended rounding goes down, to the value below the edge.
const std::string kJustBelowHalfway
    = "17976931348623158078885631439960341553975744151610023278073566555164746452933079771804254363"
      "22039940450974788837518827813339030897362360685389279037389042736586199083525520569665082159"
      "95839475016829080902525043031394967162883233725383018035973777855246200986636631027897928842"
      "158147369319501965882908217442303";

// An integer text as d.ddd...E(digits - 1), the same exact value written with a separator.
std::string Scientific(const std::string &digits)
{
    return digits.substr(0, 1) + "." + digits.substr(1) + "E" + std::to_string(digits.size() - 1);
}

// A random text near the plain shape: signs, leading zeros, 0-19 digits a side (now and then
// more), both separators, spaces, CR, ';', LF and junk bytes, any of them anywhere.
std::string NearPlainText(std::mt19937_64 &rng)
{
    auto below = [&](unsigned n) { return unsigned(rng() % n); };
    static const char kOdd[] = { ' ', '\r', ';', '\n', ',', '.', 'e', '-', '+', '/', ':', '\0',
        '\x7f', '\xfa', '\xff', '0', '9' };
    auto run = [&] {
        std::string s(below(8) == 0 ? 20 + below(30) : below(20), '0');
        const std::size_t zeros = below(4) == 0 ? below(unsigned(s.size()) + 1) : 0;
        for (std::size_t i = zeros; i < s.size(); ++i)
            s[i] = char('0' + below(10));
        return s;
    };
    std::string text;
    const unsigned sign = below(4);
    text += sign == 0 ? "-" : sign == 1 ? "+" : "";
    text += run();
    if (below(4) != 0)
        text += below(5) == 0 ? ',' : '.';
    if (below(4) != 0)
        text += run();
    for (unsigned n = below(3) == 0 ? 1 + below(3) : 0; n > 0; --n)
        text.insert(text.begin() + below(unsigned(text.size()) + 1), kOdd[below(sizeof kOdd)]);
    return text;
}

} // namespace

class TestNumberReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decimalSeparator();
    void strToFloat_data();
    void strToFloat();
    void normalizeDecimal_data();
    void normalizeDecimal();

    void readerMatchesCLibrary_data();
    void readerMatchesCLibrary();
    void roundTrip();
    void plainNumberMatchesDigitByDigit();
    void plainNumberNearMidpoints();
};

void TestNumberReader::initTestCase()
{
    QVERIFY(std::setlocale(LC_ALL, "C"));
}

void TestNumberReader::decimalSeparator()
{
    QCOMPARE(DecimalSeparator(), '.');
    {
        LocaleScope ru(LocaleOf(Path::LocaleRu));
        if (!ru.ok)
            QFAIL("ru_RU.UTF-8 is not available");
        QCOMPARE(DecimalSeparator(), ',');
    }
    QCOMPARE(DecimalSeparator(), '.');
}

void TestNumberReader::strToFloat_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<double>("value");

    struct Row
    {
        const char *name;
        std::string text;
        Outcome outcome;
        double value;
    };
    const Outcome V = Outcome::Value, I = Outcome::Invalid, O = Outcome::Overflow;
    const double denormMin = std::numeric_limits<double>::denorm_min();
    const std::vector<Row> rows = {
        { "zero", "0", V, 0.0 },
        { "negative zero", "-0", V, -0.0 },
        { "plus zero", "+0", V, 0.0 },
        { "integer", "1", V, 1.0 },
        { "negative", "-1", V, -1.0 },
        { "plus sign", "+1", V, 1.0 },
        { "leading zeros", "007", V, 7.0 },
        { "fraction", "123.456", V, 123.456 },
        { "typical x", "-123.456789", V, -123.456789 },
        { "typical y", "987.654321", V, 987.654321 },
        { "tenth", "0.1", V, 0.1 },
        { "no integer digits", ".5", V, 0.5 },
        { "no fraction digits", "5.", V, 5.0 },
        { "lone separator", ".", V, 0.0 },
        { "signed lone separator", "-.", V, -0.0 },
        { "plus lone separator", "+.", V, 0.0 },
        { "lone separator with exponent", ".E5", V, 0.0 },
        { "exponent", "1E5", V, 1e5 },
        { "small e", "1e5", V, 1e5 },
        { "exponent plus", "1e+5", V, 1e5 },
        { "exponent minus", "-2.5E-3", V, -2.5e-3 },
        { "separator then exponent", "5.E2", V, 500.0 },
        { "fraction then exponent", ".5E1", V, 5.0 },
        { "E without digits", "1E", V, 1.0 },
        { "E and plus without digits", "2.5E+", V, 2.5 },
        { "E and minus without digits", "1e-", V, 1.0 },
        { "leading spaces", "   12.5", V, 12.5 },
        { "trailing spaces", "12.5   ", V, 12.5 },
        { "spaces both sides", "  -12.5e1  ", V, -125.0 },
        { "19 digits", "1234567890.123456789", V, 1234567890.123456789 },
        { "20 digits", "12345678901234567890", V, 12345678901234567890.0 },
        { "2^53 + 1 ties to even", "9007199254740993", V, 9007199254740992.0 },
        { "above 0.3", "0.30000000000000004", V, 0.30000000000000004 },
        { "exact 10^27 scale", "1E27", V, 1e27 },
        { "beyond exact scale", "1E28", V, 1e28 },
        { "large", "1E308", V, 1e308 },
        { "small", "1E-308", V, 1e-308 },
        { "largest double", "1.7976931348623157E308", V, std::numeric_limits<double>::max() },
        { "rounds down to largest", "1.7976931348623158E308", V,
            std::numeric_limits<double>::max() },
        { "smallest normal", "2.2250738585072014E-308", V, std::numeric_limits<double>::min() },
        { "denormal", "1E-320", V, 1e-320 },
        { "smallest denormal", "4.9406564584124654E-324", V, denormMin },
        { "just above half the smallest denormal", "2.4703282292062328E-324", V, denormMin },
        { "below half the smallest denormal", "2E-324", V, 0.0 },
        { "underflow", "1E-400", V, 0.0 },
        { "negative underflow", "-1E-400", V, -0.0 },
        { "exponent 4999 below", "1E-4999", V, 0.0 },
        { "zero with exponent 4999", "0E4999", V, 0.0 },
        { "overflow", "1E400", O, 0 },
        { "negative overflow", "-1E400", O, 0 },
        { "just above the double range", "1.8E308", O, 0 },
        { "rounds up past largest", "1.7976931348623159E308", O, 0 },
        { "negative past largest", "-1.8E308", O, 0 },
        { "exponent 499", "1E499", O, 0 },
        { "exponent 4999", "1E4999", O, 0 },
        { "exponent 0500 read whole", "1E0500", O, 0 },
        { "exponent leading zeros", "1E00000000000000000499", O, 0 },
        // The overflow edge to the bit: the text at DBL_MAX + half an ulp overflows, the text
        // that is the next extended value below it does not.
        { "exactly DBL_MAX + half an ulp", kHalfUlpPastMax, O, 0 },
        { "exactly DBL_MAX + half an ulp, negative", "-" + kHalfUlpPastMax, O, 0 },
        { "exactly DBL_MAX + half an ulp, scientific", Scientific(kHalfUlpPastMax), O, 0 },
        { "the extended value below the edge", kExtendedBelowEdge, V,
            std::numeric_limits<double>::max() },
        { "the extended value below the edge, scientific", Scientific(kExtendedBelowEdge), V,
            std::numeric_limits<double>::max() },
        { "halfway below the edge rounds up to it", kHalfwayBelowEdge, O, 0 },
        { "just below halfway rounds down", kJustBelowHalfway, V,
            std::numeric_limits<double>::max() },
        { "just below halfway, negative", "-" + kJustBelowHalfway, V,
            -std::numeric_limits<double>::max() },
        { "exponent 5000", "1E5000", I, 0 },
        { "exponent -5000", "1E-5000", I, 0 },
        { "exponent 49999", "1E49999", I, 0 },
        { "empty", "", I, 0 },
        { "only spaces", "   ", I, 0 },
        { "lone plus", "+", I, 0 },
        { "lone minus", "-", I, 0 },
        { "lone exponent", "E5", I, 0 },
        { "lone small e", "e", I, 0 },
        { "sign then exponent", "+E5", I, 0 },
        { "space inside", "1 2", I, 0 },
        { "space after sign", "- 1", I, 0 },
        { "space before separator", "1 .5", I, 0 },
        { "space after separator", "1. 5", I, 0 },
        { "space before exponent", "1.5 e3", I, 0 },
        { "space inside exponent", "1.5e 3", I, 0 },
        { "leading tab", "\t1.5", I, 0 },
        { "trailing tab", "1.5\t", I, 0 },
        { "trailing newline", "1.5\n", I, 0 },
        { "no-break space",
            "\xc2\xa0"
            "1",
            I, 0 },
        { "embedded NUL", std::string("1.5\0", 4), I, 0 },
        { "other separator", "1,5", I, 0 },
        { "both separators", "1,000.5", I, 0 },
        { "two separators", "1.5.3", I, 0 },
        { "double separator", "1..5", I, 0 },
        { "separator in exponent", "1e5.5", I, 0 },
        { "hex", "0x1A", I, 0 },
        { "hex digits only", "0x10", I, 0 },
        { "inf", "inf", I, 0 },
        { "INF", "INF", I, 0 },
        { "infinity", "-infinity", I, 0 },
        { "nan", "nan", I, 0 },
        { "NAN", "NAN", I, 0 },
        { "double sign", "--1", I, 0 },
        { "mixed signs", "+-1", I, 0 },
        { "exponent double sign", "1e+-5", I, 0 },
        { "trailing sign", "1-", I, 0 },
        { "trailing letter", "1e5x", I, 0 },
        { "digit group", "1_000", I, 0 },
        { "arabic-indic digit", "\xd9\xa1", I, 0 },
        { "fullwidth digit", "\xef\xbc\x91", I, 0 },
        // Texts far longer than the kept digits: bounded work, the value still exact.
        { "huge integer", "1" + Repeat('0', 20000), O, 0 },
        { "tiny fraction", "0." + Repeat('0', 20000) + "1", V, 0.0 },
        { "long integer scaled down", "1" + Repeat('0', 400) + "E-400", V, 1.0 },
        { "leading fraction zeros scaled up", "0." + Repeat('0', 330) + "1E330", V, 0.1 },
        { "millions of digits", "0." + Repeat('3', 2'000'000), V, 1.0 / 3.0 },
        { "millions of zeros then a digit", "0.1" + Repeat('0', 1'000'000) + "7", V, 0.1 },
        // Extended precision first, then the double; and the sticky digit's part in that.
        { "extended tie rounds to even twice", kExtendedTie, V, 1.0 },
        { "just above the tie", kExtendedTie + Repeat('0', 100) + "1", V,
            std::nextafter(1.0, 2.0) },
        { "just above the tie past the kept digits", kExtendedTie + Repeat('0', 20000) + "1", V,
            std::nextafter(1.0, 2.0) },
        { "zeros past the kept digits", kExtendedTie + Repeat('0', 20000), V, 1.0 },
    };

    for (const PathInfo &p : kReadPaths) {
        for (const Row &r : rows) {
            const std::string text = UsesComma(p.path) ? SwapSeparators(r.text) : r.text;
            QTest::addRow("%s: %s", p.name, r.name)
                << int(p.path) << QByteArray(text.data(), qsizetype(text.size())) << int(r.outcome)
                << r.value;
        }
    }
}

void TestNumberReader::strToFloat()
{
    QFETCH(int, path);
    QFETCH(QByteArray, text);
    QFETCH(int, outcome);
    QFETCH(double, value);

    LocaleScope scope(LocaleOf(Path(path)));
    if (!scope.ok)
        QFAIL("ru_RU.UTF-8 is not available");

    const std::string_view view(text.constData(), std::size_t(text.size()));
    const Reading got = Read(Path(path), view);
    Reading want { Outcome(outcome), value, {} };
    if (want.outcome == Outcome::Invalid) {
        want.message = "'" + std::string(view) + "' is not a valid floating point value";
        // what() is a C string: a NUL in the text ends the message there.
        want.message.resize(std::strlen(want.message.c_str()));
    } else if (want.outcome == Outcome::Overflow)
        want.message = "Floating point overflow";

    const bool ok = Agree(got, want) && got.message == want.message;
    QVERIFY2(
        ok, ("got " + Show(got).substr(0, 200) + ", want " + Show(want).substr(0, 200)).c_str());
}

void TestNumberReader::normalizeDecimal_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    struct Row
    {
        const char *name;
        const char *text;
        const char *withDot; // the result when D is "."
        const char *withComma; // the result when D is ","
    };
    const Row rows[] = {
        { "empty", "", "", "" },
        { "dot", "1.5", "1.5", "1,5" },
        { "comma", "1,5", "1.5", "1,5" },
        { "both", "1.2,3", "1.2.3", "1,2,3" },
        { "runs", ",.,.", "....", ",,,," },
        { "no separator", "abc 12", "abc 12", "abc 12" },
        { "point line keeps its semicolon", "1,5;2.5", "1.5;2.5", "1,5;2,5" },
        { "multi-byte text untouched", "\xc3\xa9.\xc3\xa9", "\xc3\xa9.\xc3\xa9",
            "\xc3\xa9,\xc3\xa9" },
    };
    for (const PathInfo &p : kSeparatorPaths) {
        for (const Row &r : rows) {
            QTest::addRow("%s: %s", p.name, r.name)
                << int(p.path) << QByteArray(r.text)
                << QByteArray(UsesComma(p.path) ? r.withComma : r.withDot);
        }
    }
}

void TestNumberReader::normalizeDecimal()
{
    QFETCH(int, path);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    LocaleScope scope(LocaleOf(Path(path)));
    if (!scope.ok)
        QFAIL("ru_RU.UTF-8 is not available");

    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::string got
        = ForPath(Path(path), [&](auto... d) { return NormalizeDecimal(view, d...); });
    QCOMPARE(QByteArray::fromStdString(got), expected);
}

// Random texts of several shapes, each read by the fast path, by the full routine, and by the
// C library; all three must agree bit for bit, overflow included.
void TestNumberReader::readerMatchesCLibrary_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("up to 19 digits, no exponent") << 0;
    QTest::newRow("up to 19 digits with an exponent") << 1;
    QTest::newRow("20 to 60 digits, wide exponent") << 2;
    QTest::newRow("leading and trailing zeros") << 3;
}

void TestNumberReader::readerMatchesCLibrary()
{
    QFETCH(int, shape);

    std::mt19937_64 rng(20240611u + unsigned(shape));
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + below(10));
        return s;
    };

    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 10; ++i) {
        std::string text = below(2) ? "-" : "";
        int count = 0;
        int exponent = 0;
        bool withExponent = false;
        switch (shape) {
        case 0:
            count = 1 + below(19);
            break;
        case 1:
            count = 1 + below(19);
            exponent = below(81) - 40;
            withExponent = true;
            break;
        case 2:
            count = 20 + below(41);
            exponent = below(801) - 400;
            withExponent = true;
            break;
        default:
            count = 1 + below(25);
            exponent = below(61) - 30;
            withExponent = below(2) != 0;
            break;
        }
        std::string body = digits(count);
        if (shape == 3)
            body = Repeat('0', std::size_t(below(30))) + body + Repeat('0', std::size_t(below(30)));
        const std::size_t point = std::size_t(below(int(body.size()) + 1));
        if (point < body.size() || below(2))
            body.insert(point, ".");
        text += body;
        if (withExponent)
            text += "e" + std::to_string(exponent);

        const Reading want = Expected(text);
        const Reading fast = Read(Path::Dot, text);
        const Reading full = Read(Path::Full, text);
        if (!Agree(fast, want) || !Agree(full, want)) {
            ++mismatches;
            qWarning("%s: fast %s, full %s, C library %s", text.c_str(), Show(fast).c_str(),
                Show(full).c_str(), Show(want).c_str());
        }
    }
    QCOMPARE(mismatches, 0);
}

// Every finite double, formatted and read back, gives the double nearest its 15-digit text in
// the reader's sense (extended precision, then the double).
void TestNumberReader::roundTrip()
{
    std::mt19937_64 rng(7);
    int readMismatches = 0;
    int differsFromDirect = 0;
    for (int i = 0; i < 100000; ++i) {
        double x;
        if (!RoundTripValue(rng, i, x))
            continue;

        const std::string text = FloatToStr(x, '.');

        const Reading got = Read(Path::Dot, text);
        const Reading want = Expected(text);
        if (!Agree(got, want)) {
            if (++readMismatches <= 10)
                qWarning(
                    "%s: read %s, want %s", text.c_str(), Show(got).c_str(), Show(want).c_str());
            continue;
        }
        if (got.outcome != Outcome::Value)
            continue;

        // Rounding straight to the double may differ only where the extended value is exactly
        // halfway between two doubles.
        double direct = 0;
        std::from_chars(text.data(), text.data() + text.size(), direct);
        if (!SameBits(direct, got.value)) {
            ++differsFromDirect;
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
            const long double extended = strtold_l(text.c_str(), nullptr, c);
            const long double halfway = ((long double)direct + (long double)got.value) / 2;
            QVERIFY2(extended == halfway && std::nextafter(direct, got.value) == got.value,
                text.c_str());
        }
    }
    qInfo("%d of 100000 texts round differently straight to double than via extended",
        differsFromDirect);
    QCOMPARE(readMismatches, 0);
    QVERIFY(differsFromDirect < 100);
}

// The 8-at-a-time reader against the reference's digit-by-digit one (RefPlainNumber: where the
// plain number stops, and strtold's value of it) on many texts near the plain shape, each at the
// very end of a buffer of its own size (so a read past it is a sanitizer error) and again
// followed by more bytes it may look at; StrToFloat then against the full routine.
void TestNumberReader::plainNumberMatchesDigitByDigit()
{
    // An empty view without data: its end is null, as is the reader's "no number".
    QVERIFY_THROWS_EXCEPTION(EFloatConvertError, StrToFloat(std::string_view(), '.'));

    std::mt19937_64 rng(20261222u);
    int mismatches = 0;
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        const std::string text = NearPlainText(rng);
        const char d = i % 3 == 0 ? ',' : '.';
        const std::string padded = text + NearPlainText(rng) + "0123456789";
        const auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());

        for (const auto &[begin, size] :
            { std::pair<const char *, std::size_t>(exact.get(), text.size()),
                std::pair<const char *, std::size_t>(padded.data(), padded.size()) }) {
            const std::optional<TRefPlain> plain = RefPlainNumber({ begin, size }, d);
            const char *wantEnd = plain ? begin + plain->Length : nullptr;
            const double want = plain ? plain->Value : 0;
            double got = 0;
            const char *gotEnd = ReadPlainNumber(begin, begin + size, d, got);
            if (gotEnd != wantEnd || (wantEnd && !SameBits(got, want))) {
                ++mismatches;
                qWarning("\"%s\" (%zu bytes, d=%c): stops at %td, %s; want %td, %s", text.c_str(),
                    size, d, gotEnd ? gotEnd - begin : -1, Show(got).c_str(),
                    wantEnd ? wantEnd - begin : -1, Show(want).c_str());
            }
        }

        const std::string_view view(exact.get(), text.size());
        const Reading got = Read(d == ',' ? Path::Comma : Path::Dot, view);
        Reading want;
        try {
            want = { Outcome::Value, number_text_internal::StrToFloatFull(view, d), {} };
        } catch (const EFloatConvertError &e) {
            want = { Outcome::Invalid, 0, e.what() };
        } catch (const EOverflow &e) {
            want = { Outcome::Overflow, 0, e.what() };
        }
        if (!Agree(got, want) || got.message != want.message) {
            ++mismatches;
            qWarning("\"%s\": StrToFloat %s, full routine %s", text.c_str(), Show(got).c_str(),
                Show(want).c_str());
        }
    }
    QCOMPARE(mismatches, 0);
}

// Texts of up to 17 digits about the midpoints between doubles, where rounding to extended
// precision first can land on the midpoint and then go to the even double: the plain reader
// must give the two roundings' double even where one correct rounding would differ. Some of
// the texts must be such cases, or the test shows nothing.
void TestNumberReader::plainNumberNearMidpoints()
{
    std::mt19937_64 rng(53u);
    int mismatches = 0;
    int doubleRoundings = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        const double x = std::ldexp(double(rng() >> 11), -int(rng() % 60)); // 53 random bits
        const long double midpoint = x + (std::nextafter(x, 2 * x + 1) - x) / 2.0L;
        char text[64];
        const int fraction = int(rng() % 18);
        const int length = std::snprintf(text, sizeof text, "%.*Lf", fraction, midpoint);
        const std::optional<TRefPlain> plain
            = RefPlainNumber({ text, static_cast<std::size_t>(length) }, '.');
        if (!plain)
            continue; // over 19 digits
        const double want = plain->Value;
        double got = 0;
        const char *end = ReadPlainNumber(text, text + length, '.', got);
        double direct = 0;
        std::from_chars(text, text + length, direct);
        doubleRoundings += !SameBits(direct, want);
        if (end != text + length || !SameBits(got, want)) {
            ++mismatches;
            qWarning("%s: %s, want %s", text, Show(got).c_str(), Show(want).c_str());
        }
    }
    qInfo("%d texts round differently through extended precision", doubleRoundings);
    QCOMPARE(mismatches, 0);
    QVERIFY(doubleRoundings > 0);
}

QTEST_APPLESS_MAIN(TestNumberReader)
#include "tst_number_reader.moc"
