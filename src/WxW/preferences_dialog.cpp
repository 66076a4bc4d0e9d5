/*
 * Shows the stored preferences in two tabs and writes them back on request. The tabs work on their
 * own copies, so nothing changes in the preferences or the editors until Apply is pressed or the
 * question on closing is answered with yes. Both ways run apply_controls, which moves the controls
 * into Config, gives the font to the editors, reads it back into Config and then writes the file,
 * in that order. haschanges builds the shown and the stored values in one common form and lets the
 * preference rules compare them.
 */
#include "WxW/preferences_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "WxW/edit_page.h"
#include "WxW/fonts.h"
#include "WxW/page_stack.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"

using preference_rules::PreferenceValues;

namespace {

constexpr int kApplyId = wxID_APPLY;     // 5100
constexpr int kCloseId = wxID_CLOSE;     // 5001
constexpr int kCancelId = wxID_CANCEL;   // 5101
// One id can serve both controls because the event table tells them apart by event type, check box
// or button.
constexpr int kFontId = 1361;            // the font check box and its "Set" button
constexpr int kColourCheckId = 1362;
// The handler finds the slot by subtracting this id, so the ids must stay consecutive: 1365 is
// slot 2, the String colour.
constexpr int kFirstColourId = 1363;     // the five colour "Set" buttons, Normal to Select
constexpr int kClosedWithClose = 1;

constexpr int kRowGap = 10;
constexpr int kRowIndent = 20;
constexpr int kThreadFieldWidth = 30;
constexpr int kOrderChoiceWidth = 100;
constexpr int kCheckMargin = 20;
constexpr int kBoxBorder = 10;
constexpr int kGridBorder = 15;
constexpr int kGridGap = 5;
constexpr int kSampleWidth = 80;
constexpr int kSampleHeight = 20;
constexpr int kDescriptionProportion = 90;
constexpr int kButtonIndent = 25;
constexpr int kSpacerProportion = 50;
constexpr int kDialogBorder = 5;
constexpr int kSampleFontSize = 10;
constexpr int kPlainFontSize = 10;

// The flags of the General tab, top to bottom, with their labels and tips.
struct FlagRow {
    bool Config::*flag;
    const char* label;
    const char* tip;
};
const FlagRow kFlagRows[GeneralTab::kFlags] = {
    {&Config::consolidate_output, "   Consolidate Calydor output into subdirectory",
     "Choose whether or not Calydor will consolidate input/output in a sub-directory named \"<pdename>_output\""},
    {&Config::remember_window, "   Remember last window size and position",
     "Choose whether or not Calydor will start up with the previous window size and position"},
    {&Config::autoload_mesh, "   Auto-load initial mesh file when possible",
     "Choose whether or not Calydor will automatically load the previously generated initial mesh (file "
     "\"<pdename>_initalmesh.xfr\")"},
    {&Config::autotransfer, "   Auto-save final RESTART transfer file",
     "Choose whether or not Calydor will automatically save a RESTART file \n with final mesh and primary "
     "variables in the file \"<pdename>_restart.xfr\""},
    {&Config::autobackup, "   Auto-save a backup copy of the initial PDE script",
     "Choose whether or not Calydor will automatically save a backup copy\n of the initial PDE script file with "
     "name \"<pdename>.pde.bak\""},
};

// The order is that of the colour slots: text i is drawn with colour i, and the button below it
// changes that colour.
const char* const kSampleTexts[FontTab::kSlots] = {"   Normal", "  Keyword", "   String", " Comment", "    Select   "};

Config& preferences() { return *global_data().preferences; }

// Only italic and slant are told apart; every other style counts as upright. The face name passes
// through UTF-8 both ways, so names outside ASCII survive.
wxString font_description(const wxFont& font) {
    using preference_rules::FontSlant;
    wxFontStyle style = font.GetStyle();
    FontSlant slant = style == wxFONTSTYLE_ITALIC  ? FontSlant::italic
                      : style == wxFONTSTYLE_SLANT ? FontSlant::slant
                                                   : FontSlant::upright;
    return wxString::FromUTF8(preference_rules::font_description(font.GetFaceName().utf8_string(),
                                                                 font.GetNumericWeight(), slant,
                                                                 font.GetPointSize()));
}

// An invalid font gives an empty text instead of being asked for its description, so it can still
// be compared.
std::string native_text(const wxFont& font) { return font.IsOk() ? font.GetNativeFontInfoDesc().utf8_string() : ""; }

}  // namespace

