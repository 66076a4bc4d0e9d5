// The rotation controls in process, on a finished run of a SURFACE and a CONTOUR plot:
// opening them on the surface pane, the redraws a turn runs by the pane's redraw kind,
// the refusal of a contour plot, the hold on the job's plot action lock (no redraw
// without it, released on close) and a close of the job while they are open.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rotate_window.h"
#include "WxW/rules/command_ids.h"
#include "WxW/side_panel.h"
#include "baselib/runtime/locks.h"
#include "drawing/page_list.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;
using window_test::idle;
using window_test::notebook;

// Plot panes are numbered from 1 in the order of the script's PLOTS section: SURFACE first, then
// CONTOUR. Pane 0 is the status pane.
constexpr int kSurfacePane = 1;
constexpr int kContourPane = 2;

// The equation has no derivatives, so u is simply x^2 + 3*y^2, rising from 0 at the origin to 4 at
// (1,1).
const char* const kBowl =
    "TITLE 'bowl'\nVARIABLES u\nEQUATIONS\n  u - (x^2 + 3*y^2) = 0\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  SURFACE(u)\n  CONTOUR(u)\nEND\n";

// Answers a dialog with the button after noting its text.
window_test::Answerer::Action read_and_press(std::string& text, int button) {
    // The text is captured by reference and the button by value, so the string must outlive the
    // Answerer that holds this action. Labels are appended, which joins several texts in one box.
    return [&text, button](wxDialog* box) {
        for (wxWindow* child : box->GetChildren())
            if (auto* label = wxDynamicCast(child, wxStaticText)) text += label->GetLabel().utf8_string();
        window_test::press(button)(box);
    };
}

// A finished run of the bowl, its panes and its controls.
class Rotation : public ::testing::Test {
protected:
    void SetUp() override {
        job = window_test::open_script(folder.write("bowl.pde", kBowl));
        ASSERT_TRUE(job);
        notebook().runjob(job, false);
        // The job is still idle right after runjob, so waiting for idle at once could succeed
        // before the run has begun. The first wait sees it start, the second sees it finish.
        ASSERT_TRUE(window_test::run_events_until([&] { return !idle(job); }, 10000));
        ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000));
        panel = job->plot_page->plot_panel;
        side = job->plot_page->side_panel;
        controls = side->rotation_controls;
        run = job->thread->run_context.get();
        // A fatal failure in SetUp skips the test body, so the tests use these pointers without
        // checking them again.
        ASSERT_TRUE(panel && side && controls && run);
        surface = panel->getplot(kSurfacePane);
        contour = panel->getplot(kContourPane);
        ASSERT_TRUE(surface && contour && surface->plot.load() && contour->plot.load());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when controls may still be null. Open controls
        // are cancelled before the jobs are closed, because cancelling gives the plot lock back.
        if (controls && controls->is_open()) controls->cancel();
        window_test::close_all();
    }

    // What the pane menu does before Rotate: the panel takes the job's plot lock.
    void hold_plot_lock() {
        // Taking the lock is half of it: the panel must also point to it, since a redraw looks for
        // the lock there and cancelling the controls releases the one it finds. The wait of 0
        // makes a lock that is already taken fail at once.
        ASSERT_TRUE(run->plot_lock.try_lock("Pane1", 0));
        panel->held_plot_lock = &run->plot_lock;
    }
    // The address of the displayed list serves as a mark of the picture: a redraw puts another
    // list in its place. It is compared and not read through; a pane without a page or data list
    // gives null.
    static const void* shown_data(PlotPane* pane) {
        PageList* page = pane->page_list();
        return page && page->list(PageList::data_list) ? page->list(PageList::data_list)->display_head : nullptr;
    }
    template <class W>
    W* control(int id) {
        // The result is null when the id is missing or belongs to a control of another class.
        return dynamic_cast<W*>(controls->FindWindow(id));
    }

    TempFolder folder;
    PageItem* job = nullptr;
    PDEPanel* panel = nullptr;
    SidePanel* side = nullptr;
    RotateControls* controls = nullptr;
    PDEData* run = nullptr;
    PlotPane* surface = nullptr;
    PlotPane* contour = nullptr;
};

TEST_F(Rotation, OnlyTheSurfacePaneIsRotatableAndRedrawsItself) {
    EXPECT_TRUE(surface->rotatable.load());
    EXPECT_EQ(surface->redraw_kind.load(), 5);
    EXPECT_FALSE(contour->rotatable.load());
}

