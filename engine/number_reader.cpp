#include "number_text.h"

#include "errors.h"
#include "number_text_internal.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <string_view>

using number_text_internal::IsDigit;

namespace {

// 10^0 .. 10^27 are exact in the 64-bit mantissa of long double (5^27 < 2^64), so one
// multiply or divide by them is a correctly rounded conversion.
constexpr int kMaxExactPow = 27;
constexpr long double kPow10[kMaxExactPow + 1] = {
    1e0L,
    1e1L,
    1e2L,
    1e3L,
    1e4L,
    1e5L,
    1e6L,
    1e7L,
    1e8L,
    1e9L,
    1e10L,
    1e11L,
    1e12L,
    1e13L,
    1e14L,
    1e15L,
    1e16L,
    1e17L,
    1e18L,
    1e19L,
    1e20L,
    1e21L,
    1e22L,
    1e23L,
    1e24L,
    1e25L,
    1e26L,
    1e27L,
};

static_assert(19 <= kMaxExactPow, "the fast path's fraction must stay within the table");

// Any significant digit past this many cannot move an extended-precision rounding boundary
// (an exact halfway point needs fewer than 11600), so the rest is summarised by one sticky
// digit and the canonical text stays bounded however long the input is.
constexpr std::ptrdiff_t kMaxDigits = 12000;

// Magnitudes at or above DBL_MAX + half an ulp round to infinity when stored as a double (the
// tie goes to the even neighbour, 2^1024). Compared in long double so that no overflowing
// conversion is ever executed.
constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
static_assert(kDoubleOverflow == 0x1.fffffffffffffp1023L + 0x1p970L, "DBL_MAX + half an ulp");

// The exponent's digits are read only while the exponent so far is below this.
constexpr int kExponentStop = 500;

// The parsed shape of a well-formed text. Digits are referred to, not copied.
struct Parsed
{
    bool negative = false;
    const char *intBegin = nullptr;
    const char *intEnd = nullptr;
    const char *fracBegin = nullptr;
    const char *fracEnd = nullptr;
    int exponent = 0;
    // Fast-path summary: the significant digits as an integer while they fit.
    uint64_t mantissa = 0;
    int significant = 0; // digits after the first non-zero, capped at 20
};

// Checks the grammar and gathers the fast-path summary in one pass. False for text outside it.
bool Parse(std::string_view text, char d, Parsed &out)
{
    const char *p = text.data();
    const char *const end = p + text.size();

    while (p != end && *p == ' ')
        ++p;
    if (p != end && (*p == '+' || *p == '-')) {
        out.negative = *p == '-';
        ++p;
    }

    uint64_t m = 0;
    int sig = 0;
    auto digits = [&](const char *&q) {
        for (; q != end && IsDigit(*q); ++q) {
            const unsigned v = static_cast<unsigned>(*q - '0');
            if (sig == 0 && v == 0)
                continue;
            if (sig < 19)
                m = m * 10 + v;
            if (sig < 20)
                ++sig;
        }
    };

    out.intBegin = p;
    digits(p);
    out.intEnd = p;
    out.fracBegin = out.fracEnd = p;
    bool separator = false;
    if (p != end && *p == d) {
        separator = true;
        ++p;
        out.fracBegin = p;
        digits(p);
        out.fracEnd = p;
    }
    if (!separator && out.intBegin == out.intEnd)
        return false;

    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool expNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        int e = 0;
        while (p != end && IsDigit(*p) && e < kExponentStop) {
            e = e * 10 + (*p - '0');
            ++p;
        }
        if (p != end && IsDigit(*p))
            return false;
        out.exponent = expNegative ? -e : e;
    }

    while (p != end && *p == ' ')
        ++p;
    if (p != end)
        return false;

    out.mantissa = m;
    out.significant = sig;
    return true;
}

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    if (loc == locale_t(nullptr))
        throw std::bad_alloc();
    return loc;
}

double Store(long double value)
{
    if (std::fabs(value) >= kDoubleOverflow)
        throw EOverflow();
    return static_cast<double>(value);
}

