/*
 * Builds a framed plot pane from four child surfaces and routes the mouse, menu and keys that act
 * on it. A paint asks the window for its bound page and replays one of the page's lists through a
 * stack-built WPlayList; input goes from a surface to its owner, where PlotPane turns it into zoom
 * steps, explode and implode or the pane menu. Zoom steps change the data list's own zoom box and
 * then repaint, so the next replay shows them. Page bindings are shared with job threads and are
 * read and written under one lock. The pane menu of a script job runs between taking and releasing
 * the run's plot lock.
 */
#include "WxW/plot_pane.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "WxW/gl_canvas.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/play_list.h"
#include "WxW/plot_panel.h"
#include "WxW/rotate_window.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/pane_grid.h"
#include "WxW/rules/pane_menu.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/page_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace {

// Sizer proportions of a pane: header, middle row and footer top to bottom; spacer,
// data surface, spacer and label surface left to right.
constexpr int kHeaderProportion = 6;
// Header, middle and footer add up to 100, so each reads as a percentage of the height. The OpenGL
// capture described in play_list.h uses the same shares (W/50, 6H/100, 0.64 W by 0.85 H), so
// change both together.
constexpr int kMiddleProportion = 85;
constexpr int kFooterProportion = 9;
// The row adds up to 100 as well: 2 + 64 + 2 + 32.
constexpr int kSpacerProportion = 2;
constexpr int kDataProportion = 64;
constexpr int kLabelProportion = 32;
constexpr int kSpacerSize = 2;
// The read-out sits below and right of the pointer.
constexpr int kReadOutDx = 15;
constexpr int kReadOutDy = 10;

// The lock's owner name outlives the menu: the lock keeps the pointer.
char pane_owner_name[32];

// The plot windows that live, and the lock of their page bindings. Never destroyed: a
// drawing freed late in the program's exit still finds them.
struct Bindings {
    // Guards the window list and also the page_binding_ of every window in it.
    std::mutex lock;
    // Not owned: the PlotWindow constructor adds an entry and the destructor takes it out.
    std::vector<PlotWindow*> windows;
};
Bindings& bindings() {
    // The language initialises a local static once, even when a job thread and the main thread
    // arrive here together.
    static auto* made = new Bindings;
    return *made;
}

}  // namespace

// The 2 by 2 size is only a start, since the text's extent is first measured in OnPaint.
LittlePrintoutWindow::LittlePrintoutWindow(wxWindow* parent, const wxPoint& position, float x, float y)
    : wxPanel(parent, wxID_ANY, position, wxSize(2, 2), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), x_(x), y_(y) {
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    Bind(wxEVT_PAINT, &LittlePrintoutWindow::OnPaint, this);
}

// The window takes the size of its text, keeping its place.
void LittlePrintoutWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxString text = pane_grid::read_out_text({true, x_, y_});
    wxSize extent = dc.GetTextExtent(text);
    // Resizing brings another paint, so the size is set only when it differs; at the second paint
    // it matches and the cycle ends.
    if (GetSize() != extent) SetSize(extent);
    dc.Clear();
    dc.DrawText(text, 0, 0);
}

InnerPlotwin::InnerPlotwin(PlotWindow* owner, int kind)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "panel"), owner_(owner),
      kind_(kind) {
    // wxAutoBufferedPaintDC needs this style. It also stops the toolkit from erasing the
    // background before OnPaint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &InnerPlotwin::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &InnerPlotwin::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &InnerPlotwin::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &InnerPlotwin::OnLeftDClick, this);
    Bind(wxEVT_RIGHT_UP, &InnerPlotwin::OnRightUp, this);
    Bind(wxEVT_MOUSEWHEEL, &InnerPlotwin::OnMouseWheel, this);
}

