// The start of an eigenvalue run: the start eigenvalues (1) and the start vectors in the
// mode sets, one value per node in each field variable's first coefficient of the node
// (the mid-side and interior coefficients stay 0): sine products over the domain with
// TRIGINIT, the job's random numbers otherwise. ONEINIT gives the first vector the
// constant n (the number of start vectors) and the others random numbers: n equal
// vectors would span one direction only, and the reduced pencil of a block of rank 1
// is singular, so that only its first mode would mean anything.
#include <cmath>
#include <numbers>

#include "baselib/numerics/ran_table.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/solution_set.h"

namespace {

RanTable& job_random(PDEData& run) { return run.job_thread ? run.job_thread->random : process_random_table(); }

// The start vector j's value at p: a product of quarter-to-j-half sine waves over the
// domain's extent, one per dimension.
double trig_value(const Bounds& bounds, int dimension, int j, const DPoint3& p) {
    const double k = j * std::numbers::pi / 2;
    double value = std::sin((p.x - bounds.box.x0) * k / bounds.range.x);
    if (dimension >= 2) value *= std::sin((p.y - bounds.box.y0) * k / bounds.range.y);
    if (dimension >= 3) value *= std::sin((p.z - bounds.box.z0) * k / bounds.range.z);
    return value;
}

template <class Visit>
void each_live_node(const CompMesh& mesh, Visit visit) {
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (mesh.nodeflags[n] & NodeFlag::LIVE) visit(n, mesh.nodecoflist[1][n]);
}

}  // namespace

namespace InitialVal {

void init_eigen(PDEData& run, Evaluator& e) {
    SolutionSetList& sets = *run.eigu;
    const CompMesh& mesh = *run.comp_mesh;
    const ParseRecord& record = run.parse_link->record();
    const int n = sets.count(), fields = record.variable_count;
    // The assembly reads the variable counts from the current solution set.
    run.uset->size(fields, record.global_count, false, &run.vcofnum);
    for (int j = 1; j <= n; ++j) {
        run.eigvalr[j] = 1;
        run.eigvali[j] = 0;
        for (int v = 1; v <= fields; ++v) {
            DVector& u = sets[j].values[v];
            u.resize(mesh.meshdof);
            u.fill(0);
            u.set_name("eigu[i]");
        }
    }
    const Bounds& bounds = run.plain_domain->bounds;
    RanTable& random = job_random(run);
    for (int v = 1; v <= fields; ++v) {
        for (int j = 1; j <= n; ++j) {
            DVector& u = sets[j].values[v];
            if (run.triginit)
                each_live_node(mesh, [&](int node, int k) { u[k] = trig_value(bounds, record.dimension, j, mesh.pos[node]); });
            else if (run.oneinit && j == 1)
                each_live_node(mesh, [&](int, int k) { u[k] = n; });
            else
                each_live_node(mesh, [&](int, int k) { u[k] = random.ranf(); });
        }
    }
    // The FIT records are revalidated on the first start vector.
    e.set_solution(&sets[1], run.time);
}

}  // namespace InitialVal
