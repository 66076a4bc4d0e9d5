// The Locator's basis at its point: values, physical derivatives up to third order by
// the chain rule with the constant inverse map, interpolation of local and global
// coefficients, and the prints.
#include <cmath>
#include <string>

#include "baselib/containers/complex_number.h"
#include "baselib/containers/complex_vector.h"
#include "baselib/containers/dof_code.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/process_log.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/basis_tabulation.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/locator.h"

namespace {

// The derivative kinds and their names; keep in step with the octal digit rule (1 = x,
// 2 = y, 3 = z, most significant first).
struct KindName {
    int kind;
    const char* name;
};
// Each code reads its axis digits in base 8, so 83 = 1*64 + 2*8 + 3 stands for UXYZ. Mixed second
// derivatives are listed in both orders (10 and 17), but third derivatives just with ascending
// digits, so 137 (digits 2, 1, 1) has no name here although kind_axes accepts it.
constexpr KindName kKindNames[] = {
    {0, "U"},      {1, "UX"},     {2, "UY"},     {3, "UZ"},     {9, "UXX"},    {10, "UXY"},   {11, "UXZ"},
    {17, "UYX"},   {18, "UYY"},   {19, "UYZ"},   {25, "UZX"},   {26, "UZY"},   {27, "UZZ"},   {73, "UXXX"},
    {74, "UXXY"},  {75, "UXXZ"},  {82, "UXYY"},  {83, "UXYZ"},  {91, "UXZZ"},  {146, "UYYY"}, {147, "UYYZ"},
    {155, "UYZZ"}, {219, "UZZZ"},
};

// The axes (0-based) of a kind of `count` digits, each of which must lie in 1..dim.
bool kind_axes(int kind, int count, int dim, int axes[3]) {
    // Digits come off the low end, so the axes are filled from the back: kind 10 with count 2
    // gives digit 2, then digit 1, and axes = {0, 1}.
    for (int k = count - 1; k >= 0; --k) {
        int digit = kind % 8;
        kind /= 8;
        // This also rejects a kind with too few digits: kind 1 with count 2 yields 1 and then 0,
        // which lies below the range.
        if (digit < 1 || digit > dim) return false;
        axes[k] = digit - 1;
    }
    // A remainder means the kind had more digits than count; 83 read as two digits leaves 1 and
    // fails.
    return kind == 0;
}

void size_to(DVector& v, int n) {
    if (v.length() != n) v.resize(n);
}

}  // namespace

// ---- the basis at the point ----

void Locator::eval_basis() {
    // The basis_ready flag claims that b and bprime belong to the current point. Code that moves
    // the point must clear it, or the interpolations below go on using the old values.
    BasisPoint at = basis_point();
    basis_values(b, *element->ubasis, at);
    basis_derivatives(bprime, *element->ubasis, at);
    basis_ready = true;
}

// Writes to the caller's vector and leaves b and basis_ready alone, so it can run on a const
// Locator.
void Locator::basis_values_at(DVector& out) const { basis_values(out, *element->ubasis, basis_point()); }

// The chain rule needs bprime, so the basis is evaluated first if necessary. Components above the
// element's dimension are not filled, which is why readers must check the axis against dim before
// they touch by or bz.
void Locator::eval_gradients() {
    if (!basis_ready) eval_basis();
    int n = element->ndof;
    int dim = element->dim;
    basis_gradient_component(bx, n, bprime, 1);
    if (dim >= 2) basis_gradient_component(by, n, bprime, 2);
    if (dim >= 3) basis_gradient_component(bz, n, bprime, 3);
    gradients_ready = true;
}

