// SparseCG: the Krylov iteration. A driver common to every method runs the method's
// steps (allocate, initialise, iterate, finalise, release) and around them reports
// progress through the matrix's hooks, relaxes the tolerances over the second half of
// the iteration budget, stops on a settled solution norm, a vanished residual or the
// limit, aborts on divergence, and decides whether the result is accepted.
//
// All norms are the 4-norm means of DVector::norm over the norm length; they and the dot
// products are summed by the lanes of sparse_cg_kernels.h, which the vector length alone
// cuts, so a solve does not depend on the worker count. Every stop goes through the same
// acceptance rule: the residual fallen to 100 relerr of the initial one and, unless it
// is exactly zero, the solution norm settled within 1% over the window. The work vectors
// go back and the progress display is closed on every way out.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/numerics/sparse_cg_kernels.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

// Scalars below this fraction of their reference count as zero in Orthomin.
constexpr double kTiny = 1e-37;
// The default relative tolerance when the strategy gives none.
constexpr double kDefaultRelerr = 1e-6;
// The window statistics need this many iterations before they mean anything.
constexpr int kWindowIterations = 10;
constexpr double kNoAverage = 1e37;
// Progress is reported every kReportIterations iterations, or sooner once this many
// matrix rows have been swept since the last report.
constexpr int kReportIterations = 10;
constexpr int64_t kReportRows = 100000;
// The acceptance rule.
constexpr double kAcceptResidual = 100;
constexpr double kAcceptVariance = 0.01;
// The shadow residual is drawn at random when this share of the residual is exact zeros.
constexpr double kSparseResidual = 0.98;
// The seed of its draws when the strategy gives no generator.
constexpr uint32_t kShadowSeed = 1;
// Below this many rows the workers spin through a solve instead of sleeping between its
// kernels. Spinning workers slow the caller's sweeps: at 10^5 rows on 4 workers an
// iteration took 1.6-2.1 ms held against 1.2-1.6 ms not.
constexpr int kSpinHoldRows = 30000;
// Lanczos moves on by this step when its step length comes out zero.
constexpr double kLanczosRestartStep = 0.01;

// Work vectors per method; keep in step with KrylovMethod.
constexpr int kWorkVectors[] = {4, 7, 11, 6, 9, 8};

FILE* solver_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

bool needs_transpose(int method) {
    return method == KrylovMethod::Lanczos || method == KrylovMethod::Lanczos2 || method == KrylovMethod::Vandenberg;
}

// Any failure is more severe than any unaccepted stop, which is more severe than success.
int severity(int status) { return status < 0 ? 100 - status : status; }

}  // namespace

// ---- the driver ----

