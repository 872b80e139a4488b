#pragma once

// The motion of an affine map, A(t) for t in [0, 1], for an animation of the map acting on a
// figure: from the identity at 0 to the map itself at 1.
//
// In column vectors (a matrix here is the transpose of the row-vector one), the linear part L
// splits as L = R(θ)·S, a turn times a symmetric matrix, and L(t) = R(tθ)·(I + t·(S - I)). With
// det L >= 0 this is the polar decomposition, S positive semidefinite, θ in (-π, π]: a turn
// stays a turn of the same size, and the determinant stays positive until t = 1. With det L < 0
// S has one negative eigenvalue and θ is the smaller of the two turns that make R(-θ)·L
// symmetric, in (-π/2, π/2]; a reflection (S = L, θ = 0) then plays as a flip whose mirror line
// stays where it is. Where the map keeps exactly one point p, the motion is about p; otherwise
// the translation goes linearly with t.
//
// A map with a non-finite entry, or one whose motion could leave the double range on the way,
// stays the identity until t = 1.

#include "figure_arrays.h"
#include "matrix.h"
#include "matrix_kind.h"

#include <optional>

class TMapMotion
{
public:
    explicit TMapMotion(const TMatrix3 &m);

    // The identity for t <= 0 and for a NaN t, the given matrix itself for t >= 1; finite for
    // every t.
    TMatrix3 At(double t) const;
    // The point the motion turns and scales about, which stays at every t; nullopt where the map
    // keeps none, or a whole line, or where the motion about its point could leave the double
    // range on the way (the translation then goes linearly too).
    std::optional<TRealPoint> FixedPoint() const;
    // θ, in radians.
    double Turn() const;
    // det L(t) of At(t) as rounded: the factor of areas, negative once orientation is reversed.
    long double DeterminantAt(double t) const;
    // p mapped by At(t).
    TRealPoint PointAt(double t, TRealPoint p) const;

private:
    TMatrix3 m_end;
    bool m_moves = false;
    long double m_turnDegrees = 0; // in degrees, so that quarter turns of tθ stay exact
    long double m_s00 = 1, m_s01 = 0, m_s10 = 0, m_s11 = 1; // S, column form
    long double m_bx = 0, m_by = 0; // the translation
    std::optional<TExtPoint> m_centre;
};
