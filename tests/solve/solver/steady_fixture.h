// Descriptors run as jobs through the real parse, grid and analysis stages, with the
// solution stage replaced by the test's look on the job thread: the run is then made
// ready for the steady steps as the run stage makes it (the current solution sized to
// the mesh, the quadrature rules, the active coefficients, the equation set of the
// first group) and the test calls the steps. The job log and debug file are kept.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/loading.h"
#include "solve/solver/solution_set.h"

namespace steady_fixture {

class SteadyJob : public analysis_fixture::AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
    }
    std::string job_log() const { return folder_.read("job_output/job_log.txt") + folder_.read("job_log.txt"); }
};

// The current solution sized to the run's variables and the mesh's coefficients, the
// rules, the active coefficients and the equation set of group 1.
inline void prepare(PDEData& run) {
    const ParseRecord& record = run.parse_link->record();
    const int fields = record.variable_count, globals = record.global_count;
    SolutionSet& u = *run.uset;
    if (u.values.length() != fields || u.globals.length() != globals) u.size(fields, globals, false, &run.vcofnum);
    const int dofs = run.comp_mesh->meshdof;
    for (int v = 1; v <= fields; ++v)
        if (u.values[v].length() != dofs) u.values[v].resize(dofs);
    Control::set_quadratures(run);
    Loading::map_active_coefficients(run);
    bool nonlinear = false;
    record.problem.groups.collect(1, run.formulas->equations, false, run.active_variables, run.active_equations,
                                  nonlinear);
    run.active_count = run.active_variables.length();
}

// The largest difference between u's vertex coefficients and f at the vertices.
inline double vertex_error(PDEData& run, const std::function<double(double, double)>& f, int v = 1) {
    const CompMesh& mesh = *run.comp_mesh;
    double largest = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const DPoint3& p = mesh.pos[n];
        largest = std::max(largest, std::fabs(run.uset->values[v][mesh.nodecoflist[1][n]] - f(p.x, p.y)));
    }
    return largest;
}

// A descriptor on the unit square with the given conditions all round.
inline std::string square_job(const std::string& select, const std::string& variables, const std::string& definitions,
                              const std::string& equations, const std::string& conditions,
                              const std::string& initial = "") {
    return "TITLE 'steady'\nSELECT\n" + select + "VARIABLES\n" + variables + "DEFINITIONS\n" + definitions +
           (initial.empty() ? "" : "INITIAL VALUES\n" + initial) + "EQUATIONS\n" + equations +
           "BOUNDARIES\n  REGION 1\n    START(0,0) " + conditions + " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

}  // namespace steady_fixture
