// The members of LinearTable<Traits>, included by the two sources that instantiate it
// (linear_table.cpp for doubles, single_table.cpp for floats). Arithmetic stays in the
// table's own precision.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "baselib/numerics/linear_table.h"
#include "baselib/runtime/rt_exception.h"

namespace linear_table {

constexpr int kBitX = 1;
constexpr int kBitY = 2;
constexpr int kBitZ = 4;
constexpr int kPerLine = 10;   // numbers a line in the prints

// Linear interpolation of g over axis A at c in cell i; the end values outside.
template <class Real, class Vector, class Axis>
Real interpolate(const Vector& g, const Axis& a, Real c, int i) {
    int n = a.length();
    if (i <= 0) return g[1];
    if (i >= n) return g[n];
    return ((a[i + 1] - c) * g[i] + (c - a[i]) * g[i + 1]) / (a[i + 1] - a[i]);
}

// The values lo at A[i] and hi at A[i+1] weighted for c; the caller handles the outside.
template <class Real, class Axis>
Real blend(Real lo, Real hi, const Axis& a, Real c, int i) {
    return ((a[i + 1] - c) * lo + (c - a[i]) * hi) / (a[i + 1] - a[i]);
}

// Slope of g over A in cell i; 0 outside the axis.
template <class Real, class Vector, class Axis>
Real slope(const Vector& g, const Axis& a, int i) {
    if (i <= 0 || i >= a.length()) return 0;
    return (g[i + 1] - g[i]) / (a[i + 1] - a[i]);
}

// The second derivative in cell i from the node second differences of g(k) over A: the
// three-node difference of the end in the first and last cells, else blended between
// the two nodes of the cell. An axis of two nodes has no second difference: 0.
template <class Real, class Axis, class Values>
Real second_difference(const Axis& a, Real c, int i, Values g) {
    int n = a.length();
    if (i <= 0 || i >= n || n < 3) return 0;
    auto s = [&](int k) {
        Real up = (g(k + 1) - g(k)) / (a[k + 1] - a[k]);
        Real down = (g(k) - g(k - 1)) / (a[k] - a[k - 1]);
        return 2 * (up - down) / (a[k + 1] - a[k - 1]);
    };
    if (i == 1) return s(2);
    if (i == n - 1) return s(n - 1);
    Real t = (c - a[i]) / (a[i + 1] - a[i]);
    return (1 - t) * s(i) + t * s(i + 1);
}

// The cell widths placed at the cell midpoints and interpolated linearly, held constant
// beyond the first and last midpoints.
template <class Real, class Axis>
Real axis_spacing(const Axis& a, int i, Real c) {
    int n = a.length();
    if (n < 2) return 0;
    auto w = [&](int k) { return a[k + 1] - a[k]; };
    auto m = [&](int k) { return (a[k] + a[k + 1]) / 2; };
    auto between = [&](int k) { return w(k) + (w(k + 1) - w(k)) * (c - m(k)) / (m(k + 1) - m(k)); };
    if (i <= 0 || n == 2) return w(1);
    if (i >= n) return w(n - 1);
    if (i == 1) return c < m(1) ? w(1) : between(1);
    if (i == n - 1) return c >= m(n - 1) ? w(n - 1) : between(n - 2);
    return c < m(i) ? between(i - 1) : between(i);
}

// Resizes keeping the contents, the new elements 0 (also when the storage held values).
template <class Vector>
void resize_zeroed(Vector& v, int n) {
    int old = v.length();
    if (old == n) return;
    v.resize(n, 0);
    for (int i = old + 1; i <= n; ++i) v[i] = 0;
}

// ny rows of nx values; rows that were not shown before start empty.
template <class Vector2>
void resize_rows(Vector2& rows, int ny, int nx) {
    int old = rows.length();
    rows.Resize(ny, 0);
    for (int r = 1; r <= ny; ++r) {
        if (r > old) rows[r].resize(0, 0);
        resize_zeroed(rows[r], nx);
    }
}

}  // namespace linear_table

