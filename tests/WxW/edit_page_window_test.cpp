// The script editor in process: the keys it takes over, its colouring in the control and
// the bytes it reads and writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "WxW/edit_page.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;

class EditorTest : public ::testing::Test {
protected:
    // The frame is the editor's parent and destroys it along with itself, so the fixture never
    // deletes the editor.
    EditorTest() : frame_(new wxFrame(nullptr, wxID_ANY, "editor")) {
        editor = new EditPage(frame_, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxVSCROLL | wxSUNKEN_BORDER);
        frame_->Show();
    }
    ~EditorTest() override { frame_->Destroy(); }

    // Hands a made-up key event straight to the editor's handlers, so the test does not depend on
    // keyboard focus.
    void press_key(int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(editor);
        editor->ProcessWindowEvent(key);
    }

    EditPage* editor;

private:
    wxFrame* frame_;
};

TEST_F(EditorTest, TabReplacesTheSelectionByOneTabCharacter) {
    editor->SetText("alpha beta");
    // Selects "alpha", positions 0 to 5. One tab character must take its place, leaving the caret
    // at 1 with nothing selected.
    editor->SetSelection(0, 5);
    press_key(WXK_TAB);
    EXPECT_EQ(editor->GetText(), "\t beta");
    EXPECT_EQ(editor->GetCurrentPos(), 1);
    EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
}

TEST_F(EditorTest, EnterKeepsTheIndentOfTheLineAbove) {
    for (const char* line : {"    x = 1", "y = 2"}) {
        editor->SetText(line);
        editor->DocumentEnd();
        editor->NewLine();
        // The event that reports a typed character is sent by hand after the line break, so that
        // the editor's handler for it runs.
        wxStyledTextEvent added(wxEVT_STC_CHARADDED, editor->GetId());
        added.SetKey('\n');
        editor->ProcessWindowEvent(added);
        int indent = line[0] == ' ' ? 4 : 0;
        EXPECT_EQ(editor->GetLineIndentation(1), indent) << line;
        EXPECT_EQ(editor->GetCurrentPos(), editor->PositionFromLine(1) + indent) << line;
    }
}

TEST_F(EditorTest, TheControlShowsTheStylesOfTheTokens) {
    editor->SetText("TITLE 'plate' { note } x");
    // Styles the text up to its end at once, so the styles can be read without waiting for a
    // repaint.
    editor->Colourise(0, -1);
    struct Case {
        int position;
        int style;
    };
    // The positions fall on the first characters of TITLE, of the quoted text, of the braced note
    // and of the plain name x.
    const Case cases[] = {{0, 3}, {6, 1}, {14, 4}, {23, 0}};
    for (const Case& c : cases) EXPECT_EQ(editor->GetStyleAt(c.position), c.style) << c.position;
}

// The direction is one bit of the flags, so searching up is its absence. The cases below add 4 to
// match case and 2 to match whole words.
constexpr int kDown = 1;
constexpr int kUp = 0;

TEST_F(EditorTest, ReplaceAllResumesAfterEachReplacementAndStops) {
    struct Case {
        const char* text;
        int caret;
        const char* find;
        const char* replacement;
        int flags;
        int count;
        const char* result;
    };
    // Each search must resume beyond the text just inserted, or replacing "a" by "aa" would never
    // end. Searching up from 6 in "a b a ", the first replacement gives "a b ba "; the "a" inside
    // "ba" is passed over, and the second gives "ba b ba ".
    const Case cases[] = {
        {"a a a", 0, "a", "aa", kDown, 3, "aa aa aa"},
        // searching up, a replacement that holds the text is not found again
        {"a a a ", 6, "a", "aa", kUp, 3, "aa aa aa "},
        {"a b a ", 6, "a", "ba", kUp, 2, "ba b ba "},
        {"A a", 0, "a", "x", kDown | 4, 1, "A x"},
        {"cat catalog", 0, "cat", "dog", kDown | 2, 1, "dog catalog"},
        {"a a a", 0, "z", "y", kDown, 0, "a a a"},
    };
    for (const Case& c : cases) {
        editor->SetText(c.text);
        editor->GotoPos(c.caret);
        EXPECT_EQ(editor->replace_all(c.find, c.replacement, c.flags), c.count) << c.text << " " << c.flags;
        EXPECT_EQ(editor->GetText(), c.result) << c.text << " " << c.flags;
    }
}

TEST_F(EditorTest, SearchingUpFromTheStartFindsNothing) {
    editor->SetText("a a ");
    editor->GotoPos(0);
    EXPECT_FALSE(editor->find("a", kUp));
    // From 4 the search up selects the "a" at 2, then the one at 0. The third search fails, so
    // there is no wrap to the end of the text.
    editor->GotoPos(4);
    EXPECT_TRUE(editor->find("a", kUp));
    EXPECT_EQ(editor->GetSelectionStart(), 2);
    EXPECT_TRUE(editor->find("a", kUp));
    EXPECT_EQ(editor->GetSelectionStart(), 0);
    EXPECT_FALSE(editor->find("a", kUp));
}

// The same command opens and closes the dialog by turns. The title takes the file name without
// folder or extension.
TEST_F(EditorTest, ASecondFindClosesTheDialogAndTheNextShowsTheLastTexts) {
    editor->file_name = "/jobs/square_plate.pde";
    editor->findreplace_evt();
    wxDialog* dialog = editor->find_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Find and Replace <square_plate>");
    auto* find_box = static_cast<wxTextCtrl*>(dialog->FindWindow("text"));
    ASSERT_NE(find_box, nullptr);
    find_box->SetValue("ZZZ");
    editor->findreplace_evt();
    EXPECT_EQ(editor->find_dialog(), nullptr);
    editor->findreplace_evt();
    // The box is looked up again because the earlier pointer belongs to the dialog that was
    // closed.
    find_box = static_cast<wxTextCtrl*>(editor->find_dialog()->FindWindow("text"));
    EXPECT_EQ(find_box->GetValue(), "ZZZ");
    editor->findreplace_evt();
}

TEST_F(EditorTest, ALatin1ScriptKeepsEveryByteItDidNotChange) {
    TempFolder folder;
    // The byte B0 is the degree sign in Latin-1 but is not valid UTF-8 by itself, so reading and
    // saving as UTF-8 could not keep it.
    const std::string original = "{ 20\xB0 } TITLE 'a'\n";
    std::string path = folder.write("plate.pde", original);
    ASSERT_TRUE(editor->loadfile(path.c_str()));
    editor->DocumentEnd();
    editor->AddText("x = 1\n");
    ASSERT_TRUE(editor->save());
    // The comparison is of the whole file, byte for byte: the original followed by the added line.
    EXPECT_EQ(test_support::read_file(path), original + "x = 1\n");
    EXPECT_FALSE(editor->modified());
}

TEST_F(EditorTest, AnUnreadableFileIsReportedAndNeverSavedOver) {
    TempFolder folder;
    // A folder in the file's place cannot be read as a script, whoever runs the test.
    std::string unreadable = folder.path("folder.pde");
    mkdir(unreadable.c_str(), 0755);
    // Exactly one box is expected, for the failed load; the refused save below comes after the
    // count is checked.
    window_test::Answerer answers({window_test::press(wxID_YES)});
    EXPECT_FALSE(editor->loadfile(unreadable.c_str()));
    EXPECT_EQ(answers.answered(), 1);
    // The failed load leaves the editor read-only, and save then returns false.
    EXPECT_TRUE(editor->GetReadOnly());
    EXPECT_FALSE(editor->save());
}

}  // namespace
