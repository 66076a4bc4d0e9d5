// The file drop and Open Recent in process, as a user reaches them: the drop target
// called as the toolkit calls it, the Open Recent items chosen on the real main window,
// the boxes read and answered and the files read back. The commands that show a file
// chooser are tested on the real program (desktop_program_test.py, FileCommands).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "WxW/edit_page.h"
#include "WxW/file_commands.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/rules/command_ids.h"
#include "run/config.h"
#include "run/global_data.h"
#include "support/dxf_drawing.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using window_test::notebook;
using test_support::TempFolder;
using window_test::Answerer;
using window_test::press;
using window_test::run_events_until;

std::vector<std::string> tab_names() {
    std::vector<std::string> names;
    for (size_t tab = 0; tab < notebook().GetPageCount(); ++tab)
        names.push_back(notebook().GetPageText(tab).utf8_string());
    return names;
}

std::string selected_tab() {
    int tab = notebook().GetSelection();
    return tab < 0 ? "" : notebook().GetPageText(static_cast<size_t>(tab)).utf8_string();
}

PageItem* job_named(const std::string& tab) {
    for (size_t i = 0; i < notebook().GetPageCount(); ++i)
        if (notebook().GetPageText(i).utf8_string() == tab) return static_cast<PageItem*>(notebook().GetPage(i));
    return nullptr;
}

// A menu command of the main window, as a click on its item sends it.
void choose_command(int id) {
    wxCommandEvent click(wxEVT_MENU, id);
    global_data().main_window->ProcessWindowEvent(click);
}

// The box's texts kept, then its button.
Answerer::Action read_then(std::vector<std::string>& texts, int button_id) {
    Answerer::Action button = press(button_id);
    return [&texts, button](wxDialog* dialog) {
        for (wxWindow* child : dialog->GetChildren())
            if (auto* label = wxDynamicCast(child, wxStaticText)) texts.push_back(label->GetLabel().utf8_string());
        button(dialog);
    };
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& seen : texts)
        if (seen == text) return true;
    return false;
}

// Each test starts and ends with an empty notebook and preferences of its own.
class FileCommands : public ::testing::Test {
protected:
    FileCommands() {
        global_data().preferences = &preferences_;
        preferences_.autobackup = false;
    }
    ~FileCommands() override {
        for (PageItem* job = PageItem::first(); job; job = job->next) {
            if (job->editor) job->editor->SetSavePoint();
        }
        while (notebook().GetPageCount() > 0) {
            auto* job = static_cast<PageItem*>(notebook().GetPage(0));
            size_t count = notebook().GetPageCount();
            notebook().closefile(job, true);
            run_events_until([count] { return notebook().GetPageCount() < count; });
        }
        global_data().preferences = nullptr;
    }

    bool drop(const std::vector<std::string>& paths) {
        wxArrayString files;
        for (const std::string& path : paths) files.Add(wxString::FromUTF8(path));
        auto* target = static_cast<PageStackDrop*>(global_data().main_window->GetDropTarget());
        return target->OnDropFiles(10, 10, files);
    }

    std::string last_folder() const { return preferences_.last_folder.c_str(); }

    TempFolder folder;

private:
    Config preferences_;
};

TEST_F(FileCommands, ADropOpensEachExistingFileOnceAndSkipsAMissingOneWithoutAWord) {
    std::string old = folder.write("old.txt", "old\n");
    ASSERT_TRUE(drop({old}));
    Answerer answerer({});
    bool handled = drop({folder.path("missing.pde"), folder.write("a.pde", "TITLE 'a'\n"),
                         folder.write("notes.txt", "notes\n"), folder.write("b.pde", "TITLE 'b'\n"), old});
    EXPECT_TRUE(handled);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"old.txt", "a", "notes.txt", "b"}));
    // The file already open was brought to the front, not opened again.
    EXPECT_EQ(selected_tab(), "old.txt");
    EXPECT_EQ(answerer.answered(), 0);
}

