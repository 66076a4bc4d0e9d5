/*
 * Combines ordered (index, value) lists in place and reduces them to single numbers. The plain
 * sums and differences hand merge_into three small functions, for common indexes, for v's own and
 * for the other list's own, while the dropping update runs a two-pass merge of its own. Both rely
 * on increasing indexes and on positions counted from 1, and both fetch v's arrays for writing
 * after reserve_pairs, which may move them. The sums and dot products only read their lists and
 * accumulate in long double.
 */
#include "baselib/numerics/sparse_vector.h"

#include <cmath>

#include "baselib/containers/dvector.h"

namespace sparse {

void reserve_pairs(LDVector& v, int count) {
    if (v.capacity() >= count) return;
    int grown = container::grown_capacity(v.capacity(), LDVector::kNames.resize);
    // The present count goes back in unchanged, so only the capacity grows; the caller sets the
    // new count once its pairs are written.
    v.xresize(v.count(), std::max(count, grown));
}

}  // namespace sparse

void add_sparse(LDVector& v, const LDVector& other) {
    sparse::merge_into(
        v, other, [](double a, double b) { return a + b; }, [](double a) { return a; }, [](double b) { return b; });
}

void add_scaled_sparse(LDVector& v, const LDVector& other, double x) {
    sparse::merge_into(
        v, other, [x](double a, double b) { return a + x * b; }, [](double a) { return a; },
        [x](double b) { return x * b; });
}

void sub_sparse(LDVector& v, const LDVector& other) {
    sparse::merge_into(
        v, other, [](double a, double b) { return a - b; }, [](double a) { return a; }, [](double b) { return -b; });
}

double sub_scaled_sparse(LDVector& v, const LDVector& other, double x) {
    bool aliased = &v == &other;
    int last_index = other.count() > 0 ? other.first(other.count()) : 0;
    int last_position = other.count();
    sparse::merge_into(
        v, other, [x](double a, double b) { return a - x * b; }, [](double a) { return a; },
        [x](double b) { return -(x * b); });
    if (last_index == 0) return -0.0;
    // Merged with itself, the list keeps its indexes and length, so the last pair is still at its
    // old position.
    if (aliased) return v.second(last_position);
    // Every index of other is now in v.
    const int32_t* vi = v.firsts();
    // Subtracting vi gives a position counted from 1: with v's indexes 2, 5, 9 and last_index 5
    // the search finds vi + 2, so p is 2.
    int p = static_cast<int>(std::lower_bound(vi + 1, vi + v.count() + 1, last_index) - vi);
    return v.second(p);
}

// One pass to count what enters, then a fill from the ends as in merge_into; a common
// index that falls to tol or below is skipped there, leaving a gap at the head that the
// final shift closes.
void sub_scaled_drop(LDVector& v, const LDVector& other, double a, double tol) {
    const int n = v.count();
    const int m = other.count();
    if (&v == &other) {
        double* d = v.seconds();
        int32_t* k = v.firsts();
        // kept never exceeds p, so a pair is read before its slot can be overwritten.
        int kept = 0;
        for (int p = 1; p <= n; ++p) {
            double value = d[p] - a * d[p];
            if (std::fabs(value) <= tol) continue;
            ++kept;
            k[kept] = k[p];
            d[kept] = value;
        }
        v.xresize(kept, 0);
        return;
    }
    const int32_t* oi = other.firsts();
    const double* ov = other.seconds();
    int entering = 0;
    {
        const int32_t* vi = v.firsts();
        int i = 1;
        for (int j = 1; j <= m; ++j) {
            while (i <= n && vi[i] < oi[j]) ++i;
            // This test must agree with the one in the fill below, or total would not match the
            // pairs written.
            if ((i > n || vi[i] != oi[j]) && std::fabs(a * ov[j]) > tol) ++entering;
        }
    }
    const int total = n + entering;
    sparse::reserve_pairs(v, total);
    int32_t* vi = v.firsts();
    double* vv = v.seconds();
    int i = n, j = m, w = total;
    while (j >= 1) {
        // A pair of v alone moves up unchanged and is not tested against tol, however small it is.
        if (i >= 1 && vi[i] > oi[j]) {
            vi[w] = vi[i];
            vv[w] = vv[i];
            --i, --w;
        } else if (i >= 1 && vi[i] == oi[j]) {
            double value = vv[i] - a * ov[j];
            if (std::fabs(value) > tol) {
                vi[w] = vi[i];
                vv[w] = value;
                --w;
            }
            --i, --j;
        } else {
            double value = -(a * ov[j]);
            if (std::fabs(value) > tol) {
                vi[w] = oi[j];
                vv[w] = value;
                --w;
            }
            --j;
        }
    }
    // Positions 1..i still hold v's untouched head; the pairs written lie in w+1..total.
    int gap = w - i;
    // Each dropped common index leaves one free slot. With v at 1, 3, 5 and other at 3, 4, where 3
    // cancels and 4 enters, total is 4, the fill ends with i = 1 and w = 2, and the pairs 4, 5
    // shift down to give 1, 4, 5.
    if (gap > 0) {
        std::copy(vi + w + 1, vi + total + 1, vi + i + 1);
        std::copy(vv + w + 1, vv + total + 1, vv + i + 1);
    }
    v.xresize(total - gap, 0);
}

double sum_squares(const LDVector& v) {
    const double* d = v.seconds();
    long double sum = 0;
    // The cast comes before the product, so the multiplication too is done in long double.
    for (int p = 1; p <= v.count(); ++p) sum += static_cast<long double>(d[p]) * d[p];
    return static_cast<double>(sum);
}

double dot_upto(const LDVector& v, const LDVector& other, int limit) {
    const int32_t* vi = v.firsts();
    const int32_t* oi = other.firsts();
    const double* vv = v.seconds();
    const double* ov = other.seconds();
    long double sum = 0;
    int i = 1, j = 1;
    while (i <= v.count() && j <= other.count()) {
        // Indexes only increase, so once either list passes limit no later match can lie within
        // it.
        if (vi[i] > limit || oi[j] > limit) break;
        if (vi[i] < oi[j])
            ++i;
        else if (oi[j] < vi[i])
            ++j;
        else
            sum += static_cast<long double>(vv[i++]) * ov[j++];
    }
    return static_cast<double>(sum);
}

double dot_dense(const LDVector& v, const DVector& d, int limit) {
    if (limit == 0) limit = v.count();
    limit = std::min(limit, d.length());   // no index beyond the dense vector is read
    const int32_t* vi = v.firsts();
    const double* vv = v.seconds();
    const double* x = d.data();
    long double sum = 0;
    for (int p = 1; p <= v.count() && vi[p] <= limit; ++p) sum += static_cast<long double>(vv[p]) * x[vi[p]];
    return static_cast<double>(sum);
}
