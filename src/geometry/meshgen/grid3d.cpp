// The 3D mesh generation of the grid stage, as far as this build goes: the layered
// domain's periodic transforms, a new 3D domain that the run owns and the mesh works
// on, the surface functions, the surface and layer domains, the continuity check, the
// 3D topology with its periodic pairs, and the mesh's image flag and node lists sized to
// the 3D domain. With PRINT(DOMAIN) the 3D domain is reported; the debug file takes the
// time the stage has taken so far. Then the surface meshes (DomainSpec::newmesh3), which
// stop before the layers are filled with tetrahedra: that is not in this build.
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/modifier.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "run/stage_owner.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"

namespace {

FILE* debug_file_of(int thread) {
    ThreadContext* here = find_thread_context(thread);
    return here ? here->error_file : nullptr;
}

// Curved cells where CURVEGRID asks for them (the grid stage clears it below order 2)
// and the surfaces are curved or CURVEALL is on.
int geometry_order(const PDEData& job, const DomainSpec& layered) {
    return job.curvegrid && (layered.curved || job.curveall) ? 2 : 1;
}

// The surface and layer domains, from the bottom surface up.
void build_surfaces(DomainSpec& layered, PlanEvaluator& evaluator) {
    const int n = layered.sheetnames.length();
    for (int k = 1; k <= n; ++k) layered.domain_inclusions(k, evaluator);
    for (int k = 1; k <= n - 1; ++k) layered.mix_domains(k);
    for (int k = n - 1; k >= 1; --k) layered.mix_domains(k);
    for (int k = 1; k <= n; ++k) layered.domain_surface(k, evaluator);
}

}  // namespace

int CompMesh::grid3d() {
    TRACE_OWNED("MeshGeneration::grid3d", thread);
    const uint32_t started = GlobalData::elapsed_ms(0);
    PDEData* job = run();
    if (!job || !job->domain || !job->evaluator) exec_error("The 3D mesh generation needs a run and its layered domain");
    DomainSpec& layered = *job->domain;
    Evaluator& evaluator = *job->evaluator;
    layered.get_periodic_transforms(3, evaluator);

    job->mesh_domain = make_stage<Domain>(job);
    Domain& built = *job->mesh_domain;
    job->plain_domain = &built;
    domain = &built;
    built.axial = layered.axial;
    built.short_copy(layered);
    built.regionnames.copy(layered.regionnames);
    built.layernames.copy(layered.layernames);
    built.sheetnames.copy(layered.sheetnames);
    built.mesh_spacing = layered.mesh_spacing;

    set_basis(3, 1, 1);
    Modifier analysis(job->parse_link ? job->parse_link->analysis_context() : nullptr, 0, 0);
    SurfaceSelectors selectors;
    selectors.common_subexpressions = job->cse && job->formulas ? &job->formulas->cse_table : nullptr;
    selectors.regular_mesh = job->regular_mesh ? 1 : 0;
    layered.sheet_funs(analysis, selectors);
    set_basis(3, job->active_order, geometry_order(*job, layered));

    // SELECT ALIGN_MESH: every region follows the surface below.
    if (job->align_mesh) layered.bifurcate_all = 1;
    build_surfaces(layered, evaluator);
    layered.bounds.update();
    layered.sheet_continuity(evaluator);
    layered.build_3d_domain(built, evaluator);
    built.periodic_edges();

    if (built.periodic_count() > 0 || built.zperiodic || built.jump_joints.length() > 0 ||
        built.jump_edges.length() > 0) {
        nodeimage.set_name("nodeimage");
        nodeimage.resize(nnodes, maxnodes);
        has_images = true;
    }
    jnodelist.Resize(built.joints.count(), 0);
    enodelist.Resize(built.edges.count(), 0);

    FILE* file = debug_file_of(thread);
    if (file && job->print_domain) built.print_domain(file, "\nFINAL", "");
    // The time of the steps built so far, as the finished stage reports its own.
    if (file) std::fprintf(file, "\n3D MESH GENERATION TIME %d MS\n", static_cast<int>(GlobalData::elapsed_ms(started)));
    job->checkpoint();
    layered.newmesh3(*this, built, evaluator, analysis, geometry_order(*job, layered) > 1);
}
