// Front-end services: the messages, questions, number entry and progress reports that
// the solver core calls from any thread. Each program supplies them under these names:
// the batch program answers on the console, the desktop program with windows. A null
// title stands for the product name "Calydor" (warndlg prints the message alone).
//
// The desktop program shows each question through a request record: the fields below,
// filled by the constructor and answered by RunDialog, with an owner window, an icon
// kind and a centre flag. Only the desktop program defines the record's operations and
// the owner forms of the questions.
#pragma once

#include <cstdint>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/locks.h"

class innerDialog;
class wxWindow;

class Dialog {
public:
    // The icon kinds; any other value shows the information icon.
    enum Kind { kInformation = 1, kWarning = 2, kQuestion = 3, kError = 4 };

    // A request; null texts leave their fields empty (a null title gives "Calydor").
    Dialog(wxWindow* owner, const char* title, const char* message, int kind, const char* first,
           const char* second, const char* third, bool centre);
    // Deletes a window that still exists.
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows the request and waits for the answer: modal on the main thread; from any
    // other thread the window is made on the main thread and this thread sleeps until a
    // button (or the close box) answers. The result: 1 to 3, or another value for a
    // window closed without a third button.
    int RunDialog();

    static void askok(wxWindow* owner, const char* title, const char* message, int kind, bool centre);
    static void warndlg(wxWindow* owner, const char* title, const char* message, bool centre);
    static void errordlg(wxWindow* owner, const char* title, const char* message, bool centre);
    static bool askyesno(wxWindow* owner, const char* title, const char* message, bool default_answer, int kind,
                         bool centre);
    static void pause_quit(wxWindow* owner, const char* title, const char* message, bool centre);
    static int yesnodlg(wxWindow* owner, const char* title, const char* message, const char* first,
                        const char* second, const char* third, bool centre);

    // A message with an OK answer.
    static void askok(const char* title, const char* message);
    static void warndlg(const char* title, const char* message);
    // An error that halts the operation that reports it.
    static void errordlg(const char* title, const char* message);
    // A yes/no question; a silent run (-S) takes the default.
    static bool askyesno(const char* title, const char* message, bool default_answer);
    // Asks whether to go on: returns on yes, raises stop_quit (no message) on no.
    static void pause_quit(const char* title, const char* message);
    // A question with up to three caller-given answers; the answer's number, 1 to 3.
    static int yesnodlg(const char* title, const char* message, const char* first, const char* second,
                        const char* third);

    BString title;
    BString message;
    BString first_label;    // wxID_YES, result 1; empty: no button
    BString second_label;   // wxID_NO, result 2
    BString third_label;    // wxID_CANCEL, result 3
    bool centre = false;    // centre on the owner
    int kind = kInformation;
    wxWindow* owner = nullptr;
    innerDialog* window = nullptr;   // the modeless window while it exists
    int asking_thread = -1;          // the thread waiting for the modeless window's answer
    int result = 0;
    BSemaphore reply;                // posted when a modeless window is answered
};

// Number entry: 1 when a number was entered into value, 0 when it keeps its own.
int Get_Double(void* owner, double& value, const char* caption, const char* message);
// The trap "UNDER CONSTRUCTION" for a case the system does not handle.
[[noreturn]] void under_construction();
// One step of a run's progress, counted in the run context's progress counter.
void batch_progress(int32_t& progress_counter);
