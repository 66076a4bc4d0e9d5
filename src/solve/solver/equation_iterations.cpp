// The iteration of equation sets to agreement: the variables the iterated sets solve,
// their saved values, and the norm of their change since the save, which the steady
// shell compares with ERRLIM to decide whether to solve the sets again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "baselib/containers/norm_accumulator.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/equations.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_steps.h"

namespace {

// Keeps the list free of duplicates, so that a variable found in two iterated sets enters the
// total of compare_iterations once.
void add_once(std::vector<int>& list, int v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// |x| fed to the accumulator at every live node of a field variable, once for a global.
void feed_change(PDEData& run, NormAccumulator& norm, int v) {
    const SolutionSet& now = *run.uset;
    const SolutionSet& saved = *run.usave;
    const int fields = now.values.length();
    // Changes are relative to the variable's range, or absolute where that is 0: a change of 0.02
    // counts 0.005 over a range of 4, but 0.02 over a range of 0.
    const double range = steady_steps::row_range(run, v);
    const double scale = range != 0 ? range : 1;
    // Fields are numbered first and globals after them: with 3 fields, v = 5 is global 2.
    if (v > fields) {
        const int g = v - fields;
        norm.add(v, 0, std::fabs((now.globals[g] - saved.globals[g]) / scale));
        return;
    }
    const CompMesh& mesh = *run.comp_mesh;
    const DVector& u = now.values[v];
    const DVector& w = saved.values[v];
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const int k = mesh.nodecoflist[1][n];
        // A coefficient outside either vector is skipped, so a saved vector of another length is
        // not read past its end.
        if (k < 1 || k > u.length() || k > w.length()) continue;
        norm.add(v, n, std::fabs((u[k] - w[k]) / scale));
    }
}

}  // namespace

namespace CGSolve {

// Has to run before save_iterations and compare_iterations: it fills the variable list both walk
// and gives usave the shape of uset.
void analyze_iterations(PDEData& run) {
    const ParsedProblem& problem = run.parse_link->record().problem;
    const EquationGroupTable& groups = problem.groups;
    std::vector<int> variables;
    NVector members, equations;
    bool nonlinear = false;
    for (int i = 1; i <= run.steady.iteration_list.length(); ++i) {
        const int g = run.steady.iteration_list[i];
        if (groups[g].kind == group_kind::finally_block) continue;
        if (!groups.collect(g, problem.equations, false, members, equations, nonlinear)) continue;
        for (int k = 1; k <= members.length(); ++k) add_once(variables, members[k]);
    }
    std::sort(variables.begin(), variables.end());
    run.steady.iterated_variables.resize(0);
    for (int v : variables) run.steady.iterated_variables.push(static_cast<uint16_t>(v));
    const SolutionSet& u = *run.uset;
    run.usave->size_named(u.values.length(), u.globals.length(), false, u.basis_sizes, "usave");
}

void save_iterations(PDEData& run) {
    const SolutionSet& u = *run.uset;
    SolutionSet& saved = *run.usave;
    for (int i = 1; i <= run.steady.iterated_variables.length(); ++i) {
        const int v = run.steady.iterated_variables[i];
        // A global's number lies beyond the fields and fails this test; the globals are copied
        // together after the loop.
        if (v <= u.values.length() && v <= saved.values.length()) saved.values[v].assign(u.values[v]);
    }
    saved.globals.assign(u.globals);
}

double compare_iterations(PDEData& run) {
    // The exponent is a power of two: enorm 0, 1 and 2 give 1, 2 and 4.
    const int p = 1 << run.enorm;
    NormAccumulator norm(p);
    double total = 0;
    for (int i = 1; i <= run.steady.iterated_variables.length(); ++i) {
        // The accumulator restarts for each variable, so each adds its own mean, however many
        // nodes it has.
        norm.reset();
        feed_change(run, norm, run.steady.iterated_variables[i]);
        total += norm.mean();
    }
    // The divisor counts all fields and globals of the set, not just the iterated ones: a total of
    // 0.0016 with 4 variables and p = 2 gives sqrt(0.0004) = 0.02.
    const int variables = run.uset->values.length() + run.uset->globals.length();
    return variables > 0 ? std::pow(total / variables, 1.0 / p) : 0;
}

}  // namespace CGSolve