// The editor font is left alone unless a custom font is switched on and its stored size is above
// zero.
void take_preferences_font(const Config& preferences) {
    if (preferences.custom_font && preferences.font_size > 0)
        EditPage::set_editfont(preferences.font_face, preferences.font_size, preferences.font_weight,
                               preferences.font_italic);
}

// The reverse of take_preferences_font: it asks the editors for their current font, so it must run
// after any change to that font.
void store_preferences_font(Config& preferences) {
    BString face;
    int size = 0;
    int weight = 0;
    int italic = 0;
    EditPage::get_editfont(face, size, weight, italic);
    preferences.set_font(face, size, weight, italic);
}

// ---- General Settings ----

GeneralTab::GeneralTab(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    const Config& settings = preferences();
    auto* rows = new wxBoxSizer(wxVERTICAL);

    auto* thread_label = new wxStaticText(this, wxID_ANY, "Default computation thread count : ");
    thread_label->SetToolTip(
        "Enter the default number of computation threads to use in a script (when not specified in the script)");
    // The field holds free text. What is typed is not checked here but when the values are
    // compared or applied.
    threads_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", settings.threads), wxDefaultPosition,
                              wxSize(kThreadFieldWidth, -1));
    add_row(rows, thread_label, threads_);

    auto* order_label = new wxStaticText(this, wxID_ANY, "Default FEA interpolation order : ");
    order_label->SetToolTip(
        "Enter the default FEA interpolation order to use in a script (when not specified in the script)");
    const wxString orders[] = {"Linear (1)", "Quadratic (2)", "Cubic (3)"};
    order_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kOrderChoiceWidth, -1), 3, orders);
    // An order the file holds outside 1 to 3 selects nothing, and stays as it is.
    if (settings.default_order >= 1 && settings.default_order <= 3) order_->SetSelection(settings.default_order - 1);
    add_row(rows, order_label, order_);

    for (int i = 0; i < kFlags; ++i) {
        flags_[i] = new wxCheckBox(this, wxID_ANY, kFlagRows[i].label);
        flags_[i]->SetToolTip(kFlagRows[i].tip);
        // The pointer to member picks this row's flag out of the settings, and box i keeps
        // belonging to row i from here on.
        flags_[i]->SetValue(settings.*kFlagRows[i].flag);
        add_row(rows, flags_[i], nullptr);
    }
    SetSizerAndFit(rows);
}

// Lays out one line of the tab, with the gap above it. A check box carries its own label and
// passes null for the field. The sizers only place the controls; the tab, as their parent window,
// owns them.
void GeneralTab::add_row(wxSizer* rows, wxWindow* label, wxWindow* field) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    if (field) row->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    rows->AddSpacer(kRowGap);
    rows->Add(row, 0, wxLEFT | wxRIGHT, kRowIndent);
}

// ---- Font Settings ----

wxBEGIN_EVENT_TABLE(FontTab, wxPanel)
    EVT_CHECKBOX(kFontId, FontTab::fontcheck)
    EVT_BUTTON(kFontId, FontTab::pickfont)
    EVT_CHECKBOX(kColourCheckId, FontTab::colorcheck)
    EVT_COMMAND_RANGE(kFirstColourId, kFirstColourId + kSlots - 1, wxEVT_BUTTON, FontTab::pickcolor)
wxEND_EVENT_TABLE()

