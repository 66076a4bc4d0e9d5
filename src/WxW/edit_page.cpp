/*
 * Runs a script editor on top of wxStyledTextCtrl, with a find dialog that calls back into its
 * editor. Loading records how the bytes were encoded, and writing uses that record to put them
 * back. Font and colours come from shared settings when an editor is initialised, so a change
 * there shows in an open editor only after initialize runs again. Colouring starts with the
 * control, which asks for styles and gets the whole text styled. A search leaves its match as the
 * selection, and found_ tells the replace calls whether they have one to act on.
 */
#include "WxW/edit_page.h"

#include <string>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "WxW/fonts.h"
#include "WxW/main_window.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/preference_rules.h"
#include "WxW/rules/script_file.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/palette.h"
#include "language/descriptor/pde_grammar.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

constexpr int kCommentStyles = 6;   // styles 4 to 9
// kDefaultColourNames, colours_ and the rows of the preferences' editor_colours are all indexed by
// these values, so a slot cannot be moved in one of them alone.
enum ColourSlot { kNormal, kKeyword, kString, kComment, kSelect };
const char* const kDefaultColourNames[] = {"black", "red3", "mediumblue", "darkgreen", "grey75"};
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Built on the first call and shared from then on. The constructor calls this so that the set
// exists before the first styling request.
const KeywordSet& descriptor_keywords() {
    static const KeywordSet keywords(pde_grammar::kSymbolNames[0], Parser::kNameLength, pde_grammar::kSymbolCount);
    return keywords;
}

wxColour named_colour(const char* name) {
    // The zeros make the colour black should palette_rgb leave its outputs untouched.
    int red = 0, green = 0, blue = 0;
    palette_rgb(name, red, green, blue);
    return wxColour(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                    static_cast<unsigned char>(blue));
}

// The control's text as the tokenizer reads it.
class ControlText : public StyleSource {
public:
    // The length is read once, so an adapter serves one styling pass and must be made anew after
    // the text changes.
    explicit ControlText(wxStyledTextCtrl& control) : control_(control), length_(control.GetTextLength()) {}
    int length() const override { return length_; }
    // The mask keeps a byte within 0 to 255: byte 0xE9 reads as 233, not as a negative number. At
    // or past the end the answer is 0, so the tokenizer can look ahead there. Only the upper end
    // is guarded; a position must not be negative.
    int char_at(int position) const override { return position < length_ ? control_.GetCharAt(position) & 0xFF : 0; }

private:
    wxStyledTextCtrl& control_;
    int length_;
};

class ControlStyles : public StyleSink {
public:
    explicit ControlStyles(wxStyledTextCtrl& control) : control_(control) {}
    // SetStyling styles the next run of bytes and moves the styling position on, so the runs must
    // arrive in text order and without gaps, counted from the StartStyling call in OnStyleNeeded.
    void style(int length, int style) override { control_.SetStyling(length, style); }

private:
    wxStyledTextCtrl& control_;
};

// These are the toolkit's own find bits (1, 2 and 4), so one flags value can be stored in
// wxFindReplaceData and passed to the EditPage calls unchanged.
constexpr int kFindDown = wxFR_DOWN;
constexpr int kWholeWords = wxFR_WHOLEWORD;
constexpr int kMatchCase = wxFR_MATCHCASE;
constexpr int kFindNextId = 1352;
constexpr int kReplaceId = 1381;
constexpr int kReplaceAllId = 1382;
constexpr int kFindReplaceId = 1383;
constexpr int kBorder = 5;
constexpr int kOptionsBorder = 25;
constexpr int kBoxWidth = 150;

// The direction has no flag of its own in the control; find_before expresses it by the order of
// the range ends. Flags 3 (down, whole words) therefore give the whole-word flag alone.
int stc_flags(int flags) {
    return ((flags & kWholeWords) ? wxSTC_FIND_WHOLEWORD : 0) | ((flags & kMatchCase) ? wxSTC_FIND_MATCHCASE : 0);
}

