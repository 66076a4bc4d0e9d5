// SURFACE plots: one expression over a 2D plot domain drawn as the surface z = value,
// its triangles projected through the plot's viewpoint and painted in contour bands (or
// as a white wireframe with MESH) from the farthest to the nearest, inside a labelled
// 3D box, with the level legend and the viewpoint in its titles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/face_list.h"
#include "drawing/fdrawing.h"
#include "drawing/palette.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "drawing/page_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"

namespace {

constexpr double kBoxMargin = 1.1;   // the drawn box over the data box
constexpr int kCaptionDigits = 4;
constexpr double kDegreesPerRadian = 180 / ViewPoint::kPi;
constexpr int kCheckCells = 4096;
constexpr int kAllSides = 7;

// The viewpoint caption on the titles for the legend only: taken off again however the
// drawing ends, so that a failed drawing leaves no caption for the next one.
class PushedTitle {
public:
    PushedTitle(BStringVector& titles, const BString& text) : titles_(titles) { titles_.push(text); }
    ~PushedTitle() { titles_.remove_at(titles_.length()); }
    PushedTitle(const PushedTitle&) = delete;
    PushedTitle& operator=(const PushedTitle&) = delete;

private:
    BStringVector& titles_;
};

ViewPoint viewpoint_of(const PlotView& view) {
    ViewPoint v;
    if (view.form == PlotView::angles)
        v.set_polar(view.distance, 90 - view.elevation, view.azimuth);
    else if (view.form == PlotView::eye_in_plane)
        v.set_eye(view.eye_x, view.eye_y, view.elevation);
    return v;
}

double log_if(bool take, double v) { return take ? std::log(v) : v; }

}  // namespace

void Plot::make_viewpoint() {
    const PlotView* chosen = &view;
    if (chosen->form == PlotView::run_default && run) chosen = &run->plot_select.view;
    viewpoint = viewpoint_of(*chosen);
}

void Plot::view_string(BString& text, const ViewPoint& v) {
    BString number;
    text.assign_text("viewpoint(", 0);
    const double parts[3] = {v.eye.x, v.eye.y, (ViewPoint::kPi / 2 - v.zenith) * kDegreesPerRadian};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) text.append_char(',');
        format_number(number, kCaptionDigits, false, false, parts[k]);
        text.append(number);
    }
    text.append_char(')');
}

bool Plot::setup_value_surface(bool draw, Evaluator& first, Evaluator& second) {
    if (!setup_mesh_plot(draw, first, second)) return false;
    PlotBase& base = *plot_base;
    const int n = functions.count();
    if (function_data.length() != n) function_data.Resize(n, n);
    if (integrals.length() != n) integrals.resize(n, n);
    if (!base.build_contour_data(function_data[1], range, function_forms[1], first, on_surface, false)) {
        plot_crash(*drawing);
        return false;
    }
    const DRect2 frame = alt_frame ? base.fitbox : DRect2{base.zoombox.x0, base.zoombox.y0, base.zoombox.x1,
                                                          base.zoombox.y1};
    window[0] = frame.x0, window[1] = frame.y0, window[2] = frame.x1, window[3] = frame.y1;
    if (integrate) integrals[1] = integrate_2dplot(function_data[1], base.surfweight);
    return true;
}

void SurfacePlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("Plot::do_plot(SurfacePlot)", thread_index);
    if (!setup_value_surface(draw, first, second)) return;
    if (!print_only) {
        // CONTOURS = 0 still asks for automatic levels: at least one.
        if (level_list.length() > 0)
            surface_plot(level_list, 0);
        else
            surface_plot(levels, std::max<int>(contour_count, 1));
        plot_labels(true, first);
        // The pane may be turned: it redraws through redo_plot.
        job_window::set_pane_rotatable(*run, pane, true);
        drawing->set_redraw_kind(5);
        drawing->swap_redraw();
        if (draw) check_bmp();
    }
    if (print) print_2dplot(window, function_data, 1, first);
    run->check_interrupt();
}

void Plot::surface_plot(const DVector& level_source, int count) {
    TRACE_OWNED("Plot::surface_plot", thread_index);
    FDrawing& d = *drawing;
    d.style = &page_style;
    const bool explicit_levels = count <= 0;
    count = ranger(range, count);
    box3d.box = DRect3{window[0], window[1], range.low, window[2], window[3], range.high};
    box3d.update();
    d.select_list(1);
    if (!viewpoint_turned) make_viewpoint();
    viewpoint.aim(box3d);
    const PlotBase& base = *plot_base;
    d.set_box3d(box3d, log_axes, !(base.zoomed || matrix_form), false, 0, kBoxMargin);
    {
        BString caption;
        view_string(caption, viewpoint);
        PushedTitle pushed(titles, caption);
        surface_legend(level_source, explicit_levels, count);
    }
    d.select_list(1);
    d.set_window(d.frame, true);
    show_surface(function_data[1], levels, range);
}

void Plot::surface_legend(const DVector& level_source, bool explicit_levels, int count) {
    FDrawing& d = *drawing;
    d.select_list(2);
    const bool log_values = (log_axes & log_axes::kZ) != 0;
    if (explicit_levels) {
        levels.assign(level_source);
        range.low = levels[1];
        range.high = levels[levels.length()];
        fixed_range = true;
        if (!show_mesh) d.draw_level_legend(levels, true, log_values, true, titles, range.low, range.high, 0);
    } else if (show_mesh) {
        levels.resize(0);
        d.draw_level_legend(levels, true, true, false, titles, range.low, range.high, 0);
        Drawing::nice_levels(2, levels, true, fixed_range, range.low, range.high);
    } else if (log_values) {
        Drawing::nice_log_levels(count, levels, true, range.low, range.high);
        d.draw_level_legend(levels, true, true, true, titles, range.low, range.high, 0);
    } else {
        Drawing::nice_levels(count, levels, true, fixed_range, range.low, range.high);
        d.draw_level_legend(levels, true, false, true, titles, range.low, range.high, 0);
    }
}

