#pragma once

// Matrices of the maps the transform menu offers besides the four panels: a typed matrix, a
// shear, a turn or a scaling about any point, a reflection in any line, and the inverse of a
// product. Each is built in extended precision and rounded to doubles once, entry by entry, so
// that the figure is rewritten by a single matrix and the product gains a single factor.

#include "graph_processor.h"
#include "matrix.h"

#include <cstdint>

enum class TAngleUnit { Degrees, Radians };

// cos and sin of an angle, in extended precision.
struct TTurn
{
    long double Cos = 1;
    long double Sin = 0;
};

// In degrees the angle is first reduced exactly to a remainder within 45° of a multiple of 90°,
// so that multiples of 90° give cos and sin of exactly 0 and ±1 (zeros always +0) and a quarter
// turn keeps integer points integer. A non-finite angle turns by 0, as the rotation panel does.
TTurn TurnOf(long double angle, TAngleUnit unit);

// The matrix's entries rounded to doubles; EOverflow when one leaves the double range, so that a
// map that cannot be stored changes nothing.
TMatrix3 RoundedMatrix(const TExtMatrix3 &m);

// The typed matrix: m[r][c] as given for the first two columns of the first three rows, the third
// column 0, 0, 1.
TMatrix3 TypedMatrix(double m00, double m01, double m10, double m11, double m20, double m21);

// (X + kx*Y, ky*X + Y).
TMatrix3 ShearMatrix(double kx, double ky);

// T(-c) * R * T(c), the turn about c: the three multiplied in extended precision, then rounded.
TMatrix3 RotationAbout(const TTurn &turn, TRealPoint c);
// T(-c) * S * T(c), the scaling by (sx, sy) about c.
TMatrix3 ScalingAbout(double sx, double sy, TRealPoint c);

// The reflection in the line through the origin at angle to the X axis: cos 2θ and sin 2θ on the
// diagonal's sides. In degrees 0 and 90 give exactly the entries of the panel's reflections in the
// X and the Y axis.
TMatrix3 ReflectionInLine(double angle, TAngleUnit unit);
// The reflection in the line through a and b; EUndefinedLine when they are the same point. A line
// along an axis gives exact entries.
TMatrix3 ReflectionThrough(TRealPoint a, TRealPoint b);

// m00*m11 - m01*m10: the factor of areas, negative where orientation is reversed.
long double Determinant(const TExtMatrix3 &m);
// Whether the affine map m (third column 0, 0, 1) has an inverse: a finite, non-zero determinant.
bool Invertible(const TExtMatrix3 &m);
// Its inverse, rounded; ESingularMatrix when there is none, EOverflow when an entry leaves the
// double range.
TMatrix3 InverseMatrix(const TExtMatrix3 &m);

// The centre of the box that bounds the first count points (count clamped to the figure), the
// world origin for an empty figure.
TRealPoint BoundingBoxCentre(const TRealPix &points, int32_t count);
