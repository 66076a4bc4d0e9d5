// The plot panel of a real job page in process: the panes a run makes, their captions
// and the groups they show; the grid and the big pane at a given panel size; explode
// and implode by double-click; and the proportions of a pane's surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rules/pane_grid.h"
#include "WxW/side_panel.h"
#include "baselib/containers/byte_vectors.h"
#include "run/pde_thread.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;
using window_test::close_all;
using window_test::idle;
using window_test::open_script;

// Both pointers are followed unchecked, so the job must have a plot page with its panel already
// made.
PDEPanel& plot_panel(PageItem* job) { return *job->plot_page->plot_panel; }

// A null pane yields "(no pane)", so a missing pane fails a string comparison in the calling test
// instead of crashing it.
std::string caption(const PlotWindow* pane) { return pane ? pane->caption().ToStdString() : "(no pane)"; }

// The captions of panes 1 to n.
std::vector<std::string> captions(PDEPanel& panel) {
    std::vector<std::string> found;
    // Before the first createplotpanel pane_count() is -1, so the loop does not run and the list
    // is empty. The Mesh pane (0) and the big pane lie outside the range and are left out.
    for (int i = 1; i <= panel.pane_count(); ++i) found.push_back(caption(panel.getplot(i)));
    return found;
}

// The grid panes shown now.
std::vector<int> shown_panes(PDEPanel& panel) {
    // IsShown gives a pane's own flag, not whether its parents are on the screen, so the result
    // does not depend on which notebook page is in front. Panes are scanned from 1 up, so the list
    // is ascending.
    std::vector<int> shown;
    for (int i = 1; i <= panel.pane_count(); ++i)
        if (panel.getplot(i)->IsShown()) shown.push_back(i);
    return shown;
}

// Starts the job and serves events until it has finished. The job must first be seen to leave
// PDEIdle; otherwise the wait for idle could be met by a job that has not begun. ASSERT_TRUE needs
// a void function, and a failure returns from this helper, not from the calling test.
void run_to_end(PageItem* job) {
    window_test::notebook().runjob(job, false);
    ASSERT_TRUE(window_test::run_events_until([&] { return job->thread->job_state.load() != PDEIdle; }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000));
}

// Made by hand for tests that call OnLeftDClick directly. The event type is what counts: the same
// handler given a wxEVT_LEFT_DOWN has to do nothing.
wxMouseEvent double_click() {
    wxMouseEvent event(wxEVT_LEFT_DCLICK);
    event.m_leftDown = true;
    return event;
}

// Keeps the order given and checks nothing, so a test can name panes out of order or panes that do
// not exist. Numbers are cut to 16 bits, so they must stay below 65536.
NVector group_of(const std::vector<int>& panes) {
    NVector group;
    for (int p : panes) group.push(static_cast<uint16_t>(p));
    return group;
}

// A job page whose panel holds panes made on the main thread, laid out at 800 x 600
// whatever the notebook's size: the layout takes the size it is given.
class PanelPanes : public testing::Test {
protected:
    // The script is opened but never run, so the panel has no panes until a test calls
    // createplotpanel. A failed assertion here makes gtest skip the test body, which is why the
    // tests use job_ and panel_ unchecked.
    void SetUp() override {
        job_ = open_script(folder_.write("empty.pde", "TITLE 'empty'\nEND\n"));
        ASSERT_TRUE(job_);
        panel_ = &plot_panel(job_);
    }
    void TearDown() override { close_all(); }
    void layout(int width, int height) {
        panel_->GUIlayout(width, height);
        panel_->GUIshowlayout();
    }
    TempFolder folder_;
    PageItem* job_ = nullptr;
    PDEPanel* panel_ = nullptr;
};

