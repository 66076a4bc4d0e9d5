// Moving meshes in process: the nodes follow the values and rates of the movers, the
// deformation a step makes is measured per cell, and the Jacobian of an equation on a
// moving mesh is the derivative of its residual when the movers' columns move the nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"
#include "solve/solver/time_step_fixture.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using fit_fixture::quad_mesh;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};
const char* const kMovers = "  u\n  xm = MOVE(x)\n  ym = MOVE(y)\n";
const char* const kMoverEquations = "  xm: div(grad(xm)) = 0\n  ym: div(grad(ym)) = 0\n";
constexpr int kU = 1, kX = 2, kY = 3;   // the variables in the order of declaration
constexpr double kErrlim = 0.002;

std::string square(const char* conditions) {
    return std::string("  REGION 1\n    START(0,0) ") + conditions + " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
}

// Every variable sized to the mesh, the movers at the node positions (their higher
// coefficients 0: straight sides), every rate 0.
void movers_at_nodes(PDEData& run) {
    CompMesh& mesh = *run.comp_mesh;
    run.uset->size(3, 0, true, nullptr);
    for (int v = 1; v <= 3; ++v) {
        for (DVector2* block : {&run.uset->values, &run.uset->rates}) {
            (*block)[v].resize(mesh.meshdof);
            (*block)[v].fill(0);
        }
    }
    for (int n = 1; n <= mesh.nnodes; ++n) {
        const int k = mesh.nodecoflist[1][n];
        run.uset->values[kX][k] = mesh.pos[n].x;
        run.uset->values[kY][k] = mesh.pos[n].y;
    }
}

// Each node's velocity is the map of its position.
void velocities(PDEData& run, const std::function<DPoint3(const DPoint3&)>& map) {
    CompMesh& mesh = *run.comp_mesh;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        const int k = mesh.nodecoflist[1][n];
        const DPoint3 v = map(mesh.pos[n]);
        run.uset->rates[kX][k] = v.x;
        run.uset->rates[kY][k] = v.y;
    }
}

// The ratio of circumscribed to inscribed radius of a triangle, from its sides.
double radius_ratio(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    const double p = std::hypot(b.x - c.x, b.y - c.y), q = std::hypot(a.x - c.x, a.y - c.y),
                 r = std::hypot(a.x - b.x, a.y - b.y);
    const double s = (p + q + r) / 2, area = std::sqrt(s * (s - p) * (s - q) * (s - r));
    return (p * q * r / (4 * area)) / (area / s);
}

// The largest skew change of the cells when every node goes on for dt at its velocity.
double largest_skew(const CompMesh& mesh, double dt) {
    double largest = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        DPoint3 p[3], q[3];
        for (int i = 0; i < 3; ++i) {
            const int n = mesh.nodix(c, i + 1);
            p[i] = mesh.pos[n];
            q[i] = DPoint3{p[i].x + dt * mesh.nodevel[n].x, p[i].y + dt * mesh.nodevel[n].y, 0};
        }
        largest = std::max(largest, std::fabs(std::sqrt(radius_ratio(q[0], q[1], q[2]) / radius_ratio(p[0], p[1], p[2])) - 1));
    }
    return largest;
}

// The movers' values and rates become the node positions and velocities.
TEST_F(AnalysisJob, TheNodesFollowTheValuesAndRatesOfTheMovers) {
    const std::string text = descriptor("", kMovers, "", std::string("  u: div(grad(u)) = 0\n") + kMoverEquations,
                                        square("VALUE(u)=0"));
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        ASSERT_TRUE(run.moving) << "a mover declaration turns the motion on";
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 1);
        movers_at_nodes(run);
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const int k = mesh.nodecoflist[1][n];
            run.uset->values[kX][k] = 2 * mesh.pos[n].x + 0.1;
            run.uset->values[kY][k] = mesh.pos[n].y - mesh.pos[n].x;
            run.uset->rates[kX][k] = n;
            run.uset->rates[kY][k] = -n;
        }
        std::vector<DPoint3> before;
        for (int n = 1; n <= mesh.nnodes; ++n) before.push_back(mesh.pos[n]);
        TimeSolve::move_nodes(run, *run.uset);
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const DPoint3& p = before[static_cast<size_t>(n - 1)];
            EXPECT_DOUBLE_EQ(mesh.pos[n].x, 2 * p.x + 0.1) << n;
            EXPECT_DOUBLE_EQ(mesh.pos[n].y, p.y - p.x) << n;
            EXPECT_DOUBLE_EQ(mesh.nodevel[n].x, n);
            EXPECT_DOUBLE_EQ(mesh.nodevel[n].y, -n);
        }
    })));
}