FontTab::FontTab(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      font_(EditPage::editfont()),
      choose_font_([](wxWindow* owner, const wxFont& initial, const wxString& caption) {
          return wxGetFontFromUser(owner, initial, caption);
      }),
      choose_colour_([](wxWindow* owner, const wxColour& initial, const wxString& caption) {
          return wxGetColourFromUser(owner, initial, caption);
      }) {
    const Config& settings = preferences();
    for (int slot = 0; slot < kSlots; ++slot) {
        const uint8_t* rgb = settings.editor_colours[slot];
        // Without custom colours the tab starts from the editor defaults, whatever colours the
        // preferences still hold.
        colours_[slot] = settings.custom_colours ? wxColour(rgb[0], rgb[1], rgb[2]) : EditPage::default_colour(slot);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    font_check_ = new wxCheckBox(this, kFontId, "   Use custom editor font");
    font_check_->SetValue(settings.custom_font);
    column->Add(font_check_, 0, wxTOP | wxLEFT | wxRIGHT, kCheckMargin);
    // The two box functions also create the description field and the samples, so they have to run
    // before show_font and style_sample, which use them.
    column->Add(font_box_sizer(), 0, wxEXPAND | wxALL, kBoxBorder);
    colour_check_ = new wxCheckBox(this, kColourCheckId, "   Use custom editor colors");
    colour_check_->SetValue(settings.custom_colours);
    column->Add(colour_check_, 0, wxTOP | wxLEFT | wxRIGHT, kCheckMargin);
    column->Add(colour_box_sizer(), 0, wxALL, kBoxBorder);
    show_font();
    for (int slot = 0; slot < kSlots; ++slot) style_sample(slot);
    // Fitting comes last so that the size takes in the description and the styled samples.
    SetSizerAndFit(column);
}

wxSizer* FontTab::font_box_sizer() {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Editor Font : ");
    wxStaticBox* frame = box->GetStaticBox();
    description_ = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxTE_READONLY | wxTE_RICH | wxBORDER_NONE);
    box->Add(description_, kDescriptionProportion, wxALIGN_CENTER_VERTICAL);
    box->Add(kBoxBorder, kBoxBorder);
    // The button is a child of the static box, not of the tab, but its command event travels up
    // the parents and reaches the tab's event table.
    box->Add(new wxButton(frame, kFontId, "Set"), 0, wxALIGN_CENTER_VERTICAL);
    return box;
}

wxSizer* FontTab::colour_box_sizer() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Editor Colors : ");
    wxStaticBox* frame = box->GetStaticBox();
    // The grid fills row by row, so adding all the samples first and then all the buttons puts
    // each button under its own sample.
    auto* grid = new wxFlexGridSizer(2, kSlots, 0, kGridGap);
    const wxSize size(kSampleWidth, kSampleHeight);
    const wxFont sample_font = make_system_font(wxFONTWEIGHT_BOLD, kSampleFontSize);
    for (int slot = 0; slot < kSlots; ++slot) {
        samples_[slot] = new wxTextCtrl(frame, wxID_ANY, kSampleTexts[slot], wxDefaultPosition, size,
                                        wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxTE_NO_VSCROLL | wxBORDER_NONE);
        samples_[slot]->SetFont(sample_font);
        grid->Add(samples_[slot]);
    }
    for (int slot = 0; slot < kSlots; ++slot) grid->Add(new wxButton(frame, kFirstColourId + slot, "Set", wxDefaultPosition, size));
    box->Add(grid, 0, wxALIGN_CENTER | wxALL, kGridBorder);
    return box;
}

// Replaces the standard font and colour dialogs set by the constructor, so a choice can be made
// without opening a window. A replacement reports a cancelled choice by returning an invalid font
// or colour.
void FontTab::set_choosers(FontChooser fonts, ColourChooser colours) {
    choose_font_ = std::move(fonts);
    choose_colour_ = std::move(colours);
}

// The description in the working font itself.
void FontTab::show_font() {
    description_->SetFont(font_);
    description_->SetValue(font_description(font_));
    // The new font changes the space the text needs; dropping the cached best size lets the layout
    // measure it again.
    description_->InvalidateBestSize();
    Layout();
}

// The first four samples in their own colour on the normal background; the Select
// sample in the Normal colour on the Select colour. The samples keep their font.
void FontTab::style_sample(int slot) {
    wxTextCtrl* sample = samples_[slot];
    if (slot == kSelect) {
        sample->SetBackgroundColour(colours_[kSelect]);
        // The style covers the text from 0 to its last position, while the background set before
        // it covers the rest of the control.
        sample->SetStyle(0, sample->GetLastPosition(), wxTextAttr(colours_[kNormal], colours_[kSelect]));
    } else {
        sample->SetStyle(0, sample->GetLastPosition(), wxTextAttr(colours_[slot]));
    }
}

