// The iterative solver: solves of Poisson and convection-diffusion systems by every
// method and preconditioner, the automatic choices and fall-backs, the stop and
// acceptance rules, interrupts and errors, the multi-column solve, and the helpers of
// the iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "baselib/numerics/ran_table.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/containers/work_pools.h"
#include "baselib/runtime/service_threads.h"
#include "support/grid_matrices.h"
#include "support/sparse_matrices.h"

using sparse_test::grid_matrix;
using sparse_test::raised_by;
using sparse_test::Row;
using sparse_test::set_rows;
using sparse_test::ThreadLogCapture;
using sparse_test::vector_of;

namespace {

using M = KrylovMethod;
using P = Preconditioner;

// The tests multiply A by this vector to make a right-hand side whose exact solution is all ones,
// so the error of a solve can be read off as the distance of x from 1.
DVector ones(int n) {
    DVector v(n);
    v.fill(1);
    return v;
}

// Entries are numbered from 1 to length(). An empty vector gives 0, so callers check the status of
// the solve as well.
double max_abs_difference(const DVector& x, double value) {
    double d = 0;
    for (int i = 1; i <= x.length(); ++i) d = std::max(d, std::fabs(x[i] - value));
    return d;
}

// max |b - A x| / max |b|
double relative_residual(const SparseMatrix& a, const DVector& x, const DVector& b) {
    // The product is formed again from the matrix itself, so the check does not depend on the
    // residual norm that the solver reports.
    DVector ax;
    a.multiply(ax, x);
    double r = 0, s = 0;
    for (int i = 1; i <= b.length(); ++i) r = std::max(r, std::fabs(b[i] - ax[i])), s = std::max(s, std::fabs(b[i]));
    // The division needs a right-hand side with at least one nonzero entry; for an all-zero b it
    // would be 0 / 0.
    return r / s;
}

// The division n / m drops a remainder: 3721 unknowns in blocks of 2 give 1860 blocks, which cover
// 3720 rows. The sizes are kept as 16-bit numbers, so m must fit in one.
NVector uniform_blocks(int n, int m) {
    NVector v;
    for (int i = 0; i < n / m; ++i) v.push(static_cast<uint16_t>(m));
    return v;
}

// Counts the work vectors that are still lent out. The tests expect 0 after a solve while the
// solver is still alive, which shows that cg itself gives its vectors back and does not leave that
// to a destructor.
int vectors_in_use(const DVectorPool& pool) {
    int n = 0;
    for (int i = 1; i <= pool.length(); ++i) n += pool.in_use(i) ? 1 : 0;
    return n;
}

// A strategy with its own work pool and generator.
struct Resources {
    // The strategy is given the addresses of the two members declared before it, so they are
    // constructed first and destroyed last. A copy of this struct would hold a strategy that still
    // refers to the members of the source. The fixed seed makes the random draws the same in each
    // new Resources. The null second argument means no worker pool, so these solves run serially.
    Resources() : strategy(&vectors, nullptr, &random) { random.seed(12345); }
    DVectorPool vectors;
    RanTable random;
    SolverStrategy strategy;
};

// What the check-in hook of a HookedGrid throws.
enum class Throw { nothing, rt_exception, standard, other };

// A matrix whose hooks record the progress phases and can stop or throw.
class HookedGrid : public SparseMatrix {
public:
    // The handle 7 is an arbitrary mark: the solver has to hand it back when it closes the phase,
    // so "end 7" in the events shows that the phase that was opened is the one that was closed.
    int progress_start(const char* caption, int) override {
        events.push_back(std::string("start ") + caption);
        return 7;
    }
    void progress_start_default(int handle) override { events.push_back("end " + std::to_string(handle)); }
    // The call is counted before anything is thrown, so the throwing call is included and a count
    // of 1 means the solve ended at its first check-in. The thrown int 17 is not derived from
    // std::exception, so a handler for standard exceptions alone would not catch it.
    void check_in() override {
        ++check_ins;
        if (throws == Throw::rt_exception) throw RTException("CHECK IN", stop_exec);
        if (throws == Throw::standard) throw std::runtime_error("check in");
        if (throws == Throw::other) throw 17;
    }
    bool stop_requested() override { return stop; }
    std::vector<std::string> events;
    int check_ins = 0;
    bool stop = false;
    Throw throws = Throw::nothing;
};

// Solves A x = A 1 serially and on pools of 1, 2, 4 and 8 workers: the same status,
// iterations and solution bit for bit.
void expect_the_same_solution_on_every_pool(SparseMatrix& a, int method, int precon, const std::string& what) {
    const int n = a.nrow();
    DVector b;
    a.multiply(b, ones(n));
    // Each call makes new resources with the same seed, a new solver and thus a new
    // preconditioner. Nothing carries over from one run to the next, so the worker pool is the one
    // thing that differs between them.
    auto solve = [&](ServiceThreadVector* pool, DVector& x, int& count) {
        Resources s;
        // The strategy takes the address of a pool pointer, not the pool itself, so the parameter
        // is put in a local variable that outlives the solve. A null pool is passed the same way
        // and gives the serial run. The strategy made by Resources is left aside because it has no
        // pool.
        ServiceThreadVector* holder = pool;
        SolverStrategy strategy(&s.vectors, &holder, &s.random);
        strategy.Method = method;
        strategy.Precon = precon;
        // Four times the default limit of 1000 iterations and a tolerance of 1e-9 in place of 1e-6
        // make the runs long, so a difference in rounding between pools has many steps in which to
        // show.
        strategy.Itlimit = 4000;
        strategy.Relerr = 1e-9;
        SparseCG solver;
        solver.set_strategy(strategy);
        solver.set_matrix(&a, "Workers");
        solver.set_blocks(0, 0, 0, uniform_blocks(n, 2));
        const int status = solver.cg(x, b);
        count = solver.count();
        return status;
    };
    DVector serial;
    int serial_count = 0;
    const int serial_status = solve(nullptr, serial, serial_count);
    // Positive codes are stops short of the tolerance and negative ones are failures. A settled or
    // limited stop is allowed, since what matters is that each pool stops in the same way; the
    // looser residual bound of 1e-3 goes with that.
    EXPECT_GE(serial_status, SolverStatus::Ok) << what;
    EXPECT_LE(relative_residual(a, serial, b), 1e-3) << what;
    ServiceThreadVector two(2, stdout, stdout), four(4, stdout, stdout), eight(8, stdout, stdout);
    ServiceThreadVector one(1, stdout, stdout);
    for (ServiceThreadVector* pool : {&one, &two, &four, &eight}) {
        DVector x;
        int count = 0;
        EXPECT_EQ(solve(pool, x, count), serial_status) << what << " on " << pool->worker_count();
        EXPECT_EQ(count, serial_count) << what << " on " << pool->worker_count();
        // The lengths are compared first so that memcmp does not read beyond the shorter vector.
        // Comparing bytes is stricter than comparing values: it would tell 0.0 from -0.0, which ==
        // does not.
        const bool same = x.length() == serial.length() &&
                          std::memcmp(x.begin(), serial.begin(), sizeof(double) * x.length()) == 0;
        EXPECT_TRUE(same) << what << " on " << pool->worker_count();
    }
}

}  // namespace

// ---- solves ----

