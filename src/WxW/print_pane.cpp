// The printing and graphic export commands of a plot pane: Print (one landscape page),
// Preview, Export (the export dialog, the file chooser and PlotWindow::exportplot), and
// the export itself, which a job thread asks for through task 25.
#include "WxW/print_pane.h"

#include <memory>
#include <string>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "WxW/calydor_app.h"
#include "WxW/export_dialog.h"
#include "WxW/gl_canvas.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/play_list.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/export_rules.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/vector_export.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {

// The panel, its page and the page's job can each be null, and each of these cases gives null, so
// callers have one pointer to test.
PageItem* job_of(const PlotPane& pane) {
    GUIPage* page = pane.panel ? pane.panel->page() : nullptr;
    return page ? page->job : nullptr;
}

// The print title and default export name: "<job>_%02d" of the plot number.
wxString pane_title(const PlotPane& pane) {
    // A pane without a job still gets a title, built from an empty job name and the plot number.
    PageItem* job = job_of(pane);
    return wxString::FromUTF8(export_rules::print_title(job ? job->name.c_str() : "", pane.plot_number.load()));
}

// A missing list and an empty one count alike as nothing to draw.
bool has_display(DrawList* list) { return list && !list->is_empty(); }

// One list replayed into its part of the page.
void place_list(WPlayList& player, DrawList* list, const export_rules::Placement& at, wxDC& dc) {
    // An absent or empty list returns before the origin and scale are touched, so the context
    // keeps the transform of the list placed before it. That is harmless between lists, as each
    // one that draws sets its own.
    if (!has_display(list)) return;
    // The device origin is counted in device pixels and is not multiplied by the user scale, so
    // the placement's x and y are positions on the page itself.
    dc.SetDeviceOrigin(at.x, at.y);
    dc.SetUserScale(at.scale_x, at.scale_y);
    player.replay(list, dc, true);
}

// An OpenGL pane's picture read back from its canvas, drawn into the data list's part
// of the page at the page's 0.64 W by 0.85 H; nothing without a canvas.
void place_canvas_picture(PlotPane& pane, const export_rules::Placement& at, const wxSize& page, wxDC& dc) {
    // The bitmap read back belongs to this function and is freed on return. A pane that is no
    // OpenGL window has no canvas to ask and draws nothing here.
    std::unique_ptr<wxBitmap> image = pane.isglwindow() ? pane.canvas()->glbitmap() : nullptr;
    if (!image) return;
    dc.SetDeviceOrigin(at.x, at.y);
    // The scale turns one image pixel into page pixels, separately for each axis, so the picture
    // fills its part even if its proportions differ. On a page of 3000 by 2000 an image of 960 by
    // 850 gets 0.64 * 3000 / 960 = 2 across and 0.85 * 2000 / 850 = 2 down.
    dc.SetUserScale(0.64 * page.GetWidth() / image->GetWidth(), 0.85 * page.GetHeight() / image->GetHeight());
    dc.DrawBitmap(*image, 0, 0, false);
}

// The page list in its export layout for one export, restored however the export ends.
struct ExportLayout {
    PageList& page;
    explicit ExportLayout(PageList& p) : page(p) { page.set_export_layout(); }
    ~ExportLayout() { page.reset_layout(); }
};

}  // namespace

zephPrintout::zephPrintout(const wxString& title, PlotPane* pane) : wxPrintout(title), pane_(pane) {}

// The base class starts the document on the device context, so an override must call it and pass
// its result on; false ends the print job.
bool zephPrintout::OnBeginDocument(int start_page, int end_page) {
    return wxPrintout::OnBeginDocument(start_page, end_page);
}

bool zephPrintout::HasPage(int page) { return page == 1; }

void zephPrintout::GetPageInfo(int* min_page, int* max_page, int* from, int* to) {
    *min_page = *max_page = *from = *to = 1;
}

// False tells the toolkit to stop the job, so it is kept for a bad page number or a missing
// context. A null pane gives a blank page and still counts as printed.
bool zephPrintout::OnPrintPage(int page) {
    TRACE("PlotPane::OnPrintPage");
    wxDC* dc = GetDC();
    if (page <= 0 || !dc) return false;
    if (pane_) draw_page(*pane_, *dc);
    return true;
}

