// SolverStrategy: the method and preconditioner name tables, the record's defaults and its print.
#include "baselib/numerics/solver_strategy.h"

namespace {

// Keep in step with KrylovMethod and Preconditioner.
constexpr const char* kMethodNames[] = {"Orthomin", "Lanczos", "Lanczos2", "Vandenberg",
                                        "BiCGstab", "QMRCGstab", "FGMRes",   "Undef"};
constexpr const char* kPreconNames[] = {"No", "DInv", "AtA", "BInv", "ILU", "BLU", "BlockInv", "Undef"};
// One bound serves both tables, so each needs exactly this many entries: a shorter table would be
// read past its end, and extra names in a longer one would never be returned.
constexpr int kTableSize = 8;
constexpr const char* kUnknownName = "Unknown";

// The holder of the strategies made without a pool: its pool stays null.
ServiceThreadVector* serial_pool = nullptr;

}  // namespace

// Index 7 gives Undef while 8 or -1 gives Unknown, so the result is never null and print can pass
// it to %s.
const char* method_name(int method) {
    return method >= 0 && method < kTableSize ? kMethodNames[method] : kUnknownName;
}

const char* precon_name(int precon) {
    return precon >= 0 && precon < kTableSize ? kPreconNames[precon] : kUnknownName;
}

bool method_needs_symmetric(int method) { return method == KrylovMethod::Orthomin; }

// Without a holder Bv points at serial_pool, so reading *Bv yields a null pool and Bv itself need
// not be tested. Only the pointers are stored, so what they refer to must outlive their use here.
SolverStrategy::SolverStrategy(DVectorPool* work, ServiceThreadVector** bv, RanTable* random)
    : randgen(random), Work(work), Bv(bv ? bv : &serial_pool) {}

void SolverStrategy::set_limits(int itlimit, double relerr, double abserr) {
    Itlimit = itlimit;
    Relerr = relerr;
    Abserr = abserr;
}

void SolverStrategy::set_vnames(const BStringVector& names) { Vnames.copy(names); }

void SolverStrategy::print(FILE* file, const char* title) const {
    std::fprintf(file, "STRATEGY %s %p\n", title ? title : "", static_cast<const void*>(this));
    std::fprintf(file, "Method=%s Precon=%s RT=%d Relerr=%g Abserr=%g Rabort=%g\n", method_name(Method),
                 precon_name(Precon), RT, Relerr, Abserr, Rabort);
    std::fprintf(file, " Itlimit=%d bandwidth=%d lublocksize=%d direct=%d directlimit=%d MKL=%d\n", Itlimit,
                 bandwidth, lublocksize, direct ? 1 : 0, directlimit, MKL ? 1 : 0);
    // Bv shows the address of the holder, not of the pool, so it is non-null even for a strategy
    // constructed without one.
    std::fprintf(file, "Work=%p Bv=%p\n", static_cast<const void*>(Work), static_cast<const void*>(Bv));
    Vnames.print(file, "Vnames", "\n");
}
