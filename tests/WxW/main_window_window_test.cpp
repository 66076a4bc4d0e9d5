// The main window in process: its close event on an empty notebook ends the event loop
// through the exit task, and the toolkit's own complaints reach the process log, never
// a window.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "WxW/main_window.h"
#include "run/global_data.h"
#include "window_session.h"

namespace {

class CloseLater : public wxTimer {
public:
    void Notify() override { global_data().main_window->Close(); }
};

TEST(MainWindowClose, TheCloseEventOnAnEmptyNotebookEndsTheEventLoopAndKeepsTheFrame) {
    GlobalData& settings = global_data();
    settings.loop_running = true;
    CloseLater close;
    close.StartOnce(50);
    wxTheApp->MainLoop();
    EXPECT_FALSE(settings.loop_running);
    ASSERT_NE(settings.main_window, nullptr);
    EXPECT_TRUE(settings.main_window->IsShown());
}

TEST(HeadlessSafety, AToolkitErrorAndAFailedAssertionGoToTheProcessLog) {
    wxLogError("the toolkit could not save %s", "picture.png");
    wxFAIL_MSG("an assertion that fails on purpose");
    // A failed image save, the fault that once opened a box nobody could answer.
    wxImage image(4, 4);
    EXPECT_FALSE(image.SaveFile("/nonexistent-folder/picture.png", wxBITMAP_TYPE_PNG));
    window_test::run_events_until([] { return false; }, 300);
    std::string log = window_test::process_log();
    EXPECT_NE(log.find("Toolkit Error: the toolkit could not save picture.png"), std::string::npos) << log;
    EXPECT_NE(log.find("an assertion that fails on purpose"), std::string::npos) << log;
    EXPECT_NE(log.find("/nonexistent-folder/picture.png"), std::string::npos) << log;
    EXPECT_TRUE(window_test::shown_dialogs().empty());
}

}  // namespace
