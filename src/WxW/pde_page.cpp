/*
 * Builds the page that shows a job's results, decides whether a script job may close, and brings
 * parse errors to the screen. The close questions follow the state of the job's thread: states
 * with nothing running lead to the save question, the others to one about interrupting. A parse
 * error enters at catch_parserror, crosses the task queue and reaches GUIcatch_parserror on the
 * main thread, which settles the place, then the editor, and only then selects the text.
 */
#include "WxW/pde_page.h"

#include <algorithm>
#include <string>
#include <wx/sizer.h>

#include "WxW/edit_page.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/plot_panel.h"
#include "WxW/rotate_window.h"
#include "WxW/side_panel.h"
#include "WxW/rules/script_file.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/text_loc.h"
#include "language/descriptor/pde_parser_data.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {
// The only nonzero proportion in the sizer, so the plot panel takes all the width that the side
// panel leaves when the page is resized.
constexpr int kPlotProportion = 5;
constexpr int kPanelBorder = 2;
}  // namespace

GUIPage::GUIPage(PageItem* owner, bool script, const wxPoint& position, const wxSize& size)
    : wxPanel(owner, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      script_page(script), job(owner) {
    TRACE("GUIPage constructor");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxSize client = GetClientSize();
    side_panel = new SidePanel(this, wxPoint(0, 0), wxSize(global_data().side_panel_size, client.GetHeight()));
    plot_panel = new PDEPanel(this);
    sizer->Add(side_panel, 0, wxEXPAND, kPanelBorder);
    sizer->Add(plot_panel, kPlotProportion, wxEXPAND, kPanelBorder);
    SetSizer(sizer);
    sizer->Fit(this);
    Layout();
}

PDEPage::PDEPage(PageItem* owner, const wxPoint& position, const wxSize& size)
    : GUIPage(owner, true, position, size) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    SetName("PDEPage");
    Show();
}

PDEPage::~PDEPage() { check_gui_thread("PDEPage::destruct"); }

void PDEPage::runjob(bool review) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    if (job->thread) job->thread->start_run(review);
}

// Answer 3 is Cancel and keeps the job open; No lets it close without saving. A save that fails
// also returns 0, so the job stays open with its edits.
int PDEPage::check_save() {
    if (!editor || !editor->modified()) return 1;
    std::string message = format_text("%s has been modified.\nDo you want to save the changes?", job->name.c_str());
    int answer = Dialog::yesnodlg(job, global_data().product_name.c_str(), message.c_str(), "Yes", "No", "Cancel", false);
    if (answer == 3) return 0;
    if (answer == 1) return editor->save() ? 1 : 0;
    return 1;
}

int PDEPage::oktoclose() {
    PDEThread* thread = job->thread.get();
    if (!thread) return 1;
    cancel_rotation();
    // The state is read once, since the thread can change it at any moment. A running job gets
    // only the interrupt question, not the one in check_save.
    int state = thread->job_state.load();
    const char* question = nullptr;
    switch (state) {
        case PDEStart:
        case PDEIdle:
        case PDEDone:
        case PDEClose:
        case PDEEnded: return check_save();
        case PDEBatchrun: question = "Do you want to terminate BATCH run\n %s?"; break;
        default: question = "Do you want to interrupt\n %s?"; break;
    }
    std::string message = format_text(question, thread->script_name.c_str());
    return Dialog::askyesno(job, global_data().product_name.c_str(), message.c_str(), true, Dialog::kQuestion, false)
               ? 1
               : 0;
}

// A forced close asks no question: the controls are closed here, or the job's run
// context would wait for their plot lock for ever.
void PDEPage::force_close() {
    cancel_rotation();
    if (job->thread) job->thread->force_close();
}

void PDEPage::cancel_rotation() {
    RotateControls* controls = rotation_controls_of(plot_panel);
    if (controls && controls->is_open()) controls->cancel();
}

void GUIPage::GUIcatch_parserror(const TextLoc*, const char*) {}

