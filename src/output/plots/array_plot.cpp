// Families of curves against a common abscissa (line_plot, add_line_plot), and the
// ELEVATION of ARRAY values drawn with them: each array a curve against its VERSUS
// array or its index, with the print file and the integrals of the arrays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "baselib/containers/dvector_nested.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/fdrawing.h"
#include "language/expressions/tree.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_lines.h"
#include "run/pde_data.h"
#include "solve/formulation/array_values.h"
#include "solve/formulation/evaluator.h"

namespace {

// Both kinds leave a usable array in the output vector, so is_array accepts either.
constexpr int kArrayKind = 4;         // eval_array: an array value
constexpr int kMatrixProduct = 5;     // eval_array: a matrix times an array
constexpr double kFlatShare = 1e-4;   // margin of a flat range: this share of its value
constexpr double kMarginShare = 0.05;
constexpr int kPrintDigits = 12;
constexpr int kPerLine = 5;

bool is_array(int kind) { return kind == kArrayKind || kind == kMatrixProduct; }

// Numbers of 12 significant digits in fields of 15, five to a line.
void print_column(FILE* file, const DVector& values) {
    BString text;
    const int n = values.length();
    for (int i = 1; i <= n; ++i) {
        format_number(text, kPrintDigits, false, false, values[i]);
        std::fprintf(file, "%15s", text.c_str());
        // The line ends after every fifth number and after the last, so 7 values print as 5 and 2,
        // and 10 values get no extra blank line.
        if (i % kPerLine == 0 || i == n) std::fputc('\n', file);
    }
}

// The tag of curve i: the group character at its position, the curve's letter at its.
std::string curve_tag(const Plot& plot, char group, int group_position, int curve_position, int i) {
    // Positions count from 1, and 0 leaves that character out. Group '2' at position 1 with curve
    // position 0 gives "2"; if both positions are equal, the curve letter overwrites the group
    // character.
    if (plot.no_tags) return "";
    std::string tag(static_cast<size_t>(std::max(group_position, curve_position)), ' ');
    if (group_position > 0) tag[static_cast<size_t>(group_position - 1)] = group;
    if (curve_position > 0) tag[static_cast<size_t>(curve_position - 1)] = label_letter(i);
    return tag;
}

// The colour offset lets separate calls share one run of colours: with offset 2, the first curve
// here takes colour 3 of the given total.
void draw_curves(Plot& plot, const DVector& x, const DVector2& curves, char group, int group_position,
                 int curve_position, int colour_offset, int colours) {
    FDrawing& d = *plot.drawing;
    for (int i = 1; i <= curves.length(); ++i) {
        const int colour = PlotStyle::color_index(&plot.page_style, colour_offset + i, colours);
        d.pencolor(colour);
        d.txcolor(colour, 1);
        const std::string tag = curve_tag(plot, group, group_position, curve_position, i);
        d.curve_xy(x, curves[i], plot.work_points, tag.c_str());
    }
}

// The abscissa of the arrays: the VERSUS array, when there is one.
bool versus_abscissa(Plot& plot, DVector& abscissa, Evaluator& e) {
    // Without a VERSUS tree the abscissa is left untouched and false tells array_plot to number
    // the values instead.
    const Tree* versus = plot.plot_base ? plot.plot_base->xtree : nullptr;
    if (!versus) return false;
    if (!is_array(arrays::eval_array(e, abscissa, versus))) tree_parse_error(versus, "Illegal Plot Base.");
    return true;
}

// Writes the heading at h - 2 and label k at h - 3 - k, so the first label sits two lines below
// the heading. It draws into whichever list the caller has selected.
void array_key(Plot& plot) {
    FDrawing& d = *plot.drawing;
    const double h = plot.page_style.size1;
    d.set_window_xy(false, 0, 0, 20, h);
    d.txcenter(0, 0);
    d.text_font(0);
    d.txcolor(plot.page_style.text_colour, 0);
    d.print_xy("ARRAY", 1, h - 2);
    const int labels = plot.function_labels.length();
    for (int k = 1; k <= labels; ++k) {
        const std::string line = format_text("%c: %s", label_digit(k), plot.function_labels[k].c_str());
        d.txcolor(PlotStyle::color_index(&plot.page_style, k, labels), 0);
        d.print_xy(line.c_str(), 1, h - 3 - k);
    }
}

}  // namespace

