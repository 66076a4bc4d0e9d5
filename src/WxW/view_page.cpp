#include "WxW/view_page.h"

#include <algorithm>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/side_panel.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/draw_list.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "output/plots/plot_kinds.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {
constexpr int kListsPerRecord = 4;
constexpr int kSelectorBorder = 15;

wxWindow* main_frame() { return global_data().main_window; }

// Each record's lists go into the page list of its pane, which the pane owns, and are
// swapped into view; the pane takes the record's caption and numbers.
class PaneSink : public PlotRecordSink {
public:
    explicit PaneSink(PDEPanel& panel) : panel_(panel) {}

    void take(const PlotRecord& record, BFile& file) override {
        PlotPane* pane = panel_.getplot(record.slot);
        if (!pane) rt_trap("CORRUPTED PLOTFILE");
        panel_.setmodemap(record.slot, record.plot_number, record.mode, record.sequence);
        panel_.GUIsetcaption(record.slot, record.title.c_str());
        pane->opengl = record.kind >= plot_kind::gl_grid && record.kind <= plot_kind::gl_surface;
        if (!pane->owned_page_list) pane->owned_page_list = std::make_unique<PageList>();
        if (!pane->has_page_binding()) pane->bind_page(&pane->owned_page_list);
        PageList& page = *pane->owned_page_list;
        for (int k = 0; k < kListsPerRecord; ++k)
            DrawList::read_list(page.list(k + 1), file, kListsPerRecord * record.slot + k);
        page.swap_lists();
    }

private:
    PDEPanel& panel_;
};
}  // namespace

SelectList::SelectList(wxWindow* parent, ViewPage* page)
    : wxDialog(parent, wxID_ANY, "Plot Group Selector", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      page_(page) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Double-click to Select Time", wxDefaultPosition, wxDefaultSize, 0,
                                "staticText"),
               0, wxALL, kSelectorBorder);
    wxArrayString lines;
    for (const PlotGroup& group : page->reader().groups())
        lines.Add(wxString::FromUTF8(format_text("(%d)%s", group.cycle, group.label.c_str()).c_str()));
    list_ = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, lines, wxLB_SINGLE, wxDefaultValidator,
                          "listBox");
    sizer->Add(list_, 1, wxALL | wxEXPAND, kSelectorBorder);
    SetSizerAndFit(sizer);
    Bind(wxEVT_LISTBOX_DCLICK, &SelectList::OnDoubleClick, this, kListId);
    Bind(wxEVT_BUTTON, &SelectList::OnCancel, this, wxID_CANCEL);
}

void SelectList::OnDoubleClick(wxCommandEvent& event) {
    const int line = event.GetSelection();
    log_message("SelectGroup %d\n", line);
    page_->selected_group = line + 1;
    EndModal(1);
}

void SelectList::OnCancel(wxCommandEvent&) {
    log_message("Cancel Select\n");
    EndModal(0);
}

ViewPage::ViewPage(PageItem* owner, const wxPoint& position, const wxSize& size)
    : GUIPage(owner, false, position, size), movie_timer_(this) {
    SetName("ViewPage");
    Bind(wxEVT_TIMER, &ViewPage::OnMovieTimer, this);
}

ViewPage::~ViewPage() {
    movie_timer_.Stop();
    if (plot_panel && plot_panel->big_pane()) plot_panel->big_pane()->bind_page(nullptr);
}

bool ViewPage::load() {
    TRACE("ViewPage::load");
    const int version = job->extension.length() >= 4 ? job->extension.c_str()[3] - '0' : 0;
    std::string refusal;
    try {
        refusal = reader_.open(job->path.c_str(), version);
    } catch (const RTException& error) {
        refusal = error.message() ? error.message() : "Empty View File.";
    }
    if (!refusal.empty()) {
        if (reader_.empty_file()) Dialog::askok(main_frame(), nullptr, refusal.c_str(), 0, true);
        else if (!reader_.opened()) Dialog::warndlg(main_frame(), nullptr, refusal.c_str(), false);
        else Dialog::errordlg(main_frame(), "Error", refusal.c_str(), false);
        return false;
    }
    const int plots = reader_.header().plot_count;
    plot_panel->createplotpanel(plots);
    wxSize client = plot_panel->GetClientSize();
    plot_panel->GUIlayout(client.GetWidth(), client.GetHeight());
    while (reader_.index_next()) {
    }
    if (!reader_.damage().empty()) Dialog::warndlg(main_frame(), nullptr, reader_.damage().c_str(), false);
    if (reader_.group_count() < 1 || plots < 1) {
        Dialog::askok(main_frame(), nullptr, "Empty Plot File", 0, true);
        return false;
    }
    get_view(view_move::kFirst);
    loadmesh();
    return true;
}

