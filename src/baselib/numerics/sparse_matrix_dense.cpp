// SparseMatrix: the operations that meet dense matrices and work pools: the element
// block loads of assembly, the conversions to DMatrix form, the product with a dense
// matrix, and the power-iteration estimate of the dominant eigenvalue.
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/work_pools.h"

namespace {

// The iteration count of big_eigen: a first pass and up to 100 refinements.
constexpr int kEigenPasses = 101;

// The selector bits of the dense copies.
constexpr int kAbove = 1;
constexpr int kDiagonal = 2;
constexpr int kBelow = 4;

// A parts of 0 selects everything; otherwise the bits add up, so 6 means the diagonal and what
// lies below it. Row 3, column 1 maps to kBelow and passes with 6 but not with 1.
bool part_selected(int parts, int row, int column) {
    if (parts == 0) return true;
    int bit = column < row ? kBelow : column == row ? kDiagonal : kAbove;
    return (parts & bit) != 0;
}

// D of rows x columns, every element 0.
void zeroed_shape(DMatrix& d, int rows, int columns) {
    // A matrix that already has the shape skips Resize, so the fill is what clears its old
    // elements.
    if (d.rows() != rows || d.columns() != columns) d.Resize(rows, columns, 0);
    d.fill(0);
}

// The entry of map at k, which must lie in 1..length(map).
int mapped(const LVector& map, int k, const char* what) {
    if (k < 1 || k > map.length()) index_error(k, map.length(), "SparseMatrix::load_submatrix", what);
    return map[k];
}

void check_block(const DMatrix& block, int rows, int columns) {
    if (block.rows() < rows) throw_length_error(block.rows(), rows);
    if (block.columns() < columns) throw_length_error(block.columns(), columns);
}

// Work vectors of a DVectorPool, given back on every way out.
class PooledVectors {
public:
    explicit PooledVectors(DVectorPool& pool) : pool_(pool) {}
    ~PooledVectors() {
        for (DVector* v : taken_) pool_.return_work(v);
    }
    PooledVectors(const PooledVectors&) = delete;
    PooledVectors& operator=(const PooledVectors&) = delete;
    DVector& take(int length) {
        // The slot is made before the vector is fetched: if push_back threw after get_work, the
        // vector would be in no list and would not be given back.
        taken_.push_back(nullptr);
        taken_.back() = pool_.get_work(length, length);
        return *taken_.back();
    }

private:
    DVectorPool& pool_;
    std::vector<DVector*> taken_;
};

long double dot_extended(const DVector& a, const DVector& b) {
    int n = std::min(a.length(), b.length());
    long double sum = 0;
    for (int i = 1; i <= n; ++i) sum += static_cast<long double>(a[i]) * b[i];
    return sum;
}

}  // namespace

// ---- element blocks ----

void SparseMatrix::load_submatrix(const LVector& indices, const DMatrix& block, const LVector& row_map,
                                  const LVector& column_map) {
    mark_changed();
    TRACE("SparseMatrix::load_submatrix");
    Locker hold(lock_, trace_name_, current_thread_index(-1));
    const int n = indices.length();
    check_block(block, n, n);
    // Block element (i, j) is added at (row_map[indices[i]], column_map[indices[j]]). With indices
    // {4,7}, row_map[4] = 10 and column_map[7] = 12, element (1,2) goes to (10,12). Zeros are
    // passed on too, unlike in the overload below.
    for (int i = 1; i <= n; ++i) {
        const int row = mapped(row_map, indices[i], "row_map");
        for (int j = 1; j <= n; ++j) add_to(row, mapped(column_map, indices[j], "column_map"), 0, block(i, j));
    }
}

void SparseMatrix::load_submatrix(const LVector& rows, const LVector& columns, const DMatrix& block) {
    mark_changed();
    TRACE("SparseMatrix::load_submatrix");
    Locker hold(lock_, trace_name_, current_thread_index(-1));
    // rows and columns name the matrix positions directly here; the block may be larger than they
    // need, and the surplus is ignored.
    check_block(block, rows.length(), columns.length());
    for (int i = 1; i <= rows.length(); ++i)
        for (int j = 1; j <= columns.length(); ++j)
            if (block(i, j) != 0) add_to(rows[i], columns[j], 0, block(i, j));
}

