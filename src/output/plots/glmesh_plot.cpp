// GLGRID plots: the boundary surface of a 3D mesh (or of the selected regions and
// layers) displaced through the three coordinate expressions and coloured by region or
// material, recorded for an OpenGL pane with the cell outlines; the label list holds the
// titles with the view caption.
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/face_list.h"
#include "drawing/fdrawing.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/gl_face_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The first analysed tree of coordinate expression k, or null.
const Tree* coordinate_form(const TreeVector2& forms, int k) {
    if (forms.count() < k || forms[k].count() == 0) return nullptr;
    return forms[k][1];
}

}  // namespace

void GLMeshPlot::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    thread_index = first.thread_index;   // drawn on the thread of its evaluator
    TRACE_OWNED("Plot::do_plot(GLMeshPlot)", thread_index);
    CompMesh& mesh = *run->comp_mesh;
    if (plot_base) plot_base->refmesh = &mesh;
    plot_setup(draw, first, second);
    std::vector<DoPlot::SurfaceFace> surface;
    DoPlot::surface_list(mesh, surface, plot_base->OnRegion, plot_base->OnLayer);
    FDrawing& d = *drawing;
    d.style = &page_style;
    d.select_list(1);
    glmesh_plot(surface, first);
    plot_labels(true, first);
    make_viewpoint();
    BString caption;
    view_string(caption, viewpoint);
    // The caption is on the titles for the legend only, however the legend ends.
    titles.push(caption);
    try {
        d.select_list(2);
        const DVector no_levels;
        d.draw_level_legend(no_levels, false, false, false, titles, 0, 0, 0);
    } catch (...) {
        titles.remove_at(titles.length());
        throw;
    }
    titles.remove_at(titles.length());
    // The OpenGL pane turns the scene itself.
    if (pane != 0) job_window::set_pane_rotatable(*run, pane, false);
    d.swap_redraw();
    if (draw) check_bmp();
    run->check_interrupt();
}

void GLMeshPlot::glmesh_plot(const std::vector<DoPlot::SurfaceFace>& surface, Evaluator& e) {
    TRACE_OWNED("GLMeshPlot::glmesh_plot", thread_index);
    FDrawing& d = *drawing;
    CompMesh& mesh = *run->comp_mesh;
    const Domain* domain = mesh.domain;
    const int colour_count = !domain ? 0 : paint_regions ? domain->regions.count() : domain->nmaterials;

    FaceList faces;
    DoPlot::ScenePlaces places;
    const Tree* x = coordinate_form(function_forms, 1);
    DoPlot::map_plot_surface2(mesh, d, faces, surface, x, coordinate_form(function_forms, 2),
                              coordinate_form(function_forms, 3), paint_regions, colour_count, e, places);
    GlFaceMesh gl;
    gl.build(faces, places, !no_lines,
             [&](int face, const DPoint3&, bool) { return static_cast<float>(faces.face_colour[face]); });
    if (gl.has_box) d.gl_box(gl.box);
    d.gl_triangles(gl.vertices, gl.cells);
    d.gl_lines(gl.lines);
}
