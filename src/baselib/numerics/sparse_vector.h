// The ordered sparse vector kernels: merges, a drop-tolerance update, sums of squares
// and dot products over LDVector lists of (index, value) pairs kept in increasing index
// order. A row of a SparseMatrix is such a list, so the matrix sums and the products
// with a sparse operand are built on these kernels.
//
//     add_scaled_sparse(row, other_row, -0.5);   // row -= 0.5 other_row, order kept
//
// A merge makes room once and then fills the list from its end, so it costs one pass
// over both lists and at most one growth of the storage, however many pairs it inserts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "baselib/containers/pair_vectors.h"

class DVector;

namespace sparse {

// Room for count pairs in v without changing its contents; grows by the container rule
// (capacity * 5/4 + 8) or to count when that is more.
void reserve_pairs(LDVector& v, int count);

// The general ordered merge of other into v: a common index takes both(v, other), an
// index of v alone takes mine(v) and an index of other alone is inserted with
// theirs(other). Every pair of both lists is visited, so nothing past the end of either
// list is lost. v and other may be the same list.
template <class Both, class Mine, class Theirs>
void merge_into(LDVector& v, const LDVector& other, Both both, Mine mine, Theirs theirs) {
    const int n = v.count();
    const int m = other.count();
    if (&v == &other) {
        double* a = v.seconds();
        for (int p = 1; p <= n; ++p) a[p] = both(a[p], a[p]);
        return;
    }
    const int32_t* oi = other.firsts();
    const double* ov = other.seconds();
    // Pass 1: how many indexes of other are missing from v.
    int missing = 0;
    {
        const int32_t* vi = v.firsts();
        int i = 1, j = 1;
        while (i <= n && j <= m) {
            if (vi[i] < oi[j])
                ++i;
            else if (oi[j] < vi[i])
                ++missing, ++j;
            else
                ++i, ++j;
        }
        missing += m - j + 1;
    }
    const int total = n + missing;
    reserve_pairs(v, total);
    int32_t* vi = v.firsts();
    double* vv = v.seconds();
    // Pass 2, from the ends: the write position never overtakes the unread part of v.
    int i = n, j = m, w = total;
    while (j >= 1) {
        if (i >= 1 && vi[i] > oi[j]) {
            vi[w] = vi[i];
            vv[w] = mine(vv[i]);
            --i;
        } else if (i >= 1 && vi[i] == oi[j]) {
            vi[w] = vi[i];
            vv[w] = both(vv[i], ov[j]);
            --i, --j;
        } else {
            vi[w] = oi[j];
            vv[w] = theirs(ov[j]);
            --j;
        }
        --w;
    }
    for (; i >= 1; --i) vv[i] = mine(vv[i]);   // w == i here: the head stays in place
    v.xresize(total, 0);
}

}  // namespace sparse

// v += other.
void add_sparse(LDVector& v, const LDVector& other);
// v += x other.
void add_scaled_sparse(LDVector& v, const LDVector& other, double x);
// v -= other.
void sub_sparse(LDVector& v, const LDVector& other);
// v -= x other; returns the value written last, at other's highest index (-0.0 when other
// is empty).
double sub_scaled_sparse(LDVector& v, const LDVector& other, double x);
// v -= a other, dropping: an index of other absent from v enters only when |a w| > tol,
// and a common index whose new value has |value| <= tol is removed.
void sub_scaled_drop(LDVector& v, const LDVector& other, double a, double tol);
// Sum of the squared values, extended precision.
double sum_squares(const LDVector& v);
// Sum of v(k) other(k) over the indexes k <= limit present in both, extended precision.
double dot_upto(const LDVector& v, const LDVector& other, int limit);
// Sum of value d[index] over the leading pairs whose index is <= limit, extended
// precision; limit 0 stands for the number of pairs in v.
double dot_dense(const LDVector& v, const DVector& d, int limit);
