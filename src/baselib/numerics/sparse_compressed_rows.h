// CompressedRows and CompressedFactor: read-only copies of the rows of a SparseMatrix
// in three flat arrays (where each row starts, its column numbers, its values), for the
// products and triangular solves that run many times over a matrix that stays the same
// in between: those of one iterative solve. A SparseMatrix keeps each row in storage of
// its own, which suits assembly; walking the rows then reads a row record and two
// separate blocks per row, where these copies read one stream.
//
//     CompressedRows a;
//     a.assign(matrix);             // after the last change to the matrix
//     a.multiply(y, x, pool);       // y = A x, as matrix.multiply(y, x, pool) computes it
//
// A copy keeps the entries of each row in order, stored zeros included, and every sum
// here adds the same terms in the same order, in the same precision, as the SparseMatrix
// operation it stands for, so the results are the same bit for bit; the row-partitioned
// pool forms give every worker count the same result. Row and column numbers start at 1.
// A copy does not follow later changes of its matrix: assign again after them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/service_threads.h"
class SparseMatrix;

class CompressedRows {
public:
    // Which entries of row i a copy takes, of those with a column up to the limit.
    enum class Part { Whole, Lower, Upper };   // every one, column < i, column > i

    // The chosen entries of every row of a (limit 0: columns up to a.ncol()).
    void assign(const SparseMatrix& a, Part part = Part::Whole, int limit = 0);
    // Row j gets the entries (i, A(i, j)) of column j of a in increasing i, for the
    // chosen part of a's rows and the columns up to the limit: the rows of set_transpose,
    // and of the transposed walks of the solves. Limit 0 takes a.nrow() and, as
    // set_transpose does, refuses a column above it ("MATRIX SIZE MISMATCH").
    void assign_transpose(const SparseMatrix& a, Part part = Part::Whole, int limit = 0);
    // Row k of this copy is row order[k] of source (order 1-based, position 0 unused).
    void assign_rows(const CompressedRows& source, const std::vector<int32_t>& order);
    void clear();

    int rows() const { return rows_; }
    // The column count of the matrix a copy stands for (the length its operand must have).
    int columns() const { return columns_; }
    int64_t entries() const { return static_cast<int64_t>(column_.size()) - 1; }
    // Row i holds the positions begin(i) .. end(i) - 1 of column() and value().
    int begin(int i) const { return start_[i]; }
    int end(int i) const { return start_[i + 1]; }
    const int32_t* column() const { return column_.data(); }
    const double* value() const { return value_.data(); }
    // Row k times x in extended precision, its entries taken first to last (or last to
    // first).
    long double row_sum(int k, const double* x) const {
        long double sum = 0;
        for (int p = start_[k], end = start_[k + 1]; p < end; ++p)
            sum += static_cast<long double>(value_[p]) * x[column_[p]];
        return sum;
    }
    long double row_sum_backward(int k, const double* x) const {
        long double sum = 0;
        for (int p = start_[k + 1] - 1, first = start_[k]; p >= first; --p)
            sum += static_cast<long double>(value_[p]) * x[column_[p]];
        return sum;
    }
    // Of the entry counts 1 to 9, the one most rows have, if more rows have it than are
    // empty (else 0): a grid's stencil, or an element's couplings on a regular mesh.
    int common_length() const { return common_length_; }
    // Where each row starts (row i at starts()[i], one past the last at starts()[rows + 1]):
    // kernels that store as they go keep this and column() and value() in locals, since
    // a store through a double* might, for all the compiler knows, change the vectors.
    const int32_t* starts() const { return start_.data(); }
    // The terms v[j] x[c[j]] of one row of length entries summed as row_sum (or
    // row_sum_backward) sums them, written out without a loop: the same terms in the
    // same order.
    template <int length>
    static long double fixed_sum(const int32_t* c, const double* v, const double* x) {
        return fixed_sum<length>(c, v, x, [](int j) { return j; });
    }
    template <int length>
    static long double fixed_sum_backward(const int32_t* c, const double* v, const double* x) {
        return fixed_sum<length>(c, v, x, [](int j) { return length - 1 - j; });
    }

