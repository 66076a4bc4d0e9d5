// DVector: the vector of doubles that carries nearly every numeric array of the solver
// (solutions, residuals, tabulated functions, coordinates, error measures). The shared
// record and scalar operations come from ScalarVector; this family adds the serial
// arithmetic, sums and norms, searches and prints of doubles, and the element-wise
// operations and dot products that run on a job's worker pool:
//
//     r.sum(a, b, pool);              // r = a + b, sliced over the pool's workers
//     double d = u.dot(v, 0, pool);   // partial sums combined in worker order
//
// A null pool or a pool of one worker takes the serial path. Both paths size and check
// their operands the same way before they start, so a result never depends on the
// worker count beyond the last bits of a reduction. Sums, dot products and the fused
// operations accumulate in 80-bit extended precision and round to double once.
//
// Names: the record's add, subtract, multiply, divide, scale and divide_const are the
// serial add_vec, sub_vec, mul_vec, div_vec, mul_const and div_const here.
#pragma once

#include <cstdio>
#include <utility>

#include "baselib/containers/scalar_vector.h"

class ServiceThreadVector;
class LVector;
class BStringVector;
struct RanTable;

// The extremes of a vector and where they are (DVector::min_max_at).
struct MinMaxAt {
    int index_min = 0;
    int index_max = 0;
    double min = 0;
    double max = 0;
};