void PDEPage::catch_parserror(const TextLoc* place, const char* message) {
    // The casts only fit the task's plain pointers; GUIcatch_parserror takes both as const again.
    // They point at the caller's data, which lasts because the caller waits.
    task_list().call(kTaskCatchParseError, this, 0, const_cast<TextLoc*>(place), 0, const_cast<char*>(message),
                     "PDEPage::catch_parserror", current_thread_index(-1));
}

namespace {

// The place to show: the error's own, else the lexer's current token.
TextLoc shown_place(const TextLoc* place, PDEThread* thread) {
    // A place that names no file gives way to the lexer's token, and is returned as it is only
    // when there is no parser to ask. The result can therefore still have a null file.
    if (place && place->file) return *place;
    PDEData* run = thread ? thread->run_context.get() : nullptr;
    if (run && run->parser_data) return run->parser_data->token_loc();
    return place ? *place : TextLoc{};
}

// The text position of a 0-based character column on a line, held to the line's end.
int column_position(wxStyledTextCtrl& editor, int line, int column) {
    // Editor positions count bytes while columns count characters, so the loop steps a character
    // at a time. In the UTF-8 line "aéb", column 2 lies three bytes in.
    int position = editor.PositionFromLine(line);
    const int end = editor.GetLineEndPosition(line);
    for (int i = 0; i < column && position < end; ++i) position = editor.PositionAfter(position);
    return std::min(position, end);
}

// Selects the place's text on its first line in the error colour. A place beyond the
// text (the file changed on disk since the parse) selects nothing.
void select_place(EditPage& editor, const TextLoc& place) {
    const int line = place.start_line - 1;
    if (line < 0 || line >= editor.GetLineCount()) return;
    // Columns start at 1 and the end column is included: 5 to 7 gives column positions 4 and 7,
    // which selects three characters. An end before the start is raised to it and selects nothing.
    const int start = column_position(editor, line, std::max(place.start_column - 1, 0));
    const int end = std::max(column_position(editor, line, place.end_column), start);
    // GotoPos drops any selection, so it has to come before SetSelection.
    editor.GotoPos(end);
    editor.SetSelBackground(true, wxColour("red"));
    editor.SetSelection(start, end);
    editor.EnsureCaretVisible();
}

}  // namespace

// The editor that holds the file: this job's own, another job's brought to the front,
// or a new editor-only job on the file.
EditPage* PDEPage::error_editor(const BString& path) {
    // The result can be null, when the job holding the file has no editor or no new job could be
    // made; the caller allows for that.
    PageStack* notebook = global_data().job_notebook;
    if (!notebook || path.empty()) return editor;
    BString normal = normal_job_path(path);
    if (editor && editor->file_name.compare(normal) == 0) return editor;
    if (PageItem* holder = notebook->find_item(normal)) {
        if (int tab = notebook->tabindex(holder); tab >= 0) notebook->ChangeSelection(static_cast<size_t>(tab));
        return holder->editor;
    }
    PageItem* opened = notebook->GUIcreatejob(normal, job_type::kEditorOnly, false, false);
    return opened ? opened->editor : nullptr;
}

void PDEPage::GUIcatch_parserror(const TextLoc* place, const char* message) {
    PDEThread* thread = job->thread.get();
    if (!thread) return;
    TextLoc shown = shown_place(place, thread);
    thread->log_line(format_text("***** Line %d ERROR: %s", shown.start_line, message).c_str());
    // The error is already in the log here. A box would wait for an answer, so a BATCH child or a
    // silent run leaves before it.
    if (thread->batch_child || global_data().silent) {
        thread->set_request(kRequestClose);
        return;
    }
    // Set before the box opens: a close request made while it is up then finds an idle job in
    // oktoclose and asks about unsaved changes, not about interrupting.
    thread->job_state = PDEIdle;
    if (PageStack* notebook = global_data().job_notebook) notebook->GUIeditmode(job, edit_bits::kEdit);
    EditPage* shown_editor = error_editor(shown.file ? shown.file->path_ref() : BString());
    if (shown_editor) {
        shown_editor->SetFocus();
        select_place(*shown_editor, shown);
    }
    std::string text = format_text("%s\n\n(see highlighted item)", message);
    Dialog::warndlg(shown_editor ? static_cast<wxWindow*>(shown_editor) : job, "Error", text.c_str(), false);
}