TEST(SparseCGSolve, PoissonByOrthominWithEverySplitPreconditioner) {
    SparseMatrix a;
    // A grid of 60 by 60 gives 3600 unknowns. The last argument is the skew: 0 leaves the matrix
    // symmetric, as Orthomin with a split preconditioner needs.
    grid_matrix(a, 60, 4, 0);
    DVector b;
    a.multiply(b, ones(a.nrow()));
    for (int precon : {P::ILU, P::DInv, P::No, P::AtA, P::BInv, P::BLU}) {
        Resources s;
        s.strategy.Method = M::Orthomin;
        s.strategy.Precon = precon;
        // The bandwidth is read by the band factor BLU, and the blocks set below by BInv. They are
        // given for all the preconditioners so that one set-up serves the whole loop.
        s.strategy.bandwidth = 21;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "Poisson");
        solver.set_blocks(0, 0, 0, uniform_blocks(a.nrow(), 2));
        DVector x;
        EXPECT_EQ(solver.cg(x, b), SolverStatus::Ok) << precon_name(precon);
        // the other splittings stop on the settled solution norm a little earlier
        if (precon == P::ILU || precon == P::DInv) {
            EXPECT_LE(max_abs_difference(x, 1), 1e-4) << precon_name(precon) << " after " << solver.count();
        }
        EXPECT_LE(relative_residual(a, x, b), 1e-4) << precon_name(precon) << " after " << solver.count();
        // A set-up may replace a preconditioner that it cannot build by another one. These two
        // checks make sure that the pair asked for is the pair that solved the system.
        EXPECT_EQ(solver.method(), M::Orthomin);
        EXPECT_EQ(solver.precon(), precon);
        EXPECT_EQ(vectors_in_use(s.vectors), 0);
        // the right-hand side given as the solution vector is read before x is cleared
        DVector y;
        // The same vector is passed as solution and right-hand side. If cg cleared x before
        // reading b, it would see a zero right-hand side and return zeros with status Ok, so the
        // values are compared with x as well as the status.
        y.copy(b, nullptr);
        EXPECT_EQ(solver.cg(y, y), SolverStatus::Ok) << precon_name(precon);
        EXPECT_EQ(sparse_test::values_of(y), sparse_test::values_of(x)) << precon_name(precon);
    }
}

// The skew of 0.4 makes the matrix nonsymmetric, which rules out Orthomin; the other methods are
// run with the preconditioners they are paired with in the list below.
TEST(SparseCGSolve, ConvectionDiffusionByEveryMethodAndPreconditioner) {
    SparseMatrix a;
    grid_matrix(a, 40, 4, 0.4);
    const int n = a.nrow();
    DVector b;
    a.multiply(b, ones(n));
    struct Case {
        int method;
        int precon;
    };
    // The nested loops give 4 x 5 = 20 pairs, and the lines after them add 3 with AtA, 2 with
    // BlockInv and 1 for Lanczos2, 26 in all. Vandenberg is left out of the AtA pairs, and
    // BlockInv is paired with the two stabilised methods.
    std::vector<Case> cases;
    for (int method : {M::Lanczos, M::BiCGstab, M::QMRCGstab, M::Vandenberg})
        for (int precon : {P::No, P::DInv, P::BInv, P::ILU, P::BLU}) cases.push_back({method, precon});
    for (int method : {M::Lanczos, M::BiCGstab, M::QMRCGstab}) cases.push_back({method, P::AtA});
    for (int method : {M::BiCGstab, M::QMRCGstab}) cases.push_back({method, P::BlockInv});
    // the normalised two-sided Lanczos converges like the normal equations: within the
    // limit only with the strong preconditioner
    cases.push_back({M::Lanczos2, P::ILU});
    for (const Case& c : cases) {
        Resources s;
        s.strategy.Method = c.method;
        s.strategy.Precon = c.precon;
        s.strategy.bandwidth = 21;
        s.strategy.Itlimit = 4000;
        s.strategy.Relerr = 1e-9;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "Convection");
        solver.set_blocks(0, 0, 0, uniform_blocks(n, 2));
        DVector x;
        const std::string what = std::string(method_name(c.method)) + "/" + precon_name(c.precon);
        const int status = solver.cg(x, b);
        // BiCG and the normal equations can settle before the tolerance is met: then
        // the stop is reported, not taken for success
        EXPECT_GE(status, SolverStatus::Ok) << what << " after " << solver.count();
        // These pairs must meet the tolerance. For the rest a positive status is accepted, and the
        // residual bound below still limits how far from a solution they may stop.
        if (c.method == M::BiCGstab || c.method == M::QMRCGstab || c.precon == P::ILU) {
            EXPECT_EQ(status, SolverStatus::Ok) << what << " after " << solver.count();
        }
        EXPECT_EQ(solver.precon(), c.precon) << what;
        EXPECT_FALSE(solver.symmetric()) << what;
        EXPECT_LE(relative_residual(a, x, b), 1e-4) << what << " after " << solver.count() << " status " << status;
    }
}

// Orthomin runs on the symmetric Poisson matrix and the other methods on the skewed one; the flag
// in each case picks the matrix. Both are built once and shared by the cases, which is possible
// because a solve does not have to change its matrix.
TEST(SparseCGSolve, EveryWorkerCountGivesTheSameSolutionBitForBit) {
    // 61 x 61 unknowns: 14 lanes for the reductions and rows that no worker count
    // divides; every method, and every preconditioner that runs on the pool.
    SparseMatrix poisson, convection;
    grid_matrix(poisson, 61, 4, 0);
    grid_matrix(convection, 61, 4, 0.4);
    struct Case {
        bool symmetric;
        int method;
        int precon;
    };
    const Case cases[] = {
        {true, M::Orthomin, P::ILU},     {true, M::Orthomin, P::DInv},   {true, M::Orthomin, P::BInv},
        {false, M::Lanczos, P::ILU},     {false, M::Lanczos, P::BInv},   {false, M::Lanczos2, P::ILU},
        {false, M::Vandenberg, P::ILU},  {false, M::BiCGstab, P::ILU},   {false, M::BiCGstab, P::BlockInv},
        {false, M::QMRCGstab, P::DInv},  {false, M::QMRCGstab, P::AtA},
    };
    for (const Case& c : cases) {
        SparseMatrix& a = c.symmetric ? poisson : convection;
        const std::string what = std::string(method_name(c.method)) + "/" + precon_name(c.precon);
        expect_the_same_solution_on_every_pool(a, c.method, c.precon, what);
    }
}

// 205 x 205 unknowns: the factors are cut into tiles that the pools share out, and
// the diagonal split's direction is made in the product's pass on the caller alone and
// in a pass of its own on a pool, step by step as the faster of the two takes them.
TEST(SparseCGSolve, EveryWorkerCountGivesTheSameSolutionOfALargeSystemBitForBit) {
    // 205 x 205 gives 42025 unknowns. The helper hands out blocks of 2, which cover 42024 of them;
    // the pairs solved here, ILU and DInv, are not block preconditioners.
    SparseMatrix poisson, convection;
    grid_matrix(poisson, 205, 4, 0);
    grid_matrix(convection, 205, 4, 0.4);
    expect_the_same_solution_on_every_pool(poisson, M::Orthomin, P::ILU, "Orthomin/ILU");
    expect_the_same_solution_on_every_pool(poisson, M::Orthomin, P::DInv, "Orthomin/DInv");
    expect_the_same_solution_on_every_pool(convection, M::Lanczos, P::ILU, "Lanczos/ILU");
}

