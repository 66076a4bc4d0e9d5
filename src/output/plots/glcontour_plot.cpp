// GLCONTOUR plots: the boundary surface of a 3D mesh (or of the selected regions and
// layers, displaced through ON GRID (x, y, z) when given) coloured by one expression,
// recorded for an OpenGL pane: the box, coloured vertices with their triangles, the cell
// outlines, and the level legend in the label list.
#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/face_list.h"
#include "drawing/fdrawing.h"
#include "drawing/plot_style.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/gl_face_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr double kNoValueLow = 3.4028235e38;   // the value range starts empty
constexpr double kRangeWidening = 0.005;       // of the range, on each side
constexpr double kZeroSpanShare = 0.1;         // a constant's span: a tenth of it
constexpr int kCheckVertices = 4096;

const Tree* region_form(const TreeVector& forms, int region) {
    if (forms.count() == 0) return nullptr;
    return forms[std::clamp(region, 1, forms.count())];
}

void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The vertex values' range widened by half a percent on each side, and its span; a
// constant's span is a tenth of it, and the constant 0 has span 0.
struct ValueRange {
    double low = kNoValueLow, high = -kNoValueLow, span = 0;

    explicit ValueRange(const DVector& values) {
        for (int i = 1; i <= values.length(); ++i) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        if (values.length() == 0) low = high = 0;
        const double widen = kRangeWidening * (high - low);
        low -= widen;
        high += widen;
        span = high - low;
        if (span == 0) span = kZeroSpanShare * high;
    }
};

}  // namespace

void GLContourPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(GLContourPlot)", thread_index);
    CompMesh& mesh = *run->comp_mesh;
    if (plot_base) {
        PlotBase& base = *plot_base;
        base.refmesh = &mesh;
        if (base.gonxtree && (!base.gonytree || !base.gonztree))
            tree_parse_error(base.gonxtree, "Must provide X, Y, and Z expressions for distorted grid!");
    }
    plot_setup(draw, first, second);
    std::vector<DoPlot::SurfaceFace> surface;
    DoPlot::surface_list(mesh, surface, plot_base->OnRegion, plot_base->OnLayer);
    if (!print_only) {
        // CONTOURS = 0 still asks for automatic levels: at least one.
        if (level_list.length() > 0)
            glcontour_plot(surface, first, level_list, 0);
        else
            glcontour_plot(surface, first, levels, std::max<int>(contour_count, 1));
        plot_labels(true, first);
        // The OpenGL pane turns the scene itself.
        if (pane != 0) job_window::set_pane_rotatable(*run, pane, false);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    run->check_interrupt();
}

void Plot::glcontour_plot(const std::vector<DoPlot::SurfaceFace>& surface, Evaluator& e, DVector& level_values,
                          int count) {
    TRACE_OWNED("Plot::glcontour_plot", thread_index);
    FDrawing& d = *drawing;
    d.style = &page_style;
    CompMesh& mesh = *run->comp_mesh;
    PlotBase& base = *plot_base;
    const Domain* domain = mesh.domain;
    const int region_count = domain ? domain->regions.count() : 0;

    FaceList faces;
    DoPlot::ScenePlaces places;
    const bool displaced = base.gonxtree != nullptr;
    DoPlot::map_plot_surface2(mesh, d, faces, surface, displaced ? base.gonxtree : nullptr, base.gonytree,
                              base.gonztree, true, region_count, e, places);

    // The value of each vertex in its face's cell, the cell loaded once per face.
    DVector values;
    int loaded = 0;
    const TreeVector& forms = function_forms[1];
    GlFaceMesh gl;
    gl.build(faces, places, !no_lines, [&](int face, const DPoint3& at, bool) {
        const int c = places.cells[face];
        if (c != loaded) {
            load_cell(e, mesh, c);
            loaded = c;
        }
        e.element.locator.localize(at);
        values.push(e.eval_root(region_form(forms, mesh.cellreg[c])));
        if (values.length() % kCheckVertices == 0) run->checkpoint();
        return 0.0f;
    });

    ValueRange value_range(values);
    double low = value_range.low, high = value_range.high, span = value_range.span;
    if (count <= 0) {
        fixed_range = true;
        low = level_values[1];
        high = level_values[level_values.length()];
        span = high - low;
    } else {
        level_values.resize(0);
        Drawing::nice_levels(count, level_values, true, false, low, high);
    }
    range.data_min = value_range.low;
    range.data_max = value_range.high;

    // Level class 1 to L over the range; with no span every vertex takes the first.
    const int level_count = level_values.length();
    for (int i = 1; i <= gl.vertices.length(); ++i) {
        const int level_class = span == 0 ? 1 : static_cast<int>(level_count * (values[i] - low) / span + 1);
        gl.vertices[i].w = static_cast<float>(PlotStyle::color_index(&page_style, level_class, level_count));
    }

    d.select_list(2);
    d.draw_level_legend(level_values, false, false, false, titles, low, high, 0);
    // An empty surface has no box: the pane shows nothing rather than a box of the
    // starting extremes.
    if (gl.has_box) d.gl_box(gl.box);
    d.gl_triangles(gl.vertices, gl.cells);
    d.gl_lines(gl.lines);
}