void show_message(const wxString& text) { wxMessageBox(text, "Message", wxOK | wxCENTRE); }

// The modeless find dialog; it gives its texts and options back to the find data when
// it goes, so that the next one opens with them.
class FindReplaceDialog : public wxDialog {
public:
    // The data stays the editor's property and must outlive the dialog, since Destroy writes into
    // it.
    FindReplaceDialog(EditPage* editor, wxFindReplaceData* data, const wxString& title)
        : wxDialog(editor, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
          editor_(editor), data_(data) {
        auto* left = new wxBoxSizer(wxVERTICAL);
        find_box_ = add_text_row(left, "Find text :", data->GetFindString());
        replace_box_ = add_text_row(left, "Replace with :", data->GetReplaceString());
        auto* options = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Options : ", wxDefaultPosition,
                                                             wxDefaultSize, 0, "groupBox"), wxVERTICAL);
        int flags = data->GetFlags();
        whole_ = add_check(options, "Whole words only", flags & kWholeWords);
        case_ = add_check(options, "Case sensitive", flags & kMatchCase);
        // The box shows the inverse of the down bit: data with flags 1 opens with it clear.
        backward_ = add_check(options, "Search Backward", !(flags & kFindDown));
        left->Add(options, 0, wxEXPAND | wxALL, kOptionsBorder);
        auto* right = new wxBoxSizer(wxVERTICAL);
        add_button(right, kFindNextId, "Find Next");
        add_button(right, kReplaceId, "Replace");
        right->AddSpacer(kBorder);
        add_button(right, kFindReplaceId, "Find->Replace");
        add_button(right, kReplaceAllId, "Replace All");
        right->AddSpacer(kBorder);
        add_button(right, wxID_CLOSE, "Close");
        auto* columns = new wxBoxSizer(wxHORIZONTAL);
        columns->Add(left);
        columns->Add(right);
        SetSizerAndFit(columns);
        // Bound without an id, so clicks on all the buttons reach on_button, which sorts them by
        // id. A new button needs a case there.
        Bind(wxEVT_BUTTON, &FindReplaceDialog::on_button, this);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close(); });
    }
    // The toolkit deletes a dialog later: its texts go back at once.
    bool Destroy() override {
        data_->SetFindString(find_box_->GetValue());
        data_->SetReplaceString(replace_box_->GetValue());
        data_->SetFlags(flags());
        return wxDialog::Destroy();
    }

private:
    wxTextCtrl* add_text_row(wxSizer* column, const char* label, const wxString& text) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                 wxALL, kBorder);
        auto* box = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxSize(kBoxWidth, -1), 0,
                                   wxDefaultValidator, "text");
        row->Add(box, 0, wxALL, kBorder);
        column->Add(row);
        return box;
    }
    wxCheckBox* add_check(wxSizer* column, const char* label, bool ticked) {
        auto* check = new wxCheckBox(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "check");
        check->SetValue(ticked);
        column->Add(check, 0, wxALL, kBorder);
        return check;
    }
    void add_button(wxSizer* column, int id, const char* label) {
        column->Add(new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button"),
                    0, wxALL, kBorder);
    }
    // Turns the boxes back into find bits. Nothing ticked gives 1; "Whole words only" with "Search
    // Backward" gives 2, because the down bit is then absent.
    int flags() const {
        return (backward_->GetValue() ? 0 : kFindDown) | (whole_->GetValue() ? kWholeWords : 0) |
               (case_->GetValue() ? kMatchCase : 0);
    }
    void on_button(wxCommandEvent& event) {
        wxString text = find_box_->GetValue(), replacement = replace_box_->GetValue();
        switch (event.GetId()) {
            case kFindNextId: editor_->findnext(text, flags()); break;
            // No search text is passed, as this acts on the match that an earlier Find Next left
            // selected.
            case kReplaceId: editor_->replace(replacement); break;
            case kFindReplaceId: editor_->findreplace(text, replacement, flags()); break;
            case kReplaceAllId: editor_->OnReplaceAll(text, replacement, flags()); break;
            case wxID_CLOSE: close(); break;
            default: event.Skip(); break;
        }
    }
    // The editor drops its pointer first; otherwise its destructor or the next Find command would
    // call Destroy again on a dialog already waiting to be deleted.
    void close() {
        editor_->forget_find_dialog();
        Destroy();
    }

    EditPage* editor_;
    wxFindReplaceData* data_;
    wxTextCtrl* find_box_;
    wxTextCtrl* replace_box_;
    wxCheckBox* whole_;
    wxCheckBox* case_;
    wxCheckBox* backward_;
};

}  // namespace

