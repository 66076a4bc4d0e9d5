// Condensation of the B block and solution of the master system: against dense solves
// of the same system, the choice of method, the singular reports, the B-block failures
// and the FALLBACK retry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/runtime/exception_categories.h"
#include "run/global_data.h"
#include "solve/solver/master_fixture.h"
#include "support/capture.h"
#include "support/grid_matrices.h"

namespace {

using master_test::count_of;
using master_test::element_of;
using master_test::MasterSystem;
using master_test::nodes_of;
using sparse_test::vector_of;

// The number of the single field variable, passed to the loads both as the equation of the row and
// as the variable of the column.
constexpr int u = 1;

// ---- the P1 Laplacian of an n x n grid of nodes on the unit square ----

struct Grid {
    // Nodes per side; the coordinates divide by n - 1, so it must be at least 2.
    int n;
    // Nodes count from 1 along x first: with n = 10, node(2, 1) is 13, and x(13) = 2/9 and y(13) =
    // 1/9 invert it.
    int node(int ix, int iy) const { return iy * n + ix + 1; }
    bool on_boundary(int ix, int iy) const { return ix == 0 || iy == 0 || ix == n - 1 || iy == n - 1; }
    double x(int k) const { return ((k - 1) % n) / double(n - 1); }
    double y(int k) const { return ((k - 1) / n) / double(n - 1); }
};

// The stiffness matrix of the linear triangle a, b, c.
DMatrix stiffness(const Grid& g, int a, int b, int c) {
    // With the corners taken cyclically, (bx, by) at i is the gradient of the corner's linear
    // shape function times twice the signed area.
    const int k[3] = {a, b, c};
    double bx[3], by[3];
    for (int i = 0; i < 3; ++i) {
        const int j = k[(i + 1) % 3], l = k[(i + 2) % 3];
        bx[i] = g.y(j) - g.y(l);
        by[i] = g.x(l) - g.x(j);
    }
    // The absolute value lets the corners come in either orientation: reversing them flips the
    // sign of every bx and by, and the products below keep theirs.
    const double area = 0.5 * std::fabs(bx[0] * by[1] - bx[1] * by[0]);
    DMatrix e;
    e.Create(3, 3, 0);
    // Each gradient carries 1 / (2 area) and the integral multiplies by the area, which leaves 1 /
    // (4 area). A right triangle with equal legs gets 1 at the right angle, 1/2 at the other two
    // corners, -1/2 along the legs and 0 along the hypotenuse.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e(i + 1, j + 1) = (bx[i] * bx[j] + by[i] * by[j]) / (4 * area);
    return e;
}

// Interior rows first, then the value rows of the boundary nodes, then `globals` and
// `constraints`; element rows enter the interior rows ("IM"), each boundary node gets
// the value row bige (u - g) with g = x + 2y, and every interior node a unit source.
void map_grid(MasterSystem& s, const Grid& g, int globals, int constraints, const char* element_code = "IM") {
    MasterMatrix& m = s.mm;
    m.clear_map();
    m.size_map(1, g.n * g.n, globals, constraints);
    for (int pass = 0; pass < 2; ++pass)
        for (int iy = 0; iy < g.n; ++iy)
            for (int ix = 0; ix < g.n; ++ix)
                if (g.on_boundary(ix, iy) == (pass == 1)) m.map_entry(pass == 0 ? 'I' : 'B', u, g.node(ix, iy));
    // Variable numbers run on from the single field: the globals take 2 onwards and the
    // constraints follow the last global.
    for (int k = 1; k <= globals; ++k) m.map_entry('G', 1 + k, k);
    for (int k = 1; k <= constraints; ++k) m.map_entry('K', 1 + globals + k, k);
    m.map_matrix();
    const double bige = 2;
    for (int iy = 0; iy + 1 < g.n; ++iy)
        for (int ix = 0; ix + 1 < g.n; ++ix) {
            // The square is cut along the diagonal from a, lower left, to d, upper right; both
            // triangles must use that same diagonal to cover it once.
            const int a = g.node(ix, iy), b = g.node(ix + 1, iy), c = g.node(ix, iy + 1), d = g.node(ix + 1, iy + 1);
            m.load_submatrix(element_code, nodes_of({a, b, d}), stiffness(g, a, b, d), u, u, 0);
            m.load_submatrix(element_code, nodes_of({a, d, c}), stiffness(g, a, d, c), u, u, 0);
        }
    for (int k = 1; k <= g.n * g.n; ++k) {
        if (g.on_boundary((k - 1) % g.n, (k - 1) / g.n)) {
            m.load_element("BM", k, u, u, 0, bige);
            m.load_rhs("B", u, k, 0, bige * (g.x(k) + 2 * g.y(k)));
        } else {
            // An interior node touches six triangles of area h^2 / 2 and takes a third of each, so
            // a unit source gives h^2 with h = 1 / (n - 1), or 1/81 for n = 10.
            m.load_rhs("I", u, k, 0, 1.0 / ((g.n - 1) * (g.n - 1)));
        }
    }
    // A global stands on its own diagonal, coupled to nothing; having its row in the system is
    // what the condensation tests need.
    for (int k = 1; k <= globals; ++k) m.load_element("GG", 0, k, k, 0, 3);
    // Constraint k fixes the sum of u at interior node k + 1 and its right neighbour.
    for (int k = 1; k <= constraints; ++k) {
        // For n = 10 and k = 1 this is node 13, and the constraint sums nodes 13 and 14. Both must
        // lie inside the grid, so k may not exceed n - 4.
        const int first = g.node(1 + k, 1);
        m.load_subvector("KM", nodes_of({first, first + 1}), vector_of({1, 1}), k, u, 0);
        m.load_rhs("K", k, 0, 0, 0.25);
    }
}

// The dense solution of the system as it stands.
std::vector<double> dense_solution(const MasterMatrix& m) {
    // Works on a dense copy and leaves the system alone. Callers take it before
    // assemble_and_solve, which condenses and scales the matrix and right-hand side in place. The
    // dense solve reports success as 1, unlike MasterMatrix::solve, where the tests expect 0.
    DMatrix d;
    m.matrix.to_dense_rows(d, 0);
    DVector x;
    LVector pivots;
    EXPECT_EQ(d.solve(x, m.rhs, pivots), 1);
    return sparse_test::values_of(x);
}

// Condensation, scaling and solution in the order of an assembly, a residual and a step.
int assemble_and_solve(MasterSystem& s, int selector) {
    // The order matters: the matrix is condensed before its factors are chosen, the right-hand
    // side is condensed while still unscaled, and the solution is unscaled last so that it
    // compares with the dense solution of the original system.
    MasterMatrix& m = s.mm;
    m.reduce(false);
    m.scale_factors(vector_of({1}), vector_of({1, 1}), vector_of({2}), selector);
    m.apply_scaling();
    // A failed B solve ends the run with a value of its own, so that a caller expecting 0 fails
    // instead of comparing a solution that was never computed.
    if (m.reduce_rhs() < 0) return -100;
    m.scale_rhs();
    const int status = m.solve(false, 10);
    m.unscale_solution();
    return status;
}

void expect_near(const std::vector<double>& a, const std::vector<double>& b, double tolerance, const char* what) {
    // ASSERT leaves only this helper: a difference in length is reported and the indexing below is
    // skipped, while the calling test goes on.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " at " << i + 1;
}

// The 36 B rows lie between the two limits tried: 50 has them solved densely, 10 hands them to the
// block's own iterative solver. The comparison covers all 100 unknowns, so the boundary values
// must come back in the solution as well.
TEST(MasterMatrixCondensation, TheCondensedLaplacianSolvesTheFullSystem) {
    const Grid g{10};
    struct Case {
        const char* what;
        int blimit;
        bool direct;
        double tolerance;
    };
    const Case cases[] = {
        {"dense B block, dense system", 50, true, 1e-12},
        {"iterative B block, dense system", 10, true, 1e-12},
        {"dense B block, iterative system", 50, false, 1e-8},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        s.run.strategy.spare = c.blimit;
        s.run.strategy.direct = c.direct;
        // The iterative solves have to be converged far below the tolerances they are compared at.
        s.run.strategy.Relerr = 1e-13;
        s.mm.set_strategy(s.run.strategy);
        map_grid(s, g, 0, 0);
        const std::vector<double> expected = dense_solution(s.mm);
        ASSERT_EQ(assemble_and_solve(s, 11), 0) << c.what;
        EXPECT_TRUE(s.mm.reduced) << c.what;
        // 4 * 10 - 4 boundary nodes; condensing the block does not change the count.
        EXPECT_EQ(s.mm.n_b, 36);
        expect_near(s.solution(), expected, c.tolerance, c.what);
    }
}

// Each case has one feature that rules the condensation out. The block must then stay in the
// system and the same sequence of calls must still give the dense solution, with reduce_rhs having
// nothing to fail on.
TEST(MasterMatrixCondensation, TheBBlockStaysWhereItCannotBeCutOut) {
    const Grid g{10};
    struct Case {
        const char* what;
        int globals, constraints;
        const char* element_code;
        std::function<void(MasterSystem&)> change;
    };
    const Case cases[] = {
        {"a B row coupled to an I column", 0, 0, "MM", [](MasterSystem&) {}},
        {"a global", 1, 0, "IM", [](MasterSystem&) {}},
        {"a constraint", 0, 1, "IM", [](MasterSystem&) {}},
        {"FULLBMATRIX", 0, 0, "IM", [](MasterSystem& s) { s.mm.full_b_matrix = true; }},
        {"a nonsymmetric I block", 0, 0, "IM",
         [](MasterSystem& s) {
             // Nodes 12 and 13 are the first two interior nodes. The 0.1 enters row 12 at column
             // 13 and not the reverse, which is enough to break the symmetry.
             s.mm.mixed_load_submatrix("IM", nodes_of({12}), nodes_of({13}), element_of({{0.1}}), u, u, 0);
         }},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        s.run.strategy.direct = true;
        s.mm.set_strategy(s.run.strategy);
        map_grid(s, g, c.globals, c.constraints, c.element_code);
        // The change comes before the dense solution is taken, so that the expected values include
        // it.
        c.change(s);
        const std::vector<double> expected = dense_solution(s.mm);
        ASSERT_EQ(assemble_and_solve(s, 11), 0) << c.what;
        EXPECT_FALSE(s.mm.reduced) << c.what;
        expect_near(s.solution(), expected, 1e-12, c.what);
    }
}

TEST(MasterMatrixCondensation, AnUnacceptedIterativeBSolveFallsBackOnTheDenseOne) {
    // B block diag(1e300, 1) with right-hand side (1e300, 1e300): conjugate gradients
    // stop at their limit far from (1, 1e300), which the dense solution gives.
    MasterSystem s;
    // Two B rows already reach a limit of 2, so the block's iterative solver is tried first.
    s.run.strategy.spare = 2;
    s.mm.set_strategy(s.run.strategy);
    s.map(1, 3, 0, 0, {{'I', u, 1}, {'B', u, 2}, {'B', u, 3}});
    s.mm.load_submatrix("IM", nodes_of({1, 2, 3}), element_of({{4, 1, 1}, {0, 0, 0}, {0, 0, 0}}), u, u, 0);
    s.mm.load_element("BM", 2, u, u, 0, 1e300);
    s.mm.load_element("BM", 3, u, u, 0, 1);
    s.set_rhs({2e300, 1e300, 1e300});
    s.mm.reduce(false);
    ASSERT_TRUE(s.mm.reduced);
    EXPECT_EQ(s.mm.reduce_rhs(), 0);
    EXPECT_NE(s.mm.b_solver.flag(), 0) << "the B block's own solver gave up";
    EXPECT_EQ(s.rhs(), (std::vector<double>{2e300 - (1 + 1e300), 1, 1e300}));
    // A failure counts only when the dense solution fails too.
    EXPECT_EQ(s.mm.b_solve_failures, 0);
}

TEST(MasterMatrixCondensation, ASingularBBlockIsReportedAtItsMasterRowAndCounted) {
    // DIRECT_BLIMIT 50 solves the B block densely at once; 2 tries its own solver first,
    // which cannot solve it either, and then the dense solution.
    for (int blimit : {50, 2}) {
        MasterSystem s;
        s.run.strategy.set_vnames([] {
            BStringVector names;
            names.push_text("u");
            return names;
        }());
        s.run.strategy.spare = blimit;
        s.mm.set_strategy(s.run.strategy);
        s.map(1, 3, 0, 0, {{'I', u, 1}, {'B', u, 2}, {'B', u, 3}});
        s.mm.load_element("IM", 1, u, u, 0, 4);
        s.mm.load_submatrix("BM", nodes_of({2, 3}), element_of({{1, 1}, {1, 1}}), u, u, 0);
        s.set_rhs({8, 1, 2});
        s.mm.reduce(false);
        ASSERT_TRUE(s.mm.reduced) << blimit;
        EXPECT_LT(s.mm.reduce_rhs(), 0) << blimit;
        EXPECT_EQ(s.mm.b_solve_failures, 1) << blimit;
        EXPECT_EQ(s.rhs(), (std::vector<double>{8, 1, 2})) << "a failed B solve leaves the right-hand side";
        EXPECT_NE(s.log.text().find("Matrix is singular at row 3 (u.3): \n"), std::string::npos) << s.log.text();
    }
}

// ---- the choice of method ----

// Variables u and v on a chain of n nodes, each with a tridiagonal (-1, 3, -1) operator,
// coupled at every node by 0.5 both ways: symmetric and positive definite.
void map_coupled_chain(MasterSystem& s, int n, int constraints) {
    // The two variables alternate, so u at node k is row 2k - 1 and v is row 2k. A row's
    // off-diagonal entries sum to at most 2.5 in size against a diagonal of 3, which keeps the
    // matrix positive definite.
    MasterMatrix& m = s.mm;
    m.clear_map();
    m.size_map(2, n, 0, constraints);
    for (int k = 1; k <= n; ++k) m.map_entry('I', 1, k), m.map_entry('I', 2, k);
    for (int k = 1; k <= constraints; ++k) m.map_entry('K', 2 + k, k);
    m.map_matrix();
    // Loads add up: a node inside the chain gets 1.5 from each of its two links, making 3. An end
    // node has one link, and the loop below supplies its other 1.5.
    for (int k = 1; k < n; ++k)
        for (int var = 1; var <= 2; ++var)
            m.load_submatrix("IM", nodes_of({k, k + 1}), element_of({{1.5, -1}, {-1, 1.5}}), var, var, 0);
    for (int k = 1; k <= n; ++k) {
        m.load_element("IM", k, 1, 1, 0, k == 1 || k == n ? 1.5 : 0);
        m.load_element("IM", k, 2, 2, 0, k == 1 || k == n ? 1.5 : 0);
        m.load_element("IM", k, 1, 2, 0, 0.5);
        m.load_element("IM", k, 2, 1, 0, 0.5);
        m.load_rhs("I", 1, k, 0, 1);
        m.load_rhs("I", 2, k, 0, -1);
    }
    if (constraints > 0) m.load_subvector("KM", nodes_of({1}), vector_of({1}), 1, 1, 0);
}

// The interior block is symmetric in every case as assembled; what differs is whether it still is
// after scaling. Orthomin is expected exactly where it is. With scales 1 and -1, for instance,
// only the v rows change sign, and the couplings become 0.5 one way and -0.5 the other.
TEST(MasterMatrixSolve, TheMethodFollowsTheSymmetryOfTheScaledSystem) {
    struct Case {
        const char* what;
        int constraints;
        int selector;
        std::vector<double> ranges, scales;
        bool orthomin;
    };
    const Case cases[] = {
        {"equal factors keep the symmetry", 0, 11, {4, 4}, {1, 1}, true},
        {"constraint rows are turned round", 1, 11, {4, 4}, {1, 1}, false},
        {"equation scales of opposite signs", 0, 11, {4, 4}, {1, -1}, false},
        {"unequal row factors of SCALING 10", 0, 10, {1, 4}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        // 40 nodes give 80 rows, enough for the system to go to the iterative solver, without
        // which there would be no method to look at.
        map_coupled_chain(s, 40, c.constraints);
        // Matrix and right-hand side are copied before the scaling overwrites them; the final
        // check multiplies the unscaled solution by this original.
        SparseMatrix original;
        original.copy_rows(s.mm.matrix, 0, 0);
        const std::vector<double> b = s.rhs();
        s.mm.reduce(false);
        EXPECT_TRUE(s.mm.symmetric) << c.what << ": the unscaled interior block is symmetric";
        s.mm.scale_factors(vector_of(c.ranges), DVector(), vector_of(c.scales), c.selector);
        s.mm.apply_scaling();
        s.mm.scale_rhs();
        EXPECT_GE(s.mm.solve(false, 10), 0) << c.what;
        s.mm.unscale_solution();
        EXPECT_EQ(s.mm.solver.method() == KrylovMethod::Orthomin, c.orthomin) << c.what;
        DVector product;
        original.multiply(product, s.mm.solution);
        expect_near(sparse_test::values_of(product), b, 1e-4, c.what);
    }
}

// A diagonally dominant system of n interior rows with right-hand side 1.
void map_dominant(MasterSystem& s, int n) {
    // The off-diagonal entries of a row sum to at most 2 in size against the 4. The matrix and the
    // constant right-hand side also read the same from either end of the chain, so the solution is
    // mirror symmetric.
    s.map_interior(n);
    for (int k = 1; k <= n; ++k) s.mm.load_element("IM", k, u, u, 0, 4);
    for (int k = 1; k < n; ++k)
        s.mm.load_submatrix("IM", nodes_of({k, k + 1}), element_of({{0, -1}, {-1, 0}}), u, u, 0);
    s.mm.rhs.fill(1);
}

// With the default strategy the change comes between 49 and 50 rows. A direct solution leaves
// solve_count at 0.
TEST(MasterMatrixSolve, SmallSystemsAreSolvedDirectly) {
    struct Case {
        int size;
        bool direct;
    };
    const Case cases[] = {{49, true}, {50, false}};
    for (const Case& c : cases) {
        MasterSystem s;
        map_dominant(s, c.size);
        EXPECT_GE(s.mm.solve(false, 10), 0) << c.size;
        EXPECT_EQ(std::string(s.mm.solve_name.c_str()), c.direct ? "Direct" : "Tmx") << c.size;
        EXPECT_EQ(s.mm.solve_count == 0, c.direct) << c.size;
    }
}

// The limit is inclusive: 10 rows are solved directly, 11 are not. Two solves show that the
// message comes once per system, and the third case that the silent flag does not hold it back.
TEST(MasterMatrixSolve, DirectAboveTheLimitSaysSoOnceAndIterates) {
    const char* message = "Problem size exceeds DIRECT_LIMIT. Using iterative solver.";
    struct Case {
        int size;
        bool silent;
        bool direct;
        int messages;
    };
    const Case cases[] = {{10, false, true, 0}, {11, false, false, 1}, {11, true, false, 1}};
    for (const Case& c : cases) {
        // The flag is shared by the whole process, so it is put back for the tests that follow;
        // the checks in between are EXPECT, which cannot leave the loop early.
        const bool was_silent = global_data().silent;
        global_data().silent = c.silent;
        MasterSystem s;
        s.run.strategy.direct = true;
        s.run.strategy.directlimit = 10;
        s.mm.set_strategy(s.run.strategy);
        map_dominant(s, c.size);
        for (int solve = 0; solve < 2; ++solve) {
            EXPECT_GE(s.mm.solve(false, 10), 0);
            EXPECT_EQ(std::string(s.mm.solve_name.c_str()), c.direct ? "Direct" : "Tmx") << c.size;
        }
        global_data().silent = was_silent;
        const std::string log = s.log.text();
        // The size line is written at each of the two solves, also when the limit then turns the
        // direct solution down.
        EXPECT_EQ(count_of(log, format_text("Solve Direct size=%d Limit=10\n", c.size)), 2) << log;
        EXPECT_EQ(count_of(log, message), c.messages) << log;
        // Beyond the limit no dense copy of the system is made.
        EXPECT_EQ(s.mm.dense.rows() > 0, c.direct) << c.size;
        // The mirror symmetry of the system checks the solution without a reference to compare it
        // with.
        for (int k = 1; k <= c.size; ++k) EXPECT_NEAR(s.mm.solution[k], s.mm.solution[c.size + 1 - k], 1e-6);
    }
}

// Elimination of two equal rows leaves a zero second pivot, so the row reported is 2. The LAPACK
// path and the other one must return the same status and the same report.
TEST(MasterMatrixSolve, ASingularDenseSystemIsReportedWithItsRow) {
    for (bool lapack : {true, false}) {
        MasterSystem s;
        s.run.strategy.MKL = lapack;
        BStringVector names;
        names.push_text("u");
        s.run.strategy.set_vnames(names);
        s.mm.set_strategy(s.run.strategy);
        s.map_interior(2);
        s.mm.load_submatrix("IM", nodes_of({1, 2}), element_of({{1, 1}, {1, 1}}), u, u, 0);
        s.set_rhs({1, 2});
        EXPECT_EQ(s.mm.solve(false, 10), -3) << lapack;
        const std::string log = s.log.text();
        const std::string report = "Matrix is singular at row 2 (u.2): \n";
        EXPECT_NE(log.find(std::string(16, '>') + " ERROR\n" + report + " MATRIX ** length=2\n"), std::string::npos)
            << log;
        EXPECT_EQ(count_of(log, report), 2) << "the dump's title and the message";
        // DGESV returns the index of the zero pivot as its info value, and only the LAPACK path
        // calls it.
        EXPECT_EQ(count_of(log, "DGESV RETURNS 2\n"), lapack ? 1 : 0) << log;
    }
}

// ---- FALLBACK ----

// Convection-dominated 5-point stencil of a 20 x 20 grid, its rows taken as two
// variables at each of 200 nodes: Lanczos with a tight abort rule gives up on it.
void map_convection(MasterSystem& s) {
    // 400 grid points become 200 nodes with two variables each, so the row count of the map
    // matches that of the stencil.
    const int n = 20;
    s.mm.clear_map();
    s.mm.size_map(2, n * n / 2, 0, 0);
    for (int k = 1; k <= n * n / 2; ++k) s.mm.map_entry('I', 1, k), s.mm.map_entry('I', 2, k);
    s.mm.map_matrix();
    sparse_test::grid_matrix(s.mm.matrix, n, 4, 0.9);
    // The stencil is written straight into the matrix, past the load methods, so the master system
    // has to be told that its values are new.
    s.mm.matrix_changed();
    s.mm.rhs.fill(1);
}

// The part of each line from "CG it=" to its end, in log order. An iterative solve logs one such
// line, so their number is the number of attempts.
std::vector<std::string> cg_lines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = log.find("CG it="); at != std::string::npos; at = log.find("CG it=", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
}

// The 8 is the length of "itlimit="; stoi stops at the first character that is not a digit.
int itlimit_of(const std::string& line) { return std::stoi(line.substr(line.find("itlimit=") + 8)); }

TEST(MasterMatrixSolve, FallbackRetriesAFailedLanczosWithVandenberg) {
    struct Case {
        const char* what;
        int precon;
        int block_limit;
    };
    const Case cases[] = {
        {"the run's preconditioner", Preconditioner::Undef, 0},
        {"BlockInv asked: the retry takes BInv", Preconditioner::BlockInv, 4},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        s.run.fallback = 1;
        s.run.strategy.Method = KrylovMethod::Lanczos;
        s.run.strategy.Precon = c.precon;
        s.run.strategy.lublocksize = c.block_limit;
        // An abort ratio this close to 1 makes Lanczos give up early, which is what sets off the
        // retry.
        s.run.strategy.Rabort = 1.0001;
        s.run.strategy.Itlimit = 50;
        s.mm.set_strategy(s.run.strategy);
        map_convection(s);
        s.mm.solve(false, 10);
        const std::vector<std::string> lines = cg_lines(s.log.text());
        // One line for Lanczos and one for the retry; ASSERT, because both are indexed below.
        ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << s.log.text();
        EXPECT_EQ(itlimit_of(lines[0]), 50) << c.what;
        // The retry runs with four times the iteration limit of the strategy, 4 * 50.
        EXPECT_EQ(itlimit_of(lines[1]), 200) << c.what;
        EXPECT_EQ(s.mm.solver.method(), KrylovMethod::Vandenberg) << c.what;
        if (c.precon == Preconditioner::BlockInv) { EXPECT_EQ(s.mm.solver.precon(), Preconditioner::BInv); }
    }
}

TEST(MasterMatrixSolve, FallbackMakesNoRetryAfterAnInterrupt) {
    MasterSystem s;
    s.run.fallback = 1;
    s.run.strategy.Method = KrylovMethod::Lanczos;
    s.run.strategy.Precon = Preconditioner::No;
    s.mm.set_strategy(s.run.strategy);
    map_convection(s);
    // The stop is requested before the solve starts, so the first attempt ends as interrupted.
    // Although FALLBACK is on, the log must show no second attempt.
    s.run.stop_code = stop_now;
    EXPECT_EQ(s.mm.solve(false, 10), SolverStatus::Interrupt);
    const std::vector<std::string> lines = cg_lines(s.log.text());
    ASSERT_EQ(lines.size(), 1u) << s.log.text();
    EXPECT_NE(lines[0].find("Flag=CG Interrupt"), std::string::npos) << lines[0];
}

TEST(MasterMatrixSolve, AnUnchangedSystemKeepsItsPreconditionerAndANewOneGetsItsOwn) {
    MasterSystem s;
    map_convection(s);
    ASSERT_GE(s.mm.solve(false, 10), 0);
    const std::vector<double> first = s.solution();
    ASSERT_GE(s.mm.solve(false, 10), 0);
    // The comparison is exact: nothing left over from the first solve may alter the second.
    EXPECT_EQ(s.solution(), first) << "the same system gives the same solution";
    // A new assembly: the solution is that of a solver set up for the new values.
    s.mm.clear_values();
    sparse_test::grid_matrix(s.mm.matrix, 20, 8, 0.9);
    ASSERT_GE(s.mm.solve(false, 10), 0);
    MasterSystem fresh;
    map_convection(fresh);
    sparse_test::grid_matrix(fresh.mm.matrix, 20, 8, 0.9);
    ASSERT_GE(fresh.mm.solve(false, 10), 0);
    // Equality to the last bit with a solver that never saw the old values shows that no
    // preconditioner was carried over from them.
    EXPECT_EQ(s.solution(), fresh.solution());
    // Guards the check above: had the new values not reached the solver, the old solution would
    // come back.
    EXPECT_NE(s.solution(), first);
}

}  // namespace
