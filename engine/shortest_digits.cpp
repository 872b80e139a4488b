#include "shortest_digits.h"

#include <array>
#include <bit>
#include <charconv>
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

    constexpr bool Bit(int i) const { return i >= 0 && ((limb[i / 32] >> (i % 32)) & 1) != 0; }

    // floor(this / 2^shift), which must fit in 128 bits.
    constexpr Wide Shifted(int shift) const
    {
        Wide r = 0;
        for (int i = 127; i >= 0; --i)
            r = (r << 1) | (Bit(shift + i) ? 1 : 0);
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
    for (int j = 1; j <= -kMinPow; ++j) {
        const int e = FloorLog2Pow10(-j);
        TBig x;
        const int n = 127 - e;
        x.limb[n / 32] = uint32_t(1) << (n % 32);
        for (int left = j; left > 0; left -= 9) {
            uint32_t divisor = 1;
            for (int i = 0; i < (left < 9 ? left : 9); ++i)
                divisor *= 10;
            x.DivSmall(divisor);
        }
        if (x.BitLength() != 128)
            throw "floor(log2(10^-j)) is off";
        table[-j - kMinPow] = x.Shifted(0) + 1;
    }
    for (const Wide g : table) {
        if (g < kTop)
            throw "scaled power out of range";
    }
    return table;
}

constexpr std::array<Wide, kMaxPow - kMinPow + 1> kScaledPowers = MakeScaledPowers();

// floor(g * cp / 2^128) with its lowest bit set when anything was cut off: the comparisons
// below then tell an exact boundary from one merely close to it.
inline uint64_t RoundToOdd(Wide g, uint64_t cp)
{
    const Wide low = Wide(uint64_t(g)) * cp;
    const Wide high = Wide(uint64_t(g >> 64)) * cp;
    const Wide mid = high + (low >> 64);
    return uint64_t(mid >> 64) | (uint64_t(mid) != 0 ? 1 : 0);
}

// Up to 16 trailing zeros (a 17-digit power of ten).
inline TDecimal WithoutTrailingZeros(uint64_t digits, int exponent)
{
    while (digits % 100000000 == 0) {
        digits /= 100000000;
        exponent += 8;
    }
    if (digits % 10000 == 0) {
        digits /= 10000;
        exponent += 4;
    }
    if (digits % 100 == 0) {
        digits /= 100;
        exponent += 2;
    }
    if (digits % 10 == 0) {
        digits /= 10;
        exponent += 1;
    }
    return { digits, exponent };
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

// Writes the n digits of v (n = DigitCount(v)) ending at end.
inline void WriteDigits(char *end, uint64_t v)
{
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100);
        v /= 100;
        end -= 2;
        std::memcpy(end, &kPairs[2 * pair], 2);
    }
    if (v >= 10) {
        std::memcpy(end - 2, &kPairs[2 * v], 2);
    } else {
        end[-1] = char('0' + v);
    }
}

// An integer too large for its shortest digits to be padded with zeros: to_chars writes its
// exact value in fixed notation.
char *WriteExactInteger(char *out, uint64_t bits)
{
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const int q = int(bits >> 52) - 1075;
    const Wide c = fraction | (uint64_t(1) << 52);
    Wide v = q >= 0 ? c << q : c >> -q;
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

} // namespace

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
    const uint64_t vb = RoundToOdd(g, cb << h);
    const uint64_t vbl = RoundToOdd(g, cbl << h);
    const uint64_t vbr = RoundToOdd(g, cbr << h);

    const uint64_t s = vb >> 2;
    const uint64_t sp10 = s / 10 * 10;
    const uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + open <= sp10 << 2;
    const bool wpin = (tp10 << 2) + open <= vbr;
    if (upin != wpin)
        return WithoutTrailingZeros(upin ? sp10 : tp10, k);

    const uint64_t t = s + 1;
    const bool uin = vbl + open <= s << 2;
    const bool win = (t << 2) + open <= vbr;
    if (uin != win)
        return { uin ? s : t, k };
    // Both in: the closer, the even one on a tie (no trailing zero here: s and t are no
    // multiples of ten, or the step above would have taken one).
    const int64_t cmp = int64_t(vb - 4 * s) - 2;
    return { cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k };
}

char *ShortestChars(char *out, double value)
{
    const uint64_t all = std::bit_cast<uint64_t>(value);
    if ((all >> 52 & 0x7ff) == 0x7ff)
        return std::to_chars(out, out + 24, value).ptr;
    if (all >> 63)
        *out++ = '-';
    const uint64_t bits = all & ~(uint64_t(1) << 63);
    if (bits == 0) {
        *out++ = '0';
        return out;
    }
    const TDecimal dec = ShortestDecimal(bits);
    const int n = DigitCount(dec.digits);
    const int sciExp = dec.exponent + n - 1;
    const int absExp = sciExp < 0 ? -sciExp : sciExp;
    const int sciLen = n + (n > 1 ? 1 : 0) + 2 + (absExp >= 100 ? 3 : 2);
    int fixedLen;
    if (sciExp < 0)
        fixedLen = n + 1 - sciExp;
    else
        fixedLen = n > sciExp + 1 ? n + 1 : sciExp + 1;

    if (fixedLen <= sciLen) {
        if (dec.exponent >= 0) {
            // Below 2^53 the value is the digits padded with zeros.
            if (dec.exponent > 0 && int(bits >> 52) > 1075)
                return WriteExactInteger(out, bits);
            WriteDigits(out + n, dec.digits);
            std::memset(out + n, '0', dec.exponent);
            return out + fixedLen;
        }
        if (sciExp >= 0) {
            // Digits one place to the right, then the integer part back over the gap.
            WriteDigits(out + n + 1, dec.digits);
            for (int i = 0; i <= sciExp; ++i)
                out[i] = out[i + 1];
            out[sciExp + 1] = '.';
            return out + n + 1;
        }
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', -sciExp - 1);
        WriteDigits(out + fixedLen, dec.digits);
        return out + fixedLen;
    }

    WriteDigits(out + n + 1, dec.digits);
    out[0] = out[1];
    char *p = out + 1;
    if (n > 1) {
        *p = '.';
        p = out + n + 1;
    }
    *p++ = 'e';
    *p++ = sciExp < 0 ? '-' : '+';
    if (absExp >= 100) {
        *p++ = char('0' + absExp / 100);
        std::memcpy(p, &kPairs[2 * (absExp % 100)], 2);
    } else {
        std::memcpy(p, &kPairs[2 * absExp], 2);
    }
    return p + 2;
}
