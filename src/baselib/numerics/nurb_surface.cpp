/*
 * Evaluates tensor-product spline surfaces at a parameter pair, giving values or tables of mixed
 * partial derivatives for plain and rational nets. The public methods mostly choose types and hand
 * over to templates: each_value and each_derivative locate the spans in u and v, note whether a
 * parameter was out of range, and pass every control point in reach with its weight to a visitor
 * that adds it up. Rational nets are summed in homogeneous form first and divided by the weight
 * sum afterwards. Evaluation is not read-only, since it rewrites the range flags of the surface
 * and takes both parameters by reference.
 */
#include "baselib/numerics/nurb_surface.h"

#include <algorithm>
#include <array>

namespace {

// Entry 4 * i + a is the a-th derivative of the i-th basis function in the span, so degree and
// order can each be at most 3.
constexpr int kTableSize = 16;   // the 4x4 derivative table of one basis
// The quotient rule below is written out up to second derivatives only.
constexpr int kMaxRationalOrder = 2;

// ---- control points as sums ----

void add_scaled(double& sum, double value, double w) { sum += w * value; }
void add_scaled(DPoint2& sum, const DPoint2& q, double w) {
    sum.x += w * q.x;
    sum.y += w * q.y;
}
void add_scaled(DPoint3& sum, const DPoint3& q, double w) {
    sum.x += w * q.x;
    sum.y += w * q.y;
    sum.z += w * q.z;
}
// The weight is summed like any other component, so a rational point has to pass through
// homogeneous before it comes here.
void add_scaled(DPoint4& sum, const DPoint4& q, double w) {
    sum.x += w * q.x;
    sum.y += w * q.y;
    sum.z += w * q.z;
    sum.w += w * q.w;
}

// A rational control point (weight last) in homogeneous form: the components times
// the weight, then the weight.
DPoint2 homogeneous(const DPoint2& q) { return {q.x * q.y, q.y}; }
// Point (2, 3) with weight 0.5 becomes (1, 1.5, 0.5). In this form the weighted sums are linear,
// and the division can wait until the end.
DPoint3 homogeneous(const DPoint3& q) { return {q.x * q.z, q.y * q.z, q.z}; }
DPoint4 homogeneous(const DPoint4& q) { return {q.x * q.w, q.y * q.w, q.z * q.w, q.w}; }

// The components and the weight of a homogeneous sum.
struct Split {
    // There are three slots whatever the dimension, with the spare ones at 0, so a single quotient
    // formula serves curves of one, two or three components.
    std::array<double, 3> a{};
    double w = 0;
};
Split split(const DPoint2& h) { return {{h.x, 0, 0}, h.y}; }
Split split(const DPoint3& h) { return {{h.x, h.y, 0}, h.z}; }
Split split(const DPoint4& h) { return {{h.x, h.y, h.z}, h.w}; }
// The overloads of assign copy only the components that the output type has and drop the spare
// slots.
void assign(double& out, const std::array<double, 3>& s) { out = s[0]; }
void assign(DPoint2& out, const std::array<double, 3>& s) { out = {s[0], s[1]}; }
void assign(DPoint3& out, const std::array<double, 3>& s) { out = {s[0], s[1], s[2]}; }

// Slices lie one after another, rows counted from 1: with 5 rows per slice, point (3, 2) is row
// 12.
double net_at(const DTensor3& net, int i, int j, int c) { return net((i - 1) * net.rows_per_slice() + j, c); }

template <class Matrix>
void size_square(Matrix& m, int size) {
    // A matrix that already fits keeps its old contents, so a caller that accumulates must fill it
    // afterwards.
    if (m.rows() != size || m.columns() != size) m.Create(size, size, 0);
}

// Calls visit (i, j, weight) for the nonzero basis products at (u, v).
template <class Visit>
void each_value(dnurbsurface& s, double& uu, double& vv, Visit visit) {
    double nu[4];
    double nv[4];
    int ku = s.u.basis(nu, uu, 0);
    int kv = s.v.basis(nv, vv, 0);
    // The basis calls do the span search that records out-of-range parameters, so the flags can be
    // taken only after both.
    s.note_range(uu, vv);
    // A bicubic surface makes 16 visits, a bilinear one 4.
    for (int i = 0; i <= s.u.p; ++i)
        for (int j = 0; j <= s.v.p; ++j) visit(ku + i, kv + j, nu[i] * nv[j]);
}

// The order is held between 0 and the lower of the two degrees: asking for 3 on a surface of
// degrees 3 and 1 gives 1.
int limited_order(const dnurbsurface& s, int r) { return std::clamp(r, 0, static_cast<int>(std::min(s.u.p, s.v.p))); }

// Calls visit (a, b, i, j, weight) with the products of the a-th u and b-th v basis
// derivatives, a and b up to r (already limited).
template <class Visit>
void each_derivative(dnurbsurface& s, double& uu, double& vv, int r, Visit visit) {
    // The spans are found once and passed to both tables, so all derivatives come from the same
    // piece of the surface.
    int ku = s.u.find_span(uu);
    int kv = s.v.find_span(vv);
    s.note_range(uu, vv);
    double tu[kTableSize];
    double tv[kTableSize];
    s.u.deriv_table(tu, ku, r, uu);
    s.v.deriv_table(tv, kv, r, vv);
    // Every pair (a, b) is visited for each control point, so the visitor sees (r + 1) squared
    // products per point, 9 when r is 2.
    for (int i = 0; i <= s.u.p; ++i)
        for (int j = 0; j <= s.v.p; ++j)
            for (int a = 0; a <= r; ++a)
                for (int b = 0; b <= r; ++b) visit(a, b, ku + i, kv + j, tu[4 * i + a] * tv[4 * j + b]);
}

template <class Matrix, class Net, class Point>
void derivative_table(dnurbsurface& s, Matrix& result, const Net& net, double& uu, double& vv, int r, Point zero) {
    // The order is limited before the table is sized, so the result can be smaller than asked for:
    // r = 3 on a bilinear surface gives a 2 by 2 table.
    r = limited_order(s, r);
    size_square(result, r + 1);
    // The visitor only adds, so the table has to start from zero.
    result.fill(zero);
    // Row a + 1 is the u order and column b + 1 the v order, with the value itself at (1, 1).
    each_derivative(s, uu, vv, r,
                    [&](int a, int b, int i, int j, double w) { add_scaled(result(a + 1, b + 1), net[i][j], w); });
}

template <class Matrix, class Net, class Point>
void homogeneous_table(dnurbsurface& s, Matrix& result, const Net& net, double& uu, double& vv, int r, Point zero) {
    r = limited_order(s, r);
    size_square(result, r + 1);
    result.fill(zero);
    // Weights do not depend on u or v, so the same sums over homogeneous points give the
    // derivatives of A and W; rational_derivatives then combines them.
    each_derivative(s, uu, vv, r, [&](int a, int b, int i, int j, double w) {
        add_scaled(result(a + 1, b + 1), homogeneous(net[i][j]), w);
    });
}

template <class Out, class Net, class Point>
void rational_value(dnurbsurface& s, Out& result, const Net& net, double& uu, double& vv, Point zero) {
    Point sum = zero;
    each_value(s, uu, vv, [&](int i, int j, double w) { add_scaled(sum, homogeneous(net[i][j]), w); });
    Split h = split(sum);
    std::array<double, 3> q{};
    // Components and weight are summed completely before the one division, because a quotient of
    // sums is not the sum of the quotients.
    for (int c = 0; c < 3; ++c) q[static_cast<size_t>(c)] = h.a[static_cast<size_t>(c)] / h.w;
    assign(result, q);
}

// The quotient rule on the homogeneous table, S = A / W and its derivatives.
template <class Out, class Table>
void rational_derivatives(Out& result, const Table& h, int r) {
    // A larger r still sets the size of the result, but the formulas stop at second order.
    int order = std::min(r, kMaxRationalOrder);
    auto at = [&](int a, int b) { return split(h(a + 1, b + 1)); };
    Split h00 = at(0, 0);
    using Vec = std::array<double, 3>;
    // Each derivative of S is a numerator over the same W, so the division is kept here and the
    // callers supply only the numerator.
    auto combine = [&](auto f) {
        Vec s{};
        for (size_t c = 0; c < 3; ++c) s[c] = f(c) / h00.w;
        return s;
    };
    Vec s00 = combine([&](size_t c) { return h00.a[c]; });
    // The entries written below are those whose orders a + b add up to at most order.
    size_square(result, r + 1);
    assign(result(1, 1), s00);
    if (order < 1) return;
    Split h10 = at(1, 0);
    Split h01 = at(0, 1);
    // From A = S W follows S_u = (A_u - W_u S) / W. With A = 6, W = 2, A_u = 5 and W_u = 1, S is 3
    // and S_u is 1.
    Vec s10 = combine([&](size_t c) { return h10.a[c] - h10.w * s00[c]; });
    Vec s01 = combine([&](size_t c) { return h01.a[c] - h01.w * s00[c]; });
    assign(result(2, 1), s10);
    assign(result(1, 2), s01);
    if (order < 2) return;
    Split h20 = at(2, 0);
    Split h02 = at(0, 2);
    Split h11 = at(1, 1);
    // The second derivatives reuse s10 and s01, which are already divided by W, so the first-order
    // step has to be finished before this one.
    assign(result(3, 1), combine([&](size_t c) { return h20.a[c] - 2 * h10.w * s10[c] - h20.w * s00[c]; }));
    assign(result(1, 3), combine([&](size_t c) { return h02.a[c] - 2 * h01.w * s01[c] - h02.w * s00[c]; }));
    // The mixed derivative has one term for each first derivative: S_uv = (A_uv - W_uv S - W_u S_v
    // - W_v S_u) / W.
    assign(result(2, 2),
           combine([&](size_t c) { return h11.a[c] - h11.w * s00[c] - h10.w * s01[c] - h01.w * s10[c]; }));
}

}  // namespace

