// The OpenGL canvas of a plot pane, in process: a unit cube's surface of twelve
// triangles in three palette colours, with its bounding box and outline, painted on the
// canvas and read back; the keys that zoom, reset, shift and spin it; the vertex numbers
// of a damaged list; and, on a display without OpenGL, the pane's text in its place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <memory>
#include <thread>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/radiobut.h>
#include <set>

#include "WxW/gl_canvas.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/export_rules.h"
#include "WxW/view_page.h"
#include "WxW/view_thread.h"
#include "baselib/runtime/bfile.h"
#include "run/config.h"
#include "run/global_data.h"
#include "support/plot_file_fixture.h"
#include "run/pde_thread.h"
#include "support/temp_folder.h"
#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "window_session.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb palette_colour(int index) {
    const uint32_t rgb = palette_rgb24_of(process_palette(), index);
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}

// The unit cube's six faces, two triangles each, every face with vertices of its own in
// its colour: the x faces blue, the y faces green, the z faces red; its box and its
// twelve edges as indexed lines. With bad_numbers a thirteenth cell and a line name
// vertices the table does not have.
std::unique_ptr<PageList> cube_page(bool bad_numbers = false) {
    const Palette& palette = process_palette();
    SPoint4Vector vertices;
    LPoint3Vector cells;
    LPointVector edges;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int colour = axis == 0 ? palette.blue : axis == 1 ? palette.green : palette.red;
            const int first = vertices.length() + 1;
            const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = static_cast<float>(side);
                p[(axis + 1) % 3] = static_cast<float>(c[0]);
                p[(axis + 2) % 3] = static_cast<float>(c[1]);
                vertices.push(SPoint4{p[0], p[1], p[2], static_cast<float>(colour)});
            }
            cells.push(LPoint3{first, first + 1, first + 2});
            cells.push(LPoint3{first, first + 2, first + 3});
            for (int k = 0; k < 4; ++k) edges.push(LPoint{first + k, first + (k + 1) % 4});
        }
    if (bad_numbers) {
        cells.push(LPoint3{1, 2, 99});
        edges.push(LPoint{0, 1});
    }
    Drawing drawing;
    DRect3 box{0, 0, 0, 1, 1, 1};
    drawing.gl_box(box);
    drawing.gl_triangles(vertices, cells);
    drawing.gl_lines(edges);
    drawing.page->swap_lists();
    return std::move(drawing.page);
}

// A pane in a frame of its own showing the cube page as an OpenGL plot.
struct CubePane {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "cube", wxDefaultPosition, wxSize(500, 420));
    PlotPane* pane = new PlotPane(frame, 1, "cube");

    explicit CubePane(bool bad_numbers = false) {
        pane->owned_page_list = cube_page(bad_numbers);
        pane->bind_page(&pane->owned_page_list);
        pane->opengl = true;
        frame->Show();
        window_test::run_events_until([&] { return pane->GetClientSize().GetWidth() > 100; });
        pane->refresh_plot();
        window_test::run_events_until([&] { return pane->isglwindow() && pane->canvas()->IsShownOnScreen(); });
    }
    ~CubePane() {
        frame->Destroy();
        window_test::run_events_until([] { return false; }, 50);
    }
    GLCanvas& canvas() const { return *pane->canvas(); }
    // The canvas's picture after the pending paints.
    wxImage picture() {
        canvas().Refresh(false);
        canvas().Update();
        window_test::run_events_until([] { return false; }, 100);
        std::unique_ptr<wxBitmap> bitmap = canvas().glbitmap();
        return bitmap ? bitmap->ConvertToImage() : wxImage();
    }
    void key(int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(&canvas());
        canvas().ProcessWindowEvent(event);
    }
};

struct Census {
    long non_white = 0;
    double mean_y = 0;
    long of(const wxImage& image, Rgb colour) const {
        long n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += Rgb{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)} == colour;
        return n;
    }
};

Census census(const wxImage& image) {
    Census c;
    double y_sum = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!(image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255)) {
                ++c.non_white;
                y_sum += y;
            }
    if (c.non_white > 0) c.mean_y = y_sum / c.non_white;
    return c;
}