TEST(SparseCGPreconditioner, ProductsApplyTheInverseOfOneMatrixInTheRightOrder) {
    // On a tridiagonal matrix the LU, band and one-block preconditioners are exact, so
    // M^-1 A x, A M^-1 x and A^T M^-T x all give x back; the Cholesky factor is exact
    // for A + 0.01 diag(A).
    const int n = 6;
    // Both matrices have the same diagonal and lower entries and differ above the diagonal. For i
    // = 2 the nonsymmetric row is -1.2, 4.4, -0.4 and the symmetric one -1.2, 4.4, -1.3; row 3 has
    // -1 - 0.3 = -1.3 in column 2, so the second matrix equals its transpose.
    std::vector<Row> nonsymmetric, symmetric;
    for (int i = 1; i <= n; ++i) {
        Row r, t;
        if (i > 1) r.push_back({i - 1, -1.0 - 0.1 * i}), t.push_back({i - 1, -1.0 - 0.1 * i});
        r.push_back({i, 4.0 + 0.2 * i}), t.push_back({i, 4.0 + 0.2 * i});
        if (i < n) r.push_back({i + 1, -0.5 + 0.05 * i}), t.push_back({i + 1, -1.0 - 0.1 * (i + 1)});
        nonsymmetric.push_back(r);
        symmetric.push_back(t);
    }
    struct Case {
        int method;
        int precon;
        bool symmetric_matrix;
    };
    const Case cases[] = {
        {M::BiCGstab, P::ILU, false},      {M::BiCGstab, P::BLU, false}, {M::BiCGstab, P::BInv, false},
        {M::BiCGstab, P::BlockInv, false}, {M::Orthomin, P::BInv, true},
    };
    // The entries differ in size and sign, so a product that mixed up rows or applied the factors
    // in the wrong order would not give this vector back by chance.
    const DVector x = vector_of({1, -2, 3, 0.5, -1, 2});
    for (const Case& c : cases) {
        SparseMatrix a;
        set_rows(a, n, c.symmetric_matrix ? symmetric : nonsymmetric);
        Resources s;
        s.strategy.Method = c.method;
        s.strategy.Precon = c.precon;
        // The matrix has one diagonal on either side of the main one, so this bandwidth lets the
        // band factor hold all of it and makes BLU exact.
        s.strategy.bandwidth = 2;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "T");
        // One block of all 6 rows turns the block preconditioners into an inverse of the whole
        // matrix, which is why the results can be held to 1e-13.
        NVector one_block;
        one_block.push(n);
        solver.set_blocks(0, 0, 0, one_block);
        // The products are called outside cg, so the preconditioner has to be built by hand first.
        // The next check matters because a fall-back would also return true and leave a
        // preconditioner that is not exact.
        ASSERT_TRUE(solver.setup_precon());
        ASSERT_EQ(solver.precon(), c.precon);
        const std::string what = std::string(method_name(c.method)) + "/" + precon_name(c.precon);
        DVector ax, z, w;
        a.multiply(ax, x);
        solver.apply_precon(z, nullptr, ax);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(z[i], x[i], 1e-13) << what << " apply " << i;
        if (c.method == M::Orthomin) continue;
        // The products differ in where the matrix stands: left applies A and then the inverse,
        // right applies the inverse and then A, and transpose uses both transposed. With an exact
        // inverse all of them return x, so an error in the order shows on the nonsymmetric matrix.
        solver.left_product(z, w, x);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(z[i], x[i], 1e-13) << what << " left " << i;
        solver.right_product(z, w, x);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(z[i], x[i], 1e-13) << what << " right " << i;
        solver.transpose_product(z, w, x);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(z[i], x[i], 1e-13) << what << " transpose " << i;
    }
    // The Cholesky factor, applied forward then backward.
    SparseMatrix a;
    set_rows(a, n, symmetric);
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::ILU;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "T");
    ASSERT_TRUE(solver.setup_precon());
    SparseMatrix raised;
    raised.copy_rows(a, 0, 0);
    // The diagonal is raised by 1% to match the matrix that the Cholesky factor stands for: 4.2 in
    // row 1 becomes 4.242. Applying the preconditioner to this product must give x, whereas a
    // product with the plain matrix would miss it by far more than 1e-13.
    for (int i = 1; i <= n; ++i) raised.store(i, i, 0, 1.01 * a.get(i, i));
    DVector mx, z;
    raised.multiply(mx, x);
    solver.apply_precon(z, nullptr, mx);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(z[i], x[i], 1e-13) << "IC " << i;
    // Input and output are the same vector, so the forward and backward sweeps have to work on
    // values they have already overwritten.
    solver.apply_precon(mx, nullptr, mx);   // in place
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(mx[i], x[i], 1e-13) << "IC in place " << i;
}

// ---- choices and fall-backs ----

TEST(SparseCGSetup, AutomaticChoiceFollowsSizeSymmetryAndBlocks) {
    // Method and preconditioner are left Undef in the strategy, so the set-up makes both choices
    // from the matrix and the blocks. These cases pin the choices at sizes on either side of the
    // change from ILU to the cheaper inverses, not the exact size where it happens.
    struct Case {
        const char* what;
        int rows;
        double skew;
        int block;   // 0: no block sizes
        int method;
        int precon;
    };
    const Case cases[] = {
        {"symmetric, 50000 rows", 50000, 0, 0, M::Orthomin, P::ILU},
        {"symmetric, 100000 rows, blocks of 1", 100000, 0, 1, M::Orthomin, P::DInv},
        {"symmetric, 100000 rows, blocks of 2", 100000, 0, 2, M::Orthomin, P::BInv},
        {"symmetric, 100000 rows, no blocks", 100000, 0, 0, M::Orthomin, P::DInv},
        {"nonsymmetric", 400, 0.3, 0, M::Lanczos, P::DInv},
    };
    for (const Case& c : cases) {
        SparseMatrix a;
        // A row count that is a square gives a grid: 400 gives a side of 20. For 50000 the side
        // rounds to 224, and 224 x 224 = 50176 does not match, so a diagonal matrix is built
        // instead; 100000 gives 316 and 99856, again no match.
        const int side = static_cast<int>(std::lround(std::sqrt(c.rows)));
        if (side * side == c.rows)
            grid_matrix(a, side, 4, c.skew);
        else {
            std::vector<Row> rows;
            // One entry in each row, with the values 3, 4, 2 repeating down the diagonal. The
            // matrix is symmetric with positive pivots, so ILU cannot fail and the choice seen is
            // the first one, not a fall-back.
            for (int i = 1; i <= c.rows; ++i) rows.push_back({{i, 2.0 + i % 3}});
            set_rows(a, c.rows, rows);
        }
        Resources s;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, c.what);
        // Leaving set_blocks uncalled is a case of its own: without block sizes the large
        // symmetric matrix gets DInv, just as with blocks of 1.
        if (c.block) solver.set_blocks(0, 0, 0, uniform_blocks(c.rows, c.block));
        ASSERT_TRUE(solver.setup_precon()) << c.what;
        EXPECT_EQ(solver.method(), c.method) << c.what;
        EXPECT_EQ(solver.precon(), c.precon) << c.what;
    }
}

