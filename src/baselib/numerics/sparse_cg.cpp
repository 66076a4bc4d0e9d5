// SparseCG: the solver object, the choice and build of the preconditioner, its
// application in the operator products, its explicit product and its print. The
// iteration itself is in sparse_cg_iteration.cpp.
//
// Every product of a solve applies one M^-1 (and its transpose where the method needs
// it): a symmetric block inverse P is the inverse square root of each block, so M^-1 is
// P P there, and an incomplete factor is solved as the kind of factor it is (Cholesky or
// LU). Orthomin alone splits M between the two sides.
#include "baselib/numerics/sparse_cg.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "baselib/containers/band_matrix.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_cg_kernels.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/work_pools.h"

namespace {

constexpr double kSymmetryTolerance = 1e-6;
// The largest symmetric system that gets an incomplete Cholesky factor by default.
constexpr int kAutomaticILURows = 99999;
// Below this many rows a solve's kernels run serially: on pools of 2, 4 and 8 workers an
// Orthomin iteration with the diagonal split took 0.97-1.21 times the serial one at
// 2500 rows, 0.67-0.87 times at 5000.
constexpr int kPooledSolveRows = 3000;

// The incomplete factor reports its progress, and polls, through the matrix it factors.
class HookedMatrix : public SparseMatrix {
public:
    explicit HookedMatrix(SparseMatrix& target) : target_(target) {}
    int progress_start(const char* caption, int total) override { return target_.progress_start(caption, total); }
    void progress_update(int handle, int done) override { target_.progress_update(handle, done); }
    void progress_start_default(int handle) override { target_.progress_start_default(handle); }
    void plot_convergence(double value) override { target_.plot_convergence(value); }
    void check_in() override { target_.check_in(); }
    bool stop_requested() override { return target_.stop_requested(); }

private:
    SparseMatrix& target_;
};

FILE* solver_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

[[noreturn]] void illegal_preconditioner() { rt_trap("Illegal Preconditioner"); }

}  // namespace

// ---- lifecycle ----

SparseCG::SparseCG() = default;

SparseCG::~SparseCG() {
    return_work();
    if (blocklu_) blocklu_->dispose(true);
    if (pivots_) pivots_->dispose(true);
}

void SparseCG::set_strategy(const SolverStrategy& strategy) {
    strategy_ = &strategy;
    requested_method_ = strategy.Method;
    requested_precon_ = strategy.Precon;
    bandwidth_ = strategy.bandwidth;
    rt_ = strategy.RT;
    relerr_ = strategy.Relerr;
    abserr_ = strategy.Abserr;
    itlimit_ = strategy.Itlimit;
    Rabort_ = strategy.Rabort;
    workpool_ = strategy.Work ? strategy.Work : ownpool_.get();
    job_pool_ = strategy.Bv ? *strategy.Bv : nullptr;
    pool_ = job_pool_;
    symstate_ = 0;
    n_ = 0;
    needsetup_ = true;
    shared_owner_ = nullptr;
}

// The same matrix again keeps what was built from it: its stamp tells whether that
// still holds.
void SparseCG::set_matrix(SparseMatrix* a, const char* name) {
    name_.assign_text(name, 0);
    needsetup_ = true;
    symstate_ = 0;
    shared_owner_ = nullptr;
    At_.reset();
    if (a == A_) return;
    A_ = a;
    P_.reset();
    factor_.clear();
    p_rows_.clear();
    pt_rows_.clear();
    a_rows_.clear();
    at_rows_.clear();
    a_lanes_.clear();
    a_rows_stamp_ = at_rows_stamp_ = a_lanes_stamp_ = symmetry_stamp_ = 0;
    built_from_ = PreconSource();
}