bool same(const wxImage& a, const wxImage& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

class GlCanvasPane : public testing::Test {
protected:
    void SetUp() override {
        if (!opengl_display_available()) GTEST_SKIP() << "no OpenGL on this display";
    }
};

TEST_F(GlCanvasPane, TheCubeShowsItsThreeColoursOnWhiteOnTheCanvas) {
    CubePane shown;
    ASSERT_TRUE(shown.pane->isglwindow());
    EXPECT_FALSE(shown.pane->surface(surface_kind::kData)->IsShown()) << "the canvas takes the data slot";
    // The start view shows the front and the top; thirty degrees more show a side too.
    for (int k = 0; k < 30; ++k) shown.key('D');
    const wxImage image = shown.picture();
    ASSERT_TRUE(image.IsOk());
    const Palette& palette = process_palette();
    Census c;
    for (int colour : {palette.red, palette.green, palette.blue})
        EXPECT_GT(c.of(image, palette_colour(colour)), 100) << colour;
    EXPECT_GT(c.of(image, Rgb{255, 255, 255}), image.GetWidth() * image.GetHeight() / 2);
}

// Z three times grows the picture by 1.1^6 in area; 0 gives the first picture back; an
// arrow shifts it (Up moves it up) and Shift+0 takes the shift back.
TEST_F(GlCanvasPane, KeysZoomResetAndShiftThePicture) {
    CubePane shown;
    const wxImage first = shown.picture();
    const Census before = census(first);
    ASSERT_GT(before.non_white, 1000);
    for (int k = 0; k < 3; ++k) shown.key('Z');
    const Census zoomed = census(shown.picture());
    EXPECT_NEAR(static_cast<double>(zoomed.non_white) / before.non_white, std::pow(1.1, 6), 0.1 * std::pow(1.1, 6));
    shown.key('0');
    EXPECT_TRUE(same(shown.picture(), first)) << "0 restores the zoom";

    shown.key(WXK_UP);
    const Census up = census(shown.picture());
    EXPECT_LT(up.mean_y, before.mean_y - 5) << "Up moves the picture up";
    EXPECT_FLOAT_EQ(shown.canvas().view().ypan, -0.05f);
    wxKeyEvent shift_zero(wxEVT_KEY_DOWN);
    shift_zero.m_keyCode = '0';
    shift_zero.m_shiftDown = true;
    shown.canvas().ProcessWindowEvent(shift_zero);
    EXPECT_EQ(shown.canvas().view().ypan, 0);
    EXPECT_TRUE(same(shown.picture(), first)) << "Shift+0 takes the shift back";

    shown.key('D');
    EXPECT_FLOAT_EQ(shown.canvas().view().yrot, 6);
    EXPECT_FALSE(same(shown.picture(), first)) << "D turns the picture";
}

TEST_F(GlCanvasPane, SpaceSpinsThePictureAndStopsIt) {
    CubePane shown;
    shown.key(WXK_SPACE);
    EXPECT_TRUE(shown.canvas().spinning());
    const wxImage a = shown.picture();
    window_test::run_events_until([] { return false; }, 500);
    const wxImage b = shown.picture();
    EXPECT_FALSE(same(a, b)) << "a spinning picture turns";
    shown.key(WXK_SPACE);
    EXPECT_FALSE(shown.canvas().spinning());
    const float yrot = shown.canvas().view().yrot;
    shown.key(',');
    shown.key('.');
    EXPECT_EQ(shown.canvas().view().spin_interval, 100) << "comma and period only repaint while stopped";
    window_test::run_events_until([] { return false; }, 300);
    EXPECT_EQ(shown.canvas().view().yrot, yrot);
}

// A cell and a line that name vertices outside the table are left out: the picture is
// the sound cube's.
TEST_F(GlCanvasPane, CellsAndLinesWithUnknownVerticesAreLeftOut) {
    wxImage sound;
    {
        CubePane shown;
        sound = shown.picture();
    }
    CubePane damaged(true);
    EXPECT_TRUE(same(damaged.picture(), sound));
}

// A drag with the left button turns the picture by half a degree a pixel, with Shift
// held shifts it; a wheel step zooms.
TEST_F(GlCanvasPane, DragsTurnOrShiftAndTheWheelZooms) {
    CubePane shown;
    auto mouse = [&](wxEventType type, int x, int y, bool left, int rotation = 0) {
        wxMouseEvent event(type);
        event.m_x = x, event.m_y = y;
        event.m_leftDown = left;
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(&shown.canvas());
        shown.canvas().ProcessWindowEvent(event);
    };
    const gl_view::View start = shown.canvas().view();
    mouse(wxEVT_LEFT_DOWN, 100, 100, true);
    mouse(wxEVT_MOTION, 110, 96, true);
    EXPECT_FLOAT_EQ(shown.canvas().view().yrot, start.yrot + 5);
    EXPECT_FLOAT_EQ(shown.canvas().view().xrot, start.xrot - 2);
    mouse(wxEVT_LEFT_UP, 110, 96, false);
    mouse(wxEVT_MOTION, 150, 150, false);
    EXPECT_FLOAT_EQ(shown.canvas().view().yrot, start.yrot + 5) << "no turn without the button";
    mouse(wxEVT_MOUSEWHEEL, 100, 100, false, -120);
    EXPECT_NEAR(shown.canvas().view().zoom, start.zoom / 1.1f, 1e-6);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, false, 120);
    EXPECT_NEAR(shown.canvas().view().zoom, start.zoom, 1e-6);
}

