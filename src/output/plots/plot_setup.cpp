// The shared steps of every kind's do_plot: binding the plot to the current solution,
// the header and footer lines around every plot, the value-range and log-axis rules, the
// AT-point positions and the pages drawn in place of a plot that cannot be drawn.
#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"

namespace {

// These stand in for a bound the descriptor did not give. The ranger method merges bounds with the
// data by min and max, so kNoLower must not lie below any data and kNoUpper must not lie above it.
// The two must also differ, or plot_setup would report a zero range.
constexpr double kNoLower = PlotRange::kNoLower;
constexpr double kNoUpper = PlotRange::kNoUpper;

// The run's lists count from 1, and the fit numbers are narrowed to the 16 bits that validate_fits
// takes.
NVector as_fit_numbers(const LVector& list) {
    NVector numbers;
    for (int i = 1; i <= list.length(); ++i) numbers.push(static_cast<uint16_t>(list[i]));
    return numbers;
}

// The label digit of entry i: 1 to 9, then letters.
char label_digit(int i) { return i <= 9 ? static_cast<char>('0' + i) : static_cast<char>('a' + i - 10); }

std::string number_text(int digits, bool trim, bool layout, double value) {
    BString text;
    format_number(text, digits, trim, layout, value);
    return text.c_str();
}

// The pointer belongs to the definition record's title, so it is good only while that record
// lives. A run without a parse link gives an empty title.
const char* descriptor_title(const PDEData& run) {
    const DefinitionRecord* definitions = run.parse_link ? run.parse_link->definitions() : nullptr;
    return definitions ? definitions->title.c_str() : "";
}

// " Lambda=" and a mode's eigenvalue, the complex pair when its imaginary part is not
// negligible beside the real part.
std::string lambda_text(const PDEData& run, int mode) {
    // A mode beyond the end of either eigenvalue list reads as 0 instead of indexing past it.
    const double re = mode <= run.eigvalr.length() ? run.eigvalr[mode] : 0;
    const double im = mode <= run.eigvali.length() ? run.eigvali[mode] : 0;
    // The test is relative: with re = 2 an imaginary part of 1e-9 is under the limit of 2e-9 and
    // is dropped, while 1e-8 prints the pair. With re = 0, any nonzero imaginary part prints the
    // pair.
    if (std::fabs(im) > 1e-9 * std::fabs(re))
        return " Lambda=(" + number_text(6, false, false, re) + "," + number_text(6, false, false, im) + ")  ";
    return " Lambda=" + number_text(6, false, false, re) + "  ";
}

int problem_dimension(const PDEData& run) { return run.parse_link ? run.parse_link->record().dimension : 2; }

bool axisymmetric(const PDEData& run) { return run.parse_link && run.parse_link->record().axis != 0; }

}  // namespace

// Runs before the plot is drawn or labelled: it creates the drawing and the page style that
// plot_labels uses without checking them.
void Plot::plot_setup(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::plot_setup", thread_index);
    run->current_mode = mode;
    if (draw) {
        // Only a real drawing advances the count, which also numbers the output files and the plot
        // record.
        ++draw_count;
        if (pane != 0) job_window::set_pane_sequence(*run, pane, draw_count);
    }
    if (kind != plot_kind::history && fit_list.length() > 0)
        Fit::validate_fits(*run, as_fit_numbers(fit_list), first, false);
    on_surface = false;
    if (!plot_base) exec_error("No Pbase!");
    PlotBase& base = *plot_base;
    // A box of zero width means no zoom was given, so the whole mesh is shown. The box is kept in
    // the base, so a later call finds a width and leaves it alone.
    if (base.zoombox.x1 - base.zoombox.x0 == 0 && run->comp_mesh) base.zoombox = run->comp_mesh->bbox;
    on_surface = base.onsurface > 0;
    if (base.zoomfit || base.plotregions.length() > 0)
        alt_frame = true;
    else
        alt_frame = run->moving ? !base.framed : false;
    range.low = range_lo ? first.eval_root(range_lo) : kNoLower;
    range.high = range_hi ? first.eval_root(range_hi) : kNoUpper;
    // Equal bounds, such as 5 and 5, would leave no interval to scale by. A missing bound holds
    // its sentinel here and passes.
    if (range.high == range.low) tree_parse_error(range_hi, "Zero Range Specified!");
    range2 = range;
    (void)second;
    if (!drawing) drawing = make_stage<FDrawing>();
    // Pane 0 means the plot has no pane. The last argument is a range test, so the kinds from
    // gl_grid to gl_surface must stay contiguous.
    if (pane != 0) job_window::connect_pane(*run, pane, *drawing, pen_width, kind >= plot_kind::gl_grid && kind <= plot_kind::gl_surface);
    page_style = style.plot_style();
    // The drawing keeps a pointer, so the style is copied to a member that outlives this call. A
    // local copy would leave the pointer dangling.
    drawing->style = &page_style;
    // List 1 takes the plot's body; plot_labels puts the header in list 3 and the footer in list
    // 4.
    drawing->select_list(1);
    if (pen_width != 0) drawing->penwidth(pen_width);
}

