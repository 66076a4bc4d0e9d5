/*
 * Keeps an array of plot panes that job threads fill in and the main thread shows, hides and
 * sizes. Window work asked for on a job thread goes through the task queue to a GUI method, while
 * the field setters write straight to the pane, and to the big pane too when that pane is
 * exploded. createplotpanel has to run first, since resizing and showing do nothing while the
 * count is -1. A display request marks panes, then GUIlayout places them and GUIshowlayout shows
 * them; both of these also end an exploded view.
 */
#include "WxW/plot_panel.h"

#include <algorithm>
#include <wx/app.h>

#include "WxW/about.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/side_panel.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/bfile.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"

namespace {

bool on_main_thread() { return is_thread_at(kMainThreadIndex); }
int caller() { return current_thread_index(-1); }

// The About window is a window: a job thread has the main thread hide it.
void hide_about() {
    if (on_main_thread())
        hide_about_window();
    else if (wxTheApp)
        wxTheApp->CallAfter([] { hide_about_window(); });
}

}  // namespace

PDEPanel::PDEPanel(GUIPage* page)
    : wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      page_(page) {
    TRACE("PDEPanel::construct");
    SetName("PDEPanel");
    owner_thread = caller();
    Bind(wxEVT_SIZE, &PDEPanel::OnSize, this);
    // The bound handler is empty and does not skip the event, so a key pressed while the panel
    // itself has the focus goes no further.
    Bind(wxEVT_KEY_DOWN, &PDEPanel::OnKeyDown, this);
}

// Any link of the chain may be absent, from the page to its job to the job's thread, and each
// gives null rather than a crash.
PDEData* PDEPanel::run() const {
    PageItem* job = page_ ? page_->job : nullptr;
    return job && job->thread ? job->thread->run_context.get() : nullptr;
}

// Slots run from 0 to n + 1. With n = 3 the array has five: 0 for the mesh pane, 1 and 2 for Plot1
// and Plot2, 3 for Debug and 4 for the big pane. A slot within range may still be null.
PlotPane* PDEPanel::pane(int i) const {
    std::atomic<PlotPane*>* panes = panes_.load();
    const int n = pane_count_.load();
    if (!panes || i < 0 || i > n + 1) return nullptr;
    return panes[i].load();
}

// The count is hidden while the array changes, so that no reader pairs a new count
// with an old, shorter array.
void PDEPanel::createplotpanel(int n) {
    TRACE("PDEPanel::createplotpanel");
    owner_thread = caller();
    const int count = std::max(n, 0);
    auto array = std::make_unique<std::atomic<PlotPane*>[]>(static_cast<size_t>(count) + 2);
    pane_count_ = -1;
    panes_ = array.get();
    arrays_.push_back(std::move(array));
    hide_about();
    // The count has to be set before the loop, because pane() refuses every grid index while it is
    // -1 and the new panes could not be read back.
    pane_count_ = n;
    for (int i = 1; i <= n; ++i) {
        // The name may live in a temporary string that ends with this statement, which is enough
        // because createpane returns only after the pane is made.
        if (!pane(i)) createpane(i, i == n ? "Debug" : format_text("Plot%d", i).c_str());
        PlotPane* made = pane(i);
        made->panel = this;
        made->displayed = true;
        made->enabled = true;
    }
    // The big pane is made by the first call only; a later run puts the same window into the last
    // slot of its new array.
    if (!big_pane_) createpane(n + 1, "BigPane");
    else panes_.load()[n + 1] = big_pane_;
    big_pane_ = pane(n + 1);
    big_pane_->panel = this;
    PlotPane* mesh = page_ && page_->side_panel ? page_->side_panel->mesh_pane : nullptr;
    // The mesh pane belongs to the side panel and is only borrowed here, so slot 0 stays null when
    // the page has no side panel.
    panes_.load()[0] = mesh;
    if (mesh) mesh->panel = this;
}

PlotPane* PDEPanel::getplot(int i) const { return i >= 0 && i <= pane_count_.load() ? pane(i) : nullptr; }

void PDEPanel::setplot(int i, Plot* plot) {
    if (!in_grid(i)) return;
    if (PlotPane* p = pane(i)) p->plot = plot;
    // While a pane is exploded the big pane works on copies of its fields, so a change has to
    // reach both. An index inside the grid cannot match the -1 that stands for no exploded pane.
    if (i == exploded_ && big_pane_) big_pane_->plot = plot;
}

