// The drawing of a HISTORY: the recorded samples of each function at each AT point
// against time, the stage number or the history's VERSUS values, with the part of the
// record its window clauses choose, the sketch of the AT points, the legend, the
// integrals and the print file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/fdrawing.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_lines.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

constexpr int kPrintDigits = 12;
constexpr int kPrintWidth = 15;
constexpr int kPerLine = 5;
constexpr int kTimeAxis = 3;   // axis_names entry of the time variable

// The shown part of the record: the abscissa, where it starts among the samples, and
// the axis extent.
struct Shown {
    // The entry i of the abscissa belongs to sample first + i - 1 of the record, a relation
    // shown_curve relies on.
    DVector abscissa;
    // Borrowed from the history's or the run's strings, which must stay unchanged while this is in
    // use.
    const char* label = "";
    int first = 1;
    double x0 = 0;
    double x1 = 0;
};

// Scans the whole list because VERSUS values need not be in order. An empty abscissa leaves both
// ends at 0.
void extent_of(Shown& s) {
    const DVector& a = s.abscissa;
    for (int i = 1; i <= a.length(); ++i) {
        s.x0 = i == 1 ? a[i] : std::min(s.x0, a[i]);
        s.x1 = i == 1 ? a[i] : std::max(s.x1, a[i]);
    }
}

// The times from the first one that `keep` accepts; first counts those passed over.
template <class Keep>
void times_from(Shown& s, const DVector& times, Keep keep) {
    int i = 1;
    while (i <= times.length() && !keep(times[i])) ++i;
    // If no time is accepted, first ends one past the record and the abscissa stays empty.
    s.first = i;
    for (; i <= times.length(); ++i) s.abscissa.push(times[i]);
}

// Chooses the abscissa and the samples it covers. VERSUS or stage values take the whole record;
// for times the first clause that applies wins, in the order after, window_width, then window_lo
// to window_hi, and with none of them every time is shown.
Shown shown_abscissa(const HistoryPlot& h) {
    Shown s;
    const PDEData& run = *h.run;
    if (h.has_versus || h.abscissa_kind == 'S') {
        s.abscissa.assign(h.abscissa);
        s.label = h.abscissa_label.c_str();
        extent_of(s);
        return s;
    }
    const DVector& times = run.history_times;
    s.label = run.axis_names[kTimeAxis].empty() ? h.abscissa_label.c_str() : run.axis_names[kTimeAxis].c_str();
    if (h.after > HistoryPlot::kNoStart) {
        // Strictly later than the start, while the two window forms below include their lower
        // bound.
        times_from(s, times, [&](double t) { return t > h.after; });
    } else if (h.window_width > 0) {
        // The window trails the current time: at time 10 with width 4, samples from 6 onwards are
        // shown.
        const double from = run.time - h.window_width;
        times_from(s, times, [&](double t) { return t >= from; });
    } else if (h.window_hi > h.window_lo) {
        // With a window of 2 to 5 and times 0, 1, 2, 4, 6, first becomes 3 and the abscissa 2, 4,
        // 6; the trim below then keeps 2 and 4.
        times_from(s, times, [&](double t) { return t >= h.window_lo; });
        int keep = 0;
        while (keep < s.abscissa.length() && s.abscissa[keep + 1] <= h.window_hi) ++keep;
        s.abscissa.resize(keep);
        // The axis spans the requested window even where samples do not reach its ends, so
        // extent_of is skipped.
        s.x0 = h.window_lo;
        s.x1 = h.window_hi;
        return s;
    } else {
        s.abscissa.assign(times);
    }
    extent_of(s);
    return s;
}

// The number of curves per function and of functions, as the mode layout sets them.
struct Counts {
    int functions = 1;
    int points = 1;
    int total() const { return functions * points; }
};

Counts counts_of(const HistoryPlot& h) {
    Counts c;
    c.functions = h.functions.count();
    // A history without AT expressions still has one curve per function.
    c.points = std::max(1, h.at_exprs.count());
    // Modes take the place of the functions in layout 1 and of the points in layout 2, so f or j
    // then counts modes in the loops of TimePlot.
    if (h.mode_layout == 1) c.functions = h.run->modes;
    if (h.mode_layout == 2) c.points = h.run->modes;
    return c;
}

