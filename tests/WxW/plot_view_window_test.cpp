// A plot pane in use, in process: the coordinate read-out under a held left button,
// the wheel and the menu's zoom commands, the swap and merge of a drawing asked on the
// main thread, which run at once, and a solver's swap, which waits for the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "WxW/play_list.h"
#include "WxW/plot_pane.h"
#include "WxW/rules/command_ids.h"
#include "drawing/draw_list.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "window_session.h"

namespace {

// A pane in a frame of its own, showing a page whose data list maps the plot rectangle
// (0, 0)-(10, 5) onto its unit square.
struct ShownPane {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(500, 400));
    PlotPane* pane = new PlotPane(frame, 1, "view");
    DrawList* data = nullptr;

    explicit ShownPane(bool with_page = true) {
        if (with_page) {
            pane->owned_page_list = std::make_unique<PageList>();
            pane->bind_page(&pane->owned_page_list);
            data = pane->owned_page_list->DataList.get();
            data->setplotmap(8, 0, 0, 10, 5);
            data->swap();
        }
        frame->Show();
        window_test::run_events_until([&] { return surface()->GetClientSize().GetWidth() > 50; });
        pane->refresh_plot();
        if (data) window_test::run_events_until([&] { return data->device_rect.sx > 0; }, 3000);
    }
    ~ShownPane() {
        frame->Destroy();
        window_test::run_events_until([] { return false; }, 50);
    }
    InnerPlotwin* surface() const { return pane->surface(surface_kind::kData); }
    void mouse(wxEventType type, int x, int y, int rotation = 0) {
        wxMouseEvent event(type);
        event.SetEventObject(surface());
        event.m_x = x;
        event.m_y = y;
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        surface()->ProcessWindowEvent(event);
    }
};

TEST(PlotView, HoldingTheLeftButtonReadsThePlotCoordinatesUnderThePointer) {
    ShownPane shown;
    const wxSize size = shown.surface()->GetClientSize();
    struct Case {
        float u, v;   // unit point of the data surface
    };
    for (const Case& c : {Case{0.5f, 0.5f}, Case{0.25f, 0.75f}, Case{0.9f, 0.1f}}) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        const int x = static_cast<int>(c.u * size.GetWidth());
        const int y = static_cast<int>((1 - c.v) * size.GetHeight());
        shown.mouse(wxEVT_LEFT_DOWN, x, y);
        LittlePrintoutWindow* readout = shown.surface()->readout();
        ASSERT_NE(readout, nullptr);
        // Within one pixel's worth of the plot's units.
        EXPECT_NEAR(readout->x(), 10 * c.u, 10.0 / size.GetWidth());
        EXPECT_NEAR(readout->y(), 5 * c.v, 5.0 / size.GetHeight());
        shown.mouse(wxEVT_LEFT_UP, x, y);
        EXPECT_EQ(shown.surface()->readout(), nullptr);
    }
}

TEST(PlotView, TheWheelAndTheMenuZoomAboutTheirPoints) {
    ShownPane shown;
    const wxSize size = shown.surface()->GetClientSize();
    ZoomBox& zoom = shown.data->zoom;
    shown.mouse(wxEVT_MOUSEWHEEL, size.GetWidth() / 4, size.GetHeight() / 4, 120);
    EXPECT_EQ(zoom.zoom, 2);
    EXPECT_NEAR(zoom.cx, 0.25f, 0.01f);
    EXPECT_NEAR(zoom.cy, 0.75f, 0.01f);
    shown.mouse(wxEVT_MOUSEWHEEL, size.GetWidth() / 4, size.GetHeight() / 4, 0);   // 0 zooms out
    EXPECT_EQ(zoom.zoom, 1);

    shown.pane->menu_point = shown.surface()->GetPosition() + wxPoint(size.GetWidth() / 2, size.GetHeight() / 2);
    for (int id : {command::kPaneZoomIn, command::kPaneZoomIn}) {
        wxCommandEvent event(wxEVT_MENU, id);
        shown.pane->ProcessWindowEvent(event);
    }
    EXPECT_EQ(zoom.zoom, 4);
    EXPECT_NEAR(zoom.cx, 0.5f, 0.01f);
    wxCommandEvent out(wxEVT_MENU, command::kPaneZoomOut);
    shown.pane->ProcessWindowEvent(out);
    EXPECT_EQ(zoom.zoom, 2);
    wxCommandEvent cancel(wxEVT_MENU, command::kPaneCancelZoom);
    shown.pane->ProcessWindowEvent(cancel);
    EXPECT_EQ(zoom.zoom, 1);
    EXPECT_EQ(zoom.x0, 0);
}