// The deformation of one step of dt = 0.5 by a velocity field, in units of ERRLIM over
// VOLCHANGE (0.3) or SKEWCHANGE (1). A triangle that keeps its area measures
// sqrt(1.1) - 1, one that doubles it sqrt(2) - 1, one that turns over 1; a shear that
// keeps the areas changes the shapes most. A cell of no area before the step has no
// ratio and is left out.
TEST_F(AnalysisJob, TheDeformationOfAStepIsTheLargestCellChange) {
    struct Case {
        const char* name;
        std::function<DPoint3(const DPoint3&)> velocity;
        char tag;
        double change;   // of the worst cell, before the scaling; < 0: the skew measure
    } cases[] = {
        {"still", [](const DPoint3&) { return DPoint3{}; }, 'x', std::sqrt(1.1) - 1},
        {"translated", [](const DPoint3&) { return DPoint3{0.4, -0.2, 0}; }, 'x', std::sqrt(1.1) - 1},
        {"stretched to twice the area", [](const DPoint3& p) { return DPoint3{2 * p.x, 0, 0}; }, 'x', std::sqrt(2.0) - 1},
        {"turned over", [](const DPoint3& p) { return DPoint3{-4 * p.x, 0, 0}; }, 'x', 1},
        {"sheared", [](const DPoint3& p) { return DPoint3{4 * p.y, 0, 0}; }, 's', -1},
    };
    const std::string text = descriptor("", kMovers, "", std::string("  u: div(grad(u)) = 0\n") + kMoverEquations,
                                        square("VALUE(u)=0"));
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 1);
        run.time_state = make_stage<TimeState>();
        run.time_state->dt = 0.5;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            movers_at_nodes(run);
            velocities(run, c.velocity);
            TimeSolve::move_nodes(run, *run.uset);
            int cell = -1;
            char tag = 0;
            const double change = TimeSolve::vol_change(run, cell, tag);
            EXPECT_EQ(tag, c.tag);
            EXPECT_GE(cell, 1);
            const double expected = c.change >= 0 ? c.change / 0.3 : largest_skew(mesh, 0.5);
            EXPECT_NEAR(change / kErrlim, expected, 1e-12);
        }
        // The centre node on the diagonal from (0, 0.5) to (0.5, 0), then moving up.
        movers_at_nodes(run);
        int centre = 0;
        for (int n = 1; n <= mesh.nnodes; ++n)
            if (mesh.pos[n].x == 0.5 && mesh.pos[n].y == 0.5) centre = n;
        ASSERT_GT(centre, 0);
        const int k = mesh.nodecoflist[1][centre];
        run.uset->values[kX][k] = run.uset->values[kY][k] = 0.25;
        run.uset->rates[kY][k] = 0.1;
        TimeSolve::move_nodes(run, *run.uset);
        int cell = 0, flat = 0;
        char tag = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            const DPoint3 &a = mesh.pos[mesh.nodix(c, 1)], &b = mesh.pos[mesh.nodix(c, 2)], &d = mesh.pos[mesh.nodix(c, 3)];
            if ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x) == 0) flat = c;
        }
        ASSERT_GT(flat, 0);
        const double change = TimeSolve::vol_change(run, cell, tag);
        EXPECT_TRUE(std::isfinite(change)) << change;
        EXPECT_NE(cell, flat);
    })));
}

