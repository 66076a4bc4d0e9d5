// The preferences dialog in process: the colour samples as the choosers change them, the
// font box that falls back to the system font, and Apply, which restyles the open
// editors and keeps its values when the preferences file cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "WxW/edit_page.h"
#include "WxW/fonts.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/preferences_dialog.h"
#include "run/config.h"
#include "run/global_data.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;

const wxColour kBlack(0, 0, 0), kRed3(205, 0, 0), kMediumBlue(0, 0, 205), kDarkGreen(0, 100, 0), kGrey75(191, 191, 191);
// Differs from every default colour, so a sample showing it can only have got it from the chooser.
const wxColour kPicked(0, 128, 255);
// Indexed by FontTab slot, which is also the button's id less 1363: button 1364 is slot 1,
// Keyword, whose default is kRed3.
const wxColour kDefaults[] = {kBlack, kRed3, kMediumBlue, kDarkGreen, kGrey75};   // Normal to Select

// The dialog over preferences of its own, in a user folder of its own, with the
// standard fonts made as the program's start-up makes them.
class PreferencesTest : public ::testing::Test {
protected:
    // The globals are saved before they are pointed at this test's own members. The fonts are made
    // after the switch, and again after the switch back in the destructor, so they go with the
    // preferences in force.
    PreferencesTest() {
        saved_preferences_ = global_data().preferences;
        saved_folder_ = global_data().user_folder;
        global_data().preferences = &config;
        global_data().user_folder = folder.path("").c_str();
        make_standard_fonts();
    }
    ~PreferencesTest() override {
        // The dialog goes first, while the preferences it was opened over are still the global
        // ones.
        dialog_.reset();
        global_data().preferences = saved_preferences_;
        global_data().user_folder = saved_folder_;
        make_standard_fonts();
    }

    // The dialog, never shown: its controls take events as they would on the screen.
    Preferences& open_dialog(int page = 0) {
        // Without this the new dialog would be built while the old one still exists, since the
        // assignment deletes the old one last. References to the earlier dialog and its tabs end
        // here.
        dialog_.reset();
        dialog_ = std::make_unique<Preferences>(nullptr, "Calydor Preferences Dialog", page);
        return *dialog_;
    }
    // The font tab with a colour chooser that answers with the colour and records the
    // captions and initial colours it was asked with.
    FontTab& tab_answering(const wxColour& answer) {
        // Page 1 is the font tab. The answer is captured by copy, so a temporary may be passed;
        // wxNullColour plays a cancelled chooser. Records pile up in asked and initial_colours, so
        // a test that calls this in a loop clears them itself.
        FontTab& tab = *open_dialog(1).fonts();
        tab.set_choosers([](wxWindow*, const wxFont&, const wxString&) { return wxNullFont; },
                         [this, answer](wxWindow*, const wxColour& initial, const wxString& caption) {
                             asked.push_back(caption.utf8_string());
                             initial_colours.push_back(initial);
                             return answer;
                         });
        return tab;
    }
    // Sends the event a real click would send and returns once it is handled. Command events
    // travel up from the control to its parents, so handlers bound on the tab or the dialog get it
    // too. For a check box the event carries the box's present value, which the caller must have
    // set already.
    static void click(wxWindow* control, wxEventType type, int id) {
        wxCommandEvent event(type, id);
        event.SetEventObject(control);
        if (auto* box = wxDynamicCast(control, wxCheckBox)) event.SetInt(box->GetValue() ? 1 : 0);
        control->GetEventHandler()->ProcessEvent(event);
    }
    static void toggle(wxCheckBox* box) {
        // SetValue sends no event, so the value is changed first and the click event that reports
        // it follows.
        box->SetValue(!box->GetValue());
        click(box, wxEVT_CHECKBOX, box->GetId());
    }
    // Acts on the dialog opened last; open_dialog must have been called.
    void press_apply() { click(dialog_->FindWindow(wxID_APPLY), wxEVT_BUTTON, wxID_APPLY); }
    // The test that opens the job also closes it with GUIclosejob. The file name is fixed, so a
    // second call in one test would write the same file again.
    PageItem* open_editor(const char* text) {
        return global_data().job_notebook->GUIcreatejob(folder.write("plate.txt", text).c_str(), job_type::kEditorOnly,
                                                        false, false);
    }

    // These members are declared before dialog_ and so outlive it, which the chooser's lambda
    // needs, as it writes to asked and initial_colours through this.
    Config config;
    TempFolder folder;
    std::vector<std::string> asked;
    std::vector<wxColour> initial_colours;

private:
    std::unique_ptr<Preferences> dialog_;
    Config* saved_preferences_ = nullptr;
    BString saved_folder_;
};

