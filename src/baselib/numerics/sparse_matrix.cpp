// SparseMatrix: the raisers, the record's construction, sizing and release, the
// structure builders and the empty hooks.
#include "baselib/numerics/sparse_matrix.h"

#include <algorithm>
#include <vector>

#include "baselib/containers/integer_matrices.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/runtime/trace_stack.h"

namespace {

// build_node_structure lets the job check in after this many node positions.
constexpr int kNodeCheckInterval = 4096;

// Each array has one record more than its capacity because row numbers start at 1 and record 0 is
// allocated too: a capacity of 10 counts 11 records. The sum is formed in 64 bits, so a large
// capacity cannot overflow int.
int64_t row_array_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(LDVector)}; }
int64_t cross_array_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(LLVector)}; }

// The amount is signed: allocation passes the bytes, release passes the same formula negated. The
// two cancel only if the capacity still has its old value at the moment of release.
void charge_thread(int64_t bytes) { container::charge(find_thread_context(-1), bytes); }

}  // namespace

// ---- raisers ----

void throw_bad_matrix() { throw RTException("BAD MATRIX", stop_exec); }
void throw_bad_map() { throw RTException("BAD MATRIX MAP", stop_exec); }
void throw_bad_map_row() { throw RTException("BAD MATRIX MAP ROW", stop_exec); }
void throw_bad_data_row() { throw RTException("BAD MATRIX DATA ROW", stop_exec); }
void throw_size_mismatch() { throw RTException("MATRIX SIZE MISMATCH", stop_exec); }

void throw_length_error(int a, int b) {
    const char* message = "VECTOR LENGTH ERROR";
    // The log line is optional and the exception is not: a thread without a log file goes straight
    // to the throw. Flushing first puts the two lengths in the log before the stack unwinds, since
    // the exception itself does not carry them.
    if (FILE* log = sparse::thread_log()) {
        std::fprintf(log, "%s %d :: %d\n", message, a, b);
        std::fflush(log);
    }
    throw RTException(message, stop_exec);
}

void throw_singular_block(int node_row, int first, int count) {
    // first counts the equations before the block, so the printed range is shifted to 1-based
    // numbers: first 6 with count 3 prints 7-9.
    throw RTException(format_text("The Linear System Solver has encountered\n a Singular Diagonal Block at Node Row %d (%d-%d).\nAn equation has collapsed to 0=0\n",
                                  node_row, first + 1, first + count)
                          .c_str(),
                      stop_exec);
}

// ---- hooks ----

int SparseMatrix::progress_start(const char*, int) { return 0; }
void SparseMatrix::progress_update(int, int) {}
void SparseMatrix::progress_start_default(int) {}
void SparseMatrix::plot_convergence(double) {}
// An override runs in the middle of the operation that calls it. build_node_structure, for one,
// calls it while the rows of later nodes are still unfilled.
void SparseMatrix::check_in() {}
bool SparseMatrix::stop_requested() { return false; }

// ---- the modification stamp ----

namespace {
// Shared by all matrices of the process. The first number drawn is 1, which leaves 0 for a matrix
// that has not been stamped yet.
std::atomic<uint64_t> last_stamp{0};
}

uint64_t SparseMatrix::stamp() const {
    // The exchange reads and clears the mark in one step, so a new number is drawn once per marked
    // period. If two new matrices are stamped in turn they get 1 and 2, and asking the first again
    // gives 1 until something marks it.
    if (changed_.exchange(false, std::memory_order_acquire)) stamp_ = last_stamp.fetch_add(1) + 1;
    return stamp_;
}

// ---- construction and release ----

SparseMatrix::SparseMatrix() = default;

SparseMatrix::SparseMatrix(int rows, int columns, int capacity) {
    TRACE("SparseMatrix::construct1");
    // A capacity below the row count, such as 0 or -1, is raised to it, so rows 1..nrow_ have
    // records from the start.
    int n = std::max(capacity, rows);
    container::check_size(rows, n, trace_name_);
    allocate_rows(n);
    nrow_ = rows;
    ncol_ = columns;
}

SparseMatrix::SparseMatrix(int rows, int columns, uint64_t tag) : tag_(tag) {
    TRACE("SparseMatrix::construct1");
    container::check_size(rows, rows, trace_name_);
    allocate_rows(rows);
    nrow_ = rows;
    ncol_ = columns;
}

