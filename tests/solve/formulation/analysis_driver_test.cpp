// The equation analysis of a job: descriptors parsed and their domains built on the job
// thread, then analysed by the analysis stage. What it builds (the forms of the field
// equations, the boundary-condition slots, the selections of the integral records, the
// listing in the debug file) and what it refuses, each at its place.
#include <gtest/gtest.h>

#include <algorithm>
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

// Each refusal of the analysis, with the line of the descriptor it is raised at (the
// descriptors start TITLE, SELECT, VARIABLES, u, DEFINITIONS: the first definition is
// on line 6).
TEST_F(AnalysisJob, TheAnalysisRefusesWhatItCannotModelAtItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
        int line;
    };
    const std::string square = kUnitSquare;
    const Case cases[] = {
        {"empty equation",
         descriptor("", "  u\n", "  k = 1\n", "  k*u = 0\n",
                    "  REGION 1\n    k = 0\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"),
         "Equation is Empty in Region 1", 8},
        {"third order", descriptor("", "  u\n", "", "  dxx(dx(u)) = 0\n", square),
         "Calydor cannot model equations of order 3", 7},
        {"misspelt region", descriptor("", "  u\n", "  a = INTEGRAL(1, 'lefft')\n", "  div(grad(u)) + a = 0\n", kLeftRight),
         "The Selector \"lefft\" is Undefined", 6},
        {"misspelt path", descriptor("", "  u\n", "  a = BINTEGRAL(u, 'rimm')\n", "  div(grad(u)) + a = 0\n",
                                     "  REGION 1\n    START 'rim' (0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1)"
                                     " TO CLOSE\n"),
         "The Selector \"rimm\" is Undefined", 6},
        {"forward recursion", descriptor("", "  u\n", "  A\n  B = A\n  A = B\n", "  div(grad(u)) + B = 0\n", square),
         "Recursive Definition of A", 8},
        {"time integral", descriptor("", "  u\n", "  A = TIME_INTEGRAL(u)\n", "  div(grad(u)) + A = 0\n", square),
         "Implicit dependences of variables\nin TIME_INTEGRALs are illegal.\nUse a GLOBAL VARIABLE.", 6},
        {"vector integral", descriptor("", "  u\n", "  A = INTEGRAL(vector(u, 1))\n", "  div(grad(u)) + A = 0\n", square),
         "Argument must be scalar", 6},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(run_script(c.text)) << c.name;
        EXPECT_NE(raised().find(c.message), std::string::npos) << c.name << ": " << raised();
        std::string place = "Parse_Error at Line " + std::to_string(c.line) + " ";
        EXPECT_NE(debug_text().find(place), std::string::npos) << c.name << "\n" << debug_text();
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

namespace {

// Regions 1 and 2 side by side under region 3; the value condition on the edge between
// 1 and 2 and on the top of 3 is one condition, EXPLICIT another.
const char* const kThreeRegions =
    "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    START(1,0) EXPLICIT(u)=2 LINE TO (2,0) NATURAL(u)=0 LINE TO (2,1) TO (1,1)"
    " VALUE(u)=0 LINE TO CLOSE\n"
    "  REGION 3\n    START(0,1) LINE TO (2,1) TO (2,2) VALUE(u)=0 LINE TO (0,2) NATURAL(u)=0 LINE TO CLOSE\n";

struct Slots {
    int kind = 0;
    std::vector<int> regions;
    int values = 0, residuals = 0, jacobians = 0;
};

TEST_F(AnalysisJob, BoundaryConditionsGetASlotForEveryRegionTheyTouch) {
    std::string text = descriptor("", "  u\n", "", "  div(grad(u)) = 0\n", kThreeRegions);
    std::vector<Slots> seen;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        const BCExprList& conditions = run.formulas->bc_tables.conditions();
        for (int b = 1; b <= conditions.count(); ++b) {
            const BoundaryCondition& c = conditions[b];
            Slots s;
            s.kind = c.kind;
            for (int k = 1; k <= c.regions.length(); ++k) s.regions.push_back(c.regions[k]);
            for (int k = 1; k <= c.values.count(); ++k) s.values += c.values[k] != nullptr;
            for (int k = 1; k <= c.residuals.count(); ++k) s.residuals += c.residuals[k] != nullptr;
            for (int k = 1; k <= c.jacobians.count(); ++k) s.jacobians += c.jacobians[k][1] != nullptr;
            seen.push_back(s);
        }
    })) << raised();
    bool value_seen = false, explicit_seen = false;
    for (Slots& s : seen) {
        std::sort(s.regions.begin(), s.regions.end());
        if (s.kind == bc_kind::value) {
            value_seen = true;
            EXPECT_EQ(s.regions, (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(s.values, 3);
            EXPECT_EQ(s.residuals, 3);
            EXPECT_EQ(s.jacobians, 3);
        }
        if (s.kind == bc_kind::explicit_value) {
            explicit_seen = true;
            EXPECT_TRUE(s.regions.empty());
            EXPECT_EQ(s.values + s.residuals + s.jacobians, 0);
        }
    }
    EXPECT_TRUE(value_seen);
    EXPECT_TRUE(explicit_seen);
}

// An equation whose own variable does not occur has a zero diagonal; one that holds it
// has not.
TEST_F(AnalysisJob, AnEquationWithoutItsOwnVariableHasAZeroDiagonal) {
    std::string text = descriptor("", "  u v\n", "", "  u: div(grad(u)) + v = 0\n  v: div(grad(u)) + 1 = 0\n",
                                  "  REGION 1\n    START(0,0) VALUE(u)=0 VALUE(v)=0 LINE TO (1,0) TO (1,1) TO (0,1) "
                                  "TO CLOSE\n");
    std::vector<int> zero;
    std::vector<int> couples;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        for (int e = 1; e <= run.formulas->equations.count(); ++e) {
            const Equation& eq = run.formulas->equations[e];
            zero.push_back(eq.zero_diagonal);
            couples.push_back(eq.coupled_vars.length());
        }
    })) << raised();
    EXPECT_EQ(zero, (std::vector<int>{0, 1}));
    EXPECT_EQ(couples, (std::vector<int>{2, 1}));
}

