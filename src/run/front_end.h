// Front-end services: the messages, questions, number entry and progress reports that
// the solver core calls from any thread. Each program supplies them under these names:
// the batch program answers on the console, the desktop program with windows. A null
// title stands for the product name "Calydor" (warndlg prints the message alone).
#pragma once

#include <cstdint>

class Dialog {
public:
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
};

// Number entry: 1 when a number was entered into value, 0 when it keeps its own.
int Get_Double(void* owner, double& value, const char* caption, const char* message);
// The trap "UNDER CONSTRUCTION" for a case the system does not handle.
[[noreturn]] void under_construction();
// One step of a run's progress, counted in the run context's progress counter.
void batch_progress(int32_t& progress_counter);
