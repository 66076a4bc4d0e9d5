// DLinearTable: a function sampled on a rectilinear grid of one, two or three axes,
// answering values, first and second derivatives along one axis and the local grid
// spacing, all from piecewise-linear interpolation between the nodes. Outside the grid
// the edge values continue; a point more than half an end cell out is logged and
// recorded in the caller's search record (range_flags, outside_x/y/z) for it to report.
//
// LinearTable<Traits> holds the common algorithm; DLinearTable (doubles) and
// SLinearTable (floats, single_table.h) are its two instances. The owner sets
// `dimension` and fills the axes X, Y, Z and the data F1, F2[j][i] or F3[k][j][i]
// (the value at X[i], Y[j], Z[k]) directly.
//
// One table serves the evaluator on every worker at once, so a look-up writes nothing of
// the table but the hints, which are atomic and only choose where a search starts: what
// a look-up found (its cells, coordinates and range report) goes into a Search record of
// the caller's, which local_spacing reads afterwards.
//
//     DLinearTable::Search search;
//     double v = table.evaluate(point, search);
//     if (search.range_flags) report(search.outside_x, ...);
//
// Names: the mesh builder's evaluate (x, y, z) and mean_axis_value (search, default) are
// the forwarding forms of evaluate (point) and local_spacing here.
#pragma once

#include <atomic>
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

    // What one look-up found along each axis: the cell (0 below the axis, n above it,
    // else 1..n-1) and the coordinate. The axes that fell outside beyond half an end
    // cell set their bit in range_flags (1 X, 2 Y, 4 Z) and leave the coordinate in
    // outside_x/y/z; look-ups add to the flags and never clear them, so a caller may
    // keep one record over many look-ups and report once.
    struct Search {
        int found_x = 0;
        int found_y = 0;
        int found_z = 0;
        Real last_x = 0;
        Real last_y = 0;
        Real last_z = 0;
        int range_flags = 0;
        Real outside_x = 0;
        Real outside_y = 0;
        Real outside_z = 0;
    };

    // Value at the point; the coordinates beyond the dimension are ignored.
    Real evaluate(const Point& point) const;
    Real evaluate(const Point& point, Search& search) const;
    // First derivative along axis 1 (X), 2 (Y) or 3 (Z).
    Real derivative(const Point& point, int axis) const;
    Real derivative(const Point& point, int axis, Search& search) const;
    // Second derivative along axis 1 or 2.
    Real curvature(const Point& point, int axis) const;
    Real curvature(const Point& point, int axis, Search& search) const;
    // The grid spacing at the point of the evaluate that filled the search (0 for an
    // empty table).
    Real local_spacing(const Search& search) const;
    // The cell of c on the axis: 0 below, n above, else the i with A[i] < c <= A[i+1]
    // (A[1] itself in cell 1), whatever the hint it starts from. Sets outside when c
    // lies beyond half an end cell (logged).
    int locate(const Vector& axis, unsigned hint, bool& outside, Real c) const;
    // Sizes the data of the table's dimension; new values are 0.
    void set_sizes(int nx, int ny, int nz);
    // The dimension, the axes it uses and their data; not the hints.
    void copy(const LinearTable& other);
    // The title, then the axes and data under "X", "Y", "Z", "F1", "F2" or "F3".
    void print(FILE* file, const char* title) const;
    // Refines the grid with the coordinates of another table (1D and 2D tables).
    void merge(const LinearTable& other, Real tolerance);
    // Adds a node at x (y) unless one lies within tolerance times the axis span.
    void insert_x(Real x, Real tolerance);
    void insert_y(Real y, Real tolerance);

    int dimension = 0;   // 0 (empty), 1, 2 or 3
    // The cells at which the next search along each axis starts (0: from the bottom),
    // shared by all threads: lookups at nearby points follow each other.
    mutable std::atomic<unsigned> hint_x{0};
    mutable std::atomic<unsigned> hint_y{0};
    mutable std::atomic<unsigned> hint_z{0};
    Vector X;
    Vector Y;
    Vector Z;
    Vector F1;
    Vector2 F2;
    Vector3 F3;

private:
    // One axis search with its bookkeeping in the search record.
    int find_x(Real x, Search& search) const;
    int find_y(Real y, Search& search) const;
    int find_z(Real z, Search& search) const;
    Real value_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    Real slope_x_2d(const Vector2& rows, int i, Real y, int j) const;
    Real slope_y_2d(const Vector2& rows, Real x, int i, int j) const;
    Real curvature_x_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    Real curvature_y_2d(const Vector2& rows, Real x, int i, Real y, int j) const;
    // The next searches start at the cells just found (after evaluate raised to 1).
    void keep_hints(const Search& search, bool raise_to_first) const;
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
    double evaluate(double x, double y, double z) const { return evaluate(DPoint3{x, y, z}); }
    double evaluate(double x, double y, double z, Search& search) const { return evaluate(DPoint3{x, y, z}, search); }
    // local_spacing, or the default when the table has no axes.
    double mean_axis_value(const Search& search, double fallback) const {
        return dimension > 0 ? local_spacing(search) : fallback;
    }
};
