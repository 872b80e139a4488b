// The header conversion against a plain reference of its decimal and hexadecimal forms: the
// same value for every text it accepts, the exact message for every other.
//
// Input: the header line.

#include "errors.h"
#include "fuzz_check.h"
#include "point_file.h"
#include "reference_number.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    const std::optional<int32_t> expected = RefCount(line);
    const std::string message
        = "'" + std::string(RefCountText(line)) + "' is not a valid integer value";
    try {
        const int32_t value = ParseCount(line);
        FUZZ_CHECK(expected && *expected == value,
            Shown(line) + " read as " + std::to_string(value) + ", reference "
                + (expected ? std::to_string(*expected) : "rejects it"));
    } catch (const EIntConvertError &e) {
        FUZZ_CHECK(!expected, Shown(line) + " rejected; reference " + std::to_string(*expected));
        // what() is a C string: a NUL in the text ends the message there.
        FUZZ_CHECK(std::string(e.what()) == message.c_str(),
            Shown(line) + " rejected with " + Shown(e.what()));
    }
    return 0;
}
