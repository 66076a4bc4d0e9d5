// DComplexVector: the vector of complex values (two doubles each, real part first) of
// the complex eigenvalue solver and the complex matrices. It repeats DVector's
// element-wise, reduction and pool operations in complex arithmetic, with complex
// constants and weights given as (real, imaginary) pairs. Every product and sum of
// squares is the plain, unconjugated one: dot(x, y) = sum x[i] y[i]. Order is by
// modulus. DComplexVector2 is the nested form, with real constants.
#pragma once

#include <cstdio>

#include "baselib/containers/complex_number.h"
#include "baselib/containers/nested_numeric.h"
#include "baselib/containers/vector_record.h"

class LVector;
class ServiceThreadVector;

class DComplexVector : public VectorRecord<DComplex, DComplexVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DComplexVector");
    using VectorRecord::VectorRecord;
    using VectorRecord::fill;
    using VectorRecord::push;

    // "(%s,%s)", each part by format_number with `digits` significant digits; no separator.
    static void print_element(FILE* file, int digits, const DComplex& v) { complex_print(v, file, digits); }

    // ---- filling and appending ----

    void fill(double re, double im) { fill(DComplex{re, im}); }
    int push(double re, double im) { return push(DComplex{re, im}); }
    int push2(double r1, double i1, double r2, double i2) { return push(r1, i1), push(r2, i2); }
    int push3(double r1, double i1, double r2, double i2, double r3, double i3) {
        return push2(r1, i1, r2, i2), push(r3, i3);
    }
    int push4(double r1, double i1, double r2, double i2, double r3, double i3, double r4, double i4) {
        return push3(r1, i1, r2, i2, r3, i3), push(r4, i4);
    }
    int push5(double r1, double i1, double r2, double i2, double r3, double i3, double r4, double i4, double r5,
              double i5) {
        return push4(r1, i1, r2, i2, r3, i3, r4, i4), push(r5, i5);
    }

    // ---- one vector in place ----

    DComplexVector& negate_values();
    // The modulus as the real part, 0 as the imaginary part.
    DComplexVector& abs_values();
    DComplexVector& abs_from(const DComplexVector& x);
    DComplexVector& add_const(double re, double im);
    DComplexVector& subtract_const(double re, double im);
    DComplexVector& mul_const(double re, double im);
    DComplexVector& div_const(double re, double im);
    // v = c - v
    DComplexVector& const_minus(double re, double im);

    // ---- with another vector over this vector's length (no sizing) ----

    DComplexVector& add_vec(const DComplexVector& x);
    DComplexVector& sub_vec(const DComplexVector& x);
    DComplexVector& mul_vec(const DComplexVector& x);
    DComplexVector& div_vec(const DComplexVector& x);
    DComplexVector& add_scaled(const DComplexVector& x, double wre, double wim);
    DComplexVector& sub_scaled(const DComplexVector& x, double wre, double wim);
    DComplexVector& set_scaled(const DComplexVector& x, double wre, double wim);
    // this = a op b, sized to a; a and b of one length.
    DComplexVector& set_sum(const DComplexVector& a, const DComplexVector& b);
    DComplexVector& set_diff(const DComplexVector& a, const DComplexVector& b);
    DComplexVector& set_prod(const DComplexVector& a, const DComplexVector& b);
    DComplexVector& set_quot(const DComplexVector& a, const DComplexVector& b);
    // Sized like x, each element with its 16 bytes reversed as one unit.
    DComplexVector& assign_swapped(const DComplexVector& x);

    // ---- order by modulus ----

    // Widens (min, max): v replaces min when |v| <= |min|, max when |v| >= |max|.
    void min_max(DComplex& min, DComplex& max) const;
    void sort();
    void sort_with(DComplexVector& companion);
    // The permutation ordering the elements by modulus; ties of equal values are broken
    // by the modulus of t, then of s.
    void sort_index(LVector& idx) const;
    void sort_index2(LVector& idx, const DComplexVector& t) const;
    void sort_index3(LVector& idx, const DComplexVector& t, const DComplexVector& s) const;

    void print_values(FILE* file, int digits, int per_line) const { print_plain(file, digits, per_line); }

    // ---- reductions (n = 0: the length) ----

    DComplex selfdot_serial(int n) const;
    DComplex dot_serial(const DComplexVector& y, int n) const;
    // sum x[i] y[i] over first..last, x being this vector.
    DComplex dot_range(const DComplexVector& y, int first, int last) const;

    // ---- fused, serial: operands of one length (else "Length Error %d:%d in
    // DComplexVector::twosum" or "... ::threesum"), the result sized to the first ----

    // z = y + w x
    void zaxpy_serial(const DComplexVector& y, const DComplexVector& x, double wre, double wim);
    // zaxpy with the outputs (sqrt |S|, 0) of the complex sums of squares S of z and of
    // w x; returns the second's real part.
    double zaxpy_norms_serial(DComplex& norm_z, DComplex& norm_wx, const DComplexVector& y, const DComplexVector& x,
                              double wre, double wim);
    // z = a u + b v
    void twosum_serial(const DComplexVector& u, const DComplexVector& v, double are, double aim, double bre,
                       double bim);
    // z = (u + a v) + b w
    void threesum_serial(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                         double aim, double bre, double bim);
    // z = (a u + b v) + c w
    void threesum_serial(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                         double aim, double bre, double bim, double cre, double cim);

    // ---- the work of one slice, first..last inclusive ----

    static void copy_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void negate_range(DComplexVector& v, int first, int last);
    static void abs_range(DComplexVector& v, int first, int last);
    void abs_from_range(const DComplexVector& x, int first, int last);
    static void add_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void addw_range(DComplexVector& y, const DComplexVector& x, int first, int last, DComplex w);
    static void sub_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void subw_range(DComplexVector& y, const DComplexVector& x, int first, int last, DComplex w);
    static void mul_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void div_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void addc_range(DComplexVector& v, int first, int last, DComplex c);
    static void subc_range(DComplexVector& v, int first, int last, DComplex c);
    static void mulc_range(DComplexVector& v, int first, int last, DComplex c);
    static void divc_range(DComplexVector& v, int first, int last, DComplex c);
    static void sum_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first, int last);
    static void diff_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first, int last);
    static void prod_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first, int last);
    static void quot_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first, int last);
    static DComplex selfdot_range(const DComplexVector& v, int first, int last);
    static void swap_copy_range(DComplexVector& y, const DComplexVector& x, int first, int last);
    static void zaxpy_range(DComplexVector& z, const DComplexVector& y, const DComplexVector& x, int first, int last,
                            DComplex w);
    // Also the complex sums of z[i]^2 and (w x[i])^2 over the slice.
    static void zaxpy_norms_range(DComplexVector& z, DComplex& sum_z, DComplex& sum_wx, const DComplexVector& y,
                                  const DComplexVector& x, int first, int last, DComplex w);
    static void twosum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v, int first, int last,
                             DComplex a, DComplex b);
    static void threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                               const DComplexVector& w, int first, int last, DComplex a, DComplex b);
    static void threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                               const DComplexVector& w, int first, int last, DComplex a, DComplex b, DComplex c);

    // ---- element-wise operations on the worker pool ----

    DComplexVector& negate(ServiceThreadVector* pool);
    DComplexVector& abs(ServiceThreadVector* pool);
    DComplexVector& copy(const DComplexVector& x, ServiceThreadVector* pool);
    DComplexVector& add(const DComplexVector& x, ServiceThreadVector* pool);
    DComplexVector& addw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool);
    DComplexVector& addc(double re, double im, ServiceThreadVector* pool);
    DComplexVector& sub(const DComplexVector& x, ServiceThreadVector* pool);
    DComplexVector& subw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool);
    DComplexVector& subc(double re, double im, ServiceThreadVector* pool);
    DComplexVector& mul(const DComplexVector& x, ServiceThreadVector* pool);
    DComplexVector& mulc(double re, double im, ServiceThreadVector* pool);
    DComplexVector& div(const DComplexVector& x, ServiceThreadVector* pool);
    DComplexVector& divc(double re, double im, ServiceThreadVector* pool);
    DComplexVector& sum(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool);
    DComplexVector& diff(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool);
    DComplexVector& prod(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool);
    DComplexVector& quot(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool);
    DComplex selfdot(int n, ServiceThreadVector* pool) const;
    DComplex dot(const DComplexVector& y, int n, ServiceThreadVector* pool) const;
    void zaxpy(const DComplexVector& y, const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool);
    double zaxpy(DComplex& norm_z, DComplex& norm_wx, const DComplexVector& y, const DComplexVector& x, double wre,
                 double wim, ServiceThreadVector* pool);
    void twosum(const DComplexVector& u, const DComplexVector& v, double are, double aim, double bre, double bim,
                ServiceThreadVector* pool);
    void threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are, double aim,
                  double bre, double bim, ServiceThreadVector* pool);
    void threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are, double aim,
                  double bre, double bim, double cre, double cim, ServiceThreadVector* pool);

    // ---- refusals ----

    // Complex square roots of a vector are not supported: always the trap error.
    [[noreturn]] void vsqrt(const DComplexVector& x);
    [[noreturn]] void refuse_create(int length, int capacity) const;
    [[noreturn]] void refuse_resize(int length, int capacity) const;
    [[noreturn]] void refuse_release() const;

