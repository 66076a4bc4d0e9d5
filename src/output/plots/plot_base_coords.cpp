// PlotBase: plot coordinates. The deformed-grid move puts every plot node at its ON
// GRID coordinates while its values stay tied to REFPOS; the projection maps 3D points
// into a plot plane and back; the axis correction keeps reference points of cylindrical
// problems off the symmetry axis; the arrow grid marks where a vector plot draws.
#include <algorithm>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/metric.h"

namespace {

constexpr int kCheckInterval = 4096;
constexpr double kArrowTolerance = 0.001;

// Cell c of the mesh in the evaluator's element with its coefficients.
void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    // The order matters: the element is loaded for cell c before the evaluator is pointed at that
    // element's locator, so a later localize on it sets the place at which eval_root works.
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The region number is clamped into the list, so a single form serves every region; with three
// forms, region 5 takes the third and region 0 the first. An empty list yields null.
const Tree* region_form(const TreeVector& forms, int region) {
    if (forms.count() == 0) return nullptr;
    return forms[std::clamp(region, 1, forms.count())];
}

}  // namespace

// Each plot node is moved once, from the first plot cell that lists it, by evaluating gonxtree and
// gonytree at its REFPOS. Only pos is overwritten.
void PlotBase::deform_plot_mesh(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::deform_plot_mesh", thread);
    if (pdelink) e.set_solution(pdelink->uset.get(), pdelink->time);
    PlotMesh& plot = *pmesh;
    DRect2 box;
    box.reset();
    BitVector done;
    done.resize(plot.nnodes, plot.nnodes);
    done.clear_all();
    for (int c = 1; c <= plot.ncells; ++c) {
        if (pdelink && c % kCheckInterval == 0) pdelink->checkpoint();
        // REFCELL gives the cell of the reference mesh in which this plot cell's nodes are
        // evaluated; zero means there is none, and the move stops with an error.
        const int reference = plot.REFCELL[c];
        if (reference == 0) exec_error("Invalid Plot Cell Map");
        load_cell(e, mesh, reference);
        for (int k = 1; k <= 3; ++k) {
            const int n = plot.nodix(c, k);
            if (n <= 0 || done.test(n)) continue;
            e.element.locator.localize(plot.REFPOS[n]);
            DPoint3& p = plot.pos[n];
            // This must be read before p is overwritten: the test compares the old position with
            // the old window, while box collects the new positions of the nodes that pass.
            const bool inside = zoombox.x0 <= p.x && p.x <= zoombox.x1 && zoombox.y0 <= p.y && p.y <= zoombox.y1;
            p.x = e.eval_root(gonxtree);
            p.y = e.eval_root(gonytree);
            if (inside) box.add_point({p.x, p.y});
            done.set(n);
        }
    }
    // The window is replaced only after the loop, because the inside test above needs the old one
    // for every node.
    zoombox.x0 = box.x0;
    zoombox.y0 = box.y0;
    zoombox.x1 = box.x1;
    zoombox.y1 = box.y1;
    keepbox = box;
}

// Takes a point of the plot plane back to mesh space, localizes it in the given cell and evaluates
// there the coordinate forms of that cell's region. The cell number must belong to refmesh when
// there is one, otherwise to the run's comp_mesh.
DPoint3 PlotBase::gridmap(const DPoint3& point, int cell, const TreeVector2& coordinates, Evaluator& e) {
    TRACE_OWNED("PlotBase::gridmap", thread);
    thread = static_cast<int16_t>(current_thread_index(-1));
    CoreMesh& mesh = refmesh ? static_cast<CoreMesh&>(*refmesh) : static_cast<CoreMesh&>(*pdelink->comp_mesh);
    load_cell(e, mesh, cell);
    DPoint3 at;
    unproject(at, {point.x, point.y});
    e.element.locator.localize(at);
    const int region = mesh.cellreg[cell];
    DPoint3 out;
    try {
        out.x = e.eval_root(coordinates.count() >= 1 ? region_form(coordinates[1], region) : nullptr);
        out.y = e.eval_root(coordinates.count() >= 2 ? region_form(coordinates[2], region) : nullptr);
    } catch (const RTException& x) {
        // The failing expression is written to the thread's error file, then the exception goes on
        // to the caller unchanged.
        if (FILE* file = find_thread_context(thread)->error_file) {
            std::fprintf(file, "GRIDMAP: %s\nEVALUATING", x.message() ? x.message() : "");
            if (e.current_node) Tree::print_tree(e.current_node, file, "");
            if (e.error_root) Tree::print_tree(e.error_root, file, "IN CONTEXT");
        }
        throw;
    }
    return out;
}

void PlotBase::project_corner(double x, double y, double z) {
    const double u = pmatrix[1] * x + pmatrix[2] * y + pmatrix[3] * z;
    const double v = pmatrix[4] * x + pmatrix[5] * y + pmatrix[6] * z;
    zoombox.x0 = std::min(zoombox.x0, u);
    zoombox.x1 = std::max(zoombox.x1, u);
    zoombox.y0 = std::min(zoombox.y0, v);
    zoombox.y1 = std::max(zoombox.y1, v);
}

