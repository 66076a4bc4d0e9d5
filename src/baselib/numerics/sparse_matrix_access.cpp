// SparseMatrix: single entries, row edits, columns and the diagonal, the mapped loads
// of element rows and node blocks, and the compressed-row exchange. Every operation
// keeps each row ordered by column.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/runtime/trace_stack.h"

namespace {

// The position a mapped load's search stops at: the first entry whose column is not
// below the sought one, or the last entry (0 in an empty row).
int mapped_stop(const LDVector& r, int column) { return std::min(sparse::position_from(r, column), r.count()); }

}  // namespace

namespace sparse {

// Writes the stop position, the column found there (0 if stop is below 1) and the row's columns to
// the thread's log if it has one, then throws. It never returns, and add_existing relies on that
// before it touches the entry.
void report_missing(const LDVector& r, int stop, const char* message) {
    if (FILE* log = thread_log()) {
        std::fprintf(log, "LIST=%d, JROW[LIST]=%d  JROW:\n", stop, stop >= 1 ? r.first(stop) : 0);
        for (int p = 1; p <= r.count(); ++p) std::fprintf(log, " %d", r.first(p));
        std::fputc('\n', log);
        ThreadContext* context = find_thread_context(-1);
        if (context && context->trace) context->trace->dump(log);
        std::fflush(log);
    }
    throw RTException(message, stop_exec);
}

// Adds to an entry that must already be in the row; the sparsity pattern never grows here. With
// columns 2, 5, 9, both column 6 and column 12 stop at position 3, which holds 9, so both are
// reported as missing.
void add_existing(LDVector& r, int column, double value, const char* message) {
    int stop = mapped_stop(r, column);
    if (stop < 1 || r.first(stop) != column) report_missing(r, stop, message);
    r.second(stop) += value;
}

}  // namespace sparse

// ---- single entries ----

double SparseMatrix::get(int row, int column) const {
    if (row < 1 || row > nrow_) return 0;
    int hint = 0;
    const LDVector& r = rows_[row];
    return r.locate(column, hint) ? r.second(hint) : 0.0;
}

// Returns the entry's position, or 0 when nothing is stored, so a caller can tell a stored zero
// from an absent entry, which get cannot.
int SparseMatrix::find(int row, int column, double& value) const {
    value = 0;
    if (row < 1 || row > nrow_) return 0;
    int hint = 0;
    const LDVector& r = rows_[row];
    if (!r.locate(column, hint)) return 0;
    value = r.second(hint);
    return hint;
}

// Returns the position of the written entry, or 0 when the row or column is below 1, which is
// skipped silently. A row above nrow_ throws instead. An insertion shifts later entries, so
// positions taken earlier in that row may no longer match.
int SparseMatrix::store(int row, int column, int hint, double value) {
    mark_changed();
    if (row < 1 || column < 1) return 0;
    if (row > nrow_) throw_bad_map_row();
    LDVector& r = rows_[row];
    if (r.locate(column, hint)) {
        r.second(hint) = value;
        return hint;
    }
    // After a failed locate, hint is the position of the last entry below column, so inserting at
    // hint + 1 keeps the row ordered.
    r.insert_at(hint + 1, column, value);
    return hint + 1;
}

// Creates the entry when it is absent. The result pairs the position with the new total; position
// 0 with the value handed back means nothing was stored.
SparseEntry SparseMatrix::add_to(int row, int column, int hint, double value) {
    mark_changed();
    if (row < 1 || column < 1) return {0, value};
    if (row > nrow_) throw_bad_map_row();
    LDVector& r = rows_[row];
    if (r.locate(column, hint)) {
        r.second(hint) += value;
        return {hint, r.second(hint)};
    }
    r.insert_at(hint + 1, column, value);
    return {hint + 1, value};
}

SparseEntry SparseMatrix::scale_entry(int row, int column, int hint, double factor) {
    mark_changed();
    if (row < 1 || column < 1) return {0, factor};
    if (row > nrow_) throw_bad_map_row();
    LDVector& r = rows_[row];
    // A missing entry counts as zero, so scaling does not create one; the caller gets position 0
    // and the factor itself.
    if (!r.locate(column, hint)) return {0, factor};
    r.second(hint) *= factor;
    return {hint, r.second(hint)};
}

// ---- row edits ----

void SparseMatrix::set_unit_row(int row, double value) {
    mark_changed();
    if (row < 1 || row > nrow_) return;
    LDVector& r = rows_[row];
    sparse::set_row_count(r, 1);
    r.first(1) = row;
    r.second(1) = value;
}

// Deletes the column's entries from the rows rather than zeroing them, so the pattern shrinks.
void SparseMatrix::set_unit_row_column(int index, double value) {
    mark_changed();
    if (index < 1 || index > nrow_) return;
    for (int i = 1; i <= nrow_; ++i) {
        LDVector& r = rows_[i];
        int hint = 0;
        if (r.locate(index, hint)) r.remove_at(hint);
    }
    // Must follow the loop, which also removes the diagonal entry of this row; run earlier, the
    // new value would be deleted again.
    set_unit_row(index, value);
}