// Component i is the sum over k of derivs(k, i) * grad[k-1][axis-1]. With two rows holding 2 and 3
// for a dof and gradient entries 0.5 and 0.25, the result is 1 + 0.75 = 1.75. The pointers step
// through a row one double at a time, so the matrix must store its rows contiguously.
void Locator::basis_gradient_component(DVector& out, int n, const DMatrix& derivs, int axis) const {
    size_to(out, n);
    const int rows = derivs.rows();
    // Must come before the addresses of the first elements are taken below, since an empty vector
    // has none.
    if (n <= 0) return;
    if (rows < 1 || rows > 3) {
        for (int i = 1; i <= n; ++i) out[i] = 0;
        return;
    }
    // Row k of the derivatives is along coordinate k; the sum keeps the order k = 1, 2, 3.
    const double* along[3] = {&derivs(1, 1), rows > 1 ? &derivs(2, 1) : nullptr, rows > 2 ? &derivs(3, 1) : nullptr};
    double* to = &out[1];
    const double g0 = grad[0][axis - 1], g1 = grad[1][axis - 1], g2 = grad[2][axis - 1];
    switch (rows) {
        case 1:
            // The leading 0 + gives the same result as a sum started from zero: a product of -0.0
            // becomes +0.0.
            for (int i = 0; i < n; ++i) to[i] = 0 + along[0][i] * g0;
            break;
        case 2:
            for (int i = 0; i < n; ++i) to[i] = 0 + along[0][i] * g0 + along[1][i] * g1;
            break;
        default:
            for (int i = 0; i < n; ++i) to[i] = 0 + along[0][i] * g0 + along[1][i] * g1 + along[2][i] * g2;
            break;
    }
}

// Fills the reference second derivatives anew on each call, as no ready flag covers them. The
// tabulated copy is used just when the table was built for this very basis object, compared by
// address; otherwise the basis is evaluated at the point.
void Locator::reference_second(int dim) {
    const BasisDesc& basis = *element->ubasis;
    if (table_ && &table_->basis() == &basis) {
        // The third slot depends on the dimension: the 2D order is pp, pq, qq, while the 3D order
        // is pp, pq, pr, qq, qr, rr.
        DVector* const outs[6] = {&bpp, &bpq, dim == 2 ? &bqq : &bpr, &bqq, &bqr, &brr};
        table_->copy_second(outs, table_point_, factors);
        return;
    }
    BasisPoint at = basis_point();
    if (dim == 1) basis_second_1d(bpp, basis, at);
    if (dim == 2) basis_second_2d(bpp, bpq, bqq, basis, at);
    if (dim == 3) basis_second_3d(bpp, bpq, bpr, bqq, bqr, brr, basis, at);
}

// Third derivatives have no table path and are evaluated at the point on each call. A dimension
// fills its own arrays alone: one in 1D, four in 2D, ten in 3D.
void Locator::reference_third(int dim) {
    BasisPoint at = basis_point();
    const BasisDesc& basis = *element->ubasis;
    if (dim == 1) basis_third_1d(bppp, basis, at);
    if (dim == 2) basis_third_2d(bppp, bppq, bpqq, bqqq, basis, at);
    if (dim == 3) basis_third_3d(bppp, bppq, bppr, bpqq, bpqr, bprr, bqqq, bqqr, bqrr, brrr, basis, at);
}

// The reference second derivative of dof i in the coordinates a and b (0-based).
double Locator::second_of(int i, int a, int c) const {
    // Mixed derivatives are symmetric, so one order is stored: (2, 0) becomes (0, 2) and reads
    // bpr. The caller keeps both indices below the dimension last passed to reference_second, or
    // it reads arrays that call did not fill.
    if (a > c) std::swap(a, c);
    const DVector& row = a == 0 ? (c == 0 ? bpp : c == 1 ? bpq : bpr) : a == 1 ? (c == 1 ? bqq : bqr) : brr;
    return row[i];
}

double Locator::third_of(int i, int a, int c, int d) const {
    // Three compare-and-swap steps sort any triple: (2, 1, 0) becomes (1, 2, 0), then (1, 0, 2),
    // then (0, 1, 2), which selects bpqr.
    if (a > c) std::swap(a, c);
    if (c > d) std::swap(c, d);
    if (a > c) std::swap(a, c);
    // By (a, c, d) sorted: p = 0, q = 1, r = 2.
    const DVector* table[3][3][3] = {};
    // Just the ten ascending triples get an entry and the other cells stay null, so the sort above
    // has to come first.
    table[0][0][0] = &bppp;
    table[0][0][1] = &bppq;
    table[0][0][2] = &bppr;
    table[0][1][1] = &bpqq;
    table[0][1][2] = &bpqr;
    table[0][2][2] = &bprr;
    table[1][1][1] = &bqqq;
    table[1][1][2] = &bqqr;
    table[1][2][2] = &bqrr;
    table[2][2][2] = &brrr;
    return (*table[a][c][d])[i];
}