// A rod of four cells on [0, 1] numbered at order 1, its one mover at the nodes.
CompMesh& rod_with_mover(PDEData& run) {
    init_mesh_tables_once();
    CompMesh& mesh = *run.comp_mesh;
    mesh.domain = run.plain_domain;
    mesh.select_basis(1, 1, 0);
    for (int k = 0; k <= 4; ++k) mesh.new_node({k / 4.0, 0, 0}, 0);
    for (int k = 1; k <= 4; ++k) mesh.new_cell1d(k, k + 1, 1);
    mesh.resolve_nabors1();
    mesh.build_side_lists(false);
    mesh.set_basis(1, 1, 0);
    mesh.build_coefficients();
    run.uset->size(2, 0, true, nullptr);
    for (int v = 1; v <= 2; ++v) {
        run.uset->values[v].resize(mesh.meshdof, 0);
        run.uset->rates[v].resize(mesh.meshdof, 0);
    }
    for (int n = 1; n <= mesh.nnodes; ++n) run.uset->values[2][mesh.nodecoflist[1][n]] = mesh.pos[n].x;
    return mesh;
}

// In 1D the lengths: a rod that stays measures 0; stretched by 1 + a dt every cell
// changes by a dt; one end cell shortened from 0.25 to 0.15 by |1 - (2 0.25/0.15 - 1)|
// and alone counts, in the ENORM norm, over VOLCHANGE in units of ERRLIM.
TEST_F(AnalysisJob, TheDeformationOfARodIsTheNormOfItsLengthChanges) {
    struct Case {
        const char* name;
        std::function<double(int node, double x)> velocity;
        double change;
        int cell;   // 0: any
    } cases[] = {
        {"still", [](int, double) { return 0.0; }, 0, 0},
        {"stretched", [](int, double x) { return 0.4 * x; }, 0.2, 0},
        {"end cell shortened", [](int n, double) { return n == 5 ? -0.2 : 0.0; }, 2 * 0.25 / 0.15 - 2, 4},
    };
    const std::string text = descriptor("COORDINATES\n  CARTESIAN1\n", "  u\n  xm = MOVE(x)\n", "",
                                        "  u: div(grad(u)) = 0\n  xm: div(grad(xm)) = 0\n",
                                        "  REGION 1\n    START(0) LINE TO (1)\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = rod_with_mover(run);
        run.time_state = make_stage<TimeState>();
        run.time_state->dt = 0.5;
        for (const Case& c : cases) {
            for (int n = 1; n <= mesh.nnodes; ++n)
                run.uset->rates[2][mesh.nodecoflist[1][n]] = c.velocity(n, mesh.pos[n].x);
            TimeSolve::move_nodes(run, *run.uset);
            int cell = -1;
            char tag = 0;
            const double change = TimeSolve::vol_change(run, cell, tag);
            EXPECT_EQ(tag, 'x') << c.name;
            EXPECT_NEAR(change / kErrlim, c.change / 0.3, 1e-12) << c.name;
            if (c.cell > 0) { EXPECT_EQ(cell, c.cell) << c.name; }
        }
    })));
}

// ---- the Jacobian with the movers' columns ----

// The set of every equation, mapped; u random in [-1, 1], the movers at the node
// positions shifted by up to 0.05 (inner nodes), all rates 0.
MasterMatrix& map_moving(PDEData& run) {
    CompMesh& mesh = *run.comp_mesh;
    movers_at_nodes(run);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> value(-1, 1);
    for (double& x : run.uset->values[kU]) x = value(generator);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        const DPoint3 p = mesh.pos[n];
        if (p.x <= 0 || p.x >= 1 || p.y <= 0 || p.y >= 1) continue;
        const int k = mesh.nodecoflist[1][n];
        run.uset->values[kX][k] += 0.05 * value(generator);
        run.uset->values[kY][k] += 0.05 * value(generator);
    }
    run.active_variables.resize(0);
    run.active_equations.resize(0);
    for (int v = 1; v <= 3; ++v) {
        run.active_variables.push(static_cast<uint16_t>(v));
        run.active_equations.push(static_cast<uint16_t>(v));
    }
    run.active_count = 3;
    run.bcs_tabulated = run.coefficients_mapped = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

