// The page that shows a job's results: GUIPage lays out the status side panel on the
// left and the plot panel on the right; PDEPage, the page of a script job, adds the run
// request, the questions before the job closes and the forced close.
#pragma once

#include <wx/panel.h>

class BString;
class EditPage;
class PageItem;
class PDEPanel;
class SidePanel;
struct TextLoc;

class GUIPage : public wxPanel {
public:
    GUIPage(PageItem* job, bool script_page, const wxPoint& position, const wxSize& size);

    // A descriptor parse error at the place (null: none known); a view page ignores it.
    virtual void GUIcatch_parserror(const TextLoc* place, const char* message);

    bool script_page = false;
    PageItem* job = nullptr;
    PDEPanel* plot_panel = nullptr;
    SidePanel* side_panel = nullptr;
};

class PDEPage : public GUIPage {
public:
    PDEPage(PageItem* job, const wxPoint& position, const wxSize& size);
    ~PDEPage() override;

    // Wakes the idle job thread for a run (review: a domain review).
    void runjob(bool review);
    // The save-changes question: 0 cancel, otherwise the job may go on closing.
    int check_save();
    // Nonzero when the job may close: an idle job asks about unsaved changes, a
    // running one whether to interrupt it.
    int oktoclose();
    // Request word 3; an idle thread is woken so that it closes.
    void force_close();
    // Closes the side panel's rotation controls when they are open.
    void cancel_rotation();
    // Shows a parse error from any thread: a job thread hands it to the main thread
    // (task 33) and waits until it has been shown.
    void catch_parserror(const TextLoc* place, const char* message);
    // The error's line in the job log; then, unless the job is a BATCH child or the run
    // is silent (which close the job), the job is idle again, the editor that holds the
    // error's file shows the offending text selected in the error colour, and a box
    // tells the message.
    void GUIcatch_parserror(const TextLoc* place, const char* message) override;

    EditPage* editor = nullptr;   // the job's editor; not owned
    int16_t thread_index = 0;

private:
    EditPage* error_editor(const BString& path);
};