TEST_F(PanelPanes, NewPanesAreCaptionedByNumberTheLastDebugAndTheBigPaneBigPane) {
    // With no panes made the count is -1, not 0. Loops from 1 to the count work with either value.
    EXPECT_EQ(panel_->pane_count(), -1);
    // The count includes the Debug pane: 3 gives Plot1, Plot2 and Debug, and 2 further down gives
    // Plot1 and Debug.
    panel_->createplotpanel(3);
    EXPECT_EQ(captions(*panel_), (std::vector<std::string>{"Plot1", "Plot2", "Debug"}));
    EXPECT_EQ(caption(panel_->big_pane()), "BigPane");
    EXPECT_EQ(panel_->getplot(0), job_->plot_page->side_panel->mesh_pane);
    EXPECT_EQ(caption(panel_->getplot(0)), "Mesh");
    EXPECT_EQ(panel_->getplot(4), nullptr) << "the big pane is no grid pane";

    // Only 1 to pane_count() can be renamed here. With three panes, 0 is the side panel's Mesh
    // pane and 4 is one past the end; both calls must leave the captions as they are.
    panel_->setcaption(0, "not the mesh");
    panel_->setcaption(2, "u");
    panel_->setcaption(4, "beyond");
    EXPECT_EQ(caption(panel_->getplot(0)), "Mesh");
    EXPECT_EQ(captions(*panel_), (std::vector<std::string>{"Plot1", "u", "Debug"}));

    PlotPane* first_big = panel_->big_pane();
    // Kept for its address alone: it is compared after the second createplotpanel but not
    // followed.
    PlotPane* first_pane = panel_->getplot(1);
    panel_->createplotpanel(2);
    EXPECT_EQ(panel_->big_pane(), first_big) << "the big pane is kept";
    EXPECT_NE(panel_->getplot(1), first_pane) << "the grid panes are fresh";
    EXPECT_EQ(captions(*panel_), (std::vector<std::string>{"Plot1", "Debug"}));
}

TEST_F(PanelPanes, DisplayedPanesSitWhereTheGridPutsThem) {
    struct Case {
        int panes, width, height;
    } cases[] = {{1, 800, 600}, {3, 800, 600}, {5, 800, 600}, {6, 1000, 500}, {2, 300, 800}};
    // Every case reuses the same panel, so each createplotpanel also has to replace the panes of
    // the case before. The expected rectangles come from pane_grid itself: the test is about the
    // panel applying those rules, not about the rules.
    for (const Case& c : cases) {
        panel_->createplotpanel(c.panes);
        panel_->GUIdisplayall();
        layout(c.width, c.height);
        pane_grid::Grid grid = pane_grid::pack(c.panes, c.width, c.height);
        for (int i = 1; i <= c.panes; ++i) {
            pane_grid::Rect cell;
            // Grid cells count from 0 and panes from 1, so pane 1 sits in cell 0.
            ASSERT_TRUE(pane_grid::cell(grid, i - 1, cell));
            wxRect placed = panel_->getplot(i)->GetRect();
            SCOPED_TRACE(testing::Message() << "pane " << i << " of " << c.panes << " in " << c.width << " x "
                                            << c.height);
            EXPECT_TRUE(panel_->getplot(i)->IsShown());
            EXPECT_EQ(placed, wxRect(cell.x, cell.y, cell.width, cell.height));
        }
    }
    // A panel too narrow for any pane keeps the panes where they were.
    wxRect before = panel_->getplot(1)->GetRect();
    // The panel still has the two panes of the last case, laid out in 300 x 800. At a width of 8
    // the grid has 0 columns, hence no cell to move a pane to.
    layout(8, 600);
    EXPECT_EQ(panel_->grid().columns, 0);
    EXPECT_EQ(panel_->getplot(1)->GetRect(), before);
}

TEST_F(PanelPanes, APlotGroupShowsItsPanesInPaneOrderAndIgnoresOthers) {
    panel_->createplotpanel(4);
    panel_->GUIdisplayall();
    layout(800, 600);
    panel_->GUIdisplayplotgroup(group_of({3, 1}));
    EXPECT_EQ(shown_panes(*panel_), (std::vector<int>{1, 3}));
    EXPECT_EQ(panel_->displayed_count(), 2);
    // A damaged group (from a plot file) names panes that do not exist.
    panel_->GUIdisplayplotgroup(group_of({0, 4, 9, 2}));
    // Of 0, 4, 9 and 2, only 2 and 4 are grid panes of this four-pane panel: 0 is the Mesh pane
    // and 9 is past the end. The displayed count must leave the ignored numbers out too, so it is
    // 2 and not 4.
    EXPECT_EQ(shown_panes(*panel_), (std::vector<int>{2, 4}));
    EXPECT_EQ(panel_->displayed_count(), 2);
    panel_->GUIclearplotpanel(true);
    EXPECT_EQ(shown_panes(*panel_), std::vector<int>{});
}