TEST(PlotView, APaneWithoutAPageIgnoresTheWheelAndShowsNoReadOut) {
    ShownPane shown(false);
    shown.mouse(wxEVT_MOUSEWHEEL, 10, 10, 120);
    shown.mouse(wxEVT_LEFT_DOWN, 10, 10);
    EXPECT_EQ(shown.surface()->readout(), nullptr);
}

// On the main thread a swap or a merge runs at once: no task waits for the thread
// that would have to run it.
TEST(PlotView, ASwapOrMergeAskedOnTheMainThreadRunsAtOnce) {
    FDrawing drawing;
    drawing.select_list(1);
    drawing.pencolor(3);
    drawing.swap_redraw();
    DrawList& data = *drawing.page->DataList;
    EXPECT_EQ(data.display_words(), 2);
    EXPECT_EQ(data.load_words(), 0);
    drawing.pencolor(4);
    drawing.merge_redraw();
    EXPECT_EQ(data.display_words(), 4);
}

// A drawing bound to a pane lets go of it when it is freed: the pane paints white.
TEST(PlotView, AFreedDrawingLeavesItsPaneWithoutAPage) {
    ShownPane shown(false);
    auto drawing = std::make_unique<FDrawing>();
    shown.pane->bind_page(&drawing->page);
    EXPECT_EQ(shown.pane->page_list(), drawing->page.get());
    drawing.reset();
    EXPECT_EQ(shown.pane->page_list(), nullptr);
    EXPECT_FALSE(shown.pane->has_page_binding());
    shown.pane->refresh_plot();
    window_test::run_events_until([] { return false; }, 100);
}

}  // namespace

namespace {

// The colour the pane's data list paints at the centre of a 100 x 100 page.
wxColour painted_centre(PageList& page) {
    wxBitmap bitmap(100, 100);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WPlayList player(100, 100, 0, 1);
        player.replay(page.list(PageList::data_list), dc, true);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(50, 50), image.GetGreen(50, 50), image.GetBlue(50, 50));
}

void fill_page(FDrawing& drawing, int colour) {
    DrawList& data = *drawing.page->DataList;
    data.put_header(DLcolorop6, 1);
    data.put(static_cast<uint32_t>(colour));
    data.put_rectf(SRect2{0, 0, 1, 1}, DLrectfill);
}

// A solver thread's new frame goes into the load lists; until the main thread has run
// the swap (task 43) the pane still paints the frame before it.
TEST(PlotView, APaneShowsTheNewFrameOnlyAfterTheSwap) {
    ShownPane shown(false);
    FDrawing drawing;
    shown.pane->bind_page(&drawing.page);
    const Palette& palette = process_palette();
    fill_page(drawing, palette.red);
    drawing.swap_redraw();   // on the main thread: at once
    const wxColour red = painted_centre(*drawing.page);
    EXPECT_EQ(red, wxColour(255, 0, 0));

    std::atomic<bool> swapped{false};
    std::thread solver([&] {
        fill_page(drawing, palette.blue);
        drawing.swap_redraw();
        swapped = true;
    });
    // The solver waits for the main thread, which has not served its queue yet.
    while (drawing.page->DataList->load_words() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(swapped.load());
    EXPECT_EQ(painted_centre(*drawing.page), red);
    ASSERT_TRUE(window_test::run_events_until([&] { return swapped.load(); }));
    solver.join();
    EXPECT_EQ(painted_centre(*drawing.page), wxColour(0, 0, 255));
}

}  // namespace
