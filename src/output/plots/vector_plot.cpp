// VECTOR plots: a two-component expression over a 2D plot domain drawn as arrows (or
// tipless strokes) at the arrow positions of the plot base, coloured by magnitude
// class, with the domain boundary and the magnitude legend.
#include <algorithm>
#include <cmath>

#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"

namespace {

constexpr double kNoMinimum = 1e300;
constexpr double kNoMaximum = -1e300;
constexpr double kLeastSpan = 0.01;     // the magnitude classes span at least 1% of the largest
constexpr double kOneLevelStep = 1e-5;  // the class step of a single level, of that level
constexpr double kHead = 0.333;         // arrow head, of the shaft
constexpr int kCheckArrows = 4096;

// The vector at a point of a straight plot cell: the linear interpolant of the nodal
// vectors.
DPoint2 vector_at(const PlotMesh& mesh, int cell, const DPoint3& p, const DPoint2Vector& vectors) {
    double weights[3];
    mesh.cell_min_barycentric(cell, p, weights);
    DPoint2 v;
    for (int k = 0; k < 3; ++k) {
        const DPoint2& at = vectors[mesh.nodix(cell, k + 1)];
        v.x += weights[k] * at.x;
        v.y += weights[k] * at.y;
    }
    return v;
}

}  // namespace

void VectorPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(VectorPlot)", thread_index);
    plot_setup(draw, first, second);
    PlotBase& base = *plot_base;
    base.plotlink = this;
    CompMesh& mesh = *run->comp_mesh;
    if (!base.validate_plotmesh(mesh, first)) {
        if (!print_only) empty_plot(*drawing);
        run->check_interrupt();
        return;
    }
    const DRect2 frame = alt_frame ? base.fitbox : DRect2{base.zoombox.x0, base.zoombox.y0, base.zoombox.x1,
                                                          base.zoombox.y1};
    window[0] = frame.x0, window[1] = frame.y0, window[2] = frame.x1, window[3] = frame.y1;
    base.build_vector_data(mesh, arrows, range2, function_forms[1], first);
    if (!print_only) {
        // CONTOURS = 0 still gives one magnitude class.
        vector_plot(window, range2, arrows, levels, std::max<int>(contour_count, 1));
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    if (print) print_vector_table(window, arrows, first);
    run->check_interrupt();
}

void Plot::vector_plot(const double plot_window[4], const PlotRange& r, const DPoint2Vector& vectors,
                       DVector& level_values, int classes) {
    TRACE_OWNED("Plot::vector_plot", thread_index);
    FDrawing& d = *drawing;
    const PlotBase& base = *plot_base;
    const PlotMesh& mesh = *base.pmesh;
    const DRect2 frame{plot_window[0], plot_window[1], plot_window[2], plot_window[3]};

    // The vector at every arrow position, with the range of the magnitudes.
    const int count = base.vectorpoints.length();
    work_points.resize(count);
    double minimum = kNoMinimum, maximum = kNoMaximum;
    for (int i = 1; i <= count; ++i) {
        work_points[i] = vector_at(mesh, base.vectorcells[i], base.vectorpoints[i], vectors);
        const double m = std::hypot(work_points[i].x, work_points[i].y);
        minimum = std::min(minimum, m);
        maximum = std::max(maximum, m);
    }
    if (fixed_range) {
        minimum = r.low;
        maximum = r.high;
    } else if (count == 0) {
        minimum = maximum = 0;   // no position in the domain: drawn as a zero field
    }
    const double floor = std::min(minimum, maximum - std::max(kLeastSpan * maximum, maximum - minimum));
    const int n = Drawing::nice_levels(classes, level_values, true, false, floor, maximum);
    const double step = n >= 2 ? level_values[2] - level_values[1] : kOneLevelStep * level_values[1];

    d.select_list(1);
    d.frame_axes(frame, log_axes & (log_axes::kX | log_axes::kY), !base.zoomed, base.axlabel.c_str(),
                 base.aylabel.c_str());
    d.clipwin(d.frame);
    const double width = d.frame_size.x, height = d.frame_size.y;
    const double fx = std::min(1.0, height / width);
    const double fy = std::min(1.0, width / height);
    const double s = (norm ? 1 : 2) * std::min(base.vxspace, base.vyspace);
    for (int i = 1; i <= count; ++i) {
        const DPoint3& at = base.vectorpoints[i];
        const DPoint2 p{at.x, at.y};
        const DPoint2& v = work_points[i];
        const double m = std::hypot(v.x, v.y);
        if (!frame.contains(p) || !(m > 0) || m < floor || (fixed_range && m > maximum)) continue;
        const int k = std::clamp(static_cast<int>((m - floor) / step) + 1, 1, n);
        d.pencolor(PlotStyle::color_index(&page_style, k, n));
        // On unequal scales a drawn length would follow the axes: corrected to the magnitude.
        const double c = base.zoomed ? m / std::hypot(v.x * fx, v.y * fy) : 1;
        const double q = norm ? m : maximum;
        const DPoint2 shaft{v.x * c * s / q, v.y * c * s / q};
        if (no_tips)
            d.line_xy(p.x - shaft.x / 2, p.y - shaft.y / 2, p.x + shaft.x / 2, p.y + shaft.y / 2);
        else
            d.arrow_at(p, shaft, kHead);
        if (i % kCheckArrows == 0) run->checkpoint();
    }
    plot_base->show_boundary(d);
    d.unclip();
    d.select_list(2);
    d.draw_level_legend(level_values, true, false, true, titles, floor, maximum, 0);
}
