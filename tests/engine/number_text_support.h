#pragma once

// What the number text tests share: the ways a caller reaches the reader and the formatters,
// with D passed or taken from the locale, and the doubles formatted for the round trip.

#include "../test_support.h"

#include <bit>
#include <cmath>
#include <random>
#include <span>
#include <string>

// The ways a caller reaches the reader and the formatters. Each table is written with "." as D
// and run through every way, the comma ones with the two separators swapped in the text.
enum class Path { Dot, Comma, LocaleC, LocaleRu, Full };

struct PathInfo
{
    Path path;
    const char *name;
};

// The last, the reader with its fast path turned off, is the reader's alone.
constexpr PathInfo kReadPaths[] = {
    { Path::Dot, "d=." },
    { Path::Comma, "d=," },
    { Path::LocaleC, "C locale" },
    { Path::LocaleRu, "ru locale" },
    { Path::Full, "full routine" },
};

// The ways that pass D or take it from the locale.
constexpr std::span<const PathInfo> kSeparatorPaths(kReadPaths, 4);

inline bool UsesComma(Path path)
{
    return path == Path::Comma || path == Path::LocaleRu;
}

// Calls call with the separator the path passes explicitly, or with none where the path takes
// it from the locale.
template <class Call>
std::string ForPath(Path path, Call call)
{
    switch (path) {
    case Path::Dot:
        return call('.');
    case Path::Comma:
        return call(',');
    default:
        return call();
    }
}

inline std::string SwapSeparators(std::string text)
{
    for (char &c : text)
        c = c == '.' ? ',' : c == ',' ? '.' : c;
    return text;
}

// The locale a path runs under; the ones that pass D themselves run under "C".
inline const char *LocaleOf(Path path)
{
    return path == Path::LocaleRu ? "ru_RU.UTF-8" : "C";
}

// The i-th double of the round trip: at even i its bits at random, every magnitude alike; at odd
// i where the fixed notation lives and about its bounds. False for the infinities and NaNs.
inline bool RoundTripValue(std::mt19937_64 &rng, int i, double &x)
{
    if (i % 2 == 0) {
        x = std::bit_cast<double>(rng());
        return std::isfinite(x);
    }
    const int k = int(rng() % 24) - 7;
    x = double(rng() % 10000000000000000ull) * std::pow(10.0, k - 15);
    if (rng() % 2)
        x = -x;
    return true;
}