template <class Traits>
int LinearTable<Traits>::locate(const Vector& a, unsigned hint, bool& outside, Real c) const {
    outside = false;
    int n = a.length();
    if (n < 2) return n == 1 && !(c < a[1]) ? 1 : 0;   // no cell to interpolate in
    auto below = [&]() {
        Real buffer = Real(0.5) * (a[2] - a[1]);
        if (a[1] - c > buffer) {
            Traits::log_below(c, a[1], a[1] - c, buffer);
            outside = true;
        }
        return 0;
    };
    auto above = [&]() {
        Real buffer = Real(0.5) * (a[n] - a[n - 1]);
        if (c - a[n] > buffer) {
            Traits::log_above(c, a[n], buffer);
            outside = true;
        }
        return n;
    };
    auto scan_up = [&](int b) {
        for (;; ++b) {
            if (c <= a[b]) return b - 1;
            if (b == n) return above();
        }
    };
    if (hint == 0) return c < a[1] ? below() : scan_up(2);
    // The walk from the hint ends where the scan from the bottom would: a node belongs
    // to the cell below it, so that the slope there does not depend on the look-up
    // before (and a NaN scans up, as from the bottom).
    int k = hint > static_cast<unsigned>(n - 1) ? n - 1 : static_cast<int>(hint);
    if (!(c <= a[k])) return scan_up(k + 1);
    while (k > 1) {
        --k;
        if (a[k] < c) return k;
    }
    return c == a[1] ? 1 : below();
}

template <class Traits>
int LinearTable<Traits>::find_x(Real x, Search& search) const {
    bool out = false;
    search.found_x = locate(X, hint_x.load(std::memory_order_relaxed), out, x);
    search.last_x = x;
    if (out) {
        search.range_flags |= linear_table::kBitX;
        search.outside_x = x;
    }
    return search.found_x;
}

template <class Traits>
int LinearTable<Traits>::find_y(Real y, Search& search) const {
    bool out = false;
    search.found_y = locate(Y, hint_y.load(std::memory_order_relaxed), out, y);
    search.last_y = y;
    if (out) {
        search.range_flags |= linear_table::kBitY;
        search.outside_y = y;
    }
    return search.found_y;
}

template <class Traits>
int LinearTable<Traits>::find_z(Real z, Search& search) const {
    bool out = false;
    search.found_z = locate(Z, hint_z.load(std::memory_order_relaxed), out, z);
    search.last_z = z;
    if (out) {
        search.range_flags |= linear_table::kBitZ;
        search.outside_z = z;
    }
    return search.found_z;
}

namespace linear_table {

// Stores only a changed hint: workers looking up in the same cells then share the
// hint's cache line without writing it.
inline void keep_hint(std::atomic<unsigned>& hint, int cell) {
    unsigned value = static_cast<unsigned>(cell);
    if (hint.load(std::memory_order_relaxed) != value) hint.store(value, std::memory_order_relaxed);
}

}  // namespace linear_table

template <class Traits>
void LinearTable<Traits>::keep_hints(const Search& search, bool raise_to_first) const {
    auto cell = [raise_to_first](int found) { return raise_to_first ? std::max(found, 1) : found; };
    linear_table::keep_hint(hint_x, cell(search.found_x));
    if (dimension >= 2) linear_table::keep_hint(hint_y, cell(search.found_y));
    if (dimension >= 3) linear_table::keep_hint(hint_z, cell(search.found_z));
}

// ---- two-axis pieces over rows[j][i] (a 2D table, or one plane of a 3D table) ----

template <class Traits>
auto LinearTable<Traits>::value_2d(const Vector2& rows, Real x, int i, Real y, int j) const -> Real {
    int m = Y.length();
    if (j <= 0) return linear_table::interpolate(rows[1], X, x, i);
    if (j >= m) return linear_table::interpolate(rows[m], X, x, i);
    Real lo = linear_table::interpolate(rows[j], X, x, i);
    Real hi = linear_table::interpolate(rows[j + 1], X, x, i);
    return linear_table::blend(lo, hi, Y, y, j);
}

