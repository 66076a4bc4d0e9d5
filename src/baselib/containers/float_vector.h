// SVector: the single-precision twin of DVector, for values where memory matters more
// than precision (display lists, plots, exports, the desktop front end, tables). It has
// DVector's operations under the same names, with float elements, constants and
// weights: element-wise arithmetic stays in single precision, the fused operations are
// evaluated in double and rounded to float once, and every reduction is a double (never
// extended). The pool operations slice the range over a job's workers and combine the
// partial results in worker order, as DVector's do; both paths size and check their
// operands alike. SVector2 and SVector3 are the nested forms.
#pragma once

#include <cstdio>

#include "baselib/containers/nested_numeric.h"
#include "baselib/containers/scalar_vector.h"

class ServiceThreadVector;

// The extremes of an SVector and where they are (SVector::min_max_at).
struct SMinMaxAt {
    int index_min = 0;
    int index_max = 0;
    float min = 0;
    float max = 0;
};

class SVector : public ScalarVector<float, SVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("SVector");
    using ScalarVector::ScalarVector;

    // The value widened to double, by format_number with `digits` significant digits,
    // with nothing between elements.
    static void print_element(FILE* file, int digits, float v);
    // The float's bit pattern in hexadecimal.
    static void print_hex_element(FILE* file, int width, float v);

    // ---- element-wise operations on the worker pool ----

    SVector& negate(ServiceThreadVector* pool);
    SVector& abs(ServiceThreadVector* pool);
    SVector& copy(const SVector& x, ServiceThreadVector* pool);
    SVector& add(const SVector& x, ServiceThreadVector* pool);
    SVector& addw(const SVector& x, float w, ServiceThreadVector* pool);
    SVector& addc(float c, ServiceThreadVector* pool);
    SVector& sub(const SVector& x, ServiceThreadVector* pool);
    SVector& subw(const SVector& x, float w, ServiceThreadVector* pool);
    SVector& subc(float c, ServiceThreadVector* pool);
    SVector& mul(const SVector& x, ServiceThreadVector* pool);
    SVector& mulc(float c, ServiceThreadVector* pool);
    SVector& div(const SVector& x, ServiceThreadVector* pool);
    SVector& divc(float c, ServiceThreadVector* pool);
    SVector& sum(const SVector& a, const SVector& b, ServiceThreadVector* pool);
    SVector& diff(const SVector& a, const SVector& b, ServiceThreadVector* pool);
    SVector& prod(const SVector& a, const SVector& b, ServiceThreadVector* pool);
    SVector& quot(const SVector& a, const SVector& b, ServiceThreadVector* pool);

    // Sum of v[i]^2 over 1..n (0: the length): serially the squares are doubles, on the
    // pool each worker squares in single precision.
    double selfdot(int n, ServiceThreadVector* pool) const;
    // Sum of u[i] v[i], products and sums in double.
    double dot(const SVector& v, int n, ServiceThreadVector* pool) const;

    // Fused operations in double, rounded to float once; operands of one length (else
    // "Length Error %d:%d in SVector::twosum" or "... SVector::threesum").
    void zaxpy(const SVector& y, const SVector& x, float a, ServiceThreadVector* pool);   // z = a x + y
    // zaxpy with ||z|| (stored floats squared in single precision) and ||a x|| (in
    // double); returns ||a x||.
    double zaxpy(double& norm_z, double& norm_ax, const SVector& y, const SVector& x, float a,
                 ServiceThreadVector* pool);
    void twosum(const SVector& u, const SVector& v, float a, float b, ServiceThreadVector* pool);
    void threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b, ServiceThreadVector* pool);
    void threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c,
                  ServiceThreadVector* pool);

    // The work of one slice, first..last inclusive: what a worker's kernel computes.
    static void negate_range(SVector& v, int first, int last);
    static void abs_range(SVector& v, int first, int last);
    static void copy_range(SVector& y, const SVector& x, int first, int last);
    static void add_range(SVector& y, const SVector& x, int first, int last);
    static void addw_range(SVector& y, const SVector& x, int first, int last, float w);
    static void addc_range(SVector& v, int first, int last, float c);
    static void sub_range(SVector& y, const SVector& x, int first, int last);
    static void subw_range(SVector& y, const SVector& x, int first, int last, float w);
    static void subc_range(SVector& v, int first, int last, float c);
    static void mul_range(SVector& y, const SVector& x, int first, int last);
    static void mulc_range(SVector& v, int first, int last, float c);
    static void div_range(SVector& y, const SVector& x, int first, int last);
    static void divc_range(SVector& v, int first, int last, float c);
    static void sum_range(SVector& r, const SVector& a, const SVector& b, int first, int last);
    static void diff_range(SVector& r, const SVector& a, const SVector& b, int first, int last);
    static void prod_range(SVector& r, const SVector& a, const SVector& b, int first, int last);
    static void quot_range(SVector& r, const SVector& a, const SVector& b, int first, int last);
    // A worker's partial: squares in single precision, summed in double.
    static double selfdot_range(const SVector& v, int first, int last);
    static double dot_range(const SVector& u, const SVector& v, int first, int last);
    static void zaxpy_range(SVector& z, const SVector& y, const SVector& x, int first, int last, float a);
    // Also the sums of z[i]^2 and (a x[i])^2 over the slice.
    static void zaxpy_norms_range(SVector& z, double& sum_z, double& sum_ax, const SVector& y, const SVector& x,
                                  int first, int last, float a);
    static void twosum_range(SVector& z, const SVector& u, const SVector& v, int first, int last, float a, float b);
    static void threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                               float a, float b);
    static void threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                               float a, float b, float c);
    void abs_from_range(const SVector& x, int first, int last);
    // x[i] with its four bytes reversed into y.
    static void swap_copy_range(SVector& y, const SVector& x, int first, int last);

    // ---- serial arithmetic ----
    // The record's add, subtract, multiply, divide, scale and divide_const are add_vec,
    // sub_vec, mul_vec, div_vec, mul_const and div_const here.

    SVector& negate_values();
    SVector& abs_values();
    SVector& abs_from(const SVector& x);
    SVector& add_vec(const SVector& x) { return ScalarVector::add(x); }
    SVector& sub_vec(const SVector& x) { return ScalarVector::subtract(x); }
    SVector& mul_vec(const SVector& x) { return ScalarVector::multiply(x); }
    SVector& div_vec(const SVector& x) { return ScalarVector::divide(x); }
    SVector& add_scaled(const SVector& x, float w) { return ScalarVector::add_scaled(w, x); }
    SVector& sub_scaled(const SVector& x, float w) { return ScalarVector::subtract_scaled(w, x); }
    SVector& mul_const(float c) { return scale(c); }
    SVector& div_const(float c) { return divide_const(c); }
    SVector& set_scaled(const SVector& x, float w) { return ScalarVector::set_scaled(w, x); }
    void zaxpy_serial(const SVector& y, const SVector& x, float a);
    double zaxpy_norms_serial(double& norm_z, double& norm_ax, const SVector& y, const SVector& x, float a);
    void twosum_serial(const SVector& u, const SVector& v, float a, float b);
    void threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b);
    void threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c);

    // ---- sums, extremes and norms in double (n = 0: the whole length) ----

    double total() const;
    double selfdot_serial(int n) const;
    double dot_serial(const SVector& x, int n) const;
    double max_abs(int n) const;
    double mean_abs(int n) const;
    double rms(int n) const;
    // The selectors of DVector::norm.
    double norm(int selector, int n) const;
    // Unless keep, starts from indices 0 and (3.4028235e38, -3.4028235e38).
    void min_max_at(SMinMaxAt& record, bool keep) const;

    // ---- searching ----

    int find_from(int k, float x) const { return ScalarVector::find_from(x, k); }
    int bracket(int lo, int hi, float t) const { return ScalarVector::bracket(t, lo, hi); }
    int bracket_hint(int* hint, float t) const { return ScalarVector::bracket_hint(t, hint); }
    int bracket_hint(float t, int* hint) const { return ScalarVector::bracket_hint(t, hint); }

    void print_values(FILE* file, int digits, int per_line) const { print_plain(file, digits, per_line); }

private:
    void size_to(const SVector& x);
    void size_for_pair(const SVector& a, const SVector& b, const char* where);
    void size_for_fused(const SVector& u, const SVector& v, const SVector* w, const char* where);
    int reduction_length(int n, const char* where) const;
};

class SVector2 : public NestedParallel<SVector, SVector2> {
public:
    static constexpr const char* kName = "SVector2";
    static constexpr const char* kResizeName = "SVector2::Resize";
};

class DVector;
// s takes d's length (growing to d's length and capacity when short) and d's elements
// rounded to single precision.
void copy_dvector_to_svector(SVector& s, const DVector& d);

class SVector3 : public NestedNumeric<SVector2, SVector3> {
public:
    static constexpr const char* kName = "SVector3";
    static constexpr const char* kResizeName = "SVector3::Resize";
};
