#pragma once

#include "graph_processor.h"

#include <cstdint>
#include <string_view>

// The point file: a header line holding the count N, then N lines "X;Y".

// The header line: the text after its first "=" (the whole line without one) as a signed
// 32-bit integer: [spaces][+|-]digits, or [spaces]($|x|X|0x|0X)hexdigits read as an unsigned
// 32-bit pattern; nothing may follow the digits. Throws EIntConvertError.
int32_t ParseCount(std::string_view line);

// A point line: X is the text before its first ";", Y the rest; each through NormalizeDecimal
// and the float conversion. Throws EFloatConvertError or EOverflow.
TRealPoint ParsePoint(std::string_view line);
TRealPoint ParsePoint(std::string_view line, char d);
