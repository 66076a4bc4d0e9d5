// ViewPage: the page of a view job, which replays a stored plot file (".pg8") group by
// group in the job's plot panes, as the run drew them, with the group's run values in
// the side panel's rows. The View menu moves it: next, back, first, last and a group
// chosen in the group selector (SelectList). With a pane exploded, the moves go to the
// groups that hold that pane's plot.
//
// The file is read and indexed at once when the page opens; its groups are read again
// from their offsets when shown. Damage stops the index with a warning and keeps the
// groups read before it. The run's initial mesh, stored beside the plot file, is shown
// in the side panel's Mesh pane.
#pragma once

#include <memory>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "WxW/pde_page.h"
#include "WxW/view_file.h"

class FDrawing;
class wxListBox;
struct PlotStyle;

// The moves of get_view.
namespace view_move {
constexpr int kFirst = 0;
constexpr int kBack = 1;
constexpr int kNext = 2;
constexpr int kLast = 3;
constexpr int kSelected = 4;
}  // namespace view_move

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

    // Reads the file and shows its first group; false when nothing can be viewed (the
    // reason has been shown).
    bool load();
    // Moves to a group and shows it; true when the group on view changed.
    bool get_view(int kind);
    // The View menu's moves; back and next at the end say "No More Plot Data".
    void step(int kind);
    // Select Frame: the selector, then the chosen group.
    void selectframe();
    // Movie: the following groups one by one, the frame delay between them, until the
    // last group or Stop Movie.
    void movie();
    void stopmovie();
    bool movie_running() const { return movie_timer_.IsRunning(); }

    int current_group() const { return current_; }
    const PlotFileReader& reader() const { return reader_; }
    int selected_group = 0;

private:
    void show_group(int group, int exploded);
    // The stored initial mesh "<name>_initialmesh.xfr" beside the plot file, drawn in
    // the Mesh pane, or the reason it is not.
    void loadmesh();
    void viewstatus();
    int search(int start, int direction, int slot) const;

    void movie_frame();
    void OnMovieTimer(wxTimerEvent& event);

    PlotFileReader reader_;
    int current_ = 0;
    wxTimer movie_timer_;
    std::unique_ptr<PlotStyle> mesh_style_;
    std::unique_ptr<FDrawing> mesh_drawing_;
};
