// SparseCG: the preconditioned Krylov solver of A x = b for a SparseMatrix A, used for
// the global systems, the FIT least-squares systems and the spline interpolation. A
// solve is prepared once (strategy, matrix, block structure) and then run any number of
// times; the preconditioner is built by the first solve after a change and reused.
//
//     SparseCG solver;
//     solver.set_strategy(strategy);         // method, preconditioner, tolerances, resources
//     solver.set_matrix(&a, "Global");
//     solver.set_blocks(0, 0, 0, sizes);     // node block sizes, for BInv and BlockInv
//     int status = solver.cg(x, b);          // 0: accepted
//
// The interface callers rely on:
//  - cg starts every solve from x = 0, whatever x holds: x is resized to b's length and
//    receives the solution (the last iterate, mapped back for the methods that iterate
//    on M x). x and b may be one vector.
//  - setup_precon() only chooses the method and preconditioner and builds M; applying
//    M^-1 to a vector (x := M^-1 b, which callers also call setup_precon) is apply_precon.
//  - set_blocks(blockparam, special_block, ic_limit, blocksizes) is the block partition
//    of the callers: blocksizes the node block sizes; blockparam the position of the
//    global block, kept for the caller and not read; special_block the position of the
//    constraint block, which takes its Schur complement (0: none); ic_limit the row
//    offset of the constraint rows: only rows numbered after it may give the incomplete
//    Cholesky factor a negative pivot (0: none may).
//  - The status: 0 alone is success. Positive: the iteration stopped without meeting the
//    acceptance rule (4 at the iteration limit, 2 earlier: the solution norm stagnated or
//    the method broke down). Negative: failure (-1 bad length, -2 bad initialisation,
//    -3 divergence or an unexpected exception, -4 interrupt, -5 a NaN norm). After a
//    solve count(), xnorm(), flag(), method() and symmetric() tell what happened.
//
// Progress, convergence values and interrupt polls go through the hooks of A (the
// incomplete factor forwards its own hooks to A). One solver object is used by one
// thread at a time; its vector operations and products run on the strategy's pool,
// unless the system is too small for the pool to pay or its preconditioner is solved
// serially between them (solve_pool).
//
// A solve reads A, its transpose and the preconditioner through compressed copies
// (CompressedRows, CompressedFactor), so A must not change while cg runs, and may change
// between solves; a solve after a write to A sets up again as after set_matrix (the
// symmetry tested again when it was tested). What the solver builds from A (the
// preconditioner, the copies of A and of its transpose, the symmetry test) is kept by
// A's modification stamp (SparseMatrix::stamp) and reused while the stamp stays: a
// set-up after set_strategy, set_blocks or set_matrix with the same matrix builds the
// preconditioner again only when A has been written since, or the preconditioner asked
// for, the symmetry, the method's need of one, the block sizes, the constraint limit,
// the band width or the pool's use of tiles differ from those it was built with. The
// tolerances and limits are taken at every set_strategy. The products and solves give
// the results of the serial SparseMatrix operations bit for bit, and the iteration's dot
// products and norms are summed by lanes that the length alone fixes, so a solve gives
// the same result with every worker count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg_kernels.h"
#include "baselib/numerics/sparse_compressed_rows.h"

class DBandMatrix;
class DMatrixV;
class DVectorPool;
class LVectorV;
class ServiceThreadVector;
class SparseMatrix;

// Status codes of a solve (flag_name gives their texts).
struct SolverStatus {
    enum : int {
        NotFinite = -5,     // a residual or solution norm that is NaN or infinite
        Interrupt = -4,
        Failed = -3,
        BadInitialization = -2,
        BadLength = -1,
        Ok = 0,
        Unknown = 1,
        Terminated = 2,
        Abort = 3,
        IterationLimit = 4,
    };
};

class SparseCG {
public:
    SparseCG();
    ~SparseCG();
    SparseCG(const SparseCG&) = delete;
    SparseCG& operator=(const SparseCG&) = delete;

