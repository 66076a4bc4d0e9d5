// The 2D grid print of contour, surface and vector plots: the plotted values on a
// regular grid over the plot window, read from the plot mesh's nodal data by linear
// interpolation in the plot cell that holds each grid point.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/tree.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kPrintDigits = 12;
constexpr int kPrintWidth = 15;
constexpr int kPerLine = 5;
constexpr double kGridTolerance = 0.1;
// Vector tables need both components on a line, so they use this format when the descriptor gives
// none.
constexpr const char* kVectorFormat = "#x #y   #1 #2";

// Each number is computed from its index, so rounding does not build up along the list. Lines
// break after five numbers and at the end: 7 numbers give lines of 5 and 2.
void print_numbers(FILE* file, double first, double step, int count) {
    for (int i = 1; i <= count; ++i) {
        print_number(file, kPrintDigits, kPrintWidth, first + (i - 1) * step);
        if (i % kPerLine == 0 || i == count) std::fputc('\n', file);
    }
}

// The interpolation weights of a point in (or, for the nearest cell, beside) a cell.
struct CellPoint {
    int cell = 0;          // 0: no cell at all
    bool outside = false;
    double weights[3] = {};
    int nodes[3] = {};
};

// The sign of find_cell's result carries the outcome: positive is the holding cell, negative the
// nearest cell to a point outside, and 0 no cell, which leaves nodes and weights at zero.
CellPoint locate(PlotMesh& mesh, Finder& finder, const DPoint3& point) {
    CellPoint at;
    const int found = finder.find_cell(mesh.scratch_element().locator, point, false, 0, 0, kGridTolerance);
    if (found == 0) return at;
    at.outside = found < 0;
    at.cell = found < 0 ? -found : found;
    mesh.cell_min_barycentric(at.cell, point, at.weights);
    // The corners in nodix count from 1, while the arrays here count from 0.
    for (int k = 0; k < 3; ++k) at.nodes[k] = mesh.nodix(at.cell, k + 1);
    return at;
}

// Call it only with a located cell; with none, the node numbers are 0 and do not index the 1-based
// nodal data.
double interpolate(const CellPoint& at, const DVector& nodal) {
    double v = 0;
    for (int k = 0; k < 3; ++k) v += at.weights[k] * nodal[at.nodes[k]];
    return v;
}

}  // namespace

void Plot::print_2dplot(const double plot_window[4], const DVector2& data, int function_count, Evaluator& e) {
    print_2dplotx(plot_window, data, function_count, DPoint2Vector(), 0, e);
}

void Plot::print_vector_table(const double plot_window[4], const DPoint2Vector& components, Evaluator& e) {
    print_2dplotx(plot_window, DVector2(), 0, components, 2, e);
}