// A cube model: one object, three named groups of faces. A run of faces ends with the
// names in force, so each group names its object again.
const char* const kCubeModel =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "o Box\ng top\nf 5 6 7 8\no Box\ng bottom\nf 1 4 3 2\n"
    "o Box\ng sides\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// The starter script of that model, as a user finds it beside the model.
const char* const kCubeScript =
    "Title \"Import OBJ mesh 'cube.obj'\"\n\n"
    "Coordinates Cartesian3\n\n"
    "Variables U\n\n"
    "Materials\n  'Box' : k = 1\n  'Default' : k = 0.1\n\n"
    "Boundary Conditions\n  'top' : value(u) = 1\n  'bottom' : value(u) = 2\n  'sides' : value(u) = 3\n"
    "  'Default' : nobc(u)\n\n"
    "Equations\n  u: div(k*grad(u))=0\n\n"
    "Boundaries\n  Import OBJ 'cube.obj'\n\n"
    "Plots\n  grid(x,y,z)\n  contour(u) on x=0\n\n"
    "End\n";

TEST_F(FileCommands, ADroppedModelGetsItsStarterScriptBesideItWhichOpensAsAJob) {
    std::string model = folder.write("cube.obj", kCubeModel);
    Answerer answerer({});
    EXPECT_TRUE(drop({model}));
    EXPECT_EQ(answerer.answered(), 0);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"cube"}));
    EXPECT_EQ(folder.read("cube.pde"), kCubeScript);
    PageItem* job = job_named("cube");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->type, job_type::kScript);
}

// Each failure is told and opens nothing; the drop goes on with the next file and
// answers false.
TEST_F(FileCommands, ADroppedModelThatCannotBeReadOrWrittenOrWhoseOverwriteIsDeclinedOpensNothing) {
    std::string unnamed = folder.write("unnamed.obj", "v 0 0 0\ng\n");
    std::string kept_model = folder.write("kept.obj", kCubeModel);
    std::string kept = folder.write("kept.pde", "TITLE 'kept'\n");
    std::filesystem::create_directory(folder.path("jobs"));
    std::string lost_model = folder.write("jobs/lost.obj", kCubeModel);
    folder.write("jobs/lost.pde", "TITLE 'lost'\n");
    std::vector<std::string> texts;
    // The unreadable model's box; No to the first question; while the second waits,
    // the model's folder becomes a plain file, so that the script cannot be written for
    // any user; then the generator's box.
    std::string jobs = folder.path("jobs");
    Answerer::Action block_folder_then_yes = [&texts, jobs](wxDialog* dialog) {
        std::filesystem::rename(jobs, jobs + ".moved");
        test_support::write_file(jobs, "not a folder");
        read_then(texts, wxID_YES)(dialog);
    };
    Answerer answerer({read_then(texts, wxID_YES), read_then(texts, wxID_NO), block_folder_then_yes,
                       read_then(texts, wxID_YES)});
    EXPECT_FALSE(drop({unnamed, kept_model, folder.write("notes.txt", "n\n"), lost_model}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Open file failed :\n" + unnamed,
                                               "Target PDE file exists :\n" + kept + "\nOverwrite?",
                                               "Target PDE file exists :\n" + jobs + "/lost.pde\nOverwrite?",
                                               "Automatic OBJ script generator failed!"}));
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"notes.txt"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path("unnamed.pde")));
    EXPECT_EQ(folder.read("kept.pde"), "TITLE 'kept'\n");
    EXPECT_EQ(folder.read("jobs.moved/lost.pde"), "TITLE 'lost'\n");
}