int SparseCG::cg(DVector& x, const DVector& b) {
    TRACE("SparseCG::cg");
    Flag_ = SolverStatus::Ok;
    count_ = 0;
    if (!A_) return Flag_ = SolverStatus::BadInitialization;
    const int length = b.length();
    if (length == 0 || length != A_->nrow()) return Flag_ = SolverStatus::BadLength;
    // x is cleared before b is read: a right-hand side given as x is kept aside.
    DVector kept;
    if (&x == &b) kept.copy(b, nullptr);
    b_ = &x == &b ? &kept : &b;
    if (x.length() != length) x.resize(length, 0);
    x.fill(0);
    Xnorm_ = 1;
    x_ = &x;
    const uint64_t built_stamp = shared_owner_ ? shared_owner_->built_from_.stamp : built_from_.stamp;
    if (!needsetup_ && A_->stamp() != built_stamp) {
        // A has been written since its preconditioner was built: it is built again, for
        // the symmetry A has now if that was tested.
        needsetup_ = true;
        if (symstate_ != 0) test_symmetry();
    }
    if (needsetup_ && !setup_precon()) return Flag_ = SolverStatus::BadInitialization;
    norm_length_ = n_ == 0 ? length : std::min(n_, length);
    std::fill(std::begin(rhistory_), std::end(rhistory_), 0.0);
    std::fill(std::begin(xhistory_), std::end(xhistory_), 0.0);
    Rnorm0_ = Rnorm_ = 0;
    breakdown_ = false;

    label_.assign_text(format_text("%s/%s", method_name(method_), precon_name(precon_)).c_str(), 0);
    const int h = A_->progress_start(label_.c_str(), itlimit_);
    // Gives the work vectors back and closes the progress display when an error leaves.
    struct Cleanup {
        SparseCG& solver;
        int handle;
        bool closed = false;
        ~Cleanup() {
            solver.frozen_ = false;
            solver.return_work();
            if (closed) return;
            try {
                solver.A_->progress_start_default(handle);
            } catch (...) {
            }
        }
    } cleanup{*this, h};
    // The products read A through a copy from here to the end of the solve; the copy of
    // an earlier solve serves while A has not been written since.
    if (!shared_owner_ && a_rows_stamp_ != A_->stamp()) {
        a_rows_.assign(*A_);
        a_rows_stamp_ = A_->stamp();
    }
    frozen_ = true;
    xnorm_known_ = false;
    A_->plot_convergence(1.0);
    relerr_now_ = relerr_ > 0 ? relerr_ : kDefaultRelerr;
    abserr_now_ = abserr_;
    Rnormin_ = 1e300;

    try {
        method_step(0);
        method_step(1);
        if (Rnorm0_ != 0) {
            iterate(h);
            A_->plot_convergence(Rnorm_ / Rnorm0_);
            method_step(3);
        }
    } catch (const RTException&) {
        throw;
    } catch (...) {
        // Whatever else a hook or kernel throws ends the solve as a failure.
        Flag_ = SolverStatus::Failed;
    }
    method_step(4);
    cleanup.closed = true;
    A_->progress_start_default(h);
    if (Rnorm0_ > 0) A_->plot_convergence(Rnorm_ / Rnorm0_);
    solver_settings::last_iteration_count = count_;
    return Flag_;
}

void SparseCG::iterate(int handle) {
    DVector& x = *x_;
    const double growth = std::pow(relaxmax_, 1.0 / std::max(itlimit_, 1));
    const bool timing = solver_settings::timing;
    const bool trace = solver_settings::cg_trace;
    const int64_t started = timing ? clock_ms() : 0;
    FILE* log = solver_log();
    // The workers of a small system stay awake through the serial work between the
    // pooled kernels (a band or block solve); a large one's outlasts a wake-up many times
    // over. An incomplete factor's sweeps run on the pool themselves where it is used.
    const ServiceThreadVector::SpinHold awake(A_->nrow() < kSpinHoldRows ? pool_ : nullptr);
    PoolChoice choice;
    int count = 0, last = 0;
    int64_t rows = 0;
    for (;;) {
        count_ = ++count;
        if (count > itlimit_ / 2) {
            relerr_now_ *= growth;
            abserr_now_ *= growth;
        }
        rows += A_->nrow();
        const bool report = rows > kReportRows || count - last >= kReportIterations;
        if (report) {
            A_->progress_update(handle, count);
            A_->plot_convergence(Rnorm_ / Rnorm0_);
            last = count;
            rows = 0;
        }
        step_on_pool_or_caller(choice);
        Xnorm_ = xnorm_known_ ? step_xnorm_ : norm(x);
        xnorm_known_ = false;
        Xvariance_ = window_statistics(count, Xnorm_, Rnorm_);
        if (count > kWindowIterations) Rnormin_ = std::min(Rnormin_, Raverage_);
        if (trace && log) {
            std::fprintf(log, "%s ITERATION %d of %d Rnorm=%g:%g Raverage=%g Rabort=%g Rnormin=%g\n", label_.c_str(),
                         count, itlimit_, Rnorm_, relerr_now_ * Rnorm0_, Raverage_, Rabort_, Rnormin_);
            std::fprintf(log, "                   Xnorm=%g Xaverage=%g Xvariance=%g:%g\n", Xnorm_, Xaverage_,
                         Xvariance_, relerr_now_ * Xaverage_ + abserr_now_);
        }
        if (count > kWindowIterations && Raverage_ > Rabort_ * Rnormin_) {
            if (log)
                std::fprintf(log, "SPARSECG Aborts (%g > %g * %g (%g)\n", Raverage_, Rabort_, Rnormin_,
                             Rabort_ * Rnormin_);
            Flag_ = SolverStatus::Failed;
        }
        if (report) {
            A_->check_in();
            if (A_->stop_requested()) Flag_ = SolverStatus::Interrupt;
        }
        // A norm that is not finite ends the solve at once: no later iterate recovers
        // from an overflow, and infinite norms pass the tests below.
        if (!std::isfinite(Rnorm_) || !std::isfinite(Xnorm_)) break;
        const bool settled = count > kWindowIterations && Xvariance_ <= relerr_now_ * Xaverage_ + abserr_now_;
        if (settled || !(Rnorm_ > 0) || !(Xnorm_ > abserr_now_) || breakdown_) break;
        if (count >= itlimit_ || Flag_ != SolverStatus::Ok) break;
    }
    accept_or_reject();
    if (trace && log) {
        std::fprintf(log, "%s FINAL ITERATION %d of %d RNORM=%g XNORM=%g Flag=%s\n", label_.c_str(), count, itlimit_,
                     Rnorm_, Xnorm_, flag_name(Flag_));
        if (Flag_ < 0) std::fprintf(log, "Abort Flag %d\n", Flag_);
    }
    if (timing && log) std::fprintf(log, "Timing: SparseCG ms=%d\n", static_cast<int>(clock_ms() - started));
}

