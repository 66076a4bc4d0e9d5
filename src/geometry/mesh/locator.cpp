// The Locator: placement, localisation (straight coordinates, then Newton on a curved
// cell), the Jacobian of the cell map, and the coordinates of simplices.
#include "geometry/mesh/locator.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/basis_tabulation.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"

namespace {

double sum_of_squares(const double* c, int n) {
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += c[k] * c[k];
    return sum;
}

}  // namespace

// ---- lifecycle ----

Locator::Locator() { init(); }

// Resets the numbers and flags but releases no storage. The cached tetrahedron planes are left
// alone, which is harmless because they are reused only when all four corners match.
void Locator::init() {
    b.set_name("b");
    bx.set_name("bx");
    by.set_name("by");
    bz.set_name("bz");
    bprime.set_name("bprime");
    xb.set_name("xb");
    xbprime.set_name("xbprime");
    bpp.set_name("bpp");
    bpq.set_name("bpq");
    bpr.set_name("bpr");
    bqq.set_name("bqq");
    bqr.set_name("bqr");
    brr.set_name("brr");
    p = q = r = s = 0;
    factors = nullptr;
    table_ = nullptr;
    element = nullptr;
    side = leg = node = 0;
    normal_set = tangent_set = normal_given = basis_ready = gradients_ready = false;
    newton_steps = 0;
    point = DPoint3{};
    for (int k = 0; k < 3; ++k) normal[k] = tangent[k] = 0;
    radius = angle = det = measure = len1 = gx = gz = gx2 = gy2 = gz2 = 0;
    for (auto& row : jac)
        for (double& v : row) v = 0;
    for (auto& row : grad)
        for (double& v : row) v = 0;
}

void Locator::free() {
    for (DVector* v : {&b, &bx, &by, &bz, &xb, &bpp, &bpq, &bpr, &bqq, &bqr, &brr, &bppp, &bppq, &bppr, &bpqq, &bpqr,
                       &bprr, &bqqq, &bqqr, &bqrr, &brrr})
        v->release();
    bprime.Release();
    xbprime.Release();
}

void Locator::construct_on_element(Element& e) {
    init();
    attach(e);
}

void Locator::attach(Element& e) {
    // The element and its factors are borrowed pointers, so the Element must outlive this binding.
    element = &e;
    int n = e.ndof;
    // Storage is resized only when the shape differs, so moving between cells of one basis
    // allocates nothing. The coordinates, the point and the Jacobian still belong to the previous
    // cell until one of the placement methods runs.
    if (b.length() != n) b.resize(n);
    if (bprime.rows() != e.dim || bprime.columns() != n) bprime.Resize(e.dim, n, e.dim);
    factors = e.factors;
    table_ = nullptr;
    side = leg = node = 0;
    normal_set = tangent_set = false;
    basis_ready = gradients_ready = false;
}

// ---- placement ----

BasisPoint Locator::basis_point() const {
    BasisPoint at;
    at.coord[0] = p;
    at.coord[1] = q;
    at.coord[2] = r;
    at.coord[3] = s;
    if (factors)
        for (int k = 0; k < 6; ++k) at.factor[k] = factors[k];
    return at;
}

void Locator::get_coordinates(double out[4]) const {
    out[0] = p;
    out[1] = q;
    out[2] = r;
    out[3] = s;
}

void Locator::set_coordinates(const double coords[4]) {
    p = coords[0];
    q = coords[1];
    r = coords[2];
    s = coords[3];
    // Everything evaluated at the old coordinates is stale from here on. Callers that read the
    // basis from tables must therefore set table_ and basis_ready after this call, not before it.
    basis_ready = gradients_ready = false;
    table_ = nullptr;
}

void Locator::clear_placement_flags() {
    // table_ is left alone, so this may follow load_tabulated without losing the table. It does
    // drop basis_ready, which is why at_point raises that flag only afterwards.
    basis_ready = gradients_ready = false;
    normal_set = tangent_set = false;
    node = leg = side = 0;
}

void Locator::set_axis_place() {
    // Without an axis the radius and angle keep their earlier values.
    if (!element || !element->axis) return;
    DPoint2 place;
    axis_radius(place, point, element->axis);
    radius = place.x;
    angle = place.y;
}

void Locator::at_point_about_axis(const DPoint3& where, int axis) {
    point = where;
    DPoint2 place;
    axis_radius(place, where, axis);
    radius = place.x;
    angle = place.y;
}