TEST_F(PanelPanes, ADoubleClickExplodesAPaneAndASecondRestoresTheGrid) {
    panel_->createplotpanel(3);
    panel_->GUIdisplayall();
    layout(800, 600);
    // Set before the explosion, so that the big pane can be seen to take over the caption of the
    // pane it stands for.
    panel_->GUIsetcaption(2, "second");
    wxMouseEvent click = double_click();
    // The handler is called directly, so its effect is there on the next line without serving
    // events.
    panel_->getplot(2)->OnLeftDClick(click);
    PlotPane& big = *panel_->big_pane();
    EXPECT_EQ(panel_->exploded(), 2);
    EXPECT_TRUE(big.IsShown());
    EXPECT_EQ(caption(&big), "second");
    EXPECT_EQ(big.number.load(), 2);
    EXPECT_EQ(shown_panes(*panel_), std::vector<int>{}) << "the grid is hidden";

    big.OnLeftDClick(click);
    // No exploded pane is -1, because 0 is a valid answer: it means the Mesh pane, as the end of
    // this test shows.
    EXPECT_EQ(panel_->exploded(), -1);
    EXPECT_FALSE(big.IsShown());
    EXPECT_EQ(shown_panes(*panel_), (std::vector<int>{1, 2, 3}));

    // The Mesh pane shows itself enlarged in place of an exploded grid pane.
    job_->plot_page->side_panel->GUIresizesidepanel(0);
    // Pane 3 is exploded first, so the Mesh pane has to replace a pane already enlarged, not
    // merely fill an empty place.
    panel_->GUIexplode(3);
    panel_->getplot(0)->OnLeftDClick(click);
    EXPECT_EQ(panel_->exploded(), 0);
    EXPECT_EQ(caption(&big), "Mesh");
    EXPECT_TRUE(big.IsShown());

    wxMouseEvent single(wxEVT_LEFT_DOWN);
    big.OnLeftDClick(single);
    EXPECT_EQ(panel_->exploded(), 0) << "only a double-click counts";
}

TEST_F(PanelPanes, TheBigPaneFillsThePanelUnderTheTop) {
    panel_->createplotpanel(2);
    panel_->GUIdisplayall();
    for (auto [width, height] : {std::pair{800, 600}, std::pair{1000, 500}}) {
        layout(width, height);
        pane_grid::Rect big = pane_grid::big_pane(width, height);
        EXPECT_EQ(panel_->big_pane()->GetRect(), wxRect(big.x, big.y, big.width, big.height));
        // The layout places the big pane while it is hidden, and must not show it: nothing is
        // exploded here.
        EXPECT_FALSE(panel_->big_pane()->IsShown());
    }
}

// The surfaces share the pane by the sizer's proportions: header 6 and footer 9 of a
// hundred rows, data 64 and legend 32 of a hundred columns (two spacers of 2 each).
TEST(PlotPaneSurfaces, TheHeaderFooterAndDataSurfacesTakeTheirShares) {
    wxFrame frame(nullptr, wxID_ANY, "pane");
    // Declared after the frame and so destroyed before it. A wxWidgets child takes itself off its
    // parent's list when destroyed; in the other order the frame would try to delete a pane that
    // lives on the stack.
    PlotPane pane(&frame, 1, "Plot1");
    pane.SetClientSize(800, 600);
    // The frame is never shown, so the sizer is run by hand before the sizes are read.
    pane.Layout();
    wxSize header = pane.surface(surface_kind::kHeader)->GetSize();
    wxSize footer = pane.surface(surface_kind::kFooter)->GetSize();
    wxSize data = pane.surface(surface_kind::kData)->GetSize();
    wxSize label = pane.surface(surface_kind::kLabel)->GetSize();
    const int middle_height = data.GetHeight();
    // The three heights are summed instead of taking 600, since the caption box uses some of the
    // pane. The shares 0.06, 0.85 and 0.09 add up to 1; for 580 rows they would be 34.8, 493 and
    // 52.2, hence the tolerance of one pixel for rounding.
    const double rows = header.GetHeight() + middle_height + footer.GetHeight();
    const double columns = pane.middle_row->GetSize().GetWidth();
    EXPECT_NEAR(header.GetHeight(), 0.06 * rows, 1.0);
    EXPECT_NEAR(footer.GetHeight(), 0.09 * rows, 1.0);
    EXPECT_NEAR(middle_height, 0.85 * rows, 1.0);
    EXPECT_NEAR(data.GetWidth(), 0.64 * columns, 1.0);
    EXPECT_NEAR(label.GetWidth(), 0.32 * columns, 1.0);
    EXPECT_GT(rows, 540) << "the caption box's frame takes only a border";
    EXPECT_GT(columns, 760);
}