template <class Traits>
auto LinearTable<Traits>::slope_x_2d(const Vector2& rows, int i, Real y, int j) const -> Real {
    int m = Y.length();
    if (j <= 0) return linear_table::slope<Real>(rows[1], X, i);
    if (j >= m) return linear_table::slope<Real>(rows[m], X, i);
    Real lo = linear_table::slope<Real>(rows[j], X, i);
    Real hi = linear_table::slope<Real>(rows[j + 1], X, i);
    return linear_table::blend(lo, hi, Y, y, j);
}

template <class Traits>
auto LinearTable<Traits>::slope_y_2d(const Vector2& rows, Real x, int i, int j) const -> Real {
    if (j <= 0 || j >= Y.length()) return 0;
    Real lo = linear_table::interpolate(rows[j], X, x, i);
    Real hi = linear_table::interpolate(rows[j + 1], X, x, i);
    return (hi - lo) / (Y[j + 1] - Y[j]);
}

template <class Traits>
auto LinearTable<Traits>::curvature_x_2d(const Vector2& rows, Real x, int i, Real y, int j) const -> Real {
    int m = Y.length();
    auto along_row = [&](int r) { return linear_table::second_difference(X, x, i, [&](int k) { return rows[r][k]; }); };
    if (j <= 0) return along_row(1);
    if (j >= m) return along_row(m);
    return linear_table::blend(along_row(j), along_row(j + 1), Y, y, j);
}

template <class Traits>
auto LinearTable<Traits>::curvature_y_2d(const Vector2& rows, Real x, int i, Real y, int j) const -> Real {
    return linear_table::second_difference(Y, y, j,
                                           [&](int k) { return linear_table::interpolate(rows[k], X, x, i); });
}

// ---- lookups ----

template <class Traits>
auto LinearTable<Traits>::evaluate(const Point& point) const -> Real {
    Search search;
    return evaluate(point, search);
}

template <class Traits>
auto LinearTable<Traits>::evaluate(const Point& point, Search& search) const -> Real {
    Real x = Traits::x_of(point);
    Real y = Traits::y_of(point);
    Real z = Traits::z_of(point);
    Real result = 0;
    switch (dimension) {
        case 1: {
            int i = find_x(x, search);
            result = linear_table::interpolate(F1, X, x, i);
            break;
        }
        case 2: {
            int j = find_y(y, search);
            int i = find_x(x, search);
            result = value_2d(F2, x, i, y, j);
            break;
        }
        case 3: {
            int k = find_z(z, search);
            int j = find_y(y, search);
            int i = find_x(x, search);
            int nz = Z.length();
            if (k <= 0)
                result = value_2d(F3[1], x, i, y, j);
            else if (k >= nz)
                result = value_2d(F3[nz], x, i, y, j);
            else
                result = linear_table::blend(value_2d(F3[k], x, i, y, j), value_2d(F3[k + 1], x, i, y, j), Z, z, k);
            break;
        }
        default:
            if (dimension <= 0) return 0;
            rt_uncle("Illegal Dimensionality");
    }
    keep_hints(search, true);
    return result;
}

template <class Traits>
auto LinearTable<Traits>::derivative(const Point& point, int axis) const -> Real {
    Search search;
    return derivative(point, axis, search);
}

