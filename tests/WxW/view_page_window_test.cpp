// The view job in process: a plot file dropped on the main window opens a view tab,
// whose rows hold the group's values as the run stored them, and the View menu's Next
// Frame moves the rows with the group; the Mesh pane tells why it shows no stored mesh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "WxW/inner_dialog.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rules/command_ids.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "drawing/drawing_fixture.h"
#include "drawing/page_list.h"
#include "run/config.h"
#include "run/global_data.h"
#include "support/file_text.h"
#include "support/plot_file_fixture.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using window_test::Answerer;
using window_test::notebook;
using window_test::process_log;
using window_test::run_events_until;

std::vector<std::string> rows_of(PageItem& job) {
    const StatusRows& rows = job.view_page->side_panel->pad->rows;
    std::vector<std::string> shown;
    for (int r = 1; r <= rows.count(); ++r) shown.push_back(rows.label(r) + "=" + rows.value(r));
    return shown;
}

// The texts printed in the view's Mesh pane.
std::vector<std::string> mesh_pane_texts(PageItem& job) {
    std::vector<std::string> texts;
    PlotPane* pane = job.view_page->plot_panel->getplot(0);
    PageList* page = pane ? pane->page_list() : nullptr;
    if (!page) return texts;
    for (const drawing_test::Record& r : drawing_test::display_records(*page->list(PageList::data_list))) {
        if (r.op != DLprint) continue;
        std::string text;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
        texts.push_back(text);
    }
    return texts;
}

// The view thread shows the group a while after the request: the rows are waited for.
std::vector<std::string> rows_once(PageItem& job, const std::vector<std::string>& expected) {
    run_events_until([&] { return rows_of(job) == expected; });
    return rows_of(job);
}

// The file read and its first group shown: the thread is idle again on group 1.
void wait_first_group(PageItem& job, int timeout_ms = 10000) {
    ViewThread& viewer = *job.view_page->viewer();
    run_events_until([&] { return viewer.request_word.load() == view_request::kIdle && viewer.current_group() == 1; },
                     timeout_ms);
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
        wait_first_group(*job);
        EXPECT_EQ(job->button_state, 0x120u);
        EXPECT_EQ(rows_once(*job, c.first), c.first);
        choose(command::kNextFrame);
        EXPECT_EQ(rows_once(*job, c.second), c.second);
        EXPECT_EQ(none.answered(), 0);
    }
}

// The stored initial mesh beside the plot file: missing or 1D, the pane says so; a
// file the reader refuses is reported in the process log and leaves the pane empty. The
// plots stay viewable either way.
// A stored 1D mesh of a rod: cubic cells on three nodes, as the run writes it.
const char* const kRodMesh =
    "{\n}\n Calydor v800 Transfer File\n 1 DIMENSIONS\n X\n 3 BASIS line4\n 4 CELLDOF\n 1 XBASIS line2\n"
    " 0 MATERIALS\n 10 NGRID\n 5 FLAGS 1 0 256 256 0\n 7 MESHDOF\n 0 VARIABLES\n 0 MESHCONTROLS 4 1\n"
    " 2 JOINTS {#,image,node,sheet,alive,(spaces)}\n 1 0 1 0 1 ()\n 2 0 2 0 1 ()\n"
    " 1 EDGES {#,base,j1,j2,image,sheet,layer,alive,feature,jump,[shape,[ctrx,ctry,rotx,roty]],names,(spaces)}\n"
    " 1 1 1 2 0 1 0 1 0 0 0  ()\n"
    " 1 REGIONS {#,base,layer,mat,alive,name,(spaces)}\n 1 1 1 0 1 \"rod\" ()\n"
    " 3 NODES {#,1pos,kind,nbdid,1cofs}\n 1  0.0  1 1 1\n 2  1.0  1 2 2\n 3  0.5  2 1 3\n"
    " 2 CELLS {#,flags(warp,bound),2nodes,0sides,0legs,0nabors,reg,mat,2cof}\n"
    " 1 1 1 3 1 0 4 5\n 2 1 3 2 1 0 6 7\n 0 BORDERS\n0 ENDFILE\n";