struct SampleLook {
    wxColour text;
    wxColour background;   // invalid: the normal background
};

SampleLook look_of(wxTextCtrl* sample) {
    wxTextAttr style;
    // The style at position 1, the second character, is taken as the look of the whole sample.
    sample->GetStyle(1, style);
    return {style.GetTextColour(), style.HasBackgroundColour() ? style.GetBackgroundColour() : wxNullColour};
}

TEST_F(PreferencesTest, APickedColourRestylesItsSamplesAndTicksTheColourBox) {
    struct Case {
        int button;                        // 1363 Normal to 1367 Select
        SampleLook looks[FontTab::kSlots];  // Normal, Keyword, String, Comment, Select
    };
    const wxColour normal_background = wxNullColour;
    // The Select sample draws its text in the Normal colour on its own background. Picking Normal
    // therefore changes two samples, slots 0 and 4, while picking Select changes just the
    // background of slot 4.
    const Case cases[] = {
        {1363, {{kPicked, normal_background}, {kRed3, normal_background}, {kMediumBlue, normal_background},
                {kDarkGreen, normal_background}, {kPicked, kGrey75}}},
        {1364, {{kBlack, normal_background}, {kPicked, normal_background}, {kMediumBlue, normal_background},
                {kDarkGreen, normal_background}, {kBlack, kGrey75}}},
        {1367, {{kBlack, normal_background}, {kRed3, normal_background}, {kMediumBlue, normal_background},
                {kDarkGreen, normal_background}, {kBlack, kPicked}}},
    };
    for (const Case& c : cases) {
        asked.clear();
        initial_colours.clear();
        FontTab& tab = tab_answering(kPicked);
        // Nothing was applied in the case before, so each new dialog starts from the default
        // colours with the box clear.
        ASSERT_FALSE(tab.colour_box()->GetValue());
        click(tab.FindWindow(c.button), wxEVT_BUTTON, c.button);
        EXPECT_EQ(asked, std::vector<std::string>{"Select a new Editor Color"}) << c.button;
        ASSERT_EQ(initial_colours.size(), 1u);
        // The chooser must open on the slot's present colour: for button 1367 that is
        // kDefaults[4], kGrey75.
        EXPECT_EQ(initial_colours[0], kDefaults[c.button - 1363]) << c.button;
        EXPECT_TRUE(tab.colour_box()->GetValue()) << c.button;
        for (int slot = 0; slot < FontTab::kSlots; ++slot) {
            SampleLook look = look_of(tab.sample(slot));
            EXPECT_EQ(look.text, c.looks[slot].text) << c.button << " sample " << slot;
            // An invalid expected background means the normal one, and is not compared.
            if (c.looks[slot].background.IsOk()) { EXPECT_EQ(look.background, c.looks[slot].background) << c.button; }
        }
    }
}

TEST_F(PreferencesTest, ACancelledColourChooserChangesNothing) {
    FontTab& tab = tab_answering(wxNullColour);
    click(tab.FindWindow(1363), wxEVT_BUTTON, 1363);
    // Shows that the chooser did open, so the unchanged colours below are due to its invalid
    // answer and not to a click that went nowhere.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(tab.colour_box()->GetValue());
    EXPECT_EQ(tab.working_colour(FontTab::kNormal), kBlack);
    EXPECT_EQ(look_of(tab.sample(FontTab::kSelect)).text, kBlack);
}

TEST_F(PreferencesTest, ClearingTheColourBoxBringsBackTheDefaultColours) {
    config.custom_colours = true;
    // One grey for all five slots, equal to none of the defaults, so each slot can be seen to
    // change back.
    for (auto& colour : config.editor_colours) colour[0] = colour[1] = colour[2] = 200;
    FontTab& tab = *open_dialog(1).fonts();
    EXPECT_EQ(look_of(tab.sample(FontTab::kKeyword)).text, wxColour(200, 200, 200));
    toggle(tab.colour_box());
    for (int slot = 0; slot < FontTab::kSlots; ++slot) EXPECT_EQ(tab.working_colour(slot), kDefaults[slot]) << slot;
    EXPECT_EQ(look_of(tab.sample(FontTab::kKeyword)).text, kRed3);
    EXPECT_EQ(look_of(tab.sample(FontTab::kSelect)).background, kGrey75);
}