// A PNG export of the pane holds the canvas's picture at (W/50, 6H/100), scaled to
// 0.64 W by 0.85 H: the picture's centre, inside the cube's front, lands at the centre
// of that place.
TEST_F(GlCanvasPane, APngExportPlacesTheCanvasPicture) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    CubePane shown;
    const wxImage canvas = shown.picture();
    const int cx = canvas.GetWidth() / 2, cy = canvas.GetHeight() / 2;
    const Rgb front{canvas.GetRed(cx, cy), canvas.GetGreen(cx, cy), canvas.GetBlue(cx, cy)};
    ASSERT_EQ(front, palette_colour(process_palette().green));
    test_support::TempFolder folder;
    const std::string base = folder.path("cube");
    shown.pane->exportplot(base.c_str(), export_rules::kPng, 640, 1);
    wxImage page;
    ASSERT_TRUE(page.LoadFile(wxString::FromUTF8(base + ".png"), wxBITMAP_TYPE_PNG));
    const int w = page.GetWidth(), h = page.GetHeight();
    EXPECT_EQ(w, 640);
    const int x = w / 50 + static_cast<int>(0.64 * w / 2), y = 6 * h / 100 + static_cast<int>(0.85 * h / 2);
    EXPECT_EQ((Rgb{page.GetRed(x, y), page.GetGreen(x, y), page.GetBlue(x, y)}), front);
    const int left = w / 50 - 2;
    EXPECT_EQ((Rgb{page.GetRed(left, y), page.GetGreen(left, y), page.GetBlue(left, y)}), (Rgb{255, 255, 255}))
        << "nothing left of the picture's place";
}

// The pane menu's Export of an OpenGL pane offers no EPS or SVG; a choice of SVG made
// earlier for a 2D pane stays chosen.
TEST_F(GlCanvasPane, ExportOffersNoVectorFormatsForTheCanvasAndKeepsTheEarlierChoice) {
    export_rules::export_settings() = {};
    export_rules::export_settings().format = export_rules::kSvg;
    export_rules::export_settings().extension = ".svg";
    CubePane shown;
    bool eps = true, svg = true, svg_chosen = false;
    window_test::Answerer answer({[&](wxDialog* dialog) {
        svg = dialog->FindWindow(export_rules::kFormats[2].id)->IsEnabled();
        eps = dialog->FindWindow(export_rules::kFormats[3].id)->IsEnabled();
        svg_chosen = static_cast<wxRadioButton*>(dialog->FindWindow(export_rules::kFormats[2].id))->GetValue();
        window_test::close_box()(dialog);
    }});
    wxCommandEvent command(wxEVT_MENU, command::kPaneExport);
    shown.pane->ProcessWindowEvent(command);
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_FALSE(eps);
    EXPECT_FALSE(svg);
    EXPECT_TRUE(svg_chosen);
    export_rules::export_settings() = {};
}

