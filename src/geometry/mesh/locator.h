// Locator: one evaluation point inside one cell. It is bound to an Element, which holds
// the cell's geometry and coefficient numbering, and keeps the point's barycentric
// (reference) coordinates, its physical position, the Jacobian of the cell map there and
// its inverse, and the values and derivatives of the basis functions at the point.
// Everything that evaluates a field at a point goes through one:
//
//     mesh.load_element(element, c);          // the cell's geometry
//     element.locator.localize(point);        // reference coordinates of the point
//     double u = element.locator.interpolate(element.values[k]);
//
// A Locator is placed at given reference coordinates, at the cell centre, or at a
// physical point, whose coordinates it finds from the straight cell and refines by a
// damped Newton iteration when the cell is curved. The basis is evaluated lazily and the
// physical gradients only on request. A Locator belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/planes.h"
#include "baselib/numerics/points.h"

class BasisTabulation;
class DComplexVector;
class Element;
struct BasisDesc;
struct BasisPoint;
struct DComplex;
struct DPoint2;

// Coordinates of a point on a degenerate triangle or tetrahedron: far outside every cell
// (-1e37 in single precision, as the inside tests compare it).
constexpr double kDegenerateCoordinate = static_cast<double>(-1e37f);

// The shared tables of one list of fixed points for the loaded cell: its geometry basis
// and its basis there. Both are null when the tables do not serve the cell.
struct PointTables {
    const BasisTabulation* geometry = nullptr;
    const BasisTabulation* basis = nullptr;
};

// The four face planes of a tetrahedron (a, b, c, d), through (b, d, c), (c, d, a),
// (a, d, b) and (a, b, c), kept with its corners: many points are placed in one cell
// (the split interpolation places a cell's every dof point), and the planes of the same
// corners are the same numbers.
struct TetFaces {
    DPoint3 corner[4];
    Plane faces[4];
    double whole = 0;   // d's distance from face 4 times that face's area; 0 when degenerate
    bool set = false;

    bool holds(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) const;
    void build(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d);
    // volume_coordinates of the point in the tetrahedron built.
    void coordinates(double out[4], const DPoint3& point) const;
};

class Locator {
public:
    // Newton refinement on a curved cell: iterations, step limits, convergence, restarts.
    static constexpr int kNewtonIterations = 10;
    static constexpr double kStepLimit2d = 1.0;
    static constexpr double kStepLimit3d = 0.5;
    static constexpr double kConverged = 1e-6;
    static constexpr double kSmallestStepLimit = 0.001;   // restart (2n, h/5) while h is above
    static constexpr double kFarFromCell = 25;            // sum of squared coordinates: no Newton

    Locator();
    Locator(const Locator&) = delete;
    Locator& operator=(const Locator&) = delete;

    // ---- lifecycle ----

    // Names the empty vectors and matrices and clears every number and flag.
    void init();
    // Releases every vector and matrix.
    void free();
    void construct_on_element(Element& element);
    // Binds to the element and sizes "b" and "bprime" to its basis; clears the slots and
    // the normal, tangent, basis and gradient flags.
    void attach(Element& element);

    // ---- placement (four coordinates p, q, r, s; those beyond the dimension 0) ----

    // The coordinates alone; the basis and gradients become stale.
    void set_coordinates(const double coords[4]);
    // The coordinates, the mapped point, the axis radius and angle, and the Jacobian
    // (geometry basis on a curved cell, else the linear one).
    void at_reference(const double coords[4]);
    // at_reference with the physical point given instead of mapped.
    void at_reference_point(const double coords[4], const DPoint3& where);
    // The point alone, with its radius and angle about the axis ('x' or 'y'), for a
    // value at a point of space outside any cell.
    void at_point_about_axis(const DPoint3& where, int axis);
    // at_reference at point i of the tables, whose coordinates are coords, then
    // eval_basis, reading the geometry basis and the basis from the tables (computing
    // them when the tables are null): the same values either way.
    void at_point(const PointTables& tables, int i, const double coords[4]);
    // at_point for a point of the tables on the cell where `placed` stands at another of
    // their points: a geometry table of constant derivatives gives the cell one Jacobian,
    // which is taken from there instead of being formed again (the same numbers).
    void at_point(const PointTables& tables, int i, const double coords[4], const Locator& placed);
    // at_reference at coords, read from the tables (the cell's node tables) when coords is
    // exactly their point i, whose entries are the numbers at_reference computes there.
    void at_node(const PointTables& tables, int i, const double coords[4]);
    // set_coordinates then eval_basis, reading the basis from the tables when they are
    // given.
    void basis_at(const PointTables& tables, int i, const double coords[4]);
    // The cell centre, with the basis evaluated there (read from the shared tables of
    // the centroid when they serve the cell).
    void at_centroid();
    // The reference coordinates of a physical point in the loaded cell. Never raises: a
    // Newton iteration that does not converge leaves its last iterate.
    void localize(const DPoint3& where);
    // localize, then whether the smallest coordinate plus the tolerance is positive;
    // that sum goes to *margin when given.
    bool localize_inside(const DPoint3& where, double tolerance, double* margin = nullptr);