class DVector : public ScalarVector<double, DVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DVector");
    using ScalarVector::ScalarVector;

    // " %s": the value by format_number with `digits` significant digits.
    static void print_element(FILE* file, int digits, double v);
    // The value's bit pattern in hexadecimal.
    static void print_hex_element(FILE* file, int width, double v);

    // ---- element-wise operations on the worker pool ----
    // The target is sized to the operand (copy to div) or to the first operand (sum to
    // quot) first; operands read over the target's range must be that long.

    DVector& negate(ServiceThreadVector* pool);                    // v = -v (0 becomes -0)
    DVector& abs(ServiceThreadVector* pool);                       // v = -v where v < 0
    DVector& copy(const DVector& x, ServiceThreadVector* pool);    // y = x
    DVector& add(const DVector& x, ServiceThreadVector* pool);     // y += x
    DVector& addw(const DVector& x, double w, ServiceThreadVector* pool);   // y += w x
    DVector& addc(double c, ServiceThreadVector* pool);            // v += c
    DVector& sub(const DVector& x, ServiceThreadVector* pool);     // y -= x
    DVector& subw(const DVector& x, double w, ServiceThreadVector* pool);   // y -= w x
    DVector& subc(double c, ServiceThreadVector* pool);            // v -= c
    DVector& mul(const DVector& x, ServiceThreadVector* pool);     // y *= x
    DVector& mulc(double c, ServiceThreadVector* pool);            // v *= c
    DVector& div(const DVector& x, ServiceThreadVector* pool);     // y /= x
    DVector& divc(double c, ServiceThreadVector* pool);            // v /= c
    DVector& sum(const DVector& a, const DVector& b, ServiceThreadVector* pool);    // r = a + b
    DVector& diff(const DVector& a, const DVector& b, ServiceThreadVector* pool);   // r = a - b
    DVector& prod(const DVector& a, const DVector& b, ServiceThreadVector* pool);   // r = a b
    DVector& quot(const DVector& a, const DVector& b, ServiceThreadVector* pool);   // r = a / b

    // Sum of v[i]^2 over 1..n (0: the length). In parallel each worker squares in double
    // and rounds its partial; serially the squares are extended.
    double selfdot(int n, ServiceThreadVector* pool) const;
    // Sum of u[i] v[i] over 1..n (0: this vector's length), products extended.
    double dot(const DVector& v, int n, ServiceThreadVector* pool) const;

    // Fused operations, evaluated in extended precision and rounded once. The operands
    // must have one length (else "Length Error %d:%d in DVector::twosum" or
    // "... DVector::threesum"); the target takes it.
    void zaxpy(const DVector& y, const DVector& x, double a, ServiceThreadVector* pool);   // z = a x + y
    // zaxpy, also giving ||z|| and ||a x||.
    void zaxpy(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x, double a,
               ServiceThreadVector* pool);
    void twosum(const DVector& u, const DVector& v, double a, double b, ServiceThreadVector* pool);   // a u + b v
    // z = (u + a v) + b w
    void threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b, ServiceThreadVector* pool);
    // z = (a u + b v) + c w
    void threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c,
                  ServiceThreadVector* pool);

    // The work of one slice, first..last inclusive (nothing when first > last): what a
    // worker's kernel computes, with the same rounding.
    static void negate_range(DVector& v, int first, int last);
    static void abs_range(DVector& v, int first, int last);
    static void copy_range(DVector& y, const DVector& x, int first, int last);
    static void add_range(DVector& y, const DVector& x, int first, int last);
    static void addw_range(DVector& y, const DVector& x, int first, int last, double w);
    static void addc_range(DVector& v, int first, int last, double c);
    static void sub_range(DVector& y, const DVector& x, int first, int last);
    static void subw_range(DVector& y, const DVector& x, int first, int last, double w);
    static void subc_range(DVector& v, int first, int last, double c);
    static void mul_range(DVector& y, const DVector& x, int first, int last);
    static void mulc_range(DVector& v, int first, int last, double c);
    static void div_range(DVector& y, const DVector& x, int first, int last);
    static void divc_range(DVector& v, int first, int last, double c);
    static void sum_range(DVector& r, const DVector& a, const DVector& b, int first, int last);
    static void diff_range(DVector& r, const DVector& a, const DVector& b, int first, int last);
    static void prod_range(DVector& r, const DVector& a, const DVector& b, int first, int last);
    static void quot_range(DVector& r, const DVector& a, const DVector& b, int first, int last);
    // A worker's partial: squares in double, summed extended, rounded to double.
    static double selfdot_range(const DVector& v, int first, int last);
    static double dot_range(const DVector& u, const DVector& v, int first, int last);
    static void zaxpy_range(DVector& z, const DVector& y, const DVector& x, int first, int last, double a);
    // Also the unrounded sums of z[i]^2 and (a x[i])^2 over the slice.
    static void zaxpy_norms_range(DVector& z, long double& sum_z, long double& sum_ax, const DVector& y,
                                  const DVector& x, int first, int last, double a);
    static void twosum_range(DVector& z, const DVector& u, const DVector& v, int first, int last, double a, double b);
    static void threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                               double a, double b);
    static void threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                               double a, double b, double c);
    // |x[i]| into this vector's first..last, sized to x's length first.
    void abs_from_range(const DVector& x, int first, int last);
    // x[i] with its eight bytes reversed into y.
    static void swap_copy_range(DVector& y, const DVector& x, int first, int last);

    // ---- serial arithmetic ----

    DVector& negate_values();
    DVector& abs_values();
    DVector& abs_from(const DVector& x);
    DVector& add_vec(const DVector& x) { return ScalarVector::add(x); }
    DVector& sub_vec(const DVector& x) { return ScalarVector::subtract(x); }
    DVector& mul_vec(const DVector& x) { return ScalarVector::multiply(x); }
    DVector& div_vec(const DVector& x) { return ScalarVector::divide(x); }
    DVector& add_scaled(const DVector& x, double w) { return ScalarVector::add_scaled(w, x); }
    DVector& sub_scaled(const DVector& x, double w) { return ScalarVector::subtract_scaled(w, x); }
    DVector& mul_const(double c) { return scale(c); }
    DVector& div_const(double c) { return divide_const(c); }
    // v[i] = w x[i] over this vector's length.
    DVector& set_scaled(const DVector& x, double w) { return ScalarVector::set_scaled(w, x); }
    // Takes x's length (growing like assign), then v[i] = w x[i]; x may be this vector.
    DVector& assign_scaled(const DVector& x, double w);
    // The serial fused forms: check and size as the pool forms do.
    void zaxpy_serial(const DVector& y, const DVector& x, double a);
    void zaxpy_norms_serial(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x, double a);
    void twosum_serial(const DVector& u, const DVector& v, double a, double b);
    void threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b);
    void threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c);
    // 1 / x[i], and 1e300 where x[i] is 0.
    DVector& recip_from(const DVector& x);
    // Square roots; "Negative Square Root" at the first element that is not >= 0.
    DVector& sqrt_values();
    DVector& sqrt_abs_values();
    DVector& sqrt_from(const DVector& x);
    DVector& sqrt_abs_from(const DVector& x);
    // a + r (b - a) with one draw r of the generator per element, in index order.
    DVector& fill_random(RanTable& generator, double a, double b);
    // v[k + j - 1] = x[j] (or += x[j]); "Subvector overrun" unless x fits from k on.
    DVector& set_sub(const DVector& x, int k);
    DVector& add_sub(const DVector& x, int k);

    // ---- sums, extremes and norms (n = 0: the whole length) ----

    double total() const;
    double selfdot_serial(int n) const;
    double dot_serial(const DVector& x, int n) const;
    double max_abs(int n) const;
    double mean_abs(int n) const;
    double rms(int n) const;
    // 1: mean |v|; 2, 4, 8: the 2-, 4-, 8-norm means by repeated squaring; 3, 5, 6, 7:
    // by integer powers; above 8: max |v|. Selectors below 1 are taken as 1.
    double norm(int selector, int n) const;
    // (smallest, largest); an empty vector gives (largest double, -largest double).
    std::pair<double, double> bounds() const;
    // Unless keep, starts from indices 0 and the empty bounds; the first of equal
    // extremes keeps its index.
    void min_max_at(MinMaxAt& record, bool keep) const;

    // ---- searching (exact equality: a NaN equals nothing) ----

    // The first element equal to x from index max(k, 1) on; 0 when none. The start comes
    // first here, unlike the record's find_from(value, start).
    int find_from(int k, double x) const { return ScalarVector::find_from(x, k); }

    // ---- tabulated functions: this vector holds the values y (or the abscissae x for
    // the searches) of a function at ascending abscissae x of the same length ----

    // Interval k in 1..n-1 holding t (lo, hi 0: the ends); fewer than 2 elements is a
    // Length Error. The hint (may be null) remembers the last interval; the record's
    // argument order (t, hint) is accepted too.
    int bracket(int lo, int hi, double t) const { return ScalarVector::bracket(t, lo, hi); }
    int bracket_hint(int* hint, double t) const { return ScalarVector::bracket_hint(t, hint); }
    int bracket_hint(double t, int* hint) const { return ScalarVector::bracket_hint(t, hint); }
    // Linear interpolation, clamped to the end values.
    double interpolate(const DVector& x, int* hint, double t) const;
    // Linear interpolation, extended along the end intervals outside the table.
    static double linear_eval(const DVector& y, const DVector& x, int* hint, double t);
    // The second derivatives y2 of the natural cubic spline.
    void spline_setup(DVector& y2, const DVector& x) const;
    // The spline (clamped to the end values) and its slope.
    double spline_eval(const DVector& y2, const DVector& x, int* hint, double t) const;
    double spline_slope(const DVector& y2, const DVector& x, int* hint, double t) const;
    // Node slopes and curvatures of the piecewise-quadratic interpolant.
    void quadratic_coeff(DVector& slope, DVector& curv, const DVector& x) const;
    double quadratic_eval(const DVector& curv, const DVector& slope, const DVector& x, int* hint, double t) const;
    // The trapezoid integral of y over x, inner terms summed in extended precision.
    double trapezoid(const DVector& x) const;
    // This vector becomes the running integral: element k = integral from x[1] to x[k].
    void cumulative_trapezoid(const DVector& y, const DVector& x);

    // ---- prints ----

    void print_values(FILE* file, int digits, int per_line) const { print_plain(file, digits, per_line); }
    // "(%s.%d) %8s\n": names[idx[i]], num[i] and v[i] for i in first..last (last 0: all).
    void print_labelled(FILE* file, int first, int last, const LVector& idx, const LVector& num,
                        const BStringVector& names, const char* title) const;
    // "(%s%d) %8s\n": the prefix, the running line count and v[i].
    void print_tagged(FILE* file, int first, int last, const char* prefix, const char* title) const;

    // ---- refusals of a reference view (rt_trap) ----

    [[noreturn]] void refuse_create(int length, int capacity) const;
    [[noreturn]] void refuse_resize(int length, int capacity) const;
    [[noreturn]] void refuse_release() const;

private:
    // The sizing and checking step shared by both paths.
    void size_to(const DVector& x);
    void size_for_pair(const DVector& a, const DVector& b, const char* where);
    void size_for_fused(const DVector& u, const DVector& v, const DVector* w, const char* where);
    int reduction_length(int n, const char* where) const;
};