// The projection is linear, so its extremes over a box fall on corners, and the eight corners are
// enough to bound it.
void PlotBase::project_box(const DRect3& box) {
    // The empty range is held in single precision.
    const double low = static_cast<double>(1e37f);
    // The range starts inverted, low end high and high end low, so that the first corner replaces
    // both ends.
    zoombox.x0 = zoombox.y0 = low;
    zoombox.x1 = zoombox.y1 = -low;
    for (double x : {box.x0, box.x1})
        for (double y : {box.y0, box.y1})
            for (double z : {box.z0, box.z1}) project_corner(x, y, z);
}

void PlotBase::project(DPoint2& out, const DPoint3& point) const {
    if (refmesh && refmesh->dim == 3) {
        out = {pmatrix[1] * point.x + pmatrix[2] * point.y + pmatrix[3] * point.z,
               pmatrix[4] * point.x + pmatrix[5] * point.y + pmatrix[6] * point.z};
        return;
    }
    out = {point.x, point.y};
}

void PlotBase::unproject(DPoint3& out, const DPoint2& point) const {
    if (!(refmesh && refmesh->dim == 3)) {
        out = {point.x, point.y, 0};
        return;
    }
    const DPoint3 q{bmatrix[1] * point.x + bmatrix[2] * point.y, bmatrix[3] * point.x + bmatrix[4] * point.y,
                    bmatrix[5] * point.x + bmatrix[6] * point.y};
    // The value of the plane equation at q. With a unit normal it is the signed distance, and
    // stepping back along the normal lands on the plane: for the plane z = 2, coefficients 0, 0,
    // 1, -2, the point (3, 4, 0) gives d = -2 and becomes (3, 4, 2).
    const double d = pcoef[1] * q.x + pcoef[2] * q.y + pcoef[3] * q.z + pcoef[4];
    out = {q.x - d * pcoef[1], q.y - d * pcoef[2], q.z - d * pcoef[3]};
}

void PlotBase::off_axis2(int system) {
    TRACE_OWNED("PlotBase::off_axis2", thread);
    const Domain* domain = refmesh && refmesh->domain ? refmesh->domain : (pdelink ? pdelink->plain_domain : nullptr);
    if (!domain || !pmesh) return;
    const double fuzz = domain->bounds.fuzz;
    // In the 3D systems only values close to zero are raised, since negative coordinates are valid
    // there. With fuzz 0.001, -0.0004 becomes 0.001 and -0.5 stays, whereas the 2D cases turn both
    // into 0.001.
    auto lift = [fuzz](double& v) {
        if (std::fabs(v) < fuzz) v = fuzz;
    };
    for (int n = 1; n <= pmesh->nnodes; ++n) {
        DPoint3& p = pmesh->REFPOS[n];
        switch (system) {
            case Metric::XCylinder: p.y = std::max(p.y, fuzz); break;
            case Metric::YCylinder: p.x = std::max(p.x, fuzz); break;
            case Metric::XCylinder3: lift(p.y), lift(p.z); break;
            case Metric::YCylinder3: lift(p.x), lift(p.z); break;
            default: return;
        }
    }
}

void PlotBase::vector_plot_mesh(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::vector_plot_mesh", thread);
    (void)mesh;
    (void)e;
    PlotMesh& plot = *pmesh;
    // The plot mesh's own element does the search, so that the evaluator keeps its
    // binding to the computational mesh for the data.
    Locator& locator = plot.scratch_element().locator;
    Finder::build_finder(plot.finder(), plot, "vector_plot_mesh");
    if (npointy == 0) npointy = npointx;
    const double width = fitbox.x1 - fitbox.x0;
    const double height = fitbox.y1 - fitbox.y0;
    // N points span N - 1 intervals; the lower limit of 1 prevents a division by zero for a single
    // point.
    double dx = width / std::max(npointx - 1, 1);
    double dy = height / std::max(npointy - 1, 1);
    // Unless zoomed, both directions take the wider spacing. A 10 by 4 box with 11 points each way
    // has spacings 1 and 0.4, so both become 1, giving nx = 10 and ny = 4.
    if (!zoomed) dx = dy = std::max(dx, dy);
    vxspace = dx;
    vyspace = dy;
    cellmarks.resize(plot.ncells, plot.ncells);
    cellmarks.clear_all();
    nodemarks.resize(plot.nnodes, plot.nnodes);
    nodemarks.clear_all();
    const int nx = std::max(2, dx > 0 ? static_cast<int>(width / dx) : 2);
    const int ny = std::max(2, dy > 0 ? static_cast<int>(height / dy) : 2);
    vectorpoints.resize(0, nx * ny);
    vectorcells.resize(0, nx * ny);
    // The grid is centred on the box, so what the truncation of nx and ny leaves over is split
    // between opposite edges: width 10 at spacing 3 gives three intervals with 0.5 free at each
    // end.
    const double cx = 0.5 * (fitbox.x0 + fitbox.x1);
    const double cy = 0.5 * (fitbox.y0 + fitbox.y1);
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) {
            const DPoint3 p{cx - 0.5 * dx * nx + i * dx, cy - 0.5 * dy * ny + j * dy, 0};
            const int c = plot.finder().find_cell(locator, p, true, 0, 0, kArrowTolerance);
            // Grid points without a positive cell number are dropped before either push, which
            // keeps vectorpoints and vectorcells matched index by index.
            if (c <= 0) continue;
            vectorpoints.push(p);
            vectorcells.push(c);
            cellmarks.set(c);
            for (int k = 1; k <= plot.dim + 1; ++k) nodemarks.set(plot.nodix(c, k));
        }
}
