// The main window in process: its close event on an empty notebook ends the event loop
// through the exit task, and the toolkit's own complaints reach the process log, never
// a window.
#include <gtest/gtest.h>

#include <array>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "WxW/main_window.h"
#include "run/global_data.h"
#include "window_session.h"

namespace {

// The states a mask leaves on the real menus and tools, in this order: Run Script's item
// and tool, the Stop menu, the Stop... tool, the Edit menu, Next Frame, Stop Movie,
// View File, New Script, Print Script, Close, Exit.
using Seen = std::array<bool, 12>;

Seen seen() {
    MainWindow* frame = global_data().main_window;
    wxMenuBar* bar = frame->GetMenuBar();
    wxToolBar* tools = frame->GetToolBar();
    return {bar->IsEnabled(1001),         tools->GetToolEnabled(1001), bar->IsEnabledTop(bar->FindMenu("&Stop")),
            tools->GetToolEnabled(1034),  bar->IsEnabledTop(bar->FindMenu("&Edit")), bar->IsEnabled(1016),
            bar->IsEnabled(1024),         bar->IsEnabled(1025),        bar->IsEnabled(1008),
            bar->IsEnabled(1014),         bar->IsEnabled(1013),        bar->IsEnabled(wxID_EXIT)};
}

TEST(MainWindowMask, EachMaskSwitchesItsMenusAndToolsAndNothingElse) {
    struct Case {
        unsigned mask;
        Seen expected;
    };
    const Case cases[] = {
        {0, {false, false, false, false, false, false, false, true, true, false, false, true}},
        {32, {false, false, false, false, false, true, true, true, true, false, false, true}},
        {0x1D9, {true, true, false, false, true, false, false, true, true, true, true, true}},
        {0x186, {false, false, true, true, false, false, false, true, true, false, true, true}},
    };
    for (const Case& c : cases) {
        global_data().main_window->setbuttonstate(c.mask);
        EXPECT_EQ(seen(), c.expected) << "mask " << c.mask;
    }
}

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
