/*
 * Exports work on a straight-celled copy of the mesh, while values still come from the original
 * cells. The copy is made and linearised on construction; place then leads from a plot cell back
 * to its source cell and readies the evaluator there, so it has to run before an item is evaluated
 * at that node. The result passes through value, which reports replacements by export_log.
 */
#include "output/transfer/export_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

void export_log(PDEData& run, const std::string& line) {
    if (!run.job_thread) return;
    if (FILE* debug = run.job_thread->debug_file()) std::fputs(line.c_str(), debug);
}

ExportMesh::ExportMesh(Plot& plot, CompMesh& mesh) : run_(*plot.run), source_(mesh) {
    mesh_ = plot.plot_base->copy_pmesh(mesh, true);
    mesh_->linearize(*mesh.ubasis);
}

ExportMesh::~ExportMesh() = default;

double ExportMesh::largest_extent() const {
    // The bounds start inverted: with no live node, hi stays below lo on every axis and the extent
    // is 0.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int n = 1; n <= source_.nnodes; ++n) {
        if (!(source_.nodeflags[n] & NodeFlag::LIVE)) continue;
        const double p[3] = {source_.pos[n].x, source_.pos[n].y, source_.pos[n].z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    double extent = 0;
    for (int a = 0; a < 3; ++a)
        if (hi[a] >= lo[a]) extent = std::max(extent, hi[a] - lo[a]);
    return extent;
}

int ExportMesh::place(int c, int n, Evaluator& e, bool off_axis) {
    const int cell = mesh_->REFCELL[c];
    source_.load_element(e.element, cell);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
    DPoint3 at = mesh_->REFPOS[n];
    const int axis = run_.parse_link ? run_.parse_link->cylinder_axis() : 0;   // 1 XCYLINDER, 2 YCYLINDER
    const double fuzz = run_.plain_domain ? run_.plain_domain->bounds.fuzz : 0;
    // With fuzz 1e-6, y = 0 moves to 1e-6 and y = 0.5 stays; without a plain domain fuzz is 0, and
    // only negative coordinates move.
    if (off_axis && axis == 1 && at.y < fuzz) at.y = fuzz;
    if (off_axis && axis == 2 && at.x < fuzz) at.x = fuzz;
    e.element.locator.localize(at);
    return source_.cellreg[cell];
}

double ExportMesh::value(double v, const std::string& item) {
    // Infinities pass unchanged.
    if (!std::isnan(v)) return v;
    if (item != last_logged_) {
        export_log(run_, format_text("Export of %s: a value that is not a number is written as 0\n", item.c_str()));
        last_logged_ = item;
    }
    return 0;
}