// The surface replays its list of the pane's page; white without one. A list that
// holds a refused record ends its replay there: the fault is logged and the program
// goes on (an exception must not leave the event loop).
void InnerPlotwin::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextBackground(*wxWHITE);
    dc.SetBackgroundMode(wxSOLID);
    // The two calls take the lock separately and a job thread may unbind in between, so the page
    // is tested again below. A binding whose slot is still empty also gives a null page.
    if (!owner_->has_page_binding()) return;
    PageList* page = owner_->page_list();
    if (!page) return;
    const wxSize size = GetClientSize();
    if (kind_ == surface_kind::kData && owner_->opengl.load()) {   // the canvas draws an OpenGL plot
        // Getting here with the flag set means the data surface is still in the slot. Either no
        // canvas can be had and the text says so, or the switch is posted to run after this paint,
        // because it changes the window that is being painted.
        if (owner_->canvas_refused())
            dc.DrawText(kNoOpenGlText, size.GetWidth() / 20, size.GetHeight() / 2);
        else
            CallAfter([owner = owner_] { owner->follow_opengl_flag(); });
        return;
    }
    // Built anew for each paint, so a resize or a changed pen width takes effect at the next one.
    // What was drawn before a fault stays on the surface.
    WPlayList player(size.GetWidth(), size.GetHeight(), 0, owner_->pen_width);
    try {
        player.replay(page->list(kind_), dc, true);
    } catch (const RTException& e) {
        log_message("Plot replay stopped: %s\n", e.what());
    }
}

// A press on the data surface shows the plot coordinates under the pointer while the
// button is held, when the data list maps its plot.
void InnerPlotwin::OnLeftDown(wxMouseEvent& event) {
    if (kind_ != surface_kind::kData) {
        // The other surfaces hand the focus to the active one, so that the pane's keys work after
        // a click anywhere in it.
        if (wxWindow* active = owner_->active_surface()) active->SetFocus();
        return;
    }
    SetCursor(wxCursor(wxCURSOR_BULLSEYE));
    SetFocus();
    PageList* page = owner_->page_list();
    DrawList* data = page ? page->list(PageList::data_list) : nullptr;
    // A uflag of 0 means that the list maps no plot coordinates. An open read-out is kept, since a
    // second one would overwrite the only pointer to the first.
    if (!data || data->uflag == 0 || readout_) return;
    const float device[4] = {static_cast<float>(data->device_rect.ox), static_cast<float>(data->device_rect.oy),
                             static_cast<float>(data->device_rect.sx), static_cast<float>(data->device_rect.sy)};
    pane_grid::ReadOut value = pane_grid::read_out(event.GetX(), event.GetY(), device, data->plot_map, data->uflag);
    if (!value.shown) return;
    // The read-out is a child of the plot window, not of this surface, so the surface's own
    // position is added. With the surface at (20, 30), a press at (100, 50) puts it at (135, 90).
    wxPoint at = GetPosition();
    readout_ = new LittlePrintoutWindow(owner_, wxPoint(event.GetX() + at.x + kReadOutDx, event.GetY() + at.y + kReadOutDy),
                                        value.x, value.y);
    readout_->Show();
}

void InnerPlotwin::OnLeftUp(wxMouseEvent&) {
    if (kind_ != surface_kind::kData) return;
    SetCursor(wxNullCursor);
    // A press may have shown no read-out, hence the test. Clearing the pointer lets the next press
    // make a new one.
    if (readout_) readout_->Destroy();
    readout_ = nullptr;
}

void InnerPlotwin::OnLeftDClick(wxMouseEvent& event) {
    SetFocus();
    owner_->OnLeftDClick(event);
}

// The event is handed on unchanged: its object is still this surface and its position is relative
// to it, which PlotPane relies on to convert the point.
void InnerPlotwin::OnRightUp(wxMouseEvent& event) { owner_->OnRightUp(event); }
void InnerPlotwin::OnMouseWheel(wxMouseEvent& event) { owner_->OnMouseWheel(event); }

