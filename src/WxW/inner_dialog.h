// innerDialog: the window of one question (a Dialog request): its icon, its message and
// up to three buttons. Modal on the main thread; for a question from another thread it
// is made by task 46 without a modal loop, and a button posts the request's reply
// semaphore. The close box and Escape answer as the third button when there is one,
// else as the toolkit's cancel: an answer other than 1 and 2, never no answer.
#pragma once

#include <wx/dialog.h>

class Dialog;

class innerDialog : public wxDialog {
public:
    innerDialog(Dialog* request, bool modal);
    ~innerDialog() override;

    // Answers every open question of the thread as its close box would: a thread being
    // ended must not wait for an answer nobody is left to give.
    static void close_questions_of(int thread);

private:
    void place();
    void lay_out();
    void on_button(wxCommandEvent& event);
    void on_close(wxCloseEvent& event);
    void answer(int result);

    Dialog* request_;
    bool modal_;
    bool answered_ = false;
};
