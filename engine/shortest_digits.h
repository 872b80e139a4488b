#pragma once

#include <cstdint>

// The shortest decimal that reads back to a double, found with 128-bit scaled powers of ten
// (the Schubfach way): std::to_chars gives the same text but costs several times as much, and
// saving a figure formats two numbers a point.

// value = digits * 10^exponent, digits without trailing zeros.
struct TDecimal
{
    uint64_t digits;
    int exponent;
};

// The shortest digits in the rounding interval of a positive finite double, given by its bits;
// among equally short ones the closest to it, the even one on a tie.
TDecimal ShortestDecimal(uint64_t bits);

// Writes value exactly as std::to_chars(out, end, value) does (the shorter of fixed and
// scientific notation, fixed on a tie) and returns the end: at most 24 characters.
char *ShortestChars(char *out, double value);