PlotWindow::PlotWindow(wxWindow* parent, const char* pane_name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
    TRACE("PlotWindow::PlotWindow");
    SetName("PlotWindow");
    SetBackgroundColour(*wxWHITE);
    name = pane_name;
    caption_box = new wxStaticBox(this, wxID_ANY, wxString::FromUTF8(pane_name), wxDefaultPosition, wxDefaultSize, 0,
                                  "groupBox");
    auto* frame = new wxStaticBoxSizer(caption_box, wxVERTICAL);
    middle_row = new wxBoxSizer(wxHORIZONTAL);
    // Kinds run from 1 to 4 and the array from 0 to 3, so below surfaces_[0] is data, [1] label,
    // [2] header and [3] footer.
    for (int kind = surface_kind::kData; kind <= surface_kind::kFooter; ++kind)
        surfaces_[kind - 1] = new InnerPlotwin(this, kind);
    active_surface_ = surfaces_[0];
    middle_row->Add(kSpacerSize, kSpacerSize, kSpacerProportion, wxEXPAND);
    middle_row->Add(surfaces_[0], kDataProportion, wxEXPAND);
    middle_row->Add(kSpacerSize, kSpacerSize, kSpacerProportion, wxEXPAND);
    middle_row->Add(surfaces_[1], kLabelProportion, wxEXPAND);
    frame->Add(surfaces_[2], kHeaderProportion, wxEXPAND);
    frame->Add(middle_row, kMiddleProportion, wxEXPAND);
    frame->Add(surfaces_[3], kFooterProportion, wxEXPAND);
    SetSizer(frame);
    {
        // From here on unbind_page can reach this window from another thread.
        std::lock_guard<std::mutex> hold(bindings().lock);
        bindings().windows.push_back(this);
    }
    // These catch clicks on the frame outside the surfaces. Mouse events do not propagate to a
    // parent window, so the surfaces call the same virtual methods themselves.
    Bind(wxEVT_LEFT_DCLICK, &PlotWindow::forward_dclick, this);
    Bind(wxEVT_RIGHT_UP, &PlotWindow::forward_rightup, this);
}

PlotWindow::~PlotWindow() {
    TRACE("plotwindow::destruct");
    // Taken under the lock so that unbind_page cannot be walking the list while this window leaves
    // it.
    std::lock_guard<std::mutex> hold(bindings().lock);
    std::erase(bindings().windows, this);
}

// The lock covers only the read of the slot, not the use of the result. The pointer stays good
// because lists are freed on the main thread, so use it there and fetch it again for each event.
PageList* PlotWindow::page_list() const {
    std::lock_guard<std::mutex> hold(bindings().lock);
    return page_binding_ ? page_binding_->get() : nullptr;
}

// True as soon as a slot is bound, even while that slot holds no page; page_list is null in both
// cases.
bool PlotWindow::has_page_binding() const {
    std::lock_guard<std::mutex> hold(bindings().lock);
    return page_binding_ != nullptr;
}

const std::unique_ptr<PageList>* PlotWindow::page_binding() const {
    std::lock_guard<std::mutex> hold(bindings().lock);
    return page_binding_;
}

// Keeps the address of the slot, not the page, so a page put into the slot later is seen without
// binding again. The slot must be unbound before it is destroyed.
void PlotWindow::bind_page(const std::unique_ptr<PageList>* slot) {
    std::lock_guard<std::mutex> hold(bindings().lock);
    page_binding_ = slot;
}

void PlotWindow::unbind_page(const std::unique_ptr<PageList>* slot) {
    std::lock_guard<std::mutex> hold(bindings().lock);
    // Several windows can be bound to one slot, so the search does not stop at the first match.
    for (PlotWindow* window : bindings().windows)
        if (window->page_binding_ == slot) window->page_binding_ = nullptr;
}

void PlotWindow::refresh_plot() {
    // Comes first, so that the repaints below go to whichever window the data slot now holds.
    follow_opengl_flag();
    Refresh();
    for (InnerPlotwin* s : surfaces_)
        if (s) s->Refresh();
    if (isglwindow()) canvas_->Refresh(false);
}

void PlotWindow::setlabel(const char* text) { caption_box->SetLabel(wxString::FromUTF8(text ? text : "")); }

void PlotWindow::copylabel(const PlotWindow& other) { caption_box->SetLabel(other.caption()); }

wxString PlotWindow::caption() const { return caption_box->GetLabel(); }

// Null for a kind out of range and for a surface that keep_data_surface_only has deleted.
InnerPlotwin* PlotWindow::surface(int kind) const {
    return kind >= surface_kind::kData && kind <= surface_kind::kFooter ? surfaces_[kind - 1] : nullptr;
}

