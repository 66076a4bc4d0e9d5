#include "baselib/containers/column_matrix.h"

#include <cmath>

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/service_threads.h"

namespace {

// The record of one parallel column update.
struct DaxpyTask {
    const DColMatrix* matrix;
    double a;
    const double* x;
    double* y;
};

void daxpy_kernel(void* data, int first, int last, int, int) {
    const auto* task = static_cast<const DaxpyTask*>(data);
    const double a = task->a;
    const double* x = task->x;
    double* y = task->y;
    for (int i = first; i <= last; ++i) y[i] = a * x[i] + y[i];
}

}  // namespace

void daxpy_serial(int n, const double* x, double* y, double a) {
    for (int i = 1; i <= n; ++i) y[i] = a * x[i] + y[i];
}

void DColMatrix::daxpy(int n, const double* x, double* y, ServiceThreadVector* pool, double a) const {
    if (!pool || pool->worker_count() <= 1) return daxpy_serial(n, x, y, a);
    DaxpyTask task{this, a, x, y};
    pool->parallel_service(daxpy_kernel, &task, n, "DColMatrix::daxpy");
}

int DColMatrix::pivot_index(int k) const {
    const double* column = row(k);   // A(i, k) at column[i - 1]
    int best = k;
    double largest = std::fabs(column[k - 1]);
    for (int i = k + 1; i <= rows(); ++i)
        if (std::fabs(column[i - 1]) > largest) {
            largest = std::fabs(column[i - 1]);
            best = i;
        }
    return best;
}

namespace {

// The column updates of one elimination step on the pool: every worker applies the
// daxpy of each column j = k + 1 .. n to its own slice of the rows k + 1 .. n, so one
// dispatch serves the whole step and every element is computed as on one thread.
struct StepTask {
    DColMatrix* matrix;
    int k;
};

void step_kernel(void* data, int first, int last, int, int) {
    const auto* task = static_cast<const StepTask*>(data);
    DColMatrix& a = *task->matrix;
    int k = task->k;
    int n = a.rows();
    // the slice holds positions first..last of rows k + 1 .. n, as arrays indexed from 1
    const double* x = a.row(k) + k - 1;
    for (int j = k + 1; j <= n; ++j) {
        double* y = a.row(j) + k - 1;
        double t = a.row(j)[k - 1];   // A(k, j), after the interchange
        for (int i = first; i <= last; ++i) y[i] = t * x[i] + y[i];
    }
}

}  // namespace

int DColMatrix::factor(LVector& pivots) {
    int n = rows();
    if (pivots.length() != n) pivots.resize(n, 0);
    int info = 0;
    for (int k = 1; k <= n - 1; ++k) {
        int l = pivot_index(k);
        pivots[k] = l;
        double* ck = row(k);   // ck[i - 1] = A(i, k)
        if (ck[l - 1] == 0) {
            info = k;
            continue;
        }
        if (l != k) std::swap(ck[l - 1], ck[k - 1]);
        double t = -1 / ck[k - 1];
        for (int i = k + 1; i <= n; ++i) ck[i - 1] *= t;
        int length = n - k;
        bool on_pool = pool_ && pool_->worker_count() > 1 && length > minthread.load(std::memory_order_relaxed);
        for (int j = k + 1; j <= n; ++j) {
            double* cj = row(j);   // cj[i - 1] = A(i, j)
            t = cj[l - 1];
            if (l != k) {
                cj[l - 1] = cj[k - 1];
                cj[k - 1] = t;
            }
            // rows k + 1 .. n, as arrays indexed from 1
            if (!on_pool) daxpy_serial(length, ck + k - 1, cj + k - 1, t);
        }
        if (on_pool) {
            StepTask task{this, k};
            pool_->parallel_service(step_kernel, &task, length, "DColMatrix::daxpy");
        }
    }
    if (n >= 1) {
        pivots[n] = n;
        if ((*this)(n, n) == 0) info = n;
    }
    return info;
}

void DColMatrix::solve(DVector& b, const LVector& pivots) const {
    int n = rows();
    if (n < 1) return;
    if (b.length() < n || pivots.length() < n) length_error(b.length(), n, "DColMatrix::solve");
    for (int k = 1; k <= n - 1; ++k) {
        int l = pivots[k];
        double t = b[l];
        if (l != k) {
            b[l] = b[k];
            b[k] = t;
        }
        const double* ck = row(k);   // ck[i - 1] = A(i, k)
        for (int i = k + 1; i <= n; ++i) b[i] += t * ck[i - 1];
    }
    for (int k = n; k >= 1; --k) {
        const double* ck = row(k);
        b[k] = b[k] / ck[k - 1];
        double t = b[k];
        for (int i = 1; i <= k - 1; ++i) b[i] -= t * ck[i - 1];
    }
}

int DColMatrix::factor_solve(DVector& b, LVector& pivots) {
    int info = factor(pivots);
    if (info == 0) solve(b, pivots);
    return info;
}

void DColMatrix::print(FILE* file, const char* title, int digits, int per_line) const {
    DMatrix a;
    a.set_transpose(*this);
    a.print_table(file, title, digits, per_line);
}