// The earlier levels of a second-order step: the nodes where uset has them, u at 0.8,
// 0.6 and 0.4 of its values, so that u has rates; the rates follow the values through
// the step's weights.
void start_levels(PDEData& run) {
    if (!run.time_dependent) return;
    time_step_test::start_step(run, 2);
    double fraction = 0.8;
    for (SolutionSet* level : {run.usetn.get(), run.usetm.get(), run.usetl.get()}) {
        level->copy_from(*run.uset, nullptr);
        for (double& x : level->values[kU]) x *= fraction;
        fraction -= 0.2;
    }
    TimeSolve::size_time(run);
}

// The time of the assembly, with the rates of the values and (unless held) the nodes
// at the movers.
double at_values(PDEData& run, bool nodes_follow) {
    double t = 0;
    if (run.time_state) {
        TimeSolve::set_udot(run, 2);
        t = run.time_state->time_new;
    }
    if (nodes_follow) TimeSolve::move_nodes(run, *run.uset);
    return t;
}

std::vector<double> all_rows(PDEData& run, bool nodes_follow) {
    MasterMatrix& mm = *run.master_matrix;
    Fit::invalidate_fits(run, 1, nullptr);
    Residual::build_residual(run, *run.uset, false, true, at_values(run, nodes_follow));
    return std::vector<double>(&mm.rhs[1], &mm.rhs[1] + mm.n_t);
}

bool rigid(const PDEData& run, int v, int k) {
    const VariableSetList& sets = run.rigid_coefficients;
    for (int s = 1; s <= sets.count(); ++s)
        if (sets.id(s) == k && sets.test(s, v)) return true;
    return false;
}

// Column j of the rows of u is (rhs(u) - rhs(u + eps e_j)) / eps, eps = 1e-7 times the
// variable's range, for the columns of u and of the movers (a mover column moves its
// node unless the nodes are held). The movers' own rows and their rigid coefficients
// (straight sides), which the step keeps at 0, are not compared.
void expect_jacobian_of_residual(PDEData& run, bool nodes_follow, const std::string& what) {
    MasterMatrix& mm = map_moving(run);
    start_levels(run);
    Fit::invalidate_fits(run, 1, nullptr);
    Coupling::build_matrix(run, *run.uset, at_values(run, nodes_follow));
    const std::vector<double> base = all_rows(run, nodes_follow);
    std::vector<int> rows_of_u;
    for (int k = 1; k <= run.uset->values[kU].length(); ++k)
        if (const int r = mm.row_map[kU][k]) rows_of_u.push_back(r);
    ASSERT_FALSE(rows_of_u.empty());
    double largest = 0;
    for (int r : rows_of_u)
        for (int c = 1; c <= mm.n_t; ++c) largest = std::max(largest, std::fabs(mm.matrix.get(r, c)));
    for (int v = 1; v <= 3; ++v) {
        DVector& values = run.uset->values[v];
        for (int k = 1; k <= values.length(); ++k) {
            const int column = mm.row_map[v][k];
            if (column == 0 || rigid(run, v, k)) continue;
            const double eps = 1e-7 * run.urange[v], saved = values[k];
            values[k] += eps;
            const std::vector<double> moved = all_rows(run, nodes_follow);
            values[k] = saved;
            for (int r : rows_of_u) {
                const double difference = (base[static_cast<size_t>(r - 1)] - moved[static_cast<size_t>(r - 1)]) / eps;
                ASSERT_NEAR(mm.matrix.get(r, column), difference, 1e-6 * largest)
                    << what << ": row " << r << " variable " << v << " coefficient " << k;
            }
        }
    }
    at_values(run, nodes_follow);
}

