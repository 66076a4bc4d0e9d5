/*
 * Checks knot set-up, span search, basis functions, curve sums and surface sums against values
 * worked out by separate means. A plain Cox-de Boor recursion reads the knots of a curve through
 * t_at and gives the reference for basis values and derivatives; the surface tests feed it into a
 * full sum over the control net. Other expectations come from identities, such as unit weights
 * giving the plain curve or a rational quadratic tracing a circle. Evaluators may clamp the
 * parameter in the caller's variable, so tests pass copies where the original is still needed.
 * Library vectors and nets count from 1, raw arrays from 0.
 */
#include "baselib/numerics/nurb_curve.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/nurb_surface.h"
#include "baselib/runtime/thread_table.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;
using test_support::raised_by;

namespace {

// Shifts a 0-based list into the 1-based DVector: {0, 2, 3} gives v[1] = 0, v[2] = 2, v[3] = 3.
// The resize has to come first, since the loop writes into elements by index.
DVector vector_of(const std::vector<double>& values) {
    DVector v;
    v.resize(static_cast<int>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
    return v;
}

// An independent Cox-de Boor evaluation on the whole knot vector of a curve: basis
// function i of degree q restricted to the polynomial piece of span `span` (the degree-0
// function of that span is 1, every other 0), and its derivatives by the derivative
// recursion. Terms with a zero knot difference are 0.
struct CoxDeBoor {
    // Held by reference, so the curve must outlive this object.
    const dnurbcurve& c;
    double t(int i) const { return c.t_at(i); }
    // Function i of degree q reads knots t(i) to t(i + q + 1); at full degree over spans 1 to m
    // that reaches from t(1 - p) to t(m + p + 1). `span` is handed down unchanged, so at a knot
    // the caller decides which polynomial piece is meant, not a comparison with x.
    double basis(int i, int q, int span, double x, int deriv) const {
        if (deriv > q) return 0;
        if (q == 0) return i == span ? 1 : 0;
        double left_gap = t(i + q) - t(i);
        double right_gap = t(i + q + 1) - t(i + 1);
        if (deriv == 0) {
            double left = left_gap > 0 ? (x - t(i)) / left_gap * basis(i, q - 1, span, x, 0) : 0;
            double right = right_gap > 0 ? (t(i + q + 1) - x) / right_gap * basis(i + 1, q - 1, span, x, 0) : 0;
            return left + right;
        }
        // Degree and order drop together. On knots 0, 0.5, 2 the degree-1 function starting at 0
        // has slope 1 * (1 / 0.5 - 0) = 2 on the first span and 1 * (0 - 1 / 1.5) on the second.
        double left = left_gap > 0 ? basis(i, q - 1, span, x, deriv - 1) / left_gap : 0;
        double right = right_gap > 0 ? basis(i + 1, q - 1, span, x, deriv - 1) / right_gap : 0;
        return q * (left - right);
    }
    // Basis function j of span k.
    double of_span(int k, int j, double x, int deriv) const { return basis(k - c.p + j, c.p, k, x, deriv); }
};

struct KnotCase {
    const char* name;
    // Passed to set_sites. A value listed twice gives a double interior knot, and so a span of
    // length zero.
    std::vector<double> sites;
    int p;
    bool periodic;
};

const KnotCase kKnotCases[] = {
    {"linear clamped", {0, 0.5, 2, 2.5, 4}, 1, false},
    {"quadratic clamped", {0, 1, 1.5, 3, 4.5}, 2, false},
    {"quadratic periodic", {0, 1, 3, 6}, 2, true},
    {"cubic clamped", {-1, 0, 0.25, 2, 3, 3.5}, 3, false},
    {"cubic periodic", {0, 1, 3, 6, 6.5}, 3, true},
    {"cubic two sites", {2, 5}, 3, false},
    {"quadratic repeated knot", {0, 1, 1, 2.5}, 2, false},
    {"cubic repeated knot", {0, 1, 2, 2, 3}, 3, false},
};

// Relative above 1 and absolute below: a reference of 24 allows 2.4e-12, a reference of 0 still
// allows 1e-13. High derivatives on short spans grow large, which a fixed bound would not suit.
double tolerance_for(double reference) { return 1e-13 * std::max(1.0, std::fabs(reference)); }

}  // namespace

TEST(dnurbcurve, BasisAndDerivativesAgreeWithCoxDeBoor) {
    for (const KnotCase& kc : kKnotCases) {
        dnurbcurve c;
        c.set_sites(vector_of(kc.sites), kc.p, kc.periodic);
        CoxDeBoor ref{c};
        for (int k = 1; k <= c.m; ++k) {
            double a = c.t_at(k);
            double b = c.t_at(k + 1);
            if (!(b > a)) continue;   // a zero-length span holds no parameter
            for (int s = 0; s <= 8; ++s) {
                // Both ends of the span are sampled. At x = b the span passed on is still k, so
                // the piece to the left of the knot is compared, which matters for derivatives
                // that jump there.
                double x = a + (b - a) * s / 8.0;
                // Sized for degree 3: four functions, and in the table four orders for each of
                // them. Lower degrees fill only the first p + 1 functions.
                double v[4], d1[4], d2[4], table[16];
                c.values(v, x, k);
                c.first_derivs(d1, x, k);
                c.second_derivs(d2, x, k);
                c.deriv_table(table, k, 3, x);
                double sum = 0, slope_sum = 0;
                for (int j = 0; j <= c.p; ++j) {
                    double r0 = ref.of_span(k, j, x, 0), r1 = ref.of_span(k, j, x, 1), r2 = ref.of_span(k, j, x, 2),
                           r3 = ref.of_span(k, j, x, 3);
                    EXPECT_NEAR(v[j], r0, tolerance_for(r0)) << kc.name << " span " << k << " j " << j << " t " << x;
                    EXPECT_NEAR(d1[j], r1, tolerance_for(r1)) << kc.name << " span " << k << " j " << j << " t " << x;
                    EXPECT_NEAR(d2[j], r2, tolerance_for(r2)) << kc.name << " span " << k << " j " << j << " t " << x;
                    // The table is laid out by function first, so order d of function j is at 4 *
                    // j + d. For degree 1 the orders 2 and 3 must be present as zeros, because the
                    // reference returns 0 for them.
                    const double refs[] = {r0, r1, r2, r3};
                    for (int d = 0; d <= 3; ++d)
                        EXPECT_NEAR(table[4 * j + d], refs[d], tolerance_for(refs[d])) << kc.name << " d " << d;
                    sum += v[j];
                    slope_sum += d1[j];
                }
                // The basis functions of a span add up to 1 for any parameter in it, so their
                // slopes must cancel. This holds without the reference recursion and would expose
                // an error shared by both evaluations.
                EXPECT_NEAR(sum, 1, 1e-14) << kc.name;
                EXPECT_NEAR(slope_sum, 0, 1e-12) << kc.name;
            }
        }
    }
}

TEST(dnurbcurve, KnotSetUps) {
    dnurbcurve c;
    // periodic ends repeat the spans of the other end
    c.set_sites(vector_of({0, 1, 3, 6}), 2, true);
    EXPECT_EQ(c.n, 5u);
    // The spans are 1, 2 and 3. Going left from 0 the last ones are repeated, 0 - 3 = -3 and -3 -
    // 2 = -5; going right from 6 the first ones are, 6 + 1 = 7 and 7 + 2 = 9. The array starts at
    // knot index 1 - p = -1, hence the i + 1 below.
    const double periodic[] = {-5, -3, 0, 1, 3, 6, 7, 9};
    for (int i = -1; i <= 6; ++i) EXPECT_EQ(c.t_at(i), periodic[i + 1]) << i;
    EXPECT_EQ(c.periodic, 1);

    // a quadratic through four sites has every interior knot set, also on a record that
    // held a longer knot vector before
    c.set_uniform(12, 2, false);
    c.set_sites(vector_of({0, 2, 3, 7}), 2, false);
    EXPECT_EQ(c.m + 1, 4);
    // Clamped ends repeat the end knot p = 2 more times on either side, so 0 and 7 appear three
    // times.
    const double clamped[] = {0, 0, 0, 2, 3, 7, 7, 7};
    for (int i = -1; i <= 6; ++i) EXPECT_EQ(c.t_at(i), clamped[i + 1]) << i;

    // cubic sites: n = K + 2
    c.set_sites(vector_of({0, 1, 2}), 3, false);
    EXPECT_EQ(c.n, 5u);
    EXPECT_EQ(c.m, 2);

    c.set_spaced(5, 1, false, 0.5);
    // Five knots at a distance of 0.5, with one repeated end knot on either side for degree 1.
    const double spaced[] = {0, 0, 0.5, 1, 1.5, 2, 2};
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(c.t_at(i), spaced[i]) << i;

    DPoint2Vector points;
    points.push({0, 0});
    points.push({3, 4});
    points.push({3, 5});
    // Knots are the summed distances between the points: from (0,0) to (3,4) is 5, and on to (3,5)
    // is 1 more, giving 0, 5, 6.
    c.set_chord2(points, 1, false);
    EXPECT_EQ(c.t_at(1), 0);
    EXPECT_EQ(c.t_at(2), 5);
    EXPECT_EQ(c.t_at(3), 6);

    // a zero-length span stores reciprocal 0
    c.set_knots(vector_of({0, 1, 1, 2, 9}), 2, false);
    // Span 2 runs from 1 to 1. Its reciprocal is stored as 0 rather than infinity, so terms over
    // that span drop out of the sums, as in the reference recursion.
    EXPECT_EQ(c.r1(2), 0);
    EXPECT_EQ(c.r1(1), 1);

    // One site with degree 3 makes 1 + 2 = 3 control points, while a single cubic span already
    // needs 4.
    EXPECT_EQ(raised_by([&] { c.set_sites(vector_of({1}), 3, false); }),
              "dnurbcurve: 3 control points are too few for degree 3");
    EXPECT_EQ(raised_by([&] { c.set_uniform(6, 4, false); }), "Unimplemented Nurb Degree");
}

TEST(dnurbcurve, SpanSearchClampsAndRecordsFarOutParameters) {
    dnurbcurve c;
    c.set_sites(vector_of({0, 1, 2, 3}), 3, false);   // open knots 0..3, n = 6
    double v[4];
    double t = 0;
    EXPECT_EQ(c.basis(v, t, 0), 1);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{1, 0, 0, 0}));
    t = 3;
    // The end of the range belongs to the last span, 3, and not to a span 4 beyond it; there the
    // last function alone is 1.
    EXPECT_EQ(c.basis(v, t, 0), 3);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{0, 0, 0, 1}));

    struct Case {
        double t;
        double clamped;
        int out;
    };
    // Parameters outside 0..3 are moved to the nearer end, but `out` is set only when they lie
    // more than 0.5 beyond it here: 3.5 is still quiet, 3.51 is recorded. The quiet case after a
    // recorded one also shows that `out` is cleared by the next search.
    const Case cases[] = {{-0.4, 0, 0}, {-0.6, 0, 1}, {3.5, 3, 0}, {3.51, 3, 1}, {1.5, 1.5, 0}};
    for (const Case& cs : cases) {
        // A marker value: outval must keep it when nothing is recorded, and hold the unclamped
        // parameter otherwise.
        c.outval = 99;
        double x = cs.t;
        c.find_span(x);
        EXPECT_EQ(x, cs.clamped) << cs.t;
        EXPECT_EQ(c.out, cs.out) << cs.t;
        EXPECT_EQ(c.outval, cs.out ? cs.t : 99) << cs.t;
    }
    EXPECT_EQ(raised_by([&] {
                  double x = 1;
                  c.basis(v, x, 3);
              }),
              "Derivative order not supported");
}