// The first group from start on (direction +1) or back (-1) that holds the slot; 0 when
// none does.
int ViewPage::search(int start, int direction, int slot) const {
    const int n = reader_.group_count();
    for (int g = std::max(1, std::min(start, n)); g >= 1 && g <= n; g += direction)
        if (reader_.group(g).holds(slot)) return g;
    return 0;
}

bool ViewPage::get_view(int kind) {
    const int n = reader_.group_count();
    if (n < 1) return false;
    const int c = current_;
    const int e = plot_panel->exploded();
    int target = c;
    bool implode_after = false;
    if (e < 1) {
        switch (kind) {
            case view_move::kFirst: target = 1; break;
            case view_move::kBack: target = std::max(c - 1, 1); break;
            case view_move::kNext: target = std::min(c + 1, n); break;
            case view_move::kLast: target = n; break;
            case view_move::kSelected: target = selected_group; break;
            default: break;
        }
    } else {
        int found = 0;
        switch (kind) {
            case view_move::kFirst: found = search(1, 1, e); break;
            case view_move::kBack: found = c > 1 ? search(c - 1, -1, e) : 0; break;
            case view_move::kNext: found = c < n ? search(c + 1, 1, e) : 0; break;
            case view_move::kLast: found = search(n, -1, e); break;
            case view_move::kSelected:
                found = selected_group;
                implode_after = found >= 1 && found <= n && !reader_.group(found).holds(e);
                break;
            default: break;
        }
        if (found > 0) target = found;
    }
    if (target < 1 || target > n) return false;
    current_ = target;
    show_group(target, implode_after ? 0 : e);
    if (implode_after) plot_panel->GUIimplode(e);
    viewstatus();
    return target != c;
}

void ViewPage::show_group(int g, int exploded) {
    PaneSink sink(*plot_panel);
    if (!reader_.read_group(g, sink)) {
        std::string damage = reader_.damage().empty() ? "CORRUPTED PLOTFILE" : reader_.damage();
        Dialog::warndlg(main_frame(), nullptr, damage.c_str(), false);
        return;
    }
    if (exploded < 1) {
        NVector slots;
        for (int slot : reader_.group(g).slots) slots.push(static_cast<uint16_t>(slot));
        plot_panel->GUIdisplayplotgroup(slots);
        for (int slot : reader_.group(g).slots) plot_panel->GUIredraw(slot);
    } else {
        plot_panel->GUIredraw(exploded);
    }
}

void ViewPage::viewstatus() {
    const PlotFileHeader& header = reader_.header();
    const PlotGroup& group = reader_.group(current_);
    SidePanel& rows = *side_panel;
    rows.clearreport(1);
    BString file_name(job->name);
    file_name.append_text(job->extension.c_str(), 0);
    rows.report(0, file_name.c_str(), "");
    if (group.stage > 0) rows.report_int(0, "STAGE", group.stage);
    if (group.grid > 0) rows.report_int(0, "GRID", group.grid);
    if (header.mode_count > 0) rows.report_int(0, "MODES", header.mode_count);
    if (header.time_flag != 0) {
        rows.report_int(0, "STEP", group.cycle);
        rows.report_real(0, "TIME", group.time);
    }
    rows.report_int(0, "NODES", group.nodes);
    rows.report_int(0, "CELLS", group.cells);
    rows.report_real(0, "RMS Error", group.rms_error);
    rows.check_refresh();
}

void ViewPage::step(int kind) {
    TRACE("ViewPage::step");
    if (kind == view_move::kFirst) selected_group = 0;
    const bool changed = get_view(kind);
    if (!changed && (kind == view_move::kBack || kind == view_move::kNext))
        Dialog::askok(main_frame(), nullptr, "No More Plot Data", 0, true);
}

void ViewPage::selectframe() {
    if (reader_.group_count() < 1) return;
    SelectList selector(main_frame(), this);
    if (selector.ShowModal() == 1) get_view(view_move::kSelected);
}

// The movie runs on the main thread's timer, so the windows stay live between frames
// and Stop Movie is seen before the next one.
void ViewPage::movie() {
    if (movie_timer_.IsRunning()) return;
    movie_frame();
}

void ViewPage::stopmovie() { movie_timer_.Stop(); }

void ViewPage::movie_frame() {
    if (!get_view(view_move::kNext)) return;
    movie_timer_.StartOnce(std::max(MainWindow::frame_delay, 1));
}

void ViewPage::OnMovieTimer(wxTimerEvent&) { movie_frame(); }
