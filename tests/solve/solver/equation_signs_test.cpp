// The signs of analysed equations as the matrix build finds them: from the time
// derivative in a time step, from the diffusion, from an upwind velocity into or out of
// a value side, or none.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/time_step_fixture.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

// The value condition on the left side x = 0 only.
const char* const kValueLeft =
    "  REGION 1\n    START(0,0) NATURAL(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) VALUE(u)=0 LINE TO CLOSE\n";

TEST_F(AnalysisJob, TheSignOfAnEquationComesFromItsDiffusionOrItsFlowAgainstAValueSide) {
    struct Case {
        const char* name;
        const char* select;
        const char* equation;
        std::string after;   // sections after the boundaries
        double sign;
    } cases[] = {
        {"diffusion of div(grad(u))", "", "  div(grad(u)) + 1 = 0\n", "", -1},
        {"diffusion of -div(grad(u))", "", "  -div(grad(u)) = 1\n", "", 1},
        {"flow into the value side", "  UPWIND\n", "  u + dot(vector(1,0), grad(u)) = 0\n", "", -1},
        {"flow out of the value side", "  UPWIND\n", "  u + dot(vector(-1,0), grad(u)) = 0\n", "", 1},
        {"nothing to tell", "", "  u - x = 0\n", "", 0},
        // In a time step the time derivative decides first, against the diffusion too.
        {"time coefficient -1", "", "  -dt(u) + u = 0\n", "TIME 0 TO 1\n", -1},
        {"time coefficient 1 before the diffusion", "", "  dt(u) + div(grad(u)) = 0\n", "TIME 0 TO 1\n", 1},
        {"time coefficient -1 with flow out of the value side", "  UPWIND\n",
         "  -dt(u) + u + dot(vector(-1,0), grad(u)) = 0\n", "TIME 0 TO 1\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = descriptor(c.select, "  u\n", "", c.equation, std::string(kValueLeft) + c.after);
        double found = 99;
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            fit_fixture::quad_mesh(run, kSquare, 2, 2, 1);
            run.active_variables.resize(0);
            run.active_variables.push(1);
            run.active_equations.resize(0);
            run.active_equations.push(1);
            run.active_count = 1;
            run.bcs_tabulated = false;
            Loading::map_active_coefficients(run);
            Loading::map_master(run);
            const double time = run.time_dependent ? time_step_test::start_step(run, 1).time_new : 0;
            Coupling::build_matrix(run, *run.uset, time);
            found = run.formulas->equations[1].sign;
        })));
        EXPECT_EQ(found, c.sign);
    }
}

// A rod of n cells on [0, 1], its end nodes on the domain's joints, numbered at order 1.
void rod_mesh(PDEData& run, int n) {
    init_mesh_tables_once();
    Domain& domain = *run.plain_domain;
    CompMesh& mesh = *run.comp_mesh;
    mesh.domain = &domain;
    mesh.select_basis(1, 1, 0);
    for (int k = 0; k <= n; ++k) {
        const int node = mesh.new_node({static_cast<double>(k) / n, 0, 0}, 0);
        if (const int joint = fit_fixture::joint_at(domain, mesh.pos[node])) {
            mesh.nodekind[node] = NodeKind::Joint;
            mesh.nbdid[node] = joint;
        }
    }
    for (int k = 1; k <= n; ++k) mesh.new_cell1d(k, k + 1, 1);
    mesh.resolve_nabors1();
    mesh.build_side_lists(false);
    mesh.set_basis(1, 1, 0);
    mesh.build_coefficients();
    run.uset->size(1, 0, false, nullptr);
    run.uset->values[1].resize(mesh.meshdof, 0);
    run.order = 1;
    Control::set_quadratures(run);
}

// On a rod the flow is told by the point value: into the rod there, -1, as through a
// value side in 2D; out of it, 1.
TEST_F(AnalysisJob, OnARodTheSignComesFromTheFlowAtAPointValue) {
    struct Case {
        const char* name;
        const char* conditions;
        double sign;
    } cases[] = {
        {"flow in at the value", "START(0) POINT VALUE(u)=0 LINE TO (1)", -1},
        {"flow out at the value", "START(0) LINE TO (1) POINT VALUE(u)=0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = descriptor("  UPWIND\nCOORDINATES\n  CARTESIAN1\n", "  u\n", "",
                                      "  u + dot(vector(1), grad(u)) = 0\n",
                                      std::string("  REGION 1\n    ") + c.conditions + "\n");
        double found = 99;
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            rod_mesh(run, 4);
            run.active_variables.resize(0);
            run.active_variables.push(1);
            run.active_equations.resize(0);
            run.active_equations.push(1);
            run.active_count = 1;
            run.bcs_tabulated = false;
            Loading::map_active_coefficients(run);
            Loading::map_master(run);
            Coupling::build_matrix(run, *run.uset, 0);
            found = run.formulas->equations[1].sign;
        })));
        EXPECT_EQ(found, c.sign);
    }
}

}  // namespace
