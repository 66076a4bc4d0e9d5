// The view job's side panel rows in process: a plot file dropped on the main window
// opens a view tab, whose rows hold the group's values as the run stored them, and the
// View menu's Next Frame moves the rows with the group.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/dialog.h>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/rules/command_ids.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "run/config.h"
#include "run/global_data.h"
#include "support/plot_file_fixture.h"
#include "window_session.h"

namespace {

using window_test::Answerer;
using window_test::notebook;
using window_test::run_events_until;

std::vector<std::string> rows_of(PageItem& job) {
    const StatusRows& rows = job.view_page->side_panel->pad->rows;
    std::vector<std::string> shown;
    for (int r = 1; r <= rows.count(); ++r) shown.push_back(rows.label(r) + "=" + rows.value(r));
    return shown;
}

void choose(int id) {
    wxCommandEvent click(wxEVT_MENU, id);
    global_data().main_window->ProcessWindowEvent(click);
}

class ViewRows : public ::testing::Test {
protected:
    ViewRows() { global_data().preferences = &preferences_; }
    ~ViewRows() override {
        while (notebook().GetPageCount() > 0) {
            size_t count = notebook().GetPageCount();
            notebook().closefile(static_cast<PageItem*>(notebook().GetPage(0)), true);
            run_events_until([count] { return notebook().GetPageCount() < count; });
        }
        global_data().preferences = nullptr;
    }

private:
    Config preferences_;
};

TEST_F(ViewRows, TheRowsHoldTheGroupsValuesAndFollowNextFrame) {
    struct Case {
        uint16_t time_flag, stages;
        int first_stage;
        std::vector<std::string> first, second;
    };
    // The side panel's real format: " 0.01".
    const std::vector<Case> cases = {
        {0, 3, 1,
         {"plate.pg8=", "STAGE=1", "GRID=1", "NODES=110", "CELLS=60", "RMS Error= 0.01"},
         {"plate.pg8=", "STAGE=2", "GRID=1", "NODES=111", "CELLS=61", "RMS Error= 0.011"}},
        {1, 0, 0,
         {"plate.pg8=", "GRID=1", "STEP=10", "TIME= 0.5", "NODES=110", "CELLS=60", "RMS Error= 0.01"},
         {"plate.pg8=", "GRID=1", "STEP=11", "TIME= 1.5", "NODES=111", "CELLS=61", "RMS Error= 0.011"}},
    };
    for (const Case& c : cases) {
        const int s = c.first_stage;
        test_support::PlotFile file(c.time_flag, c.stages, {{s, 0.5, {1, 2}}, {s ? s + 1 : 0, 1.5, {1}}});
        Answerer none({});
        PageItem* job = notebook().GUIcreatejob(BString(file.path().c_str()), job_type::kView, false, false);
        ASSERT_NE(job, nullptr);
        ASSERT_NE(job->view_page, nullptr);
        EXPECT_EQ(job->button_state, 0x120u);
        EXPECT_EQ(rows_of(*job), c.first);
        choose(command::kNextFrame);
        EXPECT_EQ(rows_of(*job), c.second);
        EXPECT_EQ(none.answered(), 0);
    }
}

}  // namespace