    // y = A x with extended row sums, as SparseMatrix::multiply: y sized to rows(), x
    // must have columns() elements (throw_length_error otherwise). The pool splits the
    // rows among its workers ("SparseMatrix::mvthread").
    void multiply(DVector& y, const DVector& x, ServiceThreadVector* pool) const;
    // y[i] = row i times x for i in first..last; no sizing, no check.
    void multiply_range(double* y, const double* x, int first, int last) const;
    // On a copy made by assign_transpose: y = A^T x with the terms added in double in
    // increasing row order, as the serial SparseMatrix::multiply_transpose adds them.
    void gather_transpose(DVector& y, const DVector& x, ServiceThreadVector* pool) const;
    void gather_range(double* y, const double* x, int first, int last) const;

private:
    void size_rows(int rows, int columns);
    void finish_starts();
    // The terms at entry(0), entry(1), ... added in turn.
    template <int length, class Entry>
    static long double fixed_sum(const int32_t* c, const double* v, const double* x, Entry entry) {
        long double sum = 0;
        [&]<int... j>(std::integer_sequence<int, j...>) {
            ((sum += static_cast<long double>(v[entry(j)]) * x[c[entry(j)]]), ...);
        }(std::make_integer_sequence<int, length>());
        return sum;
    }
    // The product's rows, those of common_length_ entries (when above 0) summed without
    // a loop.
    template <int length>
    void multiply_rows(double* y, const double* x, int first, int last) const;

    int rows_ = 0;
    int columns_ = 0;
    int common_length_ = 0;
    std::vector<int32_t> start_ = std::vector<int32_t>(2, 0);
    std::vector<int32_t> column_ = std::vector<int32_t>(1, 0);   // position 0 spare
    std::vector<double> value_ = std::vector<double>(1, 0.0);
};

// The parts of an incomplete factor (SparseMatrix::ic_factor or ilu_factor) that its
// solves read: the strict lower and upper rows, the diagonal, and for the transposed LU
// solve the strict lower and upper columns. Its solves compute what the SparseMatrix
// solves of the same names compute, bit for bit.
//
// A sweep does not take the rows in their own order: a row's value waits only for the
// rows its entries name, so within each block of a few thousand rows the rows are
// solved level by level (a row's level is one more than the highest level it waits for
// in the block), which gives every row the same terms in the same order and so the same
// value. Within a level no row waits for another: their sums run side by side in the
// processor instead of each waiting for the last, which is what a sweep in row order
// does on a grid's factor (each row there waits for the one before it).
//
// A large sweep is cut into tiles instead: a tile holds the rows of a few consecutive
// levels (over the whole matrix) within one range of consecutive rows, and waits only
// for the tiles its rows name. On a pool the tiles are shared out to the caller and
// whichever workers are free, each tile starting once those it waits for are done, so
// every row still gets the same terms in the same order, whatever thread runs it. On a
// loaded machine the pool can be the slower way (a worker that loses its core holds up
// the tiles after its own), so a tiled sweep runs on the pool or on the caller alone,
// whichever was the faster when each was last timed; the caller alone takes the rows in
// the blocks' order, which a tiled factor keeps as well (the tiles read the vectors less
// in order), and so does a solve given no pool.
class CompressedFactor {
public:
    // A Cholesky factor: L below the diagonal, 1/L(i, i) on it, L^T above it. Pooled:
    // the solves will run on a pool of two or more workers, and a large factor is also
    // cut into tiles for it.
    void assign_cholesky(const SparseMatrix& f, bool pooled = false);
    // An LU factor (Crout); with transposed also the columns for ilu_solve_transpose.
    // The LU solves let the job check in through f's hook every 256 rows, as f's own do.
    void assign_lu(SparseMatrix& f, bool transposed, bool pooled = false);
    void clear();
    int rows() const { return rows_; }
    // The sweeps are cut into tiles that a pool shares out.
    bool tiled() const { return lower_.tiles() > 0; }

