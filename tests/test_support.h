#pragma once

// What every suite shares: an engine holding given points, a locale scope, resident memory, a
// soiled heap, bit-for-bit comparison of engine values, and how failing comparisons of engine
// values print.

#include "graph_processor.h"
#include "matrix.h"

#include <QMetaType>
#include <QTest>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

Q_DECLARE_METATYPE(TRealPoint)
Q_DECLARE_METATYPE(TScreenPoint)

// An engine holding a copy of points, not yet projected, its world origin at (originX, originY).
inline T2DGraphProgesor EngineWith(const TRealPix &points, int32_t originX = 0, int32_t originY = 0)
{
    T2DGraphProgesor e;
    e.AssignPoints(points);
    e.OriginX = originX;
    e.OriginY = originY;
    return e;
}

// Leaves freed blocks of the sizes a figure of n points asks for (its world and screen points),
// full of a pattern nothing writes, where the figure's own blocks will come from: a point sized
// but left unwritten then shows, where fresh pages would read as zeros.
inline void SoilHeap(std::size_t n)
{
    // The first round's large blocks are mapped, and freeing them raises malloc's threshold
    // for mapping, so that the second round's come from the heap the figure is had from.
    for (int round = 0; round < 2; ++round) {
        void *blocks[] = { std::malloc(n * sizeof(TRealPoint) + 1),
            std::malloc(n * sizeof(TScreenPoint) + 1) };
        for (std::size_t i = 0; i < 2; ++i) {
            if (!blocks[i])
                continue;
            std::memset(blocks[i], 0xA5, n * (i == 0 ? sizeof(TRealPoint) : sizeof(TScreenPoint)));
            asm volatile("" : : "r"(blocks[i]) : "memory"); // the stores are not dead
        }
        for (void *block : blocks)
            std::free(block);
    }
}

// Switches the C library's locale (all of it, or one category) for one scope and puts back the
// one it found. ok is false when the system does not have the locale asked for.
class LocaleScope
{
public:
    explicit LocaleScope(const char *name, int category = LC_ALL)
        : m_category(category)
    {
        const char *before = std::setlocale(category, nullptr);
        m_before = before ? before : "C";
        ok = std::setlocale(category, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(m_category, m_before.c_str()); }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

    bool ok = false;

private:
    int m_category;
    std::string m_before;
};

// The process's resident memory now, in KiB.
inline long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// AddressSanitizer's shadow memory and quarantine make resident-memory figures meaningless.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Equal to the bit: -0 differs from 0, and a NaN equals only the same NaN.
inline bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

inline bool SameBits(const TRealPoint &a, const TRealPoint &b)
{
    return SameBits(a.X, b.X) && SameBits(a.Y, b.Y);
}

inline bool SameBits(const TRealPix &a, const TRealPix &b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TRealPoint)) == 0);
}

inline bool SameBits(const TMatrix3 &a, const TMatrix3 &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each entry's 80 bits; the padding of a long double is no part of it.
inline bool SameBits(const TExtMatrix3 &a, const TExtMatrix3 &b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::memcmp(&a[i][j], &b[i][j], 10) != 0)
                return false;
    return true;
}

inline char *toString(const TRealPoint &p)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", p.X, p.Y);
    return qstrdup(buf);
}

inline char *toString(const TScreenPoint &p)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%d, %d)", p.X, p.Y);
    return qstrdup(buf);
}

inline char *toString(const TRealPix &points)
{
    QByteArray text = "[";
    for (std::size_t i = 0; i < points.size() && i < 8; ++i) {
        char *one = toString(points[i]);
        text += (i ? " " : "") + QByteArray(one);
        delete[] one;
    }
    text += points.size() > 8 ? " ...]" : "]";
    return qstrdup(text.constData());
}

inline char *toString(const TMatrix3 &m)
{
    char buf[240];
    std::snprintf(buf, sizeof buf, "[%.17g %.17g %.17g; %.17g %.17g %.17g; %.17g %.17g %.17g]",
        m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    return qstrdup(buf);
}

// The same texts for a failure message of one's own (QVERIFY2).
template <typename T>
QByteArray Text(const T &value)
{
    const std::unique_ptr<char[]> s(toString(value));
    return s.get();
}

// Both matrices bit for bit, both shown when they differ.
#define COMPARE_MATRIX(actual, expected)                                                           \
    do {                                                                                           \
        const TMatrix3 a_ = (actual);                                                              \
        const TMatrix3 e_ = (expected);                                                            \
        QVERIFY2(SameBits(a_, e_), "got " + Text(a_) + ", expected " + Text(e_));                  \
    } while (false)

Q_DECLARE_METATYPE(TMatrix3)
