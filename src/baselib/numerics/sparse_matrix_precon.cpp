// SparseMatrix: the builders of the preconditioners that are not incomplete factors: the
// Jacobi-type diagonal, the column-norm scaling, the band copy of the banded LU, and the
// block preconditioners over the node blocks (inverted blocks, LU-factored blocks, the
// plain blocks). The dense block work uses the calling thread's work pool.
#include <algorithm>
#include <cmath>

#include "baselib/containers/band_matrix.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/work_pools.h"

namespace {

// A diagonal at most this fraction of its row's root mean square counts as missing.
constexpr double kSmallDiagonal = 1e-9;
// The block builders report progress at block numbers whose low 8 bits are 0, the band
// copy at row numbers that are multiples of 256.
constexpr int kProgressMask = 0xff;
constexpr int kProgressRows = 256;
// The symmetric block inverse is the inverse square root: |lambda|^(-1/2) per eigenpair.
constexpr int kInverseSquareRoot = 1;

// Row r of p becomes the m entries (base + c, block(r, c)).
void set_block_row(LDVector& row, int base, int m, const DMatrix& block, int r) {
    sparse::set_row_count(row, m);
    for (int c = 1; c <= m; ++c) {
        row.first(c) = base + c;
        row.second(c) = block(r, c);
    }
}

}  // namespace

// ---- diagonal scalings ----

bool SparseMatrix::diag_precon(DVector& d, bool symmetric) const {
    sparse::size_vector(d, nrow_);
    d.fill(0);
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        if (r.count() == 0) {
            d[i] = 1;
        } else {
            double s = 0;
            for (int p = 1; p <= r.count(); ++p) s += r.second(p) * r.second(p);
            const double rms = std::sqrt(s / r.count());
            const double a = get(i, i);
            if (std::fabs(a) > kSmallDiagonal * rms)
                d[i] = 1 / a;
            else if (rms > 0)
                d[i] = 1 / rms;
            else
                return false;
        }
        if (symmetric) d[i] = std::sqrt(std::fabs(d[i]));
    }
    return true;
}

double SparseMatrix::column_sum_squares(DVector& v) const {
    sparse::size_vector(v, std::max(nrow_, max_column()));
    v.fill(0);
    double total = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            const double square = r.second(p) * r.second(p);
            v[r.first(p)] += square;
            total += square;
        }
    }
    return total;
}

void SparseMatrix::column_norm_scale(DVector& v, bool symmetric) const {
    column_sum_squares(v);
    for (int c = 1; c <= v.length(); ++c) {
        double s = std::sqrt(v[c] == 0 ? 1.0 : 1 / v[c]);
        v[c] = symmetric ? std::sqrt(s) : s;
    }
}

// ---- band ----

void SparseMatrix::band_copy(DBandMatrix& b, int bandwidth) {
    const int n = nrow_;
    const int h = progress_start("Banding Matrix", n);
    const int half = std::clamp(bandwidth / 2, 0, std::max(n, 0));
    b.resize(n, half, half);
    b.band().fill(0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        const int last = std::min(i + half, n);
        for (int p = sparse::position_from(r, std::max(1, i - half)); p <= r.count() && r.first(p) <= last; ++p)
            b.at(i, r.first(p)) = r.second(p);
        if ((i + 1) % kProgressRows == 0) progress_update(h, i + 1);
    }
    progress_start_default(h);
}

// ---- blocks ----

void SparseMatrix::check_block_sizes(const NVector& block_sizes) const {
    int64_t total = 0;
    for (int k = 1; k <= block_sizes.length(); ++k) total += block_sizes[k];
    if (total > nrow_) rt_uncle("Size Mismatch");
}

