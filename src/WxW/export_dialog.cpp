/*
 * Builds the modal export dialog and writes each choice straight into the shared export settings.
 * The constructor lays out the parts, whose starting values come from those settings, and the
 * event handlers change them as the user clicks or drags. The size label follows the settings, so
 * they are updated before the label is. OK and Cancel differ only in the value the modal loop
 * returns.
 */
#include "WxW/export_dialog.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "WxW/rules/export_rules.h"

namespace {

constexpr int kSliderId = 1306;
constexpr int kOkId = 5100;
constexpr int kCancelId = 5101;
constexpr int kBorder = 5;
constexpr int kSizeGroupWidth = 160;
constexpr int kSliderWidth = 100;
constexpr int kLabelPoints = 16;

}  // namespace

ExportDialog::ExportDialog(wxWindow* parent, const wxString& title, double aspect)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      aspect_(aspect) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // These builders also fill the member pointers that the handlers use later, so they all have
    // to run here.
    row->Add(format_group(), 0, wxALL, kBorder);
    row->Add(size_column(), 0, wxALL, kBorder);
    row->Add(pen_group(), 0, wxALL, kBorder);
    top->Add(row, 0, wxALL, kBorder);
    top->Add(button_row(), 0, wxALIGN_CENTER | wxALL, kBorder);
    // The sizer must be attached and filled before its minimum size can be taken for the dialog.
    SetSizer(top);
    top->SetSizeHints(this);
    top->Fit(this);
}

wxSizer* ExportDialog::format_group() {
    const export_rules::ExportSettings& settings = export_rules::export_settings();
    auto* group = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "format", wxDefaultPosition, wxDefaultSize,
                                                       0, "groupBox"),
                                       wxVERTICAL);
    // formats_ has room for four buttons, so kFormats must not hold more entries than that.
    for (size_t i = 0; i < export_rules::kFormats.size(); ++i) {
        const export_rules::FormatChoice& format = export_rules::kFormats[i];
        // wxRB_GROUP on the first button opens a group, so the formats exclude one another but not
        // the pens, whose first button opens a group of its own.
        formats_[i] = new wxRadioButton(group->GetStaticBox(), format.id, format.label, wxDefaultPosition,
                                        wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, "radioButton");
        // SetValue sends no event, so filling the buttons does not run OnFormat.
        formats_[i]->SetValue(format.code == settings.format);
        group->Add(formats_[i], 0, wxALL, kBorder);
        // Bound on the dialog, which the button's command event reaches by passing up through its
        // parents.
        Bind(wxEVT_RADIOBUTTON, &ExportDialog::OnFormat, this, format.id);
    }
    return group;
}

wxSizer* ExportDialog::size_column() {
    export_rules::ExportSettings& settings = export_rules::export_settings();
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Size"), wxVERTICAL);
    // A fixed least width with the height left free, so that a short label does not make the group
    // narrow.
    group->SetMinSize(kSizeGroupWidth, -1);
    size_label_ = new wxStaticText(group->GetStaticBox(), wxID_ANY, "Wide x High", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL, "staticText");
    size_label_->SetFont(wxFont(kLabelPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    // Merely opening the dialog already writes the height: a width of 640 gives 480. The aspect
    // passed to the constructor plays no part.
    settings.height = export_rules::four_three_height(settings.width);
    size_label_->SetLabel(export_rules::size_label(settings.width, settings.height, false));
    group->Add(size_label_, 0, wxALIGN_CENTER | wxALL, kBorder);
    column->Add(group, 0, wxEXPAND);
    slider_ = new wxSlider(this, kSliderId, export_rules::slider_position(settings), 0, export_rules::kSliderMaximum,
                           wxDefaultPosition, wxSize(kSliderWidth, -1), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    // Arrow and page keys both move the slider by a single position.
    slider_->SetLineSize(1);
    slider_->SetPageSize(1);
    column->Add(slider_, 1, wxEXPAND | wxALL, kBorder);
    // Each kind of scroll event has its own type and needs its own binding. One movement may send
    // several of them, which does no harm because OnSlider takes the slider's absolute position.
    // Thumb tracking keeps the label current during a drag.
    Bind(wxEVT_SCROLL_TOP, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_BOTTOM, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_LINEUP, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_LINEDOWN, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_PAGEUP, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_PAGEDOWN, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_THUMBTRACK, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &ExportDialog::OnSlider, this, kSliderId);
    Bind(wxEVT_SCROLL_CHANGED, &ExportDialog::OnSlider, this, kSliderId);
    return column;
}

wxSizer* ExportDialog::pen_group() {
    const export_rules::ExportSettings& settings = export_rules::export_settings();
    auto* group = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Pen"), wxVERTICAL);
    // pens_ has five places, which is the most that kPens may fill.
    for (size_t i = 0; i < export_rules::kPens.size(); ++i) {
        const export_rules::PenChoice& pen = export_rules::kPens[i];
        pens_[i] = new wxRadioButton(group->GetStaticBox(), pen.id, pen.label, wxDefaultPosition, wxDefaultSize,
                                     i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, "radioButton");
        pens_[i]->SetValue(pen.pen == settings.pen);
        group->Add(pens_[i], 0, wxALL, kBorder);
        Bind(wxEVT_RADIOBUTTON, &ExportDialog::OnPen, this, pen.id);
    }
    return group;
}

wxSizer* ExportDialog::button_row() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The lambda holds references to local variables, so it must not be kept beyond this call.
    auto add_button = [&](int id, const char* label) {
        row->Add(new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button"), 0,
                 wxALIGN_CENTER | wxALL, kBorder);
    };
    row->Add(20, 20, 0, wxALIGN_CENTER | wxALL, kBorder);
    add_button(kOkId, "OK");
    row->Add(20, 20, 0, wxALIGN_CENTER | wxALL, kBorder);
    add_button(kCancelId, "Cancel");
    row->Add(20, 20, 0, wxALIGN_CENTER | wxALL, kBorder);
    Bind(wxEVT_BUTTON, &ExportDialog::OnOK, this, kOkId);
    Bind(wxEVT_BUTTON, &ExportDialog::OnCancel, this, kCancelId);
    return row;
}

void ExportDialog::OnFormat(wxCommandEvent& event) {
    // The button's id selects the table entry; an id that is not in the table leaves the settings
    // alone.
    for (const export_rules::FormatChoice& format : export_rules::kFormats)
        if (format.id == event.GetId()) export_rules::choose_format(export_rules::export_settings(), format.code);
    size_label_->Show();
    slider_->Show();
}

void ExportDialog::OnPen(wxCommandEvent& event) {
    for (const export_rules::PenChoice& pen : export_rules::kPens)
        if (pen.id == event.GetId()) export_rules::export_settings().pen = pen.pen;
}

void ExportDialog::OnSlider(wxScrollEvent&) {
    export_rules::ExportSettings& settings = export_rules::export_settings();
    // Has to come first, since the label is made from the width and height in the settings.
    export_rules::move_slider(settings, slider_->GetValue());
    size_label_->SetLabel(export_rules::size_label(settings.width, settings.height, true));
    // The new label may be wider than the old one, so the dialog is fitted again to keep it from
    // being cut off.
    GetSizer()->Fit(this);
}

// The callers compare the result with 1, so the two numbers here are part of the interface.
// EndModal is valid only while the dialog is shown with ShowModal.
void ExportDialog::OnOK(wxCommandEvent&) { EndModal(1); }
void ExportDialog::OnCancel(wxCommandEvent&) { EndModal(0); }