    // ---- preparing a solve ----

    // Copies the method, preconditioner, band width, shadow choice, tolerances, limit,
    // divergence factor and the work pool; takes the worker pool from the place the
    // strategy names. Forces a new set-up and a new symmetry test.
    void set_strategy(const SolverStrategy& strategy);
    // The matrix (borrowed) and its name; forces a new set-up and a new symmetry test.
    void set_matrix(SparseMatrix* a, const char* name);
    // The block structure of the block preconditioners; forces a new set-up.
    void set_blocks(int blockparam, int special_block, int ic_limit, const NVector& blocksizes);
    // The number of leading elements the norms are taken over (0: all).
    void set_norm_length(int n) { n_ = n; }
    // Chooses the method and preconditioner and builds the preconditioner, falling back
    // along DInv -> AtA, BInv -> DInv and ILU -> BInv when a build fails. False when no
    // method can run (FGMRes, or a number outside the table).
    bool setup_precon();
    // check_symmetry of A within 1e-6 decides `symmetric`.
    void test_symmetry();

    // ---- solves side by side with one preconditioner ----

    // For solves of one matrix on several threads at once, each with a solver of its
    // own and none on a pool: prepare_shared sets this solver up and takes the copy of
    // the matrix that its solves read, on one thread before any of them runs; a solver
    // given share_from(owner) then solves with the owner's incomplete factor and copy
    // of the matrix, read and never written, instead of building its own (the same bits:
    // the same build from the same matrix). Both must have the same matrix, unchanged
    // since, and the same settings (set_strategy, set_blocks) without a pool. Only an
    // incomplete factor is shared; share_from is false, and the solver builds its own
    // as before, otherwise. A solver set up again (set_strategy, set_matrix, set_blocks,
    // a write to the matrix) stops sharing.
    bool prepare_shared();
    bool share_from(const SparseCG& owner);

    // ---- solving ----

    int cg(DVector& x, const DVector& b);
    // Solves for the columns 1..k of B one after another, each solution replacing its
    // column; returns the most severe status met (any failure over any unaccepted stop
    // over success) and stops at an interrupt.
    int cgm(SparseMatrix& b, int k);

    // ---- the preconditioner and the operator products (M = M_L M_R for Orthomin) ----

    // z = M^-1 r; work, when given, is the intermediate the block inverses need.
    void apply_precon(DVector& z, DVector* work, const DVector& r);
    // z = M_L^-1 A M_R^-1 x (w receives A M_R^-1 x).
    void split_product(DVector& z, DVector& w, const DVector& x);
    // z = M^-1 A x (w receives A x).
    void left_product(DVector& z, DVector& w, const DVector& x);
    // z = A M^-1 x (w receives M^-1 x).
    void right_product(DVector& z, DVector& w, const DVector& x);
    // z = A^T M^-T x (w receives M^-T x).
    void transpose_product(DVector& z, DVector& w, const DVector& x);
    // out = the explicitly preconditioned matrix A M^-1 (No, DInv, AtA, BInv); false, with
    // a line in the thread's log, for the others.
    bool bundle_precon(SparseMatrix& out);
    void print_precon(FILE* file);

    // ---- pieces of the iteration, open for inspection ----

    // Moves the windows of the last residual and solution norms and returns Xvariance.
    double window_statistics(int count, double xnorm, double rnorm);
    // The shadow residual of the two-sided methods, by `rt`. Random values come from the
    // strategy's generator, or without one from a generator seeded with a fixed number
    // at each call, so that such a solve repeats bit for bit.
    void shadow_residual(DVector& shadow, const DVector& r);
    // The rotation with c a + s b = r = sqrt(a^2 + b^2).
    static void plane_rotation(double a, double b, double& c, double& s, double& r);
    // The text of a status (callers also call it cg_flag_name).
    static const char* flag_name(int code);