bool printed_at(const HistoryPlot& h, double a) {
    if (h.print_times.length() == 0) return true;
    for (int i = 1; i <= h.print_times.length(); ++i)
        if (h.print_times[i] == a) return true;
    return false;
}

// The values whose abscissa is printed, five to a line and a newline after the last
// sample (so a blank line follows when that one is also a fifth).
void print_series(FILE* file, const HistoryPlot& h, const DVector& abscissa, const DVector& values) {
    // Counts printed values rather than samples, so skipped samples do not shorten a line: seven
    // printed values give a line of five and a line of two.
    int printed = 0;
    for (int i = 1; i <= abscissa.length(); ++i) {
        if (printed_at(h, abscissa[i])) {
            print_number(file, kPrintDigits, kPrintWidth, values[i]);
            if (++printed % kPerLine == 0) std::fputc('\n', file);
        }
        if (i == abscissa.length()) std::fputc('\n', file);
    }
}

int printed_count(const HistoryPlot& h, const DVector& abscissa) {
    if (h.print_times.length() == 0) return abscissa.length();
    return h.print_times.length();
}

// The part of the samples of (f, j) that the abscissa shows.
void shown_curve(const HistoryPlot& h, int f, int j, const Shown& s, DVector& out) {
    const int n = s.abscissa.length();
    // Sized and zeroed before any early return, so a curve has as many entries as the abscissa
    // even when its function, point or later samples were not recorded.
    out.resize(n);
    out.fill(0);
    if (f > h.values.length() || j > h.values[f].length()) return;
    const DVector& samples = h.values[f][j];
    // With first = 3, out[1] takes samples[3]; the second condition stops at the end of a shorter
    // record.
    for (int i = 1; i <= n && s.first + i - 1 <= samples.length(); ++i) out[i] = samples[s.first + i - 1];
}

void block_header(FILE* file, const HistoryPlot& h, int f, int j) {
    const char* title = h.titles.length() > 0 ? h.titles[1].c_str() : "";
    // In layout 1, f is a mode number, so the modes share the first function's label; in layout 2,
    // j is the mode and the place is that of the first AT point.
    const int label_of = h.mode_layout == 1 ? 1 : f;
    const char* label = label_of <= h.function_labels.length() ? h.function_labels[label_of].c_str() : "";
    const int at = h.mode_layout == 2 ? 1 : j;
    if (h.at_exprs.count() == 0 || at > h.at_points.length()) {
        std::fprintf(file, "\n DATA { %s : %s }\n", title, label);
        return;
    }
    const DPoint3& p = h.at_points[at];
    const PDEData& run = *h.run;
    // The number of coordinates written follows the problem's dimension, taken as 2 without a
    // parse link: a point (1, 2, 0) then prints as AT (1,2).
    const int dimension = run.parse_link ? run.parse_link->record().dimension : 2;
    std::fprintf(file, "\n DATA { %s : %s AT (%g", title, label, p.x);
    if (dimension >= 2) std::fprintf(file, ",%g", p.y);
    if (dimension >= 3) std::fprintf(file, ",%g", p.z);
    std::fputs(") }\n", file);
}

const char* axis_name(const PDEData& run, int i) {
    return run.coordinate_names.length() >= i ? run.coordinate_names[i].c_str() : "";
}

// The outline of the mesh with the letter of each AT point at its place.
void at_sketch(HistoryPlot& h, int total) {
    FDrawing& d = *h.drawing;
    CompMesh* mesh = h.run->comp_mesh.get();
    d.select_list(2);
    d.text_font(0);
    // The list and font are already selected by now; without a mesh the sketch is simply left
    // empty.
    if (!mesh) return;
    PDEData& run = *h.run;
    // The plain domain's bounds take precedence over the mesh's own box when there is such a
    // domain.
    const DRect3 box = run.plain_domain ? run.plain_domain->bounds.box : mesh->bbox;
    mesh->draw_outline(d, box, run.outline_view, axis_name(run, 1), axis_name(run, 2), axis_name(run, 3));
    d.txcenter(0.5, 0.5);
    for (int i = 1; i <= h.at_points.length(); ++i) {
        // Coloured by AT point number out of the total number of curves, not out of the number of
        // points.
        d.txcolor(PlotStyle::color_index(&h.page_style, i, total), 0);
        const char letter[2] = {label_letter(i), '\0'};
        const DPoint3& p = h.at_points[i];
        if (mesh->dim == 3)
            d.print3d(p, letter);
        else
            d.print(DPoint2{p.x, p.y}, letter);
    }
}