TEST(dnurbcurve, SpanSearchAtARepeatedKnotTakesTheSpanThatHoldsIt) {
    // The search continues from the last span found; arriving at the double knot 1 from
    // either side it finds a span of nonzero length, whose basis sums to 1.
    dnurbcurve c;
    c.set_knots(vector_of({0, 1, 1, 2, 3, 0}), 2, false);
    // The starting points put the search in the span before the double knot, just after it, in the
    // last span and at the very start, so knot 1 is reached from both directions.
    for (double before : {0.5, 1.5, 2.9, 0.0}) {
        double x = before;
        c.find_span(x);
        x = 1;
        int k = c.find_span(x);
        // Span 2 is the empty one between the two knots at 1. Either neighbour, [0, 1] or [1, 2],
        // is accepted, because the basis sums to 1 on both at t = 1.
        EXPECT_GT(c.t_at(k + 1), c.t_at(k)) << "after " << before;
        double v[4];
        c.values(v, 1, k);
        EXPECT_NEAR(v[0] + v[1] + v[2], 1, 1e-15) << "after " << before;
    }
}

TEST(dnurbcurve, SingleBasisFunctionFollowsItsPieces) {
    for (const KnotCase& kc : kKnotCases) {
        dnurbcurve c;
        c.set_sites(vector_of(kc.sites), kc.p, kc.periodic);
        CoxDeBoor ref{c};
        double lo = c.t_at(1), hi = c.t_at(c.m + 1);
        // the function tied to knot k starts at knot k - 2 (cubic) or k - 1; the n
        // functions start at knots 1 - p .. n - p
        int shift = c.p == 3 ? 2 : 1;
        // With degree 3 and n = 6, k runs from 0 to 5 and the functions start at knots -2 to 3.
        // With degree 1, k runs from 1 to n.
        for (int k = 1 - c.p + shift; k <= static_cast<int>(c.n) - c.p + shift; ++k) {
            int start = k - shift;
            for (int s = 0; s <= 40; ++s) {
                // The limits of all cases are exact in binary, so s = 40 gives x == hi exactly,
                // which the test for the last span below relies on.
                double x = lo + (hi - lo) * s / 40.0;
                // the reference: the function that starts at knot `start`, on the span holding x
                double expected[3] = {0, 0, 0};
                // Spans are half open except the last, which also takes the end of the range. An
                // empty span can never match, so a double knot falls to the span on its right.
                // Where the function has no support on the span found, the recursion yields 0, so
                // zeros outside the support are checked too.
                for (int span = 1; span <= c.m; ++span)
                    if (c.t_at(span) <= x && (x < c.t_at(span + 1) || (span == c.m && x == hi))) {
                        for (int d = 0; d <= 2; ++d) expected[d] = ref.basis(start, c.p, span, x, d);
                        break;
                    }
                EXPECT_NEAR(c.single_value(k, x), expected[0], 1e-13) << kc.name << " k " << k << " t " << x;
                EXPECT_NEAR(c.single_slope(k, x), expected[1], tolerance_for(expected[1])) << kc.name << " k " << k;
                EXPECT_NEAR(c.single_curvature(k, x), expected[2], tolerance_for(expected[2])) << kc.name << " k " << k;
            }
        }
    }
    dnurbcurve c;
    c.set_sites(vector_of({0, 1, 2, 3}), 3, false);
    double x = -7;
    EXPECT_NEAR(c.single_value_clamped(0, x), 1, 1e-15);   // clamped to 0, where the first function is 1
    EXPECT_EQ(x, 0);
    EXPECT_EQ(c.single_value(4, 0.5), 0);   // outside its support [t[2], t[6]] = [1, 3]
    EXPECT_GT(c.single_value(4, 1.5), 0);
}

