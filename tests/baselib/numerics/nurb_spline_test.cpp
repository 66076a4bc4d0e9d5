/*
 * Checks spline interpolation of curves and of surface patches against separately solved systems
 * and against data whose spline is known in closed form. Curves are compared with a natural cubic
 * built from its node second derivatives. For patches, build_system and build_right_side supply
 * the equations, and a dense elimination solves them without the iterative solver; that separates
 * errors in the equations from errors in the solve. interp then runs the whole path and is
 * compared with the dense net. Sites must increase strictly, since the references divide by their
 * differences.
 */
#include "baselib/numerics/nurb_spline.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::raised_by;

namespace {

// Moves a 0-based list into the 1-based DVector, so values[0] becomes v[1].
DVector vector_of(const std::vector<double>& values) {
    DVector v;
    v.resize(static_cast<int>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
    return v;
}

// An independent natural cubic spline: node second derivatives M from the tridiagonal
// system h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (slope[i] - slope[i-1]),
// M at the ends 0, solved by elimination; then the cubic of each interval.
struct NaturalSpline {
    std::vector<double> x, y, m;
    NaturalSpline(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys)) {
        size_t n = x.size();
        m.assign(n, 0);
        // Two points have no inner node, so both second derivatives stay 0 and at() returns the
        // straight line between them.
        if (n < 3) return;
        // The end rows start as identity rows with right side 0, which is the natural end
        // condition. The loop below overwrites the inner rows only.
        std::vector<double> diag(n, 1), upper(n, 0), lower(n, 0), rhs(n, 0);
        for (size_t i = 1; i + 1 < n; ++i) {
            double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            lower[i] = h0;
            diag[i] = 2 * (h0 + h1);
            upper[i] = h1;
            // For sites 0 to 4 and values 0, 1, 0, 1, 0 the inner right sides are -12, 12, -12,
            // and the solution is M = 0, -30/7, 36/7, -30/7, 0.
            rhs[i] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
        }
        for (size_t i = 1; i < n; ++i) {   // forward elimination (row 0 and row n-1 are identity)
            // No pivoting is needed: an inner diagonal 2 * (h0 + h1) outweighs its two neighbours
            // h0 and h1, so it stays positive during elimination.
            double f = lower[i] / diag[i - 1];
            diag[i] -= f * upper[i - 1];
            rhs[i] -= f * rhs[i - 1];
        }
        // Back substitution from the last row. The test i-- > 0 lets the unsigned index reach 0
        // and stop there without wrapping round.
        for (size_t i = n; i-- > 0;) m[i] = (rhs[i] - (i + 1 < n ? upper[i] * m[i + 1] : 0)) / diag[i];
    }
    // value, first or second derivative at t inside [x0, xn]
    double at(double t, int order) const {
        // Finds the interval by a linear walk that stops at the last one, so at least two points
        // are required. A t equal to an inner node takes the interval on its left; value, slope
        // and second derivative agree on both sides, so the choice does not matter.
        size_t i = 0;
        while (i + 2 < x.size() && t > x[i + 1]) ++i;
        double h = x[i + 1] - x[i];
        // Weights of the two nodes: a is 1 at the left node and b is 1 at the right. The cubic
        // terms vanish at both, so the data values are met exactly, and a' = -1/h, b' = 1/h give
        // the derivative formulas.
        double a = (x[i + 1] - t) / h, b = (t - x[i]) / h;
        if (order == 0)
            return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6;
        if (order == 1)
            return (y[i + 1] - y[i]) / h - (3 * a * a - 1) / 6 * h * m[i] + (3 * b * b - 1) / 6 * h * m[i + 1];
        return a * m[i] + b * m[i + 1];
    }
};

// t is a copy, so the caller's parameter cannot change. `component` counts from 1 and picks the
// coordinate of a point curve.
double spline_at(dnurbspline& s, double t, int order, int component = 1) {
    DVector out;
    s.eval(out, t, order);
    return out[component];
}

}  // namespace

