// PlotBase: the plot window and the validation that builds a stale base's plot mesh.
// Validation is the one entry of every 2D plot form: a valid base returns at once, so
// one plot mesh serves every plot of the base until the solver marks it stale.
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/metric.h"

namespace {

constexpr double kKeepMargin = 0.05;   // keepbox: the window widened by 5 % on each side

// The problem's dimension: the coordinates' once they are built, else the mesh's.
int problem_dimension(const PDEData* run, const CompMesh* mesh) {
    if (run && run->parse_link && run->parse_link->coordinate_dimension() > 0)
        return run->parse_link->coordinate_dimension();
    return mesh ? mesh->dim : 2;
}

// The system code of a 2D cylindrical problem (XCYLINDER, YCYLINDER), else 0.
int cylinder_system(const PDEData* run) {
    if (!run || !run->parse_link) return 0;
    switch (run->parse_link->cylinder_axis()) {
        case 1: return Metric::XCylinder;
        case 2: return Metric::YCylinder;
        default: return 0;
    }
}

const Domain* domain_of(const PDEData* run, const CompMesh* mesh) {
    if (mesh && mesh->domain) return mesh->domain;
    return run ? run->plain_domain : nullptr;
}

double xy_diagonal(const DRect3& box) { return std::hypot(box.x1 - box.x0, box.y1 - box.y0); }

}  // namespace

void PlotBase::get_zoombox(Evaluator& e) {
    TRACE_OWNED("PlotBase::get_zoombox", thread);
    if (!zoomed || zoomfit) return;
    const CompMesh* mesh = refmesh ? refmesh : (pdelink ? pdelink->comp_mesh.get() : nullptr);
    const int dimension = problem_dimension(pdelink, mesh);
    zoombox.x0 = e.eval_root(zxtree);
    zoombox.x1 = zoombox.x0 + e.eval_root(zdxtree);
    if (dimension > 1 && zytree) {
        zoombox.y0 = e.eval_root(zytree);
        zoombox.y1 = zoombox.y0 + e.eval_root(zdytree);
    }
    if (dimension > 2) {
        if (!zztree) return;
        zoombox.z0 = e.eval_root(zztree);
        zoombox.z1 = zoombox.z0 + e.eval_root(zdztree);
        return;
    }
    const Domain* domain = domain_of(pdelink, mesh);
    if (!domain) return;
    const DRect3& box = domain->bounds.box;
    if (zoombox.x0 > box.x1 || box.x0 > zoombox.x1) zoomplace.parse_error("Empty ZOOM Box(X)");
    if (dimension > 1 && (zoombox.y0 > box.y1 || box.y0 > zoombox.y1)) zoomplace.parse_error("Empty ZOOM Box(Y)");
}

bool PlotBase::validate_plotmesh(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::validate_plotmesh", thread);
    if (pvalid || matrixgrid) return true;
    pmesh.reset();
    bool usable = false;
    try {
        const int signal = platform::run_with_recovery([&] { usable = build_validated(mesh, e); }, thread);
        if (signal) throw platform::signal_error("PlotBase::validate_plotmesh");
        if (PDEData* run = mesh.run()) job_window::progress_increment(*run, 1);
    } catch (const RTException& x) {
        const char* message = x.message() ? x.message() : "";
        if (FILE* file = find_thread_context(thread)->error_file)
            std::fprintf(file, "ValidatePlotMesh catches Exception\n%s\n", message);
        log_message("ValidatePlotMesh catches Exception\n%s\n", message);
        throw;
    }
    return usable;
}

// The steps of validation inside its recovery point.
bool PlotBase::build_validated(CompMesh& mesh, Evaluator& e) {
    refmesh = &mesh;
    if (PDEData* run = mesh.run()) pdelink = run;
    if (oncutplane) infer_cutplane(e);
    set_window(mesh, e);
    fitbox.reset();
    const double wx = kKeepMargin * (zoombox.x1 - zoombox.x0);
    const double wy = kKeepMargin * (zoombox.y1 - zoombox.y0);
    keepbox = {zoombox.x0 - wx, zoombox.y0 - wy, zoombox.x1 + wx, zoombox.y1 + wy};
    switch (mesh.dim) {
        case 2:
            pmesh_from_cmesh(mesh, e);
            if (gonxtree) deform_plot_mesh(mesh, e);
            break;
        case 3:
            if (oncutplane)
                pmesh_from_cut(mesh, e);
            else if (onsurface >= 1)
                pmesh_from_surface(mesh, e);
            else
                fatal_error("no plot surface selector");
            if (gonxtree) deform_plot_mesh(mesh, e);
            break;
        default: place.parse_error("This Plot Form is not supported in 1D");
    }
    if (!pmesh || pmesh->nnodes == 0) {
        pvalid = false;
        return false;
    }
    pvalid = true;
    if (const int system = cylinder_system(pdelink)) off_axis2(system);
    fix_labels();
    for (int n = 1; n <= pmesh->nnodes; ++n) fitbox.add_point({pmesh->pos[n].x, pmesh->pos[n].y});
    if (vectors) vector_plot_mesh(mesh, e);
    return true;
}

// zoombox: the FRAME, the ZOOM window, the projected box of a cut, or the domain's box.
void PlotBase::set_window(CompMesh& mesh, Evaluator& e) {
    const Domain* domain = domain_of(pdelink, &mesh);
    const DRect3 domain_box = domain ? domain->bounds.box : mesh.bbox;
    if (framed) {
        zoombox = framebox;
        smallframe = xy_diagonal(framebox) < xy_diagonal(domain_box);
    } else if (!fullgrid) {
        if (zoomed && !zoomfit)
            get_zoombox(e);
        else if (oncutplane)
            project_box(mesh.bbox);
    } else {
        zoombox = domain_box;
    }
}
