/*
 * Builds the knot vector of a B-spline and evaluates the basis functions that are nonzero on one
 * span. Each set-up runs in a fixed order: sizes, interior knots, end knots, reciprocals, since
 * each step reads what the one before it stored. Evaluation then takes two steps: a span search
 * that also clamps the parameter, and closed formulas for that span using the stored reciprocals.
 * The span search writes to the object, while the formulas are const and trust the caller for a
 * span in 1..m.
 */
#include "baselib/numerics/nurb_curve.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/nurb_jet.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr int kMaxDegree = 3;
constexpr double kFarOutFraction = 0.5;   // of the end span: beyond it a clamp is recorded

// With repeated knots the difference is 0, and the 0 returned makes the basis terms over that
// empty interval vanish instead of dividing by zero.
double reciprocal(double difference) { return difference > 0 ? 1 / difference : 0; }

}  // namespace

// ---- set-ups ----

void dnurbcurve::set_size(int count, int degree) {
    if (degree < 1 || degree > kMaxDegree) rt_trap("Unimplemented Nurb Degree");
    // One more point than the degree leaves m = 1, the single span that the end-knot and search
    // code needs.
    if (count < degree + 1)
        rt_trap(format_text("dnurbcurve: %d control points are too few for degree %d", count, degree).c_str());
    p = static_cast<uint8_t>(degree);
    n = static_cast<unsigned>(count);
    m = count - degree;
    // A position kept from an earlier knot vector could lie beyond the end of the new one.
    hint = 0;
    // Holds t[1-p] to t[n+1]: for 5 points of degree 3, t[-2] is element 1 and t[6] is element 9.
    int length = count + degree + 1;
    knots.resize(length, 0);
    inv1.resize(length, 0);
    // Stays empty for degree 1, so r2 may be read only from degree 2 up, and r3 only for degree 3.
    inv2.resize(degree >= 2 ? length : 0, 0);
    inv3.resize(degree >= 3 ? length : 0, 0);
}

void dnurbcurve::set_uniform(int count, int degree, bool periodic_ends) {
    set_size(count, degree);
    for (int i = 1; i <= m + 1; ++i) t_ref(i) = i;
    extend_knots(periodic_ends);
    reciprocals();
}

void dnurbcurve::set_spaced(int count, int degree, bool periodic_ends, double h) {
    set_size(count, degree);
    for (int i = 1; i <= m + 1; ++i) t_ref(i) = (i - 1) * h;
    extend_knots(periodic_ends);
    reciprocals();
}

// Only the first m + 1 entries of k are read: with 6 entries and degree 3, m is 3 and k[1] to k[4]
// become the interior knots.
void dnurbcurve::set_knots(const DVector& k, int degree, bool periodic_ends) {
    set_size(k.length(), degree);
    for (int i = 1; i <= m + 1; ++i) t_ref(i) = k[i];
    extend_knots(periodic_ends);
    reciprocals();
}

// The sites are the interior knots t[1..|S|], so m = |S| - 1 spans and n = |S| + p - 1
// control points (|S| + 2 for the cubic interpolants, |S| + 1 for a quadratic, whose
// last interior knot would otherwise be left unset).
void dnurbcurve::set_sites(const DVector& s, int degree, bool periodic_ends) {
    // A single site gives a count equal to the degree, which set_size refuses, so at least two
    // sites are needed.
    set_size(s.length() + degree - 1, degree);
    for (int i = 1; i <= s.length(); ++i) t_ref(i) = s[i];
    extend_knots(periodic_ends);
    reciprocals();
}

void dnurbcurve::set_chord2(const DPoint2Vector& points, int degree, bool periodic_ends) {
    set_size(points.length(), degree);
    t_ref(1) = 0;
    // A running sum over the first m + 1 points. With 5 points of degree 3 only the chords 1-2 and
    // 2-3 count, and coincident neighbours give a span of zero width.
    for (int i = 1; i <= m; ++i)
        t_ref(i + 1) = t_at(i) + std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    extend_knots(periodic_ends);
    reciprocals();
}

void dnurbcurve::set_chord3(const DPoint3Vector& points, int degree, bool periodic_ends) {
    set_size(points.length(), degree);
    t_ref(1) = 0;
    for (int i = 1; i <= m; ++i) {
        const DPoint3& a = points[i];
        const DPoint3& b = points[i + 1];
        t_ref(i + 1) = t_at(i) + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    }
    extend_knots(periodic_ends);
    reciprocals();
}