// A run's GLSURFACE plot: its pane shows the canvas in the level colours, the CONTOUR's
// pane its 2D surface; exploded, the big pane shows the canvas with the pane's view and
// takes over its spin, and imploding hands both back.
TEST_F(GlCanvasPane, ARunsGlSurfacePaneShowsTheCanvasAndExplodesWithItsView) {
    test_support::TempFolder folder;
    PageItem* job = window_test::open_script(folder.write(
        "plate.pde", "TITLE 'plate'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) = 8\nBOUNDARIES\n  REGION 1\n"
                     "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                     "PLOTS\n  GLSURFACE(u)\n  CONTOUR(u)\nEND\n"));
    ASSERT_TRUE(job);
    window_test::notebook().runjob(job, false);
    ASSERT_TRUE(window_test::run_events_until([&] { return job->thread->job_state.load() != PDEIdle; }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return window_test::idle(job); }, 60000));
    PDEPanel& panel = *job->plot_page->plot_panel;
    PlotPane* surface = panel.getplot(1);
    ASSERT_TRUE(window_test::run_events_until([&] { return surface->isglwindow(); }, 5000));
    EXPECT_FALSE(panel.getplot(2)->isglwindow());
    window_test::run_events_until([] { return false; }, 200);
    std::unique_ptr<wxBitmap> bitmap = surface->canvas()->glbitmap();
    ASSERT_TRUE(bitmap);
    const wxImage image = bitmap->ConvertToImage();
    std::set<int> scale;
    const Palette& palette = process_palette();
    for (int k = 1; k <= palette.colour_scale.length(); ++k) scale.insert(static_cast<int>(palette_rgb24_of(palette, palette.colour_scale[k])));
    std::set<int> seen;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int rgb = image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y);
            if (scale.count(rgb)) seen.insert(rgb);
        }
    EXPECT_GT(seen.size(), 10u) << "the surface in the colours of its levels";

    surface->canvas()->zoom_steps(2);
    surface->canvas()->start_spin();
    panel.GUIexplode(1);
    PlotPane& big = *panel.big_pane();
    ASSERT_TRUE(big.isglwindow());
    EXPECT_EQ(big.canvas()->view().zoom, surface->canvas()->view().zoom);
    EXPECT_TRUE(big.canvas()->spinning());
    EXPECT_FALSE(surface->canvas()->spinning()) << "only the big pane spins";
    big.canvas()->zoom_steps(1);
    panel.GUIimplode(1);
    EXPECT_FALSE(big.isglwindow());
    EXPECT_TRUE(surface->canvas()->spinning());
    EXPECT_NEAR(surface->canvas()->view().zoom, 1.3 * std::pow(1.1, 3), 1e-5) << "the big pane's view comes back";
    surface->canvas()->stop_spin();
    window_test::close_all();
}

// A stored scene: a plot file whose one record (kind 21) holds the cube opens in the
// viewer with the cube on the pane's canvas.
TEST_F(GlCanvasPane, AStoredSceneOpensInTheViewerOnTheCanvas) {
    Config preferences;
    global_data().preferences = &preferences;
    const std::unique_ptr<PageList> cube = cube_page();
    test_support::PlotFile file(0, 3, {{1, 0.5, {1}}}, false, "Calydor 8.00", 21, [&](BFile& out, int slot) {
        for (int k = 0; k < 4; ++k) DrawList::write_list(cube->list(k + 1), out, 4 * slot + k);
    });
    {
        window_test::Answerer none({});
        PageItem* job = window_test::notebook().GUIcreatejob(BString(file.path().c_str()), job_type::kView, false, false);
        ASSERT_NE(job, nullptr);
        ASSERT_NE(job->view_page, nullptr);
        // The view thread reads the file and shows its first group a while after.
        ViewThread& viewer = *job->view_page->viewer();
        ASSERT_TRUE(window_test::run_events_until(
            [&] { return viewer.request_word.load() == view_request::kIdle && viewer.current_group() == 1; }, 10000));
        PlotPane* pane = job->view_page->plot_panel->getplot(1);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->opengl.load());
        ASSERT_TRUE(window_test::run_events_until(
            [&] { return pane->isglwindow() && pane->canvas()->IsShownOnScreen(); }, 5000));
        window_test::run_events_until([] { return false; }, 200);
        std::unique_ptr<wxBitmap> bitmap = pane->canvas()->glbitmap();
        ASSERT_TRUE(bitmap);
        const wxImage image = bitmap->ConvertToImage();
        Census c;
        EXPECT_GT(c.of(image, palette_colour(process_palette().red)), 100);
        EXPECT_GT(c.of(image, palette_colour(process_palette().green)), 100);
        EXPECT_GT(c.of(image, Rgb{255, 255, 255}), 100);
        EXPECT_EQ(none.answered(), 0);
        window_test::notebook().closefile(job, true);
        window_test::run_events_until([] { return window_test::notebook().GetPageCount() == 0; });
    }
    global_data().preferences = nullptr;
}

// A display without OpenGL (the session started without GLX): the pane keeps its 2D
// surface and says so there.
TEST(GlCanvasWithoutOpenGl, ThePanePaintsTheTextOnItsSurface) {
    if (opengl_display_available()) GTEST_SKIP() << "this display has OpenGL";
    CubePane shown;
    EXPECT_FALSE(shown.pane->isglwindow());
    EXPECT_EQ(shown.pane->canvas(), nullptr);
    InnerPlotwin* surface = shown.pane->surface(surface_kind::kData);
    EXPECT_TRUE(surface->IsShown());
    EXPECT_TRUE(shown.pane->canvas_refused());

    // Its PNG export says so in a warning and still writes the page's other lists.
    window_test::Answerer answer({window_test::close_box()});
    test_support::TempFolder folder;
    const std::string base = folder.path("cube");
    shown.pane->exportplot(base.c_str(), export_rules::kPng, 640, 1);
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_NE(window_test::process_log().find(kNoOpenGlText), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(base + ".png"));
}

}  // namespace