// Index 0 is accepted here, unlike in the other setters, so the mesh pane can be made rotatable
// too.
void PDEPanel::setrotatable(int i, bool flag) {
    if (i < 0 || i > pane_count_.load()) return;
    if (PlotPane* p = pane(i)) p->rotatable = flag;
    if (i == exploded_ && big_pane_) big_pane_->rotatable = flag;
}

void PDEPanel::setplotseq(int i, int sequence) {
    if (!in_grid(i)) return;
    for (PlotPane* p : {pane(i), i == exploded_ ? big_pane_ : nullptr})
        if (p) p->sequence_number = sequence;
}

void PDEPanel::setmodemap(int i, int plot_number, int mode, int sequence) {
    if (!in_grid(i)) return;
    for (PlotPane* p : {pane(i), i == exploded_ ? big_pane_ : nullptr}) {
        if (!p) continue;
        p->plot_number = plot_number;
        p->mode_number = mode;
        p->sequence_number = sequence;
    }
}

// Windows are made on the main thread only. A job thread blocks until its task is done, so the
// caller may rely on slot i being filled on return.
void PDEPanel::createpane(int i, const char* name) {
    if (on_main_thread())
        GUIcreatepane(i, name);
    else
        task_list().call(kTaskNewPane, this, i, const_cast<char*>(name), 0, nullptr, "PDEPanel::createpane", caller());
}

// A new pane waits hidden for the layout that places it.
void PDEPanel::GUIcreatepane(int i, const char* name) {
    auto* made = new PlotPane(this, i, name);
    made->Hide();
    panes_.load()[i] = made;
}

void PDEPanel::clearplotpanel(bool relayout) {
    task_list().call(kTaskClearPlotPanel, this, relayout ? 1 : 0, nullptr, 0, nullptr, "PDEPanel::clearplotpanel",
                     caller());
}

void PDEPanel::displayplotgroup(const NVector& group) {
    task_list().call(kTaskDisplayPlotGroup, this, 0, const_cast<NVector*>(&group), 0, nullptr,
                     "PDEPanel::displayplotgroup", caller());
}

void PDEPanel::displayall() {
    task_list().call(kTaskDisplayAll, this, 0, nullptr, 0, nullptr, "PDEPanel::displayall", caller());
}

void PDEPanel::redraw_pane(int i) {
    task_list().call(kTaskRedraw, this, i, nullptr, 0, nullptr, "PDEPanel::redraw_pane", caller());
}

void PDEPanel::setcaption(int i, const char* text) {
    task_list().call(kTaskSetCaption, this, i, const_cast<char*>(text), 0, nullptr, "PDEPanel::setcaption",
                     caller());
}

// The solver never waits for an explode.
void PDEPanel::explode(int i) {
    if (on_main_thread())
        GUIexplode(i);
    else
        task_list().push(kTaskExplode, this, i, nullptr, 0, nullptr, nullptr, owner_thread);
}

void PDEPanel::implode(int i) {
    if (on_main_thread())
        GUIimplode(i);
    else
        task_list().push(kTaskImplode, this, i, nullptr, 0, nullptr, nullptr, owner_thread);
}

void PDEPanel::GUIclearplotpanel(bool relayout) {
    TRACE("PDEPanel::GUIclearplotpanel");
    for (int i = 1; i <= pane_count_.load(); ++i) {
        PlotPane* p = pane(i);
        if (!p) continue;
        p->displayed = false;
        p->Hide();
    }
    displayed_count_ = 0;
    // Without a relayout the panes are hidden and unmarked but nothing else is shown, which suits
    // a caller about to display another group.
    if (relayout) GUIshowlayout();
}

void PDEPanel::GUIdisplayplotgroup(const NVector& group) {
    TRACE("PDEPanel::GUIdisplayplotgroup");
    const int n = pane_count_.load();
    std::vector<int> entries;
    for (int k = 1; k <= group.length(); ++k) entries.push_back(group[k]);
    for (int i = 1; i <= n; ++i) {
        PlotPane* p = pane(i);
        if (!p) continue;
        // Only panes that leave the group are hidden at this point; one that stays in it remains
        // on screen until the layout moves it.
        if (p->displayed && std::find(entries.begin(), entries.end(), i) == entries.end()) p->Hide();
        p->displayed = false;
    }
    const std::vector<int> shown = pane_grid::group_panes(entries, n);
    // A pane in the group is shown only if it is enabled, so a disabled one keeps the false set by
    // the loop before.
    for (int i : shown)
        if (PlotPane* p = pane(i)) p->displayed = p->enabled;
    displayed_count_ = static_cast<int>(shown.size());
    wxSize size = GetClientSize();
    GUIlayout(size.GetWidth(), size.GetHeight());
    GUIshowlayout();
}

