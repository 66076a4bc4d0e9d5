// SparseMatrix: the system's sparse matrix. Every row is its own LDVector of (column,
// value) pairs in strictly increasing column order, grown in place while a matrix is
// assembled and walked many times afterwards; rows can be filled by different threads
// at once. The global systems, the FIT systems, the spline interpolation systems and the
// preconditioners are all SparseMatrix objects. Row and column numbers start at 1.
//
//     SparseMatrix a(n, n, 0);
//     a.add_to(i, j, 0, v);          // entry created when absent
//     a.multiply(y, x, pool);        // y = A x, rows split among the pool's workers
//
// Row sums of the products accumulate in 80-bit extended precision and are rounded to
// double once. The thread-pool forms give each worker one contiguous range of rows, so a
// row-partitioned result is the same bit for bit for every worker count.
//
// The incomplete factorisations behind the preconditioners of the iterative solvers live
// here too: a factor is a SparseMatrix with the factored matrix's pattern (or a widened
// one), applied by triangular solves; so do the diagonal, banded and block builders of
// the other preconditioners and the debug prints and maps.
//
// Six virtual hooks let a derived class report progress and stop long operations; they
// do nothing here. Names used elsewhere for the same operations: set_print_digits is
// set_digits, set_diagonals is fill_values, copy_to is copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/locks.h"
#include "baselib/containers/pair_vectors.h"

class BStringVector;
class DBandMatrix;
class DMatrix;
class DMatrixV;
class DTensor3;
class DVectorPool;
class LMatrix;
class LVectorV;
class ServiceThreadVector;
struct RanTable;

// The raisers shared by every SparseMatrix operation: each throws an RTException of
// category stop_exec with its message.
[[noreturn]] void throw_bad_matrix();       // "BAD MATRIX"
[[noreturn]] void throw_bad_map();          // "BAD MATRIX MAP"
[[noreturn]] void throw_bad_map_row();      // "BAD MATRIX MAP ROW"
[[noreturn]] void throw_bad_data_row();     // "BAD MATRIX DATA ROW"
[[noreturn]] void throw_size_mismatch();    // "MATRIX SIZE MISMATCH"
// "VECTOR LENGTH ERROR", after writing "VECTOR LENGTH ERROR a :: b" to the thread's log file.
[[noreturn]] void throw_length_error(int a, int b);
// The singular diagonal block message with the node row and equations first+1..first+count.
[[noreturn]] void throw_singular_block(int node_row, int first, int count);

// Where an entry is and the value it holds after an add_to or scale_entry.
struct SparseEntry {
    int position;
    double value;
};

class SparseMatrix {
public:
    // Marks the constructor that copies another matrix's shape but none of its entries.
    struct ShapeOnly {};
    static constexpr ShapeOnly shape_only{};
    static constexpr int kDefaultDigits = 10;

    // ---- the six hooks: empty here, overridden to report to a running job ----

    // Start of a phase ("Factoring", "Transpose", ...); returns a handle.
    virtual int progress_start(const char* caption, int total);
    virtual void progress_update(int handle, int done);
    // The normal end of a phase.
    virtual void progress_start_default(int handle);
    virtual void plot_convergence(double value);
    // Lets the job notice requests while a long operation runs.
    virtual void check_in();
    // True asks the operation to stop at once.
    virtual bool stop_requested();

    // ---- construction and sizing ----

    SparseMatrix();
    // max(capacity, rows) + 1 empty row records.
    SparseMatrix(int rows, int columns, int capacity);
    // rows + 1 empty row records; the tag is kept for the owner, no operation reads it.
    SparseMatrix(int rows, int columns, uint64_t tag);
    // The row and column counts and row capacity of shape, with empty rows.
    SparseMatrix(const SparseMatrix& shape, ShapeOnly);
    SparseMatrix(const SparseMatrix&) = delete;
    SparseMatrix& operator=(const SparseMatrix&) = delete;
    virtual ~SparseMatrix();

    // Sets the counts; the row array grows to max(capacity, rows) records and never
    // shrinks (capacity -1: the row count). Rows above a lowered count keep their entries.
    // Growing the array drops the cross index.
    void resize1(int rows, int columns, int capacity = -1);
    // Frees every row, the row array and the cross index; ncol and digits stay.
    void release();
    void set_digits(int n) { digits_ = n; }