// The exact routine for any well-formed text: a bounded canonical C-locale text read by the
// C library, which rounds correctly to extended precision.
double ConvertFull(const Parsed &in)
{
    const double zero = in.negative ? -0.0 : 0.0;

    // "0." then at most kMaxDigits digits, a sticky digit, "e" and a short exponent.
    char buf[kMaxDigits + 40];
    char *out = buf;
    *out++ = '0';
    *out++ = '.';
    char *const digitsEnd = out + kMaxDigits;
    bool seen = false;
    bool sticky = false;
    // The value is 0.D x 10^point, D the significant digits.
    int64_t point = 0;
    auto take = [&](const char *q) {
        if (out != digitsEnd) {
            *out++ = *q;
            return true;
        }
        sticky = *q != '0';
        return !sticky; // once a dropped digit is non-zero the rest cannot matter
    };
    for (const char *q = in.intBegin; q != in.intEnd; ++q) {
        if (!seen) {
            if (*q == '0')
                continue;
            seen = true;
            point = in.intEnd - q;
        }
        if (!take(q))
            break;
    }
    for (const char *q = in.fracBegin; q != in.fracEnd && !sticky; ++q) {
        if (!seen) {
            if (*q == '0')
                continue;
            seen = true;
            point = -(q - in.fracBegin);
        }
        if (!take(q))
            break;
    }
    if (!seen)
        return zero;

    point += in.exponent;
    // 0.D x 10^point lies in [10^(point-1), 10^point): decide the far ends without the library.
    if (point - 1 > 308)
        throw EOverflow();
    if (point < -400)
        return zero;

    if (sticky)
        *out++ = '1';
    *out++ = 'e';
    out = std::to_chars(out, buf + sizeof buf - 1, point).ptr;
    *out = '\0';

    const long double value = strtold_l(buf, nullptr, CLocale());
    const double stored = Store(value);
    return in.negative ? -stored : stored;
}

// 10^0 .. 10^8, for appending a run of up to 8 digits to the mantissa.
constexpr uint64_t kPow10Int[9] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000 };

// The 8 bytes at p as one word, first byte lowest.
inline uint64_t Load8(const char *p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// How many of the word's bytes, from the first, are digits (0..8). A byte from 0xFA up carries
// into the next one, but it is no digit itself and only the bytes before it count.
inline int LeadingDigits(uint64_t word)
{
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
    constexpr uint64_t kZeros = 0x3030303030303030;
    const uint64_t other
        = ((word & kHigh) ^ kZeros) | (((word + 0x0606060606060606) & kHigh) ^ kZeros);
    return other ? std::countr_zero(other) / 8 : 8;
}

// The value of 8 digit values (0..9) a byte, the first the most significant: pairs, then
// fours, then all eight, three multiplies instead of eight dependent ones.
inline uint64_t EightDigits(uint64_t word)
{
    word = word * 10 + (word >> 8);
    return (((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)))
               + (((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))))
        >> 32;
}

// Appends the digits at p, up to end, to m a word at a time where 8 bytes remain before end,
// and byte by byte for the rest. m wraps past 19 digits, as the caller then rejects the text.
inline const char *Digits(const char *p, const char *const end, uint64_t &m)
{
    while (end - p >= 8) {
        const uint64_t word = Load8(p);
        const int n = LeadingDigits(word);
        if (n == 0)
            return p;
        // The bytes past the run, and what their subtraction borrows, are shifted out; the
        // zero bytes shifted in are leading zeros.
        const uint64_t values = (word - 0x3030303030303030) << (64 - 8 * n);
        m = m * kPow10Int[n] + EightDigits(values);
        p += n;
        if (n < 8)
            return p;
    }
    while (p != end && IsDigit(*p))
        m = m * 10 + static_cast<unsigned>(*p++ - '0');
    return p;
}

// 10^0 .. 10^16, exact in a double and, times 2^10, in a 64-bit integer.
constexpr int kMaxCheckedPow = 16;
constexpr double kPow10Double[kMaxCheckedPow + 1] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16 };
constexpr uint64_t kPow10Checked[kMaxCheckedPow + 1] = { 1, 10, 100, 1000, 10000, 100000, 1000000,
    10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000,
    100000000000000, 1000000000000000, 10000000000000000 };