void PlotWindow::keep_data_surface_only() {
    for (int kind = surface_kind::kLabel; kind <= surface_kind::kFooter; ++kind) {
        if (!surfaces_[kind - 1]) continue;
        surfaces_[kind - 1]->Destroy();   // the sizer lets go of a destroyed window
        // Cleared because refresh_plot and surface() still read the array; a second call then
        // skips the entry.
        surfaces_[kind - 1] = nullptr;
    }
}

PlotPane::PlotPane(wxWindow* parent, int pane, const char* pane_name) : PlotWindow(parent, pane_name) {
    SetName("PlotPane");
    pane_number = pane;
    // All three numbers start equal, but number is the one that changes in the big pane, so the
    // handlers pass number to the panel.
    number = pane;
    plot_number = pane;
    // The hook sees a key before the focused child does, so the keys work whichever surface has
    // the focus.
    Bind(wxEVT_CHAR_HOOK, &PlotPane::OnCharHook, this);
    Bind(wxEVT_MENU, &PlotPane::maximize, this, command::kPaneMaximize);
    Bind(wxEVT_MENU, &PlotPane::restore, this, command::kPaneRestore);
    Bind(wxEVT_MENU, &PlotPane::showcommands, this, command::kPaneCommandList);
    Bind(wxEVT_MENU, &PlotPane::zoomin, this, command::kPaneZoomIn);
    Bind(wxEVT_MENU, &PlotPane::zoomout, this, command::kPaneZoomOut);
    Bind(wxEVT_MENU, &PlotPane::cancelzoom, this, command::kPaneCancelZoom);
    Bind(wxEVT_MENU, &PlotPane::print, this, command::kPanePrint);
    Bind(wxEVT_MENU, &PlotPane::preview, this, command::kPrintPreview);
    Bind(wxEVT_MENU, &PlotPane::gexport, this, command::kPaneExport);
    Bind(wxEVT_MENU, &PlotPane::rotate_command, this, command::kPaneRotate);
    Bind(wxEVT_MENU_CLOSE, &PlotPane::OnMenuClose, this);
}

// The mesh pane (0) enlarges in place of an exploded grid pane; the big pane carries the
// exploded pane's number, so a double-click on it restores the grid.
void PlotPane::OnLeftDClick(wxMouseEvent& event) {
    if (!panel || !event.LeftDClick()) return;
    const int exploded = panel->exploded();
    const int mine = number.load();
    RotateControls* controls = rotation_controls_of(panel);
    // A negative value means that no pane is exploded. Controls open for another pane are closed
    // first, while those of this pane stay open.
    if (exploded < 0) {
        if (controls && controls->is_open() && controls->target != this) controls->cancel();
        panel->explode(mine);
    } else if (mine == 0 && exploded > 0) {
        // With pane 3 exploded, a double-click on the mesh pane restores 3 and then enlarges 0.
        panel->implode(exploded);
        panel->explode(0);
    } else {
        if (controls && controls->is_open()) controls->cancel();
        panel->implode(mine);
    }
}

void PlotPane::OnRightUp(wxMouseEvent& event) {
    PageStack* notebook = global_data().job_notebook;
    // plotmenu returns only after the menu has closed, so the status stays suspended all that
    // time. Keep the two calls paired: no return may come between them.
    if (notebook) notebook->suspend_status(true);
    wxPoint at = event.GetPosition();
    // A click on a surface carries that surface's coordinates, and going through the screen makes
    // them the pane's: (100, 50) on a surface at (20, 30) becomes (120, 80).
    if (auto* source = dynamic_cast<wxWindow*>(event.GetEventObject()); source && source != this)
        at = ScreenToClient(source->ClientToScreen(at));
    plotmenu(at.x, at.y);
    if (notebook) notebook->suspend_status(false);
    if (isglwindow()) canvas()->make_current();
}

