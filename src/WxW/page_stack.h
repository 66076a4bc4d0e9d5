// PageStack: the job notebook that fills the main window, one tab per job, and the
// main thread's side of the program: its idle handler serves the task queue, and exit
// closes every job (task 11). It is the only window that receives idle events.
#pragma once

#include <wx/notebook.h>
#include <wx/timer.h>

class PageItem;

class PageStack : public wxNotebook {
public:
    explicit PageStack(wxWindow* parent);
    ~PageStack() override;

    void OnIdle(wxIdleEvent& event);
    // Closes every job; true when all closed, false when some asked for attention (or
    // on a nested call). With no job it has nothing to close.
    bool GUIexitall();
    // The job of the selected tab; null when no tab is selected.
    PageItem* active_job() const;

private:
    void status_update(int thread_index);

    int16_t thread_index_ = 0;
    wxTimer status_timer_;
    bool status_suspended_ = false;

    wxDECLARE_EVENT_TABLE();
};