void Locator::at_reference(const double coords[4]) {
    // The order matters: the Jacobian is evaluated at p, q, r, s, so they must be stored first,
    // and the axis radius is taken from the mapped point. The basis itself is left stale, to be
    // evaluated when it is needed.
    set_coordinates(coords);
    element->map_point(point, coords);
    set_axis_place();
    jacobian(element->geometry_basis());
    clear_placement_flags();
}

void Locator::at_reference_point(const double coords[4], const DPoint3& where) {
    set_coordinates(coords);
    point = where;
    set_axis_place();
    jacobian(element->geometry_basis());
    clear_placement_flags();
}

// The point, the Jacobian and the basis from the tables; false, with nothing changed,
// when there are none.
bool Locator::load_tabulated(const PointTables& tables, int i, const double coords[4], const Locator* placed) {
    // The test comes before any write, so on false the caller can fall back to computing
    // everything from the previous state.
    if (!tables.geometry || !tables.basis) return false;
    set_coordinates(coords);
    element->map_tabulated(point, *tables.geometry, i);
    set_axis_place();
    tables.geometry->copy_values(xb, i, factors);
    tables.geometry->copy_derivatives(xbprime, i, factors);
    // With constant derivatives the map has one Jacobian over the whole cell, so the one already
    // formed in placed is copied. placed must stand in the same cell. xb and xbprime are still
    // loaded for this point, as the geometry values differ from point to point.
    if (placed && tables.geometry->constant_derivatives())
        copy_map(*placed, tables.geometry->basis().dim);
    else
        map_jacobian(tables.geometry->basis());
    tables.basis->copy_values(b, i, factors);
    tables.basis->copy_derivatives(bprime, i, factors);
    // Set last because set_coordinates above cleared it; the pair records where b and bprime came
    // from.
    table_ = tables.basis;
    table_point_ = i;
    return true;
}

void Locator::at_point(const PointTables& tables, int i, const double coords[4]) {
    if (!load_tabulated(tables, i, coords)) {
        // eval_basis has to follow, since at_reference ends by marking the basis stale.
        at_reference(coords);
        eval_basis();
        return;
    }
    clear_placement_flags();
    basis_ready = true;
}

void Locator::at_point(const PointTables& tables, int i, const double coords[4], const Locator& placed) {
    if (!load_tabulated(tables, i, coords, &placed)) {
        at_reference(coords);
        eval_basis();
        return;
    }
    clear_placement_flags();
    basis_ready = true;
}

namespace {

bool is_table_point(const BasisTabulation* table, int i, const double coords[4]) {
    // Points are numbered from 1. The comparison is exact, with no tolerance, because a table
    // entry may replace a computed value only at the very same coordinates.
    return table && i >= 1 && i <= table->count() && std::equal(coords, coords + 4, table->coords(i));
}

}  // namespace

void Locator::at_node(const PointTables& tables, int i, const double coords[4]) {
    // Both tables must hold the point, since at_point reads geometry and basis at the same index.
    // The two branches differ in one respect: the table branch leaves the basis ready, the other
    // leaves it to be evaluated later.
    if (is_table_point(tables.geometry, i, coords) && is_table_point(tables.basis, i, coords))
        at_point(tables, i, coords);
    else
        at_reference(coords);
}

// What map_jacobian sets (the length only on a line).
void Locator::copy_map(const Locator& from, int dim) {
    det = from.det;
    measure = from.measure;
    // The comma expression copies both matrices in one pass, as jac is 3 by 4 and grad is its 4 by
    // 3 counterpart with the indices swapped.
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k) jac[a][k] = from.jac[a][k], grad[k][a] = from.grad[k][a];
    if (dim == 1) len1 = from.len1;
    gx = from.gx;
    gz = from.gz;
    gx2 = from.gx2;
    gy2 = from.gy2;
    gz2 = from.gz2;
}

void Locator::basis_at(const PointTables& tables, int i, const double coords[4]) {
    // Only the coordinates and the basis move. The physical point, jac and grad stay those of the
    // last full placement, so this suits callers that need values or reference derivatives alone.
    set_coordinates(coords);
    if (!tables.basis) {
        eval_basis();
        return;
    }
    tables.basis->copy_values(b, i, factors);
    tables.basis->copy_derivatives(bprime, i, factors);
    table_ = tables.basis;
    table_point_ = i;
    basis_ready = true;
}

