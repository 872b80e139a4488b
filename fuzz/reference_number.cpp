/*
 * Computes reference values for the number texts by a direct left-to-right scan of a string view.
 * Float texts go through one recogniser that rewrites what it accepts with a point for strtold;
 * the plain-number reader only measures its prefix and hands that to the same recogniser, so the
 * two cannot disagree about a value. The count header is read apart, in integers. The only shared
 * state is a C numeric locale made at first use.
 */
#include "reference_number.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    const std::string_view digits = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.find(lower);
    return at == std::string_view::npos || c == '\0' ? -1 : static_cast<int>(at);
}

// Made on the first call and kept for the life of the process, so that strtold_l reads a point
// whatever locale the program has set.
locale_t CNumeric()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

// With d a comma, " -,5E2 " becomes "-0.5e2" and gives -50. Spaces are accepted at both ends only,
// and a missing whole or fraction part is written as 0.
TRefFloat RefStrToFloat(std::string_view text, char d)
{
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto run = [&](auto accept) {
        const std::size_t from = i;
        while (i < text.size() && accept(text[i]))
            ++i;
        return text.substr(from, i - from);
    };

    run([](char c) { return c == ' '; });
    std::string canonical;
    if (at(i) == '+' || at(i) == '-')
        canonical += text[i++];
    const std::string_view whole = run(Digit);
    std::string_view fraction;
    const bool separator = i < text.size() && text[i] == d;
    if (separator) {
        ++i;
        fraction = run(Digit);
    }
    // A separator alone is enough: it is read as 0.0.
    if (whole.empty() && !separator)
        return {};
    canonical += whole.empty() ? std::string_view("0") : whole;
    canonical += '.';
    canonical += fraction.empty() ? std::string_view("0") : fraction;

    if (at(i) == 'E' || at(i) == 'e') {
        ++i;
        std::string sign;
        if (at(i) == '+' || at(i) == '-')
            sign = text[i++];
        long exponent = 0;
        // Stops once the exponent reaches 500, so it stays below 5000 and cannot overflow; a digit
        // still left then makes the text invalid. An E with no digits counts as exponent 0.
        while (i < text.size() && Digit(text[i]) && exponent < 500)
            exponent = exponent * 10 + (text[i++] - '0');
        if (i < text.size() && Digit(text[i]))
            return {};
        canonical += 'e' + sign + std::to_string(exponent);
    }
    run([](char c) { return c == ' '; });
    if (i != text.size())
        return {};

    const long double wide = strtold_l(canonical.c_str(), nullptr, CNumeric());
    const double stored = static_cast<double>(wide);
    // 1e400 may fit the extended type but becomes infinite as a double, so the test comes after
    // the narrowing.
    if (std::isinf(stored))
        return { TRefOutcome::Overflow, 0 };
    return { TRefOutcome::Value, stored };
}

std::optional<TRefPlain> RefPlainNumber(std::string_view text, char d)
{
    std::size_t i = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    for (; i < text.size() && Digit(text[i]); ++i)
        ++digits;
    const bool separator = i < text.size() && text[i] == d;
    if (separator)
        for (++i; i < text.size() && Digit(text[i]); ++i)
            ++digits;
    if (digits > 19 || (digits == 0 && !separator))
        return std::nullopt;
    // With d a point, "12.5e3" gives length 4 and value 12.5: the exponent is left to the caller.
    return TRefPlain { i, RefStrToFloat(text.substr(0, i), d).Value };
}

std::string RefNormalize(std::string_view text, char d)
{
    const char other = d == ',' ? '.' : ',';
    std::string out;
    for (const char c : text)
        out += c == other ? d : c;
    return out;
}

std::string_view RefCountText(std::string_view line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

std::optional<int32_t> RefCount(std::string_view line)
{
    std::string_view t = RefCountText(line);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);

    std::size_t prefix = 0;
    if (t.starts_with('$') || t.starts_with('x') || t.starts_with('X'))
        prefix = 1;
    else if (t.starts_with("0x") || t.starts_with("0X"))
        prefix = 2;
    if (prefix > 0) {
        t.remove_prefix(prefix);
        if (t.empty())
            return std::nullopt;
        uint64_t value = 0;
        for (const char c : t) {
            const int v = HexValue(c);
            if (v < 0)
                return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(v);
            // Checked after each digit, so value * 16 + 15 cannot leave 64 bits. $FFFFFFFF passes
            // and comes out as -1.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    bool negative = false;
    if (t.starts_with('+') || t.starts_with('-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : t) {
        if (!Digit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Lets 2147483648 through for the sake of -2147483648; the range check after the sign
        // refuses it when positive.
        if (value > int64_t(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}