void PDEPanel::GUIdisplayall() {
    TRACE("PDEPanel::displayall");
    const int n = pane_count_.load();
    for (int i = 1; i <= n; ++i)
        if (PlotPane* p = pane(i)) p->displayed = p->enabled;
    displayed_count_ = std::max(n, 0);
    wxSize size = GetClientSize();
    GUIlayout(size.GetWidth(), size.GetHeight());
    GUIshowlayout();
}

void PDEPanel::GUIredraw(int i) {
    const int64_t started = report_flags::timing() ? GlobalData::clock_ms() : 0;
    if (i == exploded_ && big_pane_) {
        big_pane_->refresh_plot();
        // The mesh pane sits in the side panel and stays visible while it is exploded, so both
        // views of it are redrawn. An exploded grid pane is hidden, and the big pane alone is
        // enough.
        if (i == 0)
            if (PlotPane* mesh = pane(0)) mesh->refresh_plot();
    } else if (i >= 0 && i <= pane_count_.load()) {
        if (PlotPane* p = pane(i)) p->refresh_plot();
    }
    if (report_flags::timing())
        log_message_thread(caller(), "GUIredraw = %d ms\n", static_cast<int>(GlobalData::clock_ms() - started));
}

void PDEPanel::createpagelist(int i) {
    PlotPane* p = i >= 0 && i <= pane_count_.load() ? pane(i) : nullptr;
    if (!p || p->has_page_binding()) return;
    if (!p->owned_page_list) p->owned_page_list = std::make_unique<PageList>();
    // The binding is the address of the owning pointer, not of the page, which is why
    // deletepagelists can unbind with that same address before it frees the page.
    p->bind_page(&p->owned_page_list);
}

void PDEPanel::createpagelists() {
    for (int i = 0; i <= pane_count_.load(); ++i) createpagelist(i);
}

// The windows let go of each owned page first: a paint never finds a page being freed.
void PDEPanel::deletepagelists() {
    for (int i = 0; i <= pane_count_.load(); ++i) {
        PlotPane* p = pane(i);
        if (!p || !p->owned_page_list) continue;
        PlotWindow::unbind_page(&p->owned_page_list);
        p->owned_page_list.reset();
    }
}

// The main thread reads; a refusal of the lists travels back with the task.
void PDEPanel::readplot(BFile& stream, int i, bool redraw, bool opengl) {
    if (on_main_thread()) {
        GUIreadplot(stream, i, redraw, opengl);
        return;
    }
    // The main thread writes into this local string, which stays valid because the call waits for
    // the task to finish.
    std::string refusal;
    // Both flags share one number: 1 for OpenGL, 2 for redraw, so 3 asks for both.
    task_list().call(kTaskReadPlot, this, i, &stream, (opengl ? 1 : 0) + (redraw ? 2 : 0), &refusal,
                     "PDEPanel::readplot", caller());
    if (!refusal.empty()) throw RTException(refusal.c_str(), stop_exec);
}

void PDEPanel::GUIreadplot(BFile& stream, int i, bool redraw, bool opengl) {
    TRACE("PDEPanel::GUIreadplot");
    PlotPane* p = i >= 0 && i <= pane_count_.load() ? pane(i) : nullptr;
    if (!p) return;
    createpagelist(i);
    // createpagelist leaves a pane with a foreign binding alone, so such a pane may still lack a
    // page of its own to read into.
    if (!p->owned_page_list) p->owned_page_list = std::make_unique<PageList>();
    PageList& page = *p->owned_page_list;
    // The page counts its lists from 1, while the file numbering runs on across panes: pane 2
    // reads numbers 8 to 11 into lists 1 to 4.
    for (int k = 0; k < 4; ++k) DrawList::read_list(page.list(k + 1), stream, 4 * i + k);
    page.swap_lists();
    if (opengl) p->opengl = true;
    if (redraw) GUIredraw(i);
}

// The big pane keeps the caption it copied when its pane was exploded.
void PDEPanel::GUIsetcaption(int i, const char* text) {
    TRACE("PDEPanel::setcaption");
    if (!in_grid(i)) return;
    if (PlotPane* p = pane(i)) p->setlabel(text);
}

// Callers check big_pane_ first; it is used here without a test.
void PDEPanel::size_big_pane(int width, int height) {
    pane_grid::Rect big = pane_grid::big_pane(width, height);
    big_pane_->SetSize(big.x, big.y, big.width, big.height);
    big_pane_->SetMinSize(wxSize(big.width, big.height));
    big_pane_->Layout();
}