// A set-up keeps the preconditioner built from the same matrix with the same settings,
// and builds it again after any write to the matrix or any change of what the build
// reads; either way the solve gives what a new solver gives, bit for bit.
TEST(SparseCGSetup, ThePreconditionerIsKeptUntilItsMatrixOrItsSettingsChange) {
    const int n = 24 * 24;
    // The factors run through 1.25, 1.5, 1.75, 2 and 1. Applying the same vector to rows and
    // columns keeps the matrix symmetric, so the incomplete Cholesky factor can still be built
    // after the change.
    const DVector scale = [&] {
        DVector v(n);
        for (int i = 1; i <= n; ++i) v[i] = 1 + 0.25 * (i % 5);
        return v;
    }();
    struct Case {
        const char* what;
        int precon;
        // The arguments are the matrix in use, a second matrix of the same size, the solver that
        // has already solved once, and the strategy record it was given. The record is passed by
        // reference so that a new solver can later be given the changed settings.
        std::function<void(SparseMatrix&, SparseMatrix&, SparseCG&, SolverStrategy&)> change;
        bool rebuilds;
    };
    using Change = std::function<void(SparseMatrix&, SparseMatrix&, SparseCG&, SolverStrategy&)>;
    const Change nothing = [](SparseMatrix&, SparseMatrix&, SparseCG&, SolverStrategy&) {};
    // The tolerance and the limit steer the iteration and are not read by the build, so handing
    // over a new strategy with the same preconditioner must not cost a second build.
    const Change tolerances = [](SparseMatrix&, SparseMatrix&, SparseCG& solver, SolverStrategy& strategy) {
        strategy.Relerr = 1e-4;
        strategy.Itlimit = 300;
        solver.set_strategy(strategy);
    };
    // Adding to a diagonal entry keeps the matrix symmetric, so the solve after it still uses the
    // same method and differs just in the factor.
    const Change entry = [](SparseMatrix& a, SparseMatrix&, SparseCG&, SolverStrategy&) { a.add_to(7, 7, 0, 0.5); };
    const Change scaling = [&](SparseMatrix& a, SparseMatrix&, SparseCG&, SolverStrategy&) {
        a.row_scale_range(scale, 0, 0, 0, 0);
        a.column_scale_range(scale, 0, 0, 0, 0);
    };
    // The rule goes by writes, not by values: storing entry (2, 2) back unchanged still leads to a
    // second build. Blocks count even for ILU, because they decide what a failing factor falls
    // back to.
    const Case cases[] = {
        {"another solve", P::ILU, nothing, false},
        {"a new strategy with other tolerances", P::ILU, tolerances, false},
        {"the same matrix and blocks given again", P::ILU,
         [](SparseMatrix& a, SparseMatrix&, SparseCG& solver, SolverStrategy&) {
             // Giving the same matrix again under another name, and equal blocks in a new vector,
             // is no change: they are judged by what they hold and not by the call.
             solver.set_matrix(&a, "again");
             solver.set_blocks(0, 0, 0, uniform_blocks(n, 1));
         },
         false},
        {"the diagonal, another solve", P::DInv, nothing, false},
        {"the diagonal, other tolerances", P::DInv, tolerances, false},
        {"an entry added to", P::ILU, entry, true},
        {"the diagonal, an entry added to", P::DInv, entry, true},
        {"rows and columns scaled", P::ILU, scaling, true},
        {"the diagonal, rows and columns scaled", P::DInv, scaling, true},
        {"a value written through the row", P::ILU,
         [](SparseMatrix& a, SparseMatrix&, SparseCG&, SolverStrategy&) { a.row(3).second(1) *= 2; }, true},
        {"the same values stored again", P::ILU,
         [](SparseMatrix& a, SparseMatrix&, SparseCG&, SolverStrategy&) { a.store(2, 2, 0, a.get(2, 2)); }, true},
        {"another preconditioner asked for", P::ILU,
         [](SparseMatrix&, SparseMatrix&, SparseCG& solver, SolverStrategy& strategy) {
             strategy.Precon = P::DInv;
             solver.set_strategy(strategy);
         },
         true},
        {"other blocks", P::ILU,
         [](SparseMatrix&, SparseMatrix&, SparseCG& solver, SolverStrategy&) {
             solver.set_blocks(0, 0, 0, uniform_blocks(n, 2));
         },
         true},
        {"another constraint limit", P::ILU,
         [](SparseMatrix&, SparseMatrix&, SparseCG& solver, SolverStrategy&) {
             // The third argument moves from 0 to n - 4 = 572 while the block sizes stay the same,
             // so a rebuild here can come from that argument alone.
             solver.set_blocks(0, 0, n - 4, uniform_blocks(n, 1));
         },
         true},
        {"another matrix", P::ILU,
         [](SparseMatrix&, SparseMatrix& other, SparseCG& solver, SolverStrategy&) {
             solver.set_matrix(&other, "other");
         },
         true},
    };
    for (const Case& c : cases) {
        SparseMatrix a, other;
        grid_matrix(a, 24, 4, 0);
        // The second matrix has the same number of rows, so the right-hand side made from the
        // first one still fits it. Its solution is then no longer all ones, which is why the
        // result is compared with a new solver and not with 1.
        grid_matrix(other, 24, 4.5, 0);
        DVector b;
        a.multiply(b, ones(n));
        Resources s;
        s.strategy.Precon = c.precon;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, c.what);
        solver.set_blocks(0, 0, 0, uniform_blocks(n, 1));
        DVector x;
        ASSERT_EQ(solver.cg(x, b), SolverStatus::Ok) << c.what;
        // Fixes the starting point: the count must be exactly 1 before the change, or the totals
        // of 1 and 2 expected below would not tell a kept preconditioner from a rebuilt one.
        ASSERT_EQ(solver.precon_builds(), 1) << c.what;
        c.change(a, other, solver, s.strategy);
        // x still holds the first solution, while the new solver below starts from an empty
        // vector. The two can agree bit for bit because cg clears x before it iterates.
        const int status = solver.cg(x, b);
        EXPECT_EQ(solver.precon_builds(), c.rebuilds ? 2 : 1) << c.what;
        // a new solver on the matrix and settings the change left
        SparseCG fresh;
        fresh.set_strategy(s.strategy);
        // The matrix is asked from the solver rather than taken as a, so the case that switched to
        // the other matrix is followed too.
        fresh.set_matrix(solver.matrix(), c.what);
        // The blocks are repeated here by the name of the case, so a new case that changes blocks
        // or the limit has to be added to these two lines as well. Wrapping one side in
        // std::string makes this a comparison of text instead of pointers.
        fresh.set_blocks(0, 0, 0, uniform_blocks(n, c.what == std::string("other blocks") ? 2 : 1));
        if (c.what == std::string("another constraint limit")) fresh.set_blocks(0, 0, n - 4, uniform_blocks(n, 1));
        DVector expected;
        EXPECT_EQ(fresh.cg(expected, b), status) << c.what;
        EXPECT_EQ(fresh.precon(), solver.precon()) << c.what;
        EXPECT_EQ(fresh.count(), solver.count()) << c.what;
        EXPECT_EQ(std::memcmp(x.begin(), expected.begin(), sizeof(double) * n), 0) << c.what;
    }
}

// Solvers given an owner's incomplete factor solve with it, several threads at once,
// and give what a solver building its own gives, bit for bit, without a build of their
// own. Where there is no factor to share or the settings differ they build their own,
// and so does a sharer whose matrix is written before it solves.
TEST(SparseCGSetup, SolversSharingAnIncompleteFactorGiveWhatTheirOwnBuildGives) {
    // The owner builds its factor before the sharers ask for it, the sharing is done on one
    // thread, and only the solves run at the same time. The results are judged against a solver
    // set up alone on the matrix as the sharers saw it.
    const int n = 24 * 24;
    struct Case {
        // The last flag is what share_from must return. It can be true although the sharer builds
        // for itself later: in the written case the sharing is accepted, and the write that
        // follows makes the shared factor out of date.
        const char* what;
        double skew;
        int precon;
        bool other_blocks;   // the sharers' blocks differ from the owner's
        bool written;        // the matrix is written after the sharing, before the solves
        bool shared;
    };
    const Case cases[] = {
        {"incomplete Cholesky", 0, P::ILU, false, false, true},
        {"incomplete LU", 0.3, P::ILU, false, false, true},
        {"the diagonal", 0, P::DInv, false, false, false},
        {"other blocks", 0, P::ILU, true, false, false},
        {"the matrix written after the sharing", 0, P::ILU, false, true, true},
    };
    constexpr int kSharers = 3;
    for (const Case& c : cases) {
        SparseMatrix a;
        grid_matrix(a, 24, 4, c.skew);
        DVector b;
        a.multiply(b, ones(n));
        // Every solver its own work vectors, as on a thread of its own.
        Resources owner_resources, alone_resources, sharer_resources[kSharers];
        // The strategy, the matrix and the blocks all go through this one function, so a sharer
        // differs from the owner in its block size or not at all.
        auto set_up = [&](SparseCG& solver, Resources& r, int block) {
            r.strategy.Precon = c.precon;
            solver.set_strategy(r.strategy);
            solver.set_matrix(&a, c.what);
            solver.set_blocks(0, 0, 0, uniform_blocks(n, block));
        };
        SparseCG owner, sharers[kSharers], alone;
        set_up(owner, owner_resources, 1);
        // Must come before share_from, which takes over what has been built here. It succeeds for
        // the diagonal as well, although that case leaves nothing to share and each sharer then
        // builds its own.
        ASSERT_TRUE(owner.prepare_shared()) << c.what;
        for (int k = 0; k < kSharers; ++k) {
            set_up(sharers[k], sharer_resources[k], c.other_blocks ? 2 : 1);
            EXPECT_EQ(sharers[k].share_from(owner), c.shared) << c.what;
        }
        // The write comes after the sharing and before the threads start, so no solver reads the
        // matrix while it changes. The sharers have to notice at their solve that the factor
        // belongs to older values.
        if (c.written) a.add_to(7, 7, 0, 0.5);
        a.stamp();   // drawn on one thread before the solvers read it on several
        DVector x[kSharers], expected_x;
        int status[kSharers] = {};
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing k while the threads
        // run. Each thread writes its own element of status and x, and the joins below come before
        // anything reads them.
        for (int k = 0; k < kSharers; ++k) threads.emplace_back([&, k] { status[k] = sharers[k].cg(x[k], b); });
        for (std::thread& t : threads) t.join();
        // This solver is set up after the write, so it builds from the same values as the sharers
        // and its solution is the right reference in the written case too.
        set_up(alone, alone_resources, c.other_blocks ? 2 : 1);
        const int expected = alone.cg(expected_x, b);
        for (int k = 0; k < kSharers; ++k) {
            EXPECT_EQ(status[k], expected) << c.what;
            EXPECT_EQ(sharers[k].precon(), alone.precon()) << c.what;
            EXPECT_EQ(sharers[k].count(), alone.count()) << c.what;
            // No build at all when the factor was shared and is still current; one build when
            // sharing was refused or the matrix was written afterwards.
            EXPECT_EQ(sharers[k].precon_builds(), c.shared && !c.written ? 0 : 1) << c.what;
            EXPECT_EQ(std::memcmp(x[k].begin(), expected_x.begin(), sizeof(double) * n), 0) << c.what;
        }
    }
}

