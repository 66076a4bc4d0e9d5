// MasterMatrix: the loads into the matrix and the right-hand side. Every operation but
// the held form of load_submatrix takes the system's lock for its whole body, because
// the assembly workers call them at once. Exact zeros are never entered, and unmapped
// unknowns (row or column 0) receive nothing.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "solve/solver/master_matrix.h"

namespace {

char letter(const char* code, int k) { return code && std::strlen(code) > static_cast<size_t>(k) ? code[k] : 0; }

bool is_mesh_letter(char c) { return c == 'I' || c == 'B' || c == 'M'; }

// The sign of a load: a '-' as third letter negates.
double sign_of(const char* code) { return letter(code, 2) == '-' ? -1.0 : 1.0; }

}  // namespace

// ---- element blocks ----

void MasterMatrix::load_submatrix(const char* code, const LVector& nodes, const DMatrix& e, int r, int c,
                                  int thread) {
    Locker hold(lock, "MasterMatrix::load_submatrix", thread);
    submatrix_rows(code, nodes, nodes, e, r, c);
}

void MasterMatrix::load_submatrix_held(const char* code, const LVector& nodes, const DMatrix& e, int r, int c) {
    submatrix_rows(code, nodes, nodes, e, r, c);
}

void MasterMatrix::load_interior_rows(const int* nodes, int n, const double* values, int r, int c, int first_row,
                                      int last_row) {
    const int top = std::min(last_row, n_i);
    for (int i = 0; i < n; ++i) {
        const int row = map(r, nodes[i]);
        if (row < first_row || row > top || row < 1) continue;
        const double* entries = values + static_cast<ptrdiff_t>(i) * n;
        for (int j = 0; j < n; ++j) {
            const int column = map(c, nodes[j]);
            if (entries[j] != 0 && column >= 1) matrix.add_to(row, column, 0, entries[j]);
        }
    }
}

void MasterMatrix::mixed_load_submatrix(const char* code, const LVector& row_nodes, const LVector& column_nodes,
                                        const DMatrix& e, int r, int c, int thread) {
    Locker hold(lock, "MasterMatrix::mixed_load_submatrix", thread);
    submatrix_rows(code, row_nodes, column_nodes, e, r, c);
}

// The row letter picks the element's rows: I those in 1..I, B those of the B block, M
// both; G and K enter nothing here. The column letter is not read.
void MasterMatrix::submatrix_rows(const char* code, const LVector& row_nodes, const LVector& column_nodes,
                                  const DMatrix& e, int r, int c) {
    const char rows = letter(code, 0);
    const bool interior = rows == 'I' || rows == 'M', boundary = rows == 'B' || rows == 'M';
    if (!interior && !boundary) return;
    const double s = letter(code, 1) == '-' || letter(code, 2) == '-' ? -1.0 : 1.0;
    system_changed = true;
    for (int i = 1; i <= row_nodes.length(); ++i) {
        const int row = map(r, row_nodes[i]);
        if (row < 1 || row > n_m) continue;
        const bool in_i = row <= n_i;
        if (in_i ? !interior : !boundary) continue;
        for (int j = 1; j <= column_nodes.length(); ++j) {
            const double v = e(i, j);
            const int column = map(c, column_nodes[j]);
            if (v == 0 || column < 1) continue;
            matrix.add_to(row, column, 0, s * v);
            if (!in_i && column <= n_i) bi_coupled = true;
        }
    }
}

// ---- vectors against globals and constraints ----

