// The SUMMARY page: the title and one line per REPORT, in one column or, when the
// page is full, in a second column half a page to the right; the same lines go to the
// print file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "output/plots/plot.h"
#include "run/pde_data.h"

namespace {

// The page height in text lines: the style's, grown when the reports would not fit in
// two columns of it.
int page_height(const Plot& plot, bool titled) {
    int height = static_cast<int>(plot.page_style.size1);
    const int reserve = titled ? 5 : 3;
    const int reports = plot.report_labels.length();
    if (reports <= height - reserve) return height;
    int longest = 0;
    for (int i = 1; i <= reports; ++i) longest = std::max(longest, static_cast<int>(plot.report_labels[i].length()));
    const int width = 3 * longest;
    const int half = reports / 2;
    const int lines = 4 * std::max(half, height) < width ? reports : half;
    return std::max(height, lines + reserve);
}

// "label= v1, v2" with the run's number format.
std::string report_line(const Plot& plot, int report, Evaluator& e) {
    std::string line = plot.report_labels[report].c_str();
    const int values = report <= plot.report_values.count() ? plot.report_values[report].count() : 0;
    BString value;
    for (int j = 1; j <= values; ++j) {
        line += j == 1 ? "= " : ", ";
        plot.run->format_value(value, plot.report_values[report][j], e);
        line += value.c_str();
    }
    return line;
}

}  // namespace

void SummaryPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(SummaryPlot)", thread_index);
    plot_setup(draw, first, second);
    summary_plot(first);
    plot_labels(false, first);
    drawing->swap_redraw();
    if (draw) check_bmp();
    run->check_interrupt();
}

void Plot::summary_plot(Evaluator& e) {
    TRACE_OWNED("Plot::summary_plot", thread_index);
    std::unique_ptr<OutputFile> out = print ? get_print_file(draw_count) : nullptr;
    FILE* file = out ? out->stream() : nullptr;
    if (file) print_header(file, 0);
    FDrawing& d = *drawing;
    d.select_list(1);
    d.unclip();
    d.pencolor(page_style.text_colour);
    d.txcolor(page_style.text_colour, 0);
    const char* title = titles.length() > 0 ? titles[1].c_str() : "";
    const bool titled = title[0] != '\0';
    const int height = page_height(*this, titled);
    d.sized_font(height, 0);
    d.txcenter(0, 0);
    d.set_window_xy(false, 0, 0, height, height);
    double y = height - 2;
    if (titled) {
        d.print_xy(title, 1, y);
        if (file) std::fprintf(file, " %s\n", title);
        y -= 2;
    }
    const double first_line = y;
    double x = 1;
    for (int i = 1; i <= report_labels.length(); ++i) {
        const std::string line = report_line(*this, i, e);
        d.print_xy(line.c_str(), x, y);
        if (file) std::fprintf(file, " %s\n", line.c_str());
        y -= 1;
        if (y < 0) {
            x += height / 2;
            y = first_line;
        }
    }
    if (out) out->commit_or_raise();
}
