// The grid stage (Control::do_gridgen): the mesh switches, the recorded selectors, the
// stage's error limits and the run's order (grid_selections.cpp), the late defaults of
// the mesh selectors, the mesh's basis, the run's sizes, the domain by the problem's
// dimension and its mesh, then the mesh's box, its point finder, its links to the run's
// coefficient vectors and its coefficients numbered at the run's order. 1D and 2D runs
// get their meshes here, imported from a named or stored mesh when the run has one,
// else generated (and then stored for a later run); the 3D mesher is not in this
// build, and the stage stops after
// the domain build with a message that names it. What the stage raises is logged and
// passed on with AUTOTRANSFER switched off, so that a broken run writes no restart file.
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"

namespace {

// Late defaults of the mesh selectors, each only where the descriptor left it unset.
constexpr double kDefaultAspect = 2;
constexpr double kDefaultGrowth = 0.25;
constexpr double kDefaultGridArc = 25;
constexpr double kDefaultMergeError = 0.01;
constexpr int kDefaultNgrid[] = {0, 100, 20, 12};   // by dimension

int dimension_of(const PDEData& run) { return run.parse_link->record().dimension; }

// The mesh report switches of the run's DEBUG section, and the reconnection arrays of
// a run that reconnects.
void mesh_switches(PDEData& run, CompMesh& mesh) {
    mesh.refine_debug = static_cast<uint8_t>(run.getdbflag("REFINE"));
    mesh.coremesh_debug = static_cast<uint8_t>(run.getdbflag("COREMESH"));
    mesh.compmesh_debug = static_cast<uint8_t>(run.getdbflag("COMPMESH"));
    // Before the mesh has entities: the reconnection's per-cell records and mark sets
    // are sized with the entity arrays.
    mesh.reconnect_arrays = run.parse_link->record().reconnect.enabled;
}

void late_defaults(PDEData& run, int dimension) {
    if (run.aspect == 0) run.aspect = kDefaultAspect;
    if (run.grow3d == 0) run.grow3d = kDefaultGrowth;
    if (run.grow2d == 0) run.grow2d = dimension == 3 ? run.grow3d : kDefaultGrowth;
    if (run.gridarc == 0) run.gridarc = kDefaultGridArc;
    if (run.ngrid == 0 && dimension >= 1 && dimension <= 3) run.ngrid = kDefaultNgrid[dimension];
    if (run.mergerr < 0) run.mergerr = kDefaultMergeError;
}

// An eigenvalue run has no more modes than its mesh has unknowns. Refused before the
// mode vectors are linked and sized, each as long as the mesh's coefficients.
void check_modes_against_mesh(const PDEData& run, const CompMesh& mesh) {
    if (!run.eigenvalue || !run.modes_place.file) return;
    const long long variables = run.parse_link->record().variable_count;
    const long long unknowns = variables * mesh.coefficient_total();
    if (run.modes > unknowns)
        run.modes_place.parse_error(
            format_text("MODES=%d is more than the %lld unknowns of the mesh", run.modes, unknowns).c_str());
}

bool has_curved_boundaries(const Domain& domain) {
    if (domain.curved) return true;
    for (int e = 1; e <= domain.edges.count(); ++e) {
        int shape = domain.edges[e].shape;
        if (shape != shape_line && shape != shape_vline) return true;
    }
    return false;
}

// Curved cells (geometry basis 2) where CURVEGRID asks for them and the domain has
// curved boundaries or CURVEALL is on.
int geometry_basis(const PDEData& run, const Domain& domain) {
    return run.curvegrid && (run.curveall || has_curved_boundaries(domain)) ? 2 : 1;
}

// The domain by the problem's dimension, then its mesh; the next job state.
int build_domain_and_mesh(PDEData& run, Domain& domain, CompMesh& mesh) {
    const int dimension = dimension_of(run);
    switch (dimension) {
        case 1: {
            EvaluatorScope taken(run.slot_index);
            Evaluator& evaluator = taken.get();
            evaluator.attach(&run);
            domain.phoney_sheets();
            domain.build_1d_domain(domain.run_formulas(), &evaluator);
            return mesh.grid1d();
        }
        case 2: {
            EvaluatorScope taken(run.slot_index);
            Evaluator& evaluator = taken.get();
            evaluator.attach(&run);
            domain.phoney_sheets();
            domain.build_2d_domain(evaluator, domain.run_formulas());
            int next = mesh.grid2d();
            mesh.build_jnodelist();
            mesh.build_enodelist();
            return next;
        }
        case 3: fatal_error("3D mesh generation is not available in this build.");
        default: exec_error(format_text("ILLEGAL DIMENSION %d", dimension).c_str());
    }
}

}  // namespace

int Control::do_gridgen(PDEData& run) {
    TRACE_OWNED("Control::do_gridgen", run.slot_index);
    const int dimension = dimension_of(run);
    Domain& domain = *run.parse_link->domain_spec();
    CompMesh& mesh = *run.comp_mesh;
    mesh.domain = &domain;
    mesh_switches(run, mesh);
    mesh.set_basis(dimension, 1, 1);
    run.apply_recorded();
    Control::check_select_override(run);
    Control::settle_order(run);
    // Curved cells only serve bases above the linear one.
    if (run.active_order <= 1) run.curvegrid = run.curveall = 0;
    mesh.curvegrid = run.curvegrid != 0;
    mesh.curveall = run.curveall != 0;
    late_defaults(run, dimension);
    mesh.set_basis(dimension, run.active_order, geometry_basis(run, domain));
    Control::sizes(run);
    Control::stored_initial_mesh(run);
    int next = 0;
    try {
        next = build_domain_and_mesh(run, domain, mesh);
    } catch (const RTException& e) {
        FILE* debug = run.job_thread ? run.job_thread->debug_file() : nullptr;
        log_message("do_gridgen Catches RTException (%d,%p,%p) (dbf=%p)\n", e.category(),
                    static_cast<const void*>(e.message()), static_cast<const void*>(e.traceback()),
                    static_cast<void*>(debug));
        run.autotransfer = false;
        throw RTException(e);
    } catch (...) {
        run.autotransfer = false;
        throw;
    }
    // A named mesh source, or a stored initial mesh that survived its import.
    const bool imported = run.transfer || (run.stored_mesh && run.automesh);
    run.log_line(imported ? "Mesh Import Complete\n" : "Mesh Generation Complete\n");
    mesh.bounding_box();
    Finder::build_finder(mesh.finder(), mesh, "Initial");
    check_modes_against_mesh(run, mesh);
    Control::ulinks(run);
    mesh.build_coefficients();
    if (!imported) Control::mesh_dump(run);
    return next;
}
