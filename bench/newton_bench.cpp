// One Newton step of the nonlinear conduction problem -div((1 + u^2) grad(u)) = f on the
// unit square, at order 2 on meshes of the grid stage with about 10^4, 10^5 and 10^6
// unknowns, split by phase: the Jacobian (with its condensation and scaling), a
// rescaling of it alone, the residual, the iterative solve and the line search. Each
// descriptor runs as a batch job through the parse, the grid stage and the analysis; the
// solution stage sizes the solution, projects the initial values and times the step.
// The counters are seconds per phase.
#include <benchmark/benchmark.h>

#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/coupling.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

#include "bench_job.h"

namespace {

struct Phases {
    double matrix = 0, scale = 0, residual = 0, solve = 0, line_search = 0, unknowns = 0;
    int iterations = 0;
};
Phases timed;

// The current solution sized to the mesh, the rules, the active coefficients and the
// equation set of group 1, as the run stage makes them.
void prepare(PDEData& run) {
    bench_job::prepare_solution(run);
    const ParseRecord& record = run.parse_link->record();
    bool nonlinear = false;
    record.problem.groups.collect(1, run.formulas->equations, false, run.active_variables, run.active_equations,
                                  nonlinear);
    run.active_count = run.active_variables.length();
}

int timed_step(PDEData& run) {
    prepare(run);
    InitialVal::initial_val(run, 0);
    MasterMatrix& mm = *run.master_matrix;
    mm.set_strategy(run.strategy);
    Loading::map_master(run);
    timed.unknowns = mm.n_t;
    timed.matrix = bench_job::seconds_of([&] { Coupling::build_matrix(run, *run.uset, 0); });
    timed.scale = bench_job::seconds_of([&] {
        mm.remove_scaling();
        mm.scale_factors(run.urange, run.grange, run.bige, run.scaling);
        mm.apply_scaling();
    });
    timed.residual = bench_job::seconds_of([&] { Residual::build_residual(run, *run.uset, true, true, 0); });
    run.steady.residual_norm = CGSolve::res_norm(run);
    timed.solve = bench_job::seconds_of([&] { mm.solve(false, run.print_digits); });
    timed.iterations = mm.solve_count;
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, 0);
    timed.line_search = bench_job::seconds_of([&] {
        mm.unscale_solution();
        CGSolve::nlupdate(run, e, 0.001, 2 * run.steady.residual_norm);
    });
    Evaluator::release_evaluator(e);
    return PDEDone;
}

std::string problem(int ngrid) {
    return "TITLE 'newton'\nSELECT\n  ORDER=2\n  NGRID=" + std::to_string(ngrid) +
           "\nVARIABLES\n  u\nDEFINITIONS\n  ue = exp(x) * (1 + y) / 2\nEQUATIONS\n"
           "  div((1+u^2)*grad(u)) = div((1+ue^2)*grad(ue))\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u)=ue LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_NewtonStep(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-newton-bench", "newton", problem(static_cast<int>(state.range(0))));
    run_stages().runjob = timed_step;
    Phases total;
    for (auto _ : state) {
        timed = Phases{};
        job.run();
        const double step = timed.matrix + timed.residual + timed.solve + timed.line_search;
        state.SetIterationTime(step);
        total.matrix += timed.matrix;
        total.scale += timed.scale;
        total.residual += timed.residual;
        total.solve += timed.solve;
        total.line_search += timed.line_search;
    }
    const double n = std::max<double>(state.iterations(), 1);
    state.counters["unknowns"] = timed.unknowns;
    state.counters["matrix_s"] = total.matrix / n;
    state.counters["rescale_s"] = total.scale / n;
    state.counters["residual_s"] = total.residual / n;
    state.counters["solve_s"] = total.solve / n;
    state.counters["cg_iterations"] = timed.iterations;
    state.counters["line_search_s"] = total.line_search / n;
}
// NGRID 45, 145 and 460 give about 10^4, 10^5 and 10^6 quadratic unknowns.
BENCHMARK(BM_NewtonStep)->Arg(45)->Arg(145)->Arg(460)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