template <class Traits>
auto LinearTable<Traits>::derivative(const Point& point, int axis, Search& search) const -> Real {
    if (dimension <= 0) return 0;
    if (axis > dimension || axis < 1) rt_uncle("WRONG DERIVATIVE");
    if (dimension > 3) rt_uncle("Illegal Dimensionality");
    Real x = Traits::x_of(point);
    Real y = Traits::y_of(point);
    Real z = Traits::z_of(point);
    Real result = 0;
    if (dimension == 1) {
        int i = find_x(x, search);
        result = linear_table::slope<Real>(F1, X, i);
    } else if (dimension == 2) {
        int j = find_y(y, search);
        int i = find_x(x, search);
        result = axis == 1 ? slope_x_2d(F2, i, y, j) : slope_y_2d(F2, x, i, j);
    } else {
        int k = find_z(z, search);
        int j = find_y(y, search);
        int i = find_x(x, search);
        int nz = Z.length();
        auto plane_value = [&](int p) { return value_2d(F3[p], x, i, y, j); };
        auto plane_slope = [&](int p) { return axis == 1 ? slope_x_2d(F3[p], i, y, j) : slope_y_2d(F3[p], x, i, j); };
        if (axis == 3)
            result = k <= 0 || k >= nz ? 0 : (plane_value(k + 1) - plane_value(k)) / (Z[k + 1] - Z[k]);
        else if (k <= 0)
            result = plane_slope(1);
        else if (k >= nz)
            result = plane_slope(nz);
        else
            result = linear_table::blend(plane_slope(k), plane_slope(k + 1), Z, z, k);
    }
    keep_hints(search, false);
    return result;
}

template <class Traits>
auto LinearTable<Traits>::curvature(const Point& point, int axis) const -> Real {
    Search search;
    return curvature(point, axis, search);
}

template <class Traits>
auto LinearTable<Traits>::curvature(const Point& point, int axis, Search& search) const -> Real {
    if (dimension <= 0) return 0;
    if (dimension > 3) rt_uncle("Illegal Dimensionality");
    if (dimension == 3) {
        if (axis >= 1 && axis <= 3) rt_uncle("3D Table Curvature not implemented");
        rt_uncle("WRONG DERIVATIVE");
    }
    if (axis > dimension || axis < 1) rt_uncle("WRONG DERIVATIVE");
    Real x = Traits::x_of(point);
    Real y = Traits::y_of(point);
    Real result = 0;
    if (dimension == 1) {
        int i = find_x(x, search);
        result = linear_table::second_difference(X, x, i, [&](int k) { return F1[k]; });
    } else {
        int j = find_y(y, search);
        int i = find_x(x, search);
        result = axis == 1 ? curvature_x_2d(F2, x, i, y, j) : curvature_y_2d(F2, x, i, y, j);
    }
    keep_hints(search, false);
    return result;
}

template <class Traits>
auto LinearTable<Traits>::local_spacing(const Search& search) const -> Real {
    Real sx = linear_table::axis_spacing(X, search.found_x, search.last_x);
    if (dimension == 2) return (sx + linear_table::axis_spacing(Y, search.found_y, search.last_y)) / 2;
    return dimension >= 1 ? sx : 0;
}

// ---- sizing, copying, printing ----

template <class Traits>
void LinearTable<Traits>::set_sizes(int nx, int ny, int nz) {
    switch (dimension) {
        case 1:
            linear_table::resize_zeroed(F1, nx);
            break;
        case 2:
            linear_table::resize_rows(F2, ny, nx);
            break;
        case 3: {
            int old = F3.length();
            F3.Resize(nz, 0);
            for (int p = 1; p <= nz; ++p) {
                if (p > old) F3[p].Resize(0, 0);
                linear_table::resize_rows(F3[p], ny, nx);
            }
            break;
        }
        default:
            break;
    }
}

template <class Traits>
void LinearTable<Traits>::copy(const LinearTable& other) {
    if (this == &other) return;
    dimension = other.dimension;
    auto take = [](auto& mine, const auto& theirs, bool used) {
        if (used)
            mine.assign(theirs);
        else
            mine.resize(0, 0);
    };
    take(X, other.X, dimension >= 1 && dimension <= 3);
    take(Y, other.Y, dimension >= 2 && dimension <= 3);
    take(Z, other.Z, dimension == 3);
    take(F1, other.F1, dimension == 1);
    if (dimension == 2)
        F2.assign(other.F2);
    else
        F2.Resize(0, 0);
    if (dimension == 3)
        F3.assign(other.F3);
    else
        F3.Resize(0, 0);
}