void legend(HistoryPlot& h) {
    FDrawing& d = *h.drawing;
    const double size = h.page_style.size1;
    d.select_list(2);
    d.set_window_xy(false, 0, 0, 20, size);
    d.txcenter(0, 0);
    d.text_font(0);
    d.txcolor(h.page_style.text_colour, 0);
    d.print_xy("HISTORY", 1, size - 2);
    const int labels = h.function_labels.length();
    // The baseline drops by one per label. With size 30 the heading sits at 28 and the labels
    // start at 26.
    double y = size - 4;
    for (int f = 1; f <= labels; ++f, y -= 1) {
        // A single label needs no key character; several get one from label_digit, the same
        // function that supplies the key passed to add_line_plot.
        const std::string line = labels == 1 ? std::string(h.function_labels[1].c_str())
                                             : format_text("%c: %s", label_digit(f), h.function_labels[f].c_str());
        d.txcolor(PlotStyle::color_index(&h.page_style, f, labels), 0);
        d.print_xy(line.c_str(), 1, y);
    }
    const int modes = h.run->modes;
    if (h.mode_layout == 0 || modes <= 1) return;
    d.txcolor(h.page_style.text_colour, 0);
    // y already points below the last label here. Three modes read as 1-3 in layout 1 and as a-c
    // in layout 2.
    const std::string line = h.mode_layout == 1 ? format_text("Modes 1-%d", modes)
                                                : format_text("Modes a-%c", static_cast<char>('a' + modes - 1));
    d.print_xy(line.c_str(), 1, y);
}

// Draws and prints one history in a single call of draw. The shown abscissa and the counts are
// settled first, curves() then extracts the samples and their extremes, and the formatted print
// and the drawing both work from those stored curves. It holds references to the plot, range and
// evaluator, which must outlive it.
class TimePlot {
public:
    TimePlot(HistoryPlot& h, const PlotRange& range, Evaluator& e) : h_(h), range_(range), e_(e) {}

    void draw() {
        h_.thread_index = static_cast<int16_t>(find_thread_context(-1)->index);
        shown_ = shown_abscissa(h_);
        counts_ = counts_of(h_);
        h_.at_points.resize(0);
        // Comes before at_sketch and block_header, which read at_points.
        h_.get_atpoints(e_);
        // A line needs two samples. With fewer, no print file is opened and neither sketch nor
        // curves are made.
        if (shown_.abscissa.length() < 2) return;
        if (!h_.print_only) at_sketch(h_, counts_.total());
        if (h_.print) {
            out_ = h_.get_print_file(1);
            file_ = out_->stream();
        }
        if (file_) print_abscissa();
        // Runs with or without a print file, because draw_curves needs the stored curves and their
        // extremes.
        curves();
        if (file_ && h_.has_format) format_lines();
        if (!h_.print_only) draw_curves();
        // Last, after both the data blocks and the formatted rows have been written.
        if (out_) out_->commit_or_raise();
    }

private:
    void print_abscissa() {
        h_.print_header(file_, 0);
        // With a format only the header is written here; the rows wait for format_lines, since one
        // row needs the values of every curve.
        if (h_.has_format) return;
        std::fprintf(file_, "\n %s  %d\n", shown_.label, printed_count(h_, shown_.abscissa));
        print_series(file_, h_, shown_.abscissa, shown_.abscissa);
    }

    // Every shown curve with the value extremes, its integral and its data block.
    void curves() {
        shown_curves_.Resize(counts_.functions, 0);
        for (int f = 1; f <= counts_.functions; ++f) {
            shown_curves_[f].Resize(counts_.points, 0);
            for (int j = 1; j <= counts_.points; ++j) one_curve(f, j, shown_curves_[f][j]);
        }
        // one_curve switches the run's current mode in the mode layouts, so the history's own mode
        // is put back after the last curve.
        h_.run->current_mode = h_.mode;
    }

