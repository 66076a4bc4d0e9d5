/*
 * Turns tabulated values into spline control points by solving linear systems in which each
 * equation fixes either a data value or a zero second derivative at an end. For one coordinate,
 * the dnurbspline methods pack their values into a matrix with a column per component, and
 * dnurbcurve::interp factors one band matrix and solves it for each column. For two coordinates,
 * dnurbpatch::interp copies the data for degree 1, while degree 3 goes through build_system,
 * build_right_side and an iterative solve into net. The basis must be set from the sites before
 * any equation is formed, because both the coefficients and the sizes are read from it.
 */
#include "baselib/numerics/nurb_spline.h"

#include <cmath>

#include "baselib/containers/band_matrix.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"

namespace {

constexpr int kCubic = 3;
constexpr int kBilinear = 1;

// Three basis coefficients on consecutive control points first .. first + 2.
struct Stencil {
    // Control points are numbered from 1, so c[r] belongs to column first + r of the system.
    int first = 0;
    double c[3] = {0, 0, 0};
};

// The basis values at site q (span q): the fourth function is 0 at its own knot.
Stencil value_stencil(const dnurbcurve& b, const DVector& s, int q) {
    // Span q touches control points q..q + 3, and v[3] is the value left out. The callers use this
    // for inside sites only, since the curve takes its end values directly from the first and last
    // control points.
    double v[4];
    b.values(v, s[q], q);
    return {q, {v[0], v[1], v[2]}};
}

// The second derivatives at the first site (control points 1..3) and at the last site
// (span K - 1, control points K..K + 2).
Stencil first_curvature(const dnurbcurve& b, const DVector& s) {
    // On the first span the fourth function grows as the cube of the distance from the site, so
    // its second derivative is 0 there and three coefficients are enough.
    double v[4];
    b.second_derivs(v, s[1], 1);
    return {1, {v[0], v[1], v[2]}};
}
// The mirror case: span K - 1 touches control points K - 1..K + 2, and the first of them has no
// second derivative at the last site. With 5 sites that is span 4 on points 4..7, and the stencil
// starts at 5.
Stencil last_curvature(const dnurbcurve& b, const DVector& s) {
    int k = s.length();
    double v[4];
    b.second_derivs(v, s[k], k - 1);
    return {k, {v[1], v[2], v[3]}};
}

DMatrix column_matrix(int rows, int columns) {
    DMatrix m;
    m.Create(rows, columns, 0);
    return m;
}

}  // namespace

// ---- one coordinate ----

void dnurbcurve::interp(DMatrix& result, const DVector& s, const DMatrix& d, int degree, bool periodic_ends) {
    if (degree != kCubic) rt_trap("Unimplemented Nurb Degree");
    // The stencils below read the basis that this call sets up, so it has to come first.
    set_sites(s, degree, periodic_ends);
    int k = s.length();
    // K sites give K equations, and the two end conditions bring the count to K + 2.
    int count = k + 2;
    DBandMatrix band;
    // One diagonal on each side is enough: the equation in row m involves only control points m -
    // 1..m + 1, for the curvature rows as well as the value rows.
    band.create(count, 1, 1);
    band.at(1, 1) = 1;
    auto put = [&](int row, const Stencil& st) {
        for (int r = 0; r < 3; ++r) band.at(row, st.first + r) = st.c[r];
    };
    put(2, first_curvature(*this, s));
    // Row 2 is taken by the end condition, so site i lands in row i + 1. For sites 0, 1, 2 the
    // rows are (1), (6, -9, 3), (1/4, 1/2, 1/4), (3, -9, 6), (1), and the values 0, 1, 0 give
    // control points 0, 0.5, 1.5, 0.5, 0.
    for (int i = 2; i <= k - 1; ++i) put(i + 1, value_stencil(*this, s, i));
    put(k + 1, last_curvature(*this, s));
    band.at(count, count) = 1;
    // The matrix depends on the sites alone, so one factorization serves all the columns of d.
    band.factor();

    int columns = d.columns();
    if (result.rows() != count || result.columns() != columns) result.Create(count, columns, 0);
    DVector rhs;
    DVector x;
    rhs.resize(count, 0);
    for (int c = 1; c <= columns; ++c) {
        // Rows 2 and count - 1 are not set below and stay 0, which is the zero second derivative
        // at the ends.
        rhs.fill(0);
        rhs[1] = d(1, c);
        for (int i = 2; i <= k - 1; ++i) rhs[i + 1] = d(i, c);
        rhs[count] = d(k, c);
        band.solve_factored(x, rhs);
        result.set_column(x, c, 0);
    }
}

