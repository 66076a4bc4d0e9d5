// CONTOUR plots: contour lines or painted bands of one expression over a 2D plot
// domain, a second expression overlaid as contour lines with its own legend, field
// lines from AT points, the traced lines or the grid print in the print file, and the
// integral of the plotted values in the labels.
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/metric.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kClipGrowth = 1.01;   // the clip window of the first expression, about its centre

DRect2 window_rect(const double window[4]) { return DRect2{window[0], window[1], window[2], window[3]}; }

}  // namespace

void ContourPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(ContourPlot)", thread_index);
    plot_setup(draw, first, second);
    const int n = function_forms.count();
    PlotBase& base = *plot_base;
    base.plotlink = this;
    if (!base.validate_plotmesh(*run->comp_mesh, first)) {
        if (!print_only) empty_plot(*drawing);
        run->check_interrupt();
        return;
    }
    if (function_data.length() != functions.count()) function_data.Resize(functions.count(), functions.count());
    if (integrals.length() != functions.count()) integrals.resize(functions.count(), functions.count());
    bool built = base.build_contour_data(function_data[1], range, function_forms[1], first, on_surface, false);
    if (built && n >= 2) built = base.build_contour_data(function_data[2], range2, function_forms[2], first, false, false);
    if (!built) {
        plot_crash(*drawing);
        return;
    }
    if (lines_over || lines_only) {
        at_points.resize(0);
        if (at_exprs.count() > 0) get_atpoints(first);
        if (base.onloop) {
            if (field_line_count == 0) field_line_count = static_cast<int16_t>(contour_count);
            get_loop_points(base.onloop, field_line_count, first);
        }
    }
    if (alt_frame) {
        window[0] = base.fitbox.x0, window[1] = base.fitbox.y0, window[2] = base.fitbox.x1, window[3] = base.fitbox.y1;
    } else {
        window[0] = base.zoombox.x0, window[1] = base.zoombox.y0, window[2] = base.zoombox.x1, window[3] = base.zoombox.y1;
    }
    if (integrate) {
        integrals[1] = integrate_2dplot(function_data[1], base.surfweight);
        if (n > 1) integrals[2] = integrate_2dplot(function_data[2], base.surfweight);
    }
    if (!print_only) {
        const bool explicit_levels = level_list.length() > 0;
        DVector& chosen = explicit_levels ? level_list : levels;
        const int count = explicit_levels ? 0 : contour_count;
        contour_plot(window, range, function_data[1], chosen, count, n - 1, first);
        if (n > 1) add_contour_plot(window, range2, function_data[2], chosen, count);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    if (print && !trace) print_2dplot(window, function_data, n, first);
    run->check_interrupt();
}

// The levels of a drawing: explicit (count <= 0) fix the range to their first and last
// value as written; else count automatic levels over the adjusted range.
int Plot::contour_levels(const double plot_window[4], PlotRange& r, DVector& level_values, int count, bool paint) {
    if (count <= 0) {
        r.low = level_values[1];
        r.high = level_values[level_values.length()];
        fixed_range = true;
        return level_values.length();
    }
    level_values.resize(0);
    count = ranger(r, count);
    check_logs(3, plot_window[0], plot_window[1], r.low);
    if (log_axes & log_axes::kZ) return Drawing::nice_log_levels(count, level_values, paint, r.low, r.high);
    return Drawing::nice_levels(count, level_values, paint, fixed_range, r.low, r.high);
}

void Plot::contour_plot(const double plot_window[4], PlotRange& r, const DVector& values, DVector& level_values,
                        int count, int overlays, Evaluator& e) {
    TRACE_OWNED("Plot::contour_plot", thread_index);
    const uint8_t saved_logs = log_axes;   // a log axis turned off here is off for this drawing only
    work_points.resize(0);
    FDrawing& d = *drawing;
    if (run->job_thread) d.label_random = &run->job_thread->random;
    FILE* trace_file = nullptr;
    if (trace) {
        trace_file = get_print_file(draw_count);
        print_header(trace_file, 0);
    }
    contour_levels(plot_window, r, level_values, count, painted);
    d.select_list(2);
    check_logs(3, plot_window[0], plot_window[1], r.low);
    const bool log_values = (log_axes & log_axes::kZ) != 0;
    if (!lines_only)
        d.draw_level_legend(level_values, show_minmax, log_values, painted, titles, r.data_min, r.data_max,
                            painted ? 0 : overlays);
    d.select_list(1);
    PlotBase& base = *plot_base;
    const DRect2 frame = window_rect(plot_window);
    d.frame_axes(frame, log_axes & (log_axes::kX | log_axes::kY), !(base.zoomed || matrix_form), base.axlabel.c_str(),
                 base.aylabel.c_str());
    DRect2 clip;
    scale_rect(clip, frame, kClipGrowth);
    d.clipwin_axes(clip);
    const int tag_mode = no_tags ? -1 : overlays > 0 ? 1 : 0;
    if (!lines_only) {
        if (painted)
            base.paint_contours(d, values, level_values, fixed_range);
        else
            base.show_contours(d, values, level_values, work_points, tag_mode, trace_file);
        if (show_minmax) {
            d.txcolor(page_style.text_colour, 0);
            d.txcenter(0.5, 0.5);
            d.print_mapped(r.min_at, "o", d.log_flags);
            d.print_mapped(r.max_at, "x", d.log_flags);
        }
    }
    if (lines_over || lines_only) base.show_field(d, values, at_points, work_points, tag_mode, trace_file, e);
    d.unclip();
    log_axes = saved_logs;
    if (trace_file) std::fclose(trace_file);
}

void Plot::add_contour_plot(const double plot_window[4], PlotRange& r, const DVector& values, DVector& level_values,
                            int count) {
    TRACE_OWNED("Plot::add_contour_plot", thread_index);
    FDrawing& d = *drawing;
    if (count > 0) contour_levels(plot_window, r, level_values, count, false);
    d.select_list(2);
    d.draw_level_legend(level_values, show_minmax, (log_axes & log_axes::kZ) != 0, false, titles, r.data_min,
                        r.data_max, 2);
    d.select_list(1);
    d.set_window(d.margin_window, true);
    d.clipwin_axes(window_rect(plot_window));
    plot_base->show_contours(d, values, level_values, work_points, no_tags ? -1 : 2, nullptr);
    d.unclip();
}

double Plot::integrate_2dplot(const DVector& values, const DVector& surface_weights) {
    TRACE_OWNED("Plot::integrate_2dplot", thread_index);
    const PlotMesh& mesh = *plot_base->pmesh;
    const int system = run->metric ? run->metric->system : Metric::NoSystem;
    const bool revolution = system == Metric::XCylinder || system == Metric::YCylinder;
    if (revolution && body_integral) {
        DVector weights(values.length());
        for (int i = 1; i <= values.length(); ++i) {
            const DPoint3& p = mesh.pos[i];
            weights[i] = kTwoPi * (system == Metric::XCylinder ? p.y : p.x);
        }
        return mesh.integrate_nodal(values, weights);
    }
    if (plot_base->onsurface > 0) return mesh.integrate_nodal(values, surface_weights);
    return mesh.integrate_nodal(values, DVector());
}

void Plot::get_loop_points(int loop, int count, Evaluator& e) {
    TRACE_OWNED("Plot::get_loop_points", thread_index);
    (void)loop;
    (void)count;
    (void)e;
    fatal_error("Field lines seeded along a boundary path are not available in this build.");
}