// Everything is measured from the context's own size, so the same code serves a printer page and a
// preview bitmap. The player is made for the full page, and each list is then fitted into its part
// by the origin and scale that place_list sets. A pane without a page list leaves the context
// untouched.
void zephPrintout::draw_page(PlotPane& pane, wxDC& dc) {
    PageList* page = pane.page_list();
    if (!page) return;
    const wxSize size = dc.GetSize();
    const export_rules::PagePlacement at = export_rules::pane_page(size.GetWidth(), size.GetHeight());
    WPlayList player(size.GetWidth(), size.GetHeight(), 0, pane.pen_width.load());
    try {
        // In an OpenGL pane the data list only tells whether there is a picture at all; the
        // picture itself comes from the canvas. The label, header and footer are replayed from
        // their lists in both kinds of pane.
        if (!pane.opengl.load())
            place_list(player, page->list(PageList::data_list), at.data, dc);
        else if (has_display(page->list(PageList::data_list)))
            place_canvas_picture(pane, at.data, size, dc);
        place_list(player, page->list(PageList::label_list), at.label, dc);
        place_list(player, page->list(PageList::header_list), at.header, dc);
        place_list(player, page->list(PageList::footer_list), at.footer, dc);
    } catch (const RTException& e) {
        // A failing list ends the drawing but not the print job: the exception stays out of the
        // toolkit's print loop, the parts already drawn remain on the page, and OnPrintPage still
        // reports success.
        log_message("Printing stopped: %s\n", e.what());
    }
    // The transform is reset after a stopped drawing too, so the caller gets the context back in
    // plain device pixels.
    dc.SetDeviceOrigin(0, 0);
    dc.SetUserScale(1, 1);
}

void PlotPane::print(wxCommandEvent&) {
    if (!has_page_binding()) return;
    const wxString title = pane_title(*this);
    wxPrintDialogData data(print_settings());
    // Landscape is set only in the job's copy of the settings. After a successful print the
    // printer's data replaces the shared settings, landscape included, so the earlier orientation
    // is put back; otherwise the next script would be laid out in landscape as well.
    const wxPrintOrientation kept = print_settings().GetOrientation();
    data.GetPrintData().SetOrientation(wxLANDSCAPE);
    wxPrinter printer(&data);
    zephPrintout printout(title, this);
    if (printer.Print(this, &printout, true)) {
        print_settings() = printer.GetPrintDialogData().GetPrintData();
        print_settings().SetOrientation(kept);
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        wxMessageBox("Printing error. Check your settings and your printer.", "Printing", wxOK, this);
    }
}

void PlotPane::preview(wxCommandEvent&) {
    if (!has_page_binding()) return;
    const wxString title = pane_title(*this);
    wxPrintDialogData data(print_settings());
    data.GetPrintData().SetOrientation(wxLANDSCAPE);
    // The preview owns both printouts: the first draws the pages on screen, the second prints from
    // the preview frame. Each needs its own object, and deleting a failed preview deletes them
    // too. Once the frame is made, it owns the preview.
    auto* preview = new wxPrintPreview(new zephPrintout(title, this), new zephPrintout(title, this), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox(wxGetTranslation("There was a problem with previewing.\n                                  Perhaps "
                                      "your current printer is not set correctly?"),
                     wxGetTranslation("Previewing"), wxOK, this);
        return;
    }
    auto* frame = new wxPreviewFrame(preview, this, wxGetTranslation("Print Preview"), wxDefaultPosition,
                                     wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "frame");
    // Initialising lays the frame out at its own best size: the place is given after it.
    frame->InitializeWithModality(wxPreviewFrame_AppModal);
    if (wxWindow* main = global_data().main_window) frame->SetSize(main->GetRect());
    frame->Show();
}