void SparseCG::set_blocks(int blockparam, int special_block, int ic_limit, const NVector& blocksizes) {
    blocksizes_.assign(blocksizes);
    has_blocks_ = blocksizes.length() > 0;
    uint16_t largest = 0;
    for (int k = 1; k <= blocksizes.length(); ++k) largest = std::max(largest, blocksizes[k]);
    maxblock_ = largest;
    blockparam_ = blockparam;
    special_block_ = special_block;
    ic_limit_ = ic_limit;
    needsetup_ = true;
    shared_owner_ = nullptr;
}

void SparseCG::take_work(int k) {
    const int n = A_->nrow();
    for (int i = 0; i < k && nwork_ < kMaxWork; ++i) work_[nwork_++] = workpool_->get_work(n, n);
}

void SparseCG::return_work() {
    for (int i = 0; i < nwork_; ++i) workpool_->return_work(work_[i]);
    nwork_ = 0;
}

// ---- set-up ----

// A matrix not written since its last test gives the same answer.
void SparseCG::test_symmetry() {
    const uint64_t stamp = A_->stamp();
    if (stamp != symmetry_stamp_) {
        symmetry_result_ = A_->check_symmetry(1, 0, kSymmetryTolerance, job_pool_) == 1;
        symmetry_stamp_ = stamp;
    }
    symmetric_ = symmetry_result_;
    symstate_ = symmetric_ ? 1 : 2;
}

bool SparseCG::prepare_shared() {
    if (!A_ || (needsetup_ && !setup_precon())) return false;
    if (a_rows_stamp_ != A_->stamp()) {
        a_rows_.assign(*A_);
        a_rows_stamp_ = A_->stamp();
    }
    return true;
}

bool SparseCG::same_settings(const SparseCG& other) const {
    if (requested_method_ != other.requested_method_ || requested_precon_ != other.requested_precon_ ||
        bandwidth_ != other.bandwidth_ || ic_limit_ != other.ic_limit_ || special_block_ != other.special_block_ ||
        blocksizes_.length() != other.blocksizes_.length())
        return false;
    for (int k = 1; k <= blocksizes_.length(); ++k)
        if (blocksizes_[k] != other.blocksizes_[k]) return false;
    return true;
}

// The owner's set-up is taken as this solver's own: what setup_precon would choose
// and build from the same matrix and settings.
bool SparseCG::share_from(const SparseCG& owner) {
    shared_owner_ = nullptr;
    const bool ready = A_ && owner.A_ == A_ && !owner.needsetup_ && owner.precon_ == Preconditioner::ILU &&
                       !owner.shared_owner_ && owner.built_from_.stamp != 0 &&
                       owner.built_from_.stamp == A_->stamp() && owner.a_rows_stamp_ == A_->stamp();
    if (!ready || job_pool_ || owner.job_pool_ || !same_settings(owner)) return false;
    if (!workpool_) {
        ownpool_ = std::make_unique<DVectorPool>();
        workpool_ = ownpool_.get();
    }
    symmetric_ = owner.symmetric_;
    symstate_ = owner.symstate_;
    method_ = owner.method_;
    precon_ = owner.precon_;
    pool_ = nullptr;
    shared_owner_ = &owner;
    needsetup_ = false;
    return true;
}