void Locator::at_centroid() {
    const double* coords = ref_centroids[element->dim].coord;
    // The centroid tables hold a single point, number 1. The flags are set by hand here instead of
    // through clear_placement_flags, so side, leg and node survive the move to the centre.
    if (load_tabulated(element->centroid_tables(), 1, coords)) {
        basis_ready = true;
        gradients_ready = false;
        normal_set = tangent_set = false;
        return;
    }
    set_coordinates(coords);
    element->map_point(point, coords);
    set_axis_place();
    jacobian(element->geometry_basis());
    eval_basis();
    // The basis is new, so gradients taken at the last point no longer hold.
    gradients_ready = false;
    normal_set = tangent_set = false;
}

void Locator::localize(const DPoint3& where) {
    point = where;
    set_axis_place();
    // Reset here and not in refine_by_newton, so the count adds up over all the restarts of one
    // localisation.
    newton_steps = 0;
    // When no cell is loaded, only the point and its axis place change; p, q, r, s keep their
    // earlier values.
    if (element && element->cell > 0) {
        switch (element->dim) {
            case 1: localize_line(); break;
            case 2: localize_triangle(); break;
            case 3: localize_tet(); break;
            default: break;
        }
    }
    clear_placement_flags();
    normal_given = false;
}

bool Locator::localize_inside(const DPoint3& where, double tolerance, double* margin) {
    localize(where);
    // Barycentric coordinates sum to 1 and are all non-negative inside the cell, so the smallest
    // one decides. With a smallest coordinate of -0.01 and a tolerance of 0.02 the margin is 0.01
    // and the point is accepted. A degenerate cell gives about -1e37, which no ordinary tolerance
    // lifts above zero.
    double sum = min_coordinate(element->dim) + tolerance;
    if (margin) *margin = sum;
    return sum > 0;
}

void Locator::localize_triangle() {
    const Element& e = *element;
    double c[4] = {0, 0, 0, 0};
    area_coordinates(c, e.pos[1], e.pos[2], e.pos[3], point);
    set_coordinates(c);
    // The Jacobian of the straight cell is formed first and stays in force whenever Newton is not
    // run.
    jacobian(*e.vbasis);
    // Newton runs only on a cell that is really curved and for a point reasonably near it.
    // Coordinates (4, -2, -1) give 16 + 4 + 1 = 21 and are refined; (5, -2, -2) give 33 and keep
    // their straight values. Degenerate coordinates of -1e37 are also stopped here.
    if (&e.geometry_basis() == e.xbasis && e.ncurved > 0 && sum_of_squares(c, 3) < kFarFromCell)
        refine_by_newton(kNewtonIterations, kStepLimit2d, c);
}

void Locator::localize_tet() {
    const Element& e = *element;
    double c[4];
    // The planes are rebuilt only when a corner has changed, so placing many points in one cell
    // costs one build.
    if (!tet_faces_.holds(e.pos[1], e.pos[2], e.pos[3], e.pos[4])) tet_faces_.build(e.pos[1], e.pos[2], e.pos[3], e.pos[4]);
    tet_faces_.coordinates(c, point);
    set_coordinates(c);
    jacobian(*e.vbasis);
    if (&e.geometry_basis() == e.xbasis && e.ncurved > 0 && sum_of_squares(c, 4) < kFarFromCell)
        refine_by_newton(kNewtonIterations, kStepLimit3d, c);
}

// From the centre with the Jacobian there; no iteration.
void Locator::localize_line() {
    const Element& e = *element;
    // The derivative is taken at the centre, so the coordinates are set twice: first for the
    // Jacobian, then to the result.
    set_coordinates(ref_centroids[1].coord);
    jacobian(e.geometry_basis());
    // On a straight line grad[0][0] is 1 / (x1 - x2). With x1 = 2, x2 = 6 and x = 3 it is -0.25,
    // so the first coordinate is (3 - 6) * -0.25 = 0.75 and the second 0.25; check: 0.75 * 2 +
    // 0.25 * 6 = 3.
    double c[4] = {(point.x - e.xslice[2]) * grad[0][0], 0, 0, 0};
    c[1] = 1 - c[0];
    set_coordinates(c);
}