void FontTab::pick_font() {
    wxFont chosen = choose_font_(this, font_, "Select a new Editor Font");
    // A cancelled dialog returns an invalid font, and then the working font, its description and
    // the check box all stay as they are.
    if (!chosen.IsOk()) return;
    font_ = chosen;
    show_font();
    // Choosing a font implies wanting it, so the box is ticked for a user who went straight to the
    // button. Setting the value from code sends no check box event, so fontcheck does not run and
    // open the dialog again.
    font_check_->SetValue(true);
}

void FontTab::pickfont(wxCommandEvent&) { pick_font(); }

// Ticking asks for a font at once; clearing falls back to the plain system font.
void FontTab::fontcheck(wxCommandEvent&) {
    if (font_check_->GetValue()) {
        pick_font();
        return;
    }
    font_ = make_system_font(wxFONTWEIGHT_NORMAL, kPlainFontSize);
    show_font();
}

void FontTab::pickcolor(wxCommandEvent& event) {
    int slot = event.GetId() - kFirstColourId;
    wxColour chosen = choose_colour_(this, colours_[slot], "Select a new Editor Color");
    if (!chosen.IsOk()) return;
    // Rebuilding the colour from its three parts drops any transparency, which the preferences
    // have no place for.
    colours_[slot] = wxColour(chosen.Red(), chosen.Green(), chosen.Blue());
    style_sample(slot);
    // The Select sample shows its text in the Normal colour.
    if (slot == kNormal) style_sample(kSelect);
    colour_check_->SetValue(true);
}

// Ticking the box changes nothing by itself and waits for a colour to be picked. Clearing it puts
// all the working colours and samples back to the defaults, so earlier picks in the tab are lost.
void FontTab::colorcheck(wxCommandEvent&) {
    if (colour_check_->GetValue()) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        colours_[slot] = EditPage::default_colour(slot);
        style_sample(slot);
    }
}

// ---- the dialog ----

wxBEGIN_EVENT_TABLE(Preferences, wxDialog)
    EVT_BUTTON(kApplyId, Preferences::apply)
    EVT_BUTTON(kCloseId, Preferences::close)
wxEND_EVENT_TABLE()

Preferences::Preferences(wxWindow* parent, const wxString& title, int page)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog") {
    TRACE("Preferences::Preferences");
    auto* column = new wxBoxSizer(wxVERTICAL);
    notebook_ = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    general_ = new GeneralTab(notebook_);
    fonts_ = new FontTab(notebook_);
    // The order of adding fixes the page numbers, 0 for General and 1 for Font. Closing stores
    // that number in dialog_page, so a changed order would change the meaning of a stored one.
    notebook_->AddPage(general_, "General Settings");
    notebook_->AddPage(fonts_, "Font Settings");
    // A page number outside the notebook, such as -1, is ignored and the first tab stays selected.
    if (page >= 0 && page < static_cast<int>(notebook_->GetPageCount())) notebook_->SetSelection(page);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* cancel = new wxButton(this, kCancelId, "Cancel");
    buttons->Add(cancel, 0, wxLEFT, kButtonIndent);
    // The two stretching spacers have equal weight, which keeps Apply between the outer buttons
    // and shares the spare width evenly.
    buttons->Add(50, 20, kSpacerProportion);
    buttons->Add(new wxButton(this, kApplyId, "Apply"));
    buttons->Add(50, 20, kSpacerProportion);
    buttons->Add(new wxButton(this, kCloseId, "Close"), 0, wxRIGHT, kButtonIndent);
    // Enter therefore cancels. The event table has no entry for Cancel: the standard dialog
    // handling ends the dialog, with no question about unsaved changes.
    cancel->SetDefault();

    column->Add(notebook_, 0, wxALIGN_CENTER | wxALL, kDialogBorder);
    column->Add(buttons, 0, wxEXPAND | wxALL, kDialogBorder);
    SetSizerAndFit(column);
}

