#pragma once

#include "graph_processor.h"
#include "load_outcome.h"

#include <cstdint>
#include <string_view>

// The point file: a header line holding the count N, then N lines "X;Y". Lines end at LF, and
// every CR byte in the file is dropped, wherever it stands.
//
// ParseCount and ParsePoint are the definitions of the two kinds of line. The load
// (TCustomGraphProgesor::LoadFromFile, point_file.cpp) reads the lines straight from the mapped
// file with a faster reader of its own (point_reader.h, point_read_threads.h), which is tested
// against these two: for every line the same count or point, or a failure where they throw;
// its one rule of its own is that a number text over kMaxNumberText (1 MiB) stops the load.

// The header line: the text after its first "=" (the whole line without one) as a signed
// 32-bit integer: [spaces][+|-]digits, or [spaces]($|x|X|0x|0X)hexdigits read as an unsigned
// 32-bit pattern; nothing may follow the digits. Throws EIntConvertError.
int32_t ParseCount(std::string_view line);

// A point line: X is the text before its first ";", Y the rest; each through FieldToFloat
// (NormalizeDecimal, then the float conversion). Throws EFloatConvertError or EOverflow.
TRealPoint ParsePoint(std::string_view line);
TRealPoint ParsePoint(std::string_view line, char d);

// The outcome of an open that failed with errno error.
TLoadKind OpenFailureKind(int error);