// A run of 2 monitors and 3 plots: every pane gets its title, and after the final
// plots the plots' panes are the ones shown.
TEST(RunPanes, MonitorsAndPlotsGetCaptionedPanesAndTheFinalPlotsShow) {
    TempFolder folder;
    PageItem* job = open_script(folder.write(
        "five.pde", "TITLE 'five'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
                    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                    "MONITORS\n  CONTOUR(u) AS 'mon u'\n  ELEVATION(u) FROM (0,0.5) TO (1,0.5) AS 'mon cut'\n"
                    "PLOTS\n  CONTOUR(u) AS 'plot u'\n  SURFACE(u) AS 'plot surface'\n"
                    "  ELEVATION(u) FROM (0,0.5) TO (1,0.5) AS 'plot cut'\nEND\n"));
    ASSERT_TRUE(job);
    run_to_end(job);
    PDEPanel& panel = plot_panel(job);
    EXPECT_EQ(captions(panel),
              (std::vector<std::string>{"mon u", "mon cut", "plot u", "plot surface", "plot cut"}));
    // Monitors come first in the numbering, as panes 1 and 2. The final plots, 3 to 5, take their
    // place on the panel.
    EXPECT_EQ(shown_panes(panel), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(panel.getplot(0)->IsShown()) << "the Mesh pane";

    // A second run makes fresh panes; those of the first stay hidden behind them.
    PlotPane* first = panel.getplot(3);
    run_to_end(job);
    EXPECT_NE(panel.getplot(3), first);
    // Following the old pointer relies on the panel hiding the panes of an earlier run instead of
    // destroying them.
    EXPECT_FALSE(first->IsShown());
    int shown = 0;
    // The panel's children still include the first run's panes, which getplot no longer reaches,
    // so they are counted here directly.
    for (wxWindow* child : panel.GetChildren()) shown += child->IsShown() ? 1 : 0;
    EXPECT_EQ(shown, 3) << "only the new plots' panes";
    // There is no fixture to do this, so the page is closed here, while the folder with its script
    // still exists.
    close_all();
}

TEST(RunPanes, ATimeRunShowsEveryPaneOnce) {
    TempFolder folder;
    PageItem* job = open_script(folder.write(
        "cool.pde", "TITLE 'cool'\nVARIABLES u\nINITIAL VALUES\n  u = 1\nEQUATIONS\n  div(grad(u)) = dt(u)\n"
                    "BOUNDARIES\n  REGION 1\n    START(0,0) NATURAL(u) = -u LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                    "TIME 0 TO 0.01\nMONITORS\n  FOR CYCLE = 1\n    CONTOUR(u) AS 'now'\n"
                    "PLOTS\n  FOR t = 0.01\n    CONTOUR(u) AS 'end'\nEND\n"));
    ASSERT_TRUE(job);
    run_to_end(job);
    PDEPanel& panel = plot_panel(job);
    EXPECT_EQ(captions(panel), (std::vector<std::string>{"now", "end"}));
    // Unlike the steady run above, the monitor's pane stays on show beside the final plot.
    EXPECT_EQ(shown_panes(panel), (std::vector<int>{1, 2}));
    close_all();
}

TEST(RunPanes, AnEigenvalueRunCaptionsItsPlotsWithTheirModes) {
    TempFolder folder;
    PageItem* job = open_script(folder.write(
        "drum.pde", "TITLE 'drum'\nSELECT\n  MODES = 2\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\n"
                    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                    "PLOTS\n  CONTOUR(u) AS 'shape'\nEND\n"));
    ASSERT_TRUE(job);
    run_to_end(job);
    PDEPanel& panel = plot_panel(job);
    // With MODES = 2 the single CONTOUR gets one pane per mode, numbered from 1, after a leading
    // Eigenvalues pane: 1 + 2 = 3 panes.
    EXPECT_EQ(captions(panel), (std::vector<std::string>{"Eigenvalues", "shape #1", "shape #2"}));
    EXPECT_EQ(shown_panes(panel), (std::vector<int>{1, 2, 3}));
    close_all();
}

}  // namespace
