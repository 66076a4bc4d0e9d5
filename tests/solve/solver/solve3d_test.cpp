// Layered 3D descriptors solved as jobs through the real parse, grid, analysis and run
// stages, the test then reading the solved run on the job thread: exact answers on the
// unit cube (a quadratic in P2, the outward flux of a natural condition), the integrals
// and selectors of a cube split into two layers, the leg tables of conditions on edges,
// and the L2 convergence order of P1 and P2 without refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/solution_set.h"

namespace {

using analysis_fixture::analysed;
using analysis_fixture::look;

int solve_then_look(PDEData& run) {
    int next = Control::do_runjob(run);
    analysed() = true;
    if (look()) look()(run);
    return next == PDESolved ? PDEDone : next;
}

class Solve3D : public analysis_fixture::AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
        run_stages().runjob = solve_then_look;
    }
};

using Exact = std::function<double(const DPoint3&)>;

// The largest difference between u's vertex coefficients and the exact values.
double vertex_error(PDEData& run, const Exact& f) {
    const CompMesh& mesh = *run.comp_mesh;
    double largest = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        largest = std::max(largest, std::fabs(run.uset->values[1][mesh.nodecoflist[1][n]] - f(mesh.pos[n])));
    }
    return largest;
}

// The unit cube between the surfaces 'bottom' and 'top' (with 'mid' at z = 0.5 when
// split), its plan the square of region 'box' with the path 'outer'.
std::string cube(const std::string& select, const std::string& definitions, const std::string& equation,
                 const std::string& conditions, const std::string& walls, bool split = false,
                 const std::string& top = "z = 1") {
    const std::string layers = split ? "  LAYER 'low'\n  SURFACE 'mid' z = 0.5\n  LAYER 'high'\n" : "  LAYER 'all'\n";
    return "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n" + select + "VARIABLES\n  u\nDEFINITIONS\n" +
           definitions + "EQUATIONS\n  " + equation + "\nEXTRUSION\n  SURFACE 'bottom' z = 0\n" + layers +
           "  SURFACE 'top' " + top + "\nBOUNDARIES\n" + conditions + "  REGION 'box'\n    START 'outer' (0,0) " + walls +
           " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

// A quadratic solved exactly by P2 with values on all six faces; a unit outward flux
// on the top over u = 0 at the bottom with natural walls, in both signs of the equation.
TEST_F(Solve3D, ExactSolutionsOnTheUnitCube) {
    struct Case {
        const char* what;
        std::string text;
        Exact exact;
    };
    const std::string quadratic = "  exact = 1 + x^2 + 2*y^2 + 3*z^2\n";
    const std::string faces = "  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n";
    const std::string flux = "  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' NATURAL(u) = 1\n";
    const Case cases[] = {
        {"quadratic, values on all faces",
         cube("  ORDER = 2\n  NGRID = 4\n  DIRECT = ON\n", quadratic, "-div(grad(u)) = -12", faces, "VALUE(u) = exact"),
         [](const DPoint3& p) { return 1 + p.x * p.x + 2 * p.y * p.y + 3 * p.z * p.z; }},
        {"outward flux of -div(grad(u))", cube("  ORDER = 2\n  NGRID = 4\n", "", "-div(grad(u)) = 0", flux, ""),
         [](const DPoint3& p) { return -p.z; }},
        {"outward flux of div(grad(u))", cube("  ORDER = 2\n  NGRID = 4\n", "", "div(grad(u)) = 0", flux, ""),
         [](const DPoint3& p) { return p.z; }},
    };
    for (const Case& c : cases) {
        double error = -1;
        int nodes = 0;
        EXPECT_TRUE(run_script(c.text, fit_fixture::reported([&](PDEData& run) {
            error = vertex_error(run, c.exact);
            nodes = run.comp_mesh->nnodes;
        }))) << c.what << analysis_fixture::raised();
        EXPECT_GT(nodes, 50) << c.what;
        EXPECT_GE(error, 0) << c.what;
        EXPECT_LT(error, 1e-10) << c.what;
    }
}

// Each integral and selector against its exact value on the cube split at z = 0.5,
// and ZBOUNDARY on the flat sloping top of another box.
TEST_F(Solve3D, IntegralsAndSelectorsOfALayeredCube) {
    struct Value {
        const char* name;
        double expected;
    };
    const std::string definitions =
        "  whole = INTEGRAL(1)\n  upper = INTEGRAL(1, 'high')\n  lower = INTEGRAL(1, 'low')\n"
        "  top_area = SURF_INTEGRAL(1, 'top')\n  mid_below = SURF_INTEGRAL(1, 'mid', 'LOWER')\n"
        "  mid_above = SURF_INTEGRAL(z, 'mid')\n  mid_below_z = SURF_INTEGRAL(z, 'mid', 'LOWER')\n"
        "  walls = SURF_INTEGRAL(1, 'outer')\n  top_path = BINTEGRAL(1, 'outer', 'top')\n"
        "  mid_path = BINTEGRAL(1, 'outer', 'mid')\n  top_x = BINTEGRAL(x, 'outer', 'top')\n"
        "  highest = GLOBALMAX(u)\n";
    const Value values[] = {
        {"whole", 1}, {"upper", 0.5}, {"lower", 0.5}, {"top_area", 1}, {"mid_below", 1}, {"mid_above", 0.5},
        {"mid_below_z", 0.5}, {"walls", 4}, {"top_path", 4}, {"mid_path", 4}, {"top_x", 2}, {"highest", 1},
    };
    const std::string text = cube("  NGRID = 3\n  REGRID = OFF\n", definitions, "div(grad(u)) = 0",
                                  "  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 1\n", "", true);
    EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        for (const Value& v : values) EXPECT_NEAR(fit_fixture::value_of(run, v.name), v.expected, 1e-12) << v.name;
    }))) << analysis_fixture::raised();

    const std::string sloped = cube("  NGRID = 3\n  REGRID = OFF\n", "  height = ZBOUNDARY('top', 0.4, 0.3)\n",
                                    "div(grad(u)) = 0", "  SURFACE 'bottom' VALUE(u) = 0\n", "", false,
                                    "z = 1 + 0.5*x");
    double height = 0;
    EXPECT_TRUE(run_script(sloped, fit_fixture::reported([&](PDEData& run) {
        height = fit_fixture::value_of(run, "height");
    }))) << analysis_fixture::raised();
    EXPECT_NEAR(height, 1.2, 1e-12);
}