// This table is searched before the one of wxStyledTextCtrl, so a handler that does not call Skip
// takes the event away from the control. OnKeyDown uses that to keep some keys to itself, while
// OnSize and OnLeftDown pass their events on.
wxBEGIN_EVENT_TABLE(EditPage, wxStyledTextCtrl)
    EVT_CONTEXT_MENU(EditPage::OnContextMenu)
    EVT_MENU(command::kFind, EditPage::OnFind)
    EVT_SIZE(EditPage::OnSize)
    EVT_MENU(wxID_CLEAR, EditPage::OnEditCommand)
    EVT_MENU(command::kCut, EditPage::OnEditCommand)
    EVT_MENU(command::kCopy, EditPage::OnEditCommand)
    EVT_MENU(command::kPaste, EditPage::OnEditCommand)
    EVT_MENU(command::kSelectAll, EditPage::OnEditCommand)
    EVT_MENU(command::kRedo, EditPage::OnEditCommand)
    EVT_MENU(command::kUndo, EditPage::OnEditCommand)
    EVT_STC_STYLENEEDED(wxID_ANY, EditPage::OnStyleNeeded)
    EVT_STC_CHARADDED(wxID_ANY, EditPage::OnCharAdded)
    EVT_KEY_DOWN(EditPage::OnKeyDown)
    EVT_LEFT_DOWN(EditPage::OnLeftDown)
wxEND_EVENT_TABLE()

EditPage::EditPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxStyledTextCtrl(parent, id, position, size, style, "stcwindow") {
    TRACE("EditPage::Constructor");
    descriptor_keywords();
    initialize();
    // The horizontal scroll range may grow to the widest line displayed, beyond the window width
    // that OnSize sets.
    SetScrollWidthTracking(true);
}

EditPage::~EditPage() {
    // Destroy copies the dialog's texts into find_data_, which still exists here because members
    // are destroyed only after this body has run.
    if (find_dialog_) find_dialog_->Destroy();
}

// The slot indexes the table unchecked, so it must be 0 to 4.
wxColour EditPage::default_colour(int slot) { return named_colour(kDefaultColourNames[slot]); }

const wxFont& EditPage::editfont() { return standard_fonts().editor; }

void EditPage::set_editfont(const wxString& description) { standard_fonts().editor.SetNativeFontInfo(description); }

void EditPage::get_editfont(BString& face, int& size, int& weight, int& italic) {
    const wxFont& font = editfont();
    face = font.GetFaceName().utf8_str().data();
    size = font.GetPointSize();
    weight = preference_rules::stored_weight(font.GetNumericWeight());
    // A slanted font counts as 0, so it comes back upright when these values are set again.
    italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
}

void EditPage::set_editfont(const BString& face, int size, int weight, int italic) {
    wxFont font(wxFontInfo(size).FaceName(wxString::FromUTF8(face.c_str())));
    // A value outside the weights (a file that kept a font family there) leaves the
    // normal weight.
    if (weight >= 100 && weight <= 1000) font.SetNumericWeight(weight);
    font.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    standard_fonts().editor = font;
}

// The colours of the preferences when they hold their own, else the defaults.
void EditPage::take_colours() {
    const Config* preferences = global_data().preferences;
    for (int slot = kNormal; slot <= kSelect; ++slot) {
        // The five colours come from one source: the switch covers the whole set, and without a
        // preferences object the defaults apply.
        if (preferences && preferences->custom_colours) {
            const uint8_t* rgb = preferences->editor_colours[slot];
            colours_[slot] = wxColour(rgb[0], rgb[1], rgb[2]);
        } else {
            colours_[slot] = default_colour(slot);
        }
    }
}