bool SparseCG::setup_precon() {
    TRACE("SparseCG::setup_precon");
    if (!A_) return false;
    shared_owner_ = nullptr;
    if (!workpool_) {
        ownpool_ = std::make_unique<DVectorPool>();
        workpool_ = ownpool_.get();
    }
    // The method; a symmetry not tested for this matrix and strategy is not assumed.
    const int requested = requested_method_;
    if (symstate_ == 0 && (requested == KrylovMethod::Undef || method_needs_symmetric(requested)))
        test_symmetry();
    else
        symmetric_ = symstate_ == 1;
    method_ = requested == KrylovMethod::Undef ? KrylovMethod::Orthomin : requested;
    if (method_needs_symmetric(method_) && !symmetric_) method_ = solver_settings::default_nonsymmetric_method;
    if (method_ < KrylovMethod::Orthomin || method_ >= KrylovMethod::FGMRes) {
        if (FILE* log = solver_log())
            std::fprintf(log, "Krylov method %s is not available in this build\n", method_name(method_));
        return false;
    }
    // The preconditioner.
    precon_ = requested_precon_;
    if (method_needs_symmetric(method_) && precon_ == Preconditioner::BlockInv) precon_ = Preconditioner::ILU;
    if (precon_ == Preconditioner::Undef) precon_ = choose_precon();
    if (precon_ < Preconditioner::No || precon_ > Preconditioner::BlockInv) illegal_preconditioner();
    PreconSource source = precon_source(precon_);
    if (built_from_.stamp != 0 && source == built_from_) {
        precon_ = built_precon_;
    } else {
        build_precon();
        compress_precon();
        ++precon_builds_;
        built_precon_ = precon_;
        // a build that wrote A (none does) leaves nothing to reuse
        const bool kept = A_->stamp() == source.stamp;
        built_from_ = std::move(source);
        if (!kept) built_from_.stamp = 0;
    }
    pool_ = solve_pool();
    needsetup_ = false;
    return true;
}

bool SparseCG::PreconSource::operator==(const PreconSource& other) const {
    if (stamp != other.stamp || requested != other.requested || symmetric != other.symmetric ||
        symmetric_method != other.symmetric_method || pooled != other.pooled || ic_limit != other.ic_limit ||
        special_block != other.special_block || bandwidth != other.bandwidth ||
        blocksizes.length() != other.blocksizes.length())
        return false;
    for (int k = 1; k <= blocksizes.length(); ++k)
        if (blocksizes[k] != other.blocksizes[k]) return false;
    return true;
}

// Everything build_precon and compress_precon read besides A's values and pattern.
SparseCG::PreconSource SparseCG::precon_source(int requested) const {
    PreconSource source;
    source.stamp = A_->stamp();
    source.requested = requested;
    source.symmetric = symmetric_;
    source.symmetric_method = method_needs_symmetric(method_);
    source.pooled = job_pool_ && job_pool_->worker_count() >= 2;
    source.ic_limit = ic_limit_;
    source.special_block = special_block_;
    source.bandwidth = bandwidth_;
    source.blocksizes.assign(blocksizes_);
    return source;
}

int SparseCG::choose_precon() const {
    if (symmetric_ && A_->nrow() <= kAutomaticILURows) return Preconditioner::ILU;
    if (maxblock_ == 1) return Preconditioner::DInv;
    if (maxblock_ == 0) return has_blocks_ ? Preconditioner::No : Preconditioner::DInv;
    return Preconditioner::BInv;
}

// Blocks that do not add up to the row count would leave rows without a preconditioner.
bool SparseCG::blocks_cover_rows() const {
    int64_t total = 0;
    for (int k = 1; k <= blocksizes_.length(); ++k) total += blocksizes_[k];
    return has_blocks_ && total == A_->nrow();
}

