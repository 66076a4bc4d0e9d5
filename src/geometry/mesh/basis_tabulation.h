// Tabulated bases: the values and the first and second reference derivatives of one
// basis at a fixed list of reference points (the points of a quadrature rule placed on
// the cell, on one of its sides or on one of its legs, the reference positions of a
// basis's dofs, or the centroid), built once and then shared, read-only, by every
// thread. A cell evaluated at such a point copies the point's entries and maps them with
// its own Jacobian, instead of rebuilding every basis function from barycentric
// products:
//
//     PointTables tables = element.rule_tables(rule, kCellPlace);
//     for (int i = 1; i <= rule.count(); ++i) locator.at_point(tables, i, rule.points[i].coord);
//
// The tables hold what basis_values, basis_derivatives and basis_second_* give with
// every cubic edge factor +kCubicEdgeFactor. A cell whose edge runs the other way has
// the factor -kCubicEdgeFactor there, and the functions of that edge are the tabulated
// ones negated, which is exact: the factor is their only scale.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/mesh/basis_tables.h"

class QuadratureRule;

// Where the points of a rule lie: the cell itself (the rule's own points), side s of the
// cell (coordinate s is 0, the others are the rule point's in order) or leg l of a
// tetrahedron (the line rule's two coordinates on the leg's two vertices).
constexpr int kCellPlace = 0;
constexpr int side_place(int side) { return side; }    // sides 1 to 4
constexpr int leg_place(int leg) { return 4 + leg; }   // legs 1 to 6
constexpr int kRulePlaces = 11;

// The reference coordinates of point i of the rule in the place, on a cell of the
// dimension.
void place_rule_point(double out[4], const QuadratureRule& rule, int i, int place, int dim);

class BasisTabulation {
public:
    // Evaluates the basis at the count points (four coordinates each, consecutive).
    BasisTabulation(const BasisDesc& basis, const double* coords, int count);

    const BasisDesc& basis() const { return *basis_; }
    int count() const { return count_; }
    // The four coordinates of point i (1 to count).
    const double* coords(int i) const { return &coords_[4 * (i - 1)]; }
    // Whether the tables serve a cell with these orientation factors: each factor that a
    // function follows is +kCubicEdgeFactor or -kCubicEdgeFactor.
    bool serves(const double factors[6]) const;
    // The first derivatives are the same at every point and follow no factor (a linear
    // basis): a cell map through these tables has one Jacobian at all the points.
    bool constant_derivatives() const { return constant_derivatives_; }

    // The entries of point i under the cell's factors: the values (out[j], j = 1 to
    // ndof), the first derivatives (row k along coordinate k, 1 to dim) and the second
    // derivatives (outs[0 .. dim (dim + 1) / 2 - 1] in the order of basis_second_1d, _2d
    // and _3d). Each output is resized to the basis.
    void copy_values(DVector& out, int i, const double factors[6]) const;
    void copy_derivatives(DMatrix& out, int i, const double factors[6]) const;
    void copy_second(DVector* const outs[6], int i, const double factors[6]) const;

private:
    const BasisDesc* basis_;
    int count_;
    int ndof_;
    int dim_;
    int seconds_;                 // second-derivative kinds: dim (dim + 1) / 2
    bool oriented_ = false;       // some function follows a factor
    bool constant_derivatives_ = false;
    int8_t slots_[20] = {};       // the factor (0 to 5) each function follows, or -1
    std::unique_ptr<double[]> coords_;
    std::unique_ptr<double[]> values_;        // [point][dof]
    std::unique_ptr<double[]> derivatives_;   // [point][coordinate][dof]
    std::unique_ptr<double[]> second_;        // [point][kind][dof]

    void copy_row(double* out, const double* from, const double factors[6]) const;
};

// The shared tables of the basis at the rule's points in the place, built by the first
// call for that basis, rule kind, point count and place. Null when the rule's points are
// not those the tables were built from (a rule changed by hand) or the rule has more
// points than any the system selects: the caller then evaluates directly.
const BasisTabulation* rule_tabulation(const BasisDesc& basis, const QuadratureRule& rule, int place);
// The shared tables of the basis at the reference positions of the dofs of node_basis
// (its "nodes"), built by the first call for the pair; null before the basis tables are.
const BasisTabulation* node_tabulation(const BasisDesc& basis, const BasisDesc& node_basis);
// The shared tables of the basis at the centroid of its simplex (ref_centroids).
const BasisTabulation* centroid_tabulation(const BasisDesc& basis);