// The solve takes its row count from s, so there must be a value for each site; the same holds for
// the forms with points.
void dnurbspline::interp1(const DVector& s, const DVector& values, int degree, bool periodic) {
    DMatrix d = column_matrix(values.length(), 1);
    for (int i = 1; i <= values.length(); ++i) d(i, 1) = values[i];
    curve.interp(control, s, d, degree, periodic);
}

void dnurbspline::interp2(const DVector& s, const DPoint2Vector& values, int degree, bool periodic) {
    DMatrix d = column_matrix(values.length(), 2);
    for (int i = 1; i <= values.length(); ++i) {
        d(i, 1) = values[i].x;
        d(i, 2) = values[i].y;
    }
    curve.interp(control, s, d, degree, periodic);
}

void dnurbspline::interp3(const DVector& s, const DPoint3Vector& values, int degree, bool periodic) {
    DMatrix d = column_matrix(values.length(), 3);
    for (int i = 1; i <= values.length(); ++i) {
        d(i, 1) = values[i].x;
        d(i, 2) = values[i].y;
        d(i, 3) = values[i].z;
    }
    curve.interp(control, s, d, degree, periodic);
}

// Points (0, 0), (3, 4), (3, 10) get the sites 0, 5, 11. A point that repeats the one before it
// gets the same site.
void dnurbspline::interp2_chord(const DPoint2Vector& points, int degree, bool periodic) {
    DVector s;
    s.resize(points.length(), 0);
    for (int i = 2; i <= points.length(); ++i)
        s[i] = s[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    interp2(s, points, degree, periodic);
}

void dnurbspline::interp3_chord(const DPoint3Vector& points, int degree, bool periodic) {
    DVector s;
    s.resize(points.length(), 0);
    for (int i = 2; i <= points.length(); ++i) {
        const DPoint3& a = points[i - 1];
        const DPoint3& b = points[i];
        s[i] = s[i - 1] + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    }
    interp3(s, points, degree, periodic);
}

// The basis is evaluated once and applied to each column, so curve and control must come from the
// same interpolation.
void dnurbspline::eval(DVector& result, double& t, int order) {
    double basis_values[4];
    int k = curve.basis(basis_values, t, order);
    int columns = control.columns();
    if (result.length() != columns) result.resize(columns, 0);
    for (int c = 1; c <= columns; ++c) {
        double sum = 0;
        for (int j = 0; j <= curve.p; ++j) sum += basis_values[j] * control(k + j, c);
        result[c] = sum;
    }
}

// ---- two coordinates ----

void dnurbpatch::interp(const DVector& su, const DVector& sv, const DVector2& data, int degree, bool periodic) {
    if (degree == kCubic) return interp_cubic(su, sv, data, periodic);
    if (degree != kBilinear) rt_trap("Unimplemented Nurb Degree");
    // A degree 1 basis function is 1 at its own site and 0 at the others, so the data serve as
    // control points and no system is solved.
    surface.u.set_knots(su, kBilinear, periodic);
    surface.v.set_knots(sv, kBilinear, periodic);
    int ku = su.length();
    int kv = sv.length();
    net.create(ku, kv, 1, ku);
    for (int i = 1; i <= ku; ++i)
        for (int j = 1; j <= kv; ++j) net((i - 1) * kv + j, 1) = data[i][j];
}

void dnurbpatch::build_system(const DVector& su, const DVector& sv, int degree, bool periodic) {
    if (degree != kCubic) rt_trap("Unimplemented Nurb Degree");
    const dnurbcurve& bu = surface.u;
    const dnurbcurve& bv = surface.v;
    surface.u.set_sites(su, degree, periodic);
    surface.v.set_sites(sv, degree, periodic);
    int nu = static_cast<int>(bu.n);
    int nv = static_cast<int>(bv.n);
    // With N_v = 6, control point (2, 3) is number 9.
    auto id = [nv](int i, int j) { return (i - 1) * nv + j; };
    // Coefficients are added into the matrix below, so entries from an earlier build must be gone
    // first.
    system.release();
    system.resize1(nu * nv, nu * nv);

    const Stencil u_first = first_curvature(bu, su);
    const Stencil u_last = last_curvature(bu, su);
    const Stencil v_first = first_curvature(bv, sv);
    const Stencil v_last = last_curvature(bv, sv);
    // Along each direction, End lines (1 and n) hold boundary values, Near lines (2 and n - 1)
    // hold the end conditions, and Inside lines hold inside sites.
    enum Place { End, Near, Inside };
    auto place = [](int i, int n) { return i == 1 || i == n ? End : (i == 2 || i == n - 1 ? Near : Inside); };

    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j) {
            int row = id(i, j);
            // a stencil down column j, or along row i
            auto down = [&](const Stencil& s) {
                for (int r = 0; r < 3; ++r) system.add_to(row, id(s.first + r, j), 0, s.c[r]);
            };
            auto along = [&](const Stencil& s) {
                for (int r = 0; r < 3; ++r) system.add_to(row, id(i, s.first + r), 0, s.c[r]);
            };
            Place pu = place(i, nu);
            Place pv = place(j, nv);
            // The last-site stencil is also picked for lines that are not Near, but the branches
            // below use it only where the line is Near.
            const Stencil& u_curvature = i == 2 ? u_first : u_last;
            const Stencil& v_curvature = j == 2 ? v_first : v_last;
            if (pu == End && pv == End) {
                system.store(row, row, 0, 1);
            } else if (pu == End) {
                // On a boundary line in u the surface is a curve in v, so the equations are those
                // of the one-coordinate spline along that line.
                if (pv == Near)
                    along(v_curvature);
                else
                    along(value_stencil(bv, sv, j - 1));
            } else if (pu == Near) {
                down(u_curvature);
                // Where both directions are Near, one equation carries the sum of the two end
                // conditions. Both stencils contain point (i, j), so its two coefficients must add
                // up rather than replace each other.
                if (pv == Near) along(v_curvature);
            } else if (pv == End) {
                down(value_stencil(bu, su, i - 1));
            } else if (pv == Near) {
                along(v_curvature);
            } else {
                // The surface value at site (i - 1, j - 1) involves nine control points, each
                // weighted by the product of its u and v basis values.
                Stencil a = value_stencil(bu, su, i - 1);
                Stencil b = value_stencil(bv, sv, j - 1);
                for (int r = 0; r < 3; ++r)
                    for (int s = 0; s < 3; ++s) system.add_to(row, id(a.first + r, b.first + s), 0, a.c[r] * b.c[s]);
            }
        }
}

