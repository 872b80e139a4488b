#pragma once

#include <string_view>

// Seams of the number reader for its tests only; the program calls number_text.h.
namespace number_text_internal {

// The float conversion with the fast exact path turned off: every well-formed text goes
// through the bounded canonical text and the C library's extended-precision reader.
double StrToFloatFull(std::string_view text, char d);

} // namespace number_text_internal
