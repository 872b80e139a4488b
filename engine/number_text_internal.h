#pragma once

#include <string_view>

// Shared by the number reader (number_reader.cpp) and the formatters (number_format.cpp), and
// seams of the reader for its tests; the program calls number_text.h.
namespace number_text_internal {

// An ASCII digit, whatever the locale.
constexpr bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// The float conversion with the fast exact path turned off: every well-formed text goes
// through the bounded canonical text and the C library's extended-precision reader.
double StrToFloatFull(std::string_view text, char d);

} // namespace number_text_internal