// The drawing of a 2 by 1 plate: four lines on layer 'plate' and the layer-0 texts of a
// Poisson problem.
std::string plate_drawing() {
    using namespace test_support::dxf;
    std::string texts = text("0", 0, 9, 0.3, "TITLE 'plate'") + text("0", 0, 8.5, 0.3, "VARIABLES u") +
                        text("0", 0, 8, 0.3, "EQUATIONS") + text("0", 0, 7.5, 0.3, "div(grad(u)) + 1 = 0");
    return drawing({"plate"}, texts + line("plate", 0, 0, 2, 0) + line("plate", 2, 0, 2, 1) +
                                  line("plate", 2, 1, 0, 1) + line("plate", 0, 1, 0, 0) +
                                  text("plate", -0.2, 0.5, 0.3, "VALUE(u) = 0"));
}

// A drawing whose second point lacks its y: the converter reports an error and writes
// what it read.
std::string broken_drawing() {
    using namespace test_support::dxf;
    return drawing({"A"}, line("A", 0, 0, 1, 0) + group(0, "LWPOLYLINE") + group(8, "A") + group(10, 1.0) +
                              group(30, 2.0));
}

// The OK of a box or of the number entry, each box's texts kept.
std::vector<Answerer::Action> oks(std::vector<std::string>& texts, int count) {
    std::vector<Answerer::Action> actions;
    for (int k = 0; k < count; ++k) {
        actions.push_back([&texts](wxDialog* dialog) {
            if (wxDynamicCast(dialog, wxTextEntryDialog))
                read_then(texts, wxID_OK)(dialog);
            else
                read_then(texts, wxID_YES)(dialog);
        });
    }
    return actions;
}

TEST_F(FileCommands, ADroppedDrawingBecomesTheScriptBesideItAndOpensAsAJob) {
    std::string plate = folder.write("plate.dxf", plate_drawing());
    std::vector<std::string> texts;
    Answerer answerer(oks(texts, 1));
    EXPECT_TRUE(drop({plate}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Enter a minimum separation for merging points:"}));
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"plate"}));
    std::string script = folder.read("plate.pde");
    EXPECT_EQ(script.rfind("TITLE 'plate'\n", 0), 0u) << script;
    EXPECT_NE(script.find("REGION 1 'plate'"), std::string::npos) << script;
}

TEST_F(FileCommands, ADroppedDrawingThatCannotBeConvertedOrOverwriteDeclinedOpensNothing) {
    std::string broken = folder.write("broken.dxf", broken_drawing());
    std::string plate = folder.write("plate.dxf", plate_drawing());
    std::string kept = folder.write("plate.pde", "TITLE 'kept'\n");
    std::vector<std::string> texts;
    // The converter's warning, the merge distance, the failure; then the overwrite question.
    std::vector<Answerer::Action> actions = oks(texts, 3);
    actions.push_back(read_then(texts, wxID_NO));
    Answerer answerer(actions);
    EXPECT_FALSE(drop({broken, folder.write("notes.txt", "n\n"), plate}));
    EXPECT_TRUE(contains(texts, "DXF conversion failed :\n" + broken));
    EXPECT_TRUE(contains(texts, "Target PDE file exists :\n" + kept + "\nOverwrite?"));
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(folder.read("plate.pde"), "TITLE 'kept'\n");
}

TEST_F(FileCommands, ADrawingRefusedWholeIsReportedAndTheDropGoesOn) {
    std::string texts_only;
    for (int k = 0; k <= 8000; ++k) texts_only += test_support::dxf::text("0", 0, k, 1, "{ note }");
    std::string many = folder.write("many.dxf", test_support::dxf::drawing({}, texts_only));
    std::vector<std::string> texts;
    Answerer answerer({read_then(texts, wxID_YES)});
    EXPECT_FALSE(drop({many, folder.write("notes.txt", "n\n")}));
    EXPECT_TRUE(contains(texts, "DXF conversion buffer overflow")) << (texts.empty() ? "" : texts[0]);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"notes.txt"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path("many.pde")));
}

// A time run that is still going when the drops come: its forcing keeps the steps short.
const char* const kLongRun =
    "TITLE 'plate'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + sin(20*t) = dt(u)\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\nTIME 0 TO 1000\nEND\n";

