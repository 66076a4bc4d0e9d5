// The variable ranges of an analysed descriptor's solution on a mesh of its domain, and
// of the globals.
#include "solve/solver/measure.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/solution_set.h"
#include "support/capture.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

// u = x^2 + y^2 on the nodes of a 2 by 2 grid spans 2 with mean 5/6.
TEST_F(AnalysisJob, AFieldRangeIsTheSpreadOrATenthOfTheMeanOrTheThreshold) {
    struct Case {
        const char* variables;
        std::function<double(const DPoint3&)> u;
        double range, mean;
    } cases[] = {
        {"  u\n", [](const DPoint3& p) { return p.x * p.x + p.y * p.y; }, 2.0, 5.0 / 6},
        {"  u (THRESHOLD=5)\n", [](const DPoint3& p) { return p.x * p.x + p.y * p.y; }, 5.0, 5.0 / 6},
        {"  u\n", [](const DPoint3&) { return -0.001; }, 1e-4, 0.001},
        {"  u\n", [](const DPoint3&) { return 0.0; }, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables);
        std::string text = descriptor("", c.variables, "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare);
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            fit_fixture::quad_mesh(run, kSquare, 2, 2, 1);
            fit_fixture::interpolate_u(run, c.u);
            Measure::get_range(run, *run.uset);
            ASSERT_EQ(run.urange.length(), 1);
            EXPECT_NEAR(run.urange[1], c.range, 1e-12 * c.range);
            EXPECT_NEAR(run.umean[1], c.mean, 1e-12);
        })));
    }
}

// A global's range is its magnitude; 0 is 1 in a steady run and an error in a time run.
TEST(GlobalRanges, AreTheMagnitudeOrOneOrAnError) {
    PDEData run{nullptr, BString("ranges"), BString("/tmp/"), 1, false};
    DVector globals;
    globals.resize(2);
    globals[1] = 0;
    globals[2] = -3;
    Measure::get_grange(run, globals);
    EXPECT_EQ(run.grange[1], 1.0);
    EXPECT_EQ(run.grange[2], 3.0);
    EXPECT_EQ(run.gmean[2], 3.0);
    run.time_dependent = true;
    const std::string raised = test_support::raised_by([&] { Measure::get_grange(run, globals); });
    EXPECT_NE(raised.find("Variable has unknown range\nProvide a Threshold clause ()\nto quantify error estimates."),
              std::string::npos)
        << raised;
}

}  // namespace
