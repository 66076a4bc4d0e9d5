// The 3D scenes of a finished box run in process: the GRID(x, y, z) pane turned redraws
// its stored face scene for the new view, the mesher's diagnostic views in the Mesh pane
// are drawn again on a turn only while the job waits in their pause question, and the
// run's plot file opened in a view tab shows the stored 3D mesh as a face scene.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rotate_window.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "WxW/view_thread.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing_fixture.h"
#include "drawing/face_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "output/plots/debug_mesh.h"
#include "output/plots/mesh_scene.h"
#include "output/plots/plot.h"
#include "output/transfer/transfer_reader.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;
using window_test::idle;
using window_test::notebook;
using window_test::run_events_until;

constexpr int kMeshPane = 0;
constexpr int kGridPane = 1;

// u = z in the unit box; the GRID plot shows the box's boundary faces.
const char* const kBox =
    "TITLE 'box'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nEXTRUSION z = 0, 1\n"
    "BOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n  SURFACE 2 VALUE(u) = 1\n  REGION 1\n"
    "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  GRID(x, y, z)\nEND\n";

std::vector<drawing_test::Record> shown_records(PlotPane* pane, int list) {
    PageList* page = pane->page_list();
    if (!page || !page->list(list)) return {};
    return drawing_test::display_records(*page->list(list));
}

std::vector<std::string> texts_of(const std::vector<drawing_test::Record>& records) {
    std::vector<std::string> texts;
    for (const drawing_test::Record& r : records) {
        if (r.op != DLprint) continue;
        std::string text;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
        texts.push_back(text);
    }
    return texts;
}

int count_of(const std::vector<drawing_test::Record>& records, int op) {
    int n = 0;
    for (const drawing_test::Record& r : records) n += r.op == op;
    return n;
}

// The lines drawn in the pen colour.
int lines_in(const std::vector<drawing_test::Record>& records, int pen) {
    int n = 0, current = -1;
    for (const drawing_test::Record& r : records) {
        if (r.op == DLpencolorop && !r.data.empty()) current = static_cast<int>(r.data[0]);
        if (r.op == DLline) n += current == pen;
    }
    return n;
}

std::string caption_of(PlotPane* pane) {
    for (const std::string& t : texts_of(shown_records(pane, PageList::label_list)))
        if (t.rfind("viewpoint(", 0) == 0) return t;
    return "";
}

std::string dialog_text(wxDialog* box) {
    std::string text;
    for (wxWindow* child : box->GetChildren())
        if (auto* label = wxDynamicCast(child, wxStaticText)) text += label->GetLabel().utf8_string();
    return text;
}

class TurnedScenes : public ::testing::Test {
protected:
    TurnedScenes() { global_data().preferences = &preferences_; }
    ~TurnedScenes() override { global_data().preferences = nullptr; }

    void SetUp() override {
        job = window_test::open_script(folder.write("box.pde", kBox));
        ASSERT_TRUE(job);
        notebook().runjob(job, false);
        ASSERT_TRUE(run_events_until([&] { return !idle(job); }, 10000));
        ASSERT_TRUE(run_events_until([&] { return idle(job); }, 60000));
        panel = job->plot_page->plot_panel;
        controls = job->plot_page->side_panel->rotation_controls;
        run = job->thread->run_context.get();
        ASSERT_TRUE(panel && controls && run && run->comp_mesh && run->debug_views);
    }
    void TearDown() override {
        if (controls && controls->is_open()) controls->cancel();
        if (run && panel && panel->held_plot_lock == &run->plot_lock) {
            run->plot_lock.unlock("test");
            panel->held_plot_lock = nullptr;
        }
        window_test::close_all();
    }
    // What the pane menu does before Rotate: the panel takes the job's plot lock.
    void hold_plot_lock() {
        ASSERT_TRUE(run->plot_lock.try_lock("Pane0", 0));
        panel->held_plot_lock = &run->plot_lock;
    }

    // Runs the view on a thread standing for the job's: while its pause question is open
    // the answer's action runs on the main thread, then Continue is pressed.
    void pause_in_view(const std::function<void(DebugMesh&)>& view, const std::function<void()>& while_open,
                       std::string& question) {
        window_test::Answerer answers({[&](wxDialog* box) {
            question = dialog_text(box);
            while_open();
            window_test::press(wxID_YES)(box);
        }});
        std::atomic<bool> done{false};
        std::thread job_side([&] {
            try {
                view(*run->debug_views);
            } catch (const RTException&) {
            }
            done = true;
        });
        EXPECT_TRUE(run_events_until([&] { return done.load(); }, 20000));
        job_side.join();
        EXPECT_EQ(answers.answered(), 1);
    }