void SparseMatrix::Load_Mapped_Block(const LVector& indices, const DMatrix& block) {
    mark_changed();
    const char* message = "MISSING ELEMENT in Load_Mapped_Block";
    const int n = block.rows();
    const int m = block.columns();
    if (indices.length() < std::max(n, m)) throw_length_error(indices.length(), std::max(n, m));
    for (int j = 1; j <= n; ++j) {
        const int row = indices[j];
        if (row > nrow_) throw_bad_map_row();
        if (row < 1) {
            // A row without a place in the matrix is reported once, not per column, and a block
            // without columns has nothing to report.
            if (m > 0) sparse::report_missing(LDVector(), 0, message);
            continue;
        }
        LDVector& r = rows_[row];
        for (int i = 1; i <= m; ++i) sparse::add_existing(r, indices[i], block(j, i), message);
    }
}

// ---- dense conversion ----

double SparseMatrix::to_dense(DMatrix& d, int parts) const { return dense_copy(d, parts, true); }

double SparseMatrix::to_dense_rows(DMatrix& d, int parts) const { return dense_copy(d, parts, false); }

// The square d must hold the highest column as well as the rows: 2 rows with an entry in column 5
// give 5 x 5. parts is tested on this matrix's row and column, so in the transposed form an entry
// above the diagonal, (1,3), is written to d(3,1). The returned maximum covers the selected
// entries alone.
double SparseMatrix::dense_copy(DMatrix& d, int parts, bool transposed) const {
    const int n = std::max(nrow_, max_column());
    zeroed_shape(d, n, n);
    double largest = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            const int c = r.first(p);
            if (!part_selected(parts, i, c)) continue;
            const double v = r.second(p);
            (transposed ? d(c, i) : d(i, c)) = v;
            largest = std::max(largest, std::fabs(v));
        }
    }
    return largest;
}

double SparseMatrix::dense_block(DMatrix& d, int first_row, int first_column, int nrows, int ncols) const {
    nrows = std::max(nrows, 0);
    ncols = std::max(ncols, 0);
    zeroed_shape(d, nrows, ncols);
    double largest = 0;
    // Rows of the block that fall outside the matrix stay 0. With first_row 3 and first_column 5,
    // entry (4,7) lands at d(2,3).
    for (int k = 1; k <= nrows; ++k) {
        const int i = first_row + k - 1;
        if (i < 1 || i > nrow_) continue;
        const LDVector& r = rows_[i];
        for (int p = sparse::position_from(r, first_column); p <= r.count(); ++p) {
            const int column = r.first(p) - first_column + 1;
            if (column > ncols) break;
            d(k, column) = r.second(p);
            largest = std::max(largest, std::fabs(r.second(p)));
        }
    }
    return largest;
}

// Each row of R is summed in an extended row of its own, walking the row of A once and
// D's rows contiguously.
DMatrix& SparseMatrix::multiply_dense(DMatrix& r, const DMatrix& d) const {
    // Clearing r for the result would wipe out d when both are the same object, so the product is
    // built apart and moved in.
    if (&r == &d) {
        DMatrix product;
        multiply_dense(product, d);
        r.Move(product);
        return r;
    }
    // The result takes D's shape, not this matrix's row count. With 3 rows here and a 5 x 2 D,
    // rows 4 and 5 of the result stay 0; with a D of 2 rows, row 3 is not computed.
    const int rows = d.rows();
    const int columns = d.columns();
    zeroed_shape(r, rows, columns);
    std::vector<long double> sums(static_cast<size_t>(std::max(columns, 0)) + 1);
    const int last = std::min(nrow_, rows);
    for (int i = 1; i <= last; ++i) {
        const LDVector& a = rows_[i];
        const int n = sparse::entries_upto(a, rows);
        std::fill(sums.begin(), sums.end(), 0.0L);
        for (int p = 1; p <= n; ++p) {
            const long double v = a.second(p);
            if (v == 0) continue;
            const double* dc = d.row(a.first(p));
            // sums counts columns from 1 and leaves element 0 unused, while the row pointers of a
            // DMatrix count from 0.
            for (int j = 1; j <= columns; ++j) sums[j] += v * dc[j - 1];
        }
        double* out = r.row(i);
        for (int j = 1; j <= columns; ++j) out[j - 1] = static_cast<double>(sums[j]);
    }
    return r;
}