// A failed build falls back: DInv -> AtA, BInv -> DInv, ILU -> BInv, BlockInv -> DInv.
bool SparseCG::build_precon() {
    for (;;) {
        switch (precon_) {
            case Preconditioner::No:
                return true;
            case Preconditioner::DInv:
                if (A_->diag_precon(diag_, symmetric_)) return true;
                precon_ = Preconditioner::AtA;
                break;
            case Preconditioner::AtA:
                A_->column_norm_scale(diag_, symmetric_);
                return true;
            case Preconditioner::BInv:
                if (maxblock_ > 1 && blocks_cover_rows()) {
                    if (!P_) P_ = std::make_unique<HookedMatrix>(*A_);
                    if (A_->diag_bip(*P_, blocksizes_, symmetric_, special_block_)) return true;
                }
                precon_ = Preconditioner::DInv;
                break;
            case Preconditioner::ILU: {
                if (!P_) P_ = std::make_unique<HookedMatrix>(*A_);
                const bool built = symmetric_ ? P_->ic_factor(*A_, ic_limit_) : P_->ilu_factor(*A_, diag_);
                if (built) return true;
                precon_ = Preconditioner::BInv;
                break;
            }
            case Preconditioner::BLU:
                if (!band_) band_ = std::make_unique<DBandMatrix>();
                A_->band_copy(*band_, bandwidth_);
                if (!method_needs_symmetric(method_)) {
                    if (!bandT_) bandT_ = std::make_unique<DBandMatrix>();
                    bandT_->transpose(*band_);
                    bandT_->factor_pivot();
                }
                band_->factor_pivot();
                return true;
            case Preconditioner::BlockInv:
                if (maxblock_ > 1 && blocks_cover_rows()) {
                    if (!blocklu_) blocklu_ = std::make_unique<DMatrixV>();
                    if (!pivots_) pivots_ = std::make_unique<LVectorV>();
                    A_->diag_bipLU(*blocklu_, *pivots_, blocksizes_);
                    return true;
                }
                precon_ = Preconditioner::DInv;
                break;
            default:
                illegal_preconditioner();
        }
    }
}

void SparseCG::build_transpose() {
    if (!At_) At_ = std::make_unique<SparseMatrix>();
    At_->set_transpose(*A_);
    transpose_stamp_ = A_->stamp();
}

// The factor and the block inverses stay as built until the next set-up.
void SparseCG::compress_precon() {
    factor_.clear();
    p_rows_.clear();
    pt_rows_.clear();
    if (precon_ == Preconditioner::ILU) {
        const bool pooled = job_pool_ && job_pool_->worker_count() >= 2;
        if (symmetric_)
            factor_.assign_cholesky(*P_, pooled);
        else
            factor_.assign_lu(*P_, true, pooled);
    } else if (precon_ == Preconditioner::BInv) {
        p_rows_.assign(*P_);
        if (!symmetric_) pt_rows_.assign_transpose(*P_);
    }
}

// The sweeps of an incomplete factor too short to be tiled run serially between the
// pooled kernels, and read the vectors those kernels left in the caches of other cores:
// at 10^4 rows the two sweeps took 85 us instead of 58 beside 4 workers, and up to
// 30000 rows a pooled iteration took 1.05-1.6 times the serial one on every pool.
ServiceThreadVector* SparseCG::solve_pool() const {
    if (!job_pool_ || A_->nrow() < kPooledSolveRows) return nullptr;
    if (precon_ == Preconditioner::ILU && !factor_.tiled()) return nullptr;
    return job_pool_;
}

void SparseCG::multiply_a(DVector& y, const DVector& x) {
    if (frozen_)
        krylov::product(y, built().a_rows_, x, pool_);
    else
        A_->multiply(y, x, pool_);
}

void SparseCG::multiply_at(DVector& y, const DVector& x) {
    if (frozen_ && at_rows_stamp_ == a_rows_stamp_) return at_rows_.multiply(y, x, pool_);
    if (!At_ || transpose_stamp_ != A_->stamp()) build_transpose();
    At_->multiply(y, x, pool_);
}

void SparseCG::multiply_p(DVector& y, const DVector& x) { p_rows_.multiply(y, x, pool_); }

// Summed in double in row order, as the serial transposed product of P adds its terms.
void SparseCG::multiply_pt(DVector& y, const DVector& x) { pt_rows_.gather_transpose(y, x, pool_); }

// ---- the preconditioner ----

