#include "window_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "WxW/about.h"
#include "WxW/file_commands.h"
#include "WxW/headless_safety.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/element.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/evaluator.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace window_test {
namespace {

test_support::TempFolder& scratch() {
    static test_support::TempFolder folder;
    return folder;
}

class SessionApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A timer that calls a function on every tick.
class Ticker : public wxTimer {
public:
    explicit Ticker(std::function<void()> tick) : tick_(std::move(tick)) {}
    void Notify() override { tick_(); }

private:
    std::function<void()> tick_;
};

}  // namespace

PageStack& notebook() { return *global_data().job_notebook; }

PageItem* open_script(const std::string& path) {
    return notebook().GUIcreatejob(path.c_str(), job_type::kScript, false, false);
}

void close_all() {
    while (PageItem* job = PageItem::first()) {
        notebook().closefile(job, true);
        run_events_until([&] { return PageItem::first() != job; });
    }
}

bool idle(PageItem* job) { return job->thread && job->thread->job_state.load() == PDEIdle; }

std::string process_log() { return test_support::read_file(scratch().path("process_log.txt")); }

bool run_events_until(const std::function<bool()>& done, int timeout_ms) {
    wxGUIEventLoop loop;
    wxStopWatch clock;
    bool met = false;
    Ticker check([&] {
        met = done();
        if (met || clock.Time() > timeout_ms) loop.Exit();
    });
    check.Start(10);
    loop.Run();
    check.Stop();
    return met;
}

std::vector<wxDialog*> shown_dialogs() {
    std::vector<wxDialog*> shown;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsShown() && dialog != global_data().about_window) shown.push_back(dialog);
    }
    return shown;
}

struct Answerer::State {
    std::vector<Action> actions;
    std::vector<std::string> titles;
    int answered = 0;
    int ticks_seen = 0;       // ticks with the current window shown
    int first_ticks = -1;
    Ticker ticker{[this] { tick(); }};

    void tick() {
        std::vector<wxDialog*> shown = shown_dialogs();
        if (shown.empty() || answered >= static_cast<int>(actions.size())) {
            ticks_seen = 0;
            return;
        }
        // A window is answered once the loop has gone on serving events around it.
        if (++ticks_seen < 5) return;
        if (first_ticks < 0) first_ticks = ticks_seen;
        ticks_seen = 0;
        titles.push_back(shown.front()->GetTitle().utf8_string());
        actions[answered++](shown.front());
    }
};

Answerer::Answerer(std::vector<Action> actions) : state_(new State) {
    state_->actions = std::move(actions);
    state_->ticker.Start(20);
}

Answerer::~Answerer() {
    state_->ticker.Stop();
    delete state_;
}

int Answerer::answered() const { return state_->answered; }
const std::vector<std::string>& Answerer::titles() const { return state_->titles; }
int Answerer::ticks_while_shown() const { return state_->first_ticks; }

Answerer::Action press(int button_id) {
    return [button_id](wxDialog* dialog) {
        wxCommandEvent click(wxEVT_BUTTON, button_id);
        click.SetEventObject(dialog->FindWindow(button_id));
        dialog->GetEventHandler()->ProcessEvent(click);
    };
}

Answerer::Action close_box() {
    return [](wxDialog* dialog) { dialog->Close(); };
}

}  // namespace window_test

// The session's entry: the toolkit with windows, the headless log and assert targets,
// the mesh tables, the process log in a file, and the real main window and notebook.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    wxApp::SetInstance(new window_test::SessionApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start: is there a display?\n");
        return 1;
    }
    install_headless_safety();
    // The basis and element tables and the main thread's evaluators, which each program
    // builds as it starts: a job run without the tables reads the basis nodes of its first
    // cell pass from a table never made.
    init_mesh_tables_once();
    EvaluatorPool::of_context(find_thread_context(kMainThreadIndex));
    FILE* log = std::fopen(window_test::scratch().path("process_log.txt").c_str(), "w");
    set_log_file(log, true);
    auto* frame = new MainWindow("Calydor8", {0, 0, 1280, 1024});
    auto* notebook = new PageStack(frame);
    frame->SetDropTarget(notebook->release_drop_target());
    frame->Show();
    global_data().about_window = new About(frame);
    global_data().about_window->Hide();
    int result = RUN_ALL_TESTS();
    set_log_file(nullptr, false);
    std::fclose(log);
    global_data().about_window->Destroy();
    global_data().about_window = nullptr;
    frame->Destroy();
    global_data().main_window = nullptr;
    wxEntryCleanup();
    return result;
}