TEST_F(Rotation, OpeningShowsTheViewPaneAndTheSlidersOfTheDefaultView) {
    hold_plot_lock();
    // Opening the controls already redraws the plot, so the mark must be taken before rotate.
    const void* before = shown_data(surface);
    surface->rotate();
    EXPECT_TRUE(controls->is_open());
    EXPECT_EQ(controls->target, surface);
    EXPECT_TRUE(side->view_pane->IsShown());
    EXPECT_FALSE(side->mesh_pane->IsShown());
    EXPECT_FALSE(side->show_mesh_pane);
    EXPECT_EQ(control<wxSlider>(command::kRotatePolar)->GetValue(), 59);
    EXPECT_EQ(control<wxSlider>(command::kRotateAzimuth)->GetValue(), -112);
    // In live mode the plot follows the sliders and the Redraw button is disabled. The other
    // button's label names the mode it would switch to, not the current one.
    EXPECT_FALSE(control<wxButton>(command::kRotateRedraw)->IsEnabled());
    EXPECT_EQ(control<wxButton>(command::kRotateLive)->GetLabel(), "switch to Static Redraw");
    PageList* tripod = side->view_pane->page_list();
    ASSERT_TRUE(tripod);
    EXPECT_FALSE(tripod->list(PageList::data_list)->is_empty()) << "the tripod is drawn";
    EXPECT_NE(shown_data(surface), before) << "the plot is drawn for the sliders' view";
    const ViewPoint& view = surface->plot.load()->viewpoint;
    // The sliders count whole degrees while the viewpoint is kept in radians: 59 becomes about
    // 1.0297 and -112 about -1.9548.
    EXPECT_NEAR(view.zenith, 59 * 0.017453292519943295, 1e-12);
    EXPECT_NEAR(view.azimuth, -112 * 0.017453292519943295, 1e-12);

    controls->cancel();
    EXPECT_FALSE(controls->is_open());
    EXPECT_TRUE(side->mesh_pane->IsShown());
    EXPECT_FALSE(side->view_pane->IsShown());
    // Cancelling both clears the panel's pointer and releases the lock itself; a pointer left
    // behind would let a later turn redraw without holding the lock.
    EXPECT_EQ(panel->held_plot_lock, nullptr);
    EXPECT_EQ(run->plot_lock.holders(), 0) << "the lock is let go on close";
}

TEST_F(Rotation, AStaticRedrawTurnsThePlotOnlyOnRedraw) {
    hold_plot_lock();
    surface->rotate();
    auto* live = control<wxButton>(command::kRotateLive);
    auto* redraw = control<wxButton>(command::kRotateRedraw);
    wxCommandEvent toggle(wxEVT_BUTTON, command::kRotateLive);
    // The event goes straight to the button's handler, and the same event object is sent again
    // below to switch back to live.
    live->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_EQ(live->GetLabel(), "switch to Live Redraw");
    EXPECT_TRUE(redraw->IsEnabled());

    auto* azimuth = control<wxSlider>(command::kRotateAzimuth);
    // The slider is moved before its event is sent, as SetValue raises none by itself.
    azimuth->SetValue(30);
    const void* before = shown_data(surface);
    wxScrollEvent step(wxEVT_SCROLL_THUMBTRACK, command::kRotateAzimuth, 30);
    step.SetEventObject(azimuth);
    azimuth->GetEventHandler()->ProcessEvent(step);
    EXPECT_EQ(shown_data(surface), before) << "static: the slider turns only the tripod";
    wxCommandEvent press(wxEVT_BUTTON, command::kRotateRedraw);
    redraw->GetEventHandler()->ProcessEvent(press);
    EXPECT_NE(shown_data(surface), before);
    // The angle set while static was kept by the slider and reaches the plot with the button
    // press: 30 degrees is about 0.5236 radians.
    EXPECT_NEAR(surface->plot.load()->viewpoint.azimuth, 30 * 0.017453292519943295, 1e-12);

    live->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_EQ(live->GetLabel(), "switch to Static Redraw");
    EXPECT_FALSE(redraw->IsEnabled());
    const void* static_shown = shown_data(surface);
    azimuth->SetValue(45);
    // This event still carries position 30 while the slider stands at 45, so the check asks for a
    // new picture and not for a particular angle.
    azimuth->GetEventHandler()->ProcessEvent(step);
    EXPECT_NE(shown_data(surface), static_shown) << "live: each scroll event redraws";
}