// BlockInv is not a split preconditioner that Orthomin can use on a symmetric matrix. The set-up
// still succeeds, and precon() reports the ILU that was built in its place and not the one asked
// for.
TEST(SparseCGSetup, OrthominWithBlockLUOnASymmetricMatrixBuildsILU) {
    SparseMatrix a;
    grid_matrix(a, 5, 4, 0);
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::BlockInv;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    solver.set_blocks(0, 0, 0, uniform_blocks(25, 5));
    ASSERT_TRUE(solver.setup_precon());
    EXPECT_EQ(solver.precon(), P::ILU);
    EXPECT_TRUE(solver.symmetric());
}

TEST(SparseCGSetup, FailingFactorsFallBackThroughTheBlocksToTheDiagonal) {
    // Indefinite: the incomplete Cholesky factor meets a negative pivot.
    SparseMatrix a;
    // Two separate blocks with rows (1, 2) and (2, 1). Eliminating the first unknown leaves 1 - 2
    // * 2 / 1 = -3 as the second pivot, and raising the diagonal by 1% still leaves about -2.95.
    // Each block can be inverted, since its determinant is -3, so BInv works where Cholesky does
    // not.
    set_rows(a, 4, {{{1, 1}, {2, 2}}, {{1, 2}, {2, 1}}, {{3, 1}, {4, 2}}, {{3, 2}, {4, 1}}});
    struct Case {
        const char* what;
        int method;
        int block;
        int precon;
    };
    const Case cases[] = {
        {"Cholesky, blocks of 2", M::Orthomin, 2, P::BInv},
        {"Cholesky, no blocks", M::Orthomin, 0, P::DInv},
    };
    for (const Case& c : cases) {
        Resources s;
        s.strategy.Method = c.method;
        s.strategy.Precon = P::ILU;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, c.what);
        // The blocks decide where the fall-back ends: with blocks of 2 it stops at BInv, and
        // without any it goes on to DInv.
        if (c.block) solver.set_blocks(0, 0, 0, uniform_blocks(4, c.block));
        ASSERT_TRUE(solver.setup_precon()) << c.what;
        EXPECT_EQ(solver.precon(), c.precon) << c.what;
    }
    // The LU factor of a matrix with a zero pivot falls back too, instead of dividing by it.
    SparseMatrix z;
    // The first pivot is the stored zero in row 1. The system is x2 = 1 and 3 x1 + x2 = 4, so the
    // solution is (1, 1). No blocks are set, so the fall-back goes to the diagonal, and the solve
    // still has to reach the answer.
    set_rows(z, 2, {{{1, 0}, {2, 1}}, {{1, 3}, {2, 1}}});
    Resources s;
    s.strategy.Method = M::BiCGstab;
    s.strategy.Precon = P::ILU;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&z, "Z");
    DVector x, b = vector_of({1, 4});
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Ok);
    EXPECT_EQ(solver.precon(), P::DInv);
    EXPECT_NEAR(x[1], 1, 1e-12);
    EXPECT_NEAR(x[2], 1, 1e-12);
}

TEST(SparseCGSetup, SymmetryIsNotAssumedWhenTheStrategyDoesNotAskForTheTest) {
    SparseMatrix a;
    grid_matrix(a, 6, 4, 0);
    Resources s;
    SparseCG solver;
    solver.set_strategy(s.strategy);   // Undef: tested, symmetric
    solver.set_matrix(&a, "A");
    ASSERT_TRUE(solver.setup_precon());
    ASSERT_TRUE(solver.symmetric());
    // With both method and preconditioner named there is no choice left that needs the symmetry,
    // so the test is not run. The solver then treats this symmetric matrix as nonsymmetric, and
    // symstate() is 0 for not tested, although the set-up before had found it symmetric.
    s.strategy.Method = M::BiCGstab;
    s.strategy.Precon = P::ILU;
    solver.set_strategy(s.strategy);
    ASSERT_TRUE(solver.setup_precon());
    EXPECT_FALSE(solver.symmetric());
    EXPECT_EQ(solver.symstate(), 0);
    // a symmetry known from a test survives a new set-up for new blocks
    s.strategy.Method = M::Undef;
    solver.set_strategy(s.strategy);
    ASSERT_TRUE(solver.setup_precon());
    // An empty vector takes the blocks away and calls for a new set-up, but it says nothing about
    // the entries of the matrix, so the result of the symmetry test stays valid.
    solver.set_blocks(0, 0, 0, NVector());
    ASSERT_TRUE(solver.setup_precon());
    EXPECT_EQ(solver.symstate(), 1);
    EXPECT_TRUE(solver.symmetric());
}

// Two kinds of bad choice are told apart: a method that exists by name but has no iteration ends
// in a status and a log line, while a preconditioner number outside the known ones raises an error
// to the caller.
TEST(SparseCGSetup, MethodsWithoutAnIterationFailTheSetUp) {
    SparseMatrix a;
    grid_matrix(a, 3, 4, 0.2);
    Resources s;
    s.strategy.Method = M::FGMRes;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    // The capture has to exist before the solve, because the message is written during the set-up
    // inside cg.
    ThreadLogCapture log;
    DVector x, b = ones(9);
    EXPECT_EQ(solver.cg(x, b), SolverStatus::BadInitialization);
    EXPECT_NE(log.text().find("Krylov method FGMRes is not available in this build"), std::string::npos);
    s.strategy.Method = M::BiCGstab;
    s.strategy.Precon = 9;
    solver.set_strategy(s.strategy);
    EXPECT_EQ(raised_by([&] { solver.setup_precon(); }), "Illegal Preconditioner");
}

// ---- stops, acceptance and failures ----

