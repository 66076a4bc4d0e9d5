// DLinearTable: a function sampled on a rectilinear grid of one, two or three axes,
// answering values, first and second derivatives along one axis and the local grid
// spacing, all from piecewise-linear interpolation between the nodes. Outside the grid
// the edge values continue; a point more than half an end cell out is logged and
// recorded in range_flags and outside_x/y/z for the caller to report.
//
// LinearTable<Traits> holds the common algorithm; DLinearTable (doubles) and
// SLinearTable (floats, single_table.h) are its two instances. The owner sets
// `dimension` and fills the axes X, Y, Z and the data F1, F2[j][i] or F3[k][j][i]
// (the value at X[i], Y[j], Z[k]) directly; every lookup rewrites the search state.
//
// Names: the mesh builder's evaluate (x, y, z) and mean_axis_value (default) are the
// forwarding forms of evaluate (point) and local_spacing here.
#pragma once

#include <cstdio>

#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/numerics/points.h"

template <class Traits>
class LinearTable {
public:
    using Real = typename Traits::Real;
    using Vector = typename Traits::Vector;
    using Vector2 = typename Traits::Vector2;
    using Vector3 = typename Traits::Vector3;
    using Point = typename Traits::Point;

    // Value at the point; the coordinates beyond the dimension are ignored.
    Real evaluate(const Point& point);
    // First derivative along axis 1 (X), 2 (Y) or 3 (Z).
    Real derivative(const Point& point, int axis);
    // Second derivative along axis 1 or 2.
    Real curvature(const Point& point, int axis);
    // The grid spacing at the point of the latest evaluate (0 for an empty table).
    Real local_spacing() const;
    // The cell of c on the axis, searched from the hint: 0 below, n above, else i with
    // A[i] <= c <= A[i+1]. Sets outside when c lies beyond half an end cell (logged).
    int locate(const Vector& axis, unsigned hint, bool& outside, Real c) const;
    // Sizes the data of the table's dimension; new values are 0.
    void set_sizes(int nx, int ny, int nz);
    // The dimension, the axes it uses and their data; not the search state.
    void copy(const LinearTable& other);
    // The title, then the axes and data under "X", "Y", "Z", "F1", "F2" or "F3".
    void print(FILE* file, const char* title) const;
    // Refines the grid with the coordinates of another table (1D and 2D tables).
    void merge(const LinearTable& other, Real tolerance);
    // Adds a node at x (y) unless one lies within tolerance times the axis span.
    void insert_x(Real x, Real tolerance);
    void insert_y(Real y, Real tolerance);

    int found_x = 0;
    int found_y = 0;
    int found_z = 0;
    int dimension = 0;   // 0 (empty), 1, 2 or 3
    unsigned hint_x = 0;
    unsigned hint_y = 0;
    unsigned hint_z = 0;
    Real last_x = 0;
    Real last_y = 0;
    Real last_z = 0;
    int range_flags = 0;   // bit 1: X, bit 2: Y, bit 4: Z fell outside beyond the tolerance
    Real outside_x = 0;
    Real outside_y = 0;
    Real outside_z = 0;
    Vector X;
    Vector Y;
    Vector Z;
    Vector F1;
    Vector2 F2;
    Vector3 F3;

private:
    // One axis search with its bookkeeping (found, last, range flag, outside value).
    int find_x(Real x, unsigned hint);
    int find_y(Real y, unsigned hint);
    int find_z(Real z, unsigned hint);
    Real value_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    Real slope_x_2d(const Vector2& rows, int i, Real y, int j) const;
    Real slope_y_2d(const Vector2& rows, Real x, int i, int j) const;
    Real curvature_x_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    Real curvature_y_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    void set_hints_after_evaluate();
    void set_hints_after_derivative();
};

struct DTableTraits {
    using Real = double;
    using Vector = DVector;
    using Vector2 = DVector2;
    using Vector3 = DVector3;
    using Point = DPoint3;
    static constexpr int kAxisDigits = 10;
    static constexpr int kDataDigits = 12;
    static double x_of(const DPoint3& p) { return p.x; }
    static double y_of(const DPoint3& p) { return p.y; }
    static double z_of(const DPoint3& p) { return p.z; }
    static void log_below(double c, double first, double gap, double buffer);
    static void log_above(double c, double last, double buffer);
};

class DLinearTable : public LinearTable<DTableTraits> {
public:
    using LinearTable::evaluate;
    double evaluate(double x, double y, double z) { return evaluate(DPoint3{x, y, z}); }
    // local_spacing, or the default when the table has no axes.
    double mean_axis_value(double fallback) const { return dimension > 0 ? local_spacing() : fallback; }
};