// One step on the solve's pool or on the caller alone, whichever has been the faster
// (PoolChoice): on a loaded machine a pooled iteration at 10^5 rows on 8 workers took
// 2.7 ms where the caller alone took 1.6. Every kernel gives the same result either way.
void SparseCG::step_on_pool_or_caller(PoolChoice& choice) {
    if (!pool_) return method_step(2);
    struct Restore {
        ServiceThreadVector*& pool;
        ServiceThreadVector* kept;
        ~Restore() { pool = kept; }
    } restore{pool_, pool_};
    const bool pooled = choice.pooled_next(pool_);
    if (!pooled) pool_ = nullptr;
    const auto start = std::chrono::steady_clock::now();
    method_step(2);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    choice.record(pooled, took.count());
}

// A stop without an abort is accepted by the residual and the settled solution norm;
// a norm that is not finite (NaN or an overflow) fails the solve.
void SparseCG::accept_or_reject() {
    if (Flag_ != SolverStatus::Ok) return;
    if (!std::isfinite(Rnorm_) || !std::isfinite(Xnorm_)) {
        Flag_ = SolverStatus::NotFinite;
        return;
    }
    const bool small_residual = Rnorm_ <= kAcceptResidual * relerr_now_ * Rnorm0_;
    const bool settled = Rnorm_ == 0 || Xvariance_ <= kAcceptVariance * Xaverage_;
    if (small_residual && settled) return;
    Flag_ = count_ >= itlimit_ ? SolverStatus::IterationLimit : SolverStatus::Terminated;
}

int SparseCG::cgm(SparseMatrix& b, int k) {
    TRACE("SparseCG::cgm");
    int worst = SolverStatus::Ok;
    DVector column, x;
    for (int j = 1; j <= k; ++j) {
        b.get_column(column, j);
        const int status = cg(x, column);
        if (status != SolverStatus::BadLength) b.set_column(x, j);
        if (severity(status) > severity(worst)) worst = status;
        if (status == SolverStatus::Interrupt) break;
    }
    return worst;
}

double SparseCG::norm(const DVector& v) const { return krylov::norm(v, normkind_, norm_length_, pool_); }

// Index 0 is the newest value. The averages take the nine values before it over 10.
double SparseCG::window_statistics(int count, double xnorm, double rnorm) {
    std::copy_backward(rhistory_, rhistory_ + kWindow - 1, rhistory_ + kWindow);
    std::copy_backward(xhistory_, xhistory_ + kWindow - 1, xhistory_ + kWindow);
    rhistory_[0] = rnorm;
    xhistory_[0] = xnorm;
    double rsum = 0, xsum = 0, squares = 0;
    for (int k = 1; k < kWindow - 1; ++k) rsum += rhistory_[k], xsum += xhistory_[k];
    for (int k = 0; k < kWindow - 1; ++k) squares += (xhistory_[k] - xhistory_[k + 1]) * (xhistory_[k] - xhistory_[k + 1]);
    Raverage_ = rsum / kWindowIterations;
    Xaverage_ = xsum / kWindowIterations;
    Xvariance_ = std::sqrt(squares / kWindowIterations);
    if (count < kWindowIterations) {
        Raverage_ = kNoAverage;
        Xvariance_ = xnorm;
    }
    return Xvariance_;
}

