// The equation analysis of a job: descriptors parsed and their domains built on the job
// thread, then analysed by the analysis stage. What it builds (the forms of the field
// equations, the boundary-condition slots, the selections of the integral records, the
// listing in the debug file) and what it refuses, each at its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_list.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kLeftRight;
using analysis_fixture::kUnitSquare;
using analysis_fixture::raised;

namespace {

Formulas& formulas_of(PDEData& run) { return *run.formulas; }

TEST_F(AnalysisJob, ThePoissonDescriptorPassesAndListsItsFormulas) {
    std::string text = descriptor("  DEBUG(FORMULAS)\n", "  u\n", "  k = 3\n", "  -div(k*grad(u)) = 1\n", kUnitSquare);
    int fields = 0, regions = 0;
    bool galerkin = false, jacobian = false;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        Formulas& f = formulas_of(run);
        fields = f.field_count();
        regions = f.region_count();
        const Equation& e = f.equations[1];
        galerkin = e.space_galerkin[1] != nullptr;
        jacobian = e.space_jacobian[1][1] != nullptr && e.space_jacobian[1][1]->op != ops::realzero;
    })) << raised();
    EXPECT_EQ(fields, 1);
    EXPECT_EQ(regions, 1);
    EXPECT_TRUE(galerkin);
    EXPECT_TRUE(jacobian);
    std::string debug = debug_text();
    EXPECT_NE(debug.find("ENCRYPTED=0\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\n----------- EQUATION ANALYSIS ---------------\n"), std::string::npos);
    EXPECT_NE(debug.find("SUMMARIZE EQUATIONS"), std::string::npos);
    EXPECT_NE(debug.find("\n\n=== "), std::string::npos);
    EXPECT_NE(debug.find(" STORED COMMON SUBEXPRESSIONS === \n\n"), std::string::npos);
    EXPECT_NE(debug.find("\n==UNUSED== PARAMETER DEFINITIONS:\n"), std::string::npos);
}

// Each refusal of the analysis, with the line of the descriptor it is raised at.
TEST_F(AnalysisJob, TheAnalysisRefusesWhatItCannotModelAtItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string square = kUnitSquare;
    const Case cases[] = {
        {"empty equation", descriptor("", "  u\n", "  k = 0\n", "  k*u = 0\n", square), "Equation is Empty in "},
        {"third order", descriptor("", "  u\n", "", "  dxx(dx(u)) = 0\n", square),
         "Calydor cannot model equations of order 3"},
        {"misspelt region", descriptor("", "  u\n", "  a = INTEGRAL(1, 'lefft')\n", "  div(grad(u)) + a = 0\n", kLeftRight),
         "The Selector \"lefft\" is Undefined"},
        {"forward recursion", descriptor("", "  u\n", "  A\n  B = A\n  A = B\n", "  div(grad(u)) + B = 0\n", square),
         "Recursive Definition of "},
        {"time integral", descriptor("", "  u\n", "  A = TIME_INTEGRAL(u)\n", "  div(grad(u)) + A = 0\n", square),
         "Implicit dependences of variables\nin TIME_INTEGRALs are illegal.\nUse a GLOBAL VARIABLE."},
        {"vector integral", descriptor("", "  u\n", "  A = INTEGRAL(vector(u, 1))\n", "  div(grad(u)) + A = 0\n", square),
         "Argument must be scalar"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(run_script(c.text)) << c.name;
        EXPECT_NE(raised().find(c.message), std::string::npos) << c.name << ": " << raised();
    }
}

// INTEGRAL(u, 'ALL') covers both halves of the split square; a named half only itself.
TEST_F(AnalysisJob, IntegralRecordsSelectTheRegionsTheyName) {
    std::string text = descriptor("", "  u\n", "  a = INTEGRAL(u, 'ALL')\n  b = INTEGRAL(u, 'right')\n",
                                  "  div(grad(u)) + a + b = 0\n", kLeftRight);
    std::vector<std::vector<bool>> selected;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        FitList& fits = formulas_of(run).fits;
        for (int f = 1; f <= fits.count(); ++f)
            selected.push_back({fits[f].selected_regions.test(1), fits[f].selected_regions.test(2)});
    })) << raised();
    EXPECT_EQ(selected, (std::vector<std::vector<bool>>{{true, true}, {false, true}}));
}

}  // namespace