    // ---- structure builders (this matrix receives, other is the source) ----

    // other's counts and capacity, every row with other's entry count (values kept where
    // the row had them, new entries zero).
    void shape_like(const SparseMatrix& other);
    // shape_like, with other's column indexes and every value 0.
    void copy_structure(const SparseMatrix& other);
    // The n x n identity.
    void set_identity(int n);
    // The transpose of a matrix whose column numbers do not exceed its row count
    // ("MATRIX SIZE MISMATCH" otherwise); other may be this matrix.
    void set_transpose(const SparseMatrix& other);
    // The transpose of any matrix: other.ncol rows of other.nrow columns; other may be
    // this matrix. Entries beyond other's column count are not carried.
    void transpose_of(const SparseMatrix& other);
    // Rows 1..n each keep only their diagonal entry (0 when there was none).
    void keep_diagonal(int n);
    // The node-block layout: graph row i lists the neighbour positions of the node at
    // position i (itself included), order[i] names that node (order empty: node i),
    // equations_per_node[n] counts node n's equations and variable_table row n lists
    // their variable numbers. Each node's rows come in a block, each row holding the
    // columns of every equation of every neighbour; row_maps[v][n] receives the row of
    // variable v at node n (maps grow as needed). extra_rows empty rows follow.
    void build_node_structure(LVector2& row_maps, NVector& node_size_out, const SparseMatrix& graph,
                              const LVector& order, const LMatrix& variable_table, const NVector& equations_per_node,
                              int extra_rows);

    // ---- single entries (a row or column below 1 is ignored by store, add_to and
    // scale_entry; a row above nrow raises "BAD MATRIX MAP ROW") ----

    // The stored value; 0 when absent or the row is outside 1..nrow.
    double get(int row, int column) const;
    // The entry's position in its row (0 when absent) and its value (0 when absent).
    int find(int row, int column, double& value) const;
    // Sets the entry, inserting it when absent; its position. The search starts at hint
    // (0: the start), which must not lie past the sought column.
    int store(int row, int column, int hint, double value);
    // Adds to the entry, inserting it with the value when absent.
    SparseEntry add_to(int row, int column, int hint, double value);
    // Multiplies an existing entry; an absent one stays absent and gives (0, factor).
    SparseEntry scale_entry(int row, int column, int hint, double factor);

    // ---- row edits ----

    // The row becomes the one entry (row, value).
    void set_unit_row(int row, double value);
    // Column index leaves every row, then row index becomes (index, value).
    void set_unit_row_column(int index, double value);
    // Every value becomes x and every row is cut before its first column above ncol.
    void fill_values(double x);
    // Every row 1..nrow loses its entries; storage stays.
    void empty_rows();
    // Sign flips (0 becomes -0).
    void negate_row(int row);
    void negate();
    // Rows 1..n: the entries with column <= n go into the diagonal (their sum, or the sum
    // of their magnitudes) and the others of them become 0; without a diagonal all are 0.
    void lump_rows(int n, bool absolute);
    // Ties row source to row target for u(source) = x u(target): source's off-diagonal
    // entries times x go into target and become 0, its diagonal d goes into target's
    // diagonal, and source gets -x d in column target. Returns d.
    double tie_rows(int target, int source, double x);

    // ---- columns and the diagonal ----

    // v[i] = the diagonal entry of row i (v sized to nrow).
    void diagonal(DVector& v) const;
    // v[i] = entry (i, column); true when one of them is not 0.
    bool get_column(DVector& v, int column) const;
    // Entry (i, column) = v[i] where v[i] is not 0 or the entry exists.
    void set_column(const DVector& v, int column);
    // Completes a matrix holding its lower triangle: each (i, c) with c < i is copied to
    // (c, i).
    void mirror_lower();

    // ---- element blocks ----