void SparseCG::shadow_residual(DVector& shadow, const DVector& r) {
    int choice = rt_;
    if (choice == 0) {
        int zeros = 0;
        for (int i = 1; i <= r.length(); ++i) zeros += r[i] == 0 ? 1 : 0;
        if (zeros >= static_cast<int>(kSparseResidual * r.length()) && zeros < r.length()) choice = 1;
    }
    if (shadow.length() != r.length()) shadow.resize(r.length(), 0);
    switch (choice) {
        case 1: {
            // Without a generator of the strategy's the draws come from one seeded anew
            // for this solve: the process-wide one is seeded from the clock and shared by
            // every thread, so a solve would differ from run to run.
            RanTable fixed;
            RanTable* random = strategy_ ? strategy_->randgen : nullptr;
            if (!random) {
                fixed.seed(kShadowSeed);
                random = &fixed;
            }
            shadow.fill_random(*random, 0, Rnorm_);
            break;
        }
        case 2:
            shadow.fill(1);
            break;
        default:
            shadow.copy(r, pool_);
    }
}

void SparseCG::method_step(int phase) {
    switch (phase) {
        case 0:
            take_work(kWorkVectors[method_]);
            if (needs_transpose(method_) && at_rows_stamp_ != A_->stamp()) {
                at_rows_.assign_transpose(*A_);
                at_rows_stamp_ = A_->stamp();
            }
            return;
        case 4:
            return_work();
            return;
        default:
            break;
    }
    switch (method_) {
        case KrylovMethod::Orthomin:
            return phase == 1 ? orthomin_start() : phase == 2 ? orthomin_step() : orthomin_finish();
        case KrylovMethod::Lanczos:
            if (phase == 1) lanczos_start();
            if (phase == 2) lanczos_step();
            return;
        case KrylovMethod::Lanczos2:
            if (phase == 1) lanczos2_start();
            if (phase == 2) lanczos2_step();
            return;
        case KrylovMethod::Vandenberg:
            if (phase == 1) vandenberg_start();
            if (phase == 2) vandenberg_step();
            return;
        case KrylovMethod::BiCGstab:
            if (phase == 1) bicgstab_start();
            if (phase == 2) bicgstab_step();
            return;
        case KrylovMethod::QMRCGstab:
            return phase == 1 ? qmrcgstab_start() : phase == 2 ? qmrcgstab_step() : qmrcgstab_finish();
        default:
            return;
    }
}

// ---- Orthomin: conjugate gradients on M_L^-1 A M_R^-1 ----

void SparseCG::orthomin_start() {
    DVector &r = work(0), &p = work(1);
    split_left(r, *b_);
    p.copy(r, pool_);
    if (diagonal_split()) {
        split_right(work(3), p);
        // the copy of A by row lengths follows the copy it is made from
        if (a_lanes_stamp_ != a_rows_stamp_) {
            a_lanes_.assign(a_rows_);
            a_lanes_stamp_ = a_rows_stamp_;
        }
    }
    rho_ = krylov::dot(r, r, pool_);
    Rnorm0_ = Rnorm_ = norm(r);
    direction_pending_ = false;
}

