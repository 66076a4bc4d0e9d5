// SparseMatrix: the thread-pool forms. The calling thread sizes and checks the result
// and then the pool runs one contiguous range of rows per worker; a worker writes only
// its own rows of the result (or its own work vector), so a row-partitioned result does
// not depend on the worker count. A null pool or a pool of one worker runs the serial
// form. Errors raised in a worker come back to the caller through the pool.
#include <algorithm>
#include <cmath>

#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/numerics/sparse_vector.h"
#include "baselib/containers/work_pools.h"

namespace {

// The record of one pooled call, on the caller's stack. Worker w writes only slot w of
// the partial tables, and a pool has fewer workers than the thread table has slots.
struct MatrixTask {
    SparseMatrix* target = nullptr;
    const SparseMatrix* matrix = nullptr;
    const SparseMatrix* second = nullptr;
    DVector* y = nullptr;
    const DVector* x = nullptr;
    const LDVector* sparse_x = nullptr;
    double w = 0;
    int entries[kThreadSlots] = {};
    int zeros[kThreadSlots] = {};
    DVector* partial[kThreadSlots] = {};   // the transposed product's vector of each worker
};

MatrixTask& task_of(void* data) { return *static_cast<MatrixTask*>(data); }

bool on_pool(const ServiceThreadVector* pool) { return pool && pool->worker_count() >= 2; }

void run(ServiceThreadVector& pool, ServiceKernel kernel, MatrixTask& task, int rows, const char* name) {
    if (pool.worker_count() >= kThreadSlots) length_error(pool.worker_count(), kThreadSlots - 1, "MatrixTask");
    if (rows > 0) pool.parallel_service(kernel, &task, rows, name);
}

void copy_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    t.target->copy_rows(*t.matrix, first, last);
}

void copy_scaled_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    t.target->copy_rows_scaled(*t.matrix, first, last, t.w);
}

void add_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    t.target->add(*t.matrix, first, last);
}

void addw_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    t.target->addw(*t.matrix, first, last, t.w);
}

void multiply_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    t.matrix->multiply_range(*t.y, *t.x, first, last);
}

// Worker 1 sums its rows' terms into y, every other worker into its own vector; each
// target is zeroed first, an empty range included, so that no stale sum is added later.
void transpose_kernel(void* data, int first, int last, int worker, int) {
    MatrixTask& t = task_of(data);
    t.matrix->multiply_transpose_range(*t.partial[worker], *t.x, first, last);
}

void sparse_product_kernel(void* data, int first, int last, int, int) {
    MatrixTask& t = task_of(data);
    const SparseMatrix& a = *t.matrix;
    for (int i = first; i <= last; ++i) (*t.y)[i] = dot_upto(a.row(i), *t.sparse_x, a.nrow());
}

// Rows first..last of the whole-matrix row scaling, with their counts in the worker's slot.
void scale_rows_kernel(void* data, int first, int last, int worker, int) {
    MatrixTask& t = task_of(data);
    const double* v = t.x->data();
    int entries = 0, zeros = 0;
    for (int i = first; i <= last; ++i) {
        LDVector& r = t.target->row(i);
        double* values = r.seconds();
        entries += r.count();
        for (int p = 1; p <= r.count(); ++p) {
            if (values[p] == 0)
                ++zeros;
            else
                values[p] *= v[i];
        }
    }
    t.entries[worker] = entries;
    t.zeros[worker] = zeros;
}

void scale_columns_kernel(void* data, int first, int last, int, int) {
    MatrixTask& t = task_of(data);
    const double* v = t.x->data();
    const int columns = t.x->length();
    for (int i = first; i <= last; ++i) {
        LDVector& r = t.target->row(i);
        const int n = sparse::entries_upto(r, columns);
        const int32_t* c = r.firsts();
        double* values = r.seconds();
        for (int p = 1; p <= n; ++p) values[p] *= v[c[p]];
    }
}

void matrix_product_kernel(void* data, int first, int last, int, int) {
    if (first > last) return;
    MatrixTask& t = task_of(data);
    const SparseMatrix& a = *t.matrix;
    sparse::ProductWork work(t.second->ncol());
    for (int i = first; i <= last; ++i)
        if (a.row(i).count() > 0) sparse::product_row(a.row(i), *t.second, t.target->row(i), work);
}

}  // namespace

void SparseMatrix::copy(const SparseMatrix& other, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return copy_rows(other, 0, 0);
    resize1(other.nrow_, other.ncol_, other.row_capacity_);
    MatrixTask task;
    task.target = this;
    task.matrix = &other;
    run(*pool, copy_kernel, task, other.nrow_, "SparseMatrix::copythread");
}

void SparseMatrix::copy_scaled(const SparseMatrix& other, double w, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return copy_rows_scaled(other, 0, 0, w);
    resize1(other.nrow_, other.ncol_, other.row_capacity_);
    MatrixTask task;
    task.target = this;
    task.matrix = &other;
    task.w = w;
    run(*pool, copy_scaled_kernel, task, other.nrow_, "SparseMatrix::copywthread");
}

void SparseMatrix::add(const SparseMatrix& other, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return add(other, 0, 0);
    if (nrow_ != other.nrow_) {
        if (FILE* log = sparse::thread_log())
            std::fprintf(log, "ADD SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n", nrow_, other.nrow_);
        throw_size_mismatch();
    }
    MatrixTask task;
    task.target = this;
    task.matrix = &other;
    run(*pool, add_kernel, task, nrow_, "SparseMatrix::addthread");
}

