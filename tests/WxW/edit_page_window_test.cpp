// The script editor in process: the keys it takes over, its colouring in the control and
// the bytes it reads and writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/frame.h>

#include "WxW/edit_page.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using test_support::TempFolder;

class EditorTest : public ::testing::Test {
protected:
    EditorTest() : frame_(new wxFrame(nullptr, wxID_ANY, "editor")) {
        editor = new EditPage(frame_, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxVSCROLL | wxSUNKEN_BORDER);
        frame_->Show();
    }
    ~EditorTest() override { frame_->Destroy(); }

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
    editor->Colourise(0, -1);
    struct Case {
        int position;
        int style;
    };
    const Case cases[] = {{0, 3}, {6, 1}, {14, 4}, {23, 0}};
    for (const Case& c : cases) EXPECT_EQ(editor->GetStyleAt(c.position), c.style) << c.position;
}

TEST_F(EditorTest, ALatin1ScriptKeepsEveryByteItDidNotChange) {
    TempFolder folder;
    const std::string original = "{ 20\xB0 } TITLE 'a'\n";
    std::string path = folder.write("plate.pde", original);
    ASSERT_TRUE(editor->loadfile(path.c_str()));
    editor->DocumentEnd();
    editor->AddText("x = 1\n");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(test_support::read_file(path), original + "x = 1\n");
    EXPECT_FALSE(editor->modified());
}

TEST_F(EditorTest, AnUnreadableFileIsReportedAndNeverSavedOver) {
    TempFolder folder;
    // A folder in the file's place cannot be read as a script, whoever runs the test.
    std::string unreadable = folder.path("folder.pde");
    mkdir(unreadable.c_str(), 0755);
    window_test::Answerer answers({window_test::press(wxID_YES)});
    EXPECT_FALSE(editor->loadfile(unreadable.c_str()));
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_TRUE(editor->GetReadOnly());
    EXPECT_FALSE(editor->save());
}

}  // namespace
