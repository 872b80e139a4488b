#include "shortest_digits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 Wide;

// Binary exponents of doubles span [-1074, 971], so the scaling powers 10^m span these.
constexpr int kMinPow = -292;
constexpr int kMaxPow = 324;

// floor(log10(2^q)), floor(log10(3/4 * 2^q)) and floor(log2(10^m)), exact over the ranges
// used here (the table below checks the last; the tests over every binary exponent the others).
constexpr int FloorLog10Pow2(int q)
{
    return (q * 1262611) >> 22;
}

constexpr int FloorLog10ThreeQuartersPow2(int q)
{
    return (q * 1262611 - 524031) >> 22;
}

constexpr int FloorLog2Pow10(int m)
{
    return (m * 1741647) >> 19;
}

// Just enough of a big unsigned integer for the table: 32-bit limbs, least significant first.
struct TBig
{
    static constexpr int kLimbs = 36; // 10^324 and 2^1100 fit
    uint32_t limb[kLimbs] {};

    constexpr void MulSmall(uint32_t factor)
    {
        uint64_t carry = 0;
        for (uint32_t &l : limb) {
            const uint64_t t = uint64_t(l) * factor + carry;
            l = uint32_t(t);
            carry = t >> 32;
        }
        if (carry != 0)
            throw "power table overflow";
    }

    constexpr void DivSmall(uint32_t divisor)
    {
        uint64_t rem = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const uint64_t t = (rem << 32) | limb[i];
            limb[i] = uint32_t(t / divisor);
            rem = t % divisor;
        }
    }

    constexpr int BitLength() const
    {
        for (int i = kLimbs - 1; i >= 0; --i) {
            if (limb[i] != 0)
                return 32 * i + 32 - std::countl_zero(limb[i]);
        }
        return 0;
    }

    constexpr uint32_t Limb(int i) const { return i < kLimbs ? limb[i] : 0; }

    // The 128 bits from bit shift up.
    constexpr Wide Shifted(int shift) const
    {
        const int word = shift / 32;
        const int bit = shift % 32;
        Wide r = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t part = Limb(word + i) >> bit;
            if (bit != 0)
                part |= Limb(word + i + 1) << (32 - bit);
            r |= Wide(part) << (32 * i);
        }
        return r;
    }
};

// g(m) = floor(10^m * 2^(127 - e)) + 1 with e = floor(log2(10^m)): 10^m scaled into
// [2^127, 2^128) and rounded up, so that products with it never fall below the exact ones.
constexpr std::array<Wide, kMaxPow - kMinPow + 1> MakeScaledPowers()
{
    std::array<Wide, kMaxPow - kMinPow + 1> table {};
    constexpr Wide kTop = Wide(1) << 127;
    TBig pow;
    pow.limb[0] = 1;
    for (int m = 0; m <= kMaxPow; ++m) {
        const int e = FloorLog2Pow10(m);
        if (pow.BitLength() != e + 1)
            throw "floor(log2(10^m)) is off";
        table[m - kMinPow] = (e <= 127 ? pow.Shifted(0) << (127 - e) : pow.Shifted(e - 127)) + 1;
        pow.MulSmall(10);
    }
    // floor(2^n / 10^j) is floor(2^b / 10^j) shifted down by b - n: floors of divisions by
    // integers nest, so one number divided by ten again and again serves every j.
    constexpr int kB = 32 * (TBig::kLimbs - 1);
    TBig x;
    x.limb[TBig::kLimbs - 1] = 1;
    for (int j = 1; j <= -kMinPow; ++j) {
        x.DivSmall(10);
        const int shift = kB - (127 - FloorLog2Pow10(-j));
        if (shift < 0 || x.BitLength() != shift + 128)
            throw "floor(log2(10^-j)) is off";
        table[-j - kMinPow] = x.Shifted(shift) + 1;
    }
    for (const Wide g : table) {
        if (g < kTop)
            throw "scaled power out of range";
    }
    return table;
}

constexpr std::array<Wide, kMaxPow - kMinPow + 1> kScaledPowers = MakeScaledPowers();

// RoundToOdd: floor(g * cp / 2^128) with its lowest bit set when anything was cut off: the
// comparisons below then tell an exact boundary from one merely close to it. g * cp / 2^64, with an
// error far below one unit.
inline Wide ScaledProduct(Wide g, uint64_t cp)
{
    const Wide low = Wide(uint64_t(g)) * cp;
    const Wide high = Wide(uint64_t(g >> 64)) * cp;
    return high + (low >> 64);
}