// The quadratic map x(lambda) = sum lambda_i X_i + 4 sum over the edges lambda_a lambda_b
// bulge_e, with every lambda independent, and its derivatives dx/dlambda_j.
void Locator::curved_map(DPoint3& x, DPoint3 dx[4], const double lambda[4]) const {
    namespace ln = local_numbering;
    using namespace point_math;
    const Element& e = *element;
    x = DPoint3{};
    // The straight part: a cell of dimension d has d + 1 vertices, and the derivative by each
    // coordinate is simply that vertex.
    for (int j = 0; j <= e.dim; ++j) {
        dx[j] = e.pos[j + 1];
        x = add_scaled(x, lambda[j], e.pos[j + 1]);
    }
    for (int k = 1; k <= e.ncurved; ++k) {
        // The numbering tables count vertices from 1 and lambda from 0, hence the -1. bulge[k]
        // must follow the same side or leg numbering as these tables.
        int a = (e.dim == 2 ? ln::kTriangleSide[k][0] : ln::kTetLeg[k][0]) - 1;
        int c = (e.dim == 2 ? ln::kTriangleSide[k][1] : ln::kTetLeg[k][1]) - 1;
        const DPoint3& g = e.bulge[k];
        // The factor 4 makes the bulge the displacement of the edge's midpoint: there both
        // coordinates are 0.5 and 4 * 0.5 * 0.5 = 1. The term vanishes at both ends, so the
        // vertices stay in place. The next two lines are its product rule.
        x = add_scaled(x, 4 * lambda[a] * lambda[c], g);
        dx[a] = add_scaled(dx[a], 4 * lambda[c], g);
        dx[c] = add_scaled(dx[c], 4 * lambda[a], g);
    }
}

// Damped Newton from the straight coordinates; a run that does not converge restarts
// with twice the iterations and a fifth of the step limit while the limit allows.
void Locator::refine_by_newton(int iterations, double step_limit, const double straight[4]) {
    Element& e = *element;
    // One unknown for each coordinate: dim equations ask the map to hit the point and one more
    // keeps the coordinates summing to 1, because curved_map treats them as independent.
    int n = e.dim + 1;
    // The work matrix belongs to the element, so locators bound to the same element share it and
    // must not refine at the same time.
    DMatrix& m = e.newton_matrix;
    double lambda[4] = {straight[0], straight[1], straight[2], straight[3]};
    double step[4] = {0, 0, 0, 0};
    for (int i = 0; i < iterations; ++i) {
        DPoint3 x;
        DPoint3 dx[4];
        curved_map(x, dx, lambda);
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            m(1, j + 1) = dx[j].x;
            m(2, j + 1) = dx[j].y;
            if (n == 4) m(3, j + 1) = dx[j].z;
            // The last row reads -(sum of steps) = sum - 1. If the coordinates add up to 1.2, the
            // right side is 0.2 and the full step takes 0.2 off their total.
            m(n, j + 1) = -1;
            sum += lambda[j];
        }
        // A singular system leaves the step as it was.
        if (n == 3)
            m.solve3(step[0], step[1], step[2], point.x - x.x, point.y - x.y, sum - 1);
        else
            m.solve4_values(step[0], step[1], step[2], step[3], point.x - x.x, point.y - x.y, point.z - x.z, sum - 1);
        double length = std::sqrt(sum_of_squares(step, n));
        // A step that is too long keeps its direction and is shortened: a length of 2.5 against a
        // limit of 1 is scaled by 0.4. The recorded length becomes the limit, so the convergence
        // test sees the step really taken.
        if (length > step_limit) {
            for (int j = 0; j < n; ++j) step[j] *= step_limit / length;
            length = step_limit;
        }
        for (int j = 0; j < n; ++j) lambda[j] += step[j];
        ++newton_steps;
        // Tested after the step has been added, so the accepted coordinates include the last
        // correction. They are stored before the Jacobian, which is evaluated at them.
        if (length < kConverged) {
            set_coordinates(lambda);
            jacobian(*e.xbasis);
            return;
        }
    }
    // Each restart begins again from the straight coordinates, not from the last iterate. In 2D
    // the limits run 1, 0.2, 0.04, 0.008, 0.0016, 0.00032 with 10 to 320 iterations, at most 630
    // steps; in 3D five runs from 0.5 down to 0.0008 take at most 310.
    if (step_limit > kSmallestStepLimit) {
        refine_by_newton(2 * iterations, step_limit / 5, straight);
        return;
    }
    // Out of restarts: the last iterate is kept, with the Jacobian of the curved map at it, and
    // newton_steps is the only trace of the effort.
    set_coordinates(lambda);
    jacobian(*e.xbasis);
}

// ---- Jacobian ----

void Locator::jacobian(const BasisDesc& basis) {
    // Works at the stored coordinates, so these must be set before the call. xb and xbprime are
    // overwritten and stay available to geometry_gradients.
    BasisPoint at = basis_point();
    basis_values(xb, basis, at);
    basis_derivatives(xbprime, basis, at);
    map_jacobian(basis);
}

