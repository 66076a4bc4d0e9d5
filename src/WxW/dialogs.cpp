// The desktop program's front-end services: every message and question is a Dialog
// request shown in an innerDialog, modal on the main thread and modeless, through tasks
// 46 and 47, for any other thread, which sleeps until it is answered. A silent run (-S)
// answers at once without a window.
#include <cstdint>
#include <wx/textdlg.h>

#include "WxW/about.h"
#include "WxW/inner_dialog.h"
#include "WxW/main_window.h"
#include "WxW/rules/entry_texts.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {

// This is null once OnExit has cleared it, so a report made after that has a null owner.
wxWindow* main_window() { return global_data().main_window; }

}  // namespace

// Null texts are accepted: a null title becomes "Calydor", and a null message or label becomes an
// empty string. askok relies on this when it passes only "OK".
Dialog::Dialog(wxWindow* owner_window, const char* title_text, const char* message_text, int icon_kind,
               const char* first, const char* second, const char* third, bool centre_on_owner)
    : title(title_text ? title_text : "Calydor"),
      message(message_text ? message_text : ""),
      first_label(first ? first : ""),
      second_label(second ? second : ""),
      third_label(third ? third : ""),
      centre(centre_on_owner),
      kind(icon_kind),
      owner(owner_window) {}

// The member is cleared before the delete, so code that runs while the window goes no longer finds
// it through the request.
Dialog::~Dialog() {
    if (window) {
        innerDialog* open = window;
        window = nullptr;
        delete open;
    }
}

// On the main thread the window lives on the stack and ShowModal returns the answer. Another
// thread hands the window work to the main thread and blocks, so the main thread must be free to
// run its tasks.
int Dialog::RunDialog() {
    TRACE("Dialog::RunDialog");
    hide_about_window();
    if (is_thread_at(kMainThreadIndex)) {
        innerDialog window_of_request(this, true);
        result = window_of_request.ShowModal();
        return result;
    }
    int caller = current_thread_index(-1);
    asking_thread = caller;
    // The waits keep a strict order: window shown, question answered, window destroyed. The
    // request and this semaphore usually lie on the asking thread's stack, so returning before the
    // destroy task has finished would leave the main thread with dangling pointers.
    BSemaphore shown;
    task_list().push(kTaskShowDialog, this, 0, nullptr, 0, nullptr, &shown, caller);
    shown.wait("Dialog::RunDialog");
    reply.wait("Dialog::RunDialog");
    task_list().push(kTaskDestroyDialog, this, 0, nullptr, 0, nullptr, &shown, caller);
    shown.wait("Dialog::RunDialog");
    return result;
}

// The answer is dropped, since there is only one button.
void Dialog::askok(wxWindow* owner, const char* title, const char* message, int kind, bool centre) {
    if (global_data().silent) return;
    Dialog request(owner, title, message, kind, "OK", nullptr, nullptr, centre);
    request.RunDialog();
}

void Dialog::warndlg(wxWindow* owner, const char* title, const char* message, bool centre) {
    askok(owner, title, message, kWarning, centre);
}

void Dialog::errordlg(wxWindow* owner, const char* title, const char* message, bool centre) {
    askok(owner, title, message, kError, centre);
}

// Only result 1, the YES button, counts as yes; anything else is no. A silent run gets
// default_answer instead.
bool Dialog::askyesno(wxWindow* owner, const char* title, const char* message, bool default_answer, int kind,
                      bool centre) {
    if (global_data().silent) return default_answer;
    Dialog request(owner, title, message, kind, "YES", "NO", nullptr, centre);
    return request.RunDialog() == 1;
}

// "Edit", answer 2, leaves by throwing the stop_quit exception, so the caller's following code is
// skipped. Other answers return normally.
void Dialog::pause_quit(wxWindow* owner, const char* title, const char* message, bool centre) {
    Dialog request(owner, title, message, kQuestion, "Continue", "Edit", nullptr, centre);
    if (request.RunDialog() == 2) throw RTException::RTException_category(stop_quit);
}

// Results other than 1 and 2 are folded into 3, so 0 can only mean a silent run in which nothing
// was asked. A caller has to handle all four values.
int Dialog::yesnodlg(wxWindow* owner, const char* title, const char* message, const char* first,
                     const char* second, const char* third, bool centre) {
    if (global_data().silent) return 0;
    Dialog request(owner, title, message, kQuestion, first, second, third, centre);
    int answer = request.RunDialog();
    return answer == 1 || answer == 2 ? answer : 3;
}

// The core's forms: the main window owns the message.
void Dialog::askok(const char* title, const char* message) { askok(main_window(), title, message, kInformation, false); }
void Dialog::warndlg(const char* title, const char* message) { warndlg(main_window(), title, message, false); }
void Dialog::errordlg(const char* title, const char* message) { errordlg(main_window(), title, message, false); }
bool Dialog::askyesno(const char* title, const char* message, bool default_answer) {
    return askyesno(main_window(), title, message, default_answer, kQuestion, false);
}
void Dialog::pause_quit(const char* title, const char* message) { pause_quit(main_window(), title, message, false); }
int Dialog::yesnodlg(const char* title, const char* message, const char* first, const char* second,
                     const char* third) {
    return yesnodlg(main_window(), title, message, first, second, third, false);
}

// The dialog comes again until its text is a finite number; closing it counts as OK.
int Get_Double(void*, double& value, const char* caption, const char* message) {
    TRACE("Get_Double");
    // The box is opened directly, not as a request passed through the task list, so other threads
    // may not call this.
    check_gui_thread("Get_Double");
    wxTextEntryDialog entry(nullptr, wxString::FromUTF8(message ? message : ""),
                            wxString::FromUTF8(caption ? caption : ""), wxString::Format("%g", value), wxOK);
    hide_about_window();
    // Input is parsed into typed, so value keeps its old content until a text is accepted. Typing
    // "abc" brings the box back; "2.5" ends the loop and is stored. The result of ShowModal is
    // ignored, which is why closing the box still reads its text.
    double typed = 0;
    do entry.ShowModal();
    while (!number_from_text(entry.GetValue().utf8_string(), typed));
    value = typed;
    return 1;
}

void under_construction() { rt_trap("UNDER CONSTRUCTION"); }

// The progress gauge comes with the job pages: a step is only counted.
void batch_progress(int32_t& progress_counter) { ++progress_counter; }