// Safe to repeat on an editor that holds text, since it changes only settings and styles. The
// order of the style calls matters.
void EditPage::initialize() {
    TRACE("EditPage::initialize");
    StyleClearAll();
    // With the container lexer the control does no colouring of its own and sends the style-needed
    // event that OnStyleNeeded answers.
    SetLexer(wxSTC_LEX_CONTAINER);
    take_colours();
    SetViewEOL(false);
    SetIndentationGuides(wxSTC_IV_NONE);
    SetEdgeMode(wxSTC_EDGE_NONE);
    SetViewWhiteSpace(wxSTC_WS_INVISIBLE);
    SetOvertype(false);
    SetReadOnly(unreadable_);
    SetWrapMode(wxSTC_WRAP_NONE);
    const wxFont& font = standard_fonts().editor;
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
    StyleSetBackground(wxSTC_STYLE_DEFAULT, *wxWHITE);
    // Copies the default style, with the font and colours just set, into the other styles. It has
    // to follow those calls and come before the individual colours below, which it would wipe out.
    StyleClearAll();
    StyleSetForeground(wxSTC_STYLE_LINENUMBER, wxColour("DARK GREY"));
    StyleSetBackground(wxSTC_STYLE_LINENUMBER, *wxWHITE);
    StyleSetForeground(wxSTC_STYLE_INDENTGUIDE, wxColour("DARK GREY"));
    StyleSetForeground(script_style::kPlain, colours_[kNormal]);
    StyleSetForeground(script_style::kKeyword, colours_[kKeyword]);
    StyleSetForeground(script_style::kString, colours_[kString]);
    for (int k = 0; k < kCommentStyles; ++k) StyleSetForeground(script_style::kComment + k, colours_[kComment]);
    for (int style = 0; style <= 9; ++style) StyleSetFont(style, font);
    SetSelBackground(true, colours_[kSelect]);
    SetTabWidth(4);
    SetUseTabs(false);
    SetTabIndents(true);
    SetBackSpaceUnIndents(true);
    SetIndent(4);
    SetVisiblePolicy(wxSTC_VISIBLE_SLOP | wxSTC_VISIBLE_STRICT, 1);
    SetXCaretPolicy(wxSTC_CARET_SLOP | wxSTC_CARET_STRICT | wxSTC_CARET_EVEN, 1);
    SetYCaretPolicy(wxSTC_CARET_SLOP | wxSTC_CARET_STRICT | wxSTC_CARET_EVEN, 1);
    // Takes Tab out of the control's own key map, as OnKeyDown inserts the tab itself.
    CmdKeyClear(WXK_TAB, 0);
    SetLayoutCache(wxSTC_CACHE_PAGE);
}

// May be called again on the same editor, so it resets the flags left by an earlier load. The path
// is kept even when the read fails.
bool EditPage::loadfile(const BString& path) {
    file_name = path;
    std::string bytes;
    bool read = read_script_bytes(path.c_str(), bytes);
    // Fewer than three bytes simply compare unequal, so a short or empty file needs no length
    // test.
    byte_order_mark_ = bytes.compare(0, 3, kByteOrderMark) == 0;
    if (byte_order_mark_) bytes.erase(0, 3);
    // Tested after the mark is cut off, and used both for decoding here and for encoding in
    // writefile. FromUTF8 gives an empty string for invalid bytes, so those files go through
    // Latin-1, where each byte becomes one character: 0xE9 turns into U+00E9.
    latin1_ = !is_utf8(bytes);
    unreadable_ = false;
    // The control ignores SetText while read-only, a state that an earlier failed load would have
    // left behind.
    SetReadOnly(false);
    SetText(latin1_ ? wxString(bytes.data(), wxConvISO8859_1, bytes.size())
                    : wxString::FromUTF8(bytes.data(), bytes.size()));
    // Otherwise Undo could take the loaded text away again. With the save point set as well,
    // oktoclose asks nothing until the user edits.
    EmptyUndoBuffer();
    SetSavePoint();
    // unreadable_ is still false here, so this leaves the control writable. The failure branch
    // below sets the flag, and later initialize calls then keep the editor read-only.
    initialize();
    if (!read) {
        // An editor over a file it could not read must not save its emptiness over it.
        unreadable_ = true;
        SetReadOnly(true);
        Dialog::errordlg(this, "Error",
                         format_text("Calydor was unable to read the file %s.", path.c_str()).c_str(), false);
    }
    return read;
}