// The updates of x and r, the new r.r and both norms come from one pass over the vectors.
// With a diagonal split, q = D A D p and p.q come from one pass over A's rows too (taken
// by their lengths, LaneRows), and
// the pass that makes the new direction p also scales it (w = D p) for the next step.
void SparseCG::orthomin_step() {
    DVector &r = work(0), &p = work(1), &q = work(2), &w = work(3);
    DVector& x = *x_;
    const bool diagonal = diagonal_split();
    // On the caller alone the direction the last step left to make is made in the pass
    // of this step's product; on a pool it is made first, as its own pass.
    const bool alone = !pool_ || pool_->worker_count() < 2;
    if (diagonal && direction_pending_ && alone) {
        sigma_ = krylov::direction_product_dot(p, w, q, r, beta_, diag_, a_lanes_);
    } else if (diagonal) {
        if (direction_pending_) krylov::zaxpy_scaled(p, w, r, p, beta_, diag_, pool_);
        sigma_ = krylov::scaled_product_dot(q, a_rows_, w, diag_, p, pool_, &a_lanes_);
    } else {
        split_product(q, w, p);
        sigma_ = krylov::dot(p, q, pool_);
    }
    alpha_ = std::fabs(sigma_) > kTiny * std::fabs(rho_) ? rho_ / sigma_ : 1;
    const double rho_old = rho_;
    const krylov::OrthominUpdate update = krylov::orthomin_update(x, r, p, q, alpha_, norm_length_, pool_);
    rho_ = update.rho;
    beta_ = std::fabs(rho_old) > kTiny * std::fabs(rho_) ? rho_ / rho_old : 1;
    // p = r + beta p and w = D p wait for the next step: a step that ends the solve
    // reads neither.
    direction_pending_ = diagonal;
    if (!diagonal)
        krylov::zaxpy(p, r, p, beta_, pool_);
    Rnorm_ = normkind_ == 4 ? update.rnorm : norm(r);
    if (normkind_ == 4) {
        step_xnorm_ = update.xnorm;
        xnorm_known_ = true;
    }
}

// Both halves of the split scale by diag_ (split_left), and the solve reads A through
// its copy, square and as long as diag_.
bool SparseCG::diagonal_split() const {
    const bool diagonal = precon_ == Preconditioner::DInv || precon_ == Preconditioner::AtA;
    const int n = a_rows_.rows();
    return diagonal && frozen_ && a_rows_.columns() == n && diag_.length() == n;
}

void SparseCG::orthomin_finish() {
    DVector& w = work(3);
    split_right(w, *x_);
    x_->copy(w, pool_);
}

// ---- Lanczos: biconjugate gradients on M^-1 A ----

void SparseCG::lanczos_start() {
    DVector &r = work(0), &p = work(1), &rt = work(2), &pt = work(3), &w = work(6);
    apply_precon(r, &w, *b_);
    p.copy(r, pool_);
    Rnorm0_ = Rnorm_ = norm(r);
    shadow_residual(rt, r);
    pt.copy(rt, pool_);
    rho_ = krylov::dot(rt, r, pool_);
    alpha_ = 0;
}

void SparseCG::lanczos_step() {
    DVector &r = work(0), &p = work(1), &rt = work(2), &pt = work(3), &q = work(4), &qt = work(5), &w = work(6);
    DVector& x = *x_;
    transpose_product(qt, w, pt);
    left_product(q, w, p);
    sigma_ = krylov::dot(pt, q, pool_);
    if (sigma_ != 0) alpha_ = rho_ / sigma_;
    if (alpha_ == 0) alpha_ = kLanczosRestartStep;
    x.addw(p, alpha_, pool_);
    r.subw(q, alpha_, pool_);
    rt.subw(qt, alpha_, pool_);
    const double rho_old = rho_ == 0 ? 1 : rho_;
    rho_ = krylov::dot(rt, r, pool_);
    beta_ = rho_ / rho_old;
    if (beta_ == 0) beta_ = 1;
    p.zaxpy(r, p, beta_, pool_);
    pt.zaxpy(rt, pt, beta_, pool_);
    Rnorm_ = norm(r);
}

// ---- Lanczos2: two-sided Lanczos with normalised Lanczos vectors ----

void SparseCG::lanczos2_start() {
    DVector &r = work(0), &rt = work(1), &t = work(2), &v = work(3), &vt = work(4);
    DVector &a = work(5), &at = work(6), &c = work(7), &ct = work(8), &q = work(9);
    apply_precon(r, &t, *b_);
    Rnorm0_ = Rnorm_ = norm(r);
    shadow_residual(rt, r);
    left_product(t, q, r);
    delta_ = 2 * krylov::dot(t, rt, pool_);
    sign_ = delta_ < 0 ? -1 : 1;
    gamma_ = std::sqrt(std::fabs(delta_));
    const double f = gamma_ == 0 ? 1 : 1 / gamma_;
    v.copy(r, pool_).mulc(f, pool_);
    vt.copy(rt, pool_).mulc(f, pool_);
    left_product(a, q, v);
    transpose_product(at, q, vt);
    c.copy(a, pool_);
    ct.copy(at, pool_);
}