void SparseMatrix::fill_values(double x) {
    mark_changed();
    for (int i = 1; i <= nrow_; ++i) {
        LDVector& r = rows_[i];
        // The row is ordered, so the entries up to column ncol_ form a prefix. That prefix gets x
        // and the resize below cuts off the rest.
        int kept = sparse::entries_upto(r, ncol_);
        std::fill_n(r.seconds() + 1, kept, x);
        r.xresize(kept, 0);
    }
}

void SparseMatrix::empty_rows() {
    mark_changed();
    for (int i = 1; i <= nrow_; ++i) rows_[i].xresize(0, 0);
}

void SparseMatrix::negate_row(int row) {
    mark_changed();
    if (row < 1 || row > nrow_) return;
    LDVector& r = rows_[row];
    double* v = r.seconds();
    for (int p = 1; p <= r.count(); ++p) v[p] = -v[p];
}

void SparseMatrix::negate() {
    for (int i = 1; i <= nrow_; ++i) negate_row(i);
}

// Gathers each of the first n rows, over columns 1 to n, onto its diagonal. With n = 2, row 2
// holding 1, 4, -2 in columns 1, 2, 3 becomes 0, 5, -2: the entry beyond column n is not touched
// and the zeroed one stays stored.
void SparseMatrix::lump_rows(int n, bool absolute) {
    mark_changed();
    n = std::min(n, nrow_);
    for (int i = 1; i <= n; ++i) {
        LDVector& r = rows_[i];
        int m = sparse::entries_upto(r, n);
        long double sum = 0;
        for (int p = 1; p <= m; ++p) sum += absolute ? std::fabs(r.second(p)) : r.second(p);
        int hint = 0;
        bool has_diagonal = r.locate(i, hint);
        std::fill_n(r.seconds() + 1, m, 0.0);
        // The sum is written after the fill because the diagonal lies within the m entries just
        // cleared.
        if (has_diagonal) r.second(hint) = static_cast<double>(sum);
    }
}

// Adds x times the off-diagonal entries of source to target, clears them, and ties the two rows
// through the source diagonal d, which is returned. With target 1, source 3, x = 0.5 and row 3
// holding 2 in column 1 and 5 in column 3, entry (1,1) gains 1 and 5, and row 3 ends as -2.5 and
// 5.
double SparseMatrix::tie_rows(int target, int source, double x) {
    mark_changed();
    if (target < 1 || source < 1 || target > nrow_ || source > nrow_) return 0;
    LDVector& s = rows_[source];
    double d = 0;
    for (int p = 1; p <= s.count(); ++p) {
        double v = s.second(p);
        if (v == 0) continue;
        int c = s.first(p);
        if (c == source) {
            d = v;
            add_to(target, target, 0, d);
        } else {
            add_to(target, c, 0, x * v);
            s.second(p) = 0;
        }
    }
    // Has to wait until the loop ends: d is known only then, and the loop would move an earlier
    // value in column target into the target row and zero it.
    store(source, target, 0, -x * d);
    return d;
}

// ---- columns and the diagonal ----

void SparseMatrix::diagonal(DVector& v) const {
    v.resize(nrow_, 0);
    v.fill(0);
    for (int i = 1; i <= nrow_; ++i) {
        int hint = 0;
        const LDVector& r = rows_[i];
        if (r.locate(i, hint)) v[i] = r.second(hint);
    }
}

// Returns true only if the column holds a nonzero value; a stored zero does not count.
bool SparseMatrix::get_column(DVector& v, int column) const {
    v.resize(nrow_, 0);
    bool found = false;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        v[i] = 0;
        // The row's first and last columns bound its range, so this skips the search and also
        // keeps first(1) from being read in an empty row.
        if (r.count() == 0 || column < r.first(1) || column > r.first(r.count())) continue;
        int hint = 0;
        if (r.locate(column, hint)) v[i] = r.second(hint);
        if (v[i] != 0) found = true;
    }
    return found;
}

// A zero of v overwrites an existing entry but creates none.
void SparseMatrix::set_column(const DVector& v, int column) {
    mark_changed();
    // Rows beyond the length of v keep their entries.
    int n = std::min(nrow_, v.length());
    for (int i = 1; i <= n; ++i) {
        if (v[i] != 0) {
            store(i, column, 0, v[i]);
            continue;
        }
        int hint = 0;
        LDVector& r = rows_[i];
        if (r.locate(column, hint)) r.second(hint) = 0;
    }
}

// On a lower triangle every copy lands past the end of its row; an entry already above
// the diagonal is overwritten in place instead, so the row stays ordered either way.
void SparseMatrix::mirror_lower() {
    mark_changed();
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        // Only entries left of the diagonal are copied, so the target row c is always above row i
        // and r does not change while it is walked. Rising i also makes the copies reach each
        // target in column order: (3,1) is appended to row 1 before (4,1).
        for (int p = 1; p <= r.count() && r.first(p) < i; ++p) {
            int c = r.first(p);
            if (c < 1) continue;
            LDVector& target = rows_[c];
            if (target.count() == 0 || target.first(target.count()) < i)
                target.push(i, r.second(p));
            else
                store(c, i, 0, r.second(p));
        }
    }
}

