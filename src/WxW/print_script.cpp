// Script printing: the editor's printout and the job notebook's Print Script and Print
// Preview commands, with the main window's Print Setup, all on the shared print
// settings.
#include "WxW/print_script.h"

#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "WxW/calydor_app.h"
#include "WxW/edit_page.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/export_rules.h"
#include "run/global_data.h"

namespace {

export_rules::Resolution screen_of(wxPrintout& printout) {
    int x = 0, y = 0;
    printout.GetPPIScreen(&x, &y);
    return export_rules::screen_resolution({x, y});
}

wxRect rect_of(const export_rules::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The paper of the shared settings in millimetres, turned for a landscape page; the
// printout's own page while the settings name no paper yet (the toolkit's default
// paper is chosen by the print dialog).
wxSize paper_mm(wxPrintout& printout) {
    wxSize paper = page_setup_settings().GetPaperSize();
    // The fallback size is returned as the printout reports it, without the turn below.
    if (paper.GetWidth() <= 0 || paper.GetHeight() <= 0) {
        int w = 0, h = 0;
        printout.GetPageSizeMM(&w, &h);
        return {w, h};
    }
    const bool landscape = print_settings().GetOrientation() == wxLANDSCAPE;
    // The sides are swapped when the paper's shape disagrees with the orientation. For landscape,
    // 210 by 297 becomes 297 by 210; for portrait, 210 by 297 stays and 297 by 210 is turned back.
    if (landscape == (paper.GetWidth() < paper.GetHeight())) paper = wxSize(paper.GetHeight(), paper.GetWidth());
    return paper;
}

}  // namespace

EditPrint::EditPrint(EditPage* editor, const wxString& title) : wxPrintout(title), editor_(editor) {}

// Measuring and drawing must use the same scale, or the page ends found in GetPageInfo would not
// match what fits on the page, so both call this before FormatRange. The context's size is passed
// next to the page's pixel size because a preview draws on a bitmap that can be smaller than the
// printed page.
void EditPrint::scale_dc(wxDC& dc) {
    const export_rules::Resolution screen = screen_of(*this);
    int px = 0, py = 0;
    GetPPIPrinter(&px, &py);
    const export_rules::Resolution printer = export_rules::printer_resolution({px, py}, screen);
    int w = 0, h = 0, pw = 0, ph = 0;
    dc.GetSize(&w, &h);
    GetPageSizePixels(&pw, &ph);
    const export_rules::Scale scale = export_rules::script_scale(screen, printer, w, h, pw, ph);
    dc.SetUserScale(scale.x, scale.y);
}

// Lays out the whole text once and keeps the page ends and both rectangles for HasPage and
// OnPrintPage, which depend on this call having run. The results start at zero and the old page
// ends are cleared, so a missing context or editor reports no pages.
void EditPrint::GetPageInfo(int* min_page, int* max_page, int* from, int* to) {
    *min_page = *max_page = *from = *to = 0;
    page_ends_.clear();
    wxDC* dc = GetDC();
    if (!dc || !editor_) return;
    scale_dc(*dc);
    const wxSize paper = paper_mm(*this);
    const wxPoint top_left = page_setup_settings().GetMarginTopLeft();
    const wxPoint bottom_right = page_setup_settings().GetMarginBottomRight();
    const export_rules::ScriptPage page =
        export_rules::script_page(screen_of(*this), paper.GetWidth(), paper.GetHeight(),
                                  {top_left.x, top_left.y, bottom_right.x, bottom_right.y});
    page_rect_ = rect_of(page.page);
    print_rect_ = rect_of(page.print);
    const int length = editor_->GetLength();
    int at = 0;
    while (at < length) {
        // With false as its first argument FormatRange only measures: it returns the position
        // after the last character that fits, where the next page starts.
        const int end = editor_->FormatRange(false, at, length, dc, dc, print_rect_, page_rect_);
        if (end <= at) break;   // nothing fits: the rest would never be printed
        page_ends_.push_back(end);
        at = end;
    }
    // An empty script yields no page ends, and the page range stays at zero.
    if (page_ends_.empty()) return;
    *min_page = *from = 1;
    *max_page = *to = static_cast<int>(page_ends_.size());
}

bool EditPrint::HasPage(int page) { return page >= 1 && page <= static_cast<int>(page_ends_.size()); }

bool EditPrint::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page)) return false;
    scale_dc(*dc);
    // Each page starts where the one before it ended. With page ends 2100, 4200 and 5000, page 1
    // runs from 0 to 2100 and page 3 from page_ends_[1] = 4200 to 5000. The positions hold only
    // for the text as it was measured.
    const int start = page == 1 ? 0 : page_ends_[page - 2];
    editor_->FormatRange(true, start, page_ends_[page - 1], dc, dc, print_rect_, page_rect_);
    return true;
}

