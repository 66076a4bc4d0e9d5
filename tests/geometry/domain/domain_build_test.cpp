// The domain build of the grid stage in a job: descriptors run on the job thread through
// the real parse and grid stages, and what the run holds after the grid stage: the run's
// table of active variables,
// the materials from the run's definitions, and the edges GHOST_BOUNDARIES keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "batch/page_item.h"
#include "geometry/domain/layered_domain.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace {

// What the run held after the grid stage; written on the job thread, read after it ends.
struct Seen {
    std::string stopped;                    // the grid stage's message
    std::vector<std::vector<int>> varactive;  // per variable, per region
    int gvaractive = -1;
    std::vector<int> matmap;
    std::vector<bool> live;                 // per edge
    bool autotransfer = true;
};
Seen seen;
std::atomic<bool> looked{false};

void look(PDEData& run) {
    for (int v = 1; v <= run.varactive.length(); ++v) {
        seen.varactive.emplace_back();
        for (int r = 1; r <= run.varactive[v].length(); ++r) seen.varactive.back().push_back(run.varactive[v][r]);
    }
    seen.gvaractive = run.gvaractive.length();
    const Domain& d = *run.plain_domain;
    seen.matmap.assign(d.matmap.begin(), d.matmap.end());
    for (int e = 1; e <= d.edges.count(); ++e) seen.live.push_back(d.edges[e].flags & edge_alive);
    seen.autotransfer = run.autotransfer;
    looked = true;
}

int grid_and_look(PDEData& run) {
    seen = Seen{};
    try {
        Control::do_gridgen(run);
    } catch (const RTException& e) {
        seen.stopped = e.message() ? e.message() : "";
        look(run);
        throw;
    }
    look(run);
    // The job ends with the look: what follows the grid stage is not these tests' (and
    // needs the mesh tables the program sets up at start).
    return PDEDone;
}

class InAJob : public testing::Test {
protected:
    void SetUp() override {
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = true;
        g.parse_only = false;
        g.preferences = &preferences_;
        run_stages().gridgen = grid_and_look;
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
    // Runs the descriptor as a job until the job is gone; whether the grid stage looked.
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

std::string job(const std::string& select, const std::string& variables, const std::string& equations,
                const std::string& boundaries) {
    return "TITLE 'job'\nSELECT\n" + select + "VARIABLES\n" + variables + "DEFINITIONS\n  k = 1\nEQUATIONS\n" +
           equations + "BOUNDARIES\n" + boundaries + "END\n";
}

const char* const kTwoSquares =
    "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    k = 2\n    INACTIVE(v)\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n";

TEST_F(InAJob, TheRunHoldsTheActiveVariablesAndMaterialsOfItsRegions) {
    ASSERT_TRUE(run_script(job("", "  u v\nGLOBAL VARIABLES\n  g\n",
                               "  u: div(k*grad(u)) + 4 = 0\n  v: div(grad(v)) = 0\n  g: g = 1\n", kTwoSquares)));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_TRUE(seen.autotransfer);
    // u, v and the global g, over the two regions: v is off in region 2.
    EXPECT_EQ(seen.varactive, (std::vector<std::vector<int>>{{1, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(seen.gvaractive, 1);
    EXPECT_EQ(seen.matmap, (std::vector<int>{1, 2}));
}

// A slit drawn into the square and back bounds nothing: it goes, unless GHOST_BOUNDARIES
// keeps it as a feature.
TEST_F(InAJob, GhostBoundariesKeepAnEdgeWithOneRegionOnBothSides) {
    const std::string slit = "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (2,2) TO (1,1) TO (2,2) TO (0,2) TO CLOSE\n";
    for (bool ghost : {false, true}) {
        ASSERT_TRUE(run_script(job(ghost ? "  GHOST_BOUNDARIES\n" : "", "  u\n", "  div(k*grad(u)) + 4 = 0\n", slit)))
            << ghost;
        EXPECT_EQ(seen.live, (std::vector<bool>{true, true, ghost, true, true})) << "GHOST_BOUNDARIES " << ghost;
    }
}

}  // namespace
