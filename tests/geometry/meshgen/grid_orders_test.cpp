// The orders the grid stage settles, run on descriptors in a job: the order every
// variable asks for with its coefficient count and basis table, the order it runs at,
// the mixed-order flag, and the mesh built and numbered at the run's final order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"

namespace {

using grid_test::grid_stage;

struct Orders {
    std::string stopped;
    int active = 0, mesh_order = 0, meshdof = 0;
    bool mixed = false, numbered = false;
    std::vector<int> vorder, vcofnum, vbasisid, effective;
};

Orders orders_of(PDEData& run) {
    Orders seen;
    seen.stopped = grid_stage(run);
    seen.active = run.active_order;
    seen.mixed = run.mixed_order;
    CompMesh& mesh = *run.comp_mesh;
    seen.mesh_order = mesh.order;
    seen.numbered = mesh.coefficients_built;
    seen.meshdof = mesh.meshdof;
    for (int v = 1; v <= run.vorder.length(); ++v) {
        seen.vorder.push_back(run.vorder[v]);
        seen.vcofnum.push_back(run.vcofnum[v]);
        seen.vbasisid.push_back(run.vbasisid[v]);
        seen.effective.push_back(run.effective_order[v]);
    }
    return seen;
}

constexpr const char* kRod = "COORDINATES cartesian1\n";
constexpr const char* kSquare = "";
constexpr const char* kRodBoundary = "  REGION 1\n    START(0) LINE TO (1)\n";
constexpr const char* kSquareBoundary = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

std::string job_text(const char* coordinates, const std::string& order, const std::string& variables,
                     const std::string& equations, const char* boundary) {
    return std::string("TITLE 'orders'\n") + coordinates + "SELECT\n  NGRID = 10\n" + order + "VARIABLES\n" +
           variables + "EQUATIONS\n" + equations + "BOUNDARIES\n" + boundary + "END\n";
}

class GridOrders : public grid_test::GridJob {};

// A rod at NGRID 10 has 11 nodes and 10 cells: 11, 21 and 31 coefficients at orders
// 1, 2 and 3. A variable that asks for 3 in an order-2 run raises the run to 3, so the
// mesh is numbered for the cubic basis the assembly will take, and the variable left at
// 2 makes the run mixed.
TEST_F(GridOrders, EachVariableGetsItsOrderAndTheMeshTheHighest) {
    const std::string one = "  div(grad(u)) = 0\n";
    const std::string two = "  u: div(grad(u)) = 0\n  v: div(grad(v)) = 0\n";
    struct Case {
        const char* what;
        const char* coordinates;
        const char* boundary;
        std::string order, variables, equations;
        int active, meshdof;   // meshdof 0: not checked
        bool mixed;
        std::vector<int> vorder, vcofnum, vbasisid, effective;
    } cases[] = {
        {"a linear rod", kRod, kRodBoundary, "  ORDER = 1\n", "  u\n", one, 1, 11, false, {1}, {2}, {1}, {1}},
        {"a quadratic rod", kRod, kRodBoundary, "  ORDER = 2\n", "  u\n", one, 2, 21, false, {2}, {3}, {2}, {2}},
        {"a cubic variable in a quadratic rod", kRod, kRodBoundary, "  ORDER = 2\n", "  u (ORDER = 3)\n  v\n", two,
         3, 31, true, {3, 2}, {4, 3}, {3, 2}, {3, 2}},
        {"a linear variable in a cubic rod", kRod, kRodBoundary, "  ORDER = 3\n", "  u (ORDER = 1)\n  v\n", two, 3,
         31, true, {1, 3}, {2, 4}, {1, 3}, {1, 3}},
        {"a linear square", kSquare, kSquareBoundary, "  ORDER = 1\n", "  u\n", one, 1, 0, false, {1}, {3}, {4}, {1}},
        {"a quadratic square", kSquare, kSquareBoundary, "  ORDER = 2\n", "  u\n", one, 2, 0, false, {2}, {6}, {5}, {2}},
        {"a cubic square", kSquare, kSquareBoundary, "  ORDER = 3\n", "  u\n", one, 3, 0, false, {3}, {10}, {7}, {3}},
    };
    for (const Case& c : cases) {
        Orders seen;
        ASSERT_TRUE(run_job(job_text(c.coordinates, c.order, c.variables, c.equations, c.boundary),
                            [&](PDEData& run) { seen = orders_of(run); }))
            << c.what;
        EXPECT_EQ(seen.stopped, "") << c.what;
        EXPECT_EQ(seen.active, c.active) << c.what;
        EXPECT_EQ(seen.mesh_order, c.active) << c.what;
        EXPECT_EQ(seen.mixed, c.mixed) << c.what;
        EXPECT_EQ(seen.vorder, c.vorder) << c.what;
        EXPECT_EQ(seen.vcofnum, c.vcofnum) << c.what;
        EXPECT_EQ(seen.vbasisid, c.vbasisid) << c.what;
        EXPECT_EQ(seen.effective, c.effective) << c.what;
        EXPECT_TRUE(seen.numbered) << c.what;
        if (c.meshdof > 0) { EXPECT_EQ(seen.meshdof, c.meshdof) << c.what; }
    }
}

// The order a variable runs at against the active order, with and without the
// quadratic limit.
TEST(OrderChoice, AVariableRunsAtTheActiveOrderUnlessItAsksForLess) {
    struct Case {
        int requested, active;
        bool quadratic_limit;
        int effective;
        bool mixed;
    } cases[] = {
        {3, 2, false, 2, false}, {2, 2, false, 2, false}, {1, 3, false, 1, true},
        {3, 3, true, 2, true},   {3, 2, true, 2, false},  {1, 2, true, 1, true},
    };
    for (const Case& c : cases) {
        Control::OrderChoice choice = Control::order_choice(c.requested, c.active, c.quadratic_limit);
        EXPECT_EQ(choice.effective, c.effective) << c.requested << " at " << c.active << " limit " << c.quadratic_limit;
        EXPECT_EQ(choice.mixed, c.mixed) << c.requested << " at " << c.active << " limit " << c.quadratic_limit;
    }
}

}  // namespace