// The special block is replaced by E^T (P E), its Schur complement up to sign when the
// rows before it are a system whose coupling to the block is E.
bool SparseMatrix::diag_bip_block(SparseMatrix& p, int base, int m, bool symmetric, bool special, DMatrix& dm) const {
    dense_block(dm, base + 1, base + 1, m, m);
    if (special && base > 0) {
        DMatrix e, pe;
        dense_block(e, 1, base + 1, base, m);
        p.multiply_dense(pe, e);
        dm.set_product_tn(e, pe);
    }
    WorkPool& pool = current_work_pool();
    const int inverted = symmetric ? dm.set_inverse(dm, kInverseSquareRoot, pool) : dm.invert(pool);
    if (!inverted) return false;
    for (int r = 1; r <= m; ++r) set_block_row(p.rows_[base + r], base, m, dm, r);
    return true;
}

bool SparseMatrix::diag_bip(SparseMatrix& p, int block_size, bool symmetric, int special_block) const {
    TRACE("SparseMatrix::diag_bip");
    if (block_size < 1 || nrow_ % block_size != 0) rt_uncle("Size Mismatch");
    p.resize1(nrow_, ncol_, -1);
    p.empty_rows();
    DMatrix dm("dm");
    for (int k = 1; k <= nrow_ / block_size; ++k)
        if (!diag_bip_block(p, (k - 1) * block_size, block_size, symmetric, k == special_block, dm)) return false;
    return true;
}

bool SparseMatrix::diag_bip(SparseMatrix& p, const NVector& block_sizes, bool symmetric, int special_block) {
    TRACE("SparseMatrix::diag_bip");
    check_block_sizes(block_sizes);
    p.resize1(nrow_, ncol_, -1);
    p.empty_rows();
    const int h = progress_start("Build Preconditioner", nrow_);
    DMatrix dm("dm");
    int base = 0;
    for (int k = 1; k <= block_sizes.length(); ++k) {
        const int m = block_sizes[k];
        if (m == 0) continue;
        if ((k & kProgressMask) == 0) progress_update(h, k);
        if (!diag_bip_block(p, base, m, symmetric, k == special_block, dm)) {
            progress_start_default(h);
            return false;
        }
        base += m;
    }
    progress_start_default(h);
    return true;
}

void SparseMatrix::diag_bipLU(DMatrixV& blocks, LVectorV& pivots, const NVector& block_sizes) {
    TRACE("SparseMatrix::diag_bipLU");
    check_block_sizes(block_sizes);
    const int count = block_sizes.length();
    blocks.resize(count, 0);
    pivots.resize(count, 0);
    const int h = progress_start("Build Preconditioner", nrow_);
    int base = 0;
    for (int k = 1; k <= count; ++k) {
        const int m = block_sizes[k];
        DMatrix*& block = blocks[k];
        LVector*& pivot = pivots[k];
        if (m == 0) {
            // a block of no rows must not keep the rows of an earlier build
            if (block) block->Release();
            continue;
        }
        if ((k & kProgressMask) == 0) progress_update(h, k);
        if (!block) block = new DMatrix();
        if (!pivot) pivot = new LVector();
        dense_block(*block, base + 1, base + 1, m, m);
        if (block->lapack_lu_factor(*pivot) != 0) {
            block->set_diag(0, 1);
            for (int r = 1; r <= m; ++r) (*pivot)[r] = r;
        }
        base += m;
    }
    progress_start_default(h);
}

void SparseMatrix::extract_block_diagonal(SparseMatrix& p, const NVector& block_sizes) const {
    TRACE("SparseMatrix::extract_block_diagonal");
    check_block_sizes(block_sizes);
    p.resize1(nrow_, ncol_, -1);
    p.empty_rows();
    DMatrix block;
    int base = 0;
    for (int k = 1; k <= block_sizes.length(); ++k) {
        const int m = block_sizes[k];
        if (m == 0) continue;
        dense_block(block, base + 1, base + 1, m, m);
        for (int r = 1; r <= m; ++r) set_block_row(p.rows_[base + r], base, m, block, r);
        base += m;
    }
}
