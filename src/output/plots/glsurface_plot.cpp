// GLSURFACE plots: one expression over a 2D plot domain recorded for an OpenGL pane as
// the surface z = value / h, h scaling the values to the larger plane extent of the
// plot: coloured vertices, one per plot-mesh node of a live cell, the cells' triangles of
// vertex numbers and the bounding box, with the level legend in the label list.
#include <algorithm>
#include <vector>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"

namespace {

constexpr int kCheckCells = 4096;

// The vertices and triangles of the live cells: each node gets one vertex, numbered
// from 1 in the order the cells first reach it.
struct GlSurface {
    SPoint4Vector vertices;
    LPoint3Vector cells;
};

}  // namespace

void GLSurfacePlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(GLSurfacePlot)", thread_index);
    if (!setup_value_surface(draw, first, second)) return;
    if (!print_only) {
        // CONTOURS = 0 still asks for automatic levels: at least one.
        if (level_list.length() > 0)
            glsurface_plot(level_list, 0);
        else
            glsurface_plot(levels, std::max<int>(contour_count, 1));
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    if (print) print_2dplot(window, function_data, 1, first);
    run->check_interrupt();
}

void Plot::glsurface_plot(const DVector& level_source, int count) {
    TRACE_OWNED("Plot::glsurface_plot", thread_index);
    FDrawing& d = *drawing;
    d.style = &page_style;
    const bool explicit_levels = count <= 0;
    count = ranger(range, count);
    const double plane_extent = std::max(window[3] - window[1], window[2] - window[0]);
    const double h = (range.high - range.low) / plane_extent;
    box3d.box = DRect3{window[0], window[1], range.low / h, window[2], window[3], range.high / h};
    box3d.update();
    surface_legend(level_source, explicit_levels, count);
    d.select_list(1);
    DRect3 box = box3d.box;
    d.gl_box(box);
    if (show_mesh) {
        d.gl_line_list(SPoint3Vector());
        return;
    }
    // The colour class of a value: 1 to L over the range, L + 1 at its upper bound.
    const DVector& values = function_data[1];
    const int level_count = levels.length();
    const double low = range.low, span = range.high - range.low;
    const PlotMesh& mesh = *plot_base->pmesh;
    std::vector<int> vertex_of(mesh.nnodes + 1, 0);
    GlSurface surface;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        const int nodes[3] = {mesh.nodix(c, 1), mesh.nodix(c, 2), mesh.nodix(c, 3)};
        if (nodes[0] <= 0 || nodes[1] <= 0 || nodes[2] <= 0) continue;
        int corner[3];
        for (int k = 0; k < 3; ++k) {
            const int node = nodes[k];
            if (vertex_of[node] == 0) {
                const double v = values[node];
                const int level_class = static_cast<int>(level_count * (v - low) / span + 1);
                const DPoint3& at = mesh.pos[node];
                surface.vertices.push(SPoint4{static_cast<float>(at.x), static_cast<float>(at.y),
                                              static_cast<float>(v / h),
                                              static_cast<float>(PlotStyle::color_index(&page_style, level_class,
                                                                                        level_count))});
                vertex_of[node] = surface.vertices.length();
            }
            corner[k] = vertex_of[node];
        }
        surface.cells.push(LPoint3{corner[0], corner[1], corner[2]});
        if (c % kCheckCells == 0) run->checkpoint();
    }
    d.gl_triangles(surface.vertices, surface.cells);
}
