// The grid stage (Control::do_gridgen): the mesh switches, the recorded selectors, the
// stage's error limits and the run's order (grid_selections.cpp), the late defaults of
// the mesh selectors, the mesh's basis, the run's sizes, the domain by the problem's
// dimension and its mesh (a domain with nothing to mesh, or an NGRID whose mesh the
// cell limit cannot hold, is refused first), then the mesh's box, its point finder, its
// links to the run's coefficient vectors and its coefficients numbered at the run's
// order. 1D and 2D runs
// get their meshes here, imported from a named or stored mesh when the run has one,
// else generated (and then stored for a later run); 3D runs mesh their layered domain
// (CompMesh::grid3d) and store it the same way. What the stage raises is logged and
// passed on with AUTOTRANSFER switched off, so that a broken run writes no restart file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

// ---- domains a mesh cannot fill ----

constexpr int kCurveChords = 32;       // chords of a curved edge in the area sums
constexpr double kNoArea = 1e-14;      // of the domain's extent squared: rounding, not area
constexpr double kTriangleArea = 0.4330127018922193;   // sqrt(3)/4: the equilateral cell of side 1

// The integral of x dy along an edge from its first joint to its second, over chords.
double edge_moment(const Domain& d, const Edge& edge, Evaluator& evaluator) {
    const int chords = edge.shape == shape_line || edge.shape == shape_vline ? 1 : kCurveChords;
    DPoint2 a{d.joints[edge.j1].pos.x, d.joints[edge.j1].pos.y};
    double sum = 0;
    for (int k = 1; k <= chords; ++k) {
        DPoint2 b{d.joints[edge.j2].pos.x, d.joints[edge.j2].pos.y};
        if (k < chords) edge.point_at_length(b, edge.length * k / chords, &evaluator);
        sum += 0.5 * (a.x + b.x) * (b.y - a.y);
        a = b;
    }
    return sum;
}

// The area a region's own loops enclose, whatever other regions cover of it.
double region_area(const Domain& d, const Region& region, Evaluator& evaluator) {
    double area = 0;
    for (int k = 1; k <= region.loops.length(); ++k) {
        const int loop = region.loops[k];
        const LVector& edges = d.loops[std::abs(loop)].edges;
        for (int i = 1; i <= edges.length(); ++i) {
            const double moment = edge_moment(d, d.edges[std::abs(edges[i])], evaluator);
            area += (loop < 0) != (edges[i] < 0) ? -moment : moment;
        }
    }
    return std::fabs(area);
}

bool included(const Domain& d, int region) {
    return region >= 1 && region <= d.regions.count() && d.regions[region].kind == includereg;
}

// The domain analysis left an edge that bounds an ordinary region: something to mesh.
bool bounds_a_region(const Domain& d) {
    for (int e = 1; e <= d.edges.count(); ++e) {
        const Edge& edge = d.edges[e];
        if ((edge.flags & edge_alive) && (included(d, edge.leftregion) || included(d, edge.rightregion))) return true;
    }
    return false;
}

// The joints where paths end without closing: every joint of a closed boundary meets
// an even number of its edges (a path back to its start, or TO CLOSE). Empty when
// the edges close.
std::vector<int> open_ends(const Domain& d, const std::vector<const LVector*>& loops) {
    std::vector<int> ends(d.joints.count() + 1, 0);
    for (const LVector* edges : loops) {
        for (int i = 1; i <= edges->length(); ++i) {
            const Edge& edge = d.edges[std::abs((*edges)[i])];
            ++ends[edge.j1];
            ++ends[edge.j2];
        }
    }
    std::vector<int> open;
    for (int j = 1; j < static_cast<int>(ends.size()); ++j)
        if (ends[j] % 2 != 0) open.push_back(j);
    return open;
}

// The ends of a region's boundary when nothing of it closes: no path of its own and not
// its paths together. A path drawn inside a closed region may stay open (its edges
// bound nothing and drop out of the domain), and so may a FEATURE path.
std::vector<int> unclosed_boundary(const Domain& d, const Region& region) {
    std::vector<const LVector*> loops;
    for (int k = 1; k <= region.loops.length(); ++k) {
        const LVector& edges = d.loops[std::abs(region.loops[k])].edges;
        if (edges.length() > 0 && open_ends(d, {&edges}).empty()) return {};
        loops.push_back(&edges);
    }
    return open_ends(d, loops);
}