    // Under the matrix's lock: block(i, j) is added to (row_map[indices[i]],
    // column_map[indices[j]]) for i, j in 1..length(indices), zeros included, so every
    // entry of the block exists afterwards.
    void load_submatrix(const LVector& indices, const DMatrix& block, const LVector& row_map,
                        const LVector& column_map);
    // Under the matrix's lock: block(i, j) is added to (rows[i], columns[j]) where it is
    // not 0.
    void load_submatrix(const LVector& rows, const LVector& columns, const DMatrix& block);
    // Adds values[i] to the existing entry (row, columns[i]); a missing entry raises
    // "MISSING ELEMENT in Load_Mapped_Row" after a dump to the thread's log file.
    void Load_Mapped_Row(int row, const LVector& columns, const DVector& values);
    // block(j, i) is added to the existing entry (indices[j], indices[i]); indices numbers
    // the rows and the columns alike. A missing entry raises "MISSING ELEMENT in
    // Load_Mapped_Block" after the same dump.
    void Load_Mapped_Block(const LVector& indices, const DMatrix& block);
    // Each entry (i, c) of element goes to (maps[block_row][i], maps[block_column][c]),
    // stored or added.
    void store_node_block(const LVector2& maps, int block_row, int block_column, const SparseMatrix& element);
    void add_node_block(const LVector2& maps, int block_row, int block_column, const SparseMatrix& element);

    // ---- compressed rows (all numbers 1-based) ----

    // The nonzero values and their columns row after row; starts[r] is the number of the
    // first value of row r and starts[nrow + 1] one past the last.
    void to_compressed_rows(DVector& values, LVector& columns, LVector& starts) const;
    // The matrix of length(starts) - 1 rows held in the lists; earlier rows are emptied.
    void from_compressed_rows(const DVector& values, const LVector& columns, const LVector& starts);

    // ---- copies and sums (range: start <= 0 is row 1; end <= 0 the whole matrix, with
    // the size checks and sizing; an explicit range is merged without a check) ----

    void copy_rows(const SparseMatrix& other, int start, int end);
    void copy_rows_scaled(const SparseMatrix& other, int start, int end, double w);
    // this += other, this += w other, this -= other, this = other - this.
    void add(const SparseMatrix& other, int start, int end);
    void addw(const SparseMatrix& other, int start, int end, double w);
    void sub(const SparseMatrix& other, int start, int end);
    void rsub(const SparseMatrix& other, int start, int end);

    // ---- matrix-vector products (y resized where the operation sizes it: its values
    // kept, new elements 0; x checked with throw_length_error(length of x, expected)) ----

    void multiply(DVector& y, const DVector& x) const;                                      // y = A x
    void multiply_range(DVector& y, const DVector& x, int start, int end) const;             // rows start..end
    void multiply_offdiag(DVector& y, const DVector& x, int start, int end) const;           // without (i, i)
    void multiply_scaled(DVector& y, const DVector& x, int start, int end, double w) const;  // y = w A x
    void multiply_add(DVector& y, const DVector& x) const;                                   // y += A x
    void multiply_add_scaled(DVector& y, const DVector& x, double w) const;                  // y += w A x
    void multiply_sub(DVector& y, const DVector& x) const;                                   // y -= A x
    void multiply_transpose(DVector& y, const DVector& x) const;                             // y = A^T x
    // y = 0, then the terms of rows start..end of A^T x.
    void multiply_transpose_range(DVector& y, const DVector& x, int start, int end) const;
    void multiply_transpose_scaled(DVector& y, const DVector& x, int start, int end, double w) const;
    void multiply_transpose_add(DVector& y, const DVector& x) const;                         // y += A^T x
    void multiply_transpose_add_scaled(DVector& y, const DVector& x, double w) const;        // y += w A^T x
    void multiply_transpose_sub(DVector& y, const DVector& x) const;                         // y -= A^T x

    // ||A x|| / ||b||; b, x and the row count must agree.
    double check_mv(const DVector& b, const DVector& x) const;
    // ||A^T x|| / ||b||.
    double check_mvt(const DVector& b, const DVector& x) const;

    // y[i] = row i times the sparse x over the columns up to nrow; y holds nrow elements.
    void multiply_sparse(DVector& y, const LDVector& x) const;
    // out = the pairs (i, row i times x) whose value exceeds threshold in magnitude.
    void multiply_sparse_drop(LDVector& out, const LDVector& x, double threshold) const;
    void multiply_sparse_drop(LDVector& out, const LDVector& x, double threshold, ServiceThreadVector* pool) const;

