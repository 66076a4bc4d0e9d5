// The evaluator in a job: descriptors parsed on the job thread, whose evaluator pool the
// run context binds, then looked at from the stage the way the later stages look: the
// values a TABULATE got from the evaluator, and the cell, side and leg rules that the
// solution stage chooses for the dimension and order.
#include "solve/formulation/evaluator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "batch/page_item.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/table.h"
#include "language/expressions/parameters.h"
#include "run/config.h"
#include "run/control_parse.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/quadrature_rules.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace {

// What the stage saw of the parsed run; written on the job thread, read after it ends.
struct Seen {
    int result = 0;
    std::vector<double> table;
    int cell = 0, side = 0, leg = 0, cell_kind = -1, side_kind = -1, leg_kind = -1;
};
Seen seen;
std::atomic<bool> looked{false};

// The parse stage of the job, then the solution stage's choice of rules.
int parse_and_look(PDEData& run) {
    seen = Seen{};
    seen.result = Control::do_parse(run);
    const ParameterTables* tables = run.parse_link->definitions()->parameters.tables();
    if (tables && tables->count() >= 1) {
        const Table& first = *tables->table(1);
        for (int i = 1; i <= first.values1.length(); ++i) seen.table.push_back(first.values1[i]);
    }
    Control::set_quadratures(run);
    seen.cell = run.cell_rule.count();
    seen.side = run.side_rule.count();
    seen.leg = run.leg_rule.count();
    seen.cell_kind = run.cell_rule.kind;
    seen.side_kind = run.side_rule.kind;
    seen.leg_kind = run.leg_rule.kind;
    looked = true;
    return seen.result;
}

class InAJob : public testing::Test {
protected:
    void SetUp() override {
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = g.parse_only = true;
        g.preferences = &preferences_;
        run_stages().parse = parse_and_look;
    }
    void TearDown() override {
        run_stages() = saved_stages_;
        GlobalData& g = global_data();
        g.batch_program = saved_.batch_program;
        g.exit_when_done = saved_.exit_when_done;
        g.silent = saved_.silent;
        g.parse_only = saved_.parse_only;
        g.preferences = saved_.preferences;
    }
    // Runs the descriptor as a job until the job is gone; whether the stage looked.
    bool run_script(const std::string& text) {
        looked = false;
        std::string path = folder_.write("job.pde", text);
        PDEThread* job = job_window::create_job(BString(path.c_str()), false);
        if (!job) return false;
        job->start_run(false);
        return test_support::serve_tasks_until([] { return PageItem::first() == nullptr; }, 20000) && looked;
    }
    struct Saved {
        bool batch_program, exit_when_done, silent, parse_only;
        Config* preferences;
    } saved_{};
    RunStages saved_stages_;
    Config preferences_;
    test_support::TempFolder folder_;
};

std::string square(const std::string& select, const std::string& definitions = "") {
    return "TITLE 'job'\nSELECT\n" + select + "COORDINATES cartesian2\nVARIABLES\n  u\nDEFINITIONS\n" + definitions +
           "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n    START(0,0)\n    VALUE(u) = 0\n"
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

std::string cube(int order) {
    return "TITLE 'job'\nSELECT\n  ORDER = " + std::to_string(order) +
           "\nCOORDINATES cartesian3\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nEXTRUSION z = 0, 1\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0)\n    VALUE(u) = 0\n    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

std::string ordered(int order) { return "  ORDER = " + std::to_string(order) + "\n"; }

// SUM(i, 1, 3, x*i) = 6x at x = 0, 0.5 and 1, each point evaluated as a constant.
TEST_F(InAJob, ATabulateHoldsTheValuesOfItsExpression) {
    ASSERT_TRUE(run_script(square("", "  g = TABULATE VS x(0 BY 0.5 TO 1) : SUM(i, 1, 3, x*i)\n")));
    EXPECT_EQ(seen.result, PDEDone);
    EXPECT_EQ(seen.table, (std::vector<double>{0, 3, 6}));
}

TEST_F(InAJob, TheRulesFollowTheDimensionAndTheOrder) {
    struct Case {
        std::string text;
        int cell, side, leg;
        int cell_kind, side_kind;
    };
    const Case cases[] = {
        {square(ordered(1)), 4, 3, 0, 2, 1},
        {square(ordered(2)), 7, 3, 0, 2, 1},
        {square(ordered(3)), 13, 4, 0, 2, 1},
        {cube(1), 5, 4, 3, 3, 2},
        {cube(2), 15, 7, 3, 3, 2},
        {cube(3), 15, 7, 4, 3, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_script(c.text)) << c.text;
        EXPECT_EQ(seen.cell, c.cell) << c.text;
        EXPECT_EQ(seen.side, c.side) << c.text;
        EXPECT_EQ(seen.leg, c.leg) << c.text;
        EXPECT_EQ(seen.cell_kind, c.cell_kind) << c.text;
        EXPECT_EQ(seen.side_kind, c.side_kind) << c.text;
        if (c.leg) {
            EXPECT_EQ(seen.leg_kind, QuadratureRule::kLine) << c.text;
        }
    }
}

}  // namespace