inline uint64_t RoundToOdd(Wide product)
{
    return uint64_t(product >> 64) | (uint64_t(product) != 0 ? 1 : 0);
}

// value = digits * 10^exponent; digits has at most 17 digits and may end in zeros.
struct TDecimal
{
    uint64_t digits;
    int exponent;
    bool deepInside;
};

// The shortest digits in the rounding interval of a positive finite double, given by its bits;
// among equally short ones the closest to it, the even one on a tie.
TDecimal ShortestDecimal(uint64_t bits)
{
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const int biased = int(bits >> 52);
    uint64_t c = fraction;
    int q = -1074;
    if (biased != 0) {
        c |= uint64_t(1) << 52;
        q = biased - 1075;
    }
    // Boundaries are halfway to the neighbours, in quarters of 2^q; a text exactly on one
    // reads back to the even neighbour, so it belongs to an even c.
    const uint64_t open = c & 1;
    const uint64_t cb = c << 2;
    const uint64_t cbr = cb + 2;
    uint64_t cbl;
    int k;
    if (fraction != 0 || biased <= 1) {
        cbl = cb - 2;
        k = FloorLog10Pow2(q);
    } else {
        // The lower neighbour of a power of two is half as far as the upper one.
        cbl = cb - 1;
        k = FloorLog10ThreeQuartersPow2(q);
    }
    // The interval scaled by 10^-k is between 1 and 10 wide: it holds at least one integer and
    // at most one multiple of ten.
    const int h = q + FloorLog2Pow10(-k) + 1;
    const Wide g = kScaledPowers[-k - kMinPow];
    const uint64_t vb = RoundToOdd(ScaledProduct(g, cb << h));
    const Wide lower = ScaledProduct(g, cbl << h);
    const Wide upper = ScaledProduct(g, cbr << h);
    const uint64_t vbl = RoundToOdd(lower);
    const uint64_t vbr = RoundToOdd(upper);
    // A reader that first rounds to 64 bits can only go wrong within 2^-12 of the interval's
    // width (under 10 here) of an end; 1/64 leaves a wide margin.
    const auto deepInside = [&](uint64_t digits) {
        const Wide at = Wide(digits << 2) << 64;
        constexpr Wide kMargin = Wide(1) << 60;
        return at >= lower + kMargin && upper >= at + kMargin;
    };

    const uint64_t s = vb >> 2;
    const uint64_t sp10 = s / 10 * 10;
    const uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + open <= sp10 << 2;
    const bool wpin = (tp10 << 2) + open <= vbr;
    if (upin != wpin) {
        const uint64_t r = upin ? sp10 : tp10;
        return { r, k, deepInside(r) };
    }

    const uint64_t t = s + 1;
    const bool uin = vbl + open <= s << 2;
    const bool win = (t << 2) + open <= vbr;
    if (uin != win) {
        const uint64_t r = uin ? s : t;
        return { r, k, deepInside(r) };
    }
    // Both in: the closer, the even one on a tie.
    const int64_t cmp = int64_t(vb - 4 * s) - 2;
    const uint64_t r = cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t;
    return { r, k, deepInside(r) };
}

constexpr std::array<char, 200> MakePairs()
{
    std::array<char, 200> pairs {};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}

constexpr std::array<char, 200> kPairs = MakePairs();

inline void WritePair(char *p, uint32_t v)
{
    std::memcpy(p, &kPairs[2 * v], 2);
}

// Two independent halves: the divisions do not wait on each other.
inline void WriteEight(char *p, uint32_t v)
{
    const uint32_t high = v / 10000;
    const uint32_t low = v % 10000;
    WritePair(p, high / 100);
    WritePair(p + 2, high % 100);
    WritePair(p + 4, low / 100);
    WritePair(p + 6, low % 100);
}

// Writes v < 10^17 as 17 digits with leading zeros.
inline void WriteSeventeen(char *p, uint64_t v)
{
    const uint64_t top = v / 100000000;
    p[0] = char('0' + top / 100000000);
    WriteEight(p + 1, uint32_t(top % 100000000));
    WriteEight(p + 9, uint32_t(v % 100000000));
}

// The zeros ending the 17 digits at p, of which one at least is not zero.
inline int TrailingZeros(const char *p)
{
    constexpr uint64_t kZeros = 0x3030303030303030;
    uint64_t word;
    std::memcpy(&word, p + 9, 8);
    word ^= kZeros;
    if (word != 0)
        return std::countl_zero(word) / 8; // the last digit is the highest byte
    std::memcpy(&word, p + 1, 8);
    word ^= kZeros;
    if (word != 0)
        return 8 + std::countl_zero(word) / 8;
    return 16;
}