TEST_F(Rotation, WithoutThePlotLockATurnRedrawsNothing) {
    const void* before = shown_data(surface);
    const double azimuth = surface->plot.load()->viewpoint.azimuth;
    // hold_plot_lock was not called, so the panel has no held lock and setview must leave both the
    // picture and the viewpoint alone.
    surface->setview(10, 20);
    EXPECT_EQ(shown_data(surface), before);
    // Exact comparison of doubles is right here, because an untouched value keeps all its bits.
    EXPECT_EQ(surface->plot.load()->viewpoint.azimuth, azimuth);
}

TEST_F(Rotation, AnUnknownRedrawKindIsABadSelectorAndRedrawsNothing) {
    hold_plot_lock();
    surface->rotate();
    // Both values end in the message box, whereas 5 redraws a surface and 2 the status mesh. The
    // controls are opened before the kind is changed, so that opening them does not raise the box
    // itself.
    for (int kind : {0, 6}) {
        surface->redraw_kind = kind;
        const void* before = shown_data(surface);
        std::string text;
        window_test::Answerer answers({read_and_press(text, wxID_YES)});
        surface->setview(40, 50);
        // The box is answered while events run, so the count of answers is awaited before its
        // title and text are read.
        EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 1; })) << kind;
        ASSERT_EQ(answers.titles().size(), 1u) << kind;
        EXPECT_EQ(answers.titles()[0], "Message") << kind;
        EXPECT_EQ(text, "Bad Rotation Selector") << kind;
        EXPECT_EQ(shown_data(surface), before) << kind;
    }
}

TEST_F(Rotation, AContourPlotRefusesTheTurnAndKeepsItsPicture) {
    hold_plot_lock();
    // Kind 5 is the surface's own; giving it to the contour pane sends a plot that cannot turn
    // down the turning path.
    contour->redraw_kind = 5;
    const void* before = shown_data(contour);
    // The pause question's Edit answer ends in the Redo_Plot box.
    std::string question;
    // The answers are used in order: No, the Edit choice, for the pause question, then Yes for the
    // Redo_Plot box that follows.
    window_test::Answerer answers({read_and_press(question, wxID_NO), window_test::press(wxID_YES)});
    contour->plot.load()->redo_plot(contour);
    EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 2; }));
    ASSERT_EQ(answers.titles().size(), 2u);
    EXPECT_EQ(answers.titles()[0], "bowl");
    EXPECT_EQ(question, "illegal rotation request");
    EXPECT_EQ(answers.titles()[1], "Redo_Plot");
    EXPECT_EQ(shown_data(contour), before) << "the refused turn keeps the picture";
    // Two null marks would also compare equal, so this makes sure there was a picture to keep.
    EXPECT_NE(before, nullptr);
    EXPECT_NE(window_test::process_log().find("Redo_Plot Runtime Exception"), std::string::npos);
    // The controls were not opened in this test, so nothing else gives the lock back. The pointer
    // is cleared as well, so the panel no longer claims a lock it does not hold.
    run->plot_lock.unlock("test");
    panel->held_plot_lock = nullptr;
}

TEST_F(Rotation, ClosingTheJobClosesTheControlsFirst) {
    hold_plot_lock();
    surface->rotate();
    ASSERT_TRUE(controls->is_open());
    notebook().closefile(job, true);
    // An empty list of jobs is the sign that the close has gone through; it finishes while events
    // run, hence the wait of up to 20 seconds.
    EXPECT_TRUE(window_test::run_events_until([] { return PageItem::first() == nullptr; }, 20000))
        << "the run context is freed once the controls let the plot lock go";
    // The controls went away with the job's page, and TearDown would otherwise call through a
    // dangling pointer.
    controls = nullptr;
}

// A surface of many cells: its drawing checks the job's requests on the way.
const char* const kFineBowl =
    "TITLE 'fine'\nSELECT\n  NGRID = 70\nVARIABLES u\nEQUATIONS\n  u - (x^2 + 3*y^2) = 0\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  SURFACE(u)\nEND\n";