// The warning of a conditional on the solution comes once for each equation, however
// many regions and Jacobians hold it.
TEST_F(AnalysisJob, AConditionalJacobianIsReportedOncePerEquation) {
    std::string text = descriptor("", "  u v\n", "  s = IF u > 0 THEN u ELSE 0\n  t = IF v > 0 THEN v^2 ELSE v\n",
                                  "  u: div(grad(u)) + s = 0\n  v: div(grad(v)) + t = 0\n",
                                  "  REGION 1\n    START(0,0) VALUE(u)=0 VALUE(v)=0 LINE TO (1,0) TO (1,1) TO (0,1) "
                                  "TO CLOSE\n  REGION 2\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n");
    ASSERT_TRUE(run_script(text)) << raised();
    std::string debug = debug_text();
    for (const char* variable : {"U", "V"}) {
        std::string warning = std::string("WARNING: Equation analysis shows that the Jacobian Matrix for variable ") +
                              variable + " contains a conditional expression.\nThis can cause instability or slow "
                                         "execution.\n";
        size_t first = debug.find(warning);
        ASSERT_NE(first, std::string::npos) << variable << "\n" << debug;
        EXPECT_EQ(debug.find(warning, first + 1), std::string::npos) << variable;
    }
}

// A boundary integral along a named path takes the path's segments and the region
// they bound.
TEST_F(AnalysisJob, ABoundaryIntegralSelectsTheSegmentsOfItsPath) {
    std::string text = descriptor("", "  u\n", "  a = BINTEGRAL(u, 'rim')\n", "  div(grad(u)) + a = 0\n",
                                  "  REGION 1\n    START 'rim' (0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1)"
                                  " TO CLOSE\n");
    int segments = -1, edges = 0;
    bool region = false, path = false;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        const Fit& fit = run.formulas->fits[1];
        segments = 0;
        for (int e = 1; e <= fit.selected_boundaries.length(); ++e) segments += fit.selected_boundaries.test(e);
        edges = run.plain_domain->edges.count();
        region = fit.selected_regions.test(1);
        path = fit.path != nullptr;
    })) << raised();
    EXPECT_EQ(segments, 4);
    EXPECT_EQ(edges, 4);
    EXPECT_TRUE(region);
    EXPECT_TRUE(path);
}

// A selection that comes out empty is put to the user; the batch program goes on with
// it empty.
TEST_F(AnalysisJob, AnEmptySelectionGoesOnEmptyInTheBatchProgram) {
    std::string text = descriptor("", "  u\n", "  a = INTEGRAL(u, 5)\n", "  div(grad(u)) + a = 0\n", kLeftRight);
    int selected = -1;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        const Fit& fit = run.formulas->fits[1];
        selected = fit.selected_regions.test(1) + fit.selected_regions.test(2);
    })) << raised();
    EXPECT_EQ(selected, 0);
}

// Regions that share their definitions share the analysis of the first: their forms
// are the same trees; a region with a definition of its own gets forms of its own.
TEST_F(AnalysisJob, RegionsWithTheSameDefinitionsGetTheSameForms) {
    std::string regions;
    for (int r = 1; r <= 3; ++r) {
        std::string a = std::to_string(r - 1), b = std::to_string(r);
        regions += "  REGION " + std::to_string(r) + "\n" + (r == 3 ? "    k = 5 + u^2\n" : "") + "    START(" + a +
                   ",0) VALUE(u)=0 LINE TO (" + b + ",0) TO (" + b + ",1) TO (" + a + ",1) TO CLOSE\n";
    }
    // Common subexpressions off: linking numbers the shared parts of each region anew.
    std::string text =
        descriptor("  CSE OFF\n", "  u\n", "  k = 1 + u^2\n", "  div(k*grad(u)) + u*dx(u) = 1\n", regions);
    bool first_second = false, first_third = true, jacobians = false;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) {
        const Equation& e = run.formulas->equations[1];
        first_second = Tree::same_tree(e.space_galerkin[1], e.space_galerkin[2]) &&
                       Tree::same_tree(e.surface_galerkin[1], e.surface_galerkin[2]);
        jacobians = Tree::same_tree(e.space_jacobian[1][1], e.space_jacobian[2][1]);
        first_third = Tree::same_tree(e.space_galerkin[1], e.space_galerkin[3]);
    })) << raised();
    EXPECT_TRUE(first_second);
    EXPECT_TRUE(jacobians);
    EXPECT_FALSE(first_third);
}

}  // namespace
