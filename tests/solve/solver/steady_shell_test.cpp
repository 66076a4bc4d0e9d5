// Steady descriptors solved as jobs through the real parse, grid, analysis and run
// stages; the test then reads the solution on the job thread: point values with the
// signs and weights of equations and natural conditions, the order of convergence of
// each basis, and the split threshold of the refinement step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/fit_fixture.h"
#include "baselib/runtime/rt_exception.h"
#include "solve/solver/cg_solve.h"

namespace {

using analysis_fixture::analysed;
using analysis_fixture::look;
using analysis_fixture::solve_then_look;

class SteadyRun : public analysis_fixture::AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
        run_stages().runjob = solve_then_look;
    }
    // The value of the definition after the solve; NaN when the job did not get there.
    double solved_value(const std::string& text, const char* name) {
        double value = std::nan("");
        EXPECT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            value = fit_fixture::value_of(run, name);
        }))) << text;
        return value;
    }
};

std::string square(const std::string& select, const std::string& definitions, const std::string& equation,
                   const std::string& loop) {
    return "TITLE 'steady'\nSELECT\n" + select + "VARIABLES\n  u\nDEFINITIONS\n" + definitions + "EQUATIONS\n  " +
           equation + "\nBOUNDARIES\n  REGION 1\n    " + loop + "\nEND\n";
}

// u = 0 at x = 0 and a unit flux condition at x = 1 on the unit square.
const char* const kFluxAtRight =
    "START(0,0) NATURAL(u) = 0 LINE TO (1,0) NATURAL(u) = 1 LINE TO (1,1) NATURAL(u) = 0 LINE TO (0,1) "
    "VALUE(u) = 0 LINE TO CLOSE";

// The sign of the equation and of a natural condition, the weight of a natural
// condition between two regions and of the axisymmetric metric, and a source term.
TEST_F(SteadyRun, SolvedValuesShowTheSignsAndWeightsOfTheTerms) {
    struct Case {
        const char* what;
        std::string text;
        double expected;
        double tolerance;
    };
    const std::string two_regions =
        "TITLE 'interface'\nVARIABLES\n  u\nDEFINITIONS\n  probe = VAL(u, 1, 0.5)\nEQUATIONS\n  -div(grad(u)) = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) NATURAL(u) = 0 LINE TO (1,0) NATURAL(u) = 2 LINE TO (1,1)"
        " NATURAL(u) = 0 LINE TO (0,1) VALUE(u) = 0 LINE TO CLOSE\n"
        "  REGION 2\n    START(1,0) NATURAL(u) = 0 LINE TO (2,0) VALUE(u) = 0 LINE TO (2,1) NATURAL(u) = 0"
        " LINE TO (1,1) NATURAL(u) = 2 LINE TO CLOSE\nEND\n";
    const std::string cylinder =
        "TITLE 'shell'\nCOORDINATES\n  XCYLINDER('Z', 'R')\nVARIABLES\n  u\nDEFINITIONS\n  probe = VAL(u, 0.5, 2)\n"
        "EQUATIONS\n  -div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n    START(0,1) VALUE(u) = 0 LINE TO (1,1)"
        " NATURAL(u) = 0 LINE TO (1,2) NATURAL(u) = 1 LINE TO (0,2) NATURAL(u) = 0 LINE TO CLOSE\nEND\n";
    const Case cases[] = {
        {"outward flux of -div(grad(u))", square("", "  probe = VAL(u, 1, 0.5)\n", "-div(grad(u)) = 0", kFluxAtRight),
         -1, 1e-9},
        {"outward flux of div(grad(u))", square("", "  probe = VAL(u, 1, 0.5)\n", "div(grad(u)) = 0", kFluxAtRight), 1,
         1e-9},
        {"natural condition on an interface", two_regions, -1, 1e-4},
        {"unit source, zero on the square",
         square("", "  probe = VAL(u, 0.5, 0.5)\n", "-div(grad(u)) = 1",
                "START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE"),
         0.07367, 1e-4},
        {"flux at the outer radius of a cylindrical shell", cylinder, -2 * std::log(2.0), 1e-4},
    };
    for (const Case& c : cases) EXPECT_NEAR(solved_value(c.text, "probe"), c.expected, c.tolerance) << c.what;
}

