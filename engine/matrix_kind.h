#pragma once

// What an affine map is, read from its matrix (row-vector convention, third column 0, 0, 1): the
// kind of its linear part, and where it acts.

#include "matrix.h"

#include <optional>

// Two numbers count as equal when they differ by at most kKindTolerance times the larger of 1
// and their magnitudes; so a translation below 10^-9 world units counts as none.
constexpr long double kKindTolerance = 1e-9L;
bool CountsAsEqual(long double u, long double v);

enum class TMapKind {
    Identity,
    Translation, // by (X, Y)
    Rotation, // by Angle, in (-π, π]
    Reflection, // in a line at Angle to the X axis, in [0, π)
    UniformScaling, // by Factor
    AxisScaling, // by Factor along X, FactorY along Y
    Shear, // along a line at Angle in [0, π): p' = p + Factor·(p·n)·u, u the line's direction
           // and n u turned by +90°; along the X axis (X + Factor·Y, Y)
    General,
};

// Where a map other than a translation acts.
enum class TMapPlace {
    Origin, // about the world origin: no translation
    Point, // about the point (X, Y), which it keeps; a reflection's line passes through it
    ThenTranslation, // the linear part about the origin, then the translation by (X, Y)
};

struct TMapKindOf
{
    TMapKind Kind = TMapKind::General;
    TMapPlace Place = TMapPlace::Origin;
    long double Angle = 0; // radians
    long double Factor = 0;
    long double FactorY = 0;
    long double X = 0;
    long double Y = 0;
};

TMapKindOf KindOfMatrix(const TExtMatrix3 &m);

// The one point the map keeps, c = [c 1]·m, when 1 - L (L the linear part) has a determinant
// that does not count as 0; nullopt for none or a whole line of them.
struct TExtPoint
{
    long double X = 0;
    long double Y = 0;
};
std::optional<TExtPoint> SoleFixedPoint(const TExtMatrix3 &m);