// A script job's menu takes the run's plot lock without waiting: while the job draws
// its plots no menu opens.
bool PlotPane::take_plot_lock() {
    GUIPage* page = panel->page();
    // True means that the menu may open, not that a lock was taken. A lock already held by the
    // panel, as while the rotation controls are open, is not taken twice.
    if (!page || !page->script_page || panel->held_plot_lock) return true;
    PDEData* run = panel->run();
    if (!run) return true;
    if (!run->plot_lock.try_lock(pane_owner_name, current_thread_index(-1))) return false;
    // The panel remembers the lock itself, so the release need not look up the run again.
    panel->held_plot_lock = &run->plot_lock;
    return true;
}

// The lock stays held while the rotation controls are open: they let it go on close.
void PlotPane::release_plot_lock() {
    RotateControls* controls = rotation_controls_of(panel);
    if (!panel->held_plot_lock || (controls && controls->is_open())) return;
    panel->held_plot_lock->unlock("plotpane::plotmenu");
    panel->held_plot_lock = nullptr;
}

void PlotPane::plotmenu(int x, int y) {
    TRACE("PlotPane::plotmenu");
    if (!panel) return;
    // Kept in the object because the zoom commands run later from menu events, which carry no
    // position.
    menu_point = wxPoint(x, y);
    // Written before take_plot_lock, which passes this buffer as the owner's name.
    std::snprintf(pane_owner_name, sizeof pane_owner_name, "Pane%d", number.load());
    if (!take_plot_lock()) return;
    wxMenu menu;
    PaneMenuState state;
    state.exploded = panel->exploded() >= 0;
    state.rotatable = rotatable.load();
    RotateControls* controls = rotation_controls_of(panel);
    state.rotation_open = controls && controls->is_open();
    for (const PaneMenuItem& item : pane_menu_items(state)) {
        menu.Append(item.id, item.label, "");
        menu.Enable(item.id, item.enabled);
    }
    // Blocks until the menu is dismissed, which is why the menu can live on the stack. If the
    // chosen command opened the rotation controls, the release below leaves the lock held.
    PopupMenu(&menu, menu_point);
    release_plot_lock();
}

void PlotPane::maximize(wxCommandEvent&) {
    if (panel) panel->GUIexplode(number.load());
}

void PlotPane::restore(wxCommandEvent&) {
    if (panel) panel->GUIimplode(number.load());
}

void PlotPane::showcommands(wxCommandEvent&) {
    Dialog::askok(global_data().main_window, "", kPaneCommandListText, 1, true);
}

void PlotPane::OnCharHook(wxKeyEvent& event) {
    if (isglwindow())
        canvas()->OnKeyDown(event);
    else
        keycommand(event);
}