// ---- mapped loads ----

void SparseMatrix::Load_Mapped_Row(int row, const LVector& columns, const DVector& values) {
    mark_changed();
    const char* message = "MISSING ELEMENT in Load_Mapped_Row";
    int n = values.length();
    if (columns.length() < n) throw_length_error(columns.length(), n);
    if (row > nrow_) throw_bad_map_row();
    if (row < 1) {
        // No row can hold the values, so a load with values fails as missing against an empty row,
        // while an empty load is accepted.
        if (n > 0) sparse::report_missing(LDVector(), 0, message);
        return;
    }
    LDVector& r = rows_[row];
    // Values are added one by one, so when a column is missing, those before it are already in the
    // row when the exception leaves.
    for (int i = 1; i <= n; ++i) sparse::add_existing(r, columns[i], values[i], message);
}

void SparseMatrix::store_node_block(const LVector2& maps, int block_row, int block_column,
                                    const SparseMatrix& element) {
    node_block(maps, block_row, block_column, element, false);
}

void SparseMatrix::add_node_block(const LVector2& maps, int block_row, int block_column,
                                  const SparseMatrix& element) {
    node_block(maps, block_row, block_column, element, true);
}

// Entry (i, c) of the element goes to row row_map[i] and column column_map[c]. A map value below 1
// drops the entry, since store and add_to ignore it; a mapped row above nrow_ throws there.
void SparseMatrix::node_block(const LVector2& maps, int block_row, int block_column, const SparseMatrix& element,
                              bool add) {
    mark_changed();
    if (block_row < 1 || block_row > maps.length()) throw RTException("BLOCK ROW RANGE", stop_exec);
    if (block_column < 1 || block_column > maps.length()) throw RTException("BLOCK COLUMN RANGE", stop_exec);
    const LVector& row_map = maps[block_row];
    const LVector& column_map = maps[block_column];
    for (int i = 1; i <= element.nrow_; ++i) {
        const LDVector& r = element.rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            int c = r.first(p);
            // The map lengths are checked per entry, so an element row without entries passes even
            // if the map is shorter.
            if (c > column_map.length()) throw RTException("NODE COLUMN RANGE", stop_exec);
            if (i > row_map.length()) throw RTException("NODE ROW RANGE", stop_exec);
            if (add)
                add_to(row_map[i], column_map[c], 0, r.second(p));
            else
                store(row_map[i], column_map[c], 0, r.second(p));
        }
    }
}

// ---- compressed rows ----

void SparseMatrix::to_compressed_rows(DVector& values, LVector& columns, LVector& starts) const {
    int nonzeros = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p)
            if (r.second(p) != 0) ++nonzeros;
    }
    int room = std::max(4 * nrow_, nonzeros);
    values.resize(0, room);
    columns.resize(0, room);
    starts.resize(0, nrow_ + 1);
    for (int i = 1; i <= nrow_; ++i) {
        // Starts are 1-based positions in values. Rows with 2, 0 and 1 nonzeros give starts 1, 3,
        // 3, 4, so an empty row repeats the next start.
        starts.push(values.length() + 1);
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            if (r.second(p) == 0) continue;
            values.push(r.second(p));
            columns.push(r.first(p));
        }
    }
    // The closing start marks the end of the last row, letting the reader find each row's end as
    // the next start minus 1.
    starts.push(values.length() + 1);
}

// Entries outside 1..length(columns) belong to no row and columns below 1 are skipped;
// a column out of order is inserted in its place, so every row ends ordered.
void SparseMatrix::from_compressed_rows(const DVector& values, const LVector& columns, const LVector& starts) {
    mark_changed();
    int entries = columns.length();
    if (values.length() < entries) throw_length_error(values.length(), entries);
    // There is one more start than rows, so starts 1, 3, 3 make two rows: the first takes entries
    // 1 to 2, the second is empty because its last is 2 and its first 3. An empty starts gives no
    // rows.
    int rows = std::max(starts.length() - 1, 0);
    resize1(rows, rows, -1);
    for (int r = 1; r <= rows; ++r) {
        LDVector& target = rows_[r];
        target.xresize(0, 0);
        int first = std::max(starts[r], 1);
        int last = std::min(starts[r + 1] - 1, entries);
        // Reserves room for the whole row up front; the count stays 0, so the pushes below fill it
        // from the first position.
        if (last >= first && target.capacity() < last - first + 1) target.xresize(0, last - first + 1);
        for (int e = first; e <= last; ++e) {
            int c = columns[e];
            if (c < 1) continue;
            // A column equal to the last one also takes the store path, so for a repeated column
            // the later value replaces the earlier and no duplicate arises.
            if (target.count() == 0 || target.first(target.count()) < c)
                target.push(c, values[e]);
            else
                store(r, c, 0, values[e]);
        }
    }
}