void Locator::basis_second_derivatives(DVector& out, int kind) {
    int n = element->ndof;
    int dim = element->dim;
    size_to(out, n);
    // Clearing before the kind is checked means an invalid kind yields n zeros instead of stale
    // values.
    out.fill(0);
    int axes[3];
    if (!kind_axes(kind, 2, dim, axes)) return;
    reference_second(dim);
    for (int i = 1; i <= n; ++i) {
        double sum = 0;
        // The inverse map is constant, so its own derivatives vanish and no first-derivative term
        // is needed. In 3D the sum has nine terms, and mixed ones such as pq and qp read the same
        // stored array.
        for (int a = 0; a < dim; ++a)
            for (int c = 0; c < dim; ++c) sum += second_of(i, a, c) * grad[a][axes[0]] * grad[c][axes[1]];
        out[i] = sum;
    }
}

// Valid for 1D elements only, since it asks for the 1D reference derivatives whatever the
// element's dimension. With g = 2 a reference value of 3 becomes 3 * 8 = 24.
void Locator::basis_third_derivatives_1d(DVector& out) {
    int n = element->ndof;
    size_to(out, n);
    reference_third(1);
    double g = grad[0][0];
    for (int i = 1; i <= n; ++i) out[i] = bppp[i] * g * g * g;
}

// ---- interpolation ----

double Locator::interpolate(const DVector& values) {
    // The basis is evaluated on first use and then shared by all interpolations at this point. The
    // values are indexed by local dof, from 1 to ndof.
    if (!basis_ready) eval_basis();
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) sum += b[i] * values[i];
    return sum;
}

// Same sum as interpolate, but the coefficient of local dof i is fetched from the global vector
// through ecofix.
double Locator::interpolate_global(const DVector& vector) {
    if (!basis_ready) eval_basis();
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) sum += b[i] * vector[element->ecofix[i]];
    return sum;
}

double Locator::higher_order_part(const DVector& values, int degree) {
    if (!basis_ready) eval_basis();
    // The code array is 0-based while dofs count from 1, hence codes[i - 1] beside b[i].
    const int16_t* codes = element->ubasis->dofs;
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i)
        if (dof_code::degree(codes[i - 1]) == degree) sum += b[i] * values[i];
    return sum;
}

double Locator::interpolate_gradient_component(const DVector& values, int axis) {
    // Keeps by and bz from being read on elements where eval_gradients never fills them;
    // interpolate_gradient therefore gets 0 for the missing axes.
    if (axis < 1 || axis > element->dim) return 0;
    if (!gradients_ready) eval_gradients();
    const DVector& d = axis == 1 ? bx : axis == 2 ? by : bz;
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) sum += d[i] * values[i];
    return sum;
}

void Locator::interpolate_gradient(DPoint3& out, const DVector& values) {
    out.x = interpolate_gradient_component(values, 1);
    out.y = interpolate_gradient_component(values, 2);
    out.z = interpolate_gradient_component(values, 3);
}

// Contracts the derivatives with the values directly and needs no vector for them. The reference
// derivatives are recomputed per call, so for several coefficient sets at one point
// basis_second_derivatives followed by dot_local saves work.
double Locator::interpolate_second_derivative(const DVector& values, int kind) {
    int dim = element->dim;
    int axes[3];
    if (!kind_axes(kind, 2, dim, axes)) return 0;
    reference_second(dim);
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) {
        double d = 0;
        for (int a = 0; a < dim; ++a)
            for (int c = 0; c < dim; ++c) d += second_of(i, a, c) * grad[a][axes[0]] * grad[c][axes[1]];
        sum += d * values[i];
    }
    return sum;
}

double Locator::interpolate_third_derivative(const DVector& values, int kind) {
    int dim = element->dim;
    int n = element->ndof;
    double sum = 0;
    // A line has a single third derivative, so the kind is not looked at here and the common
    // factor g cubed is applied once after the sum.
    if (dim == 1) {
        reference_third(1);
        double g = grad[0][0];
        for (int i = 1; i <= n; ++i) sum += bppp[i] * values[i];
        return sum * g * g * g;
    }
    int axes[3];
    if (!kind_axes(kind, 3, dim, axes)) return 0;
    reference_third(dim);
    for (int i = 1; i <= n; ++i) {
        double d = 0;
        for (int a = 0; a < dim; ++a)
            for (int c = 0; c < dim; ++c)
                for (int e = 0; e < dim; ++e)
                    d += third_of(i, a, c, e) * grad[a][axes[0]] * grad[c][axes[1]] * grad[e][axes[2]];
        sum += d * values[i];
    }
    return sum;
}