    // ---- matrix-matrix products (this matrix is the result; either operand may be it) ----

    // Rows start..end of A B, nonzero results only; the other rows are empty.
    void multiply_matrix_range(const SparseMatrix& a, const SparseMatrix& b, int start, int end);
    void multiply_matrix(const SparseMatrix& a, const SparseMatrix& b);
    // The pattern of A B^T (entries 0), then with the values.
    void product_abt_structure(const SparseMatrix& a, const SparseMatrix& b);
    void product_abt(const SparseMatrix& a, const SparseMatrix& b);
    // The pattern of A A^T, each entry given A's value there when with_values; then with
    // the values of the product.
    void product_aat_structure(const SparseMatrix& a, bool with_values);
    void product_aat(const SparseMatrix& a);

    // ---- norms ----

    // The largest row sum of magnitudes.
    double norm_inf() const;
    // Selector 0: the largest magnitude in the column range (first <= 0: 1, last <= 0:
    // nrow); any other selector raises "BAD NORM SELECTOR".
    double row_norm(int row, int selector, int first_column, int last_column) const;
    // The same down a column, through the cross index (built when not ready).
    double column_norm(int column, int selector, int first_row, int last_row);
    // Sum of the squares of the row's values with column < limit (0: ncol + 1).
    double row_sum_squares(int row, int limit) const;

    // ---- thread-pool forms (null pool or one worker: the serial form) ----

    void copy(const SparseMatrix& other, ServiceThreadVector* pool);                   // copythread
    void copy_scaled(const SparseMatrix& other, double w, ServiceThreadVector* pool);  // copywthread
    void add(const SparseMatrix& other, ServiceThreadVector* pool);                    // addthread
    void addw(const SparseMatrix& other, double w, ServiceThreadVector* pool);         // addwthread
    // y = A x (mvthread). On an error x and y are printed to the thread's log file under
    // "S" and "D" and the error is raised again.
    void multiply(DVector& y, const DVector& x, ServiceThreadVector* pool) const;
    // y = A^T x (mtvthread): each worker after the first sums its rows' terms into a work
    // vector of its own from vectors, which are then added into y.
    void multiply_transpose(DVector& y, const DVector& x, DVectorPool& vectors, ServiceThreadVector* pool) const;
    // The whole-matrix row and column scalings (rowscalethread, columnscalethread).
    void scale_rows(const DVector& v, ServiceThreadVector* pool);
    void scale_columns(const DVector& v, ServiceThreadVector* pool);
    // this = A B (mmthread).
    void multiply_matrix(const SparseMatrix& a, const SparseMatrix& b, ServiceThreadVector* pool);

    // ---- scaling (v indexed by row or column number) ----

    // start <= 0: every nonzero of row i times v[i], counting scaled_entries and
    // scaled_zeros. start >= 1: rows start..end (end <= 0: nrow), columns in
    // first_column..last_column (<= 0: 1 and nrow), no counts.
    void row_scale_range(const DVector& v, int start, int end, int first_column, int last_column);
    // row_scale_range by 1 / v (1e300 where v is 0).
    void row_scale(const DVector& v, int start, int end, int first_column, int last_column);
    void scale_row_entries(int row, int first_column, int last_column, double x);
    void divide_row_entries(int row, int first_column, int last_column, double x);
    // first_row <= 0: every entry (i, c) times v[c]. first_row >= 1: columns start..end
    // (<= 0: 1 and nrow) through the cross index, rows first_row..last_row (<= 0: nrow).
    void column_scale_range(const DVector& v, int first_row, int last_row, int start, int end);
    void column_scale(const DVector& v, int first_row, int last_row, int start, int end);
    // One column's entries in the row range times x (or 1 / x); returns the factor used.
    double scale_column_entries(int column, int first_row, int last_row, double x);
    double divide_column_entries(int column, int first_row, int last_row, double x);

    // ---- cross index ----

    // (Re)builds, for every column, the (row, position) list of its entries in row order.
    // It is not kept up to date: call again after the structure changes.
    void cross_index();