// Before the domain analysis: a region or an excluded area encloses what its closed
// boundary bounds, and one whose paths close nowhere bounds nothing.
void check_closed_regions(const Domain& d) {
    for (int r = 1; r <= d.regions.count(); ++r) {
        const Region& region = d.regions[r];
        if (region.kind != includereg && region.kind != excludereg) continue;
        const std::vector<int> open = unclosed_boundary(d, region);
        if (open.size() < 2) continue;
        const DPoint3& a = d.joints[open[0]].orig;
        const DPoint3& b = d.joints[open[1]].orig;
        region.loc.parse_error(
            format_text("Region boundary is not closed: a path ends at (%g,%g) and (%g,%g)", a.x, a.y, b.x, b.y).c_str());
    }
}

// "Domain is Empty!" at the first ordinary region, where the descriptor drew the domain.
[[noreturn]] void empty_domain(const Domain& d) {
    for (int r = 1; r <= d.regions.count(); ++r)
        if (d.regions[r].kind == includereg) d.regions[r].loc.parse_error("Domain is Empty!");
    parse_error("Domain is Empty!");
}

// After the domain analysis, before the mesh: a region whose boundary encloses nothing,
// and a domain whose excluded areas cover all of it, are refused at their region; so
// is an NGRID whose mesh the cell limit could not hold.
void check_2d_domain(const PDEData& run, const Domain& d, Evaluator& evaluator) {
    const double extent = d.bounds.max_range;
    const double no_area = kNoArea * extent * extent;
    // The excluded areas are taken off as if they lay wholly inside: the estimate of
    // the cells errs low rather than refuse a mesh that fits.
    double area = 0;
    for (int r = 1; r <= d.regions.count(); ++r) {
        const Region& region = d.regions[r];
        if (region.kind != includereg && region.kind != excludereg) continue;
        const double own = region_area(d, region, evaluator);
        if (region.kind == excludereg) {
            area -= own;
            continue;
        }
        if (!(own > no_area)) region.loc.parse_error("Region has no area");
        area += own;
    }
    if (!bounds_a_region(d)) empty_domain(d);
    if (run.ngrid_loc.start_line <= 0) return;
    const double cell = extent / std::max(run.ngrid, 1);
    const double cells = area / (kTriangleArea * cell * cell);
    if (cells > run.cell_limit)
        run.ngrid_loc.parse_error(
            format_text("NGRID: value out of range (a mesh of about %.2g cells, above CELL_LIMIT %d)", cells,
                        run.cell_limit)
                .c_str());
}

// A 1D mesh has about NGRID cells along the domain.
void check_1d_domain(const PDEData& run) {
    if (run.ngrid_loc.start_line > 0 && run.ngrid > run.cell_limit)
        run.ngrid_loc.parse_error(
            format_text("NGRID: value out of range (a mesh of about %d cells, above CELL_LIMIT %d)", run.ngrid,
                        run.cell_limit)
                .c_str());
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
            check_1d_domain(run);
            return mesh.grid1d();
        }
        case 2: {
            EvaluatorScope taken(run.slot_index);
            Evaluator& evaluator = taken.get();
            evaluator.attach(&run);
            domain.phoney_sheets();
            check_closed_regions(domain);
            domain.build_2d_domain(evaluator, domain.run_formulas());
            check_2d_domain(run, domain, evaluator);
            int next = mesh.grid2d();
            mesh.build_jnodelist();
            mesh.build_enodelist();
            return next;
        }
        case 3: {
            int next = run.obj_import ? mesh.obj_mesh() : mesh.grid3d();
            // The face numbers the fronts handed to the tetrahedra are in the sides now.
            mesh.has_sbdid_tags = false;
            mesh.sbdid_tags.Release();
            mesh.build_jnodelist();
            mesh.build_enodelist();
            return next;
        }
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
    // What a mesher leaves without a cell (a sliver thinner than any cell) is no domain.
    if (mesh.live_cells() == 0) empty_domain(domain);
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