// Packs the nonzero axes into a kind and returns how many there were, so the position of the zeros
// does not matter: (1, 0, 2) gives 1, then 1*8 + 2 = 10, with count 2.
int Locator::derivative_kind(int& out, int a, int c, int d) {
    out = 0;
    int count = 0;
    for (int digit : {a, c, d}) {
        if (digit == 0) continue;
        out = out * 8 + digit;
        ++count;
    }
    return count;
}

double Locator::interpolate_derivative(int a, int c, int d, const DVector& values) {
    int kind = 0;
    switch (derivative_kind(kind, a, c, d)) {
        case 0: return interpolate(values);
        // With one digit the kind equals the axis number, so it can be passed as the axis.
        case 1: return interpolate_gradient_component(values, kind);
        case 2: return interpolate_second_derivative(values, kind);
        default: return interpolate_third_derivative(values, kind);
    }
}

void Locator::interpolate_complex(DComplex& out, const DComplexVector& pairs) {
    if (!basis_ready) eval_basis();
    out = DComplex{};
    // Linear interpolation from vertex data: dim + 1 vertices, with the pairs indexed by node
    // number instead of dof. It relies on the first dim + 1 basis functions belonging to the
    // vertices in the order of enodix.
    for (int k = 1; k <= element->dim + 1; ++k) {
        const DComplex& v = pairs[element->enodix[k]];
        out.re += b[k] * v.re;
        out.im += b[k] * v.im;
    }
}

double Locator::dot_local(const DVector& a, const DVector& c) const {
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) sum += a[i] * c[i];
    return sum;
}

// Uses no basis values, so nothing has to be evaluated first; the local factor is indexed by dof
// and the global one through ecofix.
double Locator::dot_global(const DVector& vector, const DVector& local) const {
    double sum = 0;
    for (int i = 1; i <= element->ndof; ++i) sum += local[i] * vector[element->ecofix[i]];
    return sum;
}

// ---- printing ----

void Locator::print_coords(FILE* file, int dim, const char* prefix, const char* suffix) const {
    std::fprintf(file, "%s(%s", prefix ? prefix : "", number_text_default(p).c_str());
    std::fprintf(file, ",%s", number_text_default(q).c_str());
    if (dim >= 2) std::fprintf(file, ",%s", number_text_default(r).c_str());
    if (dim >= 3) std::fprintf(file, ",%s", number_text_default(s).c_str());
    std::fprintf(file, ")%s", suffix ? suffix : "");
}

void Locator::print(FILE* file, const char* title) const {
    std::fprintf(file, "LOCATOR %p %s\n", static_cast<const void*>(this), title ? title : "");
    if (element)
        element->print(file, title, false);
    else
        std::fprintf(file, "EP=%p\n", static_cast<const void*>(element));
    // Without an element the dimension is unknown, so all four coordinates are printed.
    print_coords(file, element ? element->dim : 3, "AC", "\n");
}

void Locator::print_gradients() const {
    const auto& g = grad;
    // A missing element counts as dimension 0 and prints nothing.
    switch (element ? element->dim : 0) {
        case 1: log_message(" Localize: GradP=(%g) GradQ=(%g\n", g[0][0], g[1][0]); break;
        case 2:
            log_message(" Localize: GradP=(%g,%g) GradQ=(%g,%g) GradR=(%g,%g)\n", g[0][0], g[0][1], g[1][0], g[1][1],
                        g[2][0], g[2][1]);
            break;
        case 3:
            log_message(
                " Localize: GradP=(%g,%g,%g) GradQ=(%g,%g,%g) GradR=(%g,%g,%g) GradS=(%g,%g,%g)\n", g[0][0], g[0][1],
                g[0][2], g[1][0], g[1][1], g[1][2], g[2][0], g[2][1], g[2][2], g[3][0], g[3][1], g[3][2]);
            break;
        default: break;
    }
}

// Returns a string literal, so the caller must not free it; a kind absent from the table gives
// "illegal".
const char* Locator::derivative_name(int kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "illegal";
}