private:
    void size_to(const DComplexVector& x);
    void size_for_pair(const DComplexVector& a, const DComplexVector& b, const char* where);
    void size_for_fused(const DComplexVector& u, const DComplexVector& v, const DComplexVector* w, const char* where);
    int reduction_length(int n, const char* where) const;
    void check_operand(const DComplexVector& x, const char* where) const;
};

// Members of complex vectors; every constant, weight and fill value is real, used as (c, 0).
class DComplexVector2 : public NestedParallel<DComplexVector, DComplexVector2> {
    using Base = NestedParallel<DComplexVector, DComplexVector2>;

public:
    static constexpr const char* kName = "DComplexVector2";
    static constexpr const char* kResizeName = "DComplexVector2::Resize";

    void fill(double c);
    void add_const(double c);
    void subtract_const(double c);
    void mul_const(double c);
    void div_const(double c);
    void addc(double c, ServiceThreadVector* pool);
    void subc(double c, ServiceThreadVector* pool);
    void mulc(double c, ServiceThreadVector* pool);
    void divc(double c, ServiceThreadVector* pool);
    // member i = a x[i] + y[i]
    void zaxpy(const DComplexVector2& x, const DComplexVector2& y, double a);
    // member i = a u[i] + b v[i]
    void twosum(const DComplexVector2& u, const DComplexVector2& v, double a, double b);
    // Takes x's count and capacity, then raises the member's "DComplexVector::vsqrt".
    void vsqrt(const DComplexVector2& x);
    // The real parts transposed: one row per element index, as DVector2::print_columns.
    void print_columns(FILE* file, const char* name, int digits, int per_line) const;
};