// Fills the header and footer lists and leaves list 4 selected, so a caller that goes on drawing
// the body must select its list again.
void Plot::plot_labels(bool with_reports, Evaluator& e) {
    TRACE_OWNED("Plot::plot_labels", thread_index);
    FDrawing& d = *drawing;
    const PDEData& r = *run;
    const int colour = page_style.text_colour;

    d.select_list(3);
    d.set_window_xy(false, 0, 0, 1, 2);
    d.unclip();
    d.txfont(static_cast<int>(page_style.width1), 0, 0);
    d.txcolor(colour, 0);
    d.txcenter(0, 0);
    d.print_xy(descriptor_title(r), 0, 0.3);
    d.txcenter(1, 0);
    d.print_xy(r.run_date.c_str(), 1, 1);
    d.print_xy(global_data().version_line.c_str(), 1, 0);

    d.select_list(4);
    // The window is three units high, one per text line: status at 2, reports at 1, integrals at
    // 0.
    d.set_window_xy(false, 0, 0, 1, 3);
    d.unclip();
    d.txfont(static_cast<int>(page_style.width2), 0, 0);
    d.txcolor(colour, 0);
    d.txcenter(0, 0);
    BString status;
    DoPlot::status_line(r, status);
    std::string line = status.c_str();
    if (mode != 0) line += format_text(" Mode %d", mode) + lambda_text(r, mode);
    if (r.stage_count > 0) line += format_text(" Stage %d  ", r.stage);
    d.print_xy(line.c_str(), 0, 2);

    bool reports_shown = false;
    if (with_reports && report_labels.length() > 0) {
        line = "   ";
        BString value;
        for (int i = 1; i <= report_labels.length(); ++i) {
            line += report_labels[i].c_str();
            // A label without values prints alone. A label Peak with values 3 and 4 gives "Peak=
            // 3, 4".
            const int values = i <= report_values.count() ? report_values[i].count() : 0;
            for (int j = 1; j <= values; ++j) {
                line += j == 1 ? "= " : ", ";
                r.format_value(value, report_values[i][j], e);
                line += value.c_str();
            }
            line += "  ";
        }
        d.print_xy(line.c_str(), 0, 1);
        reports_shown = true;
    }
    if (!integrate) return;
    line = "   ";
    const int count = integrals.length();
    for (int i = 1; i <= count; ++i) {
        // In axisymmetric runs the prefix tells an integral over the swept body from one over the
        // flat section; kinds other than elevation, contour and surface get none.
        if (axisymmetric(r)) {
            if (kind == plot_kind::elevation) line += body_integral ? "Surf_" : "Line_";
            if (kind == plot_kind::contour || kind == plot_kind::surface) line += body_integral ? "Vol_" : "Area_";
        } else if (plot_base && plot_base->onsurface) {
            line += kind == plot_kind::elevation ? "Line_" : "Surf_";
        }
        // A single integral has no index. With several, the tenth is labelled "Integral(a)".
        line += count == 1 ? std::string("Integral= ") : format_text("Integral(%c)= ", label_digit(i));
        line += number_text(8, false, false, integrals[i]);
        line += "  ";
    }
    // Without a report line the integrals move up to take its place.
    d.print_xy(line.c_str(), 0, reports_shown ? 0 : 1);
}

// Widens r to cover both the requested bounds and the data, and returns the number of levels to
// use. A fixed range leaves both as they came.
int Plot::ranger(PlotRange& r, int levels) const {
    TRACE_OWNED("Plot::ranger", thread_index);
    if (fixed_range) return levels;
    double lower = std::min(r.low, r.data_min);
    // Requested bounds extend the range but do not clip it: bounds 0 to 10 with data from 3 to 12
    // give 0 to 12.
    double upper = std::max(r.data_max, r.high);
    const double m = std::max(std::fabs(lower), std::fabs(upper));
    // Nearly constant data is opened to a span of 1e-4 of its magnitude, so rounding noise does
    // not fill the plot. For 1000 to 1000.05 the range becomes about 999.975 to 1000.075, and 10
    // levels become 4 + 2 = 6. All-zero data skips this, which also avoids dividing by 0.
    if (1e-4 * m > upper - lower) {
        const double centre = (upper + lower) / 2;
        const double half = 5e-5 * m;
        // The level count needs the old span, so it is taken before the limits are replaced.
        levels = static_cast<int>(levels * ((upper - lower) * 10000 / m)) + 2;
        lower = centre - half;
        upper = centre + half;
    }
    const bool log_value = plot_kind::value_axis_is_y(kind) ? (log_axes & log_axes::kY) : (log_axes & log_axes::kZ);
    // A log axis shows at most log_limit decades below the top: with upper 1000 and a limit of 5,
    // lower is at least 0.01.
    if (log_value) lower = std::max(lower, upper / std::pow(10.0, log_limit));
    r.low = lower;
    r.high = upper;
    return levels;
}

