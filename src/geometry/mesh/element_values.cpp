// The Element's coefficients: gathers from and scatters to global vectors through
// "ecofix", and the solve that turns values at the dofs' reference positions into the
// hierarchical coefficients of the basis.
#include "baselib/containers/complex_vector.h"
#include "geometry/mesh/element.h"

namespace {

template <class Vector>
void fit(Vector& v, int n) {
    if (v.length() != n) v.resize(n);
}

}  // namespace

// ---- gather and scatter ----

// The first `count` coefficients of the vector, 0 for the other dofs.
void Element::gather_row(DVector& row, const DVector& vector, int count) const {
    fit(row, ndof);
    for (int i = 1; i <= ndof; ++i) row[i] = i <= count ? vector[ecofix[i]] : 0;
}

void Element::get_cslice(DVector& out, const DVector& vector) const {
    out.set_name("cslice");
    gather_row(out, vector, ndof);
}

void Element::get_cslice_ptrs(DVector& out, const DComplexVector& pairs, int part) const {
    out.set_name("cslice");
    fit(out, ndof);
    for (int i = 1; i <= ndof; ++i) {
        const DComplex& v = pairs[ecofix[i]];
        out[i] = part == 1 ? v.re : v.im;
    }
}

void Element::clear_values(DVector2& table, int n) const {
    table.resize_all(n, ndof);
    for (int k = 1; k <= n; ++k) table[k].fill(0);
}

void Element::gather_values_to(DVector2& table, const DVector2& vectors) const {
    table.resize_all(vectors.length(), ndof);
    for (int k = 1; k <= vectors.length(); ++k) gather_row(table[k], vectors[k], ndof);
}

void Element::gather_values_ptrs_to(DVector2& table, std::span<const DVector* const> pointers) const {
    int n = static_cast<int>(pointers.size());
    table.resize_all(n, ndof);
    for (int k = 1; k <= n; ++k)
        if (pointers[k - 1]) gather_row(table[k], *pointers[k - 1], ndof);
}

void Element::gather_tslice(const DVector& vector, int n) {
    gather_row(tslice, vector, n);
    tslice_source = &vector;
}

void Element::gather_values_list(const DVector2& vectors, const LVector& counts) {
    int variables = vectors.length();
    values.resize_all(variables, ndof);
    for (int k = 1; k <= variables; ++k)
        if (vectors[k].length() > 1) gather_row(values[k], vectors[k], counts[k]);
    values_source = &vectors;
}

// Dofs beyond a variable's count are zeroed: interpolation sums every dof, so whatever
// an earlier cell left there would reach a lower-order variable's value.
void Element::gather_values(std::span<const DVector* const> pointers, const LVector& counts) {
    int variables = static_cast<int>(pointers.size());
    values.resize_all(variables, ndof);
    for (int k = 1; k <= variables; ++k)
        if (counts[k] != 0 && pointers[k - 1]) gather_row(values[k], *pointers[k - 1], counts[k]);
    values_source = pointers.data();
}

void Element::gather_tslice_cached(const DVector& vector, int n) {
    if (tslice_source != &vector) gather_tslice(vector, n);
}

void Element::gather_values_list_cached(const DVector2& vectors, const LVector& counts) {
    if (values_source != &vectors) gather_values_list(vectors, counts);
}

void Element::gather_values_cached(std::span<const DVector* const> pointers, const LVector& counts) {
    if (values_source != pointers.data()) gather_values(pointers, counts);
}

void Element::scatter_tslice(DVector& vector, int n) const {
    for (int i = 1; i <= ndof; ++i) vector[ecofix[i]] = i <= n ? tslice[i] : 0;
}

void Element::scatter_values(std::span<DVector* const> pointers, const LVector& counts) const {
    for (int k = 1; k <= static_cast<int>(pointers.size()) && k <= values.length(); ++k) {
        if (!pointers[k - 1]) continue;
        DVector& vector = *pointers[k - 1];
        for (int i = 1; i <= ndof; ++i) vector[ecofix[i]] = i <= counts[k] ? values[k][i] : 0;
    }
}

void Element::clear_sources() {
    values_source = nullptr;
    tslice_source = nullptr;
}

// ---- values at reference positions to coefficients ----

// node_basis row i: every basis function at the reference position of listed dof i;
// rhs_matrix the listed columns of those rows, LU-factored.
void Element::factor_listed(const LVector& dofs) {
    int m = dofs.length();
    if (node_basis.rows() != m || node_basis.columns() != ndof) node_basis.Resize(m, ndof, m);
    if (rhs_matrix.rows() != m || rhs_matrix.columns() != m) rhs_matrix.Resize(m, m, m);
    const PointTable& nodes = *ubasis->nodes;
    const PointTables tables = node_tables();
    for (int i = 1; i <= m; ++i) {
        locator.basis_at(tables, dofs[i], nodes[dofs[i]].coord);
        for (int l = 1; l <= ndof; ++l) node_basis(i, l) = locator.b[l];
    }
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) rhs_matrix(i, j) = node_basis(i, dofs[j]);
    rhs_matrix.lu_factor(pivot_scale, pivots);
}

// The listed coefficients of one row, from the given values at their positions and the
// other coefficients of the row.
void Element::solve_listed(DVector& coefficients, const DVector& given, const LVector& dofs) {
    int m = dofs.length();
    for (int j = 1; j <= m; ++j) coefficients[dofs[j]] = 0;
    fit(rhs, m);
    for (int j = 1; j <= m; ++j) {
        double others = 0;
        for (int l = 1; l <= ndof; ++l) others += node_basis(j, l) * coefficients[l];
        rhs[j] = given[dofs[j]] - others;
    }
    rhs_matrix.lu_solve(solution, rhs, pivots);
    for (int j = 1; j <= m; ++j) coefficients[dofs[j]] = solution[j];
}

void Element::load_rhs(const DVector2& table, const LVector& dofs) {
    if (dofs.length() == 0) return;
    values.resize_like(table);
    factor_listed(dofs);
    for (int k = 1; k <= table.length(); ++k) solve_listed(values[k], table[k], dofs);
}

void Element::load_tslice_rhs(const DVector& given, const LVector& dofs) {
    if (dofs.length() == 0) return;
    fit(tslice, ndof);
    factor_listed(dofs);
    solve_listed(tslice, given, dofs);
}

void Element::get_tslice(const DVector& nodal) {
    fit(tslice, ndof);
    tslice.fill(0);
    fit(all_dofs, ndof);
    for (int i = 1; i <= ndof; ++i) all_dofs[i] = i;
    load_tslice_rhs(nodal, all_dofs);
}
