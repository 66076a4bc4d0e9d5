// CONTOUR plots: contour lines or painted bands of one expression over a 2D plot
// domain, a second expression overlaid as contour lines with its own legend, field
// lines from AT points, the traced lines or the grid print in the print file, and the
// integral of the plotted values in the labels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kClipGrowth = 1.01;   // the clip window of the first expression, about its centre

DRect2 window_rect(const double window[4]) { return DRect2{window[0], window[1], window[2], window[3]}; }

// The walk of field-line seeds along a domain loop: for each edge, the plot-mesh sides
// on it from the node at its first joint to the node at its second, with the running
// length and the running flux of the plotted function's gradient across them.
class LoopWalk {
public:
    // The mesh and the values are held by reference, so both must outlive the walk. Values are
    // indexed by mesh node number and read for flux alone; with with_flux off the flux sums stay
    // at zero.
    LoopWalk(const PlotMesh& mesh, const DVector& values, bool with_flux)
        : mesh_(mesh), values_(values), with_flux_(with_flux) {}

    // Edges are appended to the same running sums, so a segment starts at the entry where the one
    // before it stopped. If no node is found for the edge's first joint, no side is walked and
    // first equals last.
    void add_edge(const Edge& edge) {
        Segment segment{&edge, length.size() - 1, 0};
        const int id = edge.number;
        int start = 0, end = 0;
        for (int n = 1; n <= mesh_.nnodes; ++n) {
            // A joint node counts only if a side of this edge leaves it, since the walk needs a
            // side to follow from its start.
            if (mesh_.nodekind[n] != NodeKind::Joint || mesh_.edge_nabor_side(n, id, work_, 0) == 0) continue;
            if (mesh_.nbdid[n] == edge.j1 && start == 0) start = n;
            if (mesh_.nbdid[n] == edge.j2 && end == 0) end = n;
        }
        // Arrival is judged by distance as well as by node number, because the joint can be
        // reached at another node in the same place. On an edge of length 2, a node within 0.0002
        // of the end counts as the end.
        const double close = 1e-4 * edge.length;
        int node = start, previous = 0;
        while (node != 0 && node != end) {
            // The side just walked is passed along so that the search goes on instead of back.
            // Zero means there is no further side, and the walk ends with the sums reached so far.
            const int s = mesh_.edge_nabor_side(node, id, work_, previous);
            if (s == 0) break;
            int p = 0, q = 0;
            mesh_.side_vertices(p, q, s);
            const int other = p == node ? q : p;
            const double dx = mesh_.pos[other].x - mesh_.pos[node].x;
            const double dy = mesh_.pos[other].y - mesh_.pos[node].y;
            // Both sums gain one entry per side, so one index means the same node in length and in
            // flux; length_at_flux relies on this.
            length.push_back(length.back() + std::hypot(dx, dy));
            flux.push_back(flux.back() + (with_flux_ ? side_flux(s, dx, dy) : 0));
            previous = s;
            node = other;
            if (end && std::hypot(mesh_.pos[node].x - mesh_.pos[end].x, mesh_.pos[node].y - mesh_.pos[end].y) < close)
                break;
        }
        segment.last = length.size() - 1;
        segments_.push_back(segment);
    }

    // count points spaced by equal flux, at least one on every edge.
    void place_by_flux(int count, DPoint3Vector& out) const {
        // The total and the count are divisors here, so callers must make sure that the total is
        // above zero and the count at least 1.
        const double total = flux.back();
        const double step = total / count;
        for (const Segment& g : segments_) {
            const double w = flux[g.first], F = flux[g.last];
            // The cast rounds the edge's share of the points to k + 1. With total 10, count 5 and
            // an edge carrying flux 6, the share is 3, k is 2, and the points fall at 1, 3 and 5
            // above w. A share of 0.3 gives -0.2, which truncates to 0 and still yields one point,
            // in the middle of the edge's flux.
            const int k = static_cast<int>((F - w) / total * count - 0.5);
            const double first = w + 0.5 * (F - w - k * step);
            for (int i = 0; i <= k; ++i) put(g, length_at_flux(g, first + i * step) - length[g.first], out);
        }
    }

    // count points spaced by equal arc length, at least one on every edge.
    void place_by_length(int count, DPoint3Vector& out) const {
        // An edge shorter than one spacing gets its midpoint. Longer ones get a point a tenth of a
        // spacing in from each end, which keeps seeds off the joints.
        const double spacing = length.back() / count;
        for (const Segment& g : segments_) {
            const double L = length[g.last] - length[g.first];
            if (spacing > L) {
                put(g, L / 2, out);
                continue;
            }
            put(g, 0.1 * spacing, out);
            // The stretch between the two end points is divided evenly. With spacing 1 and L = 3
            // it is 2.8 long, m is 2, and the points fall at 0.1, 1.03, 1.97 and 2.9.
            const int m = static_cast<int>((L - 0.2 * spacing) / spacing);
            if (m > 1)
                for (int i = 1; i <= m; ++i) put(g, 0.1 * spacing + i * (L - 0.2 * spacing) / (m + 1), out);
            put(g, L - 0.1 * spacing, out);
        }
    }

