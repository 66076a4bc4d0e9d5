// The rows of globals, constraints and point equations in the master system, as a
// Newton step builds them for an equation set of an analysed descriptor, and the
// steady solutions they give.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::analysed;
using analysis_fixture::descriptor;
using analysis_fixture::look;
using analysis_fixture::solve_then_look;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

// The set of the given variables, each with the last field equation of its variable
// (a THEN block's replaces the first), every field variable sized to the mesh.
MasterMatrix& map_set(PDEData& run, std::initializer_list<int> variables) {
    const EquationList& equations = run.formulas->equations;
    const int fields = run.formulas->field_count();
    run.uset->size(fields, run.formulas->global_count(), false, nullptr);
    for (int v = 1; v <= fields; ++v) {
        run.uset->values[v].resize(run.comp_mesh->meshdof);
        run.uset->values[v].fill(0);
    }
    run.active_variables.resize(0);
    run.active_equations.resize(0);
    for (int v : variables) {
        int last = 0;
        for (int q = 1; q <= equations.count(); ++q)
            if (equations[q].kind != equation_kind::constraint && equations[q].variable == v) last = q;
        run.active_variables.push(static_cast<uint16_t>(v));
        run.active_equations.push(static_cast<uint16_t>(last));
    }
    run.active_count = run.active_variables.length();
    int constraints = 0;   // as the grid stage sizes them
    for (int q = 1; q <= equations.count(); ++q) constraints += equations[q].kind == equation_kind::constraint;
    run.kval.resize(constraints);
    run.bcs_tabulated = run.coefficients_mapped = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

// A constraint on v has a row in the set that solves v and none in the set of u alone,
// whose system would otherwise hold an empty row.
TEST_F(AnalysisJob, AConstraintHasARowOnlyInTheSetOfItsVariable) {
    std::string text = descriptor("", "  u v\n", "",
                                  "  u: div(grad(u)) + 1 = 0\n  v: div(grad(v)) + u = 0\n"
                                  "THEN\n  v: div(grad(v)) + u = 0\n"
                                  "CONSTRAINTS\n  INTEGRAL(v) = 0\n",
                                  "  REGION 1\n    START(0,0) VALUE(u)=0 NATURAL(v)=0 LINE TO (1,0) TO (1,1) TO (0,1) "
                                  "TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        fit_fixture::quad_mesh(run, kSquare, 2, 2, 1);
        MasterMatrix& mm = map_set(run, {1});
        EXPECT_EQ(mm.n_k, 0) << "the set of u";
        Coupling::build_matrix(run, *run.uset, 0);
        for (int r = 1; r <= mm.n_t; ++r) EXPECT_GT(mm.matrix.row(r).count(), 0) << "row " << r;
        map_set(run, {2});
        ASSERT_EQ(mm.n_k, 1) << "the set of v";
        Coupling::build_matrix(run, *run.uset, 0);
        // The row holds the integral of each basis function: 1 over the square.
        double sum = 0;
        for (int c = 1; c < mm.n_t; ++c) sum += mm.matrix.get(mm.n_t, c);
        EXPECT_NEAR(std::fabs(sum), 1, 1e-12);
    })));
}

// An equation without derivatives under POINTEQS is a point equation: its residual rows
// are loaded at the nodes, and its matrix refuses to be built.
TEST_F(AnalysisJob, APointEquationStopsTheMatrix) {
    std::string text = descriptor("  POINTEQS\n", "  u\n", "", "  u - x*y = 0\n",
                                  "  REGION 1\n    START(0,0) NATURAL(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        ASSERT_TRUE(run.formulas->equations[1].point_equation);
        fit_fixture::quad_mesh(run, kSquare, 2, 2, 1);
        map_set(run, {1});
        Residual::build_residual(run, *run.uset, false, false, 0);
        std::string raised;
        try {
            Coupling::build_matrix(run, *run.uset, 0);
        } catch (const RTException& e) {
            raised = e.message();
        }
        EXPECT_NE(raised.find("EQUATION 1 IS A POINT EQUATION!\n"), std::string::npos) << raised;
    })));
}

class SolvedJob : public AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
        run_stages().runjob = solve_then_look;
    }
};

// A global fixing the integral of u through the source, and a constraint fixing the
// free constant of a problem with fluxes alone, linear and nonlinear: the solved u has
// the integral asked.
TEST_F(SolvedJob, AGlobalAndAConstraintGiveTheIntegralTheyAskFor) {
    struct Case {
        const char* name;
        const char* variables;
        const char* equations;
        const char* condition;
        double integral;
    } cases[] = {
        {"a global", "  u\nGLOBAL VARIABLES\n  g\n", "  u: div(grad(u)) + g = 0\n  g: INTEGRAL(u) = 0.1\n",
         "VALUE(u)=0", 0.1},
        {"a constraint", "  u\n", "  div(grad(u)) + x - 0.5 = 0\nCONSTRAINTS\n  INTEGRAL(u) = 0.25\n",
         "NATURAL(u)=0", 0.25},
        // A source whose mean the multiplier takes: Newton steps after the first start
        // from a multiplier that is not 0.
        {"a constraint on a nonlinear equation", "  u\n",
         "  div((1 + u^2)*grad(u)) + x = 0\nCONSTRAINTS\n  INTEGRAL(u) = 0.25\n", "NATURAL(u)=0", 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = descriptor("  NGRID=8\n  REGRID=OFF\n", c.variables, "  total = INTEGRAL(u)\n", c.equations,
                                      std::string("  REGION 1\n    START(0,0) ") + c.condition +
                                          " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
        double total = 0;
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            total = fit_fixture::value_of(run, "total");
        })));
        EXPECT_NEAR(total, c.integral, 1e-6 * c.integral);
    }
}

}  // namespace