namespace {

// The run sizing of the grid stage: the solved-value vectors of one variable, the
// eigenvalue lists of a modes run and the solver defaults left unset.
TEST_F(GridOrders, TheStageSizesTheRunByItsKind) {
    struct Case {
        const char* what;
        std::string select, equation;
        int eigenvalues;
        double changelim, overshoot, degradecg;
    } cases[] = {
        {"a steady run", "", "  div(grad(u)) = 0\n", 0, 2, 1e-4, 100},
        {"MODES 10", "  MODES = 10\n", "  div(grad(u)) + lambda*u = 0\n", 18, 2, 1e-6, 100},
        {"MODES 4", "  MODES = 4\n", "  div(grad(u)) + lambda*u = 0\n", 8, 2, 1e-6, 100},
        {"SUBSPACE 5", "  MODES = 4\n  SUBSPACE = 5\n", "  div(grad(u)) + lambda*u = 0\n", 5, 2, 1e-6, 100},
        {"selected limits", "  CHANGELIM = 0.3\n  OVERSHOOT = 1e-3\n  DEGRADECG = 7\n", "  div(grad(u)) = 0\n", 0,
         0.3, 1e-3, 7},
    };
    for (const Case& c : cases) {
        struct Seen {
            std::string stopped;
            int bige = -1, rnorm = -1, kval = -1, eigvalr = -1, eigvali = -1;
            double changelim = 0, overshoot = 0, degradecg = 0;
        } seen;
        ASSERT_TRUE(run_job(job_text(kRod, c.select, "  u\n", c.equation, kRodBoundary), [&](PDEData& run) {
            seen.stopped = grid_stage(run);
            seen.bige = run.bige.length();
            seen.rnorm = run.rnorm.length();
            seen.kval = run.kval.length();
            seen.eigvalr = run.eigvalr.length();
            seen.eigvali = run.eigvali.length();
            seen.changelim = run.changelim;
            seen.overshoot = run.overshoot;
            seen.degradecg = run.degradecg;
        })) << c.what;
        EXPECT_EQ(seen.stopped, "") << c.what;
        EXPECT_EQ(seen.bige, 1) << c.what;
        EXPECT_EQ(seen.rnorm, 1) << c.what;
        EXPECT_EQ(seen.kval, 0) << c.what;
        EXPECT_EQ(seen.eigvalr, c.eigenvalues) << c.what;
        EXPECT_EQ(seen.eigvali, c.eigenvalues) << c.what;
        EXPECT_DOUBLE_EQ(seen.changelim, c.changelim) << c.what;
        EXPECT_DOUBLE_EQ(seen.overshoot, c.overshoot) << c.what;
        EXPECT_DOUBLE_EQ(seen.degradecg, c.degradecg) << c.what;
    }
}

}  // namespace