// Zoom and pan keys of a 2D pane; any other key, and any key with Control or Alt held,
// goes on to the toolkit.
void PlotPane::keycommand(wxKeyEvent& event) {
    // Shift is not tested, so it does not stop a zoom or pan key from working.
    if (event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    auto is = [key](std::initializer_list<int> keys) {
        for (int k : keys)
            if (k == key) return true;
        return false;
    };
    enum { kNone, kReset, kIn, kOut, kLeft, kRight, kUp, kDown } action = kNone;
    if (is({'0', WXK_HOME, WXK_NUMPAD_HOME})) action = kReset;
    else if (is({'Z', 'z', 'I', 'i', WXK_PAGEUP, WXK_NUMPAD_PAGEUP})) action = kIn;
    else if (is({'M', 'm', 'O', 'o', WXK_PAGEDOWN, WXK_NUMPAD_PAGEDOWN})) action = kOut;
    else if (is({'L', 'l', WXK_LEFT, WXK_NUMPAD_LEFT})) action = kLeft;
    else if (is({'R', 'r', WXK_RIGHT, WXK_NUMPAD_RIGHT})) action = kRight;
    else if (is({'U', 'u', WXK_UP, WXK_NUMPAD_UP})) action = kUp;
    else if (is({'D', 'd', WXK_DOWN, WXK_NUMPAD_DOWN})) action = kDown;
    if (action == kNone) {
        // A hook event that is not skipped produces no further key events. Unknown keys must
        // therefore be skipped, while a handled arrow key does not also move the focus.
        event.Skip();
        return;
    }
    // The pointer's place at the time of the key, which may lie outside the surface. Only the two
    // zoom steps use it; reset and the pans ignore it.
    const wxPoint at = surface(surface_kind::kData)->ScreenToClient(wxGetMousePosition());
    switch (action) {
        case kReset: change_zoom(at, &ZoomBox::reset); break;
        case kIn: change_zoom_at(at, &ZoomBox::zoom_in); break;
        case kOut: change_zoom_at(at, &ZoomBox::zoom_out); break;
        case kLeft: change_zoom(at, &ZoomBox::pan_left); break;
        case kRight: change_zoom(at, &ZoomBox::pan_right); break;
        case kUp: change_zoom(at, &ZoomBox::pan_up); break;
        case kDown: change_zoom(at, &ZoomBox::pan_down); break;
        case kNone: break;
    }
}

// Points into the data list, so it is fetched for each step and not kept.
ZoomBox* PlotPane::data_zoom() const {
    PageList* page = page_list();
    DrawList* data = page ? page->list(PageList::data_list) : nullptr;
    return data ? &data->zoom : nullptr;
}

bool PlotPane::unitpoint(const wxPoint& at, float& x, float& y) const {
    PageList* page = page_list();
    DrawList* data = page ? page->list(PageList::data_list) : nullptr;
    if (!data) return false;
    const wxSize size = surface(surface_kind::kData)->GetClientSize();
    // A surface that has no size yet counts as 1 by 1, so that no zero extent reaches the mapping.
    // The current zoom is passed too, because the point is looked up in the picture as it is
    // shown.
    pane_grid::unit_point(x, y, at.x, at.y, std::max(1, size.GetWidth()), std::max(1, size.GetHeight()),
                          {data->viewport.x0, data->viewport.y0, data->viewport.x1, data->viewport.y1},
                          data->zoom.size, data->zoom.x0, data->zoom.y0);
    return true;
}

void PlotPane::change_zoom(const wxPoint&, void (ZoomBox::*step)()) {
    ZoomBox* zoom = data_zoom();
    if (!zoom) return;
    (zoom->*step)();
    refresh_plot();
}

void PlotPane::change_zoom_at(const wxPoint& at, void (ZoomBox::*step)(float, float)) {
    ZoomBox* zoom = data_zoom();
    float x = 0, y = 0;
    // The point is found before the step, because the step changes the zoom box that unitpoint
    // reads.
    if (!zoom || !unitpoint(at, x, y)) return;
    (zoom->*step)(x, y);
    refresh_plot();
}

// The menu point is a point of the pane; the zoom centres on it in the data surface.
wxPoint PlotPane::menu_point_on_data() const { return menu_point - surface(surface_kind::kData)->GetPosition(); }

void PlotPane::zoomin(wxCommandEvent&) {
    // The canvas takes 1 for in, -1 for out and 0 for cancel.
    if (isglwindow()) return canvas()->zoom_steps(1);
    change_zoom_at(menu_point_on_data(), &ZoomBox::zoom_in);
}
void PlotPane::zoomout(wxCommandEvent&) {
    if (isglwindow()) return canvas()->zoom_steps(-1);
    change_zoom_at(menu_point_on_data(), &ZoomBox::zoom_out);
}
void PlotPane::cancelzoom(wxCommandEvent&) {
    if (isglwindow()) return canvas()->zoom_steps(0);
    change_zoom(menu_point, &ZoomBox::reset);
}

// Forward zooms in about the pointer, a rotation of 0 or back zooms out.
void PlotPane::OnMouseWheel(wxMouseEvent& event) {
    wxPoint at = event.GetPosition();
    // The wheel may turn over another surface; its point is then expressed in the data surface's
    // coordinates and can be negative or beyond its size.
    if (auto* source = dynamic_cast<wxWindow*>(event.GetEventObject()); source && source != surface(surface_kind::kData))
        at = surface(surface_kind::kData)->ScreenToClient(source->ClientToScreen(at));
    // Only the sign counts: a rotation of 120 or of 240 makes one step in.
    change_zoom_at(at, event.GetWheelRotation() > 0 ? &ZoomBox::zoom_in : &ZoomBox::zoom_out);
}