    // ---- symmetry ----

    // 1 when every entry of the block up to row and column first + count - 1 (count 0:
    // all), less its part before first, matches its mirror, or is small when the mirror
    // is absent, within tolerance times its row's Euclidean norm; else 0. Given a pool of
    // two workers or more, a block of 20000 rows or more is checked by pieces of rows on
    // the pool's threads and the caller, with the same answer.
    int check_symmetry(int first, int count, double tolerance, ServiceThreadVector* pool = nullptr);
    // (i, c) and (c, i) both their mean, for the entries with c <= i.
    void symmetrize();
    // This keeps the symmetric part and other receives the antisymmetric part.
    void split_symmetric(SparseMatrix& other);

    // ---- dense conversion (D is resized when its shape differs, then zeroed; each
    // returns the largest magnitude it copied) ----

    // parts: 0 all entries, else a bit set of 4 below the diagonal, 2 the diagonal and 1
    // above it. D is square, of the row count or of the largest column when that is
    // more, so that every entry has its place.
    // to_dense: entry (i, c) goes to D(c, i), so D read column by column is the matrix.
    double to_dense(DMatrix& d, int parts) const;
    // Entry (i, c) goes to D(i, c).
    double to_dense_rows(DMatrix& d, int parts) const;
    // D (nrows x ncols) = the block from (first_row, first_column).
    double dense_block(DMatrix& d, int first_row, int first_column, int nrows, int ncols) const;
    // R = A D, R shaped like D; rows of A beyond D's rows stay 0, and so do the terms of
    // columns beyond them. R may be D.
    DMatrix& multiply_dense(DMatrix& r, const DMatrix& d) const;

    // ---- eigenvalue estimate ----

    // The dominant eigenvalue of A by power iteration (with normal_equations the
    // dominant singular value of A, from A^T A, signed by A's quadratic form when A is
    // square), from the start vector amplitude u + offset (u uniform from random) or
    // (offset, -offset, ...) when amplitude is 0; 0 when the iterate vanishes. The work
    // vectors come from vectors. eigenvector, when given, receives the last iterate with
    // Euclidean norm 1. An error during the iteration is logged ("CAUGHT EXCEPTION IN
    // BIG_EIGEN. RETURN R1=...") and the estimate reached so far (0 before the first
    // pass ends) is returned.
    double big_eigen(DVectorPool& vectors, RanTable& random, bool normal_equations, DVector* eigenvector,
                     double amplitude, double offset, double tolerance) const;

    // ---- blocks and filtering ----

    // Moves the block's entries into dest (nrows x ncols, emptied first) and out of this.
    void extract_block(SparseMatrix& dest, int first_row, int first_column, int nrows, int ncols);
    // The same, leaving this matrix unchanged.
    void extract_block_copy(SparseMatrix& dest, int first_row, int first_column, int nrows, int ncols) const;
    // Removes every entry with |value| <= x.
    void drop_small(double x);
    // Removes, row by row, the entries whose weighted value |value weights[class]| is at
    // most x times the row's weighted norm; var_map[column] gives the class, and classes
    // above the weights' length (or columns beyond var_map) are always kept.
    void drop_relative(const NVector& var_map, const DVector& weights, double x);
    // This becomes other less its entries with |value| <= x.
    void copy_large(const SparseMatrix& other, double x);
    // (lower, upper) bandwidths packed lower in the low 32 bits, upper in the high ones.
    int64_t bandwidths() const;

    // ---- incomplete factorisations and triangular solves (the factor is this matrix) ----
    //
    // An incomplete Cholesky factor F of A holds L below the diagonal, 1/L(i, i) on it
    // and the mirror L(c, i) above it, so that row i also holds column i of L. An
    // incomplete LU factor (Crout) holds U on and above the diagonal and L below it (unit
    // diagonal not stored); its pivots U(c, c) also go to a separate vector. Every row a
    // solve uses must hold its diagonal entry.