void SparseCG::solve_m(DVector& z, const DVector& r, DVector& scratch) {
    switch (precon_) {
        case Preconditioner::No:
            z.copy(r, pool_);
            break;
        case Preconditioner::DInv:
        case Preconditioner::AtA:
            z.prod(r, diag_, pool_);
            break;
        case Preconditioner::BInv:
            if (symmetric_) {
                multiply_p(scratch, r);
                multiply_p(z, scratch);
            } else {
                multiply_p(z, r);
            }
            break;
        case Preconditioner::ILU:
            if (symmetric_)
                built().factor_.ic_solve(z, r, pool_);
            else
                built().factor_.ilu_solve(z, built().diag_, r, pool_);
            break;
        case Preconditioner::BLU:
            band_->solve(z, r);
            break;
        case Preconditioner::BlockInv:
            z.copy(r, pool_);
            blocklu_->lu_solve_blocks(z, *pivots_, 'N');
            break;
        default:
            illegal_preconditioner();
    }
}

void SparseCG::solve_mt(DVector& z, const DVector& r, DVector& scratch) {
    switch (precon_) {
        case Preconditioner::BInv:
            if (symmetric_)
                solve_m(z, r, scratch);
            else
                multiply_pt(z, r);
            break;
        case Preconditioner::ILU:
            if (symmetric_)
                built().factor_.ic_solve(z, r, pool_);
            else
                built().factor_.ilu_solve_transpose(z, built().diag_, r, pool_);
            break;
        case Preconditioner::BLU:
            if (!bandT_) illegal_preconditioner();
            bandT_->solve(z, r);
            break;
        case Preconditioner::BlockInv:
            z.copy(r, pool_);
            blocklu_->lu_solve_blocks(z, *pivots_, 'T');
            break;
        default:
            solve_m(z, r, scratch);
    }
}

// M_L^-1 of the split: L^-1 of the incomplete Cholesky factor or of the band LU, P, D.
void SparseCG::split_left(DVector& z, const DVector& r) {
    switch (precon_) {
        case Preconditioner::No:
            z.copy(r, pool_);
            break;
        case Preconditioner::DInv:
        case Preconditioner::AtA:
            z.prod(r, diag_, pool_);
            break;
        case Preconditioner::BInv:
            multiply_p(z, r);
            break;
        case Preconditioner::ILU:
            if (!symmetric_) illegal_preconditioner();
            built().factor_.forward_solve(z, r, pool_);
            break;
        case Preconditioner::BLU:
            band_->forward_solve(z, r);
            break;
        default:
            illegal_preconditioner();
    }
}

// M_R^-1 of the split: L^-T, U^-1 of the band LU, P, D.
void SparseCG::split_right(DVector& z, const DVector& r) {
    switch (precon_) {
        case Preconditioner::ILU:
            if (!symmetric_) illegal_preconditioner();
            built().factor_.backward_solve(z, r, pool_);
            break;
        case Preconditioner::BLU:
            band_->back_solve(z, r);
            break;
        default:
            split_left(z, r);
    }
}

void SparseCG::apply_precon(DVector& z, DVector* work, const DVector& r) {
    DVector& scratch = work && work != &z && work != &r ? *work : scratch_;
    if (&z != &r) return solve_m(z, r, scratch);
    DVector copy;
    copy.copy(r, pool_);
    solve_m(z, copy, scratch);
}

void SparseCG::split_product(DVector& z, DVector& w, const DVector& x) {
    split_right(z, x);
    multiply_a(w, z);
    split_left(z, w);
}

void SparseCG::left_product(DVector& z, DVector& w, const DVector& x) {
    multiply_a(w, x);
    solve_m(z, w, scratch_);
}

void SparseCG::right_product(DVector& z, DVector& w, const DVector& x) {
    solve_m(w, x, z);
    multiply_a(z, w);
}

void SparseCG::transpose_product(DVector& z, DVector& w, const DVector& x) {
    solve_mt(w, x, z);
    multiply_at(z, w);
}

// ---- explicit product and print ----