// Tests the first axes entries in the order X, Y, value, and clears the log bit of each whose
// minimum has no logarithm.
void Plot::check_logs(int axes, double x_min, double y_min, double value_min) {
    TRACE_OWNED("Plot::check_logs", thread_index);
    struct Axis {
        uint8_t bit;
        double minimum;
        char name;
    };
    const Axis checked[] = {{log_axes::kX, x_min, 'X'}, {log_axes::kY, y_min, 'Y'}, {log_axes::kZ, value_min, 'Z'}};
    for (int a = 0; a < std::min(axes, 3); ++a) {
        const Axis& axis = checked[a];
        // Zero reverts as well as negative values, and so does a NaN, because it fails the
        // comparison.
        if (!(log_axes & axis.bit) || axis.minimum > 0) continue;
        log_axes = static_cast<uint8_t>(log_axes & ~axis.bit);
        // The dialog waits for an answer, so batch and silent runs get only the log line.
        if (!global_data().batch_program && !global_data().silent)
            Dialog::askok(nullptr, format_text("Negative %c reverts to Linear scale", axis.name).c_str());
        if (run->job_thread)
            run->job_thread->log_line(format_text("Negative %c (%g) reverts to Linear scale\n", axis.name,
                                                  axis.minimum).c_str());
    }
}

// Points are appended, so they line up with at_exprs only when at_points is empty at the call.
void Plot::get_atpoints(Evaluator& e) {
    TRACE_OWNED("Plot::get_atpoints", thread_index);
    const int dimension = problem_dimension(*run);
    for (int i = 1; i <= at_exprs.count(); ++i) {
        const int node = i <= at_nodes.length() ? at_nodes[i] : 0;
        // A point tied to a mesh node takes the node's present position, and its expression is not
        // evaluated.
        if (node != 0 && run->comp_mesh) {
            at_points.push(run->comp_mesh->pos[node]);
            continue;
        }
        DPoint3 point;
        e.eval_point(point, at_exprs[i], dimension);
        at_points.push(point);
    }
}

namespace {

// Draws into whichever list is selected; empty_plot selects list 1 first.
void substitute_page(FDrawing& d, const char* text) {
    d.set_window_xy(false, 0, 0, 1, 1);
    d.txcenter(0.5, 0.5);
    d.txfont(20, 0, 0);
    if (d.style) d.txcolor(d.style->fixed_colour2, 0);
    d.print_xy(text, 0.5, 0.5);
    d.swap_redraw();
}

}  // namespace

// Returns true when there is a mesh to draw. On false the substitute page is already drawn, unless
// the plot is print-only, and the caller should stop. The run must have a computation mesh, since
// it is dereferenced unchecked.
bool Plot::setup_mesh_plot(bool draw, Evaluator& first, Evaluator& second) {
    plot_setup(draw, first, second);
    PlotBase& base = *plot_base;
    base.plotlink = this;
    if (base.validate_plotmesh(*run->comp_mesh, first)) return true;
    if (!print_only) empty_plot(*drawing);
    run->check_interrupt();
    return false;
}

void Plot::empty_plot(FDrawing& d) {
    TRACE_OWNED("Plot::empty_plot", thread_index);
    d.select_list(1);
    substitute_page(d, "EMPTY PLOT DOMAIN");
}

void Plot::plot_crash(FDrawing& d) {
    TRACE_OWNED("Plot::plot_crash", thread_index);
    substitute_page(d, "ARITHMETIC ERROR");
}

// Scales about the centre: 0 to 10 by 1.2 becomes -1 to 11. The output is written last, so it may
// be the same object as the input.
void scale_rect(DRect2& out, const DRect2& in, double factor) {
    const double cx = (in.x0 + in.x1) / 2;
    const double cy = (in.y0 + in.y1) / 2;
    const double hx = (in.x1 - in.x0) / 2 * factor;
    const double hy = (in.y1 - in.y0) / 2 * factor;
    out = DRect2{cx - hx, cy - hy, cx + hx, cy + hy};
}
