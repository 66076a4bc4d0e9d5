// PDEPanel: the plot panel of a job page, right of the side panel. It owns a row-major
// grid of plot panes, one per monitor and plot of the run, and the big pane that shows
// one of them enlarged (the exploded view); pane 0 is the side panel's Mesh pane. It
// lays the grid out from its own size, shows the pane groups the run asks for, and sets
// captions and bindings.
//
// Job threads call the window operations through their thread halves, which hand the
// work to the main thread (the task queue) and wait, except explode and implode, which
// do not wait. The field setters run on the caller's thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>
#include <wx/panel.h>

#include "WxW/rules/pane_grid.h"

class BFile;
class BMutex;
class GUIPage;
class NVector;
class PDEData;
class Plot;
class PlotPane;

class PDEPanel : public wxPanel {
public:
    explicit PDEPanel(GUIPage* page);

    // Any thread: a fresh array of n grid panes ("Plot1" ... , the last "Debug") and,
    // once, the big pane "BigPane".
    void createplotpanel(int n);
    PlotPane* getplot(int i) const;
    void setplot(int i, Plot* plot);
    void setrotatable(int i, bool flag);
    void setplotseq(int i, int sequence);
    void setmodemap(int i, int plot_number, int mode, int sequence);
    // The viewer's panes own their page lists: a pane without a binding gets one of its
    // own (panes 0 to n, or one pane); deletepagelists unbinds and frees those the
    // panes own.
    void createpagelists();
    void createpagelist(int i);
    void deletepagelists();

    // Thread halves: on the main thread they run their GUI twins at once.
    void createpane(int i, const char* name);
    void clearplotpanel(bool relayout);
    void displayplotgroup(const NVector& group);
    void displayall();
    void redraw_pane(int i);
    void setcaption(int i, const char* text);
    void explode(int i);
    void implode(int i);
    // A stored plot's four lists read from the viewer's file into pane i. A damaged
    // list is the file's fault: its refusal is raised on the reading thread.
    void readplot(BFile& stream, int i, bool redraw, bool opengl);

    // Main thread.
    void GUIcreatepane(int i, const char* name);
    void GUIclearplotpanel(bool relayout);
    void GUIdisplayplotgroup(const NVector& group);
    void GUIdisplayall();
    void GUIredraw(int i);
    void GUIsetcaption(int i, const char* text);
    void GUIexplode(int i);
    void GUIimplode(int i);
    void GUIreadplot(BFile& stream, int i, bool redraw, bool opengl);
    void GUIlayout(int width, int height);
    void GUIshowlayout();

    int pane_count() const { return pane_count_.load(); }
    int exploded() const { return exploded_.load(); }
    int displayed_count() const { return displayed_count_; }
    const pane_grid::Grid& grid() const { return grid_; }
    PlotPane* big_pane() const { return big_pane_; }
    GUIPage* page() const { return page_; }
    // The run of the page's job thread; null for a job without one or before its run.
    PDEData* run() const;

    BMutex* held_plot_lock = nullptr;   // the job's plot lock while a pane menu holds it
    int owner_thread = 0;

private:
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent&) {}
    void size_big_pane(int width, int height);
    bool in_grid(int i) const { return i >= 1 && i <= pane_count_.load(); }
    // The pane array, null pointers for panes not made yet.
    PlotPane* pane(int i) const;

    GUIPage* page_;
    std::atomic<int> pane_count_{-1};
    int displayed_count_ = 0;
    std::atomic<int> exploded_{-1};   // read by the field setters on the job thread
    pane_grid::Grid grid_;
    PlotPane* big_pane_ = nullptr;
    // Every array made, kept: a second run's panes are fresh, the old ones stay hidden
    // children of the panel, and a paint that still reads an old array finds it whole.
    std::vector<std::unique_ptr<std::atomic<PlotPane*>[]>> arrays_;
    std::atomic<std::atomic<PlotPane*>*> panes_{nullptr};
    bool big_layout_current_ = false;
};
