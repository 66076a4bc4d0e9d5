// The 3D mesh generation of the grid stage: the layered domain's periodic transforms, a
// new 3D domain that the run owns and the mesh works on, the surface functions, the
// surface and layer domains, the continuity check, the 3D topology with its periodic
// pairs, and the mesh's image flag and node lists sized to the 3D domain; then the mesh
// a TRANSFERMESH or RESTART names, or the stored initial mesh of an earlier run, or else
// the volume mesh of the layers (DomainSpec::newmesh3) with its contact boundaries; its
// check and its report (PRINT(GRID) as "FINAL 3D"; PRINT(DOMAIN) reports the 3D domain
// before its surfaces are meshed), and the stage's time in the debug file.
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "output/transfer/mesh_import.h"
#include "language/expressions/modifier.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/stage_owner.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"

namespace {

constexpr int kCheckAll = 319;        // links, measures, sides and coefficients
constexpr int kCheckPeriodic = 831;   // and the periodic images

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

    // The domain is reported before its surfaces are meshed, so that a run stopped on the
    // way to the volume mesh shows the topology it stopped on.
    FILE* file = thread_error_file(thread);
    if (file && job->print_domain) built.print_domain(file, "\nFINAL", "");
    job->checkpoint();
    if (!MeshImport::import_run_mesh(*this)) {
        if (job->moving) built.warp_faces(built.run_formulas());
        if (!layered.newmesh3(*this, built, evaluator, analysis, geometry_order(*job, layered) > 1))
            parse_error("Mesh Generation Failed");
        if (built.jump_faces.length() > 0 || built.jump_edges.length() > 0 || built.jump_joints.length() > 0)
            split_jumps();
    }
    check_generated_3d();
    if (file && job->print_grid) print_mesh(file, "FINAL 3D", 0);
    if (job->getdbflag("PAUSEMESH")) pause_quit("Completed 3D Mesh", 1);
    if (file) std::fprintf(file, "\n3D MESH GENERATION TIME %d MS\n", static_cast<int>(GlobalData::elapsed_ms(started)));
    job->checkpoint();
    return PDEGridded;
}

// A cell left inverted or unlinked, or a periodic face pair whose sides do not match, is
// no mesh for the solver: the check's report is in the debug file, and the stage fails.
void CompMesh::check_generated_3d() {
    const char* fault = nullptr;
    try {
        const bool periodic_pairs = domain && domain->periodic_count() > 0;
        if (periodic_pairs) fault = check_periodics();
        if (!fault) fault = check_mesh("GRID_3D", periodic_pairs ? kCheckPeriodic : kCheckAll);
    } catch (const RTException&) {
        parse_error("Mesh Generation Failed");
    }
    if (fault) parse_error("Mesh Generation Failed");
}