TEST(dnurbcurve, Prints) {
    dnurbcurve c;
    c.set_sites(vector_of({0, 1}), 1, false);
    TempFile row;
    const double values[] = {0.25, 0.75};
    c.print_row(row.get(), values, "N:");
    EXPECT_EQ(row.text(), "N: 0.25 0.75\n");
    TempFile block;
    // Rows are four entries apart whatever the order printed. With order 1 and degree 1, two rows
    // of two are taken: entries 0 and 1, then 4 and 5.
    const double table[16] = {1, 2, 0, 0, 3, 4};
    c.print_block(block.get(), table, 1, "D");
    EXPECT_EQ(block.text(), "D\n 1 2\n 3 4\n");
}

// ---- curves ----

TEST(dnurbcurve, CubicCurveStartsAtItsFirstControlPoint) {
    dnurbcurve c;
    c.set_sites(vector_of({0, 0.5, 2, 3}), 3, false);
    DPoint2Vector points;
    const DPoint2 p[] = {{1, 2}, {2, 3.5}, {4, 3}, {5, 1}, {7, 0}, {8, 2}};
    for (const DPoint2& q : p) points.push(q);
    DPoint2 at;
    double t = 0;
    c.eval2(at, points, t, 0);
    EXPECT_NEAR(at.x, 1, 1e-15);
    EXPECT_NEAR(at.y, 2, 1e-15);
    c.eval2(at, points, t, 1);
    // The slope of a clamped cubic at its start is 3 * (P2 - P1) / (t2 - t1), where the first span
    // is 0.5 long: 6 in x and 9 in y.
    EXPECT_NEAR(at.x, 3 * (2 - 1) / 0.5, 1e-13);
    EXPECT_NEAR(at.y, 3 * (3.5 - 2) / 0.5, 1e-13);
    t = 3;
    c.eval2(at, points, t, 0);
    EXPECT_NEAR(at.x, 8, 1e-14);
    EXPECT_NEAR(at.y, 2, 1e-14);

    // the scalar, column and 3D forms give the same sums
    DVector xs;
    DMatrix m;
    m.Create(6, 2, 0);
    DPoint3Vector p3;
    for (int i = 1; i <= 6; ++i) {
        xs.push(p[i - 1].x);
        m(i, 1) = p[i - 1].x;
        m(i, 2) = p[i - 1].y;
        // The z coordinate is -x, so the 3D form can be checked against the 2D result with its
        // sign turned.
        p3.push({p[i - 1].x, p[i - 1].y, -p[i - 1].x});
    }
    for (int order = 0; order <= 2; ++order) {
        double x = 1.3;
        c.eval2(at, points, x, order);
        EXPECT_NEAR(c.eval_scalar(xs, x, order), at.x, 1e-13);
        EXPECT_NEAR(c.eval_column(m, 2, x, order), at.y, 1e-13);
        DPoint3 at3;
        c.eval3(at3, p3, x, order);
        EXPECT_NEAR(at3.z, -at.x, 1e-13);
    }
}