    // The leading zero lets back() work before the first side and gives the first side a sum to
    // start from.
    std::vector<double> length{0};   // running sums after every side walked
    std::vector<double> flux{0};

private:
    struct Segment {
        const Edge* edge;
        size_t first, last;   // its sums in length and flux
    };

    // |g x (dx, dy)| with g the gradient of the linear interpolant in the side's cell.
    double side_flux(int s, double dx, double dy) const {
        const int c = mesh_.sidecells(s, 1);
        if (c <= 0) return 0;
        const int a = mesh_.nodix(c, 1), b = mesh_.nodix(c, 2), d = mesh_.nodix(c, 3);
        const DPoint3 &A = mesh_.pos[a], &B = mesh_.pos[b], &D = mesh_.pos[d];
        // This is twice the signed area of the triangle; a degenerate cell has no gradient to
        // solve for and adds no flux.
        const double det = (B.x - A.x) * (D.y - A.y) - (D.x - A.x) * (B.y - A.y);
        if (det == 0) return 0;
        const double vb = values_[b] - values_[a], vd = values_[d] - values_[a];
        // The gradient solves two equations: its product with B - A must give vb, and with D - A
        // must give vd.
        const double gx = (vb * (D.y - A.y) - vd * (B.y - A.y)) / det;
        const double gy = ((B.x - A.x) * vd - (D.x - A.x) * vb) / det;
        // The gradient is constant in the cell, so this product is the whole flux across the side.
        // For a gradient (1, 0), a side (0, 2) gives 2 and a side (2, 0) gives 0. The absolute
        // value keeps the running flux from decreasing, which the search in length_at_flux needs.
        return std::fabs(gx * dy - gy * dx);
    }

    // The running length where the running flux takes the value, within the edge's sums.
    double length_at_flux(const Segment& g, double value) const {
        if (value <= flux[g.first]) return length[g.first];
        for (size_t i = g.first + 1; i <= g.last; ++i)
            if (value <= flux[i]) {
                // Flux is taken as linear along one side, so the length is interpolated by the
                // same fraction: a value a quarter of the way from flux[i - 1] to flux[i] lies a
                // quarter of the way along the side.
                const double span = flux[i] - flux[i - 1];
                const double t = span > 0 ? (value - flux[i - 1]) / span : 0;
                return length[i - 1] + t * (length[i] - length[i - 1]);
            }
        return length[g.last];
    }

    static void put(const Segment& g, double along, DPoint3Vector& out) {
        DPoint2 p;
        g.edge->point_at_length(p, along);
        out.push(DPoint3{p.x, p.y, 0});
    }

    const PlotMesh& mesh_;
    const DVector& values_;
    bool with_flux_;
    mutable LVector work_;
    std::vector<Segment> segments_;
};

}  // namespace

