// What the benchmarks that run a descriptor as a batch job share: the batch program's
// settings for the time of one benchmark, the descriptor written to a temporary
// folder, the job run to its end with the main thread's tasks drained, and a clock.
//
//     bench_job::BatchJob job("calydor-grid-stage-bench", "gridstage", problem(ngrid));
//     run_stages().gridgen = timed_grid_stage;       // put back when job ends
//     for (auto _ : state) job.run();
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "batch/page_item.h"
#include "baselib/runtime/bstring.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "output/plots/do_plot.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "run/task_list.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/loading.h"
#include "solve/solver/solution_set.h"

namespace bench_job {

inline double seconds_of(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For a benchmark's own solution stage: the current solution sized to the mesh, the
// quadrature rules and the active coefficients, as the run stage makes them before it
// solves.
inline void prepare_solution(PDEData& run) {
    const ParseRecord& record = run.parse_link->record();
    SolutionSet& u = *run.uset;
    if (u.values.length() != record.variable_count) u.size(record.variable_count, 0, false, &run.vcofnum);
    for (int v = 1; v <= record.variable_count; ++v)
        if (u.values[v].length() != run.comp_mesh->meshdof) u.values[v].resize(run.comp_mesh->meshdof);
    Control::set_quadratures(run);
    Loading::map_active_coefficients(run);
}

class BatchJob {
public:
    // The descriptor text as <folder>/<name>.pde in the temporary folder.
    BatchJob(const char* folder, const char* name, const std::string& text)
        : saved_stages_(run_stages()), saved_preferences_(global_data().preferences) {
        GlobalData& g = global_data();
        g.batch_program = g.exit_when_done = g.silent = true;
        g.parse_only = false;
        g.preferences = &preferences_;
        std::filesystem::path where = std::filesystem::temp_directory_path() / folder;
        std::filesystem::create_directories(where);
        path_ = (where / (std::string(name) + ".pde")).string();
        std::ofstream(path_) << text;
    }
    ~BatchJob() {
        run_stages() = saved_stages_;
        global_data().preferences = saved_preferences_;
    }
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;

    const std::string& path() const { return path_; }

    // Runs the descriptor as a job and returns when it has closed.
    void run() const {
        PDEThread* job = job_window::create_job(BString(path_.c_str()), false);
        if (!job) return;
        job->start_run(false);
        while (PageItem::first() != nullptr) {
            task_list().drain(kMainThreadIndex);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        task_list().drain(kMainThreadIndex);
    }

private:
    RunStages saved_stages_;
    Config* saved_preferences_;
    Config preferences_;
    std::string path_;
};

// The ring between the radii 0.5 and 1 with u = x^2 + 3y^2 on its value sides and as its
// initial value, at NGRID ngrid, ORDER 2, with plot as its one PLOTS line.
inline std::string ring_problem(int ngrid, const std::string& plot) {
    return "TITLE 'ring'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nINITIAL VALUES\n  u = exact\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
           "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
           "PLOTS\n  " + plot + "\nEND\n";
}

// The export benchmarks (TABLE, TRANSFER, CDF): a solution stage that projects the INITIAL
// VALUES instead of solving and times the run's exports alone.
struct ExportTiming {
    double exports = 0;
    int cells = 0;
};

inline ExportTiming& export_timing() {
    static ExportTiming timing;
    return timing;
}

inline int timed_exports(PDEData& run) {
    prepare_solution(run);
    InitialVal::initial_val(run, 0);
    ExportTiming& timing = export_timing();
    timing.cells = run.comp_mesh->live_cells();
    timing.exports = seconds_of([&] { DoPlot::do_exports(run, run.export_list); });
    return PDEDone;
}

// Runs the job once per iteration with timed_exports as its solution stage; the
// iteration's time is the export's, the counters are the cells and the export seconds.
inline void time_exports(benchmark::State& state, const BatchJob& job) {
    run_stages().runjob = timed_exports;
    for (auto _ : state) {
        export_timing() = ExportTiming{};
        job.run();
        state.SetIterationTime(export_timing().exports);
    }
    state.counters["cells"] = export_timing().cells;
    state.counters["export_s"] = export_timing().exports;
}

}  // namespace bench_job