    void one_curve(int f, int j, DVector& y) {
        if (h_.mode_layout == 1) h_.run->current_mode = f;
        if (h_.mode_layout == 2) h_.run->current_mode = j;
        // y is the element inside shown_curves_, so what is filled in here is what the later steps
        // read.
        shown_curve(h_, f, j, shown_, y);
        // The extremes gather over all curves, giving one value axis that fits them together.
        for (int i = 1; i <= y.length(); ++i) {
            vmin_ = std::min(vmin_, y[i]);
            vmax_ = std::max(vmax_, y[i]);
        }
        double integral = 0;
        if (h_.integrate) {
            integral = plot_lines::simpsint(shown_.abscissa, &y[1] - 1);
            const int slot = h_.mode_layout == 1 ? 1 : f;
            if (slot <= h_.curve_integrals.length() && j <= h_.curve_integrals[slot].length())
                h_.curve_integrals[slot][j] = integral;
        }
        if (!file_ || h_.has_format) return;
        block_header(file_, h_, f, j);
        if (h_.integrate) std::fprintf(file_, "{ Integral=%14.10e }\n", integral);
        print_series(file_, h_, shown_.abscissa, y);
    }

    void format_lines() {
        DVector row;
        row.resize(counts_.total());
        const DPoint3 origin{0, 0, 0};
        for (int k = 1; k <= shown_.abscissa.length(); ++k) {
            const double a = shown_.abscissa[k];
            if (!printed_at(h_, a)) continue;
            int slot = 0;
            // Functions vary slowest: with two functions at three points, function 2 at point 1
            // goes into slot 4. The curve offsets in draw_curves count the same way.
            for (int f = 1; f <= counts_.functions; ++f)
                for (int j = 1; j <= counts_.points; ++j) row[++slot] = shown_curves_[f][j][k];
            h_.print_point(file_, origin, origin, row, h_.format, a, a, h_.format_loc, false);
        }
    }

    void draw_curves() {
        legend(h_);
        const int total = counts_.total();
        // a is 1 when there are several functions. b is 0 for one point per function, 1 for
        // several points of one function and 2 when both are several; two functions at three
        // points give a = 1, b = 2.
        const int a = total >= 2 && counts_.functions > 1 ? 1 : 0;
        const int b = total < 2 || counts_.points < 2 ? 0 : (counts_.functions < 2 ? 1 : 2);
        // A fixed range is used as it stands; otherwise the given range can only be widened by the
        // curves' extremes, not narrowed.
        const DRect2 rect = h_.fixed_range
                                ? DRect2{shown_.x0, range_.low, shown_.x1, range_.high}
                                : DRect2{shown_.x0, std::min(range_.low, vmin_), shown_.x1, std::max(range_.high, vmax_)};
        h_.drawing->select_list(1);
        plot_lines::line_plot(h_, rect, shown_.abscissa, shown_curves_[1], shown_.label, a, b, total);
        // The first function's curves were drawn by line_plot, so function 2 starts after them:
        // with three points per function the offsets run 3, 6 and so on.
        int offset = counts_.points;
        for (int f = 2; f <= counts_.functions; ++f, offset += counts_.points)
            plot_lines::add_line_plot(h_, shown_.abscissa, shown_curves_[f], label_digit(f), a, b, offset, total);
        h_.drawing->unclip();
    }

    HistoryPlot& h_;
    const PlotRange& range_;
    Evaluator& e_;
    Shown shown_;
    Counts counts_;
    DVector3 shown_curves_;
    // Owns the print file; file_ is its stream, null when nothing is printed, and is valid only
    // while out_ lives.
    std::unique_ptr<OutputFile> out_;
    FILE* file_ = nullptr;
    double vmin_ = 1e300;
    double vmax_ = -1e300;
};

}  // namespace

void HistoryPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(HistoryPlot)", thread_index);
    plot_setup(draw, first, second);
    {
        TRACE_OWNED("Plot::time_plot", thread_index);
        // The temporary, and the print file it owns, are gone at the end of this statement. An
        // early return from draw does not skip the labels, redraw and interrupt check below.
        TimePlot(*this, range2, first).draw();
    }
    plot_labels(true, first);
    drawing->swap_redraw();
    if (draw) check_bmp();
    run->check_interrupt();
}
