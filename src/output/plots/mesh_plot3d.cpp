// GRID ( x , y , z ): the boundary faces of a 3D problem's mesh, deformed through the
// three coordinate expressions, or a 2D problem's whole mesh, drawn as a 3D face scene
// from the plot's viewpoint with the viewpoint caption on the titles.
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/mesh_scene.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The caption stays on the titles for the legend only, however the drawing ends.
class PushedCaption {
public:
    PushedCaption(BStringVector& titles, const BString& text) : titles_(titles) { titles_.push(text); }
    ~PushedCaption() { titles_.remove_at(titles_.length()); }
    PushedCaption(const PushedCaption&) = delete;
    PushedCaption& operator=(const PushedCaption&) = delete;

private:
    BStringVector& titles_;
};

}  // namespace

void MeshPlot::do_grid_3d(bool draw, Evaluator& first, Evaluator& second) {
    thread_index = first.thread_index;   // drawn on the thread of its evaluator
    TRACE_OWNED("Plot::do_plot(MeshPlot)", thread_index);
    plot_setup(draw, first, second);
    CompMesh& mesh = *run->comp_mesh;
    FDrawing& d = *drawing;
    d.style = &page_style;
    make_viewpoint();
    if (print_only) return run->check_interrupt();
    if (kind == plot_kind::grid_2d_scene) {
        DoPlot::show_3d_mesh(mesh, d, viewpoint, first, true, true, true, 0, 0, 0, 0, true);
        plot_labels(true, first);
        d.swap_redraw();
        if (draw) check_bmp();
        return run->check_interrupt();
    }
    if (!DoPlot::show_3d_grid(mesh, d, *this, *plot_base, run->axis_names[0].c_str(), run->axis_names[1].c_str(),
                              run->axis_names[2].c_str(), first)) {
        // The empty page is shown and exported as it is: labels drawn over it would
        // swap it away.
        empty_plot(d);
        if (draw) check_bmp();
        return run->check_interrupt();
    }
    plot_labels(true, first);
    BString caption;
    view_string(caption, viewpoint);
    {
        PushedCaption pushed(titles, caption);
        d.select_list(2);
        DVector no_levels;
        d.draw_level_legend(no_levels, false, false, false, titles, 0, 0, 0);
    }
    // The pane may be turned: it redraws the face scene through redo_plot.
    job_window::set_pane_rotatable(*run, pane, true);
    d.swap_redraw();
    if (draw) check_bmp();
    run->check_interrupt();
}
