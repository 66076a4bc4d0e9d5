// The 2D mesh generation of the grid stage: a named or stored mesh imported, else the
// domain's cell-size features and boundary nodes, then the 2D mesh (newmesh2): the region fronts of NodeFront2d, the
// cells' materials, the relaxation and the finishing steps every 2D mesh takes (the
// basis of the run, the sides with their reference nodes, the bulges of curved
// boundary sides and the domain boundary lists); then the reports and the full check.
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "geometry/meshgen/plane_front.h"
#include "output/plots/status_mesh.h"
#include "output/transfer/mesh_import.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr double kFrontValue1 = 1e36;
constexpr double kFrontValue2 = 4;
constexpr int kRelaxCheck = 9;              // node lists and positive measures
constexpr int kTraceDepth = 10;

bool has_curved_boundaries(const Domain& domain) {
    if (domain.curved) return true;
    for (int e = 1; e <= domain.edges.count(); ++e) {
        int shape = domain.edges[e].shape;
        if (shape != shape_line && shape != shape_vline) return true;
    }
    return false;
}

constexpr int kCheckAll = 319;              // links, measures, sides and coefficients

// The mesh report, then the run's boundary-condition sets.
void print_with_bcs(CompMesh& mesh, FILE* file, const char* title) {
    mesh.print_mesh(file, title, 0);
    PDEData* job = mesh.run();
    if (!job || !job->parse_link) return;
    const ParseRecord& record = job->parse_link->record();
    record.problem.bc_sets.print(file, record.variable_names, record.variable_count);
}

}  // namespace

int CompMesh::grid2d() {
    TRACE_OWNED("MeshGeneration::grid2d", thread);
    PDEData* job = run();
    if (!job || !domain || !job->evaluator) exec_error("The 2D mesh generation needs a run and its domain");
    Evaluator& evaluator = *job->evaluator;
    set_basis(2, 1, 1);
    finder().clear();
    periodic = domain->periodic_count() > 0;
    if (domain->periodic_count() > 0 || domain->zperiodic || domain->jump_joints.length() > 0 ||
        domain->jump_edges.length() > 0) {
        nodeimage.set_name("nodeimage");
        nodeimage.resize(nnodes, maxnodes);
        has_images = true;
    }
    if (!MeshImport::import_run_mesh(*this)) {
        if (job->moving) domain->warp_edges(domain->run_formulas());
        domain->build_features(job->ngrid, evaluator, 0);
        // Both sides of a periodic boundary ask for the same cell sizes.
        domain->mix_periodics();
        default_spacing = domain->max_cell;
        assign_joint_nodes();
        grid_edges(0, evaluator);
        if (!newmesh2(job->ngrid, "Mesh Generation", job->relax2, true, 0, evaluator))
            parse_error("Mesh Generation Failed");
    }
    for (int j = 1; j <= domain->joints.count(); ++j) domain->joints[j].number = j;
    if (FILE* file = thread_error_file(thread)) {
        if (job->print_grid || compmesh_debug)
            print_with_bcs(*this, file, "FINAL");
        else if (job->print_domain)
            domain->print_domain(file, "\nFINAL", "");
    }
    check_mesh("GRID2D", kCheckAll);
    if (job->getdbflag("PAUSEMESH")) pause_quit("Final Mesh", 0);
    return PDEGridded;
}

bool CompMesh::newmesh2(int, const char* title, int relax_kind, bool relax_flag, int surface, Evaluator& evaluator) {
    TRACE_OWNED("CompMesh::newmesh2", thread);
    PDEData* job = run();
    if (!domain) exec_error("The 2D mesh needs a domain");
    scaled = true;
    if (nodescale.length() < nnodes) nodescale.resize(nnodes, maxnodes);
    if (domain->table_mode()) {
        const int boundary = nnodes;
        tablemesh(title);
        refuse_unmeshed_boundary(boundary);
    } else {
        NodeFront2d front(context, this, domain, kFrontValue1, kFrontValue2);
        if (!front.meshgen(title, surface, evaluator)) {
            ThreadContext* here = find_thread_context(thread);
            if (FILE* file = here ? here->error_file : nullptr) {
                std::fputs("\n\nMESHGEN FAILED!!\n", file);
                if (here->trace) here->trace->print_chain(file, kTraceDepth);
            }
            return false;
        }
        for (int c = 1; c <= ncells; ++c)
            if ((cellflags[c] & CellFlag::LIVE) && cellreg[c] >= 1 && cellreg[c] <= domain->matmap.length())
                cellmat[c] = domain->matmap[cellreg[c]];
        if (job && job->relax2_switch) front.relax_hooks(0, relax_kind, relax_flag ? 1 : 0, evaluator);
        check_mesh("AFTER RELAX_HOOKS", kRelaxCheck, compmesh_debug);
        bool print = (job && job->print_grid) || compmesh_debug > 1;
        if (print)
            if (ThreadContext* here = find_thread_context(thread); here && here->error_file)
                print_with_bcs(*this, here->error_file, "RELAXED");
    }
    if (has_images) {
        nodeimage.resize(0);
        has_images = false;
    }
    const int run_order = job ? job->active_order : order;
    const int geometry = curvegrid && (curveall || has_curved_boundaries(*domain)) ? 2 : 1;
    set_basis(2, run_order, geometry);
    // Reference nodes always: both cells of a side must agree on its direction.
    build_side_lists(true);
    if (xbasis->id == basis_id::tri3)
        curved = false;
    else if (curved)
        midsides2();
    if (domain->periodic_count() > 0) map_2d_periodics();
    if (domain->jump_edges.length() > 0) split_jumps();
    build_jnodelist();
    build_enodelist();
    if (surface == 0 && job && (job->stage < 2 || job->stagegrid)) DoPlot::status_mesh(*job, *this, 0, title, 0, 0, 0, 0, true);
    return true;
}
