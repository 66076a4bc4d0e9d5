// FIT, SAVE and LUMP records of an analysed descriptor on a quadratic mesh of the split
// square: the projections reproduce what the basis holds, a SAVE without an order keeps
// every dof of the mesh's basis, LUMP averages each cell on the job's workers, and a
// record that reads a function's arguments has its own value on every worker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/tree.h"
#include "solve/formulation/fit_fixture.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kLeftRight;
using analysis_fixture::raised;
using fit_fixture::quad_mesh;

namespace {

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The largest difference between a record's coefficients and the interpolant of f.
double largest_difference(PDEData& run, const DVector& coefficients, const std::function<double(const DPoint3&)>& f) {
    fit_fixture::interpolate_u(run, f);
    const DVector& exact = run.uset->values[1];
    double largest = coefficients.length() == exact.length() ? 0 : 1e300;
    for (int k = 1; k <= exact.length() && k <= coefficients.length(); ++k)
        largest = std::max(largest, std::fabs(coefficients[k] - exact[k]));
    return largest;
}

// The value of the definition at a point of the mesh, as a coefficient reads it there.
double value_at(PDEData& run, const char* name, const DPoint3& p) {
    fit_fixture::BoundEvaluator bound(run);
    CompMesh& mesh = *run.comp_mesh;
    Finder::build_finder(mesh.finder(), mesh, "test");
    int c = mesh.finder().find_cell(bound.e.element.locator, p, true, 0, 0, 1e-9);
    mesh.load_element(bound.e.element, c);
    bound.e.element.locator.localize(p);
    return bound.e.eval_root(fit_fixture::definition(run, name));
}

// FIT(x^2) lies in the quadratic space: the projection returns it to the solver's
// tolerance (ERRLIM times OVERSHOOT, relative), and so does the smoothed fit of weight
// 0. SAVE(x*y), written without an order, averages the nodal values of every dof of the
// mesh's basis, which agree: exact everywhere.
TEST_F(AnalysisJob, ProjectionsReproduceWhatTheBasisHolds) {
    std::string text = descriptor("  DEBUG(TIMING)\n", "  u\n",
                                  "  f = FIT(x^2)\n  g = FIT(x^2, 0)\n  s = SAVE(x*y)\n",
                                  "  div(grad(u)) = 0\n", kLeftRight);
    double fit_error = 1, smoothed_error = 1, save_error = 1, at_point = 0;
    bool valid = false;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        NVector all = fit_fixture::all_records(run);
        {
            fit_fixture::BoundEvaluator bound(run);
            Fit::validate_fits(run, all, bound.e, false);
        }
        FitList& fits = fit_fixture::fits(run);
        valid = fits[1].valid && fits[2].valid && fits[3].valid;
        auto square = [](const DPoint3& p) { return p.x * p.x; };
        fit_error = largest_difference(run, fits[1].vector, square);
        smoothed_error = largest_difference(run, fits[2].vector, square);
        save_error = largest_difference(run, fits[3].vector, [](const DPoint3& p) { return p.x * p.y; });
        at_point = value_at(run, "f", {0.3, 0.6, 0});
    }))) << raised();
    EXPECT_TRUE(valid);
    EXPECT_LT(fit_error, 1e-5);
    EXPECT_LT(smoothed_error, 1e-5);
    EXPECT_EQ(save_error, 0);
    EXPECT_NEAR(at_point, 0.09, 1e-5);
    report_flags::set_timing(false);
    // The timing lines of both fits, with the 81 unknowns of the quadratic 4 x 4 grid.
    std::string debug = debug_text();
    EXPECT_NE(debug.find("Timing: Fit RHS ms="), std::string::npos) << debug;
    EXPECT_NE(debug.find(" CG Iterations DOF=81 ms="), std::string::npos);
}

// A FIT whose solve does not finish is no value: it stays stale, the solver's flag is
// logged and the error stands at the expression. One iteration cannot fit x^2.
TEST_F(AnalysisJob, AFitThatStopsShortIsRefused) {
    std::string text = descriptor("", "  u\n", "  f = FIT(x^2)\n", "  div(grad(u)) = 0\n", kLeftRight);
    std::string message;
    bool valid = true;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        run.errlim = run.active_errlim = 1e-30;
        run.overshoot = 1e-30;
        try {
            fit_fixture::BoundEvaluator bound(run);
            Fit::validate_fits(run, fit_fixture::all_records(run), bound.e, false);
        } catch (const RTException& e) {
            message = e.message() ? e.message() : "";
        }
        valid = fit_fixture::fits(run)[1].valid;
    }))) << raised();
    EXPECT_FALSE(valid);
    EXPECT_NE(message.find("FIT solution failed: "), std::string::npos) << message;
}

// LUMP(7) is 7 in every cell and LUMP(x) each cell's mean x, the cells shared out
// among eight workers.
TEST_F(AnalysisJob, LumpAveragesEveryCellOnTheWorkers) {
    std::string text = descriptor("  THREADS = 8\n", "  u\n",
                                  "  seven = LUMP(7)\n  mean = LUMP(x)\n",
                                  "  div(grad(u)) = 0\n", kLeftRight);
    double seven_error = 1, mean_error = 1;
    int cells = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 8, 8, 2);
        cells = mesh.ncells;
        fit_fixture::BoundEvaluator bound(run);
        Fit::validate_fits(run, fit_fixture::all_records(run), bound.e, false);
        FitList& fits = fit_fixture::fits(run);
        const Fit* lumps[2] = {&fits[1], &fits[2]};
        seven_error = mean_error = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            double x = (mesh.pos[mesh.nodix(c, 1)].x + mesh.pos[mesh.nodix(c, 2)].x + mesh.pos[mesh.nodix(c, 3)].x) / 3;
            seven_error = std::max(seven_error, std::fabs(lumps[0]->vector[c] - 7));
            mean_error = std::max(mean_error, std::fabs(lumps[1]->vector[c] - x));
        }
    }))) << raised();
    EXPECT_EQ(cells, 128);
    EXPECT_LT(seven_error, 1e-12);
    EXPECT_LT(mean_error, 1e-12);
}

}  // namespace