// With unit weights the denominator is 1 and its derivatives are 0, so the quotient rule must
// leave the plain sums at orders 0, 1 and 2. The weight is the last component of a point, or the
// last column of the matrix.
TEST(dnurbcurve, RationalCurvesWithUnitWeightsEqualPlainCurves) {
    dnurbcurve c;
    c.set_sites(vector_of({0, 1, 1.5, 4}), 3, false);
    const double xs[] = {0, 1, 3, 2, 5, 4};
    const double ys[] = {1, 0, 2, 2, 1, 3};
    DVector plain;
    DPoint2Vector r1;
    DPoint3Vector r2;
    DPoint4Vector r3;
    DMatrix rm;
    rm.Create(6, 3, 0);
    for (int i = 0; i < 6; ++i) {
        plain.push(xs[i]);
        r1.push({xs[i], 1});
        r2.push({xs[i], ys[i], 1});
        r3.push({xs[i], ys[i], -xs[i], 1});
        rm(i + 1, 1) = xs[i];
        rm(i + 1, 2) = ys[i];
        rm(i + 1, 3) = 1;
    }
    for (double t0 : {0.0, 0.7, 1.2, 3.9}) {
        for (int order = 0; order <= 2; ++order) {
            double t = t0;
            double expected = c.eval_scalar(plain, t, order);
            EXPECT_NEAR(c.rinterp1(r1, order, t), expected, 1e-12);
            DVector out;
            c.rinterp(out, rm, order, t);
            // The weight column is used up by the division, so three columns give two results. The
            // assertion is fatal because the next lines index both.
            ASSERT_EQ(out.length(), 2);
            EXPECT_NEAR(out[1], expected, 1e-12);
            DPoint2 q2;
            c.rinterp2(q2, r2, order, t);
            EXPECT_NEAR(q2.x, expected, 1e-12);
            EXPECT_NEAR(q2.y, out[2], 1e-12);
            DPoint3 q3;
            c.rinterp3(q3, r3, order, t);
            EXPECT_NEAR(q3.z, -expected, 1e-12);
        }
    }
    // weights summing to zero at t: the sums come back unscaled
    dnurbcurve line;
    line.set_sites(vector_of({0, 1}), 1, false);
    DPoint2Vector zero_sum;
    zero_sum.push({2, 1});
    zero_sum.push({6, -1});
    double half = 0.5;
    // Coordinates are stored without their weight and multiplied in the sum: 0.5 * 2 * 1 + 0.5 * 6
    // * (-1) = -2. The weights give 0.5 - 0.5 = 0, so no division takes place.
    EXPECT_EQ(line.rinterp1(zero_sum, 0, half), 0.5 * 2 - 0.5 * 6);
    find_thread_context(-1)->release_second_pool();   // the scratch of rinterp, held by the thread
}