TEST(SparseCGStops, ZeroRightHandSideReturnsAtOnce) {
    SparseMatrix a;
    grid_matrix(a, 4, 4, 0);
    Resources s;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    // x starts as ones, so the zeros checked below must have been written by the solver. Returning
    // early without touching x would leave the old values in place.
    DVector x = ones(16), b(16);
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Ok);
    EXPECT_EQ(solver.count(), 0);
    EXPECT_EQ(max_abs_difference(x, 0), 0.0);
    // The process-wide count is set on the early return as well; otherwise it would keep the
    // number from an earlier solve.
    EXPECT_EQ(solver_settings::last_iteration_count, 0);
}

TEST(SparseCGStops, BadLengthsAndNoMatrix) {
    SparseMatrix a;
    grid_matrix(a, 2, 4, 0);
    SparseCG solver;
    DVector x, b = ones(4), empty, longer = ones(5);
    // No matrix has been set yet, and that is reported before any length could be compared. Once
    // the matrix of 4 rows is there, right-hand sides of length 0 and 5 are both refused.
    EXPECT_EQ(solver.cg(x, b), SolverStatus::BadInitialization);
    solver.set_matrix(&a, "A");
    EXPECT_EQ(solver.cg(x, empty), SolverStatus::BadLength);
    EXPECT_EQ(solver.cg(x, longer), SolverStatus::BadLength);
    EXPECT_STREQ(SparseCG::flag_name(SolverStatus::BadLength), "CG Bad Length");
}

TEST(SparseCGStops, StagnationIsNotSuccessWhenTheResidualStaysLarge) {
    // A singular system with no solution: the normal equations settle on the least
    // squares answer while the residual stays.
    SparseMatrix a;
    // The second row stores an explicit zero, so the equations are x1 = 1 and 0 = 1. The least
    // squares answer has x1 = 1, and the residual (0, 1) cannot be reduced by any x.
    set_rows(a, 2, {{{1, 1}}, {{2, 0}}});
    Resources s;
    s.strategy.Method = M::Vandenberg;
    s.strategy.Precon = P::No;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    DVector x, b = vector_of({1, 1});
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Terminated);
    // The solution norm stays at the same value, but the window needs ten real differences to show
    // it as settled. At iteration 10 one of them still reaches a cleared value, so 11 is the first
    // at which the stop can come.
    EXPECT_EQ(solver.count(), 11);
    EXPECT_EQ(x[1], 1.0);
}

// On the same unsolvable system these methods run into a step they cannot take. The stop must be
// reported by a positive status together with the residual that is left, and must not pass for
// convergence.
TEST(SparseCGStops, BreakdownWithAResidualLeftIsNotSuccess) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 1}}, {{2, 0}}});
    for (int method : {M::BiCGstab, M::QMRCGstab}) {
        Resources s;
        s.strategy.Method = method;
        s.strategy.Precon = P::No;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "A");
        DVector x, b = vector_of({1, 1});
        const int status = solver.cg(x, b);
        EXPECT_GT(status, 0) << method_name(method);
        EXPECT_GT(solver.rnorm(), 0) << method_name(method);
    }
}

// NaN norms and infinite ones alike: a solve whose residual or solution overflowed is
// no solution, though every test of the iteration passes an infinite norm.
TEST(SparseCGStops, ANormThatIsNotFiniteHasItsOwnFailure) {
    struct Case {
        const char* what;
        double scale;   // the diagonal entry of row 1
        double first;   // the first right-hand side entry
    };
    // In the last case x1 = 1e300 / 1e-300 = 1e600, above the largest double of about 1.8e308, so
    // an infinity arises in the solve from data that is finite. In the first two the bad value
    // comes in with the right-hand side.
    const Case cases[] = {
        {"a NaN right-hand side", 2, NAN},
        {"an infinite right-hand side", 2, INFINITY},
        {"a solution beyond the largest double", 1e-300, 1e300},
    };
    for (const Case& c : cases) {
        for (int method : {M::BiCGstab, M::Orthomin}) {
            SparseMatrix a;
            set_rows(a, 2, {{{1, c.scale}}, {{2, 2}}});
            Resources s;
            s.strategy.Method = method;
            s.strategy.Precon = P::No;
            SparseCG solver;
            solver.set_strategy(s.strategy);
            solver.set_matrix(&a, "A");
            DVector x, b = vector_of({c.first, 1});
            EXPECT_EQ(solver.cg(x, b), SolverStatus::NotFinite) << c.what << " by " << method_name(method);
        }
    }
    EXPECT_STREQ(SparseCG::flag_name(SolverStatus::NotFinite), "CG Not Finite");
}

TEST(SparseCGStops, IterationLimitWithoutAcceptance) {
    SparseMatrix a;
    grid_matrix(a, 30, 4, 0);
    DVector b;
    a.multiply(b, ones(a.nrow()));
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::No;
    // Five steps without a preconditioner are too few for the 900 unknowns, so the limit is
    // reached while the residual is still above what would be accepted, and the count equals the
    // limit.
    s.strategy.Itlimit = 5;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    DVector x;
    EXPECT_EQ(solver.cg(x, b), SolverStatus::IterationLimit);
    EXPECT_EQ(solver.count(), 5);
    EXPECT_STREQ(SparseCG::flag_name(SolverStatus::IterationLimit), "CG iteration Limit");
}

TEST(SparseCGStops, DivergenceAbortsAfterItsLogLine) {
    SparseMatrix a;
    grid_matrix(a, 30, 4, 0);
    DVector b;
    a.multiply(b, ones(a.nrow()));
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::No;
    s.strategy.Rabort = 0.5;   // any average is above half the smallest one
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    ThreadLogCapture log;
    DVector x;
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Failed);
    // The window yields its first real average at iteration 10; before that it reports 1e37. The
    // abort is expected one iteration later.
    EXPECT_EQ(solver.count(), 11);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(SPARSECG Aborts \(\S+ > 0\.5 \* \S+ \(\S+\)\n)")))
        << log.text();
}

TEST(SparseCGStops, InterruptStopsAtTheNextReport) {
    HookedGrid a;
    grid_matrix(a, 30, 4, 0);
    DVector b;
    a.multiply(b, ones(a.nrow()));
    // The stop is requested before the solve begins, yet ten iterations are made: the solver asks
    // at its progress report and not at each step. The phase is closed as after a normal end.
    a.stop = true;
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::DInv;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    DVector x;
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Interrupt);
    EXPECT_EQ(solver.count(), 10);
    EXPECT_EQ(a.events, (std::vector<std::string>{"start Orthomin/DInv", "end 7"}));
    EXPECT_GT(max_abs_difference(x, 0), 0);   // the last iterate is kept
}

TEST(SparseCGStops, ErrorsGiveBackTheWorkVectorsAndCloseTheProgress) {
    // An RTException passes to the caller; anything else thrown inside the solve is a
    // failed solve.
    struct Case {
        Throw throws;
        int status;
        const char* raised;
    };
    // When an RTException leaves cg nothing is assigned to the status, so the value expected is
    // the Ok it was initialised with, and the text caught is the real check. For the other two
    // nothing reaches the caller and the status is Failed.
    const Case cases[] = {
        {Throw::rt_exception, SolverStatus::Ok, "CHECK IN"},
        {Throw::standard, SolverStatus::Failed, ""},
        {Throw::other, SolverStatus::Failed, ""},
    };
    for (const Case& c : cases) {
        const int kind = static_cast<int>(c.throws);
        HookedGrid a;
        grid_matrix(a, 30, 4, 0);
        DVector b;
        a.multiply(b, ones(a.nrow()));
        a.throws = c.throws;
        Resources s;
        s.strategy.Method = M::BiCGstab;
        s.strategy.Precon = P::No;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "A");
        DVector x;
        int status = SolverStatus::Ok;
        EXPECT_EQ(raised_by([&] { status = solver.cg(x, b); }), c.raised) << kind;
        EXPECT_EQ(status, c.status) << kind;
        EXPECT_EQ(a.check_ins, 1) << kind;
        // The exception leaves from the middle of an iteration, when work vectors are lent out.
        // Both they and the progress phase have to be given back on that path too, or the pool
        // would lose vectors with each failed solve.
        EXPECT_EQ(vectors_in_use(s.vectors), 0) << kind;
        EXPECT_EQ(a.events, (std::vector<std::string>{"start BiCGstab/No", "end 7"})) << kind;
    }
}