SparseMatrix::SparseMatrix(const SparseMatrix& shape, ShapeOnly) {
    TRACE("SparseMatrix::construct2");
    allocate_rows(shape.row_capacity_);
    nrow_ = shape.nrow_;
    ncol_ = shape.ncol_;
}

SparseMatrix::~SparseMatrix() {
    // The smart pointers would free the memory by themselves, but only these calls also take the
    // bytes off the thread's account.
    free_rows();
    free_cross();
}

void SparseMatrix::allocate_rows(int capacity) {
    rows_ = std::make_unique<LDVector[]>(static_cast<size_t>(capacity) + 1);
    // Charged after the allocation has succeeded, so a failed one leaves nothing on the account.
    charge_thread(row_array_bytes(capacity));
    row_capacity_ = capacity;
}

void SparseMatrix::free_rows() {
    // The early return keeps the charge from being given back twice, for instance when the
    // destructor runs after release().
    if (!rows_) return;
    rows_.reset();
    charge_thread(-row_array_bytes(row_capacity_));
    row_capacity_ = 0;
}

void SparseMatrix::free_cross() {
    if (cross_) {
        cross_.reset();
        charge_thread(-cross_array_bytes(cross_capacity_));
    }
    cross_capacity_ = 0;
    cross_ready_ = false;
}

// The array moves over without a new charge: its bytes were counted when other allocated it, and
// this matrix gives them back later through the capacity copied here. other must be a different
// matrix, since this one's rows are freed before the move.
void SparseMatrix::take_rows(SparseMatrix& other) {
    mark_changed();
    other.mark_changed();
    free_rows();
    free_cross();
    rows_ = std::move(other.rows_);
    nrow_ = other.nrow_;
    ncol_ = other.ncol_;
    row_capacity_ = other.row_capacity_;
    other.nrow_ = other.row_capacity_ = 0;
    other.free_cross();
}

void SparseMatrix::resize1(int rows, int columns, int capacity) {
    TRACE("SparseMatrix::resize1");
    capacity = std::max(capacity, rows);
    container::check_size(rows, capacity, trace_name_);
    if (capacity > row_capacity_) {
        // The new array is made first, so a failed allocation leaves the old rows in place.
        auto fresh = std::make_unique<LDVector[]>(static_cast<size_t>(capacity) + 1);
        // Old and new arrays are both on the account while the rows move; free_rows then takes the
        // old one off. It reads rows_ and row_capacity_, so both must keep their old values until
        // it has run.
        charge_thread(row_array_bytes(capacity));
        if (rows_)
            for (int i = 0; i <= row_capacity_; ++i) fresh[i] = std::move(rows_[i]);
        free_rows();
        free_cross();
        rows_ = std::move(fresh);
        row_capacity_ = capacity;
    }
    // Only a change of the counts marks the matrix here. Growing the capacity alone leaves values
    // and pattern as they were, so the stamp stays valid.
    if (rows != nrow_ || columns != ncol_) mark_changed();
    nrow_ = rows;
    ncol_ = columns;
}

void SparseMatrix::release() {
    mark_changed();
    TRACE("SparseMatrix::release");
    if (rows_)
        for (int i = 0; i <= row_capacity_; ++i) rows_[i].release();
    free_rows();
    free_cross();
    // With the count at 0, loops over rows 1..nrow_ do not run and so do not touch the array,
    // which is now null.
    nrow_ = 0;
}

// ---- structure builders ----

void SparseMatrix::shape_like(const SparseMatrix& other) {
    // resize1 marks only when the counts differ, so the row edits below need a mark of their own.
    mark_changed();
    resize1(other.nrow_, other.ncol_, other.row_capacity_);
    for (int i = 1; i <= other.nrow_; ++i) {
        LDVector& r = rows_[i];
        const LDVector& o = other.rows_[i];
        int old = r.count();
        // A row with the right count and enough storage is left untouched, old columns and values
        // included.
        if (old == o.count() && r.capacity() >= o.capacity()) continue;
        r.xresize(o.count(), o.capacity());
        // Only entries beyond the old count are cleared: growing from 3 to 5 zeroes positions 4
        // and 5. Column 0 is a placeholder and no valid column, so the caller has to fill in the
        // columns, as copy_structure does.
        for (int p = old + 1; p <= o.count(); ++p) r.first(p) = 0, r.second(p) = 0;
    }
}