// The Jacobian from the geometry basis's derivatives in xbprime.
void Locator::map_jacobian(const BasisDesc& basis) {
    const Element& e = *element;
    // Clearing is required, not just tidy: the 3D case accumulates its last column and row with
    // -=, and lower dimensions rely on the unused entries being 0.
    for (auto& row : jac)
        for (double& v : row) v = 0;
    for (auto& row : grad)
        for (double& v : row) v = 0;
    gx2 = gy2 = gz2 = gx = gz = 0;
    int n = basis.ndof;
    // d(x, y, z)/d(independent coordinate k)
    auto slope = [&](const DVector& slice, int k) {
        double sum = 0;
        // The slice holds one coordinate of the geometry dofs, so this is the chain-rule sum for
        // one entry of the map's derivative; k counts from 1.
        for (int i = 1; i <= n; ++i) sum += slice[i] * xbprime(k, i);
        return sum;
    };
    switch (basis.dim) {
        case 1: {
            // The second coordinate is 1 minus the first, so its column is the negative. det is
            // positive when x grows from the first end to the second. A line of zero length gets
            // gradients of -1 and 1 instead of a division by zero.
            double a = slope(e.xslice, 1);
            jac[0][0] = a;
            jac[0][1] = -a;
            det = -a;
            measure = len1 = std::fabs(a);
            gx2 = a * a;
            gx = std::fabs(a);
            grad[0][0] = a != 0 ? 1 / a : -1;
            grad[1][0] = a != 0 ? -1 / a : 1;
            break;
        }
        case 2: {
            double xp = slope(e.xslice, 1), xq = slope(e.xslice, 2);
            double yp = slope(e.yslice, 1), yq = slope(e.yslice, 2);
            double zp = slope(e.zslice, 1), zq = slope(e.zslice, 2);
            // For vertices (2, 0), (0, 1), (0, 0) the slopes are xp = 2, xq = 0, yp = 0, yq = 1,
            // so det = 2 and the area is 1. grad[0][0] is then 1 / 2, matching p = x / 2. The area
            // carries the sign of the vertex order.
            det = xp * yq - xq * yp;
            measure = det / 2;
            // A zero determinant is replaced by a factor of 1, so the gradients stay finite but
            // are not an inverse of the map.
            double u = det != 0 ? 1 / det : 1;
            grad[0][0] = u * yq;
            grad[0][1] = -u * xq;
            grad[1][0] = -u * yp;
            grad[1][1] = u * xp;
            // The third coordinate is 1 - p - q, so its gradient is minus the sum of the two rows
            // above; jac gets its third column the same way below.
            grad[2][0] = u * (yp - yq);
            grad[2][1] = u * (xq - xp);
            // z enters only jac, for triangles that do not lie in the x-y plane; grad is the
            // inverse in x and y alone.
            const double column[3][2] = {{xp, xq}, {yp, yq}, {zp, zq}};
            for (int axis = 0; axis < 3; ++axis) {
                jac[axis][0] = column[axis][0];
                jac[axis][1] = column[axis][1];
                jac[axis][2] = -(column[axis][0] + column[axis][1]);
            }
            gx2 = xp * xp + xq * xq;
            gy2 = yp * yp + yq * yq;
            gx = std::sqrt(gx2);
            break;
        }
        case 3: {
            double d[3][3];   // d[axis][k] = d(axis)/d(coordinate k)
            const DVector* slices[3] = {&e.xslice, &e.yslice, &e.zslice};
            for (int axis = 0; axis < 3; ++axis)
                for (int k = 0; k < 3; ++k) d[axis][k] = slope(*slices[axis], k + 1);
            double xp = d[0][0], xq = d[0][1], xr = d[0][2];
            double yp = d[1][0], yq = d[1][1], yr = d[1][2];
            double zp = d[2][0], zq = d[2][1], zr = d[2][2];
            det = xp * (yq * zr - yr * zq) - xq * (yp * zr - yr * zp) + xr * (yp * zq - yq * zp);
            measure = det / 6;
            double u = det != 0 ? 1 / det : 1;
            // The transposed cofactors: row k divided by det is the gradient of coordinate k.
            const double inverse[3][3] = {
                {yq * zr - yr * zq, xr * zq - xq * zr, xq * yr - xr * yq},
                {yr * zp - yp * zr, xp * zr - xr * zp, xr * yp - xp * yr},
                {yp * zq - yq * zp, xq * zp - xp * zq, xp * yq - xq * yp},
            };
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis) {
                    // The fourth coordinate is 1 - p - q - r, so its row gathers the negatives of
                    // the other three; jac does the same with its fourth column.
                    grad[k][axis] = u * inverse[k][axis];
                    grad[3][axis] -= grad[k][axis];
                }
            for (int axis = 0; axis < 3; ++axis) {
                for (int k = 0; k < 3; ++k) {
                    jac[axis][k] = d[axis][k];
                    jac[axis][3] -= d[axis][k];
                }
            }
            gx2 = xp * xp + xq * xq;
            gy2 = yp * yp + yq * yq;
            gz2 = zp * zp + zq * zq;
            gx = std::sqrt(gx2);
            gz = std::sqrt(gz2);
            break;
        }
        default: exec_error("ILLEGAL JACOBIAN");
    }
}

