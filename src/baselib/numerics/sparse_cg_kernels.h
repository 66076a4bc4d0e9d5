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

#include "baselib/containers/dvector.h"

class CompressedRows;
class ServiceThreadVector;

namespace krylov {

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
double scaled_product_dot(DVector& y, const CompressedRows& a, const DVector& x, const DVector& d, const DVector& p,
                          ServiceThreadVector* pool);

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
