#pragma once

#include <array>
#include <cstdint>

// A homogeneous 3x3 matrix, row-vector convention: the point (X, Y) with weight W is the row
// [X Y W] and maps to [X Y W] * M, so m[2][0] and m[2][1] carry the translation and the third
// column is never read when points are transformed.
using TMatrix3 = std::array<std::array<double, 3>, 3>;

struct TRealPoint;

// All zero, then m22 = 1. Not the identity: the builders set the diagonal.
void ClearMatrix(TMatrix3 &m);

TMatrix3 TranslationMatrix(double dx, double dy);
TMatrix3 ScaleMatrix(double sx, double sy);
// cos and sin in extended precision, once, each rounded when stored; any finite angle turns
// the figure, a non-finite one turns it by 0.
TMatrix3 RotationMatrix(double a);
// 0: mirror in the Y axis, 1: in the X axis, 2: through the origin, any other: identity.
TMatrix3 ReflectionMatrix(int32_t kind);

// a * b, each entry summed in extended precision.
TMatrix3 MultiplyMatrix(const TMatrix3 &a, const TMatrix3 &b);

// [X Y 1] * m, each coordinate summed left to right in extended precision and rounded once: the
// bits the figure's transforms give the point.
TRealPoint MapPoint(const TMatrix3 &m, TRealPoint p);

// A matrix of long doubles, for products that are kept across many transforms: each factor is
// exact as a double, and the running product rounds to the 64-bit mantissa only.
using TExtMatrix3 = std::array<std::array<long double, 3>, 3>;

TExtMatrix3 ExtIdentityMatrix();
// m's entries, each exactly.
TExtMatrix3 WidenedMatrix(const TMatrix3 &m);
// a * b, in extended precision throughout; b's entries widen exactly.
TExtMatrix3 MultiplyMatrix(const TExtMatrix3 &a, const TMatrix3 &b);
TExtMatrix3 MultiplyMatrix(const TExtMatrix3 &a, const TExtMatrix3 &b);