TEST(dnurbcurve, RationalQuadraticReproducesACircle) {
    // Nine control points on the square around the unit circle, corner weights 1/sqrt(2),
    // double interior knots at the quarter points.
    const double w = std::sqrt(0.5);
    const double px[] = {1, 1, 0, -1, -1, -1, 0, 1, 1};
    const double py[] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    DPoint3Vector points;
    DMatrix m;
    m.Create(9, 3, 0);
    for (int i = 0; i < 9; ++i) {
        // Odd positions are the corners of the square, for instance (1, 1) at i = 1; even
        // positions lie on the circle itself.
        double wi = i % 2 ? w : 1;
        points.push({px[i], py[i], wi});
        m(i + 1, 1) = px[i];
        m(i + 1, 2) = py[i];
        m(i + 1, 3) = wi;
    }
    dnurbcurve c;
    c.set_knots(vector_of({0, 1, 1, 2, 2, 3, 3, 4, 4}), 2, false);
    // The 401 samples include the double knots: s = 100 gives t = 1 exactly.
    for (int s = 0; s <= 400; ++s) {
        double t = 4.0 * s / 400;
        DPoint2 q, dq;
        c.rinterp2(q, points, 0, t);
        EXPECT_NEAR(std::hypot(q.x, q.y), 1, 1e-15) << t;
        c.rinterp2(dq, points, 1, t);
        EXPECT_NEAR(q.x * dq.x + q.y * dq.y, 0, 1e-14) << t;   // the tangent is perpendicular
        DVector out;
        c.rinterp(out, m, 0, t);
        EXPECT_NEAR(out[1], q.x, 1e-15);
        EXPECT_NEAR(out[2], q.y, 1e-15);
    }
    double quarter = 1;
    DPoint2 q;
    c.rinterp2(q, points, 0, quarter);
    EXPECT_NEAR(q.x, 0, 1e-15);
    EXPECT_NEAR(q.y, 1, 1e-15);
    find_thread_context(-1)->release_second_pool();
}