// Collects what the controls hold at this moment without changing the preferences.
PreferenceValues Preferences::shown_values() const {
    const Config& settings = preferences();
    PreferenceValues shown;
    shown.threads = preference_rules::leading_number(general_->thread_field()->GetValue().utf8_string());
    int order = general_->order_choice()->GetSelection();
    // The choice counts from 0 and orders from 1, so selection 1 means order 2. With nothing
    // selected the stored order is used, so an order the list cannot show does not count as a
    // change.
    shown.order = order == wxNOT_FOUND ? settings.default_order : order + 1;
    for (int i = 0; i < GeneralTab::kFlags; ++i) shown.flags[i] = general_->flag_box(i)->GetValue();
    shown.custom_colours = fonts_->colour_box()->GetValue();
    for (int slot = 0; slot < FontTab::kSlots; ++slot) {
        const wxColour& colour = fonts_->working_colour(slot);
        shown.colours[slot][0] = colour.Red();
        shown.colours[slot][1] = colour.Green();
        shown.colours[slot][2] = colour.Blue();
    }
    shown.custom_font = fonts_->font_box()->GetValue();
    shown.font = native_text(fonts_->working_font());
    return shown;
}

bool Preferences::haschanges() const {
    const Config& settings = preferences();
    PreferenceValues stored;
    stored.threads = settings.threads;
    stored.order = settings.default_order;
    for (int i = 0; i < GeneralTab::kFlags; ++i) stored.flags[i] = settings.*kFlagRows[i].flag;
    stored.custom_colours = settings.custom_colours;
    for (int slot = 0; slot < FontTab::kSlots; ++slot)
        for (int part = 0; part < 3; ++part) stored.colours[slot][part] = settings.editor_colours[slot][part];
    stored.custom_font = settings.custom_font;
    // The font is compared with the one the editors use now, not with the font fields of the
    // preferences, and both sides are in the same native text form.
    stored.font = native_text(EditPage::editfont());
    return preference_rules::first_change(shown_values(), stored) != preference_rules::Change::none;
}

void Preferences::apply(wxCommandEvent&) { apply_controls(); }

// Every control into the preferences, the editors restyled, the file written; a file
// that cannot be written is reported by the writer and the values stay applied.
void Preferences::apply_controls() {
    TRACE("Preferences::apply");
    Config& settings = preferences();
    int threads = settings.threads;
    // The rule gets the limit and the current count and says whether the typed text gives a value
    // to take; otherwise the old count stays.
    if (preference_rules::applied_threads(general_->thread_field()->GetValue().utf8_string(),
                                          GlobalData::kThreadLimit, threads))
        settings.threads = threads;
    int order = general_->order_choice()->GetSelection();
    if (order != wxNOT_FOUND) settings.default_order = order + 1;
    for (int i = 0; i < GeneralTab::kFlags; ++i) settings.*kFlagRows[i].flag = general_->flag_box(i)->GetValue();
    settings.custom_colours = fonts_->colour_box()->GetValue();
    // With the box cleared, the colours already in the preferences are not overwritten by the
    // defaults the tab shows, so they remain stored.
    if (settings.custom_colours) {
        for (int slot = 0; slot < FontTab::kSlots; ++slot) {
            const wxColour& colour = fonts_->working_colour(slot);
            settings.editor_colours[slot][0] = colour.Red();
            settings.editor_colours[slot][1] = colour.Green();
            settings.editor_colours[slot][2] = colour.Blue();
        }
    }
    settings.custom_font = fonts_->font_box()->GetValue();
    // A cleared box left the plain system font as the working font: that becomes the
    // editor font too.
    if (fonts_->working_font().IsOk()) EditPage::set_editfont(fonts_->working_font().GetNativeFontInfoDesc());
    // The open editors are refreshed only after the new colours and font are in place, since a
    // refresh made earlier would show the old ones. There may be no notebook at all.
    if (PageStack* notebook = global_data().job_notebook) notebook->refresh_editors();
    // The native description given to the editors is read back here as face, size, weight and
    // slope. This has to come before the write, or the file would keep the previous font.
    store_preferences_font(settings);
    settings.write_config();
}

void Preferences::close(wxCommandEvent&) {
    // The question appears only if something differs. A yes applies the values first; any other
    // answer closes the dialog and drops the edits.
    if (haschanges() && Dialog::askyesno(this, nullptr, "There are unsaved changes.\n Do you want to apply them?", true,
                                         Dialog::kQuestion, true))
        apply_controls();
    // The open tab is remembered whether or not the changes were applied.
    preferences().dialog_page = notebook_->GetSelection();
    EndModal(kClosedWithClose);
}