void SparseCG::lanczos2_step() {
    DVector &r = work(0), &rt = work(1), &t = work(2), &v = work(3), &vt = work(4);
    DVector &a = work(5), &at = work(6), &c = work(7), &ct = work(8), &q = work(9), &qt = work(10);
    DVector& x = *x_;
    omega_ = sign_ * (krylov::dot(rt, v, pool_) + krylov::dot(r, vt, pool_));
    x.addw(v, omega_, pool_);
    r.subw(c, omega_, pool_);
    rt.subw(ct, omega_, pool_);
    const double mu = krylov::dot(ct, a, pool_) + krylov::dot(c, at, pool_);
    q.zaxpy(a, v, -mu * sign_, pool_);
    qt.zaxpy(at, vt, -mu * sign_, pool_);
    left_product(c, t, q);
    delta_ = 2 * krylov::dot(c, qt, pool_);
    const double sign_old = sign_;
    sign_ = delta_ < 0 ? -1 : 1;
    gamma_ = std::sqrt(std::fabs(delta_));
    a.copy(v, pool_).mulc(-gamma_ * sign_old * sign_, pool_);
    at.copy(vt, pool_).mulc(-gamma_ * sign_old * sign_, pool_);
    const double f = gamma_ == 0 ? 1 : 1 / gamma_;
    v.copy(q, pool_).mulc(f, pool_);
    vt.copy(qt, pool_).mulc(f, pool_);
    left_product(c, t, v);
    transpose_product(ct, t, vt);
    a.add(c, pool_);
    at.add(ct, pool_);
    Rnorm_ = norm(r);
}

// ---- Vandenberg: conjugate gradients on the normal equations ----

// z = M^-1 M^-T t and gamma = |M^-T t|^2 (No: z = t, gamma = t.t).
void SparseCG::vandenberg_precondition(DVector& z, DVector& w, const DVector& t) {
    if (precon_ == Preconditioner::BlockInv) rt_trap("Illegal Preconditioner");
    if (precon_ == Preconditioner::No) {
        z.copy(t, pool_);
        gamma_ = krylov::dot(t, t, pool_);
        return;
    }
    solve_mt(w, t, z);
    solve_m(z, w, scratch_);
    gamma_ = krylov::dot(w, w, pool_);
}

void SparseCG::vandenberg_start() {
    DVector &r = work(0), &t = work(1), &z = work(2), &w = work(3), &p = work(4);
    r.copy(*b_, pool_);
    multiply_at(t, r);
    vandenberg_precondition(z, w, t);
    p.copy(z, pool_);
    Rnorm0_ = Rnorm_ = norm(r);
}

void SparseCG::vandenberg_step() {
    DVector &r = work(0), &t = work(1), &z = work(2), &w = work(3), &p = work(4), &q = work(5);
    DVector& x = *x_;
    multiply_a(q, p);
    delta_ = krylov::dot(q, q, pool_);
    alpha_ = delta_ == 0 ? gamma_ : gamma_ / delta_;
    x.addw(p, alpha_, pool_);
    r.subw(q, alpha_, pool_);
    Rnorm_ = norm(r);
    const double gamma_old = gamma_ == 0 ? 1 : gamma_;
    multiply_at(t, r);
    vandenberg_precondition(z, w, t);
    beta_ = gamma_ / gamma_old;
    p.zaxpy(z, p, beta_, pool_);
}

// ---- BiCGstab with right preconditioning ----

void SparseCG::bicgstab_start() {
    DVector &r = work(0), &rh = work(1), &p = work(2), &v = work(3);
    r.copy(*b_, pool_);
    Rnorm0_ = Rnorm_ = norm(r);
    shadow_residual(rh, r);
    p.fill(0);
    v.fill(0);
    rho_ = alpha_ = omega_ = 1;
}