// A panel too small for a pane of one unit keeps the panes where they were.
void PDEPanel::GUIlayout(int width, int height) {
    TRACE("PDEPanel::GUIlayout");
    if (big_pane_) {
        size_big_pane(width, height);
        big_pane_->Hide();
    }
    exploded_ = -1;
    // The big pane has just been sized for this panel, so the next explode need not size it again.
    big_layout_current_ = true;
    if (displayed_count_ <= 0) return;
    grid_ = pane_grid::pack(displayed_count_, width, height);
    pane_grid::Rect place;
    int j = 0;
    for (int i = 1; i <= pane_count_.load(); ++i) {
        PlotPane* p = pane(i);
        if (!p || !p->displayed) continue;
        // Only displayed panes use up a cell: if panes 2 and 4 are displayed, they take cells 0
        // and 1.
        if (!pane_grid::cell(grid_, j++, place)) return;
        p->SetSize(place.x, place.y, place.width, place.height);
        p->Layout();
    }
    Layout();
}

void PDEPanel::GUIshowlayout() {
    check_gui_thread("PDEPanel::GUIshowlayout");
    const int n = pane_count_.load();
    // A negative count means the pane array is not ready, so there is nothing to show yet.
    if (n < 0) return;
    if (big_pane_) big_pane_->Hide();
    for (int i = 1; i <= n; ++i) {
        PlotPane* p = pane(i);
        if (!p) continue;
        if (p->displayed) {
            p->Layout();
            p->Show();
            p->Update();
        } else {
            p->Hide();
        }
    }
    exploded_ = -1;
    if (PlotPane* mesh = pane(0)) mesh->Show(mesh->displayed);
    Show();
    Refresh(true);
}

void PDEPanel::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (pane_count_.load() < 0) return;
    wxSize size = GetClientSize();
    if (exploded_ >= 0) {
        // Marking the big layout stale makes GUIexplode size the big pane again for the new panel
        // size.
        big_layout_current_ = false;
        GUIexplode(exploded_);
        return;
    }
    GUIlayout(size.GetWidth(), size.GetHeight());
    GUIshowlayout();
}

void PDEPanel::GUIexplode(int i) {
    TRACE("PDEPanel::GUIexplode");
    wxSize size = GetClientSize();
    hide_about_window();
    PlotPane* source = i >= 0 && i <= pane_count_.load() ? pane(i) : nullptr;
    if (!source || !source->displayed || !big_pane_) return;
    // Moving from one exploded pane to another skips this, as the grid is hidden already.
    if (exploded_ < 0)
        for (int k = 1; k <= pane_count_.load(); ++k)
            if (PlotPane* p = pane(k)) p->Hide();
    PlotPane& big = *big_pane_;
    big.enabled = source->enabled;
    big.displayed = source->displayed;
    // The big pane draws from the page the source is bound to and does not own it.
    big.bind_page(source->page_binding());
    big.pen_width = source->pen_width.load();
    big.copylabel(*source);
    big.plot_number = source->plot_number.load();
    big.number = i;
    big.plot = source->plot.load();
    big.mode_number = source->mode_number.load();
    big.sequence_number = source->sequence_number.load();
    big.rotatable = source->rotatable.load();
    big.opengl = source->opengl.load();
    if (!big_layout_current_) {
        size_big_pane(size.GetWidth(), size.GetHeight());
        big_layout_current_ = true;
    }
    big.Show();
    big.take_view_of(*source);   // the canvas and its view, or the 2D surface
    big.Update();
    exploded_ = i;
    // A silent run must not pull the keyboard focus to its window.
    if (!global_data().silent)
        if (wxWindow* surface = big.active_surface()) surface->SetFocus();
}

void PDEPanel::GUIimplode(int i) {
    TRACE("PDEPanel::GUIimplode");
    if (i < 0 || i > pane_count_.load()) return;
    hide_about_window();
    // A late or repeated request for a pane that is no longer exploded does nothing more.
    if (i != exploded_) return;
    exploded_ = -1;
    if (big_pane_) {
        // The view has to go back before the big pane gives up its OpenGL window and is hidden.
        if (PlotPane* p = pane(i)) p->take_view_of(*big_pane_);   // an OpenGL view goes back
        big_pane_->setglwindow(false);
        big_pane_->Hide();
    }
    GUIshowlayout();
    if (!global_data().silent)
        if (PlotPane* p = pane(i))
            if (wxWindow* surface = p->active_surface()) surface->SetFocus();
}
