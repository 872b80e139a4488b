#pragma once

#include "graph_processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A broken property stops the run with what broke, so that libFuzzer keeps the input as a
// crash and a replay shows the reason.
[[noreturn]] inline void FuzzFail(const char *property, const std::string &detail)
{
    std::fprintf(stderr, "\nproperty broken: %s\n%s\n", property, detail.c_str());
    std::abort();
}

// detail is built only when the property fails.
#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFail(#condition, detail);                                                          \
    } while (0)

// Text with its unprintable bytes escaped, for a failure report.
inline std::string Shown(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Two figures equal to the bit: -0 differs from 0, and a NaN equals only the same NaN. (The
// test suites' SameBits, tests/test_support.h, needs QtTest, which the fuzzers do not link.)
inline bool SameBits(const TRealPix &a, const TRealPix &b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TRealPoint)) == 0);
}