// ---- eigenvalue estimate ----

void SparseMatrix::eigen_product(DVector& y, const DVector& x, DVector* between) const {
    // Gives A x, or A^T (A x) when between is set. between keeps A x afterwards, and big_eigen
    // reads it to find the sign.
    if (!between) return multiply(y, x);
    multiply(*between, x);
    multiply_transpose(y, *between);
}

// The iterate p is A's operand: of ncol elements (A^T A is ncol x ncol), and A x lands in
// r (nrow elements) on the way with normal equations.
double SparseMatrix::big_eigen(DVectorPool& vectors, RanTable& random, bool normal_equations, DVector* eigenvector,
                               double amplitude, double offset, double tolerance) const {
    TRACE("SparseMatrix::big_eigen");
    PooledVectors work(vectors);
    double estimate = 0;
    try {
        const int n = normal_equations ? ncol_ : nrow_;
        DVector& p = work.take(n);
        DVector& q = work.take(n);
        DVector* r = normal_equations ? &work.take(nrow_) : nullptr;
        // With amplitude 0 the start vector is offset, -offset, offset and so on, and random is
        // not drawn from.
        for (int i = 1; i <= n; ++i)
            p[i] = amplitude != 0 ? amplitude * random.ranf() + offset : (i % 2 == 1 ? offset : -offset);

        double g = 1;
        for (int pass = 1; pass <= kEigenPasses; ++pass) {
            const long double h = dot_extended(p, p);
            // A zero iterate, from a zero start or a product that vanished, has no direction to
            // follow and would divide by zero below.
            if (h == 0) {
                if (eigenvector) sparse::size_vector(*eigenvector, n), eigenvector->fill(0);
                return 0;
            }
            eigen_product(q, p, r);
            const double d = static_cast<double>(dot_extended(p, q) / h);
            const double root = static_cast<double>(std::sqrt(h));
            // Dividing by the length of the old p keeps the iterate's size from compounding over
            // the passes. For A = 2I and p = (3,4), q is (6,8), h is 25, d is 50 / 25 = 2 and the
            // new p is (1.2,1.6).
            for (int i = 1; i <= n; ++i) p[i] = q[i] / root;
            if (!normal_equations) {
                estimate = d;
            } else {
                estimate = std::sqrt(std::max(d, 0.0));   // A^T A is semi-definite
                // The root has lost the sign. With r = A p and q = A^T r, the product q.r equals
                // r.(A r), whose sign is used; it needs q and r of equal length, hence the square
                // test.
                if (nrow_ == ncol_ && dot_extended(q, *r) < 0) estimate = -estimate;
            }
            // The change is measured on d, before the root is taken, and relative to d itself. g
            // starts at 1, so the first pass ends the loop if d is already that close to 1.
            if (std::fabs(d - g) <= std::fabs(d) * tolerance) break;
            g = d;
        }
        if (eigenvector) {
            const double norm = static_cast<double>(std::sqrt(dot_extended(p, p)));
            sparse::size_vector(*eigenvector, n);
            for (int i = 1; i <= n; ++i) (*eigenvector)[i] = norm > 0 ? p[i] / norm : 0.0;
        }
    } catch (const std::exception&) {
        // The exception stops here: the caller gets the estimate of the last pass that set one, or
        // 0 if none did.
        if (FILE* log = sparse::thread_log()) {
            std::fprintf(log, "CAUGHT EXCEPTION IN BIG_EIGEN. RETURN R1=%g\n", estimate);
            std::fflush(log);
        }
    }
    return estimate;
}
