// EditPage: the descriptor editor of a script job or an editor-only job, a styled text
// control that colours the script itself (rules/script_styles), loads and saves its
// file, keeps a backup copy, asks before changes are lost and takes the Edit menu's
// commands. Files keep the bytes the user did not edit: a file that is valid UTF-8 is
// read and written as UTF-8, any other byte for byte as Latin-1. A save writes a new
// file beside the script and renames it over the script, so a failed save leaves the
// old file whole. Everything here runs on the main thread.
#pragma once

#include <memory>
#include <wx/dialog.h>
#include <wx/fdrepdlg.h>
#include <wx/stc/stc.h>

#include "WxW/rules/script_styles.h"
#include "baselib/runtime/bstring.h"

class EditPage : public wxStyledTextCtrl {
public:
    EditPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~EditPage() override;

    // Styles, colours, font and behaviour.
    void initialize();
    // Remembers the path and reads the file; false when it could not be read, in
    // which case the user is told and the editor is read-only.
    bool loadfile(const BString& path);
    // Writes the whole text to the path; on success the text counts as saved.
    bool savefile(const BString& path);
    // Writes the whole text to the path and leaves the save point where it was: a copy
    // of the text is not a save of the editor's own file.
    bool writefile(const BString& path);
    // A read-only editor (its file could not be read) never saves over its file.
    bool save() { return !GetReadOnly() && savefile(file_name); }
    // With AUTOBACKUP: the text to the path followed by ".bak".
    void backup(const BString& path);
    bool modified() { return GetModify(); }
    // The save-changes question: 1 may close, 0 must not.
    int oktoclose();
    // A command of the Edit menu (the window's or the editor's context menu).
    void edit_command(int id);

    // Find and replace. The flags: 1 search down, 2 whole words, 4 match case.
    // find selects the next match after the selection (before it searching up).
    bool find(const wxString& text, int flags);
    // find, and "No More Matches." when there is none.
    void findnext(const wxString& text, int flags);
    // Replaces the match that the last find selected.
    void replace(const wxString& replacement);
    void findreplace(const wxString& text, const wxString& replacement, int flags);
    // Replaces every match from the caret on (back to the start searching up); the count.
    int replace_all(const wxString& text, const wxString& replacement, int flags);
    void OnReplaceAll(const wxString& text, const wxString& replacement, int flags);
    // Opens the find dialog, or closes it when it is open.
    void findreplace_evt();
    wxDialog* find_dialog() const { return find_dialog_; }
    void forget_find_dialog() { find_dialog_ = nullptr; }

    // The editor font, one for every editor: the point size, the weight (the nearest
    // multiple of 100, 100 to 1000), 1 when italic, and the face.
    static void get_editfont(BString& face, int& size, int& weight, int& italic);
    static void set_editfont(const BString& face, int size, int weight, int italic);
    // The editor font and its setting from the toolkit's native font description.
    static const wxFont& editfont();
    static void set_editfont(const wxString& description);
    // The colours an editor takes when the preferences hold none: Normal, Keyword,
    // String, Comment, Select.
    static wxColour default_colour(int slot);

    BString file_name;
    bool script_job = false;

private:
    // Searching up, no match may end after the limit (-1: none).
    bool find_before(const wxString& text, int flags, int limit);
    void take_colours();
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnCharAdded(wxStyledTextEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);

    wxColour colours_[5];
    EditToken tokens_;
    bool latin1_ = false;    // the file was not valid UTF-8: saved back byte for byte
    bool unreadable_ = false;   // its file could not be read: read-only, whoever restyles it
    bool byte_order_mark_ = false;
    bool found_ = false;
    wxDialog* find_dialog_ = nullptr;
    std::unique_ptr<wxFindReplaceData> find_data_;

    wxDECLARE_EVENT_TABLE();
};