    // ---- Jacobian ----

    // jac, det, measure, grad and the norms from the element's geometry slices with the
    // basis; "ILLEGAL JACOBIAN" for a dimension outside 1..3.
    void jacobian(const BasisDesc& basis);
    // Per geometry dof: the physical derivatives times det (3D), times det/2 (2D), or the
    // reference derivative (line); "ILLEGAL DJACOBIAN" for a dimension outside 1..3.
    void geometry_gradients(DVector& gx_out, DVector& gy_out, DVector& gz_out) const;

    // ---- the basis at the point ----

    // Values into "b", reference derivatives into "bprime".
    void eval_basis();
    // The values alone, into out (the same numbers as "b" after eval_basis); the
    // locator's own state does not change.
    void basis_values_at(DVector& out) const;
    // "bx" (and "by" from 2D, "bz" in 3D), evaluating the basis first when needed.
    void eval_gradients();
    // out[i] = sum over k of derivs(k, i) * d(coordinate k)/d(axis), i = 1..n.
    void basis_gradient_component(DVector& out, int n, const DMatrix& derivs, int axis) const;
    // The second physical derivative of the kind (9 to 27) of every basis function, by the
    // chain rule with the constant inverse map (exact on straight cells).
    void basis_second_derivatives(DVector& out, int kind);
    // On a line, d3N/dx3 of every basis function.
    void basis_third_derivatives_1d(DVector& out);

    // ---- interpolation of local values (one per dof of the element) ----

    double interpolate(const DVector& values);
    // Reads a global coefficient vector through the element's "ecofix".
    double interpolate_global(const DVector& vector);
    // The part of the interpolant from the dofs of the given degree.
    double higher_order_part(const DVector& values, int degree);
    // d/dx, d/dy or d/dz (axis 1, 2, 3).
    double interpolate_gradient_component(const DVector& values, int axis);
    // The gradient; components beyond the dimension 0.
    void interpolate_gradient(DPoint3& out, const DVector& values);
    double interpolate_second_derivative(const DVector& values, int kind);
    // On a line every kind gives d3/dx3.
    double interpolate_third_derivative(const DVector& values, int kind);
    // Axis digits a, b, c (0 to 3); the nonzero ones make the kind, dispatched by count.
    double interpolate_derivative(int a, int b, int c, const DVector& values);
    // The kind of the nonzero digits into out; returns their count.
    static int derivative_kind(int& out, int a, int b, int c);
    // The vertex interpolant of per-node (real, imaginary) pairs.
    void interpolate_complex(DComplex& out, const DComplexVector& pairs);
    double dot_local(const DVector& a, const DVector& b) const;
    // sum of local[i] * vector[ecofix[i]].
    double dot_global(const DVector& vector, const DVector& local) const;

    // ---- normals and tangents ----

    // The unit outward normal of local face `side`; outside 1..4 a zero normal and the
    // result is normal_given.
    bool face_normal();
    // The unit tangent of leg `leg` (3D) or side `side` (2D); false and zero when the
    // number is out of range.
    bool edge_tangent();
    // Stores the normalised vector (a zero vector unchanged); returns its length.
    double set_normal(const DPoint3& vector);
    void set_normal_xyz(double x, double y, double z);
    double set_tangent(const DPoint3& vector);
    void set_tangent_xyz(double x, double y, double z);

    // ---- the coordinates ----

    // The first dim + 1 coordinates: the smallest, its index, and the index of the one of
    // smallest magnitude (the side nearest the point). Ties go to the later coordinate; a
    // dimension outside 1..3 gives 0.
    double min_coordinate(int dim) const;
    int min_coordinate_index(int dim) const;
    int nearest_side(int dim) const;
    // p a + q b + r c (+ s d).
    double linear_interp3(double a, double b, double c) const;
    double linear_interp4(double a, double b, double c, double d) const;
    DPoint3 interp_points3(const DPoint3& a, const DPoint3& b, const DPoint3& c) const;
    DPoint3 interp_points4(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) const;
    void get_coordinates(double out[4]) const;

    // ---- printing ----

    // prefix "(" p ["," q ["," r ["," s]]] ")" suffix, by the default number format.
    void print_coords(FILE* file, int dim, const char* prefix, const char* suffix) const;
    void print(FILE* file, const char* title) const;
    // The rows of grad to the thread's log.
    void print_gradients() const;
    // "U", "UX", "UXY", ... for a kind; "illegal" for a value that is none.
    static const char* derivative_name(int kind);