// The file's DEFAULTORDER is taken unchecked: one outside the three entries selects
// none, counts as no change and is kept by Apply.
TEST_F(PreferencesTest, AnOrderOutsideTheChoiceIsKept) {
    config.default_order = 5;
    Preferences& dialog = open_dialog();
    EXPECT_EQ(dialog.general()->order_choice()->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(dialog.haschanges());
    press_apply();
    EXPECT_EQ(config.default_order, 5);
    // SetSelection sends no event, so haschanges has to notice the new entry from the control
    // itself. Entries count from 0 and orders from 1: entry 1 is stored as 2.
    dialog.general()->order_choice()->SetSelection(1);
    EXPECT_TRUE(dialog.haschanges());
    press_apply();
    EXPECT_EQ(config.default_order, 2);
}

TEST_F(PreferencesTest, AClearedFontBoxAppliesTheSystemFontAtTenPoints) {
    config.custom_font = true;
    // Set before the editor opens, so that it starts at 16 points and the later change to 10 can
    // be seen. The description below shows 700 as Bold and 1 as Italic.
    EditPage::set_editfont("DejaVu Serif", 16, 700, 1);
    PageItem* job = open_editor("TITLE 'plate'\n");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->editor->StyleGetFont(3).GetPointSize(), 16);
    Preferences& dialog = open_dialog(1);
    FontTab& tab = *dialog.fonts();
    EXPECT_TRUE(tab.font_box()->GetValue());
    EXPECT_EQ(tab.description()->GetValue(), "DejaVu Serif Bold Italic 16");
    toggle(tab.font_box());
    wxFont system = make_system_font(wxFONTWEIGHT_NORMAL, 10);
    // Normal weight and upright style add no words to the description, leaving the face name and
    // the size.
    EXPECT_EQ(tab.description()->GetValue(), system.GetFaceName() + " 10");
    EXPECT_EQ(tab.description()->GetFont().GetPointSize(), 10);
    EXPECT_TRUE(dialog.haschanges());
    press_apply();
    EXPECT_FALSE(config.custom_font);
    EXPECT_EQ(EditPage::editfont().GetPointSize(), 10);
    EXPECT_EQ(EditPage::editfont().GetNumericWeight(), 400);
    EXPECT_EQ(EditPage::editfont().GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(job->editor->StyleGetFont(3).GetPointSize(), 10);
    EXPECT_FALSE(dialog.haschanges());
    // With the custom font off, the file that Apply writes has no font section at all.
    EXPECT_EQ(test_support::read_file(folder.path(Config::kFileName)).find("[EDITFONT]"), std::string::npos);
    global_data().job_notebook->GUIclosejob(job);
}

TEST_F(PreferencesTest, AnUnwritableFileIsReportedAndTheAppliedValuesStay) {
    // The folder "gone" is never made, so the file cannot be created whatever the rights of the
    // user running the test.
    config.file_path = folder.path("gone/calydor8.ini").c_str();
    PageItem* job = open_editor("TITLE 'plate'\n");
    ASSERT_TRUE(job);
    FontTab& tab = tab_answering(kPicked);
    click(tab.FindWindow(1364), wxEVT_BUTTON, 1364);
    std::vector<std::string> messages;
    // Has to be in place before Apply is pressed, since the message box comes up during that call.
    // It notes the box's texts first and then presses Yes, which lets Apply go on.
    window_test::Answerer answers({[&](wxDialog* box) {
        for (wxWindow* child : box->GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText)) messages.push_back(text->GetLabel().utf8_string());
        window_test::press(wxID_YES)(box);
    }});
    press_apply();
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"Create failed: " + folder.path("gone/calydor8.ini") + "\n"});
    EXPECT_TRUE(config.custom_colours);
    // Button 1364 is slot 1, so the picked colour lands in editor_colours[1], one channel per
    // element.
    EXPECT_EQ(wxColour(config.editor_colours[1][0], config.editor_colours[1][1], config.editor_colours[1][2]), kPicked);
    EXPECT_EQ(job->editor->StyleGetForeground(3), kPicked);
    global_data().job_notebook->GUIclosejob(job);
}

TEST_F(PreferencesTest, RestylingKeepsAnUnreadableFileReadOnly) {
    PageItem* job = open_editor("x\n");
    ASSERT_TRUE(job);
    // A folder in the file's place cannot be read, whoever runs the test.
    std::string unreadable = folder.path("folder.txt");
    mkdir(unreadable.c_str(), 0755);
    {
        // The failed load puts up a box that must be answered for loadfile to return. The block
        // ends the Answerer before the dialog is opened.
        window_test::Answerer answers({window_test::press(wxID_YES)});
        EXPECT_FALSE(job->editor->loadfile(unreadable.c_str()));
    }
    open_dialog();
    press_apply();
    EXPECT_TRUE(job->editor->GetReadOnly());
    // Read-only has to survive the restyling, and save must still refuse, so that the editor's
    // text is not written in place of something it could not read.
    EXPECT_FALSE(job->editor->save());
    global_data().job_notebook->GUIclosejob(job);
}

}  // namespace