// ---- surfaces ----

namespace {

// The span of the parameter range that holds x (the last one at the end of the range).
int span_holding(const dnurbcurve& c, double x) {
    // Uses the same half-open rule as the basis test. The fallback to m serves x at the upper end,
    // and a parameter outside the range is not meant to come here.
    for (int s = 1; s <= c.m; ++s)
        if (c.t_at(s) <= x && x < c.t_at(s + 1)) return s;
    return c.m;
}

// Sum over every control point (i, j) of the a-th u and b-th v derivative of its basis
// products, by Cox-de Boor.
double reference_surface(const dnurbsurface& s, const std::function<double(int, int)>& net, double u, double v,
                         int a, int b) {
    // Function i starts at knot i - p, so control point 1 goes with knot 1 - p. The sum covers the
    // whole net and not just the (p + 1) by (q + 1) block an evaluator needs; the other terms come
    // out as 0. That keeps the reference free of any index arithmetic the evaluators use to pick
    // their block.
    CoxDeBoor ru{s.u}, rv{s.v};
    int su = span_holding(s.u, u), sv = span_holding(s.v, v);
    double sum = 0;
    for (int i = 1; i <= static_cast<int>(s.u.n); ++i)
        for (int j = 1; j <= static_cast<int>(s.v.n); ++j)
            sum += ru.basis(i - s.u.p, s.u.p, su, u, a) * rv.basis(j - s.v.p, s.v.p, sv, v, b) * net(i, j);
    return sum;
}

// One random net stored in the forms the evaluators accept, along with a pair of clamped knot
// vectors. Components are fixed multiples of the scalar x: points hold (x, 2x, -x) and the tensor
// (x, 3x), so one reference value serves for all forms.
struct SurfaceFixture {
    dnurbsurface s;
    DVector2 scalar;
    DPoint3Vector2 points;
    DTensor3 tensor;
    // Indexed from 1 like the nets; row 0 and column 0 are unused, hence the extra element in both
    // sizes.
    std::vector<std::vector<double>> value;

