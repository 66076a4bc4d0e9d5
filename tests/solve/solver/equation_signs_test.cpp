// The signs of analysed equations as the matrix build finds them: from the diffusion,
// from an upwind velocity into or out of a value side, or none.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "run/pde_data.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"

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
            Coupling::build_matrix(run, *run.uset, 0);
            found = run.formulas->equations[1].sign;
        })));
        EXPECT_EQ(found, c.sign);
    }
}

}  // namespace