TEST(dnurbspline, AgreesWithAnIndependentNaturalCubic) {
    struct Case {
        std::vector<double> sites, values;
    };
    // Even spacing, strongly uneven spacing, the two-point case without inner nodes, and three
    // points with a single inner node.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, {0, 1, 0, 1, 0}},
        {{-2, -1.5, 0, 0.2, 3, 7}, {1, 4, -2, 0.5, 3, 3}},
        {{0, 10}, {2, -3}},
        {{1, 2, 4}, {0, 5, 1}},
    };
    for (const Case& c : cases) {
        dnurbspline s;
        s.interp1(vector_of(c.sites), vector_of(c.values), 3, false);
        // A cubic through K sites has K + 2 control points; the two surplus ones are settled by
        // the zero second derivatives at the ends.
        ASSERT_EQ(s.control.rows(), static_cast<int>(c.sites.size()) + 2);
        NaturalSpline ref(c.sites, c.values);
        double lo = c.sites.front(), hi = c.sites.back();
        for (int k = 0; k <= 200; ++k) {
            double t = lo + (hi - lo) * k / 200;
            for (int order = 0; order <= 2; ++order)
                EXPECT_NEAR(spline_at(s, t, order), ref.at(t, order), 1e-10) << "t " << t << " order " << order;
        }
        for (size_t i = 0; i < c.sites.size(); ++i) EXPECT_NEAR(spline_at(s, c.sites[i], 0), c.values[i], 1e-12);
        EXPECT_NEAR(spline_at(s, lo, 2), 0, 1e-10);
        EXPECT_NEAR(spline_at(s, hi, 2), 0, 1e-10);
    }
}

TEST(dnurbspline, StraightLinesAndTwoSites) {
    // a line at any sites is reproduced, with no curvature anywhere
    const std::vector<double> sites = {-1, 0.3, 0.4, 2, 5.5};
    std::vector<double> values;
    for (double x : sites) values.push_back(2 - 0.75 * x);
    dnurbspline s;
    s.interp1(vector_of(sites), vector_of(values), 3, false);
    // The step 0.125 is exact in binary, so the loop reaches 5.5 itself and the end of the range
    // is sampled too.
    for (double t = -1; t <= 5.5; t += 0.125) {
        EXPECT_NEAR(spline_at(s, t, 0), 2 - 0.75 * t, 1e-13);
        EXPECT_NEAR(spline_at(s, t, 1), -0.75, 1e-13);
        EXPECT_NEAR(spline_at(s, t, 2), 0, 1e-12);
    }
    // two sites: the data values with two inner control points on the chord
    dnurbspline two;
    two.interp1(vector_of({1, 4}), vector_of({3, 9}), 3, false);
    ASSERT_EQ(two.control.rows(), 4);
    EXPECT_NEAR(two.control(1, 1), 3, 1e-14);
    // Zero curvature at both ends makes the control points evenly spaced: 3 + (9 - 3) / 3 = 5,
    // then 7.
    EXPECT_NEAR(two.control(2, 1), 5, 1e-14);
    EXPECT_NEAR(two.control(3, 1), 7, 1e-14);
    EXPECT_NEAR(two.control(4, 1), 9, 1e-14);

    EXPECT_EQ(raised_by([&] { s.interp1(vector_of(sites), vector_of(values), 2, false); }),
              "Unimplemented Nurb Degree");
}

TEST(dnurbspline, PointCurvesInterpolateEachComponent) {
    DPoint3Vector points;
    const DPoint3 p[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 1}, {6, 8, 1}};
    for (const DPoint3& q : p) points.push(q);
    dnurbspline s;
    s.interp3_chord(points, 3, false);
    ASSERT_EQ(s.control.columns(), 3);
    // The steps have lengths 5, 1 and 5. The second changes z only, so it shows that the third
    // coordinate enters the distance.
    const double chord[] = {0, 5, 6, 11};   // cumulative distances
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(spline_at(s, chord[i], 0, 1), p[i].x, 1e-12);
        EXPECT_NEAR(spline_at(s, chord[i], 0, 2), p[i].y, 1e-12);
        EXPECT_NEAR(spline_at(s, chord[i], 0, 3), p[i].z, 1e-12);
    }
    // The components are splined separately over shared sites, so y alone can be compared with a
    // scalar reference.
    NaturalSpline ref_y({0, 5, 6, 11}, {0, 4, 4, 8});
    EXPECT_NEAR(spline_at(s, 2.5, 1, 2), ref_y.at(2.5, 1), 1e-10);

    DPoint2Vector flat;
    for (const DPoint3& q : p) flat.push({q.x, q.z});
    dnurbspline s2;
    // The sites are given here and not taken from distances: site 2 is the third point, whose z is
    // 1.
    s2.interp2(vector_of({0, 1, 2, 3}), flat, 3, false);
    EXPECT_NEAR(spline_at(s2, 2, 0, 2), 1, 1e-12);
}

