#include "number_text.h"

#include "errors.h"
#include "number_text_internal.h"
#include "shortest_digits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

using number_text_internal::IsDigit;

std::string FloatToStr(double value)
{
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(double value, char d)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // "d.dddddddddddddde[+-]xx[x]": 15 significant digits, correctly rounded.
    char sci[32];
    const char *sciEnd
        = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14)
              .ptr;
    char digits[15];
    digits[0] = sci[0];
    for (int i = 0; i < 14; ++i)
        digits[i + 1] = sci[i + 2];
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    // sci[16] is 'e', sci[17] the exponent's sign, which from_chars would not take as '+'.
    int exponent = 0;
    std::from_chars(sci + 18, sciEnd, exponent);
    if (sci[17] == '-')
        exponent = -exponent;

    char buf[40];
    char *out = buf;
    if (value < 0)
        *out++ = '-';
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i)
                *out++ = i < count ? digits[i] : '0';
            if (count > exponent + 1) {
                *out++ = d;
                for (int i = exponent + 1; i < count; ++i)
                    *out++ = digits[i];
            }
        } else {
            *out++ = '0';
            *out++ = d;
            for (int i = -1; i > exponent; --i)
                *out++ = '0';
            for (int i = 0; i < count; ++i)
                *out++ = digits[i];
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = d;
            for (int i = 1; i < count; ++i)
                *out++ = digits[i];
        }
        *out++ = 'E';
        out = std::to_chars(out, buf + sizeof buf, exponent).ptr;
    }
    return std::string(buf, out);
}

namespace {

// The reader rounds twice, to extended precision and then to a double, and the first rounding
// can land exactly on the halfway point between two doubles, which the second resolves to the
// even one. So a text that rounds correctly to value reads back wrongly only when value is the
// odd one of the two: an even value keeps every text that rounds to it.
bool MayDoubleRound(double value)
{
    return (std::bit_cast<uint64_t>(value) & 1) != 0;
}

bool ReadsBack(const char *begin, const char *end, double value)
{
    try {
        const double back = StrToFloat(std::string_view(begin, end - begin), '.');
        return std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value);
    } catch (const EEngineError &) {
        return false; // DBL_MAX's text may round up past the overflow threshold
    }
}

int SignificantDigits(const char *begin, const char *end)
{
    int count = 0;
    bool seen = false;
    for (const char *p = begin; p != end && *p != 'e'; ++p) {
        seen = seen || (*p >= '1' && *p <= '9');
        count += seen && IsDigit(*p);
    }
    return count;
}

} // namespace

char *FloatToExactChars(char *out, double value)
{
    char *const limit = out + kExactFloatChars;
    bool deepInside;
    char *end = ShortestChars(out, value, deepInside);
    if (deepInside || !MayDoubleRound(value) || ReadsBack(out, end, value))
        return end;
    // 17 correctly rounded digits lie within 0.9 of half a double's spacing from value, far
    // more than half an extended spacing (2^-11 of it) inside its rounding interval, so the
    // loop ends there at the latest. value is odd, never a power of two, so its interval is
    // symmetric and, at each length, the closest text is the one to try.
    for (int digits = SignificantDigits(out, end) + 1; digits < 17; ++digits) {
        end = std::to_chars(out, limit, value, std::chars_format::general, digits).ptr;
        if (ReadsBack(out, end, value))
            return end;
    }
    return std::to_chars(out, limit, value, std::chars_format::general, 17).ptr;
}

std::string FloatToShortestText(double value, char d)
{
    value = value == 0 ? 0.0 : value;
    // Plain digits where the general format has them (no one reads 1e+06 off an axis), the
    // shortest that read back either way.
    char text[400];
    const double magnitude = std::fabs(value);
    char *const end = magnitude >= 1e-4 && magnitude < 1e15
        ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr
        : FloatToExactChars(text, value);
    std::string shown(text, end);
    std::replace(shown.begin(), shown.end(), '.', d);
    return shown;
}