void SparseMatrix::addw(const SparseMatrix& other, double w, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return addw(other, 0, 0, w);
    if (nrow_ != other.nrow_) {
        if (FILE* log = sparse::thread_log())
            std::fprintf(log, "ADDW SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n", nrow_, other.nrow_);
        throw_size_mismatch();
    }
    MatrixTask task;
    task.target = this;
    task.matrix = &other;
    task.w = w;
    run(*pool, addw_kernel, task, nrow_, "SparseMatrix::addwthread");
}

// An error is passed on, after x and y are printed to the thread's log file.
void SparseMatrix::multiply(DVector& y, const DVector& x, ServiceThreadVector* pool) const {
    if (!on_pool(pool)) return multiply(y, x);
    try {
        sized_product(y, x);
        MatrixTask task;
        task.matrix = this;
        task.y = &y;
        task.x = &x;
        run(*pool, multiply_kernel, task, nrow_, "SparseMatrix::mvthread");
    } catch (const RTException&) {
        if (FILE* log = sparse::thread_log()) {
            x.print(log, "S", 10, 10);
            y.print(log, "D", 10, 10);
            std::fflush(log);
        }
        throw;
    }
}

// The work vectors go back to their pool on every way out.
void SparseMatrix::multiply_transpose(DVector& y, const DVector& x, DVectorPool& vectors,
                                      ServiceThreadVector* pool) const {
    if (!on_pool(pool)) return multiply_transpose(y, x);
    sized_transpose(y, x);
    const int workers = pool->worker_count();
    if (workers >= kThreadSlots) length_error(workers, kThreadSlots - 1, "MatrixTask");
    MatrixTask task;
    task.matrix = this;
    task.x = &x;
    task.partial[1] = &y;
    struct GiveBack {
        DVectorPool& vectors;
        MatrixTask& task;
        int workers;
        ~GiveBack() {
            for (int w = 2; w <= workers; ++w)
                if (task.partial[w]) vectors.return_work(task.partial[w]);
        }
    } give_back{vectors, task, workers};
    for (int w = 2; w <= workers; ++w) task.partial[w] = vectors.get_work(ncol_, ncol_);
    if (nrow_ == 0) {
        y.fill(0);
        return;
    }
    run(*pool, transpose_kernel, task, nrow_, "SparseMatrix::mtvthread");
    for (int w = 2; w <= workers; ++w) y.add(*task.partial[w], pool);
}

// The products of the worker ranges go into one dense list, which is then cut by the
// threshold in row order.
void SparseMatrix::multiply_sparse_drop(LDVector& out, const LDVector& x, double threshold,
                                        ServiceThreadVector* pool) const {
    if (!on_pool(pool)) return multiply_sparse_drop(out, x, threshold);
    DVector products(nrow_);
    MatrixTask task;
    task.matrix = this;
    task.y = &products;
    task.sparse_x = &x;
    run(*pool, sparse_product_kernel, task, nrow_, "SparseMatrix::mvthread");
    out.xresize(0, 0);
    for (int i = 1; i <= nrow_; ++i)
        if (std::fabs(products[i]) > threshold) out.push(i, products[i]);
}

// Each worker scales its rows exactly as the serial whole-matrix scaling does and counts
// them; the counts are summed in worker order.
void SparseMatrix::scale_rows(const DVector& v, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return row_scale_range(v, 0, 0, 0, 0);
    if (v.length() < nrow_) throw_length_error(v.length(), nrow_);
    MatrixTask task;
    task.target = this;
    task.x = &v;
    run(*pool, scale_rows_kernel, task, nrow_, "SparseMatrix::rowscalethread");
    scaled_entries_ = scaled_zeros_ = 0;
    for (int w = 1; w <= pool->worker_count(); ++w) {
        scaled_entries_ += task.entries[w];
        scaled_zeros_ += task.zeros[w];
    }
}

// Every entry (i, c) times v[c], walking the rows as the serial whole-matrix scaling
// does, so no worker reads another's rows.
void SparseMatrix::scale_columns(const DVector& v, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return column_scale_range(v, 0, 0, 0, 0);
    check_column_vector(v);
    MatrixTask task;
    task.target = this;
    task.x = &v;
    run(*pool, scale_columns_kernel, task, nrow_, "SparseMatrix::columnscalethread");
}

void SparseMatrix::multiply_matrix(const SparseMatrix& a, const SparseMatrix& b, ServiceThreadVector* pool) {
    mark_changed();
    if (!on_pool(pool)) return multiply_matrix(a, b);
    if (this == &a || this == &b) {
        SparseMatrix result;
        result.multiply_matrix(a, b, pool);
        take_rows(result);
        return;
    }
    resize1(a.nrow_, b.ncol_, -1);
    empty_rows();
    if (FILE* log = sparse::thread_log()) std::fprintf(log, "MM(%d,%d)\n", 1, a.nrow_);
    MatrixTask task;
    task.target = this;
    task.matrix = &a;
    task.second = &b;
    run(*pool, matrix_product_kernel, task, a.nrow_, "SparseMatrix::mmthread");
}
