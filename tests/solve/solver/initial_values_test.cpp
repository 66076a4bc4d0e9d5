// The initial values of steady runs on meshes of the unit square made by the grid
// stage: value conditions on the coefficients they fix, coefficients above a
// variable's order, mesh movers, a problem of globals alone, and the check of an import
// against the run's variables.
#include "solve/solver/initial_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_fixture.h"

namespace {

using analysis_fixture::raised;
using steady_fixture::SteadyJob;
using steady_fixture::square_job;

const char* const kTwoFields = "  u: div(grad(u)) = 0\n  v: div(grad(v)) = 0\n";

void start(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
}

bool on_boundary(const DPoint3& p) {
    auto at = [](double c) { return std::fabs(c) < 1e-12 || std::fabs(c - 1) < 1e-12; };
    return at(p.x) || at(p.y);
}

int order_class(const CompMesh& mesh, int k) { return (mesh.ucofflags[k] >> 8) & 3; }

// Every boundary vertex takes the condition's value, every interior one the initial value.
TEST_F(SteadyJob, AValueConditionFixesTheCoefficientsItHolds) {
    int boundary = 0, interior = 0;
    ASSERT_TRUE(run_script(square_job("  ORDER=2\n  NGRID=4\n", "  u\n", "", "  div(grad(u)) = 0\n",
                                      "VALUE(u)=x+2*y", "  u = 5\n"),
                           fit_fixture::reported([&](PDEData& run) {
                               start(run);
                               const CompMesh& mesh = *run.comp_mesh;
                               const DVector& u = run.uset->values[1];
                               for (int n = 1; n <= mesh.nnodes; ++n) {
                                   if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
                                   const DPoint3& p = mesh.pos[n];
                                   const double value = u[mesh.nodecoflist[1][n]];
                                   if (on_boundary(p)) {
                                       ++boundary;
                                       EXPECT_NEAR(value, p.x + 2 * p.y, 1e-12) << p.x << "," << p.y;
                                   } else {
                                       ++interior;
                                       EXPECT_NEAR(value, 5, 1e-12) << p.x << "," << p.y;
                                   }
                               }
                               EXPECT_EQ(run.cofvbc.length(), 0) << "released after the projection";
                           })))
        << raised();
    EXPECT_GT(boundary, 0);
    EXPECT_GT(interior, 0);
}

// On a quadratic mesh a linear u keeps only its vertex coefficients; a quadratic v of
// the same values has non-zero side coefficients, and both take x^2 at the vertices.
TEST_F(SteadyJob, CoefficientsAboveAVariablesOrderAreZero) {
    int sides = 0, curved = 0;
    ASSERT_TRUE(run_script(square_job("  ORDER=2\n  NGRID=4\n", "  u (ORDER = 1)\n  v\n", "", kTwoFields,
                                      "NATURAL(u)=0 NATURAL(v)=0", "  u = x^2\n  v = x^2\n"),
                           fit_fixture::reported([&](PDEData& run) {
                               start(run);
                               const CompMesh& mesh = *run.comp_mesh;
                               const DVector& u = run.uset->values[1];
                               const DVector& v = run.uset->values[2];
                               for (int k = 1; k <= mesh.meshdof; ++k) {
                                   if (order_class(mesh, k) < 2) continue;
                                   ++sides;
                                   EXPECT_EQ(u[k], 0) << k;
                                   if (std::fabs(v[k]) > 1e-6) ++curved;
                               }
                               auto square = [](double x, double) { return x * x; };
                               EXPECT_LE(steady_fixture::vertex_error(run, square, 1), 1e-12);
                               EXPECT_LE(steady_fixture::vertex_error(run, square, 2), 1e-12);
                           })))
        << raised();
    EXPECT_GT(sides, 0);
    EXPECT_GT(curved, 0);
}

// A mover starts at the mesh's coordinate whatever its initial value says.
TEST_F(SteadyJob, AMeshMoverStartsAtTheMeshCoordinates) {
    double error = 1;
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n", "  u\n  xm = MOVE(x)\n", "",
                                      "  u: div(grad(u)) = 0\n  xm: div(grad(xm)) = 0\n",
                                      "VALUE(u)=0 NATURAL(xm)=0", "  xm = 7\n"),
                           fit_fixture::reported([&](PDEData& run) {
                               start(run);
                               error = steady_fixture::vertex_error(run, [](double x, double) { return x; }, 2);
                           })))
        << raised();
    EXPECT_LE(error, 1e-12);
}

// Globals alone: their initial values, one referring to another, and nothing to project.
TEST_F(SteadyJob, AProblemOfGlobalsAloneGetsItsGlobalValues) {
    const std::string text =
        "TITLE 'globals'\nVARIABLES\nGLOBAL VARIABLES\n  g\n  h\nINITIAL VALUES\n  g = 3\n  h = 2*g\nEQUATIONS\n  g: g = 3\n"
        "  h: h = 1\nBOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    double g = 0, h = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        start(run);
        g = run.uset->globals[1];
        h = run.uset->globals[2];
        EXPECT_EQ(run.uset->values.length(), 0);
    }))) << raised();
    EXPECT_EQ(g, 3);
    EXPECT_EQ(h, 6);
}

// The import of u and the global g (the run keeps their names in capitals): the right
// one is taken over; a renamed variable, a global given as a field or a missing
// variable are refused.
TEST_F(SteadyJob, AnImportMustNameTheRunsVariables) {
    const std::string text = "TITLE 'import'\nVARIABLES\n  u\nGLOBAL VARIABLES\n  g\nEQUATIONS\n"
                             "  u: div(grad(u)) = 0\n  g: g = 1\nBOUNDARIES\n  REGION 1\n"
                             "    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    struct Case {
        const char* name;
        const char* field_name;
        bool global_is_field;
        bool with_global;
        const char* raised;
    } cases[] = {
        {"matching", "U", false, true, ""},
        {"renamed", "W", false, true, "Variable lists don't match."},
        {"longer name", "UU", false, true, "Variable lists don't match."},
        {"global as a field", "U", true, true, "Variable lists don't match."},
        {"global missing", "U", false, false, "Variable lists don't match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = "none";
        double copied = 0, global = 0;
        ASSERT_TRUE(run_script(text, [&](PDEData& run) {
            steady_fixture::prepare(run);
            CompMesh& mesh = *run.comp_mesh;
            InitialVal::VariableImport import;
            InitialVal::ImportedVariable u;
            u.name = c.field_name;
            u.values.resize(mesh.meshdof);
            for (int k = 1; k <= mesh.meshdof; ++k) u.values[k] = 0.5 * k;
            import.items.push_back(std::move(u));
            if (c.with_global) {
                InitialVal::ImportedVariable g;
                g.name = "G";
                g.field = c.global_is_field;
                g.global_value = 4;
                import.items.push_back(std::move(g));
            }
            import.nodecoflist.assign(mesh.nodecoflist);
            import.sidecoflist.assign(mesh.sidecoflist);
            import.legcoflist.assign(mesh.legcoflist);
            import.cellcoflist.assign(mesh.cellcoflist);
            try {
                InitialVal::importvars(run, import);
                message = "";
                copied = run.uset->values[1][mesh.meshdof];
                global = run.uset->globals[1];
            } catch (const RTException& e) {
                message = e.message() ? e.message() : "";
            }
        })) << raised();
        EXPECT_EQ(message, c.raised);
        if (*c.raised == 0) {
            EXPECT_GT(copied, 0);
            EXPECT_EQ(global, 4);
        }
    }
}

}  // namespace
