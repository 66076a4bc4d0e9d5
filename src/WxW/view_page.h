// ViewPage: the page of a view job, which replays a stored plot file (".pg8") group by
// group in the job's plot panes, as the run drew them, with the group's run values in
// the side panel's rows. Its ViewThread reads the file and shows the groups; the View
// menu asks the thread for next, back, first, last, a group chosen in the group
// selector (SelectList) and the movie. With a pane exploded, the moves go to the groups
// that hold that pane's plot.
//
// Damage stops the index with a warning and keeps the groups read before it. The run's
// initial mesh, stored beside the plot file, is shown in the side panel's Mesh pane.
#pragma once

#include <atomic>
#include <memory>
#include <wx/dialog.h>

#include "WxW/pde_page.h"
#include "WxW/view_thread.h"

class wxListBox;

class ViewPage;

// The group selector: one line "(cycle)label" per group; a double-click chooses.
class SelectList : public wxDialog {
public:
    static constexpr int kListId = 1322;
    SelectList(wxWindow* parent, ViewPage* page);

private:
    void OnDoubleClick(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    ViewPage* page_;
    wxListBox* list_ = nullptr;
};

class ViewPage : public GUIPage {
public:
    ViewPage(PageItem* job, const wxPoint& position, const wxSize& size);
    ~ViewPage() override;

    // Starts the view thread and asks it to read the file; false when no thread could
    // be started (the reason has been shown).
    bool start();
    // Task 34, main thread: the selector of the file's groups, then the selector
    // semaphore that the reading thread waits on.
    void build_selector();
    // Select Frame: the selector; a group chosen is shown by the thread.
    void selectframe();
    // Request 7: the thread closes the file and asks the notebook to close the job.
    void force_close();

    // A page closed without its thread's close (the exit of all jobs) ends the thread
    // here, serving its tasks until it has gone; the job record calls it before it goes.
    void end_thread();

    ViewThread* viewer() const { return viewer_.get(); }
    std::atomic<int> selected_group{0};

private:
    std::unique_ptr<ViewThread> viewer_;
    SelectList* selector_ = nullptr;
};