// A Stop made while the controls hold the job's plot lock is the job's: the turned
// surface drawn on the main thread leaves the request for the job thread.
TEST(TurnedSurface, TheMainThreadsRedrawLeavesTheJobsStopRequest) {
    TempFolder folder;
    PageItem* job = window_test::open_script(folder.write("fine.pde", kFineBowl));
    ASSERT_TRUE(job);
    notebook().runjob(job, false);
    ASSERT_TRUE(window_test::run_events_until([&] { return !idle(job); }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000));
    PDEPanel* panel = job->plot_page->plot_panel;
    PDEData* run = job->thread->run_context.get();
    PlotPane* surface = panel->getplot(kSurfacePane);
    ASSERT_TRUE(run && surface && surface->plot.load());
    // The test depends on a drawing long enough to look at the job's requests on the way. On a
    // small mesh it could pass without reaching that check.
    ASSERT_GT(surface->plot.load()->plot_base->pmesh->ncells, 4096);
    ASSERT_TRUE(run->plot_lock.try_lock("Pane1", 0));
    panel->held_plot_lock = &run->plot_lock;
    surface->rotate();
    // The word is saved so that the job can be closed later in the state the run left it in,
    // without the Stop made for this test.
    const int kept = job->thread->request_word.load();
    job->thread->set_request(kRequestStopNow);
    std::string shown;
    {
        window_test::Answerer answers({read_and_press(shown, wxID_YES)});
        surface->setview(30, 40);
        // The answer is there to keep an unexpected box from blocking the test. Events run for
        // another 500 ms so that a box raised late is counted too; none may appear.
        window_test::run_events_until([] { return false; }, 500);
        EXPECT_EQ(answers.answered(), 0) << shown;
    }
    EXPECT_EQ(job->thread->request_word.load(), kRequestStopNow);
    job->thread->set_request(kept);
    // The lock was taken by hand above, and cancelling the controls is what releases it before the
    // job is closed.
    job->plot_page->side_panel->rotation_controls->cancel();
    window_test::close_all();
}

// There is no PLOTS section, so the test works on pane 0, the status pane.
const char* const kCube =
    "TITLE 'cube'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nEXTRUSION z = 0, 1\n"
    "BOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n  SURFACE 2 VALUE(u) = 0\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";

// A 3D run's status view is its mesh: the Mesh pane turns through the status mesh redraw.
TEST(StatusMeshRotation, EachSliderStepDrawsTheStatusMeshAgain) {
    TempFolder folder;
    PageItem* job = window_test::open_script(folder.write("cube.pde", kCube));
    ASSERT_TRUE(job);
    notebook().runjob(job, false);
    ASSERT_TRUE(window_test::run_events_until([&] { return !idle(job); }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000));
    PDEPanel* panel = job->plot_page->plot_panel;
    RotateControls* controls = job->plot_page->side_panel->rotation_controls;
    PDEData* run = job->thread->run_context.get();
    PlotPane* mesh = panel->getplot(0);
    ASSERT_TRUE(mesh && run && controls);
    EXPECT_TRUE(mesh->rotatable.load());
    EXPECT_EQ(mesh->redraw_kind.load(), 2);

    ASSERT_TRUE(run->plot_lock.try_lock("Pane0", 0));
    panel->held_plot_lock = &run->plot_lock;
    mesh->rotate();
    ASSERT_TRUE(controls->is_open());
    // The pane points to the run's own status view instead of holding a copy, so a turn made
    // through the pane can be read from the run below.
    EXPECT_EQ(mesh->viewpoint, &run->status_view);
    auto* azimuth = dynamic_cast<wxSlider*>(controls->FindWindow(command::kRotateAzimuth));
    ASSERT_TRUE(azimuth);
    // The two angles differ, so the second pass is a real turn as well and must replace the
    // picture drawn by the first.
    for (int step : {10, 20}) {
        PageList* page = mesh->page_list();
        ASSERT_TRUE(page);
        const void* before = page->list(PageList::data_list)->display_head;
        azimuth->SetValue(step);
        // A line step is sent here where the surface tests send a thumb drag: both kinds of scroll
        // event have to reach the redraw.
        wxScrollEvent moved(wxEVT_SCROLL_LINEUP, command::kRotateAzimuth, step);
        moved.SetEventObject(azimuth);
        azimuth->GetEventHandler()->ProcessEvent(moved);
        // The page fetched before the turn is read again: the page object stays and its displayed
        // list is replaced.
        EXPECT_NE(page->list(PageList::data_list)->display_head, before) << step;
        EXPECT_NEAR(run->status_view.azimuth, step * 0.017453292519943295, 1e-12) << step;
    }
    controls->cancel();
    EXPECT_EQ(run->plot_lock.holders(), 0);
    window_test::close_all();
}

}  // namespace