void PlotPane::gexport(wxCommandEvent&) {
    TRACE("PlotPane::gexport");
    ExportDialog dialog(this, "Graphic Export", 1);
    // The two formats are taken by their position in the format table, so reordering kFormats
    // changes which buttons an OpenGL pane loses.
    if (opengl.load())
        for (int id : {export_rules::kFormats[2].id, export_rules::kFormats[3].id})
            if (wxWindow* button = dialog.FindWindow(id)) button->Disable();
    if (dialog.ShowModal() <= 0) return;
    const export_rules::ExportSettings& settings = export_rules::export_settings();
    // The width is checked before the file chooser opens, so nobody picks a name for an export
    // that would be refused. PlotWindow::exportplot checks again, for calls that do not come
    // through this dialog.
    if (const char* refusal = export_rules::width_refusal(settings.width)) {
        wxMessageBox(refusal, "Graphic Export", wxOK, this);
        return;
    }
    BString directory, name;
    if (!choosefile(directory, name, settings.extension.c_str())) return;
    try {
        exportplot(name.c_str(), settings.format, settings.width, settings.pen);
    } catch (const RTException& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "Graphic Export", wxOK, this);
    }
}

// The directory only sets where the chooser starts and is not updated from the choice; the whole
// chosen path comes back in name. Without a job the directory stays as the caller passed it and
// the suggestion is built from "NoName". On a cancel the result is false, and both strings may
// already have been changed.
bool PlotPane::choosefile(BString& directory, BString& name, const char* extension) {
    if (PageItem* job = job_of(*this)) {
        directory = job->directory;
        if (job->consolidate) directory.append(job->output_subfolder);
        name = job->name;
    } else {
        name = "NoName";
    }
    const std::string base = export_rules::print_title(name.c_str(), plot_number.load());
    wxFileDialog chooser(this, "Create Graphic Export File", wxString::FromUTF8(directory.c_str()),
                         wxString::FromUTF8(base), wxString("*") + extension, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() != wxID_OK) return false;
    std::string chosen = chooser.GetPath().utf8_string();
    // Backslashes become slashes before the extension is cut, so the returned path has one form of
    // separator.
    for (char& c : chosen)
        if (c == '\\') c = '/';
    name = export_rules::cut_extension(chosen, extension).c_str();
    return true;
}

void PlotPane::exportname(BString& result, const BString& base) const {
    result = export_rules::frame_name(base.c_str(), mode_number.load(), sequence_number.load()).c_str();
}

void PlotWindow::exportplot(const char* name, int code, int width, int pen) {
    TRACE("PlotWindow::exportplot");
    if (!page_list()) return;
    // The window and its page list are handled on the main thread only, so another thread passes
    // the request on and returns. The task has few integer slots: the format code is cut to its
    // low 16 bits, and width and pen share one packed argument.
    if (!is_thread_at(kMainThreadIndex)) {
        task_list().call(kTaskExportPlot, this, code & 0xFFFF, const_cast<char*>(name),
                         export_rules::pack_export_argument(width, pen), nullptr, "PlotWindow::exportplot",
                         current_thread_index(-1));
        return;
    }
    // This may be running for a job thread's request, so a refusal goes to the log and opens no
    // message box.
    if (const char* refusal = export_rules::width_refusal(width)) {
        log_message("%s\n", refusal);
        return;
    }
    const wxSize pane = GetSize();
    const export_rules::Size size = export_rules::export_size(pane.GetWidth(), pane.GetHeight(), width);
    PageList& page = *page_list();
    WPlayList player(size.width, size.height, 0, pen);
    // The layout is switched only after the checks have passed, and the destructor resets it on
    // return as well as when a writer throws.
    ExportLayout layout(page);
    if (code == export_rules::kEps || code == export_rules::kSvg) {
        VectorExport exporter;
        exporter.init(size.width, size.height, pen);
        if (code == export_rules::kEps) exporter.write_eps(name, page);
        else exporter.write_svg(name, page);
    } else {
        // The window is passed along only for an OpenGL pane; for other panes the null pointer
        // leaves the bitmap export with the page list alone.
        player.exportbitmap(name, code, page, opengl.load() ? this : nullptr);
    }
}
