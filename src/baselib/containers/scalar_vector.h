// ScalarVector: the numeric and ordering operations the scalar vector families share
// (LVector, IVector, UVector, L64Vector, NVector, BVector, DVector, SVector) on top of
// the common record: element-wise arithmetic, minimum and maximum, exchange sorts,
// index heap sorts with up to three keys, sorted sets, interval search, stepped fill.
// Integer arithmetic wraps as the element type does.
#pragma once

#include <cmath>
#include <type_traits>

#include "baselib/containers/vector_record.h"

namespace container {

// Wrapping arithmetic: signed integer overflow is computed in the unsigned type.
template <class T>
T wrap_add(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<decltype(a + b)>;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    } else {
        return a + b;
    }
}
template <class T>
T wrap_sub(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<decltype(a - b)>;
        return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    } else {
        return a - b;
    }
}
template <class T>
T wrap_mul(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<decltype(a * b)>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}
template <class T>
T wrap_abs(T a) {
    if constexpr (std::is_unsigned_v<T>)
        return a;
    else
        return a < T{} ? wrap_sub(T{}, a) : a;
}

// Reverses the bytes of one value.
template <class T>
T byte_swapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace container

template <class T, class Family>
class ScalarVector : public VectorRecord<T, Family> {
    using Base = VectorRecord<T, Family>;

public:
    using Base::Base;
    using Base::length;
    using Base::operator[];

    // ---- element-wise arithmetic over this vector's length ----

    Family& negate() { return apply([](T v) { return container::wrap_sub(T{}, v); }); }
    Family& abs_values() { return apply([](T v) { return container::wrap_abs(v); }); }
    Family& abs_from(const ScalarVector& other) {
        if (length() != other.length()) this->resize(other.length(), 0);
        for (int i = 1; i <= length(); ++i) (*this)[i] = container::wrap_abs(other[i]);
        return this->self();
    }
    Family& add(const ScalarVector& o) { return combine(o, "add", [](T a, T b) { return container::wrap_add(a, b); }); }
    Family& subtract(const ScalarVector& o) {
        return combine(o, "subtract", [](T a, T b) { return container::wrap_sub(a, b); });
    }
    Family& multiply(const ScalarVector& o) {
        return combine(o, "multiply", [](T a, T b) { return container::wrap_mul(a, b); });
    }
    Family& divide(const ScalarVector& o) { return combine(o, "divide", [](T a, T b) { return static_cast<T>(a / b); }); }
    Family& add_scaled(T w, const ScalarVector& o) {
        return combine(o, "add_scaled", [w](T a, T b) { return container::wrap_add(a, container::wrap_mul(w, b)); });
    }
    Family& subtract_scaled(T w, const ScalarVector& o) {
        return combine(o, "subtract_scaled",
                       [w](T a, T b) { return container::wrap_sub(a, container::wrap_mul(w, b)); });
    }
    Family& set_scaled(T w, const ScalarVector& o) {
        return combine(o, "set_scaled", [w](T, T b) { return container::wrap_mul(w, b); });
    }
    Family& add_const(T c) { return apply([c](T v) { return container::wrap_add(v, c); }); }
    Family& subtract_const(T c) { return apply([c](T v) { return container::wrap_sub(v, c); }); }
    Family& scale(T c) { return apply([c](T v) { return container::wrap_mul(v, c); }); }
    Family& divide_const(T c) { return apply([c](T v) { return static_cast<T>(v / c); }); }
    Family& const_minus(T c) { return apply([c](T v) { return container::wrap_sub(c, v); }); }

    // this = a op b, elementwise; a and b must have equal lengths.
    Family& set_sum(const ScalarVector& a, const ScalarVector& b) {
        return set_pair(a, b, "set_sum", [](T x, T y) { return container::wrap_add(x, y); });
    }
    Family& set_diff(const ScalarVector& a, const ScalarVector& b) {
        return set_pair(a, b, "set_diff", [](T x, T y) { return container::wrap_sub(x, y); });
    }
    Family& set_prod(const ScalarVector& a, const ScalarVector& b) {
        return set_pair(a, b, "set_prod", [](T x, T y) { return container::wrap_mul(x, y); });
    }
    Family& set_quot(const ScalarVector& a, const ScalarVector& b) {
        return set_pair(a, b, "set_quot", [](T x, T y) { return static_cast<T>(x / y); });
    }
    Family& assign_swapped(const ScalarVector& other) {
        if (length() != other.length() || this->capacity() < other.capacity())
            this->resize(other.length(), other.capacity());
        for (int i = 1; i <= length(); ++i) (*this)[i] = container::byte_swapped(other[i]);
        return this->self();
    }

    // ---- ordering ----

