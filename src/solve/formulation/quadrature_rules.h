// QuadratureRule: the points and weights of one integration rule on a reference
// simplex (a point, a line, a triangle or a tetrahedron). Points are barycentric and the
// weights are relative to a reference entity of measure 1, so they sum to 1; whoever
// integrates scales them by the measure of the actual cell, side or leg. The run
// context holds the cell, side and leg rules of a job; the element tables hold one rule
// per basis for measuring curved cells.
#pragma once

#include <cstdio>

#include "baselib/containers/dvector.h"
#include "geometry/mesh/basis_tables.h"

class QuadratureRule {
public:
    // The rule kinds: the dimension of the reference entity.
    static constexpr int kPoint = 0;
    static constexpr int kLine = 1;
    static constexpr int kTriangle = 2;
    static constexpr int kTetrahedron = 3;

    // An empty rule: kind 0, no points, no weights.
    QuadratureRule();
    ~QuadratureRule();
    QuadratureRule(const QuadratureRule&) = delete;
    QuadratureRule& operator=(const QuadratureRule&) = delete;

    // An empty rule, then select(kind, count).
    void construct(int kind, int count);
    // Fills the points and weights of the count-point rule of the kind. Nothing happens
    // for a negative kind or when kind and count are those of the rule already. A point
    // rule always holds one point; a kind above 3 leaves the sized tables unfilled; a
    // count the kind has no rule for raises "Illegal Quadrature selector" (kind set,
    // tables sized).
    void select(int kind, int count);
    // One line per point: "QUADAC[%d]=(...)" with its coordinates, then " W=%g\n".
    void print(FILE* file) const;

    int count() const { return weights.length(); }

    int kind = kPoint;
    // The first kind + 1 coordinates of each point; the last of them is 1 minus the others.
    PointTable points;
    DVector weights;
};