// ---- values ----

double dnurbsurface::eval_scalar(const DVector2& net, double& uu, double& vv) {
    double sum = 0;
    each_value(*this, uu, vv, [&](int i, int j, double w) { sum += w * net[i][j]; });
    return sum;
}

void dnurbsurface::eval2(DPoint2& result, const DPoint2Vector2& net, double& uu, double& vv) {
    result = DPoint2{};
    each_value(*this, uu, vv, [&](int i, int j, double w) { add_scaled(result, net[i][j], w); });
}

void dnurbsurface::eval3(DPoint3& result, const DPoint3Vector2& net, double& uu, double& vv) {
    result = DPoint3{};
    each_value(*this, uu, vv, [&](int i, int j, double w) { add_scaled(result, net[i][j], w); });
}

void dnurbsurface::eval_net(DVector& result, const DTensor3& net, double& uu, double& vv) {
    // The result is not resized: its length decides how many components are computed, and entries
    // beyond the columns of the net come back as 0.
    int components = std::min(result.length(), net.columns());
    result.fill(0);
    each_value(*this, uu, vv, [&](int i, int j, double w) {
        for (int c = 1; c <= components; ++c) result[c] += w * net_at(net, i, j, c);
    });
}

// ---- derivative tables ----

void dnurbsurface::derivs_scalar(DMatrix& result, const DVector2& net, double& uu, double& vv, int r) {
    derivative_table(*this, result, net, uu, vv, r, 0.0);
}