bool EditPage::savefile(const BString& path) {
    // A failed write returns before the save point moves, so the text still counts as modified.
    // Read-only is not tested here but in save().
    if (!writefile(path)) return false;
    SetSavePoint();
    return true;
}

bool EditPage::writefile(const BString& path) {
    wxString text = GetText();
    std::string bytes = byte_order_mark_ ? kByteOrderMark : "";
    wxCharBuffer encoded;
    // mb_str returns an empty buffer when a character does not fit, so length 0 with a non-empty
    // text means failure, while an empty text is a proper result. If a file held byte 0xE9 and the
    // user types a euro sign, the whole text goes out as UTF-8 and that byte becomes 0xC3 0xA9.
    if (latin1_) encoded = text.mb_str(wxConvISO8859_1);
    // Text that Latin-1 cannot hold (typed or pasted) is saved as UTF-8.
    if (!latin1_ || (encoded.length() == 0 && !text.empty())) {
        encoded = text.utf8_str();
        // This holds until the next loadfile, even if the character that forced it is deleted
        // again.
        latin1_ = false;
    }
    bytes.append(encoded.data(), encoded.length());
    return write_script_bytes(path.c_str(), bytes);
}

void EditPage::backup(const BString& path) {
    TRACE("EditPage::backup");
    Config* preferences = global_data().preferences;
    if (!preferences || !preferences->autobackup) return;
    BString copy(path);
    // The suffix follows the extension: job.txt gives job.txt.bak.
    copy.append_text(".bak", 0);
    // The backup is a copy: the editor's own file keeps its save point.
    bool unsaved = GetModify();
    savefile(copy);
    if (unsaved) MarkDirty();
}

int EditPage::oktoclose() {
    if (!GetModify()) return 1;
    std::string message = format_text("%s has been modified.\nDo you want to save the changes?", file_name.c_str());
    int answer = Dialog::yesnodlg(this, global_data().product_name.c_str(), message.c_str(), "Yes", "No", "Cancel", false);
    // Answer 3 keeps the editor open, 1 lets it close only if the save worked, and any other
    // answer, such as No, closes it and drops the changes.
    if (answer == 3) return 0;
    if (answer == 1) return save() ? 1 : 0;
    return 1;
}

void EditPage::OnStyleNeeded(wxStyledTextEvent&) {
    ControlText text(*this);
    ControlStyles styles(*this);
    // The position in the event is not used: styling begins at byte 0, so the run lengths from the
    // tokenizer add up from the start of the text. The cost grows with the size of the script.
    StartStyling(0);
    style_script(tokens_, text, descriptor_keywords(), styles);
}

void EditPage::OnCharAdded(wxStyledTextEvent& event) {
    // In a CRLF pair only the '\n' acts, so the '\r' does not indent too early.
    if (event.GetKey() != '\n') return;
    int line = GetCurrentLine();
    if (line == 0) return;
    // Counted in columns with tabs 4 wide. A previous line that begins with one tab gives 4, and
    // the new line gets four spaces because SetUseTabs is off.
    int indent = GetLineIndentation(line - 1);
    if (indent == 0) return;
    SetLineIndentation(line, indent);
    // Puts the caret behind the new indentation, so that typing goes on there.
    GotoPos(GetLineIndentPosition(line));
}