namespace {

// Solves the patch's system densely by Gaussian elimination with partial pivoting and
// writes the net, independently of the iterative solver.
void dense_solve_into_net(dnurbpatch& patch, const DVector2& data) {
    // The caller must have run build_system on this patch, with sites that match the size of the
    // data.
    int n = patch.system.nrow();
    // Row i holds the matrix entries and, in the extra last column, the right side, so that row
    // swaps and eliminations carry both.
    std::vector<std::vector<double>> a(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n) + 1));
    DVector rhs;
    patch.build_right_side(rhs, data);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = patch.system.get(i, j);
        a[static_cast<size_t>(i - 1)][static_cast<size_t>(n)] = rhs[i];
    }
    for (size_t c = 0; c < static_cast<size_t>(n); ++c) {
        // The largest remaining entry of the column becomes the pivot, which keeps the factors f
        // at 1 or less in size. Nothing is assumed about the diagonal of the patch's system.
        size_t pivot = c;
        for (size_t r = c + 1; r < static_cast<size_t>(n); ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        // A fatal assertion is allowed only in a function returning void. It leaves this helper
        // before the net is created, and the calling test carries on.
        ASSERT_NE(a[c][c], 0) << "singular spline system";
        for (size_t r = c + 1; r < static_cast<size_t>(n); ++r) {
            double f = a[r][c] / a[c][c];
            for (size_t k = c; k <= static_cast<size_t>(n); ++k) a[r][k] -= f * a[c][k];
        }
    }
    int nv = static_cast<int>(patch.surface.v.n);
    patch.net.create(static_cast<int>(patch.surface.u.n), nv, 1, static_cast<int>(patch.surface.u.n));
    std::vector<double> x(static_cast<size_t>(n));
    for (size_t r = static_cast<size_t>(n); r-- > 0;) {
        double s = a[r][static_cast<size_t>(n)];
        for (size_t k = r + 1; k < static_cast<size_t>(n); ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
        // Unknowns are numbered with v running fastest, just like the net rows. With 6 by 5
        // control points, r = 7 is row 8, which is control point (2, 3).
        patch.net(static_cast<int>(r) + 1, 1) = x[r];
    }
}

double patch_at(dnurbpatch& patch, double u, double v) {
    DVector out;
    // The result is sized for the single component of the net before the evaluator fills it.
    out.resize(1, 0);
    patch.surface.eval_net(out, patch.net, u, v);
    return out[1];
}

}  // namespace

TEST(dnurbpatch, CubicSystemReproducesBilinearData) {
    // a + b u + c v + d u v has no second derivative along either axis, so it is the
    // natural tensor spline through its own values
    auto f = [](double u, double v) { return 1.5 - 2 * u + 0.5 * v + 0.25 * u * v; };
    struct Case {
        std::vector<double> su, sv;
    };
    const Case cases[] = {{{0, 1, 2.5, 3}, {-1, 0, 4}}, {{0, 2}, {0, 1}}, {{0, 0.5, 1, 2, 2.2}, {1, 3, 4, 8, 9}}};
    for (const Case& c : cases) {
        DVector2 data;
        data.Resize(static_cast<int>(c.su.size()), 0);
        for (size_t i = 0; i < c.su.size(); ++i)
            for (double v : c.sv) data[static_cast<int>(i) + 1].push(f(c.su[i], v));
        dnurbpatch patch;
        patch.build_system(vector_of(c.su), vector_of(c.sv), 3, false);
        // Two control points are added per direction: 4 by 3 sites give 6 * 5 = 30 unknowns, and 2
        // by 2 sites give 16.
        ASSERT_EQ(patch.system.nrow(), static_cast<int>((c.su.size() + 2) * (c.sv.size() + 2)));
        dense_solve_into_net(patch, data);
        for (double u = c.su.front(); u <= c.su.back(); u += 0.1)
            for (double v = c.sv.front(); v <= c.sv.back(); v += 0.2)
                EXPECT_NEAR(patch_at(patch, u, v), f(u, v), 1e-11) << u << "," << v;
    }
}