void Locator::geometry_gradients(DVector& gx_out, DVector& gy_out, DVector& gz_out) const {
    // The dimension and size come from xbprime, so the geometry basis must already have been
    // evaluated by jacobian or loaded from the tables.
    int dim = xbprime.rows();
    int n = xbprime.columns();
    if (dim < 1 || dim > 3) exec_error("ILLEGAL DJACOBIAN");
    for (DVector* out : {&gx_out, &gy_out, &gz_out}) {
        if (out->length() != n) out->resize(n);
        // All three outputs are sized and zeroed, so the ones beyond the dimension hold zeros
        // instead of old values.
        out->fill(0);
    }
    if (dim == 1) {
        for (int i = 1; i <= n; ++i) gx_out[i] = xbprime(1, i);
        return;
    }
    double scale = dim == 3 ? det : det / 2;
    DVector* outs[3] = {&gx_out, &gy_out, &gz_out};
    for (int axis = 0; axis < dim; ++axis)
        for (int i = 1; i <= n; ++i) {
            double sum = 0;
            for (int k = 1; k <= dim; ++k) sum += xbprime(k, i) * grad[k - 1][axis];
            (*outs[axis])[i] = sum * scale;
        }
}

// ---- normals and tangents ----

bool Locator::face_normal() {
    if (side < 1 || side > 4) {
        for (double& v : normal) v = 0;
        return normal_given;
    }
    // The coordinate numbered like the side is zero on it and grows towards the inside, so its
    // negated gradient points outward. On the triangle (2, 0), (0, 1), (0, 0), side 1 is the line
    // x = 0, the gradient of p is (0.5, 0) and the normal is (-1, 0).
    const double* row = grad[side - 1];
    set_normal_xyz(-row[0], -row[1], -row[2]);
    return true;
}

bool Locator::edge_tangent() {
    int dim = element ? element->dim : 0;
    DPoint3 t;
    bool found = false;
    if (dim == 3 && leg >= 1 && leg <= 6) {
        auto column = [this](int k) { return DPoint3{jac[0][k], jac[1][k], jac[2][k]}; };
        using point_math::sub;
        // Which jac columns give each leg; entry 0 is unused and -1 means there is nothing to
        // subtract. On a straight cell column k is vertex k + 1 minus vertex 4, so leg 1, column 2
        // minus column 1, is vertex 3 minus vertex 2, while leg 4 is vertex 1 minus vertex 4.
        static constexpr int kFrom[7][2] = {{0, 0}, {2, 1}, {0, 2}, {1, 0}, {0, -1}, {1, -1}, {2, -1}};
        const int* pair = kFrom[leg];
        t = pair[1] < 0 ? column(pair[0]) : sub(column(pair[0]), column(pair[1]));
        found = true;
    } else if (dim == 2 && side >= 1 && side <= 3) {
        const double* row = grad[side - 1];
        // The gradient turned by a right angle runs along the side. For the gradient (0.5, 0) it
        // gives (0, -0.5), which is stored as (0, -1).
        t = DPoint3{row[1], -row[0], 0};
        found = true;
    }
    if (!found) {
        for (double& v : tangent) v = 0;
        return false;
    }
    set_tangent(t);
    return true;
}

double Locator::set_normal(const DPoint3& vector) {
    double length = point_math::norm(vector);
    // The factor 1 avoids dividing by zero. The flag is raised even for a zero vector, so a caller
    // that cares must look at the returned length.
    double f = length > 0 ? 1 / length : 1;
    normal[0] = vector.x * f;
    normal[1] = vector.y * f;
    normal[2] = vector.z * f;
    normal_set = true;
    return length;
}

void Locator::set_normal_xyz(double x, double y, double z) { set_normal(DPoint3{x, y, z}); }