    // Sum of F(row, c) F(row2, c) over the columns c < limit present in both rows. Row
    // `row` must hold column limit: otherwise "NO ROWDOT ELEMENT, LISTI=%d, COL=%d,
    // LIM=%d\n" goes to the thread's log file and "NO ROWDOT ELEMENT" is raised.
    long double rowdot(int row, int row2, int limit) const;
    // Incomplete Cholesky of A (1% added to every pivot) into this matrix. A negative
    // pivot is taken by its magnitude in the rows above limit (limit 0: none). False for
    // an empty row, a row without its diagonal, a zero, NaN or refused negative pivot, or
    // a stop requested while the mirror entries are filled in; the factor is then partial.
    bool ic_factor(const SparseMatrix& a, int limit);
    // The same with the factor overwriting this matrix's own values.
    bool ic_factor_in_place(int limit);
    // With an incomplete Cholesky factor: y = L^-1 b (y may be b), x = L^-T y (x may be
    // y), and both: x = (L L^T)^-1 b ("VECTOR LENGTH ERROR" unless b has nrow elements).
    void forward_solve(DVector& y, const DVector& b) const;
    void backward_solve(DVector& x, const DVector& y) const;
    void ic_solve(DVector& x, const DVector& b) const;
    // Incomplete LU (Crout, by columns) of A into this matrix, the pivots into d. The
    // values a column computes at positions outside the pattern feed the rows after it
    // in that column but are not stored. False, after the progress display is closed,
    // at the first pivot that is zero or not finite: the factor is then partial.
    bool ilu_factor(const SparseMatrix& a, DVector& d);
    bool ilu_factor_in_place(DVector& d);
    // x = (L U)^-1 b and x = (L U)^-T b with the factor and its pivots.
    void ilu_solve(DVector& x, const DVector& d, const DVector& b);
    void ilu_solve_transpose(DVector& x, const DVector& d, const DVector& b);
    // A's pattern widened by profile fill into this matrix (fill entries 0): row i also
    // gets every column n >= its first column that a row k between its first column and
    // i holds within k's own span in A. A may be this matrix.
    void fill_in(const SparseMatrix& a);
    // A's pattern widened by level of fill: entries of A are level 0, and a row's level
    // at column j is lowered to max(level(k, j), level(i, k)) + 1 through the rows k from
    // its first column to i - 1 that reach j. Row i keeps, between its first column and
    // the running last column of rows 1..i, the columns of level <= max_level.
    void fill_in_levels(const SparseMatrix& a, int max_level);
    // diag_pos[j] = the position of row j's diagonal; rt_uncle "No Diagonal Element" for
    // a row without one.
    void diagonal_positions();
    // The symmetric Gauss-Seidel preconditioner M = (D + L) D^-1 (D + U) of this matrix:
    // x = M^-1 b and x = M^-T b.
    void sgs_solve(DVector& x, const DVector& b);
    void sgs_solve_transpose(DVector& x, const DVector& b);
    // The block form with one block size m: slice k of inverse_blocks (m x m) is the
    // inverse of the k-th diagonal block. The transposed form is not available
    // (rt_uncle "bsgs_solvet not implemented").
    void bsgs_solve(DVector& x, const DTensor3& inverse_blocks, const DVector& b);
    void bsgs_solvet(DVector& x, const DTensor3& inverse_blocks, const DVector& b);

    // ---- preconditioner builders (this matrix is A) ----
    //
    // Block sizes list the equation count of each node block in row order: block k
    // covers the rows and columns after those of the blocks before it; blocks of size 0
    // are skipped. Sizes adding up to more than nrow end the job with "Size Mismatch".

