// When records are recomputed: invalidation by level (a change of the mesh or stage
// makes every record stale, a change of the solution only those that depend on it) and
// by the variables a time step changed, and the TIME_INTEGRAL after a step.
#include <gtest/gtest.h>

#include <string>

#include "solve/formulation/fit_fixture.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kLeftRight;
using analysis_fixture::raised;
using fit_fixture::quad_mesh;

namespace {

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Which of the records (a constant FIT, an integral of u, an integral of x) are valid
// after each invalidation, validated again before each.
TEST_F(AnalysisJob, InvalidationMarksTheRecordsOfItsLevel) {
    std::string text = descriptor("", "  u\n", "  c = FIT(1)\n  iu = INTEGRAL(u)\n  ix = INTEGRAL(x)\n",
                                  "  div(grad(u)) = 0\n", kLeftRight);
    struct Case {
        const char* name;
        int level;
        bool by_variable;
        uint16_t changed;
        bool valid[3];
    };
    const Case cases[] = {
        {"mesh change", 1, false, 0, {false, false, false}},
        {"solution change", 3, false, 0, {true, false, false}},
        {"u changed", 3, true, 1, {true, false, true}},
        {"another variable changed", 3, true, 2, {true, true, true}},
    };
    std::vector<std::array<bool, 3>> got;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 2, 2, 1);
        NVector all = fit_fixture::all_records(run);
        FitList& fits = fit_fixture::fits(run);
        for (const Case& c : cases) {
            {
                fit_fixture::BoundEvaluator bound(run);
                Fit::validate_fits(run, all, bound.e, false);
            }
            NVector changed;
            changed.push(c.changed);
            Fit::invalidate_fits(run, c.level, c.by_variable ? &changed : nullptr);
            got.push_back({fits[1].valid != 0, fits[2].valid != 0, fits[3].valid != 0});
        }
    }))) << raised();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t k = 0; k < got.size(); ++k)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(got[k][r], cases[k].valid[r]) << cases[k].name << " record " << r + 1;
}

// One step from 0 to 0.1 adds 0.1 to TIME_INTEGRAL(1); the trapezoidal rule makes
// TIME_INTEGRAL(t) over 0 to 0.1 and 0.1 to 0.3 exact, t^2 / 2.
TEST_F(AnalysisJob, TimeIntegralsGrowByTheirStep) {
    std::string text = descriptor("", "  u\n", "  one = TIME_INTEGRAL(1)\n  tt = TIME_INTEGRAL(t)\n",
                                  "  div(grad(u)) = dt(u)\n", kLeftRight);
    text.insert(text.rfind("END"), "TIME 0 TO 1\n");
    double one = 0, tt = 0, one_later = 0, tt_later = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 2, 2, 1);
        NVector all = fit_fixture::all_records(run);
        FitList& fits = fit_fixture::fits(run);
        fit_fixture::BoundEvaluator bound(run);
        bound.e.time = 0.1;
        Fit::advance_time_integrals(run, all, bound.e, 0, 0.1);
        one = fits[1].value;
        tt = fits[2].value;
        bound.e.time = 0.3;
        Fit::advance_time_integrals(run, all, bound.e, 0.1, 0.3);
        one_later = fits[1].value;
        tt_later = fits[2].value;
    }))) << raised();
    EXPECT_NEAR(one, 0.1, 1e-15);
    EXPECT_NEAR(tt, 0.005, 1e-15);
    EXPECT_NEAR(one_later, 0.3, 1e-15);
    EXPECT_NEAR(tt_later, 0.045, 1e-15);
}

}  // namespace
