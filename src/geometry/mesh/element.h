// Element: the local view of one cell of a mesh, the unit in which the system evaluates,
// integrates and assembles. It holds the cell's vertices and their positions, its sides,
// legs and neighbours, the coefficient number of each dof, the geometry of a curved
// cell and local copies of field coefficients, with one Locator inside that evaluates at
// points of the cell:
//
//     element.attach(mesh);                  // once per mesh and basis
//     mesh.load_element(element, c);         // geometry (and, on a computational mesh, dofs)
//     element.gather_values_list(u, counts); // coefficients of the cell
//     element.locator.at_reference(coords);  // evaluate...
//
// It also turns values at the dofs' reference positions into the hierarchical
// coefficients of the basis, which refinement uses to give new dofs their values. An
// Element is reused cell after cell without allocating and belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/locator.h"
#include "solve/formulation/quadrature_rules.h"

class CoreMesh;
class DComplexVector;

class Element {
public:
    Element();
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // ---- lifecycle ----

    // The Locator and the empty containers; no basis, no mesh, cell 0.
    void construct();
    void construct_on_mesh(CoreMesh& mesh);
    // Binds to the mesh and sizes every array to its bases. Arrays are resized only when
    // their length differs, so attaching again to the same mesh costs nothing.
    void attach(CoreMesh& mesh);
    // Releases every container, the Locator's too.
    void destruct();

    // ---- geometry (after the mesh's load_element has filled the cell's lists) ----

    // "pos", the slices and the bulges of the loaded cell.
    void load_geometry();
    // sarea: length, area (unsigned, in space) or signed volume of the straight cell.
    double straight_measure();
    // The physical point of reference coordinates.
    void map_point(DPoint3& out, const double coords[4]);
    // map_point at point i of the geometry basis's tables.
    void map_tabulated(DPoint3& out, const BasisTabulation& geometry, int i);
    // The shared tables (see basis_tabulation.h) of the geometry basis and the basis at
    // the rule's points in the place, at the reference positions of the basis's dofs and
    // at the centroid; null where they do not serve the loaded cell.
    PointTables rule_tables(const QuadratureRule& rule, int place) const;
    PointTables node_tables() const;
    PointTables centroid_tables() const;
    // Makes `center` valid.
    void centroid();
    // The cell's measure, also kept in `area` except for a tet4 cell (see cell_area in
    // the source); the hint 3 measures a straight triangle in space.
    double cell_area(int dimension_hint);
    // Whether every coordinate of the point exceeds -tolerance.
    bool contains(const DPoint3& point, double tolerance);
    // xbasis on a curved cell of a curved geometry, else vbasis.
    const BasisDesc& geometry_basis() const;

    // ---- gather and scatter (global vectors indexed through "ecofix") ----

    void get_cslice(DVector& out, const DVector& vector) const;
    // From (real, imaginary) pairs: the real part for part 1, else the imaginary part.
    void get_cslice_ptrs(DVector& out, const DComplexVector& pairs, int part) const;
    // n rows of ndof zeros.
    void clear_values(DVector2& table, int n) const;
    void gather_values_to(DVector2& table, const DVector2& vectors) const;
    void gather_values_ptrs_to(DVector2& table, std::span<const DVector* const> pointers) const;
    // "tslice" = the first n coefficients of the vector, 0 beyond.
    void gather_tslice(const DVector& vector, int n);
    // `values` row k = the first counts[k] coefficients of vector k, 0 beyond; a vector
    // of one entry or none keeps its row.
    void gather_values_list(const DVector2& vectors, const LVector& counts);
    // The same from pointers; a variable with count 0 (or no vector) keeps its row.
    void gather_values(std::span<const DVector* const> pointers, const LVector& counts);
    // The three gathers, doing nothing when the source is the one gathered last.
    void gather_tslice_cached(const DVector& vector, int n);
    void gather_values_list_cached(const DVector2& vectors, const LVector& counts);
    void gather_values_cached(std::span<const DVector* const> pointers, const LVector& counts);
    // The first n (counts[k]) coefficients written back, 0 to the other dofs.
    void scatter_tslice(DVector& vector, int n) const;
    void scatter_values(std::span<DVector* const> pointers, const LVector& counts) const;
    // Forgets the gather sources, so that the next gathers copy again.
    void clear_sources();

    // ---- values at reference positions to coefficients ----

    // "tslice" = the coefficients whose interpolant takes nodal[d] at the reference
    // position of every dof d.
    void get_tslice(const DVector& nodal);
    // Only the listed dofs of "tslice" change, so that the interpolant takes given[d] at
    // the reference position of each listed dof d.
    void load_tslice_rhs(const DVector& given, const LVector& dofs);
    // The same for every row of `values` from the rows of a per-variable table.
    void load_rhs(const DVector2& table, const LVector& dofs);

    // The header line, the vertices, the bulges of a curved cell and the index lists;
    // with_values adds `values`.
    void print(FILE* file, const char* title, bool with_values) const;

    // ---- the record ----
    bool curved = false;
    bool centroid_ready = false;
    bool attached = false;
    const BasisDesc* ubasis = nullptr;
    const BasisDesc* xbasis = nullptr;
    const BasisDesc* vbasis = nullptr;
    CoreMesh* mesh = nullptr;   // not owned
    Locator locator;
    uint8_t ndof = 0;
    uint8_t xndof = 0;
    uint8_t dim = 0;
    uint8_t ncurved = 0;        // curved edge slots: 3 sides in 2D, 6 legs in 3D
    int32_t region = 0;
    int32_t cell = 0;
    DPoint3 center;
    LVector enabor;
    LVector enodix;
    LVector esidix;
    LVector elegix;
    LVector ecofix;
    DPoint3Vector pos;
    DPoint3Vector bulge;
    DVector xslice;
    DVector yslice;
    DVector zslice;
    double sarea = 0;
    double area = 0;
    char axis = 0;
    double factors[6] = {kCubicEdgeFactor, kCubicEdgeFactor, kCubicEdgeFactor,
                         kCubicEdgeFactor, kCubicEdgeFactor, kCubicEdgeFactor};
    DVector2 values;
    const void* values_source = nullptr;
    DVector tslice;
    const void* tslice_source = nullptr;
    // ---- work ----
    DVector xvalues;
    DMatrix newton_matrix;
    DMatrix node_basis;
    DVector rhs;
    DMatrix rhs_matrix;
    DVector solution;
    LVector pivots;
    DVector pivot_scale;
    LVector all_dofs;

private:
    void map_values(DPoint3& out, const BasisDesc& basis);
    PointTables served(const BasisTabulation* geometry, const BasisTabulation* basis) const;
    void gather_row(DVector& row, const DVector& vector, int count) const;
    void factor_listed(const LVector& dofs);
    void solve_listed(DVector& coefficients, const DVector& given, const LVector& dofs);
};

// A list of owned Elements, 1-based.
class ElementList {
public:
    // Grows to max(count, capacity), keeping the Elements and making new ones; sets the count.
    void resize(int count, int capacity);
    // Frees every Element and the array.
    void destruct();
    Element& operator[](int i) { return *entries_[i]; }
    int count() const { return count_; }
    int capacity() const { return capacity_; }

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Element>[]> entries_;
};

// The quadrature rules of the basis kinds. Row 0 holds, per geometry basis id, the rule
// cell_area integrates with; the other rows stay unselected.
extern QuadratureRule element_rules[kBasisKinds][kBasisKinds];

// Selects row 0 of element_rules.
void init_element_tables();
// The basis tables and the element tables, built by the first call only. The program
// calls it at start-up, before any job thread starts; tests call it too.
void init_mesh_tables_once();
