#pragma once

#include <string>
#include <string_view>

// Number text, the one reader and the one formatter of the program. D is the decimal
// separator of the C library's numeric locale (localeconv()) at the moment of the call. The
// reader and the separators are number_reader.cpp's, the formatters number_format.cpp's.

// The decimal separator now in effect: "," or "." (a multi-byte separator counts as ".").
char DecimalSeparator();

// The separator that NormalizeDecimal replaces: "." when d is ",", "," otherwise.
constexpr char OtherSeparator(char d)
{
    return d == ',' ? '.' : ',';
}

// Replaces every occurrence of the other separator with D.
std::string NormalizeDecimal(std::string_view text);
std::string NormalizeDecimal(std::string_view text, char d);

// The float conversion: [spaces][+|-]digits[D[digits]][(E|e)[+|-][digits]][spaces], or the
// same with D and no digits before it, only the space character counting as a space. Either
// side of D may lack digits, and so may both: a lone D, signed or not, reads as 0 ("." and
// "+." as 0, "-." as -0, ".E5" as 0); without D there must be a digit. An exponent without
// digits counts as 0; one of 5000 or more is outside the grammar. The value is formed in
// extended precision (x86-64 long double) and rounded to a double when stored. Throws
// EFloatConvertError(text) for text outside the grammar and EOverflow for a well-formed number
// beyond the double range, from DBL_MAX + half an ulp up, where the store would give infinity.
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, char d);

// The common number alone, [-|+]digits[D digits] with at most 19 digits (leading zeros
// included), read from p up to the first byte that is not part of it, and never at or past end:
// stores StrToFloat's value of those bytes and returns where they stop. Returns nullptr, storing
// nothing, when the bytes there do not have that shape; StrToFloat then decides. Reads any byte
// in [p, end), so end must bound readable memory; a reader of many fields passes the end of
// them all, which lets the digits be taken 8 bytes at a time.
const char *ReadPlainNumber(const char *p, const char *end, char d, double &result);

// A field's text as a number: NormalizeDecimal, then StrToFloat, the way every field of a point
// file and of the window is read. Costs no string when the text holds no other separator.
// Throws as StrToFloat does, with the normalised text.
double FieldToFloat(std::string_view text);
double FieldToFloat(std::string_view text, char d);

// The general float format: 15 significant digits, trailing zeros and an unneeded separator
// dropped; fixed notation for rounded magnitudes in [1e-4, 1e15), otherwise d[D ddd]E[-]x.
std::string FloatToStr(double value);
std::string FloatToStr(double value, char d);

// The longest text FloatToExactChars writes: "-d.dddddddddddddddde-308".
constexpr int kExactFloatChars = 24;

// The shortest text that StrToFloat(text, '.') turns back into exactly value, -0 included
// ("-0"): the shortest digits that round to value, or, where reading them through extended
// precision would round them onto a halfway point and so to a neighbour, the fewest more
// digits that do not (17 always do). value must be finite. Writes at most kExactFloatChars
// characters at out and returns their end.
char *FloatToExactChars(char *out, double value);

// The shortest digits that read back to value, as a text for people (the view's numbers): fixed
// notation for magnitudes in [1e-4, 1e15), as the general format has it, the decimal separator d;
// "-0" is "0".
std::string FloatToShortestText(double value, char d);
