#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Plain references for the number texts, written from the file format's and the float
// conversion's rules without the engine's code, so that the fuzz targets (and the number
// reader's tests) can compare the two.

enum class TRefOutcome { Value, Invalid, Overflow };

struct TRefFloat
{
    TRefOutcome Outcome = TRefOutcome::Invalid;
    double Value = 0;
};

// The float conversion with decimal separator d: the grammar is checked by a small recogniser,
// and a text it accepts is rewritten as a C-locale number for strtold, whose extended-precision
// result is rounded to a double.
TRefFloat RefStrToFloat(std::string_view text, char d);

// The plain number at the start of text: [+|-]digits[d digits] with at most 19 digits, leading
// zeros included, and a digit or d at least; its length and RefStrToFloat's value of it. Nothing
// when the text does not start with one.
struct TRefPlain
{
    std::size_t Length = 0;
    double Value = 0;
};
std::optional<TRefPlain> RefPlainNumber(std::string_view text, char d);

// The other separator replaced by d.
std::string RefNormalize(std::string_view text, char d);

// The point file's header: the text after the first "=" (or the whole line) as decimal with
// an optional sign, or as hexadecimal after $, x, X, 0x or 0X read as an unsigned 32-bit
// pattern. Nothing when it is not an integer.
std::optional<int32_t> RefCount(std::string_view line);
std::string_view RefCountText(std::string_view line);