    // ---- what a solve left ----

    int method() const { return method_; }
    int precon() const { return precon_; }
    bool symmetric() const { return symmetric_; }
    int symstate() const { return symstate_; }
    int flag() const { return Flag_; }
    int count() const { return count_; }
    int itlimit() const { return itlimit_; }
    double rnorm0() const { return Rnorm0_; }
    double rnorm() const { return Rnorm_; }
    double xnorm() const { return Xnorm_; }
    double raverage() const { return Raverage_; }
    double xaverage() const { return Xaverage_; }
    const char* name() const { return name_.c_str(); }
    const char* label() const { return label_.c_str(); }
    SparseMatrix* matrix() const { return A_; }
    // The number of preconditioner builds this solver has made (a set-up that reuses the
    // one in place makes none).
    int precon_builds() const { return precon_builds_; }
    // The built preconditioner parts (empty until built).
    const SparseMatrix* precon_matrix() const { return P_.get(); }
    const DVector& precon_diagonal() const { return diag_; }

private:
    // The work vectors of a solve, borrowed from the work pool.
    static constexpr int kMaxWork = 12;
    void take_work(int k);
    void return_work();
    DVector& work(int i) { return *work_[i]; }

    // M^-1, M^-T and the two halves of the split of Orthomin.
    void solve_m(DVector& z, const DVector& r, DVector& scratch);
    void solve_mt(DVector& z, const DVector& r, DVector& scratch);
    void split_left(DVector& z, const DVector& r);
    void split_right(DVector& z, const DVector& r);
    bool build_precon();
    // What a preconditioner is built from: A's stamp and the settings the build reads.
    struct PreconSource {
        uint64_t stamp = 0;   // 0: nothing built
        int requested = Preconditioner::Undef;
        bool symmetric = false;
        bool symmetric_method = false;
        bool pooled = false;
        int ic_limit = 0;
        int special_block = 0;
        int bandwidth = 0;
        NVector blocksizes;
        bool operator==(const PreconSource& other) const;
    };
    PreconSource precon_source(int requested) const;
    // What the solves read: this solver's own build, or the owner's it shares.
    const SparseCG& built() const { return shared_owner_ ? *shared_owner_ : *this; }
    bool same_settings(const SparseCG& other) const;
    int choose_precon() const;
    bool blocks_cover_rows() const;
    void build_transpose();
    // The compressed parts of the preconditioner just built.
    void compress_precon();
    // The pool the solve's kernels run on: the strategy's, or none where serial runs
    // are faster. Every kernel gives the same result either way.
    ServiceThreadVector* solve_pool() const;
    // y = A x, y = A^T x (the copies taken by cg while it runs, else the matrix itself),
    // y = P x, y = P^T x.
    void multiply_a(DVector& y, const DVector& x);
    void multiply_at(DVector& y, const DVector& x);
    void multiply_p(DVector& y, const DVector& x);
    void multiply_pt(DVector& y, const DVector& x);

    // The iteration (sparse_cg_iteration.cpp).
    void method_step(int phase);
    void iterate(int handle);
    void step_on_pool_or_caller(PoolChoice& choice);
    void accept_or_reject();
    double norm(const DVector& v) const;
    void orthomin_start();
    void orthomin_step();
    // The split of M is D on both sides, and q = D A D p can be formed in one pass.
    bool diagonal_split() const;
    void orthomin_finish();
    void lanczos_start();
    void lanczos_step();
    void lanczos2_start();
    void lanczos2_step();
    void vandenberg_precondition(DVector& z, DVector& w, const DVector& t);
    void vandenberg_start();
    void vandenberg_step();
    void bicgstab_start();
    void bicgstab_step();
    void qmrcgstab_start();
    void qmrcgstab_step();
    void qmrcgstab_finish();