    TempFolder folder;
    Config preferences_;
    PageItem* job = nullptr;
    PDEPanel* panel = nullptr;
    RotateControls* controls = nullptr;
    PDEData* run = nullptr;
};

// The scene's faces on the sides of the unit box that the eye sees: on a box, a face is
// turned towards the eye exactly when the eye lies beyond the face's side.
int faces_seen_from(const FaceList& faces, const DPoint3& eye) {
    int seen = 0;
    for (int f = 1; f <= faces.face_count(); ++f) {
        const DPoint3& a = faces.points[faces.corners[0][f]];
        const DPoint3& b = faces.points[faces.corners[1][f]];
        const DPoint3& c = faces.points[faces.corners[2][f]];
        const double at[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
        const double eye_at[3] = {eye.x, eye.y, eye.z};
        for (int axis = 0; axis < 3; ++axis) {
            const double side = at[axis][0];
            if (std::abs(at[axis][1] - side) > 1e-9 || std::abs(at[axis][2] - side) > 1e-9) continue;
            if ((side > 0.5 && eye_at[axis] > 1) || (side < 0.5 && eye_at[axis] < 0)) ++seen;
            break;
        }
    }
    return seen;
}

TEST_F(TurnedScenes, ATurnedGridPaneRedrawsItsFaceSceneForTheNewView) {
    PlotPane* grid = panel->getplot(kGridPane);
    ASSERT_TRUE(grid && grid->plot.load());
    Plot& plot = *grid->plot.load();
    ASSERT_TRUE(plot.faces);
    EXPECT_TRUE(grid->rotatable.load());
    EXPECT_EQ(grid->redraw_kind.load(), 5);
    const std::vector<drawing_test::Record> first = shown_records(grid, PageList::data_list);
    EXPECT_EQ(count_of(first, DLpolyfill), faces_seen_from(*plot.faces, plot.viewpoint.eye));
    const std::string first_caption = caption_of(grid);
    ASSERT_FALSE(first_caption.empty());
    const int stored_faces = plot.faces->face_count();

    hold_plot_lock();
    grid->rotate();
    ASSERT_TRUE(controls->is_open());
    struct Turn {
        double polar, azimuth;
        const char* elevation;   // 90 - polar, the caption's last figure
    };
    // From above a corner (three sides seen), and from above the y = 0 side (two).
    for (const Turn& t : {Turn{60, 30, ", 30.0)"}, Turn{20, -100, ", 70.0)"}}) {
        SCOPED_TRACE(t.elevation);
        grid->setview(t.polar, t.azimuth);
        const ViewPoint& view = plot.viewpoint;
        EXPECT_NEAR(view.zenith, t.polar * 0.017453292519943295, 1e-12);
        EXPECT_NEAR(view.azimuth, t.azimuth * 0.017453292519943295, 1e-12);
        EXPECT_EQ(plot.faces->face_count(), stored_faces) << "the stored scene is drawn, not rebuilt";
        const std::vector<drawing_test::Record> turned = shown_records(grid, PageList::data_list);
        EXPECT_EQ(count_of(turned, DLpolyfill), faces_seen_from(*plot.faces, view.eye));
        const std::string caption = caption_of(grid);
        EXPECT_NE(caption, first_caption);
        EXPECT_NE(caption.find(t.elevation), std::string::npos) << caption;
    }
    EXPECT_EQ(plot.titles.length(), 1) << "the caption is taken off the titles again";
}

// A whole-mesh view and a node-neighbourhood view of the run's mesh: a turn while the
// question is open draws the view again; after the answer a turn of the numbered view
// leaves the lists alone, and after show_and_pause the pane falls back to the status mesh.
TEST_F(TurnedScenes, ADebugViewIsRedrawnOnlyWhileItsPauseIsOpen) {
    PlotPane* mesh_pane = panel->getplot(kMeshPane);
    ASSERT_TRUE(mesh_pane);
    CompMesh* mesh = run->comp_mesh.get();
    hold_plot_lock();
    mesh_pane->rotate();
    ASSERT_TRUE(controls->is_open());
    const int gray = process_palette().gray50;

    std::string question;
    const void* drawn = nullptr;
    pause_in_view([&](DebugMesh& v) { v.show_mesh(mesh, "Mesh Construction Has Failed", true, 0, 0); },
                  [&] {
                      EXPECT_EQ(mesh_pane->redraw_kind.load(), 1);
                      const std::vector<drawing_test::Record> shown = shown_records(mesh_pane, PageList::data_list);
                      EXPECT_GT(lines_in(shown, gray), 0) << "the view is in view before the question";
                      drawn = mesh_pane->page_list()->list(PageList::data_list)->display_head;
                      mesh_pane->setview(40, 50);
                      EXPECT_NE(mesh_pane->page_list()->list(PageList::data_list)->display_head, drawn)
                          << "turned while paused: drawn again";
                      EXPECT_EQ(lines_in(shown_records(mesh_pane, PageList::data_list), gray), lines_in(shown, gray));
                      EXPECT_NEAR(run->status_view.azimuth, 50 * 0.017453292519943295, 1e-12);
                  },
                  question);
    EXPECT_EQ(question, "Mesh Construction Has Failed");
    EXPECT_EQ(texts_of(shown_records(mesh_pane, PageList::footer_list)),
              std::vector<std::string>{"Mesh Construction Has Failed"});

    DrawList* data = mesh_pane->page_list()->list(PageList::data_list);
    const void* answered = data->display_head;
    mesh_pane->setview(10, 20);
    EXPECT_EQ(data->display_head, answered) << "after the answer a turn redraws nothing";
    EXPECT_EQ(data->load_words(), 0);

    pause_in_view([&](DebugMesh& v) { v.show_and_pause(mesh, 1, "link"); },
                  [&] {
                      EXPECT_EQ(mesh_pane->redraw_kind.load(), 3);
                      const void* before = data->display_head;
                      mesh_pane->setview(30, 60);
                      EXPECT_NE(data->display_head, before);
                      EXPECT_EQ(lines_in(shown_records(mesh_pane, PageList::data_list), process_palette().red), 6)
                          << "the focus cell's six legs";
                  },
                  question);
    EXPECT_EQ(question, "link");
    const void* after = data->display_head;
    mesh_pane->setview(35, 65);
    EXPECT_NE(data->display_head, after) << "the ended run's status mesh is drawn instead";
    const std::vector<drawing_test::Record> status = shown_records(mesh_pane, PageList::data_list);
    EXPECT_GT(count_of(status, DLpolyfill), 0) << "the mesh's surface";
    EXPECT_EQ(lines_in(status, process_palette().red), 0);
}

// The boundary faces of the stored mesh on the sides x = 0, y = 0 and z = 1 of the unit
// box: those the default view point (azimuth 247.5 degrees, 30 degrees above the
// horizon) sees.
int stored_faces_seen_by_default(const std::string& mesh_file) {
    Transfer reader(nullptr, nullptr);
    if (!reader.open(mesh_file)) return -1;
    const CompMesh& mesh = *reader.mesh;
    std::vector<DoPlot::SurfaceFace> list;
    DoPlot::surface_list(mesh, list, NVector(), NVector());
    int seen = 0;
    for (const DoPlot::SurfaceFace& entry : list) {
        bool x0 = true, y0 = true, z1 = true;
        for (int k = 0; k < 3; ++k) {
            const DPoint3& p = mesh.pos[mesh.nodix(entry.cell, local_numbering::kTetFace[entry.face][k])];
            x0 = x0 && std::abs(p.x) < 1e-9;
            y0 = y0 && std::abs(p.y) < 1e-9;
            z1 = z1 && std::abs(p.z - 1) < 1e-9;
        }
        seen += x0 || y0 || z1;
    }
    return seen;
}

TEST_F(TurnedScenes, TheViewerShowsTheStored3dMeshAsAFaceScene) {
    std::string plot_file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("")))
        if (entry.path().filename() == "box.pg8") plot_file = entry.path().string();
    ASSERT_FALSE(plot_file.empty());
    window_test::Answerer none({});
    PageItem* view = notebook().GUIcreatejob(BString(plot_file.c_str()), job_type::kView, false, false);
    ASSERT_TRUE(view && view->view_page);
    PlotPane* pane = nullptr;
    run_events_until([&] { return (pane = view->view_page->plot_panel->getplot(kMeshPane)) != nullptr; }, 20000);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(run_events_until([&] { return count_of(shown_records(pane, PageList::data_list), DLpolyfill) > 0; },
                                 20000));
    const std::vector<drawing_test::Record> shown = shown_records(pane, PageList::data_list);
    const std::string mesh_file = plot_file.substr(0, plot_file.size() - 4) + "_initialmesh.xfr";
    const int expected = stored_faces_seen_by_default(mesh_file);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(count_of(shown, DLpolyfill), expected);
    for (const std::string& text : texts_of(shown)) EXPECT_EQ(text.find("not available"), std::string::npos) << text;
    EXPECT_TRUE(pane->rotatable.load());
    EXPECT_EQ(none.answered(), 0);
}

}  // namespace
