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
using analysis_fixture::solve_then_look;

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

// A path whose first edge two selected bricks share (the interface of 'left' and
// 'right' under the top, then along the top of 'right'): each leg counts once, whole.
TEST_F(Solve3D, APathEdgeThatTwoSelectedBricksShareCountsOnce) {
    const std::string text =
        "TITLE 'shared'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 3\n  REGRID = OFF\nVARIABLES\n  u\n"
        "DEFINITIONS\n  along = BINTEGRAL(1, 'cut', 'top')\nEQUATIONS\n  div(grad(u)) = 0\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\n"
        "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n"
        "  REGION 'left'\n    START (0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
        "  REGION 'right'\n    START (0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
        "  FEATURE\n    START 'cut' (0.5,0) LINE TO (0.5,1) TO (1,1)\nEND\n";
    double along = 0;
    int bricks = 0;
    EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        along = fit_fixture::value_of(run, "along");
        for (int f = 1; f <= fit_fixture::fits(run).count(); ++f)
            if (fit_fixture::fits(run)[f].kind == ops::bdryint) bricks = fit_fixture::fits(run)[f].selected_regions.count();
    }))) << analysis_fixture::raised();
    EXPECT_EQ(bricks, 2);
    EXPECT_NEAR(along, 1.5, 1e-12);
}

// The inner surface of the split cube with both bricks taking part: each side of a face
// adds half, and so it does when the cells across are contact partners (negative
// neighbours, as a contact links them).
TEST_F(Solve3D, AFaceBetweenTwoTakingPartCellsCountsHalfFromEachContactOrNot) {
    const std::string text = cube("  NGRID = 3\n  REGRID = OFF\n", "  inner = SURF_INTEGRAL(1, 'mid')\n",
                                  "div(grad(u)) = 0", "  SURFACE 'bottom' VALUE(u) = 0\n", "", true);
    std::vector<double> areas;
    int linked = 0;
    EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        Fit* record = nullptr;
        for (int f = 1; f <= fit_fixture::fits(run).count(); ++f)
            if (fit_fixture::fits(run)[f].kind == ops::surfint) record = &fit_fixture::fits(run)[f];
        ASSERT_NE(record, nullptr);
        for (int b = 1; b <= record->selected_regions.length(); ++b) record->selected_regions.set(b);
        CompMesh& mesh = *run.comp_mesh;
        fit_fixture::BoundEvaluator bound(run);
        FitOutcome out;
        record->surface_integral(bound.e, out);
        areas.push_back(out.value);
        for (int c = 1; c <= mesh.ncells; ++c)
            for (int k = 1; k <= 4; ++k) {
                const int s = mesh.sidix(c, k);
                if (s > 0 && record->selected_faces.test(mesh.sbdid[s]) && mesh.nabor(c, k) > 0) {
                    mesh.nabor(c, k) = -mesh.nabor(c, k);
                    ++linked;
                }
            }
        record->surface_integral(bound.e, out);
        areas.push_back(out.value);
    }))) << analysis_fixture::raised();
    EXPECT_GT(linked, 10);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 1, 1e-12);
    EXPECT_NEAR(areas[1], 1, 1e-12);
}