namespace plot_lines {

// Integrates y over x with a parabola through each three points, whose spacing may be unequal.
// Both arguments are read from index 1, so the caller passes y shifted by one. Fewer than two
// points give 0.
double simpsint(const DVector& x, const double* y) {
    const int n = x.length();
    double sum = 0;
    int i = 2;
    // The width is tested first so that an infinite y over a zero-width interval adds 0 and not a
    // NaN.
    auto trapezoid = [&](int j) { return x[j] == x[j - 1] ? 0.0 : (y[j - 1] + y[j]) / 2 * (x[j] - x[j - 1]); };
    for (; i + 1 <= n; i += 2) {
        // A repeated abscissa (a VERSUS history often has one) has no parabola: the
        // pair is summed as trapezoids, the interval of zero width adding nothing.
        if (x[i] == x[i - 1] || x[i + 1] == x[i]) {
            sum += trapezoid(i) + trapezoid(i + 1);
            continue;
        }
        // The parabola is y[i-1] + g*u + k*u*(u - d), with u measured from x[i-1] and d the first
        // interval, integrated from 0 to w. For x = 0, 1, 3 and y = 0, 1, 9: w = 3, g = 1, k = 1,
        // and the sum gains 27/3 = 9, the exact integral of x squared.
        const double w = x[i + 1] - x[i - 1];
        const double g = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        const double k = ((y[i + 1] - y[i - 1]) / w - g) / (x[i + 1] - x[i]);
        sum += k * w * w * w / 3 + (g - k * (x[i] - x[i - 1])) * w * w / 2 + y[i - 1] * w;
    }
    // An even number of points leaves one last interval without a partner; with 4 points the loop
    // takes 1 to 3 and this adds 3 to 4.
    if (i == n) sum += trapezoid(i);
    return sum;
}

// Sets the range, axes and clipping, then draws the first group of curves. It must run before
// add_line_plot, which draws into the window left here, and the caller removes the clipping.
void line_plot(Plot& plot, const DRect2& rect, const DVector& x, const DVector2& curves, const char* x_title,
               int group_position, int curve_position, int colours) {
    TRACE_OWNED("Plot::line_plot", plot.thread_index);
    FDrawing& d = *plot.drawing;
    // The second margin keeps a range of no width open: with both x limits at 1000, the 5% share
    // is 0 but the flat share gives 0.1, so the axis runs from 999.9 to 1000.1.
    const double hx = std::max(std::fabs((rect.x0 + rect.x1) / 2) * kFlatShare, kMarginShare * (rect.x1 - rect.x0));
    double hy = kMarginShare * (rect.y1 - rect.y0);
    const double flat = std::fabs((rect.y0 + rect.y1) / 2) * kFlatShare;
    // With plot.range_lo set, the wider flat margin is not applied and y keeps the 5% one.
    if (flat > hy && !plot.range_lo) hy = flat;
    const bool log_x = (plot.log_axes & log_axes::kX) != 0;
    const bool log_y = (plot.log_axes & log_axes::kY) != 0;
    // Logarithmic limits are scaled, not shifted, so a positive limit stays positive: for 1 to
    // 1000 a shift of 49.95 would put the lower end below zero, while scaling gives 0.95.
    const double x0 = log_x ? rect.x0 * 0.95 : rect.x0 - hx;
    const double x1 = log_x ? rect.x1 * 1.05 : rect.x1 + hx;
    const double y0 = log_y ? rect.y0 * 0.95 : rect.y0 - hy;
    const double y1 = log_y ? rect.y1 * 1.05 : rect.y1 + hy;
    d.set_range(plot.log_axes & (log_axes::kX | log_axes::kY), false, 0, x0, y0, x1, y1);
    d.draw_axes(x_title, plot.titles.length() > 0 ? plot.titles[1].c_str() : "");
    d.clipwin(d.frame);
    // Emptied here only; curves added later go on with the same work points.
    plot.work_points.resize(0);
    draw_curves(plot, x, curves, '1', group_position, curve_position, 0, colours);
}

void add_line_plot(Plot& plot, const DVector& x, const DVector2& curves, char group, int group_position,
                   int curve_position, int colour_offset, int colours) {
    TRACE_OWNED("Plot::add_line_plot", plot.thread_index);
    draw_curves(plot, x, curves, group, group_position, curve_position, colour_offset, colours);
}

// Evaluates and checks all the arrays before drawing, because the y range and the formatted rows
// need every one of them. The key goes to drawing list 2 and the curves to list 1.
void array_plot(Plot& plot, PlotRange& range, Evaluator& e) {
    TRACE_OWNED("Plot::array_plot", plot.thread_index);
    FDrawing& d = *plot.drawing;
    DVector abscissa;
    bool have_abscissa = versus_abscissa(plot, abscissa, e);
    d.select_list(2);
    d.text_font(0);
    std::unique_ptr<OutputFile> out = plot.print ? plot.get_print_file(1) : nullptr;
    FILE* file = out ? out->stream() : nullptr;
    // Column listings are written as the arrays are evaluated; with a user format the file gets
    // rows instead, after the loop.
    const bool listing = file && !plot.has_format;
    if (file) plot.print_header(file, 0);
    if (listing && have_abscissa) {
        std::fprintf(file, "\n %s  %d\n", plot.plot_base->axlabel.c_str(), abscissa.length());
        print_column(file, abscissa);
    }
    // The limits start inverted so that the first value replaces both.
    double data_min = 1e300, data_max = -1e300;
    const int n = plot.functions.count();
    plot.function_data.Resize(n, 0);
    plot.integrals.resize(n);
    plot.integrals.fill(0);
    for (int k = 1; k <= n; ++k) {
        // The first entry of function_forms is evaluated when there is one, otherwise the function
        // itself.
        const Tree* form = plot.function_forms.count() >= k && plot.function_forms[k].count() > 0
                               ? plot.function_forms[k][1]
                               : plot.functions[k];
        DVector& values = plot.function_data[k];
        if (!is_array(arrays::eval_array(e, values, form))) tree_parse_error(form, "Illegal Plot Data");
        // Without VERSUS, the first array fixes the abscissa as 1, 2, 3 and so on up to its
        // length, and later arrays must match that length.
        if (!have_abscissa) {
            abscissa.resize(values.length());
            for (int i = 1; i <= values.length(); ++i) abscissa[i] = i;
            have_abscissa = true;
            if (listing) {
                std::fprintf(file, "\n index  %d\n", abscissa.length());
                print_column(file, abscissa);
            }
        } else if (values.length() != abscissa.length()) {
            const std::string message =
                format_text("ARRAYS are different length (%d : %d)", values.length(), abscissa.length());
            plot.statement_loc.parse_error(message.c_str());
        }
        for (int i = 1; i <= values.length(); ++i) {
            data_min = std::min(data_min, values[i]);
            data_max = std::max(data_max, values[i]);
        }
        // Shifting the pointer by one makes y[1] the first value, as simpsint expects. Arrays of
        // fewer than two values keep the 0 set by fill.
        if (plot.integrate && values.length() >= 2) plot.integrals[k] = simpsint(abscissa, &values[1] - 1);
        if (listing) {
            const char* title = plot.titles.length() > 0 ? plot.titles[1].c_str() : "";
            const char* label = k <= plot.function_labels.length() ? plot.function_labels[k].c_str() : "";
            std::fprintf(file, "\n DATA { %s : %s }\n", title, label);
            if (plot.integrate) std::fprintf(file, "{ Integral=%14.10e }\n", plot.integrals[k]);
            print_column(file, values);
        }
    }
    // One row for each abscissa value, with array k in column k. The length check above makes
    // index i valid in every array.
    if (file && plot.has_format) {
        DVector row;
        row.resize(n);
        const DPoint3 origin{0, 0, 0};
        for (int i = 1; i <= abscissa.length(); ++i) {
            for (int k = 1; k <= n; ++k) row[k] = plot.function_data[k][i];
            plot.print_point(file, origin, origin, row, plot.format, abscissa[i], abscissa[i], plot.format_loc, false);
        }
    }
    array_key(plot);
    double x_min = 0, x_max = 0;
    // The whole abscissa is scanned because a VERSUS array need not be in order.
    for (int i = 1; i <= abscissa.length(); ++i) {
        x_min = i == 1 ? abscissa[i] : std::min(x_min, abscissa[i]);
        x_max = i == 1 ? abscissa[i] : std::max(x_max, abscissa[i]);
    }
    // A fixed range is used as given; otherwise it only widens to hold the data: a range of 0 to 1
    // with data from -2 to 0.5 becomes -2 to 1.
    const DRect2 rect = plot.fixed_range ? DRect2{x_min, range.low, x_max, range.high}
                                         : DRect2{x_min, std::min(range.low, data_min), x_max, std::max(range.high, data_max)};
    d.select_list(1);
    // A single array needs no digit to tell it apart, so its curve is drawn without a tag.
    const int group_position = n > 1 ? 1 : 0;
    DVector2 one;
    one.Resize(1, 0);
    for (int k = 1; k <= n; ++k) {
        one[1].assign(plot.function_data[k]);
        // Only the first array sets up the window and axes. Offset k - 1 gives array k colour k of
        // n, the colour of its key line when there is one label for each array.
        if (k == 1)
            line_plot(plot, rect, abscissa, one, plot.plot_base ? plot.plot_base->axlabel.c_str() : "", group_position, 0, n);
        else
            add_line_plot(plot, abscissa, one, label_digit(k), group_position, 0, k - 1, n);
    }
    d.unclip();
    // Committed last, so an error raised during evaluation or drawing leaves before the print file
    // is committed.
    if (out) out->commit_or_raise();
}

}  // namespace plot_lines