double Locator::set_tangent(const DPoint3& vector) {
    double length = point_math::norm(vector);
    double f = length > 0 ? 1 / length : 1;
    tangent[0] = vector.x * f;
    tangent[1] = vector.y * f;
    tangent[2] = vector.z * f;
    tangent_set = true;
    return length;
}

void Locator::set_tangent_xyz(double x, double y, double z) { set_tangent(DPoint3{x, y, z}); }

// ---- the coordinates ----

double Locator::min_coordinate(int dim) const {
    if (dim < 1 || dim > 3) return 0;
    const double c[4] = {p, q, r, s};
    double smallest = c[0];
    for (int k = 1; k <= dim; ++k) smallest = std::fmin(smallest, c[k]);
    return smallest;
}

int Locator::min_coordinate_index(int dim) const {
    if (dim < 1 || dim > 3) return 0;
    const double c[4] = {p, q, r, s};
    int best = 1;
    for (int k = 2; k <= dim + 1; ++k)
        if (c[k - 1] <= c[best - 1]) best = k;
    return best;
}

int Locator::nearest_side(int dim) const {
    if (dim < 1 || dim > 3) return 0;
    // Magnitude matters for a point outside the cell: with (-0.5, 1.4, 0.1) min_coordinate_index
    // gives 1, but the point lies closest to side 3 in coordinate terms.
    const double c[4] = {p, q, r, s};
    int best = 1;
    for (int k = 2; k <= dim + 1; ++k)
        if (std::fabs(c[k - 1]) <= std::fabs(c[best - 1])) best = k;
    return best;
}

double Locator::linear_interp3(double a, double b3, double c) const { return p * a + q * b3 + r * c; }

double Locator::linear_interp4(double a, double b4, double c, double d) const {
    return p * a + q * b4 + r * c + s * d;
}

DPoint3 Locator::interp_points3(const DPoint3& a, const DPoint3& b3, const DPoint3& c) const {
    // Given the cell's vertices, this is the point on the straight cell; the bulges of a curved
    // one are not included.
    return DPoint3{p * a.x + q * b3.x + r * c.x, p * a.y + q * b3.y + r * c.y, p * a.z + q * b3.z + r * c.z};
}

DPoint3 Locator::interp_points4(const DPoint3& a, const DPoint3& b4, const DPoint3& c, const DPoint3& d) const {
    return DPoint3{p * a.x + q * b4.x + r * c.x + s * d.x, p * a.y + q * b4.y + r * c.y + s * d.y,
                   p * a.z + q * b4.z + r * c.z + s * d.z};
}

// ---- LocatorList ----

void LocatorList::resize(int count, int capacity) {
    int needed = std::max(count, capacity);
    if (needed > capacity_) {
        // One extra slot because the list counts from 1; slot 0 stays null. Only the owning
        // pointers move, so references to existing Locators remain valid when the list grows.
        auto grown = std::make_unique<std::unique_ptr<Locator>[]>(needed + 1);
        for (int i = 1; i <= capacity_; ++i) grown[i] = std::move(entries_[i]);
        for (int i = capacity_ + 1; i <= needed; ++i) grown[i] = std::make_unique<Locator>();
        entries_ = std::move(grown);
        capacity_ = needed;
    }
    // A smaller count frees nothing: the Locators above it keep their state and are handed out
    // again as they were when the count rises.
    count_ = count;
}

void LocatorList::destruct() {
    // Runs to the capacity, not the count, because a list that was shortened still owns the rest.
    for (int i = 1; i <= capacity_; ++i)
        if (entries_[i]) entries_[i]->free();
    entries_.reset();
    count_ = capacity_ = 0;
}

// ---- coordinates of simplices ----

void area_coordinates(double out[3], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& point) {
    double whole = a.triangle_area_xy(b, c);
    if (whole == 0) {
        out[0] = out[1] = out[2] = kDegenerateCoordinate;
        return;
    }
    // Each coordinate is the share of the triangle facing its vertex, with the corners taken in
    // the same turning order as the whole. For (2, 0), (0, 1), (0, 0) and the point (0.5, 0.25)
    // the areas 0.25, 0.25 and 0.5 over 1 give the coordinates directly.
    out[0] = b.triangle_area_xy(c, point) / whole;
    out[1] = c.triangle_area_xy(a, point) / whole;
    out[2] = a.triangle_area_xy(b, point) / whole;
}