    SurfaceFixture(int pu, int pv) {
        s.u.set_sites(vector_of({0, 0.5, 1.5, 2, 3}), pu, false);
        s.v.set_sites(vector_of({-1, 0, 2, 2.5}), pv, false);
        int nu = static_cast<int>(s.u.n), nv = static_cast<int>(s.v.n);
        // A fixed seed gives the same net on repeated runs. Expected values are computed from the
        // net, so the tests do not rely on particular numbers.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> d(-2, 2);
        scalar.Resize(nu, 0);
        points.Resize(nu, 0);
        tensor.create(nu, nv, 2, nu);
        value.assign(static_cast<size_t>(nu) + 1, std::vector<double>(static_cast<size_t>(nv) + 1));
        for (int i = 1; i <= nu; ++i) {
            scalar[i].resize(nv, 0);
            for (int j = 1; j <= nv; ++j) {
                double x = d(random);
                value[static_cast<size_t>(i)][static_cast<size_t>(j)] = x;
                scalar[i][j] = x;
                points[i].push({x, 2 * x, -x});
                // The v index runs fastest. With pv = 3, nv is 6, and control point (2, 3) is row
                // 1 * 6 + 3 = 9.
                tensor((i - 1) * nv + j, 1) = x;
                tensor((i - 1) * nv + j, 2) = x * 3;
            }
        }
    }
    std::function<double(int, int)> net() const {
        // The lambda keeps a pointer to this fixture, so it must not be called after the fixture
        // is gone.
        return [this](int i, int j) { return value[static_cast<size_t>(i)][static_cast<size_t>(j)]; };
    }
};

}  // namespace

TEST(dnurbsurface, ValuesAndDerivativeTablesAgreeWithTensorSums) {
    for (auto [pu, pv] : {std::pair{3, 3}, std::pair{3, 2}, std::pair{1, 3}}) {
        SurfaceFixture f(pu, pv);
        // The tables are square, and the lower degree limits both directions even though order 3
        // is asked for: degrees 3 and 2 give 3 by 3 entries, degrees 1 and 3 give 2 by 2.
        int r = std::min(pu, pv);
        std::mt19937 random(9);
        std::uniform_real_distribution<double> du(0, 3), dv(-1, 2.5);
        for (int n = 0; n < 50; ++n) {
            double u0 = du(random), v0 = dv(random);
            double u = u0, v = v0;
            double expected = reference_surface(f.s, f.net(), u0, v0, 0, 0);
            EXPECT_NEAR(f.s.eval_scalar(f.scalar, u, v), expected, 1e-13);
            DPoint3 p;
            f.s.eval3(p, f.points, u, v);
            EXPECT_NEAR(p.y, 2 * expected, 1e-13);
            DVector out;
            out.resize(2, 0);
            f.s.eval_net(out, f.tensor, u, v);
            EXPECT_NEAR(out[2], 3 * expected, 1e-13);
            DMatrix table;
            f.s.derivs_scalar(table, f.scalar, u, v, 3);
            ASSERT_EQ(table.rows(), r + 1);
            DTensor3 net_table;
            f.s.derivs_net(net_table, f.tensor, u, v, 3);
            ASSERT_EQ(net_table.slices(), r + 1);
            for (int a = 0; a <= r; ++a)
                for (int b = 0; b <= r; ++b) {
                    double ref = reference_surface(f.s, f.net(), u0, v0, a, b);
                    EXPECT_NEAR(table(a + 1, b + 1), ref, 1e-12 * std::max(1.0, std::fabs(ref))) << a << b;
                    // Slice a + 1 holds the v derivatives of the a-th u derivative. With r = 3, a
                    // = 2 and b = 1 the row is 2 * 4 + 2 = 10. Component 2 is three times the
                    // scalar, so the tolerance is tripled as well.
                    EXPECT_NEAR(net_table(a * (r + 1) + b + 1, 2), 3 * ref, 3e-12 * std::max(1.0, std::fabs(ref)));
                }
        }
        EXPECT_EQ(f.s.flags, 0);
    }
    // degrees 3 and 1: the tables stop at the first derivatives
    SurfaceFixture f(3, 1);
    DTensor3 out;
    double u = 1, v = 1;
    f.s.derivs_net(out, f.tensor, u, v, 3);
    EXPECT_EQ(out.slices(), 2);
    EXPECT_EQ(out.rows_per_slice(), 2);
}

