// Descriptors run as jobs of the batch program, parse and all, with the grid stage
// replaced by a test's own work on the job thread: the work calls the real grid stage
// (grid_stage) and looks at what the run holds then, or takes the built domain with a
// fresh mesh (domain_stage) and goes on with steps of its own. The job ends after the
// work.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "batch/page_item.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace grid_test {

// The work of the running test and what it raised ("" when nothing).
inline std::function<void(PDEData&)>& job_work() {
    static std::function<void(PDEData&)> work;
    return work;
}
inline std::string& work_error() {
    static std::string error;
    return error;
}
inline std::atomic<bool>& work_done() {
    static std::atomic<bool> done{false};
    return done;
}

inline int work_stage(PDEData& run) {
    try {
        job_work()(run);
    } catch (const RTException& e) {
        work_error() = e.message() ? e.message() : "";
    }
    work_done() = true;
    fatal_error("The test's grid stage is done.");
}

// The real grid stage; the message it raises, "" when it passes.
inline std::string grid_stage(PDEData& run) {
    try {
        Control::do_gridgen(run);
    } catch (const RTException& e) {
        return e.message() ? e.message() : "";
    }
    return "";
}

// The grid stage of a layered descriptor stopped before the first layer is filled, while
// the surface and wall meshes that the finished mesh no longer has are there to read.
inline const char* const kUnfilled = "Error: \nThe layers are left unfilled.\nRun Halted.";
inline std::string unfilled_grid_stage(PDEData& run) {
    run.parse_link->domain_spec()->stop_before_fill = true;
    return grid_stage(run);
}

inline Domain& domain_of(PDEData& run) { return *run.parse_link->domain_spec(); }

// The grid stage as far as the domain, for tests that lay out or mesh the built domain
// themselves: the real stage (which meshes a 2D run), then a fresh mesh on the domain
// with the stage's bases and switches, as the mesher receives it. The message the stage
// raised, "" when it passed.
inline std::string domain_stage(PDEData& run) {
    std::string stopped = grid_stage(run);
    const CompMesh& meshed = *run.comp_mesh;
    StageOwner<CompMesh> fresh = make_run_mesh(run.context_slot);
    fresh->domain = meshed.domain;
    fresh->refine_debug = meshed.refine_debug;
    fresh->coremesh_debug = meshed.coremesh_debug;
    fresh->compmesh_debug = meshed.compmesh_debug;
    fresh->curvegrid = meshed.curvegrid;
    fresh->curveall = meshed.curveall;
    fresh->set_basis(meshed.dim, meshed.order, meshed.gorder);
    run.comp_mesh = std::move(fresh);
    return stopped;
}

class GridJob : public testing::Test {
protected:
    void SetUp() override {
        init_mesh_tables_once();   // as the program does at start-up
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = true;
        g.parse_only = false;
        g.preferences = &preferences_;
        run_stages().gridgen = work_stage;
    }
    void TearDown() override {
        run_stages() = saved_stages_;
        GlobalData& g = global_data();
        g.batch_program = saved_.batch_program;
        g.exit_when_done = saved_.exit_when_done;
        g.silent = saved_.silent;
        g.parse_only = saved_.parse_only;
        g.preferences = saved_.preferences;
        job_work() = nullptr;
    }
    // Runs the descriptor as a job with the work as its grid stage, until the job is
    // gone; whether the work ran. What it raised is in work_error().
    bool run_job(const std::string& text, std::function<void(PDEData&)> work) {
        job_work() = std::move(work);
        work_error().clear();
        work_done() = false;
        forget_stored_mesh();
        std::string path = folder_.write("job.pde", text);
        PDEThread* job = job_window::create_job(BString(path.c_str()), false);
        if (!job) return false;
        job->start_run(false);
        return test_support::serve_tasks_until([] { return PageItem::first() == nullptr; }, 30000) && work_done();
    }
    // Every run of a test generates its own mesh: the initial mesh an earlier run
    // under the same name stored (beside the descriptor or in its output folder)
    // would be imported, with its positions rounded to the stored digits.
    void forget_stored_mesh() const {
        for (const char* name : {"job_initialmesh.xfr", "job_output/job_initialmesh.xfr"})
            std::filesystem::remove(folder_.path(name));
    }
    struct Saved {
        bool batch_program, exit_when_done, silent, parse_only;
        Config* preferences;
    } saved_{};
    RunStages saved_stages_;
    Config preferences_;
    test_support::TempFolder folder_;
};

// A descriptor of one variable u with the given SELECT lines and boundaries.
inline std::string descriptor(const std::string& coordinates, const std::string& select,
                              const std::string& boundaries) {
    return "TITLE 'grid'\nCOORDINATES " + coordinates + "\n" + (select.empty() ? "" : "SELECT\n" + select) +
           "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n" + boundaries + "END\n";
}

}  // namespace grid_test