// The order matters: the function data must be built before the loop seeds, the integrals and the
// drawing read it, and the integrals must be ready before plot_labels.
void ContourPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(ContourPlot)", thread_index);
    if (!setup_mesh_plot(draw, first, second)) return;
    const int n = function_forms.count();
    PlotBase& base = *plot_base;
    if (function_data.length() != functions.count()) function_data.Resize(functions.count(), functions.count());
    if (integrals.length() != functions.count()) integrals.resize(functions.count(), functions.count());
    bool built = base.build_contour_data(function_data[1], range, function_forms[1], first, on_surface, false);
    if (built && n >= 2) built = base.build_contour_data(function_data[2], range2, function_forms[2], first, false, false);
    if (!built) {
        plot_crash(*drawing);
        return;
    }
    if (lines_over || lines_only) {
        // Both sources of seeds append to at_points, so it is emptied once, before either of them
        // runs.
        at_points.resize(0);
        if (at_exprs.count() > 0) get_atpoints(first);
        if (base.onloop) {
            // Without a count of its own, the loop gets as many field lines as there are contours.
            // The choice is stored in the member and so holds for later calls too.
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
        // Listed levels take precedence over automatic ones. A count of zero tells contour_plot
        // and add_contour_plot to use the vector as it stands instead of refilling it.
        const bool explicit_levels = level_list.length() > 0;
        DVector& chosen = explicit_levels ? level_list : levels;
        const int count = explicit_levels ? 0 : contour_count;
        contour_plot(window, range, function_data[1], chosen, count, n - 1, first);
        // With automatic levels this refills the same vector from range2, so it has to follow the
        // first drawing, which still needs its own levels.
        if (n > 1) add_contour_plot(window, range2, function_data[2], chosen, count);
        plot_labels(true, first);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    // With trace on, contour_plot has already written to a print file, so the grid print is
    // skipped.
    if (print && !trace) print_2dplot(window, function_data, n, first);
    run->check_interrupt();
}

// The levels of a drawing: explicit (count <= 0) fix the range to their first and last
// value as written; else count automatic levels over the adjusted range.
int Plot::contour_levels(const double plot_window[4], PlotRange& r, DVector& level_values, int count, bool paint) {
    // The explicit branch reads the first and last entries, so the list must not be empty. It also
    // leaves fixed_range set on the plot.
    if (count <= 0) {
        r.low = level_values[1];
        r.high = level_values[level_values.length()];
        fixed_range = true;
        return level_values.length();
    }
    level_values.resize(0);
    // ranger may change both the range and the count, so the log check and the level choice come
    // after it.
    count = ranger(r, count);
    check_logs(3, plot_window[0], plot_window[1], r.low);
    if (log_axes & log_axes::kZ) return Drawing::nice_log_levels(count, level_values, paint, r.low, r.high);
    return Drawing::nice_levels(count, level_values, paint, fixed_range, r.low, r.high);
}

void Plot::contour_plot(const double plot_window[4], PlotRange& r, const DVector& values, DVector& level_values,
                        int count, int overlays, Evaluator& e) {
    TRACE_OWNED("Plot::contour_plot", thread_index);
    const uint8_t saved_logs = log_axes;   // a log axis turned off here is off for this drawing only
    // The points are emptied here and not in add_contour_plot, so the second expression is drawn
    // with those of the first still in the list.
    work_points.resize(0);
    FDrawing& d = *drawing;
    if (run->job_thread) d.label_random = &run->job_thread->random;
    std::unique_ptr<OutputFile> trace_out = trace ? get_print_file(draw_count) : nullptr;
    FILE* trace_file = trace_out ? trace_out->stream() : nullptr;
    if (trace_file) print_header(trace_file, 0);
    contour_levels(plot_window, r, level_values, count, painted);
    d.select_list(2);
    // Explicit levels leave contour_levels before its own log check, so the check is made here for
    // both cases, ahead of reading the Z flag.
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
    // A frame 10 wide is clipped at 10.1, which leaves 0.05 on either side for lines that run
    // along the border.
    scale_rect(clip, frame, kClipGrowth);
    d.clipwin_axes(clip);
    // The mode is -1 for no tags, 0 for a single expression and 1 for the first of several;
    // add_contour_plot passes 2 for the overlay.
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
    // Field lines are drawn after the contours, so they lie on top, and before unclip, so they are
    // cut at the same window.
    if (lines_over || lines_only) base.show_field(d, values, at_points, work_points, tag_mode, trace_file, e);
    d.unclip();
    log_axes = saved_logs;
    if (trace_out) trace_out->commit_or_raise();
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
    // The null trace file keeps the second expression's lines out of the print file.
    plot_base->show_contours(d, values, level_values, work_points, no_tags ? -1 : 2, nullptr);
    d.unclip();
}

double Plot::integrate_2dplot(const DVector& values, const DVector& surface_weights) {
    TRACE_OWNED("Plot::integrate_2dplot", thread_index);
    const PlotMesh& mesh = *plot_base->pmesh;
    const int axis = run->parse_link ? run->parse_link->cylinder_axis() : 0;   // 1 XCYLINDER, 2 YCYLINDER
    // Cylindrical body integrals weight each node by the circumference at its radius: y when the
    // axis is X, x when it is Y. A node at radius 0.5 gets about 3.14. This case is tested before
    // the surface case and so wins over it.
    if (axis != 0 && body_integral) {
        DVector weights(values.length());
        for (int i = 1; i <= values.length(); ++i) {
            const DPoint3& p = mesh.pos[i];
            weights[i] = kTwoPi * (axis == 1 ? p.y : p.x);
        }
        return mesh.integrate_nodal(values, weights);
    }
    if (plot_base->onsurface > 0) return mesh.integrate_nodal(values, surface_weights);
    return mesh.integrate_nodal(values, DVector());
}

void Plot::get_loop_points(int loop, int count, Evaluator& e) {
    TRACE_OWNED("Plot::get_loop_points", thread_index);
    (void)e;
    const Domain* domain = run->plain_domain;
    // A missing domain, a loop number out of range or a count below 1 adds no seeds and raises no
    // error.
    if (!domain || loop < 1 || loop > domain->loops.count() || count < 1) return;
    const PlotMesh& mesh = *plot_base->pmesh;
    LoopWalk walk(mesh, function_data[1], flux_spacing != 0);
    // Loop entries carry a sign for direction. It is dropped, because add_edge walks from first
    // joint to second and the points are placed edge by edge.
    for (int signed_edge : domain->loops[loop].edges) walk.add_edge(domain->edges[std::abs(signed_edge)]);
    const double total_flux = walk.flux.back();
    if (flux_spacing && total_flux > 0)
        walk.place_by_flux(count, at_points);
    else
        walk.place_by_length(count, at_points);   // a constant function has no flux to space by
}