    // d[i] = 1 / A(i, i), or 1 / (the row's root mean square) when the diagonal is not
    // above 1e-9 of it; with symmetric the square root of the magnitude. An empty row
    // gives 1. False at the first row whose stored values are all 0.
    bool diag_precon(DVector& d, bool symmetric) const;
    // v[c] = the sum of the squares of column c, for every column up to the larger of
    // nrow and the last column used; returns the sum of all squares.
    double column_sum_squares(DVector& v) const;
    // v[c] = 1 / ||column c|| (1 for an empty column); with symmetric its square root.
    void column_norm_scale(DVector& v, bool symmetric) const;
    // B = the band |i - c| <= bandwidth / 2 of this matrix; entries outside are dropped.
    void band_copy(DBandMatrix& b, int bandwidth);
    // P = the inverse of every diagonal block (with symmetric the inverse square root
    // from the block's eigenpairs), one block size for all ("Size Mismatch" unless it
    // divides nrow), or the sizes listed. False, with P holding the blocks done, at the
    // first block that cannot be inverted. The block numbered special_block (0: none) is
    // first replaced by its Schur complement E^T (P E), E being rows 1..b of A in the
    // block's columns and P the blocks already inverted.
    bool diag_bip(SparseMatrix& p, int block_size, bool symmetric, int special_block) const;
    bool diag_bip(SparseMatrix& p, const NVector& block_sizes, bool symmetric, int special_block);
    // Every diagonal block LU-factored by LAPACK into blocks, its pivots into pivots; a
    // block that cannot be factored becomes the identity with pivots 1..m.
    void diag_bipLU(DMatrixV& blocks, LVectorV& pivots, const NVector& block_sizes);
    // P = the diagonal blocks of this matrix, each row holding exactly its block's m
    // columns (zeros included); rows outside the blocks are empty.
    void extract_block_diagonal(SparseMatrix& p, const NVector& block_sizes) const;

    // ---- prints and maps (debug output; nothing but the title for a matrix without
    // rows). counter counts the rows of one print shown as a single "." ----

    void print_row_range(FILE* file, int row, int first_column, int ncols, int* counter) const;
    void print_block(FILE* file, int first_row, int first_column, int nrows, int ncols, const char* title) const;
    void print_row(FILE* file, int row, int* counter) const;
    void print(FILE* file, const char* title) const;
    // Every pair of block maps (i, j) as a matrix of its own under "%s[%d][%d]".
    void print_blocks(FILE* file, const LVector2& maps, const char* title) const;
    // The named twins: var_of gives the variable of each row's equation, node_of its node
    // (none above its length), names the variable names; stored zeros are not shown.
    void print_mapped_row_range(FILE* file, int row, int first_column, int ncols, const NVector& var_of,
                                const LVector& node_of, const BStringVector& names, int* counter) const;
    void print_mapped_block(FILE* file, int first_row, int first_column, int nrows, int ncols, const NVector& var_of,
                            const LVector& node_of, const BStringVector& names, const char* title) const;
    void print_mapped_row(FILE* file, int row, const NVector& var_of, const LVector& node_of,
                          const BStringVector& names, int* counter) const;
    void print_mapped(FILE* file, const NVector& var_of, const LVector& node_of, const BStringVector& names,
                      const char* title) const;
    // A dense table of the columns first_column..last_column.
    void print_dense(FILE* file, int first_column, int last_column, const char* title) const;
    // Each row's column numbers.
    void print_pattern_rows(FILE* file, const char* title) const;
    // The pattern as lines of characters, each standing for a square of elements.
    void print_pattern_map(FILE* file, const char* title) const;
    // The entry count of every block pair, as one character of the map table each.
    void print_block_map(FILE* file, const char* title, const NVector& block_sizes) const;
    // Each row's entries against their distance from the diagonal.
    void print_band_map(FILE* file, const char* title) const;
    // "N2" (nrow ncol) and "Fill" (the entry count).
    void print_fill(FILE* file, const char* title) const;

    // ---- fields ----

    int digits() const { return digits_; }
    int nrow() const { return nrow_; }
    int ncol() const { return ncol_; }
    int row_capacity() const { return row_capacity_; }
    // Row i, 0..row_capacity. The writable row counts as a writing access (stamp).
    LDVector& row(int i) {
        mark_changed();
        return rows_[i];
    }
    const LDVector& row(int i) const { return rows_[i]; }
    bool has_rows() const { return rows_ != nullptr; }
    // The cross-index list of column j (1..cross_capacity); pairs (row, position).
    const LLVector& cross(int j) const { return cross_[j]; }
    int cross_capacity() const { return cross_capacity_; }
    bool cross_ready() const { return cross_ready_; }
    uint64_t tag() const { return tag_; }
    int scaled_entries() const { return scaled_entries_; }
    int scaled_zeros() const { return scaled_zeros_; }
    BMutex& lock() { return lock_; }
    DVector& work() { return work_; }
    NVector& cursor() { return cursor_; }
    NVector& diag_pos() { return diag_pos_; }

