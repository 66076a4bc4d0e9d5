// The timed stages of a whole-run benchmark: the grid and run stages of a batch job with
// their seconds, the unknowns, the value of the descriptor's "err" definition on the
// solution (the L2 error), and the seconds of a log's timing lines.
#pragma once

#include <strings.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/solution_set.h"

#include <benchmark/benchmark.h>

#include "baselib/runtime/report_flags.h"
#include "bench_job.h"

namespace timed_runs {

struct Outcome {
    double mesh = 0, run = 0, error = 0;
    int unknowns = 0;
    std::string job_log;
    std::string debug_file;
};
inline Outcome outcome;

inline int timed_grid_stage(PDEData& run) {
    int next = 0;
    outcome.mesh = bench_job::seconds_of([&] { next = Control::do_gridgen(run); });
    outcome.unknowns = run.comp_mesh->meshdof;
    return next;
}

// The value of the descriptor's definition "err" on the solution.
inline double l2_error(PDEData& run) {
    const ParameterList& list = run.parse_link->definitions()->parameters;
    for (int k = 1; k <= list.count(); ++k) {
        if (strcasecmp(list[k].name(), "err") != 0) continue;
        EvaluatorScope taken(run.slot_index);
        Evaluator& e = taken.get();
        e.attach(&run);
        e.attach_mesh(*run.comp_mesh);
        e.set_solution(run.uset.get(), run.time);
        e.unload_cell();
        double value = e.eval_root(list.get(k, 0));
        e.attach(nullptr);
        return value;
    }
    return std::nan("");
}

inline int timed_run_stage(PDEData& run) {
    int next = 0;
    outcome.run = bench_job::seconds_of([&] { next = Control::do_runjob(run); });
    outcome.error = l2_error(run);
    if (run.job_thread) {
        outcome.job_log = run.job_thread->job_log_path.c_str();
        outcome.debug_file = run.job_thread->debug_path.c_str();
    }
    return next;
}

// The seconds of the timing lines of a file that the pattern's number gives, summed.
inline double logged_seconds(const std::string& path, const char* pattern) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    const std::regex line(pattern);
    double ms = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) ms += std::stod((*it)[1]);
    return ms / 1000;
}

// Runs the job for each iteration with the timing switch on and the two stages timed.
inline void run_timed(benchmark::State& state, bench_job::BatchJob& job) {
    report_flags::set_timing(true);
    run_stages().gridgen = timed_grid_stage;
    run_stages().runjob = timed_run_stage;
    for (auto _ : state) {
        outcome = Outcome{};
        job.run();
    }
}

// The matrix assembly's seconds (the job log's Build_Matrix lines) and the equation
// set's whole solve (its debug-file timing line) of the last run.
inline double matrix_seconds() { return logged_seconds(outcome.job_log, "Build_Matrix: End Threads ([0-9]+) ms"); }
inline double equation_set_seconds() {
    return logged_seconds(outcome.debug_file, "Timing: Solve Equation Set [0-9]+ ms=([0-9]+)");
}

}  // namespace timed_runs