void MasterMatrix::load_subvector(const char* code, const LVector& nodes, const DVector& v, int a, int b,
                                  int thread) {
    Locker hold(lock, "MasterMatrix::load_subvector", thread);
    const char rows = letter(code, 0), columns = letter(code, 1);
    const double s = sign_of(code);
    const int n = std::min(nodes.length(), v.length());
    system_changed = true;
    if (is_mesh_letter(rows)) {
        if (columns != 'G' && columns != 'K')
            parse_error(format_text("ILLEGAL LOAD_SUBVECTOR(%c,%c)\n", rows, columns).c_str());
        const bool interior = rows != 'B' || columns == 'K', boundary = rows != 'I' || columns == 'K';
        const int column = columns == 'G' ? global_row(b) : constraint_row(b);
        for (int i = 1; i <= n; ++i) {
            const int row = map(a, nodes[i]);
            if (row < 1 || v[i] == 0 || !(row <= n_i ? interior : boundary)) continue;
            matrix.add_to(row, column, 0, s * v[i]);
        }
    } else if (rows == 'G') {
        if (columns != 'M') return;
        const int row = global_row(a);
        for (int i = 1; i <= n; ++i)
            if (v[i] != 0) matrix.add_to(row, map(b, nodes[i]), 0, s * v[i]);
    } else if (rows == 'K') {
        // A constraint row also enters its transpose in the interior rows it couples to.
        const int row = n_m + n_g + a, transposed = constraint_row(a);
        for (int i = 1; i <= n; ++i) {
            const int column = map(b, nodes[i]);
            if (v[i] == 0 || column < 1) continue;
            matrix.add_to(row, column, 0, s * v[i]);
            if (column <= n_i) matrix.add_to(column, transposed, 0, s * v[i]);
        }
    }
}

// A value condition's row (row letter B) keeps to the B columns, so that it does not
// couple the B block to the I unknowns.
void MasterMatrix::load_subvector(const char* code, int node, const LVector& nodes, const DVector& v, int row_var,
                                  int column_var, int thread) {
    Locker hold(lock, "MasterMatrix::load_subvector", thread);
    if (nodes.length() != v.length()) {
        if (FILE* log = find_thread_context(thread)->job_log)
            std::fprintf(log, "Load_Subvector length mismatch %d::%d\n", nodes.length(), v.length());
    }
    if (v.length() == 0) return;
    const int row = map(row_var, node);
    if (row < 1) return;
    const bool b_columns_only = letter(code, 0) == 'B' || letter(code, 1) == 'B';
    const double s = sign_of(code);
    system_changed = true;
    for (int i = 1; i <= nodes.length(); ++i) {
        const double value = v[std::min(i, v.length())];
        const int column = map(column_var, nodes[i]);
        if (value == 0 || column < 1 || (b_columns_only && column <= n_i)) continue;
        matrix.add_to(row, column, 0, s * value);
        if (row > n_i && column <= n_i) bi_coupled = true;
    }
}

void MasterMatrix::load_element(const char* code, int node, int a, int b, int thread, double value) {
    Locker hold(lock, "MasterMatrix::load_element", thread);
    if (value == 0) return;
    const char rows = letter(code, 0), columns = letter(code, 1);
    int row = 0, column = 0;
    if (is_mesh_letter(rows))
        row = map(a, node);
    else if (rows == 'G')
        row = global_row(a);
    if (is_mesh_letter(columns))
        column = map(b, node);
    else if (columns == 'G')
        column = global_row(b);
    if (row < 1 || column < 1) return;
    system_changed = true;
    matrix.add_to(row, column, 0, sign_of(code) * value);
    if (is_mesh_letter(rows) && row > n_i && column <= n_i) bi_coupled = true;
}

// ---- ties and cleared rows ----

// The image row goes into the master's and becomes the tie d (u_image - x u_master) = 0.
// So that a symmetric system stays symmetric (and keeps its own solver), the image
// column goes into the master's too, in the interior rows that hold it, and the master
// row takes the tie's transpose with the matching diagonal: at any tied solution every
// row reads as before, and the tied matrix is positive definite where the folded one is.
double MasterMatrix::tie(int row, int image_row, double factor) {
    if (row < 1 || row > n_i || image_row < 1 || image_row > n_i) return 0;
    system_changed = true;
    tie_columns_.resize(0);
    const LDVector& image = matrix.row(image_row);
    for (int p = 1; p <= image.count(); ++p) {
        const int c = image.first(p);
        if (c != image_row && c <= n_i && image.second(p) != 0) tie_columns_.push(c);
    }
    const double d = matrix.tie_rows(row, image_row, factor);
    for (int c : tie_columns_) {
        const double v = matrix.get(c, image_row);
        if (v == 0) continue;
        matrix.add_to(c, row, 0, factor * v);
        matrix.store(c, image_row, 0, 0);
    }
    matrix.add_to(row, image_row, 0, -factor * d);
    matrix.add_to(row, row, 0, factor * factor * d);
    return d;
}

