// Equation analysis of a strip of 1, 10 and 100 unit squares, each a region, for one
// nonlinear equation with its definitions: once with one definition set for all
// regions, where every region after the first takes the forms of the first (the forms
// are kept by the hash of the inlined space part), and once with a region override of
// the conductivity, where every region is analysed for itself. Each descriptor runs as
// a batch job through the parse and the domain build; only the analysis stage is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/domain/layered_domain.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"

#include "bench_job.h"

namespace {

double analysis_seconds = 0;

int build_domain(PDEData& run) {
    run.apply_recorded();
    run.active_order = run.order;
    Domain& domain = *run.parse_link->domain_spec();
    domain.phoney_sheets();
    EvaluatorScope taken(run.slot_index);
    Evaluator& evaluator = taken.get();
    evaluator.attach(&run);
    domain.build_2d_domain(evaluator, domain.run_formulas());
    return PDEGridded;
}

int timed_analysis(PDEData& run) {
    auto start = std::chrono::steady_clock::now();
    int state = Control::do_analyze(run);
    analysis_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state;
}

int stop_after_analysis(PDEData&) { return PDEDone; }

std::string strip(int regions, bool overridden) {
    std::string text = "TITLE 'strip'\nSELECT\n  ORDER=2\nVARIABLES\n  u\nDEFINITIONS\n  k = 1 + u^2\n"
                       "  q = exp(-(x^2 + y^2))\n  flux = -k*grad(u)\nEQUATIONS\n  div(flux) + u*dx(u) = q\n"
                       "BOUNDARIES\n";
    for (int r = 1; r <= regions; ++r) {
        text += "  REGION " + std::to_string(r) + "\n";
        if (overridden) text += "    k = " + std::to_string(r) + " + u^2\n";
        std::string a = std::to_string(r - 1), b = std::to_string(r);
        text += "    START(" + a + ",0) VALUE(u)=0 LINE TO (" + b + ",0) TO (" + b + ",1) TO (" + a + ",1) TO CLOSE\n";
    }
    return text + "END\n";
}

void BM_EquationAnalysis(benchmark::State& state) {
    int regions = static_cast<int>(state.range(0));
    bool overridden = state.range(1) != 0;
    bench_job::BatchJob job("calydor-analysis-bench", "strip", strip(regions, overridden));
    run_stages().gridgen = build_domain;
    run_stages().analyze = timed_analysis;
    run_stages().runjob = stop_after_analysis;
    for (auto _ : state) {
        analysis_seconds = 0;
        job.run();
        state.SetIterationTime(analysis_seconds);
    }
    state.SetLabel(overridden ? "a conductivity per region" : "one definition set");
}
BENCHMARK(BM_EquationAnalysis)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
