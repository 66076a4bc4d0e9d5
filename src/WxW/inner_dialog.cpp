/*
 * Builds the question's window and turns each way of leaving it into a number stored in the
 * request. The constructor lays out and places the window before it binds its two handlers; both
 * of them end in answer(), which either ends the modal loop or posts the reply semaphore. A
 * non-modal window also enters itself in request->window, which close_questions_of() checks and
 * the destructor clears.
 */
#include "WxW/inner_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "WxW/rules/window_places.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"

innerDialog::innerDialog(Dialog* request, bool modal)
    : wxDialog(request->owner, wxID_ANY, wxString::FromUTF8(request->title.c_str()), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      request_(request),
      modal_(modal) {
    TRACE("innerDialog::innerDialog");
    if (!modal) request->window = this;
    // The layout comes first because SetSizerAndFit() gives the window the size that centring in
    // place() works with.
    lay_out();
    place();
    Bind(wxEVT_BUTTON, &innerDialog::on_button, this);
    Bind(wxEVT_CLOSE_WINDOW, &innerDialog::on_close, this);
}

innerDialog::~innerDialog() {
    // A modal window was not entered here, so the comparison keeps it from clearing another
    // window's entry. The request is read, so it has to outlive this window.
    if (request_->window == this) request_->window = nullptr;
}

void innerDialog::close_questions_of(int thread) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* question = dynamic_cast<innerDialog*>(window);
        if (question && !question->modal_ && question->request_->window == question &&
            question->request_->asking_thread == thread)
            question->answer(question->request_->third_label.empty() ? wxID_CANCEL : 3);
    }
}

void innerDialog::lay_out() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* message_row = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap icon = wxArtProvider::GetBitmap(message_art(request_->kind), wxART_MESSAGE_BOX);
    message_row->Add(new wxStaticBitmap(this, wxID_ANY, icon, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap"), 0,
                     wxLEFT | wxRIGHT | wxTOP, 10);
    message_row->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(request_->message.c_str()),
                                      wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                     0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(message_row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    // The position in this table fixes the answer: on_button() turns the three ids into 1, 2 and
    // 3. An empty label leaves its button out without renumbering the others.
    const struct {
        const BString& label;
        int id;
    } buttons[] = {{request_->first_label, wxID_YES}, {request_->second_label, wxID_NO},
                   {request_->third_label, wxID_CANCEL}};
    for (const auto& button : buttons) {
        if (button.label.empty()) continue;
        button_row->Add(new wxButton(this, button.id, wxString::FromUTF8(button.label.c_str()), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "button"),
                        0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    top->Add(button_row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizerAndFit(top);
}

void innerDialog::place() {
    if (request_->centre) {
        CentreOnParent(wxBOTH);
        return;
    }
    Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxPoint at = GetPosition();
    wxSize owner = parent->GetSize();
    // The position goes in with width and height 0, and just x and y of the result are used.
    Place moved = message_place({at.x, at.y, 0, 0}, owner.x, owner.y);
    Move(moved.x, moved.y);
}

void innerDialog::on_button(wxCommandEvent& event) {
    switch (event.GetId()) {
        case wxID_YES: answer(1); break;
        case wxID_NO: answer(2); break;
        case wxID_CANCEL: answer(request_->third_label.empty() ? wxID_CANCEL : 3); break;
        default: event.Skip(); break;
    }
}

// The close box and Escape: the third button's answer when there is one, else the
// toolkit's cancel, which every question takes as neither 1 nor 2.
void innerDialog::on_close(wxCloseEvent&) { answer(request_->third_label.empty() ? wxID_CANCEL : 3); }

void innerDialog::answer(int result) {
    // The first answer stands; a close event after a button press changes nothing.
    if (answered_) return;
    answered_ = true;
    // Stored before the semaphore is posted, since the asking thread may read it as soon as it
    // wakes.
    request_->result = result;
    if (modal_) {
        EndModal(result);
        return;
    }
    Hide();
    static const char* const labels[] = {"innerDialog::yes", "innerDialog::no", "innerDialog::cancel"};
    // Result 2 gives labels[1], the "no" label; wxID_CANCEL lies outside 1 to 3 and takes the
    // cancel label.
    request_->reply.post(result >= 1 && result <= 3 ? labels[result - 1] : "innerDialog::cancel");
}