TEST(dnurbsurface, FarOutParametersAreClampedAndReported) {
    SurfaceFixture f(3, 3);
    LogCapture log;
    double u = 1.2, v = 9;
    double edge_u = 1.2, edge_v = 2.5;
    double edge = f.s.eval_scalar(f.scalar, edge_u, edge_v);
    // Exact equality is right here: after clamping, v is 2.5 and the same arithmetic runs as for
    // the edge value.
    EXPECT_EQ(f.s.eval_scalar(f.scalar, u, v), edge);
    EXPECT_EQ(v, 2.5);
    // The value is a sum of bits, 1 for u and 2 for v, so 3 means that both were far out. outu and
    // outv keep the parameters as they were passed.
    EXPECT_EQ(f.s.flags, 2);
    EXPECT_EQ(f.s.outv, 9);
    u = -5;
    v = -7;
    f.s.eval_scalar(f.scalar, u, v);
    EXPECT_EQ(f.s.flags, 3);
    EXPECT_EQ(f.s.outu, -5);
    u = 1;
    v = 1;
    f.s.eval_scalar(f.scalar, u, v);
    EXPECT_EQ(f.s.flags, 0);
}

TEST(dnurbsurface, RationalForms) {
    SurfaceFixture f(3, 2);
    int nu = static_cast<int>(f.s.u.n), nv = static_cast<int>(f.s.v.n);
    DPoint2Vector2 unit;
    DPoint4Vector2 weighted;
    unit.Resize(nu, 0);
    weighted.Resize(nu, 0);
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j) {
            double x = f.value[static_cast<size_t>(i)][static_cast<size_t>(j)];
            unit[i].push({x, 1});
            // The weights run from 0.8 to 2.2 over this 7 by 5 net. They stay positive, so the
            // denominator cannot vanish.
            weighted[i].push({x, -x, 2 * x, 0.5 + 0.1 * i + 0.2 * j});
        }
    double u = 1.7, v = 0.6;
    // unit weights: the plain surface and its derivatives
    double plain = f.s.eval_scalar(f.scalar, u, v);
    double rational = 0;
    f.s.rinterp(rational, unit, u, v);
    EXPECT_NEAR(rational, plain, 1e-13);
    DMatrix plain_table, rational_table;
    f.s.derivs_scalar(plain_table, f.scalar, u, v, 2);
    f.s.rderivs(rational_table, unit, u, v, 2);
    // Only entries of total order up to 2 are compared, in line with the order requested.
    for (auto [a, b] : {std::pair{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}})
        EXPECT_NEAR(rational_table(a + 1, b + 1), plain_table(a + 1, b + 1), 1e-11) << a << b;
    DPoint2 sum{10, 20};
    f.s.rsum1(sum, unit, u, v);   // added to what the record held
    EXPECT_NEAR(sum.x, 10 + plain, 1e-13);
    EXPECT_NEAR(sum.y, 21, 1e-13);

    // uneven weights: the derivatives are those of the quotient, checked by differences
    auto at = [&](double uu, double vv) {
        DPoint3 q;
        f.s.rinterp(q, weighted, uu, vv);
        return q;
    };
    DPoint3Matrix d;
    double uu = u, vv = v;
    f.s.rderivs(d, weighted, uu, vv, 2);
    // The point (1.7, 0.6) lies well inside the spans [1.5, 2] and [0, 2], so steps of 1e-4 do not
    // cross a knot, where the second v derivative of a degree-2 surface may jump.
    const double h = 1e-4;
    DPoint3 c = at(u, v);
    struct Entry {
        int a, b;
        double estimate;
    };
    const Entry entries[] = {
        {0, 0, c.z},
        {1, 0, (at(u + h, v).z - at(u - h, v).z) / (2 * h)},
        {0, 1, (at(u, v + h).z - at(u, v - h).z) / (2 * h)},
        {2, 0, (at(u + h, v).z - 2 * c.z + at(u - h, v).z) / (h * h)},
        {0, 2, (at(u, v + h).z - 2 * c.z + at(u, v - h).z) / (h * h)},
        {1, 1, (at(u + h, v + h).z - at(u + h, v - h).z - at(u - h, v + h).z + at(u - h, v - h).z) / (4 * h * h)},
    };
    for (const Entry& e : entries) EXPECT_NEAR(d(e.a + 1, e.b + 1).z, e.estimate, 2e-5) << e.a << e.b;
    EXPECT_NEAR(d(1, 1).x, -d(1, 1).y, 1e-14);
}