// u = sin(pi x) sin(pi y) on meshes of NGRID 8 to 64, without refinement: the L2 error
// falls as h^(p+1) for order p.
TEST_F(SteadyRun, TheL2ErrorFallsWithTheOrderOfTheBasis) {
    const int grids[] = {8, 16, 32, 64};
    for (int order = 1; order <= 3; ++order) {
        std::vector<double> errors;
        for (int ngrid : grids) {
            std::string select = "  REGRID = OFF\n  ERRLIM = 1e-7\n  ORDER = " + std::to_string(order) +
                                 "\n  NGRID = " + std::to_string(ngrid) + "\n";
            std::string text = square(select,
                                      "  exact = sin(pi*x)*sin(pi*y)\n  err = SQRT(INTEGRAL((u - exact)^2))\n",
                                      "-div(grad(u)) = 2*pi^2*exact",
                                      "START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE");
            errors.push_back(solved_value(text, "err"));
        }
        // The least-squares slope of log(error) against log(NGRID).
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const int n = static_cast<int>(errors.size());
        for (int k = 0; k < n; ++k) {
            double lx = std::log(static_cast<double>(grids[k])), ly = -std::log(errors[k]);
            sx += lx, sy += ly, sxx += lx * lx, sxy += lx * ly;
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        EXPECT_NEAR(slope, order + 1, 0.2) << "order " << order << " errors " << errors[0] << " " << errors[1] << " "
                                            << errors[2] << " " << errors[3];
    }
}

// u = r^(2/3) sin(2 theta/3) on an L-shape, u given all round: the refinement gathers
// the cells at the re-entrant corner, and a smaller ERRLIM gives a smaller true error.
TEST_F(SteadyRun, RefinementGathersAtAReentrantCornerAndTheErrorFallsWithErrlim) {
    const std::string definitions =
        "  theta = if y < 0 then atan2(y, x) + 2*pi else atan2(y, x)\n"
        "  exact = (x^2 + y^2)^(1/3)*sin(2*theta/3)\n  err = SQRT(INTEGRAL((u - exact)^2))\n";
    const std::string loop =
        "START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (-1,1) TO (-1,-1) TO (0,-1) TO CLOSE";
    const double errlims[] = {1e-3, 1e-4};
    std::vector<double> errors;
    for (double errlim : errlims) {
        std::string text = square("  ORDER = 2\n  ERRLIM = " + std::to_string(errlim) + "\n", definitions,
                                  "-div(grad(u)) = 0", loop);
        double error = std::nan("");
        double near_share = 0;
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            error = fit_fixture::value_of(run, "err");
            const CompMesh& mesh = *run.comp_mesh;
            int live = 0, near = 0;
            for (int c = 1; c <= mesh.ncells; ++c) {
                if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
                ++live;
                double x = 0, y = 0;
                for (int k = 1; k <= 3; ++k) {
                    const DPoint3& p = mesh.pos[mesh.nodix(c, k)];
                    x += p.x / 3, y += p.y / 3;
                }
                if (std::hypot(x, y) < 0.25) ++near;
            }
            near_share = static_cast<double>(near) / live;
        })));
        // The disc of radius 0.25 round the corner is 5 % of the domain: it holds more
        // than twice that share of the cells.
        EXPECT_GT(near_share, 0.1) << errlim;
        errors.push_back(error);
    }
    EXPECT_LT(errors[1], 0.5 * errors[0]) << errors[0] << " " << errors[1];
}

// After a solve on the unit square, one cell error over XERRLIM and the rest at half of
// it: with one exceeding cell (fewer than a twentieth of the cells) the split threshold
// drops to 0.2 XERRLIM, so that every cell is split; with a twentieth and more exceeding
// it stays at XERRLIM and only the band of exceeding cells and its neighbours are.
TEST_F(SteadyRun, FewExceedingCellsLowerTheSplitThreshold) {
    struct Case {
        bool few;
        double smallest_growth;
        double largest_growth;
    };
    const Case cases[] = {{true, 2.0, 1e9}, {false, 1.02, 1.3}};
    for (const Case& c : cases) {
        int before = 0, after = 0, changed = 0;
        std::string text = square("  REGRID = OFF\n  ORDER = 1\n  NGRID = 10\n", "", "-div(grad(u)) = 1",
                                  "START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE");
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            int nodes = 0, dofs = 0;
            run.mesh_counts(nodes, before, dofs);
            CompMesh& mesh = *run.comp_mesh;
            const double xerrlim = run.xerrlim;
            const int exceeding = c.few ? 1 : before / 20 + 1;
            int marked = 0;
            for (int cell = 1; cell <= mesh.ncells; ++cell) {
                bool over = (mesh.cellflags[cell] & CellFlag::LIVE) && marked < exceeding;
                if (over) ++marked;
                mesh.measure[cell] = over ? 2 * xerrlim : 0.5 * xerrlim;
            }
            EvaluatorScope taken(run.slot_index);
            changed = CGSolve::split_check(run, taken.get());
            run.mesh_counts(nodes, after, dofs);
        })));
        EXPECT_GT(changed, 0) << c.few;
        double growth = static_cast<double>(after) / before;
        EXPECT_GE(growth, c.smallest_growth) << c.few << ": " << before << " to " << after;
        EXPECT_LE(growth, c.largest_growth) << c.few << ": " << before << " to " << after;
    }
}

// A stop at a finish level that reaches the job (no solver loop took it) stops the run:
// the stop stage logs --STOP--, and the unstaged run then ends --DONE--.
TEST_F(SteadyRun, AStopInAnUnstagedRunLogsStopAndThenDone) {
    run_stages().runjob = [](PDEData&) -> int { throw RTException::RTException_category(stop_stages); };
    std::string text = square("", "", "-div(grad(u)) = 1",
                              "START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE");
    run_script(text);
    std::string log = folder_.read("job_output/job_log.txt");
    size_t stop = log.find("--STOP--\n");
    ASSERT_NE(stop, std::string::npos) << log;
    EXPECT_NE(log.find("--DONE-- ", stop), std::string::npos) << log;
    EXPECT_EQ(log.find("END STAGE"), std::string::npos) << log;
}

}  // namespace