    // ---- the point ----
    double p = 0, q = 0, r = 0, s = 0;
    const double* factors = nullptr;   // the element's cubic orientation factors
    Element* element = nullptr;        // not owned
    uint8_t side = 0;                  // local side or face, set by the caller
    uint8_t leg = 0;                   // local leg (3D), set by the caller
    uint8_t node = 0;                  // local vertex the point was placed on, else 0
    bool normal_set = false;
    bool tangent_set = false;
    bool normal_given = false;
    bool basis_ready = false;
    bool gradients_ready = false;
    int newton_steps = 0;              // Newton steps of the last localisation
    DPoint3 point;
    double normal[3] = {};
    double tangent[3] = {};
    double radius = 0;
    double angle = 0;
    // ---- the cell map at the point ----
    double det = 0;
    double measure = 0;
    double jac[3][4] = {};   // d(x, y, z)/d(p, q, r, s)
    double grad[4][3] = {};  // d(p, q, r, s)/d(x, y, z)
    double len1 = 0;
    double gx = 0;
    double gz = 0;
    double gx2 = 0;
    double gy2 = 0;
    double gz2 = 0;
    // ---- the basis at the point ----
    DVector b;
    DVector bx;
    DVector by;
    DVector bz;
    DMatrix bprime;
    DVector xb;
    DMatrix xbprime;
    DVector bpp, bpq, bpr, bqq, bqr, brr;
    DVector bppp, bppq, bppr, bpqq, bpqr, bprr, bqqq, bqqr, bqrr, brrr;

private:
    TetFaces tet_faces_;   // of the cell the last 3D point was placed in
    BasisPoint basis_point() const;
    void clear_placement_flags();
    void set_axis_place();
    void map_jacobian(const BasisDesc& basis);
    bool load_tabulated(const PointTables& tables, int i, const double coords[4], const Locator* placed = nullptr);
    void copy_map(const Locator& from, int dim);
    void localize_triangle();
    void localize_tet();
    void localize_line();
    void refine_by_newton(int iterations, double step_limit, const double straight[4]);
    void curved_map(DPoint3& x, DPoint3 dx[4], const double lambda[4]) const;
    void reference_second(int dim);
    void reference_third(int dim);
    double second_of(int i, int a, int b) const;
    double third_of(int i, int a, int b, int c) const;

    // The tables of the element's basis the point was placed from, and the point's number
    // there; null once the coordinates change.
    const BasisTabulation* table_ = nullptr;
    int table_point_ = 0;
};

// A list of owned Locators, 1-based.
class LocatorList {
public:
    // Grows to max(count, capacity), keeping the Locators and making new ones; sets the count.
    void resize(int count, int capacity);
    // Frees every Locator and the array.
    void destruct();
    Locator& operator[](int i) { return *entries_[i]; }
    int count() const { return count_; }
    int capacity() const { return capacity_; }

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Locator>[]> entries_;
};

// ---- coordinates of simplices ----

// Triangle (a, b, c) in the x-y plane; all three kDegenerateCoordinate when it has no area.
void area_coordinates(double out[3], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& point);
// Tetrahedron (a, b, c, d): coordinate k by the point's distance from face k (faces
// through (b, d, c), (c, d, a), (a, d, b), (a, b, c)) weighted by the face's area.
void volume_coordinates(double out[4], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                        const DPoint3& point);
// The coordinates and their minimum.
double triangle_min_barycentric(double out[3], const DPoint3& a, const DPoint3& b, const DPoint3& c,
                                const DPoint3& point);
double tet_min_barycentric(double out[4], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                           const DPoint3& point);
// (t, 1 - t), t the parameter of the point's projection on a->b in the x-y plane.
void segment_coordinates(double out[2], const DPoint3& a, const DPoint3& b, const DPoint3& point);
double segment_min_coordinate(double out[2], const DPoint3& a, const DPoint3& b, const DPoint3& point);
// out = (1 - t) a + t b, four coordinates.
void lerp_coordinates(double out[4], const double a[4], const double b[4], double t);
// Divides values[0..n] by their sum.
void normalize_coordinates(double* values, int n);
// Over the basis's dim + 1 coordinates.
double coordinate_distance(const double a[4], const double b[4], const BasisDesc& basis);
double coordinate_distance2(const double a[4], const double b[4], const BasisDesc& basis);
// out.x the distance from the symmetry axis ('x' or 'y'), out.y the angle about it; any
// other axis gives (0, 0).
void axis_radius(DPoint2& out, const DPoint3& point, int axis);