void dnurbcurve::extend_knots(bool periodic_ends) {
    periodic = periodic_ends ? 1 : 0;
    // The order must ascend: when p exceeds m, later passes read end knots set by earlier ones.
    // For periodic knots 0, 1, 3 of degree 2, the knots before are -2 and -3, and those after are
    // 4 and 6.
    for (int i = 1; i <= p; ++i) {
        if (periodic_ends) {
            t_ref(1 - i) = t_at(2 - i) - (t_at(m + 2 - i) - t_at(m + 1 - i));
            t_ref(m + 1 + i) = t_at(m + i) + (t_at(i + 1) - t_at(i));
        } else {
            t_ref(1 - i) = t_at(1);
            t_ref(m + 1 + i) = t_at(m + 1);
        }
    }
}

void dnurbcurve::reciprocals() {
    for (int i = 0; i <= m + 1; ++i) inv1[i + p] = reciprocal(t_at(i + 1) - t_at(i));
    if (p >= 2)
        for (int i = 0; i <= m + 2; ++i) inv2[i + p] = reciprocal(t_at(i + 1) - t_at(i - 1));
    if (p >= 3)
        for (int i = -1; i <= m + 2; ++i) inv3[i + p] = reciprocal(t_at(i + 2) - t_at(i - 1));
}

// ---- span search and basis ----

int dnurbcurve::find_span(double& t) {
    // The search sees t before it is clamped, and its result counts elements of knots, not spans.
    int j = knots.bracket_hint(&hint, t);
    out = 0;
    double first = t_at(1);
    double last = t_at(m + 1);
    if (t < first) {
        // With knots 1, 2, 3, t = 0.6 is moved to 1 silently, while t = 0.4 also sets out and
        // outval. Periodic knots are treated alike: t is clamped, not wrapped round.
        if (first - t > kFarOutFraction * (t_at(2) - first)) {
            out = 1;
            outval = t;
        }
        t = first;
    } else if (t > last) {
        if (t - last > kFarOutFraction * (last - t_at(m))) {
            out = 1;
            outval = t;
        }
        t = last;
    }
    // Subtracting p turns the element into a span number; the clamp keeps positions among the end
    // knots within 1..m.
    return std::clamp(j - static_cast<int>(p), 1, m);
}

void dnurbcurve::values(double* result, double t, int k) const {
    double a = t - t_at(k);
    double b = t - t_at(k + 1);
    if (p == 1) {
        result[0] = -b * r1(k);
        result[1] = a * r1(k);
        return;
    }
    // The degree is raised step by step: d and e carry the degree 1 pieces over the wider knot
    // differences, and q is the middle quadratic. At the middle of a unit-spaced span d = -0.25, e
    // = 0.25 and q = 0.75, so degree 2 gives 0.125, 0.75, 0.125, which sum to 1.
    double d = r2(k) * r1(k) * b;
    double e = r1(k) * r2(k + 1) * a;
    double q = -(d * (t - t_at(k - 1)) + e * (t - t_at(k + 2)));
    if (p == 2) {
        result[0] = d * b;
        result[1] = q;
        result[2] = e * a;
        return;
    }
    result[0] = -r3(k - 1) * d * b * b;
    result[1] = d * r3(k - 1) * (t - t_at(k - 2)) * b - (t - t_at(k + 2)) * r3(k) * q;
    result[2] = (t - t_at(k - 1)) * r3(k) * q - r3(k + 1) * e * a * (t - t_at(k + 3));
    result[3] = e * r3(k + 1) * a * a;
}

namespace {

// The same pieces as dnurbcurve::values, carried with their derivatives.
void basis_jets(const dnurbcurve& c, NurbJet* result, double t, int k) {
    NurbJet a = NurbJet::linear(t, c.t_at(k));
    NurbJet b = NurbJet::linear(t, c.t_at(k + 1));
    if (c.p == 1) {
        result[0] = b * -c.r1(k);
        result[1] = a * c.r1(k);
        return;
    }
    NurbJet d = b * (c.r2(k) * c.r1(k));
    NurbJet e = a * (c.r1(k) * c.r2(k + 1));
    NurbJet before = NurbJet::linear(t, c.t_at(k - 1));
    NurbJet after = NurbJet::linear(t, c.t_at(k + 2));
    NurbJet q = -(d * before + e * after);
    if (c.p == 2) {
        result[0] = d * b;
        result[1] = q;
        result[2] = e * a;
        return;
    }
    result[0] = d * b * b * -c.r3(k - 1);
    result[1] = d * NurbJet::linear(t, c.t_at(k - 2)) * b * c.r3(k - 1) - after * q * c.r3(k);
    result[2] = before * q * c.r3(k) - e * a * NurbJet::linear(t, c.t_at(k + 3)) * c.r3(k + 1);
    result[3] = e * a * a * c.r3(k + 1);
}

}  // namespace