void Plot::show_surface(const DVector& values, const DVector& level_values, const PlotRange& r) {
    TRACE_OWNED("Plot::show_surface", thread_index);
    const int64_t started = GlobalData::clock_ms();
    FDrawing& d = *drawing;
    const PlotMesh& mesh = *plot_base->pmesh;
    box3d.update();
    d.set_window(d.frame, true);
    d.set_view(viewpoint);

    // Every node projected once, with its squared plane distance from the eye.
    const int nodes = mesh.nnodes;
    DPoint2Vector seen;
    seen.resize(nodes);
    std::vector<double> node_distance(nodes + 1);
    for (int i = 1; i <= nodes; ++i) {
        const DPoint3& at = mesh.pos[i];
        const DPoint3 p{log_if(d.log3_x, at.x), log_if(d.log3_y, at.y),
                        d.log3_z ? std::log(std::max(r.low, values[i])) : values[i]};
        d.view.apply(seen[i], p);
        const double dx = p.x - viewpoint.eye.x, dy = p.y - viewpoint.eye.y;
        node_distance[i] = dx * dx + dy * dy;
    }
    // The cells by their nearest corner, drawn farthest first (painter's order).
    std::vector<int> order;
    std::vector<double> cell_distance(mesh.ncells + 1);
    order.reserve(mesh.ncells);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        const int a = mesh.nodix(c, 1), b = mesh.nodix(c, 2), e = mesh.nodix(c, 3);
        if (a <= 0 || b <= 0 || e <= 0) continue;
        cell_distance[c] = std::min({node_distance[a], node_distance[b], node_distance[e]});
        order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return cell_distance[p] > cell_distance[q]; });

    box3d.box.z0 = level_values[1];
    box3d.box.z1 = level_values[level_values.length()];
    // The title is the plotted expression's text; a plot without one names the value
    // axis after its function.
    const char* z_title = titles.length() > 0            ? titles[1].c_str()
                          : function_labels.length() > 0 ? function_labels[1].c_str()
                                                         : "";
    d.draw_box3d_axes(box3d.box, plot_base->axlabel.c_str(), plot_base->aylabel.c_str(), z_title, false);

    const Palette& palette = process_palette();
    int drawn = 0;
    for (int c : order) {
        const int a = mesh.nodix(c, 1), b = mesh.nodix(c, 2), e = mesh.nodix(c, 3);
        const DPoint2 &pa = seen[a], &pb = seen[b], &pe = seen[e];
        if (show_mesh) {
            const double area = (pb.x - pa.x) * (pe.y - pa.y) - (pe.x - pa.x) * (pb.y - pa.y);
            if (area > 0)
                d.fill_triangle(pa, pb, pe, palette.white, palette.black, kAllSides);
            else
                d.fill_triangle(pa, pb, pe, palette.gray90, palette.gray60, kAllSides);
        } else {
            d.paint_triangle(pa, pb, pe, level_values, fixed_range, values[a], values[b], values[e]);
        }
        // The job's stop and pause requests are the job thread's: a redraw of a turned
        // pane on the main thread leaves them for it.
        if (++drawn % kCheckCells == 0 && !is_thread_at(kMainThreadIndex)) run->checkpoint();
    }
    if (report_flags::timing())
        if (FILE* file = find_thread_context(thread_index)->error_file)
            std::fprintf(file, "Timing: SHOW_SURFACE = %d ms\n", static_cast<int>(GlobalData::clock_ms() - started));
}

void Plot::redo_plot(void* pane_window) {
    TRACE("Plot::redo_plot");
    FDrawing& d = *drawing;
    d.connect(pane_window, d.panel);
    d.select_list(PageList::data_list);
    try {
        if (kind == plot_kind::surface) {
            // From now on the plot keeps the turned view, in later passes too.
            viewpoint_turned = true;
            if (level_list.length() == 0)
                surface_plot(levels, std::max<int>(contour_count, 1));
            else
                surface_plot(level_list, 0);
        } else if (kind == plot_kind::grid_3d) {
            redo_face_scene(d);
        } else {
            Dialog::pause_quit(run ? run->script_name.c_str() : nullptr, "illegal rotation request");
        }
    } catch (const RTException& e) {
        log_message("Redo_Plot Runtime Exception: %s\n", e.what());
        Dialog::askok("Redo_Plot", e.what());
    }
    // A surface keeps the legend of its last pass: only the surface changes. A face scene
    // shows its new viewpoint in the caption. A refused turn drew nothing, and the pane
    // keeps the picture it has.
    if (d.page) {
        if (DrawList* labels = d.page->list(PageList::label_list)) {
            if (kind == plot_kind::grid_3d && labels->load_words() > 0)
                labels->swap();
            else
                labels->clear_load();
        }
        if (DrawList* data = d.page->list(PageList::data_list); data && data->load_words() > 0) data->swap();
    }
    d.redraw();
}

// The stored face scene seen from the turned viewpoint, and the titles with the new
// viewpoint caption. A plot whose last pass found no faces keeps its empty page.
void Plot::redo_face_scene(FDrawing& d) {
    if (!faces || faces->points.length() == 0) return;
    faces->draw(d, viewpoint, true);
    BString caption;
    view_string(caption, viewpoint);
    PushedTitle pushed(titles, caption);
    d.select_list(PageList::label_list);
    DVector no_levels;
    no_levels.set_name("nolevels");
    d.draw_level_legend(no_levels, false, false, false, titles, 0, 0, 0);
}
