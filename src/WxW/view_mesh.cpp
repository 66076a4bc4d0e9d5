// The view job's Mesh pane: the initial mesh the run stored beside its plot file, read
// with the TRANSFER reader and drawn flat, or a 3D mesh as its boundary surface seen from
// the default view point; a note in the pane where there is no mesh to draw. A file the reader refuses is reported in the process log and leaves the pane
// empty; the plots stay viewable either way.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "WxW/page_item.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/view_page.h"
#include "WxW/view_thread.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "output/plots/mesh_scene.h"
#include "output/transfer/transfer_reader.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kMeshPane = 0;   // the side panel's Mesh pane
constexpr int kNoteSize = 20;

enum class MeshFile { missing, unreadable, read, refused };

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Opens the stored mesh; a refusal is logged as the view thread's run loop reports it.
MeshFile read_mesh(Transfer& reader, const std::string& path) {
    if (!file_exists(path)) return MeshFile::missing;
    try {
        return reader.open(path) ? MeshFile::read : MeshFile::unreadable;
    } catch (const RTException& error) {
        log_message("%s\n", error.message() ? error.message() : "");
    } catch (int code) {
        log_message("PDEThread Catches INT %d\n", code);
        if (!reader.message().empty()) log_message("%s\n", reader.message().c_str());
    } catch (...) {
        log_message("PDEThread Catches INT %d\n", Transfer::kReaderError);
    }
    return MeshFile::refused;
}

// A note centred in the pane.
void write_note(FDrawing& d, const char* text) {
    d.set_window_xy(false, 0, 0, 1, 1);
    d.sized_font(kNoteSize, 0);
    d.txcenter(0.5, 0.5);
    d.print(DPoint2{0.5, 0.5}, text);
}

const char* axis_name(const Transfer& reader, size_t i) {
    return reader.dimension_names.size() > i ? reader.dimension_names[i].c_str() : "";
}

void draw_flat(FDrawing& d, const Transfer& reader) {
    CompMesh& mesh = *reader.mesh;
    mesh.bounding_box();
    const DRect2 box{mesh.bbox.x0, mesh.bbox.y0, mesh.bbox.x1, mesh.bbox.y1};
    mesh.show_mesh(d, box, axis_name(reader, 0), axis_name(reader, 1), mesh.cellreg, false);
}

// The boundary faces coloured by region: the stored mesh has no domain, so its regions
// are counted from its cells.
void draw_surface(FDrawing& d, const Transfer& reader) {
    CompMesh& mesh = *reader.mesh;
    int regions = 1;
    for (int c = 1; c <= mesh.ncells; ++c) regions = std::max<int>(regions, mesh.cellreg[c]);
    ViewPoint view;
    Evaluator unused;   // the scene maps no coordinate forms
    DoPlot::show_3d_mesh(mesh, d, view, unused, true, true, true, 0, 0, regions, 0, true);
}

}  // namespace

// On the view thread: the drawing goes to the pane through the drawing's own
// task-queue calls.
void ViewThread::loadmesh() {
    TRACE_OWNED("ViewThread::loadmesh", index());
    if (closed_) return;
    PDEPanel* plot_panel = page().plot_panel;
    PlotPane* pane = plot_panel ? plot_panel->getplot(kMeshPane) : nullptr;
    if (!pane) return;
    if (mesh_drawing_) PlotWindow::unbind_page(&mesh_drawing_->page);
    mesh_drawing_.reset();
    mesh_style_ = std::make_unique<PlotStyle>();
    mesh_style_->init(PlotStyle::kColourScale, 0, 0, 0);
    mesh_drawing_ = std::make_unique<FDrawing>(pane, mesh_style_.get());
    FDrawing& d = *mesh_drawing_;
    d.connect(pane, plot_panel);
    pane->bind_page(&d.page);
    d.select_list(PageList::data_list);

    const std::string path = std::string(job_->directory.c_str()) + job_->name.c_str() + "_initialmesh.xfr";
    Transfer reader(nullptr, nullptr);
    const MeshFile outcome = read_mesh(reader, path);
    if (outcome == MeshFile::refused) return;
    plot_panel->setrotatable(kMeshPane, false);
    if (outcome == MeshFile::missing)
        write_note(d, "No Mesh File Found");
    else if (outcome == MeshFile::unreadable)
        write_note(d, "Mesh File Read Error");
    else if (reader.ndim == 1)
        write_note(d, "1D Mesh Not Shown");
    else if (reader.ndim == 2)
        draw_flat(d, reader);
    else {
        draw_surface(d, reader);
        plot_panel->setrotatable(kMeshPane, true);
    }
    d.swap_redraw();
}