void dnurbpatch::build_right_side(DVector& rhs, const DVector2& data) const {
    int nu = static_cast<int>(surface.u.n);
    int nv = static_cast<int>(surface.v.n);
    // Each direction has two more control points than sites, so this recovers the data size.
    int ku = nu - 2;
    int kv = nv - 2;
    rhs.resize(nu * nv, 0);
    rhs.fill(0);
    // the data row (or element) that an end or inside unknown interpolates
    auto site_u = [&](int i) { return i == 1 ? 1 : (i == nu ? ku : i - 1); };
    auto site_v = [&](int j) { return j == 1 ? 1 : (j == nv ? kv : j - 1); };
    // With 5 sites and 7 unknowns in a direction, unknowns 1, 3, 4, 5, 7 take data 1..5, while 2
    // and 6 are end conditions whose right side stays 0.
    auto holds_value = [](int i, int n) { return i != 2 && i != n - 1; };
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j)
            if (holds_value(i, nu) && holds_value(j, nv)) rhs[(i - 1) * nv + j] = data[site_u(i)][site_v(j)];
}

void dnurbpatch::interp_cubic(const DVector& su, const DVector& sv, const DVector2& data, bool periodic) {
    // This also sets the sizes of both bases, which the net and the right side read next.
    build_system(su, sv, kCubic, periodic);
    int nu = static_cast<int>(surface.u.n);
    int nv = static_cast<int>(surface.v.n);
    net.create(nu, nv, 1, nu);
    DVector rhs;
    build_right_side(rhs, data);
    SolverStrategy strategy(nullptr, nullptr, nullptr);
    SparseCG solver;
    solver.set_strategy(strategy);
    solver.set_matrix(&system, "Spline");
    DVector x;
    int status = solver.cg(x, rhs);
    // Evaluation needs only the bases and the net, so the matrix is dropped once the solve is
    // over.
    system.release();
    // A failed solve leaves no usable net; a solve that stopped short of the tolerance
    // is kept and noted in the log.
    if (status < 0) rt_uncle(format_text("Spline table solve failed: %s", SparseCG::flag_name(status)).c_str());
    if (status > 0) log_message("Spline table solve: %s after %d iterations\n", SparseCG::flag_name(status), solver.count());
    for (int k = 1; k <= nu * nv; ++k) net(k, 1) = x[k];   // unknown (i, j) is row (i - 1) N_v + j
}