bool SparseCG::bundle_precon(SparseMatrix& out) {
    if (!A_ || (needsetup_ && !setup_precon())) return false;
    out.copy_structure(*A_);
    switch (precon_) {
        case Preconditioner::No:
            out.copy_rows(*A_, 0, 0);
            return true;
        case Preconditioner::DInv:
        case Preconditioner::AtA:
            out.copy_rows(*A_, 0, 0);
            out.column_scale_range(diag_, 0, 0, 0, 0);
            return true;
        case Preconditioner::BInv:
            out.multiply_matrix(*A_, *P_);
            return true;
        case Preconditioner::ILU:
        case Preconditioner::BLU:
        case Preconditioner::BlockInv:
            if (FILE* log = solver_log()) std::fputs("\nUnsupported preconditioner in Bundle_precon\n\n", log);
            return false;
        default:
            illegal_preconditioner();
    }
}

void SparseCG::print_precon(FILE* file) {
    switch (precon_) {
        case Preconditioner::No:
            break;
        case Preconditioner::DInv:
            diag_.print(file, "DIPrecon", 10, 10);
            break;
        case Preconditioner::AtA:
            diag_.print(file, "AtAPrecon", 10, 10);
            break;
        case Preconditioner::BInv:
            std::fprintf(file, "BiPrecon: blocksizes=%p biggestblock=%d\n", static_cast<const void*>(&blocksizes_),
                         maxblock_);
            if (P_) P_->print(file, "BIPrecon");
            break;
        case Preconditioner::ILU:
            if (P_) P_->print(file, "LUPrecon");
            break;
        case Preconditioner::BLU:
            std::fprintf(file, "BANDLU PRECON(%d)\n", bandwidth_);
            if (band_) {
                band_->band().print_table(file, "UPPER FACTOR", 10, 10);
                band_->lower_factors().print_table(file, "LOWER FACTOR", 10, 10);
            }
            break;
        case Preconditioner::BlockInv:
            // the factors 12 wide and the pivots 7 wide, 10 to a line
            if (blocklu_) {
                std::fprintf(file, "%s\n", "BlockPrecon");
                for (int k = 1; k <= blocklu_->length(); ++k)
                    if (const DMatrix* block = (*blocklu_)[k])
                        block->print_table(file, format_text("Block %d", k).c_str(), 12, 10);
            }
            if (pivots_) {
                std::fprintf(file, "%s\n", "BlockPivot");
                for (int k = 1; k <= pivots_->length(); ++k)
                    if (const LVector* pivot = (*pivots_)[k]) pivot->print(file, format_text("Block %d", k).c_str(), 7, 10);
            }
            break;
        default:
            illegal_preconditioner();
    }
}

// ---- texts and the rotation ----

const char* SparseCG::flag_name(int code) {
    switch (code) {
        case SolverStatus::NotFinite: return "CG Not Finite";
        case SolverStatus::Interrupt: return "CG Interrupt";
        case SolverStatus::Failed: return "CG Failed";
        case SolverStatus::BadInitialization: return "CG Bad Initialization";
        case SolverStatus::BadLength: return "CG Bad Length";
        case SolverStatus::Ok: return "Ok";
        case SolverStatus::Terminated: return "CG Terminated";
        case SolverStatus::Abort: return "CG Abort";
        case SolverStatus::IterationLimit: return "CG iteration Limit";
        default: return "CG Unknown";
    }
}

void SparseCG::plane_rotation(double a, double b, double& c, double& s, double& r) {
    if (b == 0) {
        c = a >= 0 ? 1 : -1;
        s = 0;
        r = std::fabs(a);
    } else if (a == 0) {
        c = 0;
        s = b >= 0 ? 1 : -1;
        r = std::fabs(b);
    } else if (std::fabs(a) >= std::fabs(b)) {
        const double t = b / a, u = std::sqrt(1 + t * t);
        c = std::copysign(1.0, a) / u;
        s = t * c;
        r = std::fabs(a) * u;
    } else {
        const double t = a / b, u = std::sqrt(1 + t * t);
        s = std::copysign(1.0, b) / u;
        c = t * s;
        r = std::fabs(b) * u;
    }
}