// Works in screen coordinates, since the preview frame is a top-level window and is not placed
// relative to the notebook.
wxRect PageStack::preview_rect() const {
    const wxPoint at = GetScreenPosition();
    const wxSize size = GetSize();
    int display_w = 0, display_h = 0;
    wxDisplaySize(&display_w, &display_h);
    return rect_of(export_rules::preview_rect({at.x, at.y, size.GetWidth(), size.GetHeight()}, display_w, display_h));
}

void PageStack::printpreview() {
    PageItem* job = active_job();
    if (!job || !job->editor) return;
    wxPrintDialogData data(print_settings());
    // One printout draws the preview and the other prints from its frame. The preview owns both,
    // so deleting it after a failure frees them as well.
    auto* preview = new wxPrintPreview(new EditPrint(job->editor), new EditPrint(job->editor), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox(wxGetTranslation("There was a problem with previewing.\nPerhaps your current printer is not "
                                      "set correctly?"),
                     wxGetTranslation("Previewing"), wxOK);
        return;
    }
    preview->SetZoom(100);
    auto* frame = new wxPreviewFrame(preview, this, wxGetTranslation("Print Preview"), wxDefaultPosition,
                                     wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "frame");
    // Initialising lays the frame out at its own best size: the place is given after it.
    frame->Initialize();
    frame->SetSize(preview_rect(), wxSIZE_AUTO);
    // Centring comes after the size is set, because the position depends on the frame's final
    // size.
    frame->Centre(wxBOTH);
    frame->Show();
}

void PageStack::printscript() {
    PageItem* job = active_job();
    if (!job || !job->editor) return;
    wxPrintDialogData data(print_settings());
    wxPrinter printer(&data);
    // The printout can live on the stack because Print returns only when the job is done. It does
    // not own the editor, which must stay alive until then.
    EditPrint printout(job->editor);
    const bool printed = printer.Print(global_data().main_window, &printout, true);
    if (!printed && wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        wxMessageBox(wxGetTranslation("There was a problem with printing.\nPerhaps your current printer is not set "
                                      "correctly?"),
                     wxGetTranslation("Previewing"), wxOK);
        return;
    }
    // A cancel counts as success here: the dialog's settings stay for the next print.
    print_settings() = printer.GetPrintDialogData().GetPrintData();
}

void MainWindow::pagesetup(wxCommandEvent&) {
    // The current print settings go in first. Otherwise the dialog would start from the ones
    // stored at the last page setup, and copying its data back would undo printer changes made
    // since then by a print command.
    page_setup_settings().SetPrintData(print_settings());
    wxPageSetupDialog dialog(this, &page_setup_settings());
    dialog.ShowModal();
    print_settings() = dialog.GetPageSetupDialogData().GetPrintData();
    page_setup_settings() = dialog.GetPageSetupDialogData();
}

void MainWindow::printcommand(wxCommandEvent& event) {
    PageStack* stack = global_data().job_notebook;
    if (!stack) return;
    // Only the preview command is told apart; any other id bound to this handler prints.
    if (event.GetId() == command::kPrintPreview)
        stack->printpreview();
    else
        stack->printscript();
}
