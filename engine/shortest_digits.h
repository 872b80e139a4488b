#pragma once

// The shortest decimal that reads back to a double, found with 128-bit scaled powers of ten
// (the Schubfach way): std::to_chars gives the same text at nearly twice the cost, and saving a
// figure formats two numbers a point.

// The longest text: "-1.7976931348623157e+308".
constexpr int kShortestChars = 24;

// Writes value exactly as std::to_chars(out, end, value) does (the shorter of fixed and
// scientific notation, fixed on a tie) and returns the end of the text. Uses the
// kShortestChars bytes at out, past the end of the text as well.
char *ShortestChars(char *out, double value);

// As above; deepInside tells that the text is so far inside value's rounding interval that a
// reader rounding it first to extended precision (64 bits) and then to a double still gets
// value. Not so for non-finite values.
char *ShortestChars(char *out, double value, bool &deepInside);
