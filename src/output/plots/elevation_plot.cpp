// ELEVATION plots and the 1D GRID plot: values along a path drawn as curves over the
// abscissa, with a small map of the domain that numbers the path's ends and crossings,
// the key of the functions, their integrals along the path and the print file.
#include <cmath>
#include <cstdio>
#include <string>

#include "baselib/containers/dvector_nested.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/fdrawing.h"
#include "drawing/palette.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/line_path.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_lines.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr double kClosedShare = 0.001;   // of the mesh's diagonal: the path returns to its start
constexpr int kPrintDigits = 12;
constexpr int kPerLine = 5;
constexpr double kTwoPi = 6.283185307179586;

// The label of path node i of count: its character, and the digit 1 again for the last
// node of a closed path.
std::string path_label(int i, int count, bool closed) {
    // On a closed path of five nodes, i = 5 is labelled with the digit of node 1, so both ends
    // carry the same mark on the map and under the curves. On an open path each node keeps its
    // own.
    const int n = (i == count && closed) ? 1 : i;
    return std::string(1, label_digit(n));
}

double distance(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Numbers of 12 significant digits in fields of 15, five to a line.
void print_column(FILE* file, const DVector& values) {
    BString text;
    const int n = values.length();
    for (int i = 1; i <= n; ++i) {
        format_number(text, kPrintDigits, false, false, values[i]);
        std::fprintf(file, "%15s", text.c_str());
        // The line ends after each fifth number and after the last one, so 7 values give lines of
        // 5 and 2, and 10 give two lines with no blank one after them. An empty column writes
        // nothing.
        if (i % kPerLine == 0 || i == n) std::fputc('\n', file);
    }
}

// The map of the path: the outline of the mesh with the path nodes numbered and, on a
// straight path, joined.
void label_path_map(Plot& plot, PlotBase& base, FDrawing& d, CompMesh& mesh) {
    // A 3D mesh has no outline drawn yet: its path is mapped over the plan of its box.
    if (mesh.dim == 3)
        d.set_range_margin(DRect2{mesh.bbox.x0, mesh.bbox.y0, mesh.bbox.x1, mesh.bbox.y1}, 0, true);
    else
        mesh.draw_outline(d, mesh.bbox, plot.viewpoint, "X", "Y", "Z");
    const int count = base.pathnodes.length();
    // Leaves base.closed as it was. elevation() also returns on an empty node list before it reads
    // the flag.
    if (count == 0) return;
    const LinePath& path = *base.line_path;
    // pathnodes holds 1-based indices into the path's refpos, so a node's position is always
    // reached through both arrays.
    const DPoint3& start = path.refpos[base.pathnodes[1]];
    const DPoint3& end = path.refpos[base.pathnodes[count]];
    const double diagonal = std::hypot(mesh.bbox.x1 - mesh.bbox.x0, mesh.bbox.y1 - mesh.bbox.y0);
    // The flag is kept in the base because elevation() labels its abscissa with it later. With a
    // diagonal of 10, ends less than 0.01 apart count as one point. The diagonal is taken in x and
    // y, the distance in all three coordinates.
    base.closed = distance(start, end) < kClosedShare * diagonal;
    const Palette& palette = process_palette();
    d.txcolor(palette.red, 0);
    d.txcenter(0.5, 0.5);
    d.pencolor(palette.blue);
    for (int i = 1; i <= count; ++i) {
        const DPoint3& p = path.refpos[base.pathnodes[i]];
        d.print(DPoint2{p.x, p.y}, path_label(i, count, base.closed).c_str());
        // The last node has no successor to join. A nonzero onloop suppresses the straight
        // segments and leaves just the numbers.
        if (i < count && base.onloop == 0) {
            const DPoint3& q = path.refpos[base.pathnodes[i + 1]];
            d.line(DPoint2{p.x, p.y}, DPoint2{q.x, q.y});
        }
    }
    (void)plot;
}

// The titles and one "%c: %s" line per function in its curve's colour.
void label_functions(Plot& plot, FDrawing& d) {
    const double h = plot.page_style.size1;
    // The window is h units high, so one unit of y is one line of text. With h = 30 and one title,
    // the title is at y = 28 and the first function at y = 26.
    d.set_window_xy(false, 0, 0, 20, h);
    d.txcenter(0, 0);
    d.txcolor(plot.page_style.text_colour, 0);
    double y = h - 1;
    for (int i = 1; i <= plot.titles.length(); ++i) {
        y -= 1;
        d.print_xy(plot.titles[i].c_str(), 1, y);
    }
    y -= 2;
    const int n = plot.functions.count();
    for (int k = 1; k <= n; ++k) {
        // Functions can outnumber their labels; one without a label still gets its line, with the
        // text after the colon left blank.
        const char* label = k <= plot.function_labels.length() ? plot.function_labels[k].c_str() : "";
        const std::string line = format_text("%c: %s", label_digit(k), label);
        d.txcolor(PlotStyle::color_index(&plot.page_style, k, n), 0);
        d.print_xy(line.c_str(), 1, y);
        y -= 1;
    }
}

// The points printed: the path nodes, or count points spread evenly over the path
// length from the first node, interpolated in the interval that holds each.
struct PrintPoints {
    // The three arrays run in parallel over the points: values[k][i] is function k at positions[i]
    // and abscissas[i].
    DPoint3Vector positions;
    DVector abscissas;
    DVector2 values;
};

// A count of zero or less copies the path nodes unchanged. Otherwise the points are placed by path
// length and interpolated linearly: for eleng = 10 and count = 5 the step is 2.5, and the points
// lie 0, 2.5, 5, 7.5 and 10 from the first node.
void print_points_of(const PlotBase& base, const DVector2& data, int count, PrintPoints& out) {
    const LinePath& path = *base.line_path;
    const int nodes = path.node_count();
    const int functions = data.length();
    const int points = count > 0 ? count : nodes;
    out.values.Resize(functions, 0);
    for (int k = 1; k <= functions; ++k) out.values[k].resize(points);
    out.abscissas.resize(points);
    out.positions.resize(points);
    // The interval index is kept from one point to the next, since the points advance along the
    // path; the search never restarts. It stops at nodes - 1, so g + 1 is a valid node even when
    // rounding puts the last point just past the end.
    int g = 1;
    for (int i = 1; i <= points; ++i) {
        if (count <= 0 || nodes < 2) {
            // A path with fewer than two nodes has no interval to interpolate in, so each
            // requested point repeats node 1.
            const int v = count > 0 ? 1 : i;
            out.positions[i] = path.refpos[v];
            out.abscissas[i] = plotbase::plot_spot(base, v, false);
            for (int k = 1; k <= functions; ++k) out.values[k][i] = data[k][v];
            continue;
        }
        // A single point has no spacing: it is the first node.
        const double step = count > 1 ? base.eleng / (count - 1) : 0;
        const double x = path.abscissa[1] + (i - 1) * step;
        while (g < nodes - 1 && !(x <= path.abscissa[g + 1])) ++g;
        const double width = path.abscissa[g + 1] - path.abscissa[g];
        // Two nodes at the same abscissa give an interval of zero width; t = 0 then takes the
        // first node's values and avoids a division by zero.
        const double t = width != 0 ? (x - path.abscissa[g]) / width : 0;
        const DPoint3& p = path.refpos[g];
        const DPoint3& q = path.refpos[g + 1];
        out.positions[i] = DPoint3{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
        // The interval was found by path length, but the printed abscissa comes from plot_spot,
        // which need not be that length. It is interpolated with the same t, so it stays in step
        // with the position and the values.
        const double a = plotbase::plot_spot(base, g, false);
        out.abscissas[i] = a + t * (plotbase::plot_spot(base, g + 1, false) - a);
        for (int k = 1; k <= functions; ++k) out.values[k][i] = data[k][g] + t * (data[k][g + 1] - data[k][g]);
    }
}

}  // namespace

namespace plot_lines {

// Fills drawing list 2 with the map and the key, while elevation() puts axes and curves in list 1.
// The map also settles base.closed, which the labels of the abscissa depend on.
void lineout_labeling(Plot& plot, PlotBase& base) {
    TRACE_OWNED("Plot::lineout_labeling", plot.thread_index);
    FDrawing& d = *plot.drawing;
    d.select_list(2);
    d.text_font(0);
    label_path_map(plot, base, d, *plot.run->comp_mesh);
    label_functions(plot, d);
}

// The order matters: the labelling sets base.closed for the path digits, ranger() runs before
// range.low and range.high go into the rectangle, and check_logs() runs before log_axes is read
// for the margins and the curves.
void elevation(Plot& plot, PlotRange& range, DVector2& data) {
    TRACE_OWNED("Plot::elevation", plot.thread_index);
    PlotBase& base = *plot.plot_base;
    FDrawing& d = *plot.drawing;
    lineout_labeling(plot, base);
    plot.ranger(range, 0);
    const DRect2 rect{base.fitbox.x0, range.low, base.fitbox.x1, range.high};
    d.select_list(1);
    plot.check_logs(2, rect.x0, rect.y0, 0);
    d.set_range_margin(rect, plot.log_axes & (log_axes::kX | log_axes::kY), false);
    // Read after set_range_margin, so that the path digits are placed on the bottom edge of the
    // frame this plot uses.
    const double bottom = d.frame.y0;
    const char* y_title = plot.titles.length() > 0 ? plot.titles[1].c_str() : "";
    d.draw_axes(base.axlabel.c_str(), y_title);
    plot.work_points.resize(0);
    const bool log_x = (plot.log_axes & log_axes::kX) != 0;
    const bool log_y = (plot.log_axes & log_axes::kY) != 0;
    plotbase::show_lineout(base, d, data, plot.work_points, plot.no_tags, log_y, range.low, bottom);
    const int count = base.pathnodes.length();
    if (count == 0) return;
    d.txcolor(process_palette().red, 0);
    d.txcenter(0.5, 0);
    for (int i = 1; i <= count; ++i) {
        // The spot is asked for with the same logarithmic choice as the x axis, so each digit
        // stands under its own node; the digits match those on the map.
        const double x = plotbase::plot_spot(base, base.pathnodes[i], log_x);
        d.print_xy(path_label(i, count, base.closed).c_str(), x, bottom);
    }
}

// Integrates each function along the path. For a body integral in cylindrical geometry each node
// is weighted by 2 pi r, where r is y if the axis is x and x otherwise; a radius of 2 gives about
// 12.57. In other cases the weights stay empty, which integrate_nodal takes as no weighting.
void integrate_1dplot(Plot& plot, DVector& integrals, const DVector2& data) {
    const PlotBase& base = *plot.plot_base;
    const LinePath& path = *base.line_path;
    const char axis = plotbase::cylinder_axis(plot.run);
    DVector weights;
    if (plot.body_integral && axis != 0) {
        weights.resize(path.node_count());
        for (int v = 1; v <= path.node_count(); ++v)
            weights[v] = kTwoPi * (axis == 'x' ? path.refpos[v].y : path.refpos[v].x);
    }
    integrals.resize(data.length());
    for (int k = 1; k <= data.length(); ++k) integrals[k] = integrate_nodal(path, data[k], weights);
}

// Sums over the cells, each joining two nodes. Values, and weights if there are some, are indexed
// by node, not by cell.
double integrate_nodal(const LinePath& path, const DVector& values, const DVector& weights) {
    double sum = 0;
    for (int c = 1; c <= path.cell_count(); ++c) {
        const int a = path.first[c];
        const int b = path.second[c];
        const double h = path.abscissa[b] - path.abscissa[a];
        if (weights.length() == 0) {
            // The trapezoid rule, exact for a linear function: h = 1 with values 1 and 3 adds 2.
            sum += h * (values[a] + values[b]) / 2;
        } else {
            // The product of two linear interpolants over the cell.
            sum += h * (2 * values[a] * weights[a] + values[a] * weights[b] + values[b] * weights[a] +
                        2 * values[b] * weights[b]) / 6;
        }
    }
    return sum;
}

void print_lineout(Plot& plot, const DVector2& data, const DVector& integrals) {
    TRACE_OWNED("Plot::print_lineout", plot.thread_index);
    std::unique_ptr<OutputFile> out = plot.get_print_file(plot.draw_count);
    FILE* file = out->stream();
    plot.report_filename();
    plot.print_header(file, 0);
    const PlotBase& base = *plot.plot_base;
    PrintPoints points;
    // print_points[0] is the requested number of points; zero or less prints the path nodes
    // themselves.
    print_points_of(base, data, plot.print_points[0], points);
    const int count = points.abscissas.length();
    if (plot.has_format) {
        DVector values;
        values.resize(data.length());
        for (int i = 1; i <= count; ++i) {
            // The points are stored by function, but a formatted record needs all functions at one
            // point, so they are gathered here.
            for (int k = 1; k <= data.length(); ++k) values[k] = points.values[k][i];
            plot.print_point(file, points.positions[i], points.positions[i], values, plot.format, points.abscissas[i],
                             plot.run->time, plot.format_loc, false);
        }
    } else {
        std::fprintf(file, "\n %s  %d\n", quote_name(base.axlabel).c_str(), count);
        print_column(file, points.abscissas);
        for (int k = 1; k <= data.length(); ++k) {
            const char* label = k <= plot.function_labels.length() ? plot.function_labels[k].c_str() : "";
            std::fprintf(file, "\n DATA { %s }\n", label);
            if (plot.integrate && k <= integrals.length()) std::fprintf(file, "{ Integral=%14.10e }\n", integrals[k]);
            print_column(file, points.values[k]);
        }
    }
    // Committed last, once all records are written, so a failure is raised here and not passed
    // over.
    out->commit_or_raise();
}

}  // namespace plot_lines

// ---- the kinds ----

void ElevationPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(ElevationPlot)", thread_index);
    plot_setup(draw, first, second);
    if (array_form) {
        plot_lines::array_plot(*this, range2, first);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
        run->check_interrupt();
        return;
    }
    CompMesh& mesh = *run->comp_mesh;
    // Without a usable path there are no curves: the page is drawn empty, or not at all when only
    // printing, and no print file is written.
    if (!plotbase::validate_1d_plotmesh(*plot_base, mesh, first)) {
        if (!print_only) empty_plot(*drawing);
        run->check_interrupt();
        return;
    }
    const int n = functions.count();
    curves.Resize(n, 0);
    integrals.resize(n);
    // The integrals stay zero unless integration was asked for; print_lineout tests the same flag
    // before it prints them.
    integrals.fill(0);
    plotbase::build_lineout_data(*plot_base, mesh, curves, range2, function_forms, first, second);
    if (integrate) plot_lines::integrate_1dplot(*this, integrals, curves);
    if (!print_only) {
        plot_lines::elevation(*this, range2, curves);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    // Needs the curves and integrals but nothing from the drawing, so it also works when
    // print_only has skipped the page.
    if (print) plot_lines::print_lineout(*this, curves, integrals);
    run->check_interrupt();
}

// Passes the grid drawings on to their own methods and handles the node count plot itself. That
// one builds its curves from the mesh and then shares elevation() with the ELEVATION plots,
// without integrals or a print file.
void MeshPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    if (kind == plot_kind::grid_xy) return do_grid_xy(draw, first, second);
    if (kind == plot_kind::grid_3d || kind == plot_kind::grid_2d_scene) return do_grid_3d(draw, first, second);
    TRACE_OWNED("Plot::do_plot(MeshPlot)", thread_index);
    if (kind != plot_kind::mesh_count) unknown_kind();
    CompMesh& mesh = *run->comp_mesh;
    // The node count plot reads the mesh as a line: a triangle is none.
    if (mesh.dim != 1) statement_loc.parse_error("GRID ( x ) needs a one-dimensional problem");
    plot_setup(draw, first, second);
    if (plotbase::validate_1d_plotmesh(*plot_base, mesh, first)) {
        plotbase::build_meshplot1(*plot_base, mesh, curves, range2, function_forms, first);
        plot_lines::elevation(*this, range2, curves);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    run->check_interrupt();
}
