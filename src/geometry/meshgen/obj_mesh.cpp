// The 3D mesh of an OBJ run: the model's regions and faces, the connectivity report, the
// shells of the regions (refined and graded with REFINEOBJ), their volume meshes and the
// domain edges, then the basis, the sides and legs, the activity of every variable in
// every region and the full check.
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/transfer/obj_import.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/stage_owner.h"
#include "solve/formulation/evaluator.h"

namespace {

// The run's new 3D domain, on which the mesh works: the parse's scalars and no
// geometry; the model gives its regions and faces.
Domain& new_obj_domain(CompMesh& mesh, PDEData& job) {
    job.mesh_domain = make_stage<Domain>(&job);
    Domain& built = *job.mesh_domain;
    job.plain_domain = &built;
    mesh.domain = &built;
    if (job.domain) built.short_copy(*job.domain);
    built.dim = 3;
    built.bounds.clear_box();
    return built;
}

// Every variable is active in every region of the model.
void activate_all(PDEData& job, int regions) {
    const int variables = job.parse_link ? job.parse_link->record().variable_count : 0;
    job.varactive.Resize(variables, variables);
    for (int v = 1; v <= variables; ++v) {
        job.varactive[v].resize(regions, regions);
        job.varactive[v].fill(1);
    }
}

}  // namespace

int CompMesh::obj_mesh() {
    TRACE_OWNED("MeshGeneration::obj_mesh", thread);
    const uint32_t started = GlobalData::elapsed_ms(0);
    PDEData* job = run();
    if (!job || !job->obj_import || !job->evaluator) exec_error("The OBJ mesh generation needs a run and its model");
    OBJData& data = *job->obj_import;
    Domain& built = new_obj_domain(*this, *job);
    set_basis(3, 1, 1);

    if (!ReadOBJ::build_regions(data)) fatal_error("\nFailed to construct regions from OBJ file data\n");
    if (!ReadOBJ::validate_import(data)) fatal_error("\nFatal error in OBJ data connectivity\n");
    const Bounds& b = built.bounds;
    total_measure = (b.box.x1 - b.box.x0) * (b.box.y1 - b.box.y0) * (b.box.z1 - b.box.z0);
    const int ngrid = job->ngrid > 0 ? job->ngrid : 10;
    built.max_cell = b.max_range / ngrid;
    default_spacing = built.max_cell;
    scaled = true;
    has_sbdid_tags = true;
    more_cells(0, 0);
    jnodelist.Resize(0, 0);
    enodelist.Resize(0, 0);

    ReadOBJ::init_nodefronts(data);
    ReadOBJ::build_frontmeshes(data);
    if (job->refine_objects) ReadOBJ::refine_frontmeshes(data);
    ReadOBJ::build_compmeshes(data);
    ReadOBJ::build_edges(data);
    validnabors = true;
    for (int c = 1; c <= ncells; ++c)
        if (cellreg[c] >= 1 && cellreg[c] <= built.matmap.length()) cellmat[c] = built.matmap[cellreg[c]];

    set_basis(3, job->active_order, 1);
    build_side_lists(true);
    build_leg_lists(true);
    midsides3(*job->evaluator);
    activate_all(*job, data.region_count());
    jnodelist.Resize(built.joints.count(), 0);
    enodelist.Resize(built.edges.count(), 0);
    check_generated_3d();
    FILE* file = thread_error_file(thread);
    if (file && job->print_grid) print_mesh(file, "FINAL 3D", 0);
    if (file) std::fprintf(file, "\n3D MESH GENERATION TIME %d MS\n", static_cast<int>(GlobalData::elapsed_ms(started)));
    job->checkpoint();
    return PDEGridded;
}
