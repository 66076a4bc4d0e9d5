// ExportDialog: asks which format, width and pen a graphic export of a plot pane or a
// movie export uses. Every button and slider movement changes the program's graphic
// export settings at once (export_rules::export_settings), also when the dialog then
// ends with Cancel; the callers read the settings after a modal show that returned 1.
#pragma once

#include <wx/dialog.h>

class wxCommandEvent;
class wxRadioButton;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

class ExportDialog : public wxDialog {
public:
    // The aspect is kept for the callers' sake: the height shown is always 3/4 of the
    // width.
    ExportDialog(wxWindow* parent, const wxString& title, double aspect);

    double aspect() const { return aspect_; }

private:
    wxSizer* format_group();
    wxSizer* size_column();
    wxSizer* pen_group();
    wxSizer* button_row();
    void OnFormat(wxCommandEvent& event);
    void OnPen(wxCommandEvent& event);
    void OnSlider(wxScrollEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    double aspect_;
    wxRadioButton* formats_[4] = {};
    wxRadioButton* pens_[5] = {};
    wxStaticText* size_label_ = nullptr;
    wxSlider* slider_ = nullptr;
};