// Conditions on the top edge along y = 0 (a surface condition given on the path's first
// segment) of a cube with a natural top: a value holds u there and flags the legs VBC; a
// natural condition goes into the natural legs; a condition the edge takes from its
// faces puts nothing on its legs.
TEST_F(Solve3D, ConditionsOnAnEdgeMakeTheLegTables) {
    struct Case {
        const char* what;
        const char* edge;     // the top edge's condition and the rest of the path's
        bool value_legs, natural_legs;
    };
    const Case cases[] = {
        {"value", "SURFACE 'top' VALUE(u) = 2 LINE TO (1,0) SURFACE 'top' NATURAL(u) = 0", true, true},
        {"natural", "SURFACE 'top' NATURAL(u) = 1 LINE TO (1,0) SURFACE 'top' NATURAL(u) = 0", false, true},
        {"from the faces", "LINE TO (1,0)", false, false},
    };
    for (const Case& c : cases) {
        const std::string text =
            "TITLE 'edge'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\n  REGRID = OFF\nVARIABLES\n  u\n"
            "EQUATIONS\n  -div(grad(u)) = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
            "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' NATURAL(u) = 0\n"
            "  REGION 1\n    START(0,0) " + std::string(c.edge) + " LINE TO (1,1) TO (0,1) TO CLOSE\nEND\n";
        int value_legs = -1, natural_legs = -1, unflagged = 0, on_edge = 0;
        double edge_value = 0;
        EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            const CompMesh& mesh = *run.comp_mesh;
            value_legs = run.vbclegs.length();
            natural_legs = run.nbclegs.length();
            for (int l : run.vbclegs) unflagged += (mesh.legflags[l] & LegFlag::VBC) == 0;
            for (int l : run.nbclegs) unflagged += (mesh.legflags[l] & LegFlag::NBC) == 0;
            for (int n = 1; n <= mesh.nnodes; ++n) {
                const DPoint3& p = mesh.pos[n];
                if (std::fabs(p.y) > 1e-12 || std::fabs(p.z - 1) > 1e-12 || p.x < 1e-6 || p.x > 1 - 1e-6) continue;
                ++on_edge;
                edge_value = std::max(edge_value, std::fabs(run.uset->values[1][mesh.nodecoflist[1][n]] - 2));
            }
        }))) << c.what << analysis_fixture::raised();
        EXPECT_EQ(value_legs > 0, c.value_legs) << c.what << " " << value_legs;
        EXPECT_EQ(natural_legs > 0, c.natural_legs) << c.what << " " << natural_legs;
        EXPECT_EQ(unflagged, 0) << c.what;
        if (c.value_legs) {
            EXPECT_GT(on_edge, 0);
            EXPECT_LT(edge_value, 1e-12);
        }
    }
}

// u = sin(pi x) sin(pi y) sin(pi z) held at 0 on the cube, NGRID 6, 12 and 24 without
// refinement: the L2 error falls as h^2 in P1 and h^3 in P2.
TEST_F(Solve3D, TheL2ErrorFallsWithTheOrderOfTheBasis) {
#if defined(__SANITIZE_ADDRESS__)
    // Six solves up to NGRID 24 take over ten minutes under the address checker; the
    // release tree measures the orders, and the other tests here take the same paths.
    GTEST_SKIP() << "convergence orders are measured in the release tree";
#endif
    const int grids[] = {6, 12, 24};
    for (int order = 1; order <= 2; ++order) {
        std::vector<double> errors;
        for (int ngrid : grids) {
            const std::string select =
                "  REGRID = OFF\n  ORDER = " + std::to_string(order) + "\n  NGRID = " + std::to_string(ngrid) + "\n";
            const std::string text = cube(select,
                                          "  exact = sin(pi*x)*sin(pi*y)*sin(pi*z)\n"
                                          "  err = SQRT(INTEGRAL((u - exact)^2))\n",
                                          "-div(grad(u)) = 3*pi^2*exact",
                                          "  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 0\n",
                                          "VALUE(u) = 0");
            double err = std::nan("");
            EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                err = fit_fixture::value_of(run, "err");
            }))) << analysis_fixture::raised();
            errors.push_back(err);
        }
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const int n = static_cast<int>(errors.size());
        for (int k = 0; k < n; ++k) {
            double lx = std::log(static_cast<double>(grids[k])), ly = -std::log(errors[k]);
            sx += lx, sy += ly, sxx += lx * lx, sxy += lx * ly;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        EXPECT_NEAR(slope, order + 1, 0.3) << "order " << order << " errors " << errors[0] << " " << errors[1] << " "
                                            << errors[2];
    }
}

}  // namespace
