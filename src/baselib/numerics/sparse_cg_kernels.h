// The vector kernels of the Krylov iteration (SparseCG): its dot products and norms, and
// the fused update of Orthomin, on the job's worker pool.
//
// A reduction here does not depend on the pool: the length of its vectors alone cuts
// them into lanes (at most kMaxLanes, of at least kLaneElements each), each lane is
// summed in extended precision in index order, and the lane sums are added in lane
// order, also in extended precision, and rounded once. The workers take whole lanes, so
// a solve gives the same result bit for bit with any number of workers or none. (The
// DVector reductions instead combine one partial per worker, which moves the last bits
// when the worker count changes.) The element updates compute exactly what the DVector
// operations of the same formulas compute.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/containers/dvector.h"

class CompressedRows;
class ServiceThreadVector;

namespace krylov {

class LaneRows;

constexpr int kMaxLanes = 256;
constexpr int kLaneElements = 256;

// Sum of u[i] v[i] over the whole length, each product formed in extended precision;
// v must be as long as u ("Length Error %d:%d in DVector::dot" otherwise).
double dot(const DVector& u, const DVector& v, ServiceThreadVector* pool);

// DVector::norm(kind, n) by lanes for kind 4, the fourth root of the mean fourth power
// over 1..n (n = 0: the length); the other kinds are DVector::norm itself. The lanes are
// those of the whole vector, so the norms of orthomin_update are these bit for bit.
double norm(const DVector& v, int kind, int n, ServiceThreadVector* pool);

// y = D (A x) and the returned p.y in one pass over A's rows: what y.prod(w, d) after
// w = A x (a.multiply) and then dot(p, y) give, bit for bit, without the passes over w
// and y. A must be square: x, d and p as long as its rows (the errors of the separate
// operations otherwise); y is sized to them.
// With grouped, a LaneRows copy of a, the rows are taken by its groups, with the same
// result bit for bit.
double scaled_product_dot(DVector& y, const CompressedRows& a, const DVector& x, const DVector& d, const DVector& p,
                          ServiceThreadVector* pool, const LaneRows* grouped = nullptr);

// The rows of a CompressedRows lane by lane (the lanes of its row count), each lane's
// rows grouped by their entry count (and whether they are wide, below), in row order
// within a group, with their entries copied in that order. The rows of an irregular
// mesh have mixed counts: a product in row order tests each row's count, and that test
// goes one way and then the other every few rows. By groups, the rows of one count run
// through one unrolled loop without it; every row still adds its own entries in their
// order, so its sum is the same. At 10^6 rows of a P1 mesh the scaled product took
// 7-15 % less serially and 2-30 % less on 8 workers (loaded machine, best of 40).
class LaneRows {
public:
    void assign(const CompressedRows& a);
    void clear();
    int rows() const { return rows_; }
    // A row's entries keep their columns as offsets from the row, in offset(), when
    // every one lies within kMaxOffset of it, as most rows of a mesh numbered along its
    // front do: a product streams the columns with the values, and offsets take half
    // the bytes. The other rows, wide, keep column numbers, in column(), in groups of
    // their own.
    static constexpr int kMaxOffset = 32767;
    // Group g holds the positions first..last - 1 of row(), rows of length entries
    // each (of one kind, wide or not), whose values start at position entry of value()
    // and their columns at position column of column() (wide) or offset().
    struct Group {
        int32_t length;
        int32_t first;
        int32_t last;
        int32_t entry;
        int32_t column;
        bool wide;
    };
    // The groups of lane j (1-based) are lane_first(j) .. lane_first(j + 1) - 1.
    int lane_first(int lane) const { return lane_groups_[static_cast<size_t>(lane) - 1]; }
    // The farthest row or column that the rows of lanes 1..j read (at least the last
    // row of lane j): a pass that makes x as it multiplies must have made it this far.
    int lane_reach(int lane) const { return reach_[static_cast<size_t>(lane) - 1]; }
    const Group* groups() const { return groups_.data(); }
    const int32_t* row() const { return row_.data(); }
    const int32_t* column() const { return column_.data(); }
    const int16_t* offset() const { return offset_.data(); }
    const double* value() const { return value_.data(); }

private:
    static bool wide_row(const CompressedRows& a, int i);
    int rows_ = 0;
    std::vector<int32_t> row_;
    std::vector<int32_t> column_;
    std::vector<int16_t> offset_;
    std::vector<double> value_;
    std::vector<Group> groups_;
    std::vector<int32_t> lane_groups_;
    std::vector<int32_t> reach_;
};

// The direction of the last Orthomin step and the scaled product of the next in one
// pass, on the caller alone: p = r + beta p and w = D p, as zaxpy_scaled gives them,
// then q = D (A w) and the returned p.q, as scaled_product_dot gives them by the groups
// of a. Each lane's rows are multiplied as soon as p and w are made up to the farthest
// column they read (lane_reach), so the product and the dot find w, p and d in the
// cache where the separate passes read them from memory again. a must be square, r and
// d as long as its rows and p ("Length Error" as in the separate operations otherwise);
// w and q are sized to them.
double direction_product_dot(DVector& p, DVector& w, DVector& q, const DVector& r, double beta, const DVector& d,
                             const LaneRows& a);

// y = A x as CompressedRows::multiply computes it (rows of extended sums, an empty row
// +0), by lanes of rows; x as long as A's columns, y sized to its rows.
void product(DVector& y, const CompressedRows& a, const DVector& x, ServiceThreadVector* pool);

// z = a x + y as DVector::zaxpy computes it; x as long as y, z sized to it.
void zaxpy(DVector& z, const DVector& y, const DVector& x, double a, ServiceThreadVector* pool);
// zaxpy and, in the same pass, w = z d as w.prod(z, d) would give it after it; d as long
// as y, w sized to it. w may not be one of the others.
void zaxpy_scaled(DVector& z, DVector& w, const DVector& y, const DVector& x, double a, const DVector& d,
                  ServiceThreadVector* pool);

// One pass of Orthomin over x, r, p and q: x += alpha p and r -= alpha q (each product
// rounded, then the sum, as DVector::addw and subw), with r.r and the 4-norms of the new
// r and x over 1..norm_length.
struct OrthominUpdate {
    double rho;
    double rnorm;
    double xnorm;
};
OrthominUpdate orthomin_update(DVector& x, DVector& r, const DVector& p, const DVector& q, double alpha,
                               int norm_length, ServiceThreadVector* pool);

}  // namespace krylov