// At order 2 the movers' side coefficients of straight sides are rigid (the sides stay
// straight): the matrix row keeps only its diagonal, the equation scale, the residual
// row is 0 and the value goes back to 0. The movers' vertex coefficients and every
// coefficient of u are solved.
TEST_F(AnalysisJob, TheMoversKeepTheirSidesStraight) {
    const std::string text = descriptor("  SCALING=0\n", kMovers, "", std::string("  u: div(grad(u)) + x*y = 0\n") +
                                        kMoverEquations, square("VALUE(u)=0"));
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 2);
        MasterMatrix& mm = map_moving(run);
        for (int k = 1; k <= mesh.meshdof; ++k) run.uset->values[kX][k] += 0.3;
        Coupling::build_matrix(run, *run.uset, 0);
        Residual::build_residual(run, *run.uset, false, false, 0);
        int sides = 0, cleared = 0;
        for (int k = 1; k <= mesh.meshdof; ++k) {
            const bool side = (mesh.ucofflags[k] & 7) == CofKind::Side;
            sides += side;
            EXPECT_FALSE(rigid(run, kU, k)) << k;
            for (int v : {kX, kY}) {
                ASSERT_EQ(rigid(run, v, k), side) << "variable " << v << " coefficient " << k;
                const int r = mm.row_map[v][k];
                if (!side || r == 0) continue;
                ++cleared;
                EXPECT_EQ(run.uset->values[v][k], 0);
                EXPECT_EQ(mm.rhs[r], 0);
                for (int c = 1; c <= mm.n_t; ++c)
                    EXPECT_EQ(mm.matrix.get(r, c), c == r ? run.bige[v] : 0.0) << "row " << r << " column " << c;
            }
        }
        EXPECT_EQ(sides, mesh.nsides);
        EXPECT_EQ(cleared, 2 * mesh.nsides) << "every rigid row is mapped";
    })));
}

// Integrals without derivatives of u: moving a node changes their volume element by
// the node's basis derivative, and their coefficients through the coordinates. The
// mesh-motion correction of LAGRANGIAN equations reads the movers' rates, which follow
// their values through the step's weight; with MOVEJAC off and the nodes held that is
// all a mover column holds.
TEST_F(AnalysisJob, TheJacobianOnAMovingMeshIsTheDerivativeOfTheResidual) {
    struct Case {
        const char* name;
        const char* equation;
        const char* select = "";
        const char* time = "";
        bool lagrangian = false;
        bool nodes_follow = true;
    } cases[] = {
        {"a coefficient of the coordinates", "  u: u*(1 + x^2) - y = 0\n"},
        {"a source", "  u: u*(1 + x*y) + 1 = 0\n"},
        {"nonlinear", "  u: u^2 + x*y*u - 2 = 0\n"},
        {"a time derivative, TMOVEJ", "  u: dt(u) + x*u = 1\n", "  TMOVEJ\n", "TIME 0 TO 1\n"},
        {"the motion correction, nodes held", "  u: dt(u) = div((1+u^2)*grad(u)) + x\n", "  MOVEJAC OFF\n",
         "TIME 0 TO 1\n", true, false},
    };
    for (const Case& c : cases)
        for (int order : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(order));
            const std::string select = std::string("  SCALING=0\n  FULLBMATRIX\n") + c.select;
            std::string text = descriptor(select, kMovers, "", std::string(c.equation) + kMoverEquations,
                                          square("NATURAL(u)=0") + c.time);
            if (c.lagrangian) text.replace(text.find("EQUATIONS\n"), 0, "LAGRANGIAN ");
            ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                quad_mesh(run, kSquare, 2, 2, order);
                expect_jacobian_of_residual(run, c.nodes_follow, std::string(c.name) + " order " + std::to_string(order));
            })));
        }
}

}  // namespace