void SparseMatrix::copy_structure(const SparseMatrix& other) {
    mark_changed();
    shape_like(other);
    for (int i = 1; i <= other.nrow_; ++i) {
        LDVector& r = rows_[i];
        const LDVector& o = other.rows_[i];
        std::copy_n(o.firsts() + 1, o.count(), r.firsts() + 1);
        std::fill_n(r.seconds() + 1, r.count(), 0.0);
    }
}

void SparseMatrix::set_identity(int n) {
    mark_changed();
    resize1(n, n, -1);
    for (int i = 1; i <= n; ++i) {
        LDVector& r = rows_[i];
        sparse::set_row_count(r, 1);
        r.first(1) = i;
        r.second(1) = 1;
    }
}

// The receiver has other's row count, so a column above it has no row to go to: that
// is refused before anything changes.
void SparseMatrix::set_transpose(const SparseMatrix& other) {
    mark_changed();
    for (int i = 1; i <= other.nrow_; ++i) {
        const LDVector& o = other.rows_[i];
        // Columns increase strictly within a row, so testing the last entry covers the whole row.
        if (o.count() > 0 && o.first(o.count()) > other.nrow_) throw_size_mismatch();
    }
    // Resizing the rows in place would destroy the source while it is still being read, so the
    // transpose is built in a temporary and its rows are taken over. The nested call has a
    // different receiver and does not come back here.
    if (&other == this) {
        SparseMatrix result;
        result.set_transpose(other);
        take_rows(result);
        return;
    }
    int n = other.nrow_;
    resize1(n, other.ncol_, other.row_capacity_);
    std::vector<int> counts(static_cast<size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& o = other.rows_[i];
        for (int p = 1; p <= o.count(); ++p) ++counts[o.first(p)];
    }
    // Each row starts empty with room for exactly its entries, so the pushes fill it without
    // growing it. With rows {1, 2} and {2}, the column counts are 1 and 2, and row 2 receives its
    // entries from source rows 1 and 2 in that order.
    for (int j = 1; j <= n; ++j) rows_[j].xresize(0, counts[j]);
    for (int i = 1; i <= n; ++i) {
        const LDVector& o = other.rows_[i];
        for (int p = 1; p <= o.count(); ++p) rows_[o.first(p)].push(i, o.second(p));
    }
}

void SparseMatrix::transpose_of(const SparseMatrix& other) {
    if (&other == this) {
        SparseMatrix result;
        result.transpose_of(other);
        take_rows(result);
        return;
    }
    transpose_of_rows(other, other.ncol_);
}

// Counting the entries of each column first sizes every row once; taking the source
// rows in increasing order keeps every receiver row ordered.
void SparseMatrix::transpose_of_rows(const SparseMatrix& other, int rows) {
    mark_changed();
    // A negative count would turn into a huge size in the vector below.
    rows = std::max(rows, 0);
    // other must not be this matrix, because its rows are resized before the second pass reads
    // them; transpose_of takes care of that case.
    resize1(rows, other.nrow_, -1);
    std::vector<int> counts(static_cast<size_t>(rows) + 1, 0);
    for (int i = 1; i <= other.nrow_; ++i) {
        const LDVector& o = other.rows_[i];
        // Both passes cut the source row at the same column. This keeps the index into counts in
        // range and makes the counted sizes match the pushes.
        int n = sparse::entries_upto(o, rows);
        for (int p = 1; p <= n; ++p) ++counts[o.first(p)];
    }
    for (int j = 1; j <= rows; ++j) rows_[j].xresize(0, counts[j]);
    for (int i = 1; i <= other.nrow_; ++i) {
        const LDVector& o = other.rows_[i];
        int n = sparse::entries_upto(o, rows);
        for (int p = 1; p <= n; ++p) rows_[o.first(p)].push(i, o.second(p));
    }
}

void SparseMatrix::keep_diagonal(int n) {
    mark_changed();
    n = std::min(n, nrow_);
    for (int i = 1; i <= n; ++i) {
        LDVector& r = rows_[i];
        int hint = 0;
        // The value must be read before the row is cut to one entry, since the diagonal may sit at
        // any position. locate leaves that position in hint.
        double d = r.locate(i, hint) ? r.second(hint) : 0.0;
        sparse::set_row_count(r, 1);
        r.first(1) = i;
        r.second(1) = d;
    }
}