template <class Traits>
void LinearTable<Traits>::print(FILE* file, const char* title) const {
    using linear_table::kPerLine;
    if (dimension < 1 || dimension > 3) {
        std::fprintf(file, "ILLEGAL TABLE DIMENSION %d\n", dimension);
        return;
    }
    std::fputs(title ? title : "", file);
    X.print(file, "X", Traits::kAxisDigits, kPerLine);
    if (dimension >= 2) Y.print(file, "Y", Traits::kAxisDigits, kPerLine);
    if (dimension == 3) Z.print(file, "Z", Traits::kAxisDigits, kPerLine);
    if (dimension == 1) F1.print(file, "F1", Traits::kAxisDigits, kPerLine);
    if (dimension == 2) F2.print(file, "F2", Traits::kDataDigits, kPerLine);
    if (dimension == 3) F3.print(file, "F3", Traits::kDataDigits, kPerLine);
}

// ---- grid refinement ----

namespace linear_table {

// Whether a node of cell i of an axis of n nodes lies within d of c. A node at c
// itself always counts, so a zero tolerance never duplicates a node (a cell of zero
// width would divide by zero in every lookup that lands in it).
template <class Real, class Axis>
bool near_node(const Axis& a, int i, Real c, Real d) {
    int n = a.length();
    auto close = [&](Real node) { return std::abs(node - c) < d || node == c; };
    return (i > 0 && close(a[i])) || (i < n && close(a[i + 1]));
}

}  // namespace linear_table

template <class Traits>
void LinearTable<Traits>::insert_x(Real x, Real tolerance) {
    int n = X.length();
    if (dimension < 1 || dimension > 3 || n < 2) return;
    Real d = (X[n] - X[1]) * tolerance;
    bool outside = false;
    int i = locate(X, 0, outside, x);
    if (linear_table::near_node(X, i, x, d)) return;
    int p = i + 1;
    auto insert_into_row = [&](Vector& row) { row.insert_at(p, linear_table::interpolate(row, X, x, i)); };
    if (dimension == 1) insert_into_row(F1);
    if (dimension == 2)
        for (int r = 1; r <= F2.length(); ++r) insert_into_row(F2[r]);
    if (dimension == 3)   // keeps every plane in step with the axis
        for (int k = 1; k <= F3.length(); ++k)
            for (int r = 1; r <= F3[k].length(); ++r) insert_into_row(F3[k][r]);
    X.insert_at(p, x);
}

template <class Traits>
void LinearTable<Traits>::insert_y(Real y, Real tolerance) {
    if (dimension != 2) rt_trap("insert_y bad dimension");
    int m = Y.length();
    if (m < 2) return;
    Real d = (Y[m] - Y[1]) * tolerance;
    bool outside = false;
    int j = locate(Y, 0, outside, y);
    if (linear_table::near_node(Y, j, y, d)) return;
    int nx = X.length();
    Vector row;
    row.resize(nx, 0);
    for (int c = 1; c <= nx; ++c) {
        if (j <= 0)
            row[c] = F2[1][c];
        else if (j >= m)
            row[c] = F2[m][c];
        else
            row[c] = linear_table::blend(F2[j][c], F2[j + 1][c], Y, y, j);
    }
    int p = j + 1;
    int last = F2.push_empty();
    for (int r = last; r > p; --r) F2[r] = std::move(F2[r - 1]);
    F2[p] = std::move(row);
    Y.insert_at(p, y);
}

template <class Traits>
void LinearTable<Traits>::merge(const LinearTable& other, Real tolerance) {
    if (dimension == 3) rt_trap("unimplemented Table Merge");
    for (int i = 1; i <= other.X.length(); ++i) insert_x(other.X[i], tolerance);
    if (dimension == 2)
        for (int j = 1; j <= other.Y.length(); ++j) insert_y(other.Y[j], tolerance);
}