void dnurbsurface::derivs2(DPoint2Matrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r) {
    derivative_table(*this, result, net, uu, vv, r, DPoint2{});
}

void dnurbsurface::derivs3(DPoint3Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r) {
    derivative_table(*this, result, net, uu, vv, r, DPoint3{});
}

void dnurbsurface::derivs_net(DTensor3& result, const DTensor3& net, double& uu, double& vv, int r) {
    // The limit is applied here because r also fixes the shape of the result and the row formula
    // below.
    r = limited_order(*this, r);
    int columns = net.columns();
    if (result.slices() != r + 1 || result.rows_per_slice() != r + 1 || result.columns() != columns)
        result.resize(r + 1, r + 1, columns, r + 1);
    result.fill(0);
    each_derivative(*this, uu, vv, r, [&](int a, int b, int i, int j, double w) {
        // Slice a + 1 is the u order and row b + 1 the v order: with r = 2, the entry for a = 1, b
        // = 2 is row 6.
        for (int c = 1; c <= columns; ++c) result(a * (r + 1) + b + 1, c) += w * net_at(net, i, j, c);
    });
}

// ---- rational forms ----

void dnurbsurface::rsum1(DPoint2& result, const DPoint2Vector2& net, double& uu, double& vv) {
    // The products are added to what result already holds, so a plain sum needs a result that
    // comes in as zero. This applies to rsum2 and rsum3 too.
    each_value(*this, uu, vv, [&](int i, int j, double w) { add_scaled(result, homogeneous(net[i][j]), w); });
}