TEST(SparseCGStops, ToleranceRelaxesOverTheSecondHalfOfTheLimit) {
    SparseMatrix a;
    grid_matrix(a, 20, 4, 0);
    DVector b;
    a.multiply(b, ones(a.nrow()));
    Resources s;
    s.strategy.Method = M::Orthomin;
    s.strategy.Precon = P::No;
    // With a limit of 4, iterations 1 and 2 keep the tolerance and 3 and 4 relax it. The first
    // relaxed step multiplies it by 1000 to the power 0.25, about 5.62.
    s.strategy.Itlimit = 4;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    ThreadLogCapture log;
    // The trace switch is shared by the whole process, so it is turned off straight after the
    // solve; left on, it would add trace lines to the logs that later tests capture.
    solver_settings::cg_trace = true;
    DVector x;
    solver.cg(x, b);
    solver_settings::cg_trace = false;
    std::vector<double> tolerances;
    const std::string text = log.text();
    // Each trace line has " Rnorm=" and, after the next colon, the tolerance of that iteration;
    // stod reads the number and stops at the text behind it. The search minds upper and lower
    // case, so the RNORM= of the final line is not counted as a fifth value.
    for (size_t at = text.find(" Rnorm="); at != std::string::npos; at = text.find(" Rnorm=", at + 1))
        tolerances.push_back(std::stod(text.substr(text.find(':', at) + 1)));
    ASSERT_EQ(tolerances.size(), 4u) << text;
    EXPECT_EQ(tolerances[0], tolerances[1]);
    // The bound is 1e-5 and not tighter because the tolerances were read back from printed text,
    // which holds a limited number of digits.
    EXPECT_NEAR(tolerances[2] / tolerances[1], std::pow(1000.0, 0.25), 1e-5);
    EXPECT_NE(text.find("Orthomin/No FINAL ITERATION 4 of 4 RNORM="), std::string::npos) << text;
}

TEST(SparseCGStops, ColumnsAreSolvedInTurnAndTheWorstStatusWins) {
    SparseMatrix a;
    grid_matrix(a, 10, 4, 0);
    const int n = a.nrow();
    DVector b1;
    a.multiply(b1, ones(n));
    struct Case {
        const char* what;
        int itlimit;
        bool nan_column;
        int expected;
    };
    for (Case c : {Case{"all accepted", 1000, false, SolverStatus::Ok},
                   Case{"an iteration limit after a success", 3, false, SolverStatus::IterationLimit},
                   Case{"a failure among them", 1000, true, SolverStatus::NotFinite}}) {
        // Column 1 stays zero and returns at once with Ok, so each case starts with a success that
        // a later column has to override. Column 2 is a normal system, and column 3 is the same
        // one, with or without a NaN.
        SparseMatrix rhs(n, 3, 0);
        rhs.set_column(b1, 2);   // column 1 stays zero
        DVector b3(b1.length());
        b3.copy(b1, nullptr);
        if (c.nan_column) b3[5] = NAN;
        rhs.set_column(b3, 3);
        Resources s;
        s.strategy.Method = M::Orthomin;
        s.strategy.Precon = P::DInv;
        s.strategy.Itlimit = c.itlimit;
        SparseCG solver;
        solver.set_strategy(s.strategy);
        solver.set_matrix(&a, "A");
        // The solutions replace the right-hand sides in the columns of rhs, which is why column 2
        // is read back from it below. It is checked for all ones when all the columns were
        // accepted.
        EXPECT_EQ(solver.cgm(rhs, 3), c.expected) << c.what;
        if (c.expected == SolverStatus::Ok) {
            DVector x;
            rhs.get_column(x, 2);
            EXPECT_LE(max_abs_difference(x, 1), 1e-4);
        }
    }
}

// ---- pieces of the iteration ----

TEST(SparseCGPieces, WindowAveragesTheNinePreviousValuesOverTen) {
    SparseCG solver;
    for (int k = 1; k <= 9; ++k) {
        // Until the window is filled, the statistic is just the solution norm passed in and the
        // average is 1e37. Both are large, so neither the settled test nor the divergence test can
        // act on a half-filled window.
        EXPECT_EQ(solver.window_statistics(k, 100 + k, 10.0 * k), 100 + k);
        EXPECT_EQ(solver.raverage(), 1e37);
    }
    const double variance = solver.window_statistics(10, 110, 100);
    // The current value 100 is not part of its own average. The nine before it add up to 450, and
    // the divisor is ten all the same, so the average is 45 and not 50.
    EXPECT_EQ(solver.raverage(), (10.0 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90) / 10);
    // the oldest difference reaches the cleared eleventh value
    EXPECT_NEAR(variance, std::sqrt((9 * 1.0 + 101.0 * 101.0) / 10), 1e-12);
    // The eleventh value pushes the cleared one out of the differences. The spread drops from
    // sqrt(10210 / 10), about 31.95, to 1, while the average of the solution norms is 954 / 10 =
    // 95.4.
    const double settled = solver.window_statistics(11, 111, 110);
    EXPECT_NEAR(settled, 1.0, 1e-12);   // ten differences of 1
    EXPECT_DOUBLE_EQ(solver.xaverage(), (102.0 + 103 + 104 + 105 + 106 + 107 + 108 + 109 + 110) / 10);
}

TEST(SparseCGPieces, ShadowResidualChoices) {
    SparseMatrix a;
    grid_matrix(a, 2, 4, 0);
    Resources s;
    SparseCG solver;
    DVector r = vector_of({1, 2, 3, 4}), shadow;
    struct Case {
        int rt;
        std::vector<double> expected;
    };
    // RT 0 takes the residual itself and 2 a vector of ones. The value 7 is not one of the known
    // choices and behaves like 0.
    for (const Case& c : {Case{0, {1, 2, 3, 4}}, Case{2, {1, 1, 1, 1}}, Case{7, {1, 2, 3, 4}}}) {
        s.strategy.RT = c.rt;
        solver.set_strategy(s.strategy);
        solver.shadow_residual(shadow, r);
        EXPECT_EQ(sparse_test::values_of(shadow), c.expected) << c.rt;
    }
    // a residual of at least 98% zeros gets random values in [0, Rnorm] and still solves
    std::vector<Row> rows;
    // Row i couples to the next unknown and row 100 back to the first, since 100 % 100 + 1 = 1.
    // The diagonal is above 3 against a single -1, so the matrix is well conditioned and not
    // symmetric.
    for (int i = 1; i <= 100; ++i) rows.push_back({{i, 3.0 + 0.01 * i}, {i % 100 + 1, -1.0}});
    SparseMatrix cyclic;
    set_rows(cyclic, 100, rows);
    DVector b(100), x;
    // One nonzero in 100 makes 99% zeros. As x starts from zero, the first residual is b itself
    // and crosses the 98% mark, so the random shadow is used although RT is 0.
    b[3] = 1;
    s.strategy.RT = 0;
    s.strategy.Method = M::BiCGstab;
    s.strategy.Precon = P::No;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&cyclic, "C");
    EXPECT_EQ(solver.cg(x, b), SolverStatus::Ok);
    EXPECT_LE(relative_residual(cyclic, x, b), 1e-6);
}