namespace {

// The main window's commands whose keys the control keeps for line commands of its own
// (duplicate and cut a line); 0 for any other key.
int shadowed_menu_command(const wxKeyEvent& event) {
    // Ctrl with Alt is left alone, since AltGr arrives as that pair on Windows and types
    // characters.
    if (!event.ControlDown() || event.AltDown()) return 0;
    switch (event.GetKeyCode()) {
        case 'D': return event.ShiftDown() ? 0 : command::kDomainReview;
        case 'L': return event.ShiftDown() ? command::kLastFrame : command::kShowPlots;
        default: return 0;
    }
}

// The command goes to the main window as its menu item would send it, when enabled.
bool send_menu_command(int id) {
    MainWindow* window = global_data().main_window;
    wxMenuBar* bar = window ? window->GetMenuBar() : nullptr;
    if (!bar || !bar->IsEnabled(id)) return false;
    wxCommandEvent chosen(wxEVT_MENU, id);
    chosen.SetEventObject(window);
    // The handler runs before this returns, so the command is finished when the key handler goes
    // on.
    window->GetEventHandler()->ProcessEvent(chosen);
    return true;
}

}  // namespace

void EditPage::OnKeyDown(wxKeyEvent& event) {
    SetSelBackground(true, colours_[kSelect]);
    // The key is used up even when send_menu_command returns false. Passing it on would make the
    // control duplicate or cut a line because a menu item happened to be disabled.
    if (int id = shadowed_menu_command(event)) {
        send_menu_command(id);
        return;
    }
    if (event.GetKeyCode() != WXK_TAB) {
        event.Skip();
        return;
    }
    // A selection is replaced by one tab, not indented. With bytes 10 to 15 selected, they are
    // deleted, the tab goes in at 10 and the caret moves to 11; InsertText alone would leave the
    // caret before the tab.
    int start = GetSelectionStart();
    if (GetSelectionEnd() > start) DeleteBack();
    InsertText(start, "\t");
    GotoPos(start + 1);
}

void EditPage::OnLeftDown(wxMouseEvent& event) {
    SetSelBackground(true, colours_[kSelect]);
    event.Skip();
}

void EditPage::OnSize(wxSizeEvent& event) {
    int width = GetClientSize().GetWidth();
    // The scroll width must be positive, and a window without room can report a client width of 0.
    if (width >= 1) SetScrollWidth(width);
    event.Skip();
}

void EditPage::OnContextMenu(wxContextMenuEvent&) {
    wxMenu* menu = MainWindow::buildeditmenu();
    // PopupMenu returns once the menu is closed and does not take ownership, hence the delete.
    PopupMenu(menu);
    delete menu;
}

void EditPage::OnEditCommand(wxCommandEvent& event) { edit_command(event.GetId()); }

void EditPage::edit_command(int id) {
    bool selection = GetSelectionEnd() > GetSelectionStart();
    switch (id) {
        // Without a selection, Clear deletes the character after the caret, so unlike Cut it is
        // not tied to a selection. Paste, Redo and Undo need no read-only test, because their Can
        // calls answer false for a read-only text.
        case wxID_CLEAR: if (!GetReadOnly()) Clear(); break;
        case command::kCut: if (!GetReadOnly() && selection) Cut(); break;
        case command::kCopy: if (selection) Copy(); break;
        case command::kPaste: if (CanPaste()) Paste(); break;
        case command::kSelectAll: SetSelection(0, GetTextLength()); break;
        case command::kRedo: if (CanRedo()) Redo(); break;
        case command::kUndo: if (CanUndo()) Undo(); break;
        default: break;
    }
}

void EditPage::OnFind(wxCommandEvent&) { findreplace_evt(); }

bool EditPage::find(const wxString& text, int flags) { return find_before(text, flags, -1); }