    // settings
    const SolverStrategy* strategy_ = nullptr;
    BString name_;
    BString label_;
    int requested_method_ = KrylovMethod::Undef;
    int requested_precon_ = Preconditioner::Undef;
    int method_ = KrylovMethod::Undef;
    bool symmetric_ = false;
    int rt_ = 0;
    int precon_ = Preconditioner::Undef;
    int bandwidth_ = 0;
    double relaxmax_ = 1000.0;
    double Rabort_ = 1e6;
    int symstate_ = 0;   // 0 not tested, 1 symmetric, 2 nonsymmetric
    uint16_t maxblock_ = 0;
    bool has_blocks_ = false;
    int count_ = 0;
    int normkind_ = 4;
    int blockparam_ = 0;
    int special_block_ = 0;
    int ic_limit_ = 0;
    bool needsetup_ = true;
    double relerr_ = 1e-6;
    double abserr_ = 0;
    int itlimit_ = 1000;
    int n_ = 0;

    // iteration state
    int Flag_ = 0;
    double relerr_now_ = 0;
    double abserr_now_ = 0;
    double Rnorm0_ = 0;
    double Rnorm_ = 0;
    double Rnormin_ = 0;
    double Raverage_ = 0;
    double Xnorm_ = 0;
    double Xaverage_ = 0;
    double Xvariance_ = 0;
    bool breakdown_ = false;   // the method can make no further step
    bool direction_pending_ = false;   // Orthomin's diagonal split: p and w wait for the next product
    bool xnorm_known_ = false;   // the step gave the norm of its new x in step_xnorm_
    double step_xnorm_ = 0;
    int norm_length_ = 0;
    static constexpr int kWindow = 11;   // ten differences of consecutive norms
    double rhistory_[kWindow] = {};
    double xhistory_[kWindow] = {};
    double rho_ = 0, alpha_ = 0, beta_ = 0, omega_ = 0, sigma_ = 0, gamma_ = 0, delta_ = 0, sign_ = 1;
    double theta_ = 0, eta_ = 0, tau_ = 0;

    // operands and resources
    DVector* x_ = nullptr;
    const DVector* b_ = nullptr;
    SparseMatrix* A_ = nullptr;
    NVector blocksizes_;
    ServiceThreadVector* job_pool_ = nullptr;   // the strategy's
    ServiceThreadVector* pool_ = nullptr;       // the solve's (solve_pool)
    std::unique_ptr<SparseMatrix> At_;
    int nwork_ = 0;
    DVector* work_[kMaxWork] = {};
    DVector diag_;
    DVector scratch_;
    std::unique_ptr<SparseMatrix> P_;
    std::unique_ptr<DBandMatrix> band_;
    std::unique_ptr<DBandMatrix> bandT_;
    std::unique_ptr<DMatrixV> blocklu_;
    std::unique_ptr<LVectorV> pivots_;
    bool frozen_ = false;   // cg is running: a_rows_ (and at_rows_) hold A (and A^T)
    CompressedRows a_rows_;
    CompressedRows at_rows_;
    krylov::LaneRows a_lanes_;     // a_rows_ by lanes and row lengths, for the diagonal split
    uint64_t a_rows_stamp_ = 0;
    uint64_t a_lanes_stamp_ = 0;    // A's stamp when each copy was taken (0: none)
    uint64_t at_rows_stamp_ = 0;
    uint64_t transpose_stamp_ = 0; // of At_
    PreconSource built_from_;      // of the preconditioner in place
    int built_precon_ = Preconditioner::Undef;
    int precon_builds_ = 0;
    uint64_t symmetry_stamp_ = 0;  // A's stamp at the last symmetry test (0: none)
    bool symmetry_result_ = false;
    CompressedRows p_rows_;    // BInv
    CompressedRows pt_rows_;
    CompressedFactor factor_;  // ILU
    std::unique_ptr<DVectorPool> ownpool_;
    DVectorPool* workpool_ = nullptr;
    const SparseCG* shared_owner_ = nullptr;   // share_from's owner; null: this solver's own
};