// A script job's thread reads its file: a drop that would write the script over is
// refused with the tab's name, whether the job has unsaved edits or is running.
TEST_F(FileCommands, ADrawingOrModelDroppedOntoTheScriptOfAJobLeavesTheJobAndItsFileAlone) {
    struct Case {
        const char* name;
        const char* text;
        bool running;
    };
    for (const Case& c : {Case{"edited job", "TITLE 'mine'\n", false}, Case{"running job", kLongRun, true}}) {
        SCOPED_TRACE(c.name);
        std::string script = folder.write("plate.pde", c.text);
        ASSERT_TRUE(drop({script}));
        PageItem* job = job_named("plate");
        ASSERT_NE(job, nullptr);
        if (c.running) {
            ASSERT_TRUE(run_events_until([job] { return window_test::idle(job); }));
            notebook().runjob(job, false);
            ASSERT_TRUE(run_events_until([job] { return !window_test::idle(job); }));
        } else {
            job->editor->AppendText("{ changed }");
        }
        std::vector<std::string> texts;
        {
            Answerer answerer({read_then(texts, wxID_YES), read_then(texts, wxID_YES)});
            EXPECT_FALSE(drop({folder.write("plate.dxf", plate_drawing()), folder.write("plate.obj", kCubeModel)}));
        }
        std::string refusal = script + " is open in tab plate.";
        EXPECT_EQ(texts, (std::vector<std::string>{refusal, refusal}));
        EXPECT_EQ(job_named("plate"), job);
        EXPECT_EQ(tab_names(), (std::vector<std::string>{"plate"}));
        EXPECT_EQ(folder.read("plate.pde"), c.text);
        if (c.running) {
            EXPECT_FALSE(window_test::idle(job));
            notebook().stopbutton(command::kFinishTimestep);
            EXPECT_TRUE(run_events_until([job] { return window_test::idle(job); }, 60000));
        } else {
            EXPECT_TRUE(job->editor->modified());
            job->editor->SetSavePoint();
        }
        notebook().closefile(job, true);
        EXPECT_TRUE(run_events_until([] { return notebook().GetPageCount() == 0; }));
    }
}

TEST_F(FileCommands, OpenRecentListsFilesNewestFirstAndReopensThemAsADropWould) {
    std::string first = folder.write("first.pde", "TITLE 'first'\n");
    std::string gone = folder.write("gone.txt", "g\n");
    ASSERT_TRUE(drop({first, gone}));
    wxMenuItem* newest = global_data().main_window->GetMenuBar()->FindItem(command::kRecentBase + 1);
    wxMenuItem* older = global_data().main_window->GetMenuBar()->FindItem(command::kRecentBase + 2);
    ASSERT_TRUE(newest && older);
    EXPECT_EQ(newest->GetItemLabelText().utf8_string(), gone);
    EXPECT_EQ(older->GetItemLabelText().utf8_string(), first);

    notebook().closefile(job_named("gone.txt"), true);
    std::filesystem::remove(gone);
    std::vector<std::string> texts;
    {
        Answerer answerer({read_then(texts, wxID_YES)});
        choose_command(command::kRecentBase + 1);
        EXPECT_EQ(answerer.titles(), (std::vector<std::string>{"File Error - "}));
    }
    EXPECT_TRUE(contains(texts, "Cannot find file :\n\"" + gone + "\"")) << (texts.empty() ? "" : texts[0]);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"first"}));
    EXPECT_STREQ(global_data().preferences->recent_files->at(1).c_str(), gone.c_str());

    notebook().closefile(job_named("first"), true);
    run_events_until([] { return notebook().GetPageCount() == 0; });
    std::string other = TempFolder().path("");   // DIR is somewhere else before the choice
    global_data().preferences->last_folder = other.c_str();
    choose_command(command::kRecentBase + 2);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(last_folder(), folder.path(""));
}

}  // namespace