// An integer too large for its shortest digits to be padded with zeros: to_chars writes its
// exact value in fixed notation.
char *WriteExactInteger(char *out, uint64_t bits)
{
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const int q = int(bits >> 52) - 1075;
    const Wide c = fraction | (uint64_t(1) << 52);
    Wide v = c << q;
    char buf[40];
    char *p = buf + sizeof buf;
    do {
        *--p = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0);
    const auto n = buf + sizeof buf - p;
    std::memcpy(out, p, n);
    return out + n;
}

constexpr std::array<uint64_t, 20> MakePowersOfTen()
{
    std::array<uint64_t, 20> pows {};
    uint64_t p = 1;
    for (uint64_t &x : pows) {
        x = p;
        p *= 10;
    }
    return pows;
}

constexpr std::array<uint64_t, 20> kPowersOfTen = MakePowersOfTen();

inline int DigitCount(uint64_t v)
{
    // bit width * log10(2) is the count or one less.
    const int guess = ((64 - std::countl_zero(v | 1)) * 1233) >> 12;
    return guess + (v >= kPowersOfTen[guess] ? 1 : 0);
}

// The text of digits[0, n) * 10^exponent as to_chars lays it out: the shorter of fixed and
// scientific notation, fixed on a tie. digits has zeros past n for copies to run over.
char *LayOut(char *p, const char *digits, int n, int exponent, uint64_t bits)
{
    const int sciExp = exponent + n - 1;
    const int absExp = sciExp < 0 ? -sciExp : sciExp;
    const int sciLen = n + (n > 1 ? 1 : 0) + 2 + (absExp >= 100 ? 3 : 2);
    if (sciExp < 0) {
        const int fixedLen = n + 1 - sciExp;
        if (fixedLen <= sciLen) {
            // At most three zeros after the point: from 1e-4 on scientific is shorter.
            std::memcpy(p, "0.000", 5);
            std::memcpy(p - sciExp + 1, digits, 17);
            return p + fixedLen;
        }
    } else if (n > sciExp + 1) {
        if (n + 1 <= sciLen) {
            std::memcpy(p, digits, 16);
            p[sciExp + 1] = '.';
            std::memcpy(p + sciExp + 2, digits + sciExp + 1, 16);
            return p + n + 1;
        }
    } else if (sciExp + 1 <= sciLen) {
        // Below 2^53 an integer is its digits padded with zeros; above, the digits may be cut
        // short of its exact value, which to_chars writes.
        if (exponent > 0 && int(bits >> 52) > 1075)
            return WriteExactInteger(p, bits);
        std::memcpy(p, digits, 24);
        return p + sciExp + 1;
    }

    p[0] = digits[0];
    if (n > 1) {
        p[1] = '.';
        std::memcpy(p + 2, digits + 1, 16);
        p += n + 1;
    } else {
        p += 1;
    }
    *p++ = 'e';
    *p++ = sciExp < 0 ? '-' : '+';
    if (absExp >= 100) {
        *p++ = char('0' + absExp / 100);
        WritePair(p, uint32_t(absExp % 100));
    } else {
        WritePair(p, uint32_t(absExp));
    }
    return p + 2;
}

} // namespace

char *ShortestChars(char *out, double value)
{
    bool deepInside;
    return ShortestChars(out, value, deepInside);
}

char *ShortestChars(char *out, double value, bool &deepInside)
{
    const uint64_t all = std::bit_cast<uint64_t>(value);
    deepInside = false;
    if ((all >> 52 & 0x7ff) == 0x7ff)
        return std::to_chars(out, out + kShortestChars, value).ptr;
    // Put together in pieces of fixed size, which need no calls, and copied out whole.
    char text[64];
    char *p = text;
    if (all >> 63)
        *p++ = '-';
    const uint64_t bits = all & ~(uint64_t(1) << 63);
    if (bits == 0) {
        *p++ = '0';
        deepInside = true;
    } else {
        const TDecimal dec = ShortestDecimal(bits);
        deepInside = dec.deepInside;
        char digits[48];
        WriteSeventeen(digits, dec.digits);
        std::memset(digits + 17, '0', sizeof digits - 17);
        const int zeros = TrailingZeros(digits);
        const int count = DigitCount(dec.digits);
        p = LayOut(p, digits + 17 - count, count - zeros, dec.exponent + zeros, bits);
    }
    std::memcpy(out, text, kShortestChars);
    return out + (p - text);
}