void SparseMatrix::build_node_structure(LVector2& row_maps, NVector& node_size_out, const SparseMatrix& graph,
                                        const LVector& order, const LMatrix& variable_table,
                                        const NVector& equations_per_node, int extra_rows) {
    mark_changed();
    const char* where = "SparseMatrix::build_node_structure";
    const int nodes = graph.nrow_;
    // An empty order means position i is node i; a shorter, non-empty one would be read past its
    // end.
    if (order.length() > 0 && order.length() < nodes) throw_length_error(order.length(), nodes);
    auto node_at = [&](int i) { return order.length() > 0 ? order[i] : i; };

    // 1. Equations per position and the first row of each position.
    node_size_out.resize(nodes, 0);
    // base[i] is the number of equations before position i. Sizes 2, 3, 1 give base[1..4] = 0, 2,
    // 5, 6, so position 2 owns rows 3 to 5 and the last element is the total.
    std::vector<int> base(static_cast<size_t>(nodes) + 2, 0);
    for (int i = 1; i <= nodes; ++i) {
        int n = node_at(i);
        if (n < 1 || n > equations_per_node.length()) index_error(n, equations_per_node.length(), where, "node");
        node_size_out[i] = equations_per_node[n];
        base[i + 1] = base[i] + node_size_out[i];
    }
    // 2. One row per equation, then the extra rows.
    const int node_rows = base[nodes + 1];
    const int total = node_rows + extra_rows;
    resize1(total, total, -1);

    // 3. Each equation's row holds the columns of every neighbour's equations.
    int offset = 0;
    for (int i = 1; i <= nodes; ++i) {
        const LDVector& neighbours = graph.rows_[i];
        int columns = 0;
        for (int p = 1; p <= neighbours.count(); ++p) {
            // A neighbour outside the positions leaves the row's columns uncountable.
            int k = neighbours.first(p);
            if (k < 1 || k > nodes) throw RTException("COUNT MISMATCH", stop_exec);
            // The count must equal what the fill loop below writes: neighbours 1 and 3 with sizes
            // 2 and 1 give 3 columns, which are 1, 2 and 6 with the bases 0, 2, 5.
            columns += node_size_out[k];
        }
        const int n = node_at(i);
        const int equations = node_size_out[i];
        if (equations > 0 && (n > variable_table.rows() || equations > variable_table.columns()))
            index_error(n, variable_table.rows(), where, "variable_table");
        for (int j = 0; j < equations; ++j) {
            const int matrix_row = offset + j + 1;
            const int variable = variable_table(n, j + 1);
            if (variable < 1) index_error(variable, row_maps.length(), where, "variable");
            if (variable > row_maps.length()) row_maps.Resize(variable, 0);
            // The reference is taken after row_maps may have grown, since growing can move its
            // maps.
            LVector& map = row_maps[variable];
            if (map.length() < n) {
                int old = map.length();
                map.resize(n, 0);
                // Nodes skipped so far read 0, which is no valid row number, until a later
                // position fills them in.
                std::fill(map.data() + old + 1, map.data() + n + 1, 0);
            }
            // Indexed by the node n and not by its position i, so callers look rows up by node
            // whatever the order is.
            map[n] = matrix_row;

            LDVector& r = rows_[matrix_row];
            // The capacity leaves room for extra_rows further entries per row, so a coupling to
            // each extra row can be inserted later without new storage. A larger capacity already
            // present is kept.
            r.xresize(columns, std::max(r.capacity(), columns + extra_rows));
            int written = 0;
            for (int p = 1; p <= neighbours.count(); ++p) {
                int k = neighbours.first(p);
                for (int e = 1; e <= node_size_out[k]; ++e) {
                    ++written;
                    r.first(written) = base[k] + e;
                    r.second(written) = 0;
                }
            }
        }
        // Now equal to base[i + 1], the rows used by positions 1..i.
        offset += equations;
        // 4. Let the job check in now and then.
        if (i % kNodeCheckInterval == 0) check_in();
    }
    // 5. The extra rows stay empty.
    for (int i = node_rows + 1; i <= total; ++i) rows_[i].xresize(0, 0);
}