bool EditPage::find_before(const wxString& text, int flags, int limit) {
    int from = GetSelectionEnd();
    // Positions in the control count UTF-8 bytes, so the length must too: a text of one U+00E9 has
    // length 2.
    int length = static_cast<int>(text.utf8_str().length());
    bool down = flags & kFindDown;
    // Searching up from a selected match at 20 to 23 with a 3-byte text starts at 20, which keeps
    // that match from being found again.
    int start = down ? from : from - length;
    // Searching up, the control finds only matches that end at the start or before it.
    if (!down && limit >= 0) start = std::min(start, limit);
    // Searching up near the beginning can make the start negative: caret at 2 and a 5-byte text
    // give -3, so there is no room for a match. The search does not wrap around.
    if (start < 0 || text.empty()) return false;
    // A range whose end lies before its start makes the control search backwards.
    int at = FindText(start, down ? GetTextLength() : 0, text, stc_flags(flags));
    if (at < 0) return false;
    GotoPos(at + length);
    SetSelection(at, at + length);
    EnsureCaretVisible();
    return true;
}

void EditPage::findnext(const wxString& text, int flags) {
    // Besides the message, this sets found_, which replace needs; a direct call to find leaves
    // found_ as it was.
    found_ = !text.empty() && find(text, flags);
    if (!found_) show_message("No More Matches.");
}

void EditPage::replace(const wxString& replacement) {
    if (found_) {
        int start = GetSelectionStart();
        ReplaceSelection(replacement);
        GotoPos(start + static_cast<int>(replacement.utf8_str().length()));
    }
    // Replace works once for each find: a second call without a new search does nothing.
    found_ = false;
}

void EditPage::findreplace(const wxString& text, const wxString& replacement, int flags) {
    findnext(text, flags);
    // When findnext found nothing, found_ is false and this call changes nothing.
    replace(replacement);
}

int EditPage::replace_all(const wxString& text, const wxString& replacement, int flags) {
    TRACE("EditPage::OnReplaceAll");
    // A match already selected by Find Next is replaced first instead of being skipped by a new
    // search.
    if (!found_) found_ = !text.empty() && find(text, flags);
    int count = 0;
    while (found_) {
        int start = GetSelectionStart();
        ReplaceSelection(replacement);
        // Searching up, the next match must end before the text just put in, or a
        // replacement that holds the text would be found again for ever.
        int limit = (flags & kFindDown) ? -1 : start;
        // Searching down, the caret stands behind the inserted text, so replacing "a" with "aa"
        // still ends. Searching up with a 3-byte text, a match at 20 and a 5-byte replacement, the
        // caret is at 25 and the start would be 22; the limit lowers it to 20.
        found_ = !text.empty() && find_before(text, flags, limit);
        ++count;
    }
    return count;
}

void EditPage::OnReplaceAll(const wxString& text, const wxString& replacement, int flags) {
    int count = replace_all(text, replacement, flags);
    show_message(wxString::Format("%d Matches replaced.", count));
}

void EditPage::findreplace_evt() {
    TRACE("EditPage::findreplace_evt");
    if (find_dialog_) {
        // Destroy saves the dialog's texts and options in find_data_, from which the next dialog
        // is filled.
        find_dialog_->Destroy();
        find_dialog_ = nullptr;
        return;
    }
    try {
        // Made once per editor and kept across dialogs; the first one opens searching down.
        if (!find_data_) find_data_ = std::make_unique<wxFindReplaceData>(kFindDown);
        BString directory, name, extension;
        split_path(file_name, directory, name, extension, '/');
        wxString title = wxString::Format("Find and Replace <%s>", wxString::FromUTF8(name.c_str()));
        // The toolkit deletes the dialog after Destroy, so this is a plain pointer that must be
        // cleared whenever the dialog goes.
        find_dialog_ = new FindReplaceDialog(this, find_data_.get(), title);
        find_dialog_->Show();
        // A match from before the dialog opened must not be taken by its Replace button; a new
        // find has to come first.
        found_ = false;
    } catch (const RTException&) {
        log_message("Find_evt failure.  FindDLG=%p FindData=%p filename=%s\n", static_cast<void*>(find_dialog_),
                    static_cast<void*>(find_data_.get()), file_name.c_str());
        find_dialog_ = nullptr;
        found_ = false;
    }
}