void dnurbsurface::rsum2(DPoint3& result, const DPoint3Vector2& net, double& uu, double& vv) {
    each_value(*this, uu, vv, [&](int i, int j, double w) { add_scaled(result, homogeneous(net[i][j]), w); });
}

void dnurbsurface::rsum3(DPoint4& result, const DPoint4Vector2& net, double& uu, double& vv) {
    each_value(*this, uu, vv, [&](int i, int j, double w) { add_scaled(result, homogeneous(net[i][j]), w); });
}

// Unlike rsum1, the table forms clear their result before summing.
void dnurbsurface::rsum_derivs1(DPoint2Matrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r) {
    homogeneous_table(*this, result, net, uu, vv, r, DPoint2{});
}

void dnurbsurface::rsum_derivs2(DPoint3Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r) {
    homogeneous_table(*this, result, net, uu, vv, r, DPoint3{});
}

void dnurbsurface::rsum_derivs3(DPoint4Matrix& result, const DPoint4Vector2& net, double& uu, double& vv, int r) {
    homogeneous_table(*this, result, net, uu, vv, r, DPoint4{});
}

// The net has one component more than the result, its weight; the overloads differ only in that
// count.
void dnurbsurface::rinterp(double& result, const DPoint2Vector2& net, double& uu, double& vv) {
    rational_value(*this, result, net, uu, vv, DPoint2{});
}

void dnurbsurface::rinterp(DPoint2& result, const DPoint3Vector2& net, double& uu, double& vv) {
    rational_value(*this, result, net, uu, vv, DPoint3{});
}

void dnurbsurface::rinterp(DPoint3& result, const DPoint4Vector2& net, double& uu, double& vv) {
    rational_value(*this, result, net, uu, vv, DPoint4{});
}

void dnurbsurface::rderivs(DMatrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r) {
    DPoint2Matrix h;
    rsum_derivs1(h, net, uu, vv, r);
    // The order is read back from the table, since the sums may have limited r to the degree of
    // the surface.
    rational_derivatives(result, h, h.rows() - 1);
}

void dnurbsurface::rderivs(DPoint2Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r) {
    DPoint3Matrix h;
    rsum_derivs2(h, net, uu, vv, r);
    rational_derivatives(result, h, h.rows() - 1);
}

void dnurbsurface::rderivs(DPoint3Matrix& result, const DPoint4Vector2& net, double& uu, double& vv, int r) {
    DPoint4Matrix h;
    rsum_derivs3(h, net, uu, vv, r);
    rational_derivatives(result, h, h.rows() - 1);
}

// The searches have just recorded whether each parameter was far out, and its value.
void dnurbsurface::note_range(double, double) {
    // Bit 1 stands for u and bit 2 for v. The flags start afresh at each evaluation, but outu and
    // outv change only when their bit is set, so they describe the latest call only in that case.
    flags = 0;
    if (u.out) {
        flags |= 1;
        outu = u.outval;
    }
    if (v.out) {
        flags |= 2;
        outv = v.outval;
    }
}
