// Preferences: the modal dialog that edits the preferences object. "General Settings"
// holds the defaults of new runs and the start-up and output habits, "Font Settings" the
// script editor's font and its five colours. Apply copies every control into the
// preferences, restyles the open editors and writes the preferences file; Close offers
// to apply what changed and remembers the tab for the next Help > Preferences; Cancel
// drops everything. Main thread only.
//
//     Preferences dialog(main_window, "Calydor Preferences Dialog", page);
//     dialog.ShowModal();
#pragma once

#include <functional>
#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>

#include "WxW/rules/preference_rules.h"

class Config;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxTextCtrl;

// The thread count, the interpolation order and the five start-up and output flags.
class GeneralTab : public wxPanel {
public:
    static constexpr int kFlags = preference_rules::PreferenceValues::kFlags;

    explicit GeneralTab(wxWindow* parent);

    wxTextCtrl* thread_field() const { return threads_; }
    wxChoice* order_choice() const { return order_; }
    // Consolidate output, remember the window, auto-load the mesh, auto-save the
    // restart file, keep a backup: the order of the tab and of the change check.
    wxCheckBox* flag_box(int flag) const { return flags_[flag]; }

private:
    void add_row(wxSizer* rows, wxWindow* label, wxWindow* field);

    wxTextCtrl* threads_;
    wxChoice* order_;
    wxCheckBox* flags_[kFlags];
};

// The editor font and colours: working copies edited here until Apply takes them.
class FontTab : public wxPanel {
public:
    enum Slot { kNormal, kKeyword, kString, kComment, kSelect, kSlots };
    using FontChooser = std::function<wxFont(wxWindow* parent, const wxFont& initial, const wxString& caption)>;
    using ColourChooser = std::function<wxColour(wxWindow* parent, const wxColour& initial, const wxString& caption)>;

    explicit FontTab(wxWindow* parent);

    // The toolkit's font and colour choosers unless replaced; an invalid font or colour
    // is a cancelled choice.
    void set_choosers(FontChooser fonts, ColourChooser colours);

    const wxFont& working_font() const { return font_; }
    const wxColour& working_colour(int slot) const { return colours_[slot]; }
    wxCheckBox* font_box() const { return font_check_; }
    wxCheckBox* colour_box() const { return colour_check_; }
    wxTextCtrl* description() const { return description_; }
    wxTextCtrl* sample(int slot) const { return samples_[slot]; }

private:
    void fontcheck(wxCommandEvent& event);
    void pickfont(wxCommandEvent& event);
    void colorcheck(wxCommandEvent& event);
    void pickcolor(wxCommandEvent& event);
    void pick_font();
    void show_font();
    void style_sample(int slot);
    wxSizer* font_box_sizer();
    wxSizer* colour_box_sizer();

    wxFont font_;
    wxColour colours_[kSlots];
    wxCheckBox* font_check_;
    wxTextCtrl* description_;
    wxCheckBox* colour_check_;
    wxTextCtrl* samples_[kSlots];
    FontChooser choose_font_;
    ColourChooser choose_colour_;

    wxDECLARE_EVENT_TABLE();
};

class Preferences : public wxDialog {
public:
    // page: the tab shown first, 0 "General Settings" or 1 "Font Settings".
    Preferences(wxWindow* parent, const wxString& title, int page);

    // A control differs from the preferences object.
    bool haschanges() const;

    GeneralTab* general() const { return general_; }
    FontTab* fonts() const { return fonts_; }
    wxNotebook* notebook() const { return notebook_; }

private:
    void apply(wxCommandEvent& event);
    void close(wxCommandEvent& event);
    void apply_controls();
    preference_rules::PreferenceValues shown_values() const;

    wxNotebook* notebook_;
    GeneralTab* general_;
    FontTab* fonts_;

    wxDECLARE_EVENT_TABLE();
};

// Start-up: a custom font of the preferences becomes the editor font. Before each write
// of the preferences file: the editor font goes back into the preferences' four fields,
// so that the file holds the font the editors show.
void take_preferences_font(const Config& preferences);
void store_preferences_font(Config& preferences);