TEST_F(ViewRows, TheMeshPaneSaysWhyNoStoredMeshIsShown) {
    struct Case {
        const char* name;
        const char* mesh_file;   // null: none beside the plot file
        std::vector<std::string> pane;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, {"No Mesh File Found"}, {}},
        {"1D", kRodMesh, {"1D Mesh Not Shown"}, {}},
        {"not a mesh file", "solid text\n", {}, {"PDEThread Catches INT 999\n", "Invalid Transfer File", "Version Error"}},
        {"cut short", "{\n}\n Calydor v800 Transfer File\n 2 DIMENSIONS\n X\n",
         {},
         {"PDEThread Catches INT 999\n", "Invalid Transfer File"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::PlotFile file(0, 3, {{1, 0.5, {1, 2}}, {2, 1.5, {1}}});
        const std::string folder = std::filesystem::path(file.path()).parent_path().string();
        if (c.mesh_file) test_support::write_file(folder + "/plate_initialmesh.xfr", c.mesh_file);
        const size_t log_start = process_log().size();
        Answerer none({});
        PageItem* job = notebook().GUIcreatejob(BString(file.path().c_str()), job_type::kView, false, false);
        ASSERT_NE(job, nullptr);
        ASSERT_NE(job->view_page, nullptr);
        wait_first_group(*job);
        // The mesh comes after the first group; a refused one leaves its log lines.
        run_events_until([&] {
            const std::string logged = process_log().substr(log_start);
            for (const std::string& text : c.logged)
                if (logged.find(text) == std::string::npos) return false;
            return mesh_pane_texts(*job) == c.pane;
        });
        run_events_until([&] { return rows_of(*job).size() > 1; });
        EXPECT_EQ(mesh_pane_texts(*job), c.pane);
        const std::string logged = process_log().substr(log_start);
        for (const std::string& text : c.logged) EXPECT_NE(logged.find(text), std::string::npos) << logged;
        if (c.logged.empty()) { EXPECT_EQ(logged.find("Catches"), std::string::npos) << logged; }
        EXPECT_EQ(rows_of(*job)[1], "STAGE=1");
        choose(command::kNextFrame);
        run_events_until([&] { return rows_of(*job)[1] == "STAGE=2"; });
        EXPECT_EQ(rows_of(*job)[1], "STAGE=2");
        EXPECT_EQ(none.answered(), 0);
    }
}

}  // namespace