// When A M^-1 s vanishes the step ends at h: exactly converged when s is 0, otherwise a
// breakdown that ends the iteration with s as the residual.
void SparseCG::bicgstab_step() {
    DVector &r = work(0), &rh = work(1), &p = work(2), &v = work(3), &ph = work(4);
    DVector &s = work(5), &t = work(6), &sh = work(7), &h = work(8);
    DVector& x = *x_;
    const double rho_old = rho_;
    rho_ = krylov::dot(rh, r, pool_);
    beta_ = (rho_old == 0 ? 1 : rho_ / rho_old) * (omega_ == 0 ? alpha_ : alpha_ / omega_);
    p.threesum(r, p, v, beta_, -beta_ * omega_, pool_);
    right_product(v, ph, p);
    const double rv = krylov::dot(rh, v, pool_);
    alpha_ = rv == 0 ? rho_ : rho_ / rv;
    h.zaxpy(x, ph, alpha_, pool_);
    s.zaxpy(r, v, -alpha_, pool_);
    right_product(t, sh, s);
    const double tt = krylov::dot(t, t, pool_);
    if (tt != 0) {
        omega_ = krylov::dot(t, s, pool_) / tt;
        x.zaxpy(h, sh, omega_, pool_);
        r.zaxpy(s, t, -omega_, pool_);
        Rnorm_ = norm(r);
        return;
    }
    x.copy(h, pool_);
    r.copy(s, pool_);
    Rnorm_ = norm(r);
    breakdown_ = true;
}

// ---- QMRCGstab with right preconditioning (x holds M x until the finish) ----

void SparseCG::qmrcgstab_start() {
    DVector &r = work(0), &rt = work(1), &p = work(2), &d = work(3), &v = work(4);
    r.copy(*b_, pool_);
    Rnorm0_ = Rnorm_ = norm(r);
    shadow_residual(rt, r);
    p.fill(0);
    d.fill(0);
    v.fill(0);
    theta_ = eta_ = 0;
    rho_ = alpha_ = omega_ = 1;
    tau_ = Rnorm0_;
}

void SparseCG::qmrcgstab_step() {
    DVector &r = work(0), &rt = work(1), &p = work(2), &d = work(3), &v = work(4);
    DVector &s = work(5), &t = work(6), &w = work(7);
    DVector& x = *x_;
    const double rho_old = rho_;
    rho_ = krylov::dot(rt, r, pool_);
    beta_ = (rho_ / rho_old) * (alpha_ / omega_);
    p.threesum(r, p, v, beta_, -beta_ * omega_, pool_);
    right_product(v, w, p);
    const double rv = krylov::dot(rt, v, pool_);
    alpha_ = rho_ / (rv == 0 ? 1 : rv);
    s.zaxpy(r, v, -alpha_, pool_);
    const double theta1 = norm(s) / (tau_ == 0 ? 1 : tau_);
    const double c1 = 1 / std::sqrt(1 + theta1 * theta1);
    const double tau1 = tau_ * theta1 * c1;
    const double eta1 = c1 * c1 * alpha_;
    d.zaxpy(p, d, theta_ * theta_ * eta_ / alpha_, pool_);
    x.addw(d, eta1, pool_);
    right_product(t, w, s);
    const double tt = krylov::dot(t, t, pool_);
    if (tt == 0) {
        // s = 0 makes the first half step exact; otherwise the method has broken down
        r.copy(s, pool_);
        Rnorm_ = norm(r);
        breakdown_ = true;
        return;
    }
    omega_ = krylov::dot(t, s, pool_) / tt;
    r.zaxpy(s, t, -omega_, pool_);
    Rnorm_ = norm(r);
    theta_ = Rnorm_ / tau1;
    const double c = 1 / std::sqrt(1 + theta_ * theta_);
    tau_ = tau1 * theta_ * c;
    eta_ = c * c * omega_;
    d.zaxpy(s, d, theta1 * theta1 * eta1 / omega_, pool_);
    x.addw(d, eta_, pool_);
}

void SparseCG::qmrcgstab_finish() {
    DVector &s = work(5), &w = work(7);
    apply_precon(w, &s, *x_);
    x_->copy(w, pool_);
}