    // ---- the modification stamp ----

    // A number for the matrix's present values and pattern, by which the solvers keep
    // what they built from it (a factor, a compressed copy, a symmetry test) and reuse
    // it while the number stays. Every writing access marks the matrix: each operation
    // that may change a value, an entry or the row and column counts, and every call of
    // the writable row(); the first stamp() after a mark draws a number no matrix of
    // the process has had, so neither a later state nor another matrix at the same
    // address can pass for this one. The scratch fields (work, cursor, diag_pos) and the
    // cross index are not values. Read it while no thread writes the matrix.
    uint64_t stamp() const;

private:
    // Whether rows from..to of the block check_symmetry tests match their mirrors.
    bool rows_symmetric(int from, int to, int first, int last, double tolerance) const;
    // Marks the matrix as written. A test before the store keeps the flag's cache line
    // shared while the threads of an assembly add to their rows at once.
    void mark_changed() const {
        if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_relaxed);
    }
    void allocate_rows(int capacity);
    void free_rows();
    void free_cross();
    // Takes other's rows and counts; other is left empty. Drops this cross index.
    void take_rows(SparseMatrix& other);
    // The clamped 1-based row range of a ranged operation.
    int first_row_of(int start) const { return start <= 0 ? 1 : start; }
    // This matrix becomes other's transpose with `rows` rows; entries of other beyond
    // column `rows` are not carried.
    void transpose_of_rows(const SparseMatrix& other, int rows);
    template <class Combine>
    void merge_rows(const SparseMatrix& other, int start, int end, const char* mismatch_line, Combine combine);
    template <class Store>
    void multiply_rows(DVector& y, const DVector& x, int start, int end, Store store) const;
    template <class Factor>
    void transpose_rows(DVector& y, const DVector& x, int start, int end, Factor factor) const;
    // The sizing of y and the length check of x of the whole-matrix products.
    void sized_product(DVector& y, const DVector& x) const;
    void sized_transpose(DVector& y, const DVector& x) const;
    void build_abt(const SparseMatrix& a, const SparseMatrix& b, bool with_values, bool sums);
    void node_block(const LVector2& maps, int block_row, int block_column, const SparseMatrix& element, bool add);
    void scale_column_walk(int column, int first_row, int last_row, double x);
    // The largest column number in use; a whole-matrix column scaling reads v there.
    int max_column() const;
    void check_column_vector(const DVector& v) const;
    // The copies of to_dense (transposed) and to_dense_rows.
    double dense_copy(DMatrix& d, int parts, bool transposed) const;
    // y = A x, or y = A^T (A x) through between, for big_eigen.
    void eigen_product(DVector& y, const DVector& x, DVector* between) const;
    // The factorisations on the values of a (which may be this matrix).
    bool ic_sweep(const SparseMatrix& a, int limit);
    bool ic_mirror();
    bool ilu_sweep(const SparseMatrix& a, DVector& d);
    // The length check and sizing of the triangular solves.
    void check_solve(DVector& x, const DVector& b) const;
    void refresh_diagonal_positions();
    bool diag_bip_block(SparseMatrix& p, int base, int m, bool symmetric, bool special, DMatrix& dm) const;
    void check_block_sizes(const NVector& block_sizes) const;

    BMutex lock_;
    int digits_ = kDefaultDigits;
    int nrow_ = 0;
    int ncol_ = 0;
    int row_capacity_ = 0;
    std::unique_ptr<LDVector[]> rows_;      // row_capacity_ + 1 records
    std::unique_ptr<LLVector[]> cross_;     // cross_capacity_ + 1 lists
    int cross_capacity_ = 0;
    uint64_t tag_ = 0;
    bool cross_ready_ = false;
    int scaled_entries_ = 0;
    int scaled_zeros_ = 0;
    DVector work_;
    NVector cursor_;
    NVector diag_pos_;
    std::vector<long double> sums_;   // extended column sums of the transposed solves
    mutable std::atomic<bool> changed_{true};   // written since the last stamp()
    mutable uint64_t stamp_ = 0;
};