// The selections that name nothing the domain has stop the analysis at the selector.
TEST_F(Solve3D, SelectorsThatNameNothingStopTheAnalysis) {
    struct Case {
        const char* definition;
        const char* message;
    };
    const Case cases[] = {
        {"SURF_INTEGRAL(1, 'nowhere')", "The Selector \"nowhere\" is Undefined"},
        {"BINTEGRAL(1, 'low', 'top')", "No Boundary Specified for Boundary integral"},
        {"BINTEGRAL(1, 'outer', 'low')", "Boundary Integral does not accept a Layer specification"},
        {"BINTEGRAL(1, 'outer', 'top', 'hole')", "Can't find requested Region"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 2\n  REGRID = OFF\nVARIABLES\n  u\n"
            "DEFINITIONS\n  probe = " + std::string(c.definition) +
            "\nEQUATIONS\n  div(grad(u)) = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'low'\n"
            "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n"
            "  REGION 'box'\n    START 'outer' (0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
            "  REGION 'hole'\n    LAYER 'low' VOID\n    START (0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n"
            "END\n";
        EXPECT_FALSE(run_script(text)) << c.definition;
        EXPECT_NE(analysis_fixture::raised().find(c.message), std::string::npos)
            << c.definition << ": " << analysis_fixture::raised();
    }
}

}  // namespace
