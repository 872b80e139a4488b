#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// Point files for the benchmarks, the same bytes on every machine for a given kind and count.
//
//   mixed   integers and decimals with one to six fraction digits, signed "-", "+" or not at
//           all, within +-1000
//   comma   the mixed numbers written with a decimal comma
//   spread  as mixed, within +-1e6: far outside the surface
//   inside  as mixed, within the 425 x 415 surface around its centre (212, 207)
//   curve   a smooth Lissajous curve inside the surface, each point a few thousandths of a pixel
//           from the one before, six fraction digits: a large survey or generated curve
//   square_spiral
//           a square spiral about the origin, in and out again and again, on the 64 lines
//           x, y = +-50, +-60, .. +-200: each segment runs 100 to 400 pixels along one of them,
//           over ink of the segments before, from corners a random one or two lines apart;
//           each coordinate within 0.4 of a whole number, six fraction digits
enum class TPointKind { Mixed, Comma, Spread, Inside, Curve, SquareSpiral };

// "mixed", "comma", "spread", "inside", "curve", "square_spiral"; false for any other name.
bool PointKindFromName(std::string_view name, TPointKind &kind);
const char *PointKindName(TPointKind kind);

// Writes the file, the header "count=N" and N lines "X;Y" each ending in LF, unless it is
// already there; throws std::runtime_error when it cannot be written.
void EnsurePointFile(TPointKind kind, std::uint64_t count, const std::filesystem::path &path);

// Where the benchmarks keep their files: dir/<kind>_<count>.v1.txt.
std::filesystem::path PointFilePath(
    const std::filesystem::path &dir, TPointKind kind, std::uint64_t count);