bool TetFaces::holds(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) const {
    // Exact comparison in corner order: the same corners in another order count as a different
    // tetrahedron, since the faces are numbered by corner.
    auto same = [](const DPoint3& p, const DPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return set && same(corner[0], a) && same(corner[1], b) && same(corner[2], c) && same(corner[3], d);
}

void TetFaces::build(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) {
    corner[0] = a;
    corner[1] = b;
    corner[2] = c;
    corner[3] = d;
    // Face k lies opposite corner k, and all four are wound alike: with corners on the three unit
    // axes and the origin, each cross product points away from the opposite corner. Changing the
    // order in one of them would break that agreement.
    faces[0].from_points(b, d, c);
    faces[1].from_points(c, d, a);
    faces[2].from_points(a, d, b);
    faces[3].from_points(a, b, c);
    // Distance times area is proportional to volume, and the same constant appears in
    // coordinates(), so it cancels in the ratio. A face through (a, b, c) that is not valid is
    // treated as zero volume.
    whole = faces[3].distance(d) * faces[3].A;
    if (!faces[3].valid) whole = 0;
    set = true;
}

void TetFaces::coordinates(double out[4], const DPoint3& point) const {
    if (whole == 0) {
        for (int k = 0; k < 4; ++k) out[k] = kDegenerateCoordinate;
        return;
    }
    for (int k = 0; k < 4; ++k) out[k] = faces[k].distance(point) * faces[k].A / whole;
}

void volume_coordinates(double out[4], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                        const DPoint3& point) {
    // The planes are built anew on each call; for many points in one tetrahedron, keep a TetFaces
    // and call coordinates() on it, as localize_tet does.
    TetFaces tet;
    tet.build(a, b, c, d);
    tet.coordinates(out, point);
}

double triangle_min_barycentric(double out[3], const DPoint3& a, const DPoint3& b, const DPoint3& c,
                                const DPoint3& point) {
    area_coordinates(out, a, b, c, point);
    return std::fmin(out[0], std::fmin(out[1], out[2]));
}

double tet_min_barycentric(double out[4], const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                           const DPoint3& point) {
    volume_coordinates(out, a, b, c, d, point);
    return std::fmin(std::fmin(out[0], out[1]), std::fmin(out[2], out[3]));
}

void segment_coordinates(double out[2], const DPoint3& a, const DPoint3& b, const DPoint3& point) {
    DPoint2 place;
    segment_coordinates_2d(place, point, a, b);
    // The second value is derived from the first, so the pair sums to 1 even when the projection
    // falls outside the segment.
    out[0] = place.x;
    out[1] = 1 - place.x;
}

double segment_min_coordinate(double out[2], const DPoint3& a, const DPoint3& b, const DPoint3& point) {
    segment_coordinates(out, a, b, point);
    // Negative once the projection leaves the segment: t = 1.25 gives (1.25, -0.25) and a result
    // of -0.25.
    return std::fmin(out[0], out[1]);
}

void lerp_coordinates(double out[4], const double a[4], const double b[4], double t) {
    // t is not clamped, so values outside 0 to 1 extrapolate. If both inputs sum to 1, so does the
    // result.
    for (int k = 0; k < 4; ++k) out[k] = (1 - t) * a[k] + t * b[k];
}

void normalize_coordinates(double* values, int n) {
    double sum = 0;
    // n is the last index, not the count, so n + 1 values are read and written. Their sum must not
    // be zero. With n = 2, (1, 1, 2) becomes (0.25, 0.25, 0.5).
    for (int k = 0; k <= n; ++k) sum += values[k];
    for (int k = 0; k <= n; ++k) values[k] /= sum;
}

double coordinate_distance2(const double a[4], const double b[4], const BasisDesc& basis) {
    double sum = 0;
    // This is a distance between coordinates, not in space: from one vertex to another it is 1 + 1
    // = 2 whatever the size of the cell.
    for (int k = 0; k <= basis.dim && k < 4; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

double coordinate_distance(const double a[4], const double b[4], const BasisDesc& basis) {
    return std::sqrt(coordinate_distance2(a, b, basis));
}

void axis_radius(DPoint2& out, const DPoint3& point, int axis) {
    // The axis is passed as a character code. The point (7, 3, 4) is at distance 5 from the x
    // axis, since x itself plays no part.
    if (axis == 'x') {
        out = DPoint2{std::sqrt(point.y * point.y + point.z * point.z), angle_of(point.z, point.y)};
    } else if (axis == 'y') {
        out = DPoint2{std::sqrt(point.z * point.z + point.x * point.x), angle_of(point.z, point.x)};
    } else {
        out = DPoint2{};
    }
}