// With degree 1 there are as many control points as sites, so the data needs no solve and may
// serve as the net directly.
TEST(dnurbpatch, BilinearPatchUsesTheDataAsItsNet) {
    const std::vector<double> su = {0, 1, 3}, sv = {0, 2};
    DVector2 data;
    data.Resize(3, 0);
    const double values[3][2] = {{1, 2}, {4, 0}, {-1, 5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) data[i + 1].push(values[i][j]);
    dnurbpatch patch;
    patch.interp(vector_of(su), vector_of(sv), data, 1, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(patch_at(patch, su[static_cast<size_t>(i)], sv[static_cast<size_t>(j)]), values[i][j], 1e-15);
    // u = 2 is halfway between the sites 1 and 3, with values 4 and -1, giving 1.5. In the next
    // line v = 0.5 is a quarter of the way from 1 to 2, giving 1.25.
    EXPECT_NEAR(patch_at(patch, 2, 0), (4 + -1) / 2.0, 1e-15);   // linear along the grid line v = 0
    EXPECT_NEAR(patch_at(patch, 0, 0.5), 1.25, 1e-15);          // and along u = 0
    EXPECT_EQ(raised_by([&] { patch.interp(vector_of(su), vector_of(sv), data, 2, false); }),
              "Unimplemented Nurb Degree");
}

TEST(dnurbpatch, CubicTableThroughTheIterativeSolverReproducesAPlane) {
    auto f = [](double u, double v) { return 3 - 0.5 * u + 2 * v; };
    const std::vector<double> su = {0, 0.5, 1.5, 2, 3.5, 4}, sv = {-2, -1, 0.5, 1, 3};
    DVector2 data;
    data.Resize(static_cast<int>(su.size()), 0);
    for (size_t i = 0; i < su.size(); ++i)
        for (double v : sv) data[static_cast<int>(i) + 1].push(f(su[i], v));
    dnurbpatch patch;
    patch.interp(vector_of(su), vector_of(sv), data, 3, false);
    EXPECT_EQ(patch.system.nrow(), 0);   // the system is released after the solve
    ASSERT_EQ(patch.net.slices(), static_cast<int>(su.size()) + 2);
    double scale = 10;   // the largest |f| on the grid
    // The bound is far wider than in the dense test, since an iterative solve stops at a tolerance
    // of its own and not at rounding level.
    for (double u = 0; u <= 4; u += 0.25)
        for (double v = -2; v <= 3; v += 0.25) EXPECT_NEAR(patch_at(patch, u, v), f(u, v), 1e-5 * scale) << u << "," << v;

    // a curved surface: the net matches the dense solution of the same system
    auto g = [](double u, double v) { return std::sin(u) * std::cos(0.7 * v); };
    DVector2 curved;
    curved.Resize(static_cast<int>(su.size()), 0);
    for (size_t i = 0; i < su.size(); ++i)
        for (double v : sv) curved[static_cast<int>(i) + 1].push(g(su[i], v));
    dnurbpatch iterative;
    iterative.interp(vector_of(su), vector_of(sv), curved, 3, false);
    dnurbpatch dense;
    // Only the equations are built here; interp is left out, so the dense net owes nothing to the
    // iterative solver.
    dense.build_system(vector_of(su), vector_of(sv), 3, false);
    dense_solve_into_net(dense, curved);
    for (int k = 1; k <= dense.net.rows(); ++k) EXPECT_NEAR(iterative.net(k, 1), dense.net(k, 1), 1e-5) << k;
    for (size_t i = 0; i < su.size(); ++i)
        for (size_t j = 0; j < sv.size(); ++j)
            EXPECT_NEAR(patch_at(iterative, su[i], sv[j]), g(su[i], sv[j]), 1e-5) << i << "," << j;
}

TEST(dnurbpatch, AFailedSolveIsReportedNotKept) {
    const std::vector<double> su = {0, 1, 2}, sv = {0, 1, 2};
    DVector2 data;
    data.Resize(3, 0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) data[i].push(i == 2 && j == 2 ? std::nan("") : i + j);
    dnurbpatch patch;
    std::string message = raised_by([&] { patch.interp(vector_of(su), vector_of(sv), data, 3, false); });
    // rfind with position 0 matches at the start only, so the prefix is fixed while the solver's
    // own reason after it may vary.
    EXPECT_EQ(message.rfind("Spline table solve failed: ", 0), 0u) << message;
    // The system must be released on the failing path as well, not just after a successful solve.
    EXPECT_EQ(patch.system.nrow(), 0);
}
