// GRID ( x , y ) plots: the computational mesh drawn through two coordinate expressions
// (deformed by them), its cells painted by region or material on request, with the
// node and cell numbers at their undeformed places.
//
// The plot mesh is straight: a refined or higher-order computational cell is a lattice
// of plot cells sharing its REFCELL. The sides between plot cells of one computational
// cell are left out, so every computational cell shows its own outline, through its
// side nodes when it has them.
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/palette.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr double kClipGrowth = 1.01;   // the clip window about the plot window's centre
constexpr int kCheckCells = 4096;

bool live(const CoreMesh& mesh, int c) { return c > 0 && (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// The two vertices of local side k (1 to 3) of a triangle: side k joins vertices k + 1
// and k + 2.
int side_vertex(const CoreMesh& mesh, int c, int k, int end) { return mesh.nodix(c, (k + end - 1) % 3 + 1); }

// Whether side k of plot cell c is drawn: a side on the domain boundary always; with
// NOLINES also one between regions (when painting by region) or materials; else one
// between computational cells. A negative link crosses a material interface.
bool side_drawn(const PlotMesh& mesh, int c, int k, bool no_lines, bool by_region) {
    int other = mesh.nabor(c, k);
    if (other < 0) other = -other;
    if (other == 0 || !live(mesh, other)) return true;
    if (no_lines)
        return (by_region && mesh.cellreg[other] != mesh.cellreg[c]) || mesh.cellmat[other] != mesh.cellmat[c];
    return mesh.REFCELL[other] != mesh.REFCELL[c];
}

}  // namespace

void MeshPlot::do_grid_xy(bool draw, Evaluator& first, Evaluator& second) {
    thread_index = first.thread_index;   // drawn on the thread of its evaluator
    TRACE_OWNED("Plot::do_plot(MeshPlot)", thread_index);
    if (!setup_mesh_plot(draw, first, second)) return;
    PlotBase& base = *plot_base;
    curves.Resize(2, 2);
    base.build_contour_data(curves[1], range2, function_forms[1], first, false, false);
    base.build_contour_data(curves[2], range3, function_forms[2], first, false, false);
    if (!print_only) {
        window[0] = base.zoombox.x0, window[1] = base.zoombox.y0, window[2] = base.zoombox.x1,
        window[3] = base.zoombox.y1;
        mesh_plot(window, curves, range2, range3);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    run->check_interrupt();
}

void Plot::mesh_plot(double plot_window[4], const DVector2& data, const PlotRange& x_range,
                     const PlotRange& y_range) {
    TRACE_OWNED("Plot::mesh_plot", thread_index);
    FDrawing& d = *drawing;
    PlotBase& base = *plot_base;
    const PlotMesh& mesh = *base.pmesh;
    const DVector& x = data[1];
    const DVector& y = data[2];
    if (!(base.zoomed || base.framed)) {
        plot_window[0] = x_range.data_min, plot_window[1] = y_range.data_min;
        plot_window[2] = x_range.data_max, plot_window[3] = y_range.data_max;
    }
    const DRect2 frame{plot_window[0], plot_window[1], plot_window[2], plot_window[3]};
    base.keepbox = frame;

    d.select_list(2);
    DVector no_levels;
    d.draw_level_legend(no_levels, false, false, false, titles, 0, 0, 0);
    d.select_list(1);
    d.frame_axes(frame, log_axes & (log_axes::kX | log_axes::kY), !base.zoomed, base.axlabel.c_str(),
                 base.aylabel.c_str());
    DRect2 clip;
    scale_rect(clip, frame, kClipGrowth);
    d.clipwin_axes(clip);

    auto at = [&](int node) { return DPoint2{x[node], y[node]}; };
    if (painted) {
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live(mesh, c)) continue;
            const int colour = base.byregion ? PlotStyle::color_index(&page_style, mesh.cellreg[c], mesh.region_count)
                                             : PlotStyle::color_index(&page_style, mesh.cellmat[c], mesh.material_count);
            d.color(colour, colour);
            d.polyfill3(at(mesh.nodix(c, 1)), at(mesh.nodix(c, 2)), at(mesh.nodix(c, 3)));
        }
    }

    // Lines, and the corners of every computational cell gathered for its label.
    const Palette& palette = process_palette();
    d.pencolor(palette.black);
    const CompMesh* source = base.refmesh;
    const int source_cells = source ? source->ncells : 0;
    std::vector<int> corners(label_cells ? source_cells + 1 : 0, 0);
    std::vector<DPoint2> sums(corners.size());
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live(mesh, c)) continue;
        const int parent = mesh.REFCELL[c];
        if (label_cells && parent > 0 && parent <= source_cells) {
            corners[parent] += 3;
            for (int k = 1; k <= 3; ++k) {
                const DPoint3& p = mesh.REFPOS[mesh.nodix(c, k)];
                sums[parent].x += p.x;
                sums[parent].y += p.y;
            }
        }
        for (int k = 1; k <= 3; ++k)
            if (side_drawn(mesh, c, k, no_lines, base.byregion))
                d.line(at(side_vertex(mesh, c, k, 1)), at(side_vertex(mesh, c, k, 2)));
        if (c % kCheckCells == 0) run->checkpoint();
    }

    d.txcolor(palette.black, 0);
    d.txcenter(0.5, 0.5);
    if (label_nodes && source && source->dim == 2)
        for (int i = 1; i <= source->nnodes; ++i) {
            const DPoint3& p = source->pos[i];
            d.print(DPoint2{p.x, p.y}, format_text("%d", i).c_str());
        }
    if (label_cells)
        for (int i = 1; i <= source_cells; ++i) {
            if (!live(*source, i) || corners[i] == 0) continue;
            d.print(DPoint2{sums[i].x / corners[i], sums[i].y / corners[i]}, format_text("%d", i).c_str());
        }
    d.unclip();
}