void dnurbcurve::first_derivs(double* result, double t, int k) const {
    NurbJet jets[kMaxDegree + 1];
    basis_jets(*this, jets, t, k);
    for (int j = 0; j <= p; ++j) result[j] = jets[j].d[1];
}

void dnurbcurve::second_derivs(double* result, double t, int k) const {
    NurbJet jets[kMaxDegree + 1];
    basis_jets(*this, jets, t, k);
    for (int j = 0; j <= p; ++j) result[j] = jets[j].d[2];
}

void dnurbcurve::basis_of_order(double* result, double t, int k, int order) const {
    if (order == 0)
        values(result, t, k);
    else if (order == 1)
        first_derivs(result, t, k);
    else
        second_derivs(result, t, k);
}

int dnurbcurve::basis(double* result, double& t, int order) {
    // Checked here because basis_of_order takes every order other than 0 and 1 as the second
    // derivative.
    if (order < 0 || order > 2) rt_trap("Derivative order not supported");
    int k = find_span(t);
    basis_of_order(result, t, k, order);
    return k;
}

void dnurbcurve::deriv_table(double* table, int k, int r, double t) const {
    for (int i = 0; i < 16; ++i) table[i] = 0;
    NurbJet jets[kMaxDegree + 1];
    basis_jets(*this, jets, t, k);
    // Each function has four slots, so a higher order would run into the next function's row.
    int top = std::clamp(r, 0, kMaxDegree);
    for (int j = 0; j <= p; ++j)
        for (int d = 0; d <= top; ++d) table[4 * j + d] = jets[j].d[d];
}

// ---- one basis function ----

bool dnurbcurve::single_piece(int k, double t, int& span, int& j) const {
    if (t < t_at(1) || t > t_at(m + 1)) return false;
    // The span that holds t, [t[s], t[s+1]), the last nonzero one at the end of the range.
    span = 0;
    // Half-open spans skip those of zero width, and leave t = t[m+1] to the loop below.
    for (int s = 1; s <= m && span == 0; ++s)
        if (t_at(s) <= t && t < t_at(s + 1)) span = s;
    for (int s = m; s >= 1 && span == 0; --s)
        if (t_at(s + 1) > t_at(s)) span = s;
    int start = p == 3 ? k - 2 : k - 1;   // the first knot of the function's support
    if (span < start || span > start + p) return false;
    // Moving up one span lowers the function number by one: for degree 3 and k = 4, span 2 gives j
    // = 3 and span 5 gives j = 0.
    j = start - span + p;
    return true;
}

double dnurbcurve::single_order(int k, double t, int order) const {
    int span = 0;
    int j = 0;
    if (!single_piece(k, t, span, j)) return 0;
    double result[kMaxDegree + 1];
    basis_of_order(result, t, span, order);
    return result[j];
}

double dnurbcurve::single_value(int k, double t) const { return single_order(k, t, 0); }
double dnurbcurve::single_slope(int k, double t) const { return single_order(k, t, 1); }
double dnurbcurve::single_curvature(int k, double t) const { return single_order(k, t, 2); }

double dnurbcurve::single_value_clamped(int k, double& t) {
    // Called for its clamping of t; the span is dropped, as single_piece searches again.
    find_span(t);
    return single_value(k, t);
}

double dnurbcurve::single_slope_clamped(int k, double& t) {
    find_span(t);
    return single_slope(k, t);
}

double dnurbcurve::single_curvature_clamped(int k, double& t) {
    find_span(t);
    return single_curvature(k, t);
}

// ---- prints ----

void dnurbcurve::print_row(FILE* file, const double* row, const char* title) const {
    std::fputs(title ? title : "", file);
    for (int j = 0; j <= p; ++j) std::fprintf(file, " %g", row[j]);
    std::fputc('\n', file);
}

// s may be at most 3, since rows lie four apart in the table.
void dnurbcurve::print_block(FILE* file, const double* table, int s, const char* title) const {
    std::fprintf(file, "%s\n", title ? title : "");
    for (int j = 0; j <= s; ++j) {
        for (int d = 0; d <= s; ++d) std::fprintf(file, " %g", table[4 * j + d]);
        std::fputc('\n', file);
    }
}