double MasterMatrix::combine_rows(int node, int image, int var, int thread, double factor) {
    Locker hold(lock, "MasterMatrix::combine_rows", thread);
    return tie(map(var, node), map(var, image), factor);
}

double MasterMatrix::combine_rows(int node, int image, int var, int image_var, int thread, double factor) {
    Locker hold(lock, "MasterMatrix::combine_rows", thread);
    return tie(map(var, node), map(image_var, image), factor);
}

void MasterMatrix::clear_row(const char* code, int node, int var, int thread, double value) {
    Locker hold(lock, "MasterMatrix::clear_row", thread);
    const char columns = letter(code, 1);
    if (columns != '*' && columns != 'M') exec_error(format_text("Illegal clear_row(%s)", code).c_str());
    const int row = map(var, node);
    if (row < 1) return;
    system_changed = true;
    matrix.set_unit_row(row, value);
}

// ---- the right-hand side ----

void MasterMatrix::add_rhs(int row, double value) {
    if (row >= 1 && row <= n_t) rhs[row] += value;
}

void MasterMatrix::load_rhs(const char* code, const LVector& nodes, const DVector& v, int var, int thread) {
    Locker hold(lock, "MasterMatrix::load_rhs", thread);
    const char rows = letter(code, 0);
    const bool interior = rows == 'I' || rows == 'M', boundary = rows == 'B' || rows == 'M';
    const double s = letter(code, 1) == '-' ? -1.0 : 1.0;
    const int n = std::min(nodes.length(), v.length());
    for (int i = 1; i <= n; ++i) {
        const int row = map(var, nodes[i]);
        if (row < 1 || row > n_m || v[i] == 0 || !(row <= n_i ? interior : boundary)) continue;
        rhs[row] += s * v[i];
    }
}

// The row of a right-hand side operation in element form: a mesh unknown, a global, a
// constraint, or with a '-' as second letter the K row numbered after the G rows.
int MasterMatrix::block_row(char rows, int var, int node) const {
    if (is_mesh_letter(rows)) return map(var, node);
    if (rows == 'G') return global_row(var);
    return n_m + n_g + var;
}

void MasterMatrix::load_rhs(const char* code, int var, int node, int thread, double value) {
    Locker hold(lock, "MasterMatrix::load_rhs", thread);
    const char rows = letter(code, 0);
    const bool minus = letter(code, 1) == '-';
    if (!is_mesh_letter(rows) && rows != 'G' && rows != 'K')
        exec_error(format_text("Illegal Load_Rhs(%s)", code).c_str());
    const int row = rows == 'K' && !minus ? constraint_row(var) : block_row(rows, var, node);
    if (value != 0) add_rhs(row, minus ? -value : value);
}

void MasterMatrix::clear_rhs(const char* code, int var, int node, int thread) {
    Locker hold(lock, "MasterMatrix::clear_rhs", thread);
    const char rows = letter(code, 0);
    if (!is_mesh_letter(rows) && rows != 'G' && rows != 'K')
        exec_error(format_text("Illegal clear_Rhs(%s)", code).c_str());
    const int row = rows == 'K' && letter(code, 1) != '-' ? constraint_row(var) : block_row(rows, var, node);
    if (row >= 1 && row <= n_t) rhs[row] = 0;
}

void MasterMatrix::combine_rhs(int node, int image, int var, int thread, double factor, double new_value) {
    combine_rhs(node, image, var, var, thread, factor, new_value);
}

void MasterMatrix::combine_rhs(int node, int image, int var, int image_var, int thread, double factor,
                               double new_value) {
    Locker hold(lock, "MasterMatrix::combine_rhs", thread);
    const int row = map(var, node), image_row = map(image_var, image);
    if (row < 1 || row > n_i || image_row < 1 || image_row > n_i) return;
    rhs[row] += factor * rhs[image_row];
    rhs[image_row] = new_value;
}
