// NestedNumeric: the member-wise arithmetic of the nested floating-point vectors
// (DVector2..4, SVector2 and SVector3, DComplexVector2) on top of the nested-vector
// pattern: each operation applies the member family's operation of the same name to
// member i, with member i of the operands, in index order. Operands must have at least
// this vector's member count (a Length Error otherwise), so no member record is read
// past the operand's members. NestedParallel adds the pool forms of the first level.
#pragma once

#include <algorithm>

#include "baselib/containers/nested_vector.h"

class ServiceThreadVector;

template <class Element, class Family>
class NestedNumeric : public NestedVector<Element, Family> {
    using Base = NestedVector<Element, Family>;

public:
    using Base::length;
    using Base::operator[];

    // Every element of every member set to c.
    template <class V>
    void fill(V c) { Base::fill_all(c); }

    // ---- member-wise serial arithmetic ----

    void negate_values() { each([](Element& e) { e.negate_values(); }); }
    void add_vec(const Family& x) { each_with(x, "add_vec", [](Element& e, const Element& o) { e.add_vec(o); }); }
    void sub_vec(const Family& x) { each_with(x, "sub_vec", [](Element& e, const Element& o) { e.sub_vec(o); }); }
    void mul_vec(const Family& x) { each_with(x, "mul_vec", [](Element& e, const Element& o) { e.mul_vec(o); }); }
    void div_vec(const Family& x) { each_with(x, "div_vec", [](Element& e, const Element& o) { e.div_vec(o); }); }
    template <class V>
    void add_const(V c) { each([c](Element& e) { e.add_const(c); }); }
    template <class V>
    void subtract_const(V c) { each([c](Element& e) { e.subtract_const(c); }); }
    template <class V>
    void mul_const(V c) { each([c](Element& e) { e.mul_const(c); }); }
    template <class V>
    void div_const(V c) { each([c](Element& e) { e.div_const(c); }); }
    // this = a op b member by member; a and b have one member count.
    void set_sum(const Family& a, const Family& b) { Base::set_sum_all(a, b); }
    void set_diff(const Family& a, const Family& b) { Base::set_diff_all(a, b); }
    void set_prod(const Family& a, const Family& b) { Base::set_prod_all(a, b); }
    void set_quot(const Family& a, const Family& b) { Base::set_quot_all(a, b); }

    // ---- fused, member by member ----

    // z = a x + y: shaped to x's count (capacity the smaller of x's and y's), then each
    // member by the member family's serial zaxpy (a Length Error at the first pair of
    // members of unequal lengths, the members before it done).
    template <class V>
    void zaxpy(const Family& x, const Family& y, V a) {
        size_for(x, y, "zaxpy");
        for (int i = 1; i <= length(); ++i) {
            if constexpr (is_nested())
                (*this)[i].zaxpy(x[i], y[i], a);
            else
                (*this)[i].zaxpy_serial(y[i], x[i], a);
        }
    }
    // z = a u + b v, shaped to u's count.
    template <class V>
    void twosum(const Family& u, const Family& v, V a, V b) {
        size_for(u, v, "twosum");
        for (int i = 1; i <= length(); ++i) {
            if constexpr (is_nested())
                (*this)[i].twosum(u[i], v[i], a, b);
            else
                (*this)[i].twosum_serial(u[i], v[i], a, b);
        }
    }

protected:
    template <class F>
    void each(F f) {
        for (int i = 1; i <= length(); ++i) f((*this)[i]);
    }
    template <class F>
    void each_with(const Family& x, const char* what, F f) {
        check_members(x, length(), what);
        for (int i = 1; i <= length(); ++i) f((*this)[i], x[i]);
    }
    static void check_members(const Family& x, int needed, const char* what) {
        if (x.length() < needed) length_error(x.length(), needed, format_text("%s::%s", Family::kName, what).c_str());
    }
    void size_for(const Family& x, const Family& y, const char* what) {
        check_members(y, x.length(), what);
        this->Resize(x.length(), std::min(x.capacity(), y.capacity()));
    }

private:
    template <class E>
    static auto nested_probe(int) -> decltype(std::declval<E&>().Release(true), std::true_type{});
    template <class E>
    static std::false_type nested_probe(...);
    static constexpr bool is_nested() { return decltype(nested_probe<Element>(0))::value; }
};

// The first nesting level: the member-wise forms of the pool operations, one parallel
// dispatch per member, members in index order.
template <class Element, class Family>
class NestedParallel : public NestedNumeric<Element, Family> {
    using Base = NestedNumeric<Element, Family>;

public:
    using Base::length;
    using Base::operator[];

    void negate(ServiceThreadVector* pool) { this->each([pool](Element& e) { e.negate(pool); }); }
    // Takes x's count (growing to x's capacity when short), member i copying x's member i.
    void copy(const Family& x, ServiceThreadVector* pool) {
        if (this->capacity() < x.length())
            this->Resize(x.length(), x.capacity());
        else
            this->Resize(x.length(), 0);
        for (int i = 1; i <= length(); ++i) (*this)[i].copy(x[i], pool);
    }
    void add(const Family& x, ServiceThreadVector* pool) {
        this->each_with(x, "add", [pool](Element& e, const Element& o) { e.add(o, pool); });
    }
    void sub(const Family& x, ServiceThreadVector* pool) {
        this->each_with(x, "sub", [pool](Element& e, const Element& o) { e.sub(o, pool); });
    }
    void mul(const Family& x, ServiceThreadVector* pool) {
        this->each_with(x, "mul", [pool](Element& e, const Element& o) { e.mul(o, pool); });
    }
    void div(const Family& x, ServiceThreadVector* pool) {
        this->each_with(x, "div", [pool](Element& e, const Element& o) { e.div(o, pool); });
    }
    template <class V>
    void addc(V c, ServiceThreadVector* pool) { this->each([c, pool](Element& e) { e.addc(c, pool); }); }
    template <class V>
    void subc(V c, ServiceThreadVector* pool) { this->each([c, pool](Element& e) { e.subc(c, pool); }); }
    template <class V>
    void mulc(V c, ServiceThreadVector* pool) { this->each([c, pool](Element& e) { e.mulc(c, pool); }); }
    template <class V>
    void divc(V c, ServiceThreadVector* pool) { this->each([c, pool](Element& e) { e.divc(c, pool); }); }
    // this = a op b member by member, sized like the serial set_ forms.
    void sum(const Family& a, const Family& b, ServiceThreadVector* pool) {
        pair(a, b, "sum", [pool](Element& e, const Element& x, const Element& y) { e.sum(x, y, pool); });
    }
    void diff(const Family& a, const Family& b, ServiceThreadVector* pool) {
        pair(a, b, "diff", [pool](Element& e, const Element& x, const Element& y) { e.diff(x, y, pool); });
    }
    void prod(const Family& a, const Family& b, ServiceThreadVector* pool) {
        pair(a, b, "prod", [pool](Element& e, const Element& x, const Element& y) { e.prod(x, y, pool); });
    }
    void quot(const Family& a, const Family& b, ServiceThreadVector* pool) {
        pair(a, b, "quot", [pool](Element& e, const Element& x, const Element& y) { e.quot(x, y, pool); });
    }

private:
    template <class F>
    void pair(const Family& a, const Family& b, const char* what, F f) {
        this->check_members(b, a.length(), what);
        if (this->capacity() < b.length())
            this->Resize(a.length(), std::min(a.capacity(), b.capacity()));
        else
            this->Resize(a.length(), 0);
        for (int i = 1; i <= length(); ++i) f((*this)[i], a[i], b[i]);
    }
};