// Exactly one source is used: nodal components when component_count is above 0, otherwise one or
// two functions from data. The callers pass the other as an empty vector with count 0.
void Plot::print_2dplotx(const double plot_window[4], const DVector2& data, int function_count,
                         const DPoint2Vector& components, int component_count, Evaluator& e) {
    TRACE_OWNED("Plot::print_2dplotx", thread_index);
    const auto started = std::chrono::steady_clock::now();
    PlotBase& base = *plot_base;
    PlotMesh& mesh = *base.pmesh;
    Finder& finder = mesh.finder();
    // The finder must be built for this plot mesh before locate searches it.
    Finder::build_finder(finder, mesh, "Print_2DPlot");
    e.set_solution(run->uset.get(), run->time);
    // The file is finished only by the commit at the end, so an error raised in between leaves
    // without reaching it.
    std::unique_ptr<OutputFile> out = get_print_file(draw_count);
    FILE* file = out->stream();
    report_filename();
    const int values = std::max(function_count, component_count);
    print_header(file, values);
    int nx = print_points[0] ? print_points[0] : base.npointx;
    // The plot's own count wins, then the base's, then nx: with only npointx = 40 set, the grid is
    // 40 by 40.
    int ny = print_points[1] ? print_points[1] : base.npointy ? base.npointy : nx;
    if (base.matrixgrid) {   // the lattice of a matrix plot
        nx = base.gridxvals.length();
        ny = base.gridyvals.length();
    }
    // This test has to come before the default format is set below, which would make has_format
    // true and hide the error.
    if (functions.count() > 1 && !has_format) {
        functions[functions.count()]->where->parse_error("Too Many Table Functions");
    }
    if (values > 1 && !has_format) {
        format = BString(kVectorFormat);
        has_format = true;
    }
    // Two points are the least that span the window, and they keep the divisions below from
    // dividing by zero. A window from 0 to 10 with nx = 5 gives dx = 2.5 and reaches both edges.
    nx = std::max(nx, 2);
    ny = std::max(ny, 2);
    const double x0 = plot_window[0], y0 = plot_window[1];
    const double dx = (plot_window[2] - x0) / (nx - 1);
    const double dy = (plot_window[3] - y0) / (ny - 1);
    // Without a format the file lists the x coordinates, then the y coordinates, then the values
    // alone, so a reader rebuilds each position from the order.
    if (!has_format) {
        base.fix_labels();
        std::fprintf(file, "\n %s %d\n", quote_name(base.axlabel).c_str(), nx);
        print_numbers(file, x0, dx, nx);
        std::fprintf(file, "\n %s %d\n", quote_name(base.aylabel).c_str(), ny);
        print_numbers(file, y0, dy, ny);
        std::fputs("\n DATA \n", file);
    }
    DVector point_values(2);
    // Rows run along x with y fixed, starting at the window's lower edge; the DATA block relies on
    // this order.
    for (int j = 1; j <= ny; ++j) {
        const double y = y0 + (j - 1) * dy;
        for (int i = 1; i <= nx; ++i) {
            const double x = x0 + (i - 1) * dx;
            const DPoint3 p{x, y, 0};
            const CellPoint at = locate(mesh, finder, p);
            point_values[1] = point_values[2] = 0;   // a point no cell holds prints 0, as TABLE does
            if (at.cell > 0) {
                if (component_count > 0) {
                    double wx = 0, wy = 0;
                    for (int k = 0; k < 3; ++k) {
                        wx += at.weights[k] * components[at.nodes[k]].x;
                        wy += at.weights[k] * components[at.nodes[k]].y;
                    }
                    point_values[1] = wx;
                    point_values[2] = wy;
                } else {
                    point_values[1] = interpolate(at, data[1]);
                    if (function_count >= 2) point_values[2] = interpolate(at, data[2]);
                }
            }
            if (has_format) {
                DPoint3 q = p;
                if (base.oncutplane) base.unproject(q, DPoint2{x, y});   // the point of the cut plane
                // On a surface the height is interpolated from the nodes' reference positions with
                // the same weights as the values, so it matches them.
                if (base.onsurface > 0 && at.cell > 0) {
                    q.z = 0;
                    for (int k = 0; k < 3; ++k) q.z += at.weights[k] * mesh.REFPOS[at.nodes[k]].z;
                }
                // The formatted print gets just the values in use. The length goes back to 2
                // afterwards because the next point writes both entries.
                point_values.resize(values);
                // Points outside the mesh still carry the nearest cell's values; the last argument
                // marks them as dropped only when the plot asks for dropout.
                print_point(file, p, q, point_values, format, 0, run->time, format_loc, dropout && at.outside);
                point_values.resize(2);
            } else {
                print_number(file, kPrintDigits, kPrintWidth, point_values[1]);
                if (i % kPerLine == 0 || i == nx) std::fputc('\n', file);
            }
        }
        // An empty line separates the rows, since each row may itself take several lines.
        if (!has_format) std::fputc('\n', file);
        // Called once per row, so a large grid reaches a checkpoint without paying for one at each
        // point.
        run->checkpoint();
    }
    out->commit_or_raise();
    if (report_flags::timing())
        if (FILE* log = find_thread_context(run->slot_index)->error_file) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::fprintf(log, "Timing: Print_2DPlot ms=%d\n", static_cast<int>(ms.count()));
        }
}
