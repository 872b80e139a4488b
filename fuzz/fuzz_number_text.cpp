// The number reader against the reference: the same texts accepted, the same value to the bit,
// the exact message for a rejected text; and the formatter's text read back the same way.
//
// Input: one byte choosing the decimal separator (its low bit: "," when set), then the text.

#include "errors.h"
#include "fuzz_check.h"
#include "number_text.h"
#include "number_text_internal.h"
#include "reference_number.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Bits(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a (%.17g)", v, v);
    return buf;
}

template <class Convert>
void CheckReader(const char *which, Convert convert, const std::string &text, char d)
{
    const TRefFloat expected = RefStrToFloat(text, d);
    const auto detail = [&](const std::string &got) {
        return std::string(which) + " d=" + d + " text " + Shown(text) + ": got " + got;
    };
    try {
        const double value = convert(text, d);
        FUZZ_CHECK(expected.Outcome == TRefOutcome::Value, detail(Bits(value)));
        FUZZ_CHECK(std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(expected.Value),
            detail(Bits(value) + ", strtold gives " + Bits(expected.Value)));
    } catch (const EFloatConvertError &e) {
        FUZZ_CHECK(expected.Outcome == TRefOutcome::Invalid, detail(e.what()));
        // what() is a C string: a NUL in the text ends the message there.
        const std::string message = "'" + text + "' is not a valid floating point value";
        FUZZ_CHECK(std::string(e.what()) == message.c_str(), detail(Shown(e.what())));
    } catch (const EOverflow &e) {
        FUZZ_CHECK(expected.Outcome == TRefOutcome::Overflow, detail(e.what()));
        FUZZ_CHECK(std::string(e.what()) == "Floating point overflow", detail(e.what()));
    }
}

// The point list shows values in the general format; read back, the text must be a number of
// the grammar and, short of the overflow that 15 digits can round DBL_MAX into, give a value
// that formats to the same text.
void CheckFormatter(double value, char d)
{
    const std::string text = FloatToStr(value, d);
    const TRefFloat again = RefStrToFloat(text, d);
    FUZZ_CHECK(again.Outcome != TRefOutcome::Invalid, Bits(value) + " formats as " + Shown(text));
    if (again.Outcome == TRefOutcome::Value) {
        FUZZ_CHECK(FloatToStr(again.Value, d) == text,
            Bits(value) + " formats as " + Shown(text) + ", which reads back as "
                + Bits(again.Value));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char d = (data[0] & 1) ? ',' : '.';
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    const auto fast = [](const std::string &t, char sep) { return StrToFloat(t, sep); };
    const auto full = [](const std::string &t, char sep) {
        return number_text_internal::StrToFloatFull(t, sep);
    };
    // As typed, and as every caller passes it: normalised first.
    for (const std::string &t : { text, NormalizeDecimal(text, d) }) {
        CheckReader("StrToFloat", fast, t, d);
        CheckReader("full routine", full, t, d);
    }
    FUZZ_CHECK(NormalizeDecimal(text, d) == RefNormalize(text, d), Shown(text));

    const TRefFloat value = RefStrToFloat(text, d);
    if (value.Outcome == TRefOutcome::Value)
        CheckFormatter(value.Value, d);
    return 0;
}