// m / 10^k rounded to extended precision and then to a double, as the general routine rounds
// it. Where it provably gives the same, one double division: it rounds the quotient q once,
// correctly, to r = R 2^e, and the two roundings differ from that only when the extended one
// lands on the midpoint between two doubles, which needs |q - r| within an extended half-ulp
// (2^-12 of r's ulp) of r's half-ulp. |q - r| 10^k 2^-e = |m 2^-e - R 10^k| is at most 10^k / 2,
// so it is exact in 64-bit wrapping arithmetic; r is kept when it is below (1/2 - 2^-10) 10^k,
// about 511 quotients in 512. Near the midpoint, or where r is a power of two and the gaps
// either side differ, the long double division decides.
inline double DivideByPow10(uint64_t m, std::ptrdiff_t k)
{
    if (m - 1 < (uint64_t(1) << 53) - 1 && k <= kMaxCheckedPow) {
        const double r = static_cast<double>(static_cast<int64_t>(m)) / kPow10Double[k];
        const uint64_t bits = std::bit_cast<uint64_t>(r);
        const uint64_t fraction = bits & 0x000FFFFFFFFFFFFF;
        // r is at least 10^-16 and below 2^53: normal, and 0 <= -e <= 105.
        const int shift = 1075 - static_cast<int>(bits >> 52);
        const uint64_t scaled = shift < 64 ? m << shift : 0;
        const uint64_t apart = scaled - (fraction | (uint64_t(1) << 52)) * kPow10Checked[k];
        const uint64_t distance = static_cast<int64_t>(apart) < 0 ? 0 - apart : apart;
        if (fraction != 0 && distance * 1024 < kPow10Checked[k] * 511)
            return r;
    }
    return static_cast<double>(static_cast<long double>(m) / kPow10[k]);
}

} // namespace

// The common shape only, with no bookkeeping beyond the digits.
const char *ReadPlainNumber(const char *p, const char *const end, char d, double &result)
{
    if (p == end)
        return nullptr;
    const bool negative = *p == '-';
    p += negative | (*p == '+');

    const char *const intBegin = p;
    uint64_t m = 0;
    p = Digits(p, end, m);
    const char *fracBegin = p;
    bool separator = false;
    if (p != end && *p == d) {
        separator = true;
        fracBegin = ++p;
        p = Digits(p, end, m);
    }
    // Leading zeros count here too; such texts are rare and the general path takes them.
    // With at most 19 digits the fraction is short enough for an exact power of ten.
    const std::ptrdiff_t digits = (p - intBegin) - separator;
    const std::ptrdiff_t fraction = p - fracBegin;
    if (digits > 19 || (digits == 0 && !separator))
        return nullptr;

    const double stored = DivideByPow10(m, fraction);
    result = negative ? -stored : stored;
    return p;
}

namespace {

// False sends the text to the general parse, which decides.
bool ConvertFast(std::string_view text, char d, double &result)
{
    // An empty view may have no data at all, so a null stop must not pass for its end.
    const char *const end = text.data() + text.size();
    const char *const stop = ReadPlainNumber(text.data(), end, d, result);
    return stop && stop == end;
}

double Convert(std::string_view text, char d, bool allowFast)
{
    double result;
    if (allowFast && ConvertFast(text, d, result))
        return result;

    Parsed parsed;
    if (!Parse(text, d, parsed))
        throw EFloatConvertError(text);

    if (allowFast && parsed.significant <= 19) {
        const int64_t e = int64_t(parsed.exponent) - (parsed.fracEnd - parsed.fracBegin);
        if (e >= -kMaxExactPow && e <= kMaxExactPow) {
            long double v = static_cast<long double>(parsed.mantissa);
            v = e >= 0 ? v * kPow10[e] : v / kPow10[-e];
            const double stored = static_cast<double>(v);
            return parsed.negative ? -stored : stored;
        }
    }
    return ConvertFull(parsed);
}

} // namespace

namespace number_text_internal {

double StrToFloatFull(std::string_view text, char d)
{
    return Convert(text, d, false);
}

} // namespace number_text_internal

char DecimalSeparator()
{
    const lconv *conv = std::localeconv();
    if (conv && conv->decimal_point && conv->decimal_point[0] == ','
        && conv->decimal_point[1] == '\0')
        return ',';
    return '.';
}

std::string NormalizeDecimal(std::string_view text)
{
    return NormalizeDecimal(text, DecimalSeparator());
}

std::string NormalizeDecimal(std::string_view text, char d)
{
    const char other = OtherSeparator(d);
    std::string result(text);
    for (char &c : result) {
        if (c == other)
            c = d;
    }
    return result;
}

double FieldToFloat(std::string_view text)
{
    return FieldToFloat(text, DecimalSeparator());
}

double FieldToFloat(std::string_view text, char d)
{
    if (text.find(OtherSeparator(d)) == std::string_view::npos)
        return StrToFloat(text, d);
    return StrToFloat(NormalizeDecimal(text, d), d);
}

double StrToFloat(std::string_view text)
{
    return StrToFloat(text, DecimalSeparator());
}

double StrToFloat(std::string_view text, char d)
{
    return Convert(text, d, true);
}