// A strategy without a generator of its own: the random shadow residual of a residual
// that is nearly all zeros is the same in every solve, whatever the process-wide
// generator (seeded from the clock) has drawn before.
TEST(SparseCGPieces, RandomShadowWithoutAGeneratorIsTheSameInEverySolve) {
    std::vector<Row> rows;
    for (int i = 1; i <= 100; ++i) rows.push_back({{i, 3.0 + 0.01 * i}, {i % 100 + 1, -1.0}});
    SparseMatrix cyclic;
    set_rows(cyclic, 100, rows);
    DVector b(100);
    b[3] = 1;
    for (int method : {M::Lanczos, M::BiCGstab}) {
        // The third argument of the strategy is null, so it has no generator. Pool, strategy and
        // solver are all new in each call, and so a state that links two solves could only lie
        // outside them.
        auto solve = [&](DVector& x, int& count) {
            DVectorPool vectors;
            SolverStrategy strategy(&vectors, nullptr, nullptr);
            strategy.Method = method;
            strategy.Precon = P::No;
            SparseCG solver;
            solver.set_strategy(strategy);
            solver.set_matrix(&cyclic, "C");
            const int status = solver.cg(x, b);
            count = solver.count();
            return status;
        };
        DVector first, second;
        int first_count = 0, second_count = 0;
        const int first_status = solve(first, first_count);
        EXPECT_EQ(first_status, SolverStatus::Ok) << method_name(method);
        EXPECT_LE(relative_residual(cyclic, first, b), 1e-6) << method_name(method);
        // Draws one number to move the process-wide generator on between the two solves. If the
        // shadow residual came from it, the second solve would start from other values and differ
        // from the first.
        process_random_table().ranf();
        EXPECT_EQ(solve(second, second_count), first_status) << method_name(method);
        EXPECT_EQ(second_count, first_count) << method_name(method);
        EXPECT_EQ(std::memcmp(first.begin(), second.begin(), sizeof(double) * first.length()), 0)
            << method_name(method);
    }
}

TEST(SparseCGPieces, PlaneRotation) {
    struct Case {
        double a, b, c, s, r;
    };
    // The rotation turns (a, b) into (r, 0) with r not negative, so the signs go into c and s: for
    // (-4, 3) they are -0.8 and 0.6, and 3.2 + 1.8 = 5. With b = 0 the cosine carries the sign of
    // a, and with a = 0 the sine carries that of b.
    const Case cases[] = {
        {3, 0, 1, 0, 3}, {-3, 0, -1, 0, 3}, {0, -2, 0, -1, 2}, {3, 4, 0.6, 0.8, 5}, {-4, 3, -0.8, 0.6, 5},
    };
    for (const Case& k : cases) {
        double c, s, r;
        SparseCG::plane_rotation(k.a, k.b, c, s, r);
        EXPECT_NEAR(c, k.c, 1e-15) << k.a << "," << k.b;
        EXPECT_NEAR(s, k.s, 1e-15) << k.a << "," << k.b;
        EXPECT_NEAR(r, k.r, 1e-15) << k.a << "," << k.b;
        EXPECT_NEAR(c * k.a + s * k.b, r, 1e-14);
    }
}

TEST(SparseCGPieces, FlagNames) {
    // Negative codes are failures, 0 is success and positive ones are stops with a usable iterate.
    // The gaps at 1 and 5 show that a code without a name gives a fixed text and not a null
    // pointer or a read beyond a table.
    const std::pair<int, const char*> names[] = {
        {-4, "CG Interrupt"}, {-3, "CG Failed"}, {-2, "CG Bad Initialization"}, {0, "Ok"}, {1, "CG Unknown"},
        {2, "CG Terminated"}, {3, "CG Abort"},   {4, "CG iteration Limit"},      {5, "CG Unknown"},
    };
    for (auto [code, name] : names) EXPECT_STREQ(SparseCG::flag_name(code), name) << code;
}

TEST(SparseCGPieces, BundleAndPrintOfThePreconditioner) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 2}, {2, 1}}, {{1, 1}, {2, 4}}});
    Resources s;
    s.strategy.Method = M::BiCGstab;
    s.strategy.Precon = P::DInv;
    SparseCG solver;
    solver.set_strategy(s.strategy);
    solver.set_matrix(&a, "A");
    SparseMatrix out;
    ASSERT_TRUE(solver.bundle_precon(out));
    // The result is A times the inverse diagonal, so the columns are divided and not the rows:
    // column 1 by 2 gives 1 and 0.5, and column 2 by 4 gives 0.25 and 1. Scaling the rows would
    // swap 0.25 and 0.5.
    EXPECT_EQ(sparse_test::rows_of(out), (std::vector<Row>{{{1, 1}, {2, 0.25}}, {{1, 0.5}, {2, 1}}}));
    struct Case {
        int precon;
        std::vector<const char*> texts;
    };
    const Case prints[] = {
        {P::DInv, {"DIPrecon"}},
        {P::AtA, {"AtAPrecon"}},
        {P::BInv, {"BiPrecon: blocksizes=", " biggestblock=2\n", "BIPrecon"}},
        {P::ILU, {"LUPrecon"}},
        {P::BLU, {"BANDLU PRECON(2)\n", "UPPER FACTOR", "LOWER FACTOR"}},
        {P::BlockInv, {"BlockPrecon\n", "BlockPivot\n", "Block 1"}},
    };
    // The printed layout depends on the kind that was built, so a new solver is set up for each
    // and precon() is checked before printing. The 2 in the BLU heading is the bandwidth set here,
    // and the single block of 2 serves BInv and BlockInv.
    for (const Case& c : prints) {
        s.strategy.Precon = c.precon;
        s.strategy.bandwidth = 2;
        SparseCG printed;
        printed.set_strategy(s.strategy);
        printed.set_matrix(&a, "A");
        printed.set_blocks(0, 0, 0, uniform_blocks(2, 2));
        ASSERT_TRUE(printed.setup_precon());
        ASSERT_EQ(printed.precon(), c.precon);
        test_support::TempFile file;
        printed.print_precon(file.get());
        for (const char* text : c.texts)
            EXPECT_NE(file.text().find(text), std::string::npos) << precon_name(c.precon) << ": " << file.text();
    }

    s.strategy.Precon = P::ILU;
    // The solver held a diagonal that could be bundled a moment ago. After the new strategy the
    // request concerns ILU, which is refused with false and a log line and not with an error.
    solver.set_strategy(s.strategy);
    ThreadLogCapture log;
    EXPECT_FALSE(solver.bundle_precon(out));
    EXPECT_NE(log.text().find("\nUnsupported preconditioner in Bundle_precon\n\n"), std::string::npos);
}

TEST(SolverStrategy, DefaultRecordPrintsUndefAndItsTolerances) {
    // Three null arguments are allowed: the record can be made and printed without a pool or a
    // generator. The defaults checked below are the ones that the other tests rely on where they
    // set nothing themselves.
    SolverStrategy strategy(nullptr, nullptr, nullptr);
    test_support::TempFile file;
    strategy.print(file.get(), "S");
    const std::string text = file.text();
    EXPECT_NE(text.find("\nMethod=Undef Precon=Undef RT=0 Relerr=1e-06 Abserr=0 Rabort=1e+16\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" Itlimit=1000 bandwidth=0 lublocksize=0 direct=0 directlimit=20000 MKL=1\n"),
              std::string::npos)
        << text;
    // Bv itself is never null after this construction; it points to a null pointer. Code can
    // therefore look through it once without testing the outer pointer first.
    ASSERT_NE(strategy.Bv, nullptr);
    EXPECT_EQ(*strategy.Bv, nullptr);
    // Numbers on either side of the known range must print as Unknown and not be used to index a
    // table of names. Printing does not refuse them; an illegal preconditioner raises its error at
    // the set-up.
    strategy.Method = 9;
    strategy.Precon = -1;
    test_support::TempFile other;
    strategy.print(other.get(), "S");
    EXPECT_NE(other.text().find("Method=Unknown Precon=Unknown"), std::string::npos);
}