    // Widens the caller's [min, max] over all elements.
    void min_max(T& min, T& max) const {
        for (int i = 1; i <= length(); ++i) {
            if ((*this)[i] < min) min = (*this)[i];
            if ((*this)[i] > max) max = (*this)[i];
        }
    }
    void sort() {
        for (int i = 1; i < length(); ++i)
            for (int j = i + 1; j <= length(); ++j)
                if ((*this)[j] < (*this)[i]) std::swap((*this)[i], (*this)[j]);
    }
    template <class Companion>
    void sort_with(Companion& companion) {
        for (int i = 1; i < length(); ++i)
            for (int j = i + 1; j <= length(); ++j)
                if ((*this)[j] < (*this)[i]) {
                    std::swap((*this)[i], (*this)[j]);
                    std::swap(companion[i], companion[j]);
                }
    }
    // The permutation that orders the values ascending (an index heap sort).
    template <class Index>
    void sort_index(Index& index) const {
        heap_sort_index(index, [this](int a, int b) { return (*this)[a] < (*this)[b]; });
    }
    template <class Index, class Key2>
    void sort_index2(Index& index, const Key2& k2) const {
        heap_sort_index(index, [this, &k2](int a, int b) {
            if ((*this)[a] != (*this)[b]) return (*this)[a] < (*this)[b];
            return k2[a] < k2[b];
        });
    }
    template <class Index, class Key2, class Key3>
    void sort_index3(Index& index, const Key2& k2, const Key3& k3) const {
        heap_sort_index(index, [this, &k2, &k3](int a, int b) {
            if ((*this)[a] != (*this)[b]) return (*this)[a] < (*this)[b];
            if (k2[a] != k2[b]) return k2[a] < k2[b];
            return k3[a] < k3[b];
        });
    }
    void insert_sorted(T x) {
        for (int i = 1; i <= length(); ++i) {
            if ((*this)[i] == x) return;
            if ((*this)[i] > x) {
                this->insert_at(i, x);
                return;
            }
        }
        this->push(x);
    }
    void merge_sorted(const ScalarVector& other) {
        int n = other.length();
        for (int i = 1; i <= n; ++i) insert_sorted(other[i]);
    }
    // The distinct nonzero elements of a that also occur in b, in a's order.
    int intersect(const ScalarVector& a, const ScalarVector& b) {
        this->set_length(0);
        for (int i = 1; i <= a.length(); ++i)
            if (a[i] != T{} && b.find(a[i])) this->find_or_push(a[i]);
        return length();
    }

    // Interval search in an ascending vector: i in 1..length-1 with v[i] <= x < v[i+1]
    // inside the table; 1 below it and length-1 at or above its end (0: default ends).
    int bracket(T x, int lo, int hi) const {
        if (length() < 2) length_error(length(), 2, bracket_where());
        if (lo <= 0) lo = 1;
        if (hi <= 0) hi = length();
        if ((*this)[lo] >= x) return std::max(lo - 1, 1);
        if (x < (*this)[hi]) {
            while (hi - lo > 1) {
                int mid = (lo + hi) / 2;
                if (x < (*this)[mid])
                    hi = mid;
                else
                    lo = mid;
            }
            return lo;
        }
        return std::min(hi, length() - 1);
    }
    // bracket that first tries the interval remembered in the hint.
    int bracket_hint(T x, int* hint) const {
        if (!hint) return bracket(x, 0, 0);
        int h = *hint;
        if (h <= 0 || h >= length()) return *hint = bracket(x, 0, 0);
        if ((*this)[h] > x) return *hint = bracket(x, 1, h);
        if (x <= (*this)[h + 1]) return h;
        return *hint = bracket(x, h, 0);
    }
    // a, a + step, ..., ending with b exactly.
    int fill_steps(T a, T step, T b) {
        double steps = static_cast<double>(step) == 0 ? 0 : (static_cast<double>(b) - a) / static_cast<double>(step);
        double count = std::trunc(steps + 1.99999);
        if (!(count >= 1)) count = 1;
        if (count > static_cast<double>(container::kMaxCapacity))
            length_error(static_cast<long>(std::min(count, 1e18)), static_cast<long>(container::kMaxCapacity),
                         "fill_steps");
        int n = static_cast<int>(count);
        if (length() != 0 || this->capacity() < n) this->resize(0, n);
        for (int k = 1; k < n; ++k, a = container::wrap_add(a, step)) this->push(a);
        return this->push(b);
    }
    // 1 when both hold the same elements.
    int equal(const ScalarVector& other) const {
        if (length() != other.length()) return 0;
        for (int i = 1; i <= length(); ++i)
            if (!((*this)[i] == other[i])) return 0;
        return 1;
    }

private:
    template <class F>
    Family& apply(F f) {
        for (int i = 1; i <= length(); ++i) (*this)[i] = f((*this)[i]);
        return this->self();
    }
    // The other operand is read over this vector's length: it must be that long.
    template <class F>
    Family& combine(const ScalarVector& other, const char* what, F f) {
        if (other.length() < length())
            length_error(other.length(), length(), format_text("%s::%s", Family::kNames.family, what).c_str());
        for (int i = 1; i <= length(); ++i) (*this)[i] = f((*this)[i], other[i]);
        return this->self();
    }
    template <class F>
    Family& set_pair(const ScalarVector& a, const ScalarVector& b, const char* what, F f) {
        if (a.length() != b.length())
            length_error(a.length(), b.length(), format_text("%s::%s", Family::kNames.family, what).c_str());
        int n = a.length();
        if (this->capacity() < b.length()) this->resize(n, std::min(a.capacity(), b.capacity()));
        this->set_length(n);
        for (int i = 1; i <= n; ++i) (*this)[i] = f(a[i], b[i]);
        return this->self();
    }
    const char* bracket_where() const { return Family::kNames.family; }

    // The heap sort of the index, with strict comparisons: of two equal children the
    // left is taken and the sift stops at a child equal to the moving value.
    template <class Index, class Less>
    void heap_sort_index(Index& idx, Less less) const {
        int n = length();
        if (idx.length() != n || idx.capacity() < n) idx.resize(n, n);
        for (int j = 1; j <= n; ++j) idx[j] = j;
        if (n == 0) return;
        int l = n / 2 + 1;
        int r = n;
        for (;;) {
            int t;
            if (l > 1) {
                t = idx[--l];
            } else {
                t = idx[r];
                idx[r] = idx[1];
                if (--r <= 1) {
                    idx[1] = t;
                    return;
                }
            }
            int i = l;
            int j = 2 * l;
            while (j <= r) {
                if (j < r && less(idx[j], idx[j + 1])) ++j;
                if (less(t, idx[j])) {
                    idx[i] = idx[j];
                    i = j;
                    j *= 2;
                } else {
                    break;
                }
            }
            idx[i] = t;
        }
    }
};
