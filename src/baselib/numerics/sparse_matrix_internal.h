// Helpers shared by the SparseMatrix sources: the thread's log file, result sizing and
// the cut of an ordered row at a column bound. Not for use outside the family.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/containers/pair_vectors.h"
#include "baselib/runtime/thread_table.h"

class SparseMatrix;

namespace sparse {

// The calling thread's log file, where the diagnostic lines go; null when it has none.
inline FILE* thread_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

// y takes length n, keeping its values and with every new element 0.
inline void size_vector(DVector& y, int n) {
    int old = y.length();
    if (old == n) return;
    y.resize(n, 0);
    if (n > old) std::fill(y.data() + old + 1, y.data() + n + 1, 0.0);
}

// The number of leading entries of an ordered row whose column is at most limit.
inline int entries_upto(const LDVector& r, int limit) {
    int n = r.count();
    if (n == 0) return 0;
    const int32_t* c = r.firsts();
    if (c[n] <= limit) return n;
    return static_cast<int>(std::upper_bound(c + 1, c + n + 1, limit) - (c + 1));
}

// The first position of an ordered row whose column is at least column (count + 1 when
// none is).
inline int position_from(const LDVector& r, int column) {
    const int32_t* c = r.firsts();
    return static_cast<int>(std::lower_bound(c + 1, c + r.count() + 1, column) - c);
}

// Sets the row's entry count, growing its storage to exactly that when short; the
// entries beyond the old count are left for the caller to fill.
inline void set_row_count(LDVector& r, int count) { r.xresize(count, count); }

// The product of an empty row, written as bytes: stored as a double, the compiler sends
// every other row's extended sum through the same register move and memory round trip
// to meet it, which costs a row product a quarter of its time.
inline void store_zero(double* y) { std::memset(y, 0, sizeof *y); }

// Sum of value x[column] over an ordered row, up to the last column x holds, in
// extended precision: the one inner loop of every row-partitioned product.
inline long double row_product(const LDVector& r, const DVector& x) {
    const int n = entries_upto(r, x.length());
    const int32_t* c = r.firsts();
    const double* v = r.seconds();
    const double* xv = x.data();
    long double sum = 0;
    for (int p = 1; p <= n; ++p) sum += static_cast<long double>(v[p]) * xv[c[p]];
    return sum;
}

// The scratch of one row of a matrix product: an extended accumulator and a mark per
// result column, and the list of the columns touched. One per thread and product.
struct ProductWork {
    explicit ProductWork(int columns)
        : sum(static_cast<size_t>(std::max(columns, 0)) + 1, 0.0L),
          mark(static_cast<size_t>(std::max(columns, 0)) + 1, 0) {}
    std::vector<long double> sum;
    std::vector<unsigned char> mark;
    std::vector<int> touched;
};

// The missing-element dump of a mapped load: the position where the search stopped and
// the column there, the row's columns and the trace, to the thread's log file; then the
// message is raised.
[[noreturn]] void report_missing(const LDVector& r, int stop, const char* message);
// Adds value to r's existing entry in the column, else reports it missing.
void add_existing(LDVector& r, int column, double value, const char* message);

// out = a_row times B: the nonzero sums only, in column order; out is overwritten.
void product_row(const LDVector& a_row, const SparseMatrix& b, LDVector& out, ProductWork& work);

}  // namespace sparse