    // y = L^-1 b (y may be b) and x = L^-T y (x may be y), and both in turn. The pool
    // shares out the tiles of a large factor; the result does not depend on it.
    void forward_solve(DVector& y, const DVector& b, ServiceThreadVector* pool = nullptr) const;
    void backward_solve(DVector& x, const DVector& y, ServiceThreadVector* pool = nullptr) const;
    void ic_solve(DVector& x, const DVector& b, ServiceThreadVector* pool = nullptr) const;
    // x = (L U)^-1 b and x = (L U)^-T b with the pivots d.
    void ilu_solve(DVector& x, const DVector& d, const DVector& b, ServiceThreadVector* pool = nullptr) const;
    void ilu_solve_transpose(DVector& x, const DVector& d, const DVector& b,
                             ServiceThreadVector* pool = nullptr) const;

private:
    // How a sweep forms row i from the in element and the row's sum s: scale[i] (in[i] - s),
    // in[i] - s or (in[i] - s) / scale[i]; the sums take the entries first to last, or
    // last to first.
    enum class Finish { Scaled, Plain, Divided };
    enum class Sums { Forward, Backward };

    // One triangular sweep: the rows in the order it solves them and their entries in
    // that order (entry row k holds the entries of row row[k]).
    struct Sweep {
        // forward: every entry of row i names a row before i; backward: after i.
        void assign(const CompressedRows& rows, bool forward, bool pooled);
        void clear();
        int tiles() const { return static_cast<int>(tile_start.size()) - 1; }
        std::vector<int32_t> row = std::vector<int32_t>(1, 0);
        CompressedRows entries;
        // Tile t of 0..tiles() - 1 holds the steps tile_start[t] .. tile_start[t + 1] - 1 and
        // waits for the tiles waits_for[wait_start[t] .. wait_start[t + 1] - 1], all before
        // it, both in the order stored and in claim_order, the order a pool takes them in.
        // Empty on a sweep short enough to run serially.
        std::vector<int32_t> tile_start, wait_start, waits_for, claim_order;
        // Whether a tiled sweep runs on its pool or on the caller, and the blocks' order
        // the caller then takes (null on a sweep that is not tiled).
        mutable PoolChoice choice;
        std::unique_ptr<Sweep> serial;
        // The order a run on the caller alone takes.
        const Sweep& serial_order() const { return serial ? *serial : *this; }

    private:
        void order_by_blocks(const CompressedRows& rows, bool forward);
        void order_by_tiles(const CompressedRows& rows, bool forward);
        void find_waits();
    };

    // One sweep's operands; the steps first..last of it, and the pool's kernel over tiles.
    struct SweepRun;
    template <Finish finish, Sums sums, int length>
    static void run_steps(const SweepRun& run, int first, int last);
    template <Finish finish, Sums sums>
    static void run_steps(const SweepRun& run, int first, int last);
    static void run_steps(const SweepRun& run, int first, int last);
    static void tile_kernel(void* data, int first, int last, int worker, int thread_index);

    void check_solve(DVector& x, const DVector& b, const DVector* d) const;
    // Runs the sweep, on the pool when it is tiled and that was the faster; the LU
    // solves check in.
    void sweep(const Sweep& s, Finish finish, Sums sums, double* out, const double* in, const double* scale,
               ServiceThreadVector* pool, bool checks_in) const;
    void run_serially(const SweepRun& run, SparseMatrix* hooks) const;

    Sweep lower_;                    // F(i, c), c < i
    Sweep upper_;                    // F(i, c), i < c <= n
    std::vector<double> diagonal_;   // F(i, i), 0 where the row has no diagonal entry
    Sweep lower_columns_;            // row i: the entries (k, F(k, i)) with k > i
    Sweep upper_columns_;            // row i: the entries (k, F(k, i)) with k < i
    int rows_ = 0;
    SparseMatrix* hooks_ = nullptr;
};