namespace {

std::string dialog_text(wxDialog* box) {
    std::string text;
    for (wxWindow* child : box->GetChildren())
        if (auto* label = wxDynamicCast(child, wxStaticText)) text += label->GetLabel().utf8_string();
    return text;
}

// Stop and Pause while a long file is read ask first and hold the reading meanwhile;
// a stop (Yes, or Halt) keeps the groups read so far and shows the first of them, No
// and Continue let the reading go on to the end.
TEST_F(ViewRows, StopAndPauseDuringTheReadingAskAndKeepTheGroupsReadSoFar) {
    constexpr int kGroups = 2000;
    std::vector<test_support::GroupSpec> groups;
    for (int g = 1; g <= kGroups; ++g) groups.push_back({g, 0.5, {1, 2}});
    test_support::PlotFile file(0, 3, groups);
    struct Case {
        int command;
        int answer;
        const char* question;
        bool all_read;
    };
    const std::vector<Case> cases = {
        {command::kStopNow, wxID_YES, "Interrupt: Stop Reading plate?", false},
        {command::kStopNow, wxID_NO, "Interrupt: Stop Reading plate?", true},
        {command::kPause, wxID_NO, "Pause: Pause plate.pg8\nContinue?", false},   // Halt
        {command::kPause, wxID_YES, "Pause: Pause plate.pg8\nContinue?", true},   // Continue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.question) + (c.all_read ? " read on" : " stopped"));
        std::string question;
        Answerer answers({[&](wxDialog* box) {
            question = box->GetTitle().utf8_string() + ": " + dialog_text(box);
            window_test::press(c.answer)(box);
        }});
        PageItem* job = notebook().GUIcreatejob(BString(file.path().c_str()), job_type::kView, false, false);
        ASSERT_NE(job, nullptr);
        ViewThread& viewer = *job->view_page->viewer();
        // The Stop menu comes with the reading.
        ASSERT_TRUE(run_events_until(
            [&] { return viewer.request_word.load() == view_request::kRead && (job->button_state & 0x2u) != 0; }));
        choose(c.command);
        wait_first_group(*job, 60000);
        EXPECT_EQ(question, c.question);
        const int read = viewer.reader().group_count();
        EXPECT_GE(read, 1);
        if (c.all_read) {
            EXPECT_EQ(read, kGroups);
        } else {
            EXPECT_LT(read, kGroups);
        }
        EXPECT_EQ(rows_of(*job)[1], "STAGE=1");
        EXPECT_EQ(job->button_state, 0x120u);
        notebook().closefile(job, true);
        run_events_until([] { return notebook().GetPageCount() == 0; });
    }
}

// The debug file goes beside the plot file; where it cannot be written it goes to the
// user folder, and the process log says so.
// A view closed while its thread waits on a question (the empty file's message) ends:
// the question is answered for the thread, which nobody else is left to do, and goes.
TEST_F(ViewRows, ClosingAViewWhoseThreadAsksEndsItsThread) {
    test_support::TempFolder folder;
    const std::string path = folder.path("plate.pg8");
    test_support::write_file(path, "");
    auto question_shown = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<innerDialog*>(window) && window->IsShown()) return true;
        return false;
    };
    Answerer none({});
    PageItem* job = notebook().GUIcreatejob(BString(path.c_str()), job_type::kView, false, false);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(run_events_until(question_shown, 10000));
    notebook().closefile(job, true);
    EXPECT_TRUE(run_events_until([] { return notebook().GetPageCount() == 0; }, 10000));
    EXPECT_TRUE(run_events_until([&] { return !question_shown(); }, 5000));
}

TEST_F(ViewRows, TheDebugFileGoesToTheUserFolderWhenItsFolderRefusesIt) {
    test_support::TempFolder home;
    BString& user_folder = global_data().user_folder;
    const BString kept = user_folder;
    user_folder = home.path("").c_str();
    struct Case {
        const char* name;
        bool blocked;
    };
    for (const Case& c : {Case{"writable", false}, Case{"blocked", true}}) {
        SCOPED_TRACE(c.name);
        test_support::PlotFile file(0, 3, {{1, 0.5, {1, 2}}, {2, 1.5, {1}}});
        const std::filesystem::path beside = std::filesystem::path(file.path()).parent_path() / "plate_view_debug.txt";
        if (c.blocked) std::filesystem::create_directory(beside);   // a folder of that name: no file there
        const size_t log_start = process_log().size();
        Answerer none({});
        PageItem* job = notebook().GUIcreatejob(BString(file.path().c_str()), job_type::kView, false, false);
        ASSERT_NE(job, nullptr);
        wait_first_group(*job);
        const std::string expected = c.blocked ? home.path("plate_view_debug.txt") : beside.string();
        EXPECT_EQ(job->view_page->viewer()->debug_path(), expected);
        const std::string logged = process_log().substr(log_start);
        if (c.blocked) {
            EXPECT_NE(logged.find("Can't open view debug file " + beside.string()), std::string::npos) << logged;
            EXPECT_NE(logged.find(expected), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("view debug file"), std::string::npos) << logged;
        }
        notebook().closefile(job, true);
        run_events_until([] { return notebook().GetPageCount() == 0; });
        // The thread's banner names the plot file.
        EXPECT_NE(test_support::read_file(expected).find("plate.pg8"), std::string::npos);
        EXPECT_EQ(none.answered(), 0);
    }
    user_folder = kept;
}

}  // namespace
