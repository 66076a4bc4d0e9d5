// A descriptor run as a job through the real parse and analysis stages: the grid stage
// builds the 1D or 2D domain as the program's does and stops short of the mesh
// generation this build does not have, the analysis stage is the program's, and the
// solution stage hands the analysed run to the test's look on the job thread. What the
// analysis raised and the job's debug file are kept for the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "batch/page_item.h"
#include "geometry/domain/layered_domain.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace analysis_fixture {

// Written on the job thread, read by the test after the job has ended.
inline std::string& raised() {
    static std::string text;
    return text;
}
inline std::function<void(PDEData&)>& look() {
    static std::function<void(PDEData&)> f;
    return f;
}
inline std::atomic<bool>& analysed() {
    static std::atomic<bool> flag{false};
    return flag;
}

// As the grid stage does before the domain: the recorded SELECT assignments applied and
// the order the descriptor asks for taken.
inline int build_domain(PDEData& run) {
    run.apply_recorded();
    run.active_order = run.order;
    Domain& domain = *run.parse_link->domain_spec();
    domain.phoney_sheets();
    if (run.parse_link->record().dimension == 1) {
        domain.build_1d_domain(domain.run_formulas());
    } else {
        EvaluatorScope taken(run.slot_index);
        Evaluator& evaluator = taken.get();
        evaluator.attach(&run);
        domain.build_2d_domain(evaluator, domain.run_formulas());
    }
    return PDEGridded;
}

// The run stage itself, then the test's look at the solved run.
inline int solve_then_look(PDEData& run) {
    const int next = Control::do_runjob(run);
    analysed() = true;
    if (look()) look()(run);
    return next == PDESolved ? PDEDone : next;
}

inline int analyse(PDEData& run) {
    try {
        return Control::do_analyze(run);
    } catch (const RTException& e) {
        raised() = e.message() ? e.message() : "";
        throw;
    }
}

inline int look_at_run(PDEData& run) {
    analysed() = true;
    if (look()) look()(run);
    return PDEDone;
}

class AnalysisJob : public testing::Test {
protected:
    void SetUp() override {
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = true;
        g.parse_only = false;
        g.preferences = &preferences_;
        run_stages().gridgen = build_domain;
        run_stages().analyze = analyse;
        run_stages().runjob = look_at_run;
    }
    void TearDown() override {
        run_stages() = saved_stages_;
        look() = nullptr;
        GlobalData& g = global_data();
        g.batch_program = saved_.batch_program;
        g.exit_when_done = saved_.exit_when_done;
        g.silent = saved_.silent;
        g.parse_only = saved_.parse_only;
        g.preferences = saved_.preferences;
    }
    // Runs the descriptor as a job until the job is gone, with the look (on the job
    // thread) after a successful analysis; whether the analysis got through.
    bool run_script(const std::string& text, std::function<void(PDEData&)> with = nullptr) {
        raised().clear();
        analysed() = false;
        look() = std::move(with);
        forget_stored_mesh();
        std::string path = folder_.write("job.pde", text);
        PDEThread* job = job_window::create_job(BString(path.c_str()), false);
        if (!job) return false;
        job->start_run(false);
        bool ended = test_support::serve_tasks_until([] { return PageItem::first() == nullptr; }, 30000);
        return ended && analysed();
    }
    // Every run of a test generates its own mesh: the initial mesh an earlier run
    // under the same name stored (beside the descriptor or in its output folder)
    // would be imported, with its positions rounded to the stored digits.
    void forget_stored_mesh() const {
        for (const char* name : {"job_initialmesh.xfr", "job_output/job_initialmesh.xfr"})
            std::filesystem::remove(folder_.path(name));
    }
    // The job's debug file, beside the descriptor or in its output folder.
    std::string debug_text() const {
        std::string text = folder_.read("job_output/job_debug.txt");
        return text.empty() ? folder_.read("job_debug.txt") : text;
    }

    struct Saved {
        bool batch_program, exit_when_done, silent, parse_only;
        Config* preferences;
    } saved_{};
    RunStages saved_stages_;
    Config preferences_;
    test_support::TempFolder folder_;
};

// A descriptor of the parts given; the unit square of region 1 unless regions are given.
inline std::string descriptor(const std::string& select, const std::string& variables,
                              const std::string& definitions, const std::string& equations,
                              const std::string& boundaries) {
    return "TITLE 'analysis'\nSELECT\n" + select + "VARIABLES\n" + variables + "DEFINITIONS\n" + definitions +
           "EQUATIONS\n" + equations + "BOUNDARIES\n" + boundaries + "END\n";
}

inline const char* const kUnitSquare = "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// The unit square split at x = 0.5 into 'left' and 'right'.
inline const char* const kLeftRight =
    "  REGION 'left'\n    START(0,0) VALUE(u)=0 LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
    "  REGION 'right'\n    START(0.5,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n";

}  // namespace analysis_fixture
