// PageStack: the job notebook that fills the main window, one tab per job, and the
// main thread's side of the program: its idle handler serves the task queue, it makes
// the jobs, switches their editor and plot page, closes them with their questions and
// closes every job at exit (task 11). It is the only window that receives idle events.
#pragma once

#include <memory>
#include <wx/arrstr.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include "baselib/runtime/bstring.h"

class PageItem;
class PageStackDrop;
class PDEThread;

// The tab images, by job kind and state.
namespace tab_image {
constexpr int kScriptIdle = 0;
constexpr int kScriptRunning = 1;
constexpr int kEditorOnly = 2;
constexpr int kView = 3;
}  // namespace tab_image

class PageStack : public wxNotebook {
public:
    explicit PageStack(wxWindow* parent);
    ~PageStack() override;

    void OnIdle(wxIdleEvent& event);
    // A new job of the type (1 script, 2 view, 3 editor only) with its tab selected;
    // null when its thread could not be made or the type is unknown.
    PageItem* create_view_job(const BString& path);
    PageItem* GUIcreatejob(const BString& path, int type, bool run_at_once, bool batch_child);
    // Shows the editor (bit 1) or the plot page (bit 2) and notes the run state (bit 4
    // running, bit 8 idle); a missing choice keeps the job's current one.
    void GUIeditmode(PageItem* job, unsigned bits);
    void GUIsetbuttonstate(PageItem* job, unsigned mask);
    // The tab image of a script job: running or idle.
    void GUIactivetab(PageItem* job, bool running);
    // Task 19: the closing job's page is hidden and the selection passes on.
    void GUIhidetab(PageItem* job);
    // Task 8's second half: the tab goes and the job record is destroyed.
    void GUIclosejob(PageItem* job);
    // A close request (task 5, Ctrl+W, the tab menu); force skips the questions.
    void closefile(PageItem* job, bool force);
    // Closes every job; true when all closed, false when some asked for attention (or
    // on a nested call). The event loop runs while the closing jobs finish.
    bool GUIexitall();
    // File > Save Script: the job's editor to its file; a failure is reported.
    void savefile(PageItem* job);

    // The file commands (file_commands.cpp). Each runs on the main thread and opens
    // its jobs through GUIcreatejob; none writes a file that another job holds.
    // File > New Script: a new script from the template, opened as a script job.
    void newfile();
    // File > Open File (mode 0) and File > View (mode 1): the chooser's filter is the
    // mode's, what happens to the chosen file depends on its extension alone.
    void openfile(int mode);
    void viewfile();
    // File > Import > DXF 2d (mode 2) and OBJ 3d (mode 3).
    void importdxf();
    void importobj();
    // File > Save As: the editor's text to a new file, which opens as a new job; the
    // old script job is asked to close.
    void saveasfile(PageItem* job);
    // File > Save Copy As: the editor's text to a new file; nothing else changes.
    void savecopyas(PageItem* job);
    // File > Print Preview and Print Script of the job in front's editor, on the shared
    // print settings (print_script.cpp). The preview frame sits at preview_rect.
    void printpreview();
    void printscript();
    // The notebook's place on the screen moved by 16 pixels, kept on the display.
    wxRect preview_rect() const;
    // The drop handler (also Open Recent and a drawing named at start-up): every file
    // of the list that exists is opened, or its tab brought to the front; false when
    // any could not be handled.
    bool OnDropFiles(int x, int y, const wxArrayString& files);
    // The drop target for the main window, which owns it once installed; null after.
    PageStackDrop* release_drop_target();
    // Saves the editor that holds the path with unsaved changes, if any.
    void check_save(const BString& path);
    void refresh_editors();

    // Run Script (review false) or Domain Review of a script job: unsaved edits are
    // saved first, and a failed save starts nothing; the plot page is shown and the
    // idle job thread woken for the run.
    void runjob(PageItem* job, bool review);
    // The Stop menu's items 1026 to 1032 and Pause (1033) on the selected job.
    void stopbutton(int id);
    void pausebutton();
    // Task 30: a BATCH list's script as a child job of the parent, run at once.
    void GUIbatchrun(const BString& path, PDEThread& parent);
    // The job thread's half of task 30: waits until the child has started.
    static void batch_run(const BString& path, PDEThread& parent);
    // -X: every job closes and the program ends (task 11; on the main thread at once).
    static void autoquit();

    // While a pane menu is open the side panel's periodic refresh waits.
    void suspend_status(bool on) { status_suspended_ = on; }

    PageItem* find_item(const BString& path) const;
    int tabindex(PageItem* job) const;
    // The job of the selected tab; null when no tab is selected.
    PageItem* active_job() const;

private:
    void status_update(int thread_index);
    void picktab(wxBookCtrlEvent& event);
    void contextmenu(wxContextMenuEvent& event);
    void closetab(wxCommandEvent& event);
    void reorder_itemlist();
    void show_children(PageItem* job, bool show);
    PageItem* job_at(int tab) const;
    void open_chosen_file(int mode);
    // Opens the file by its extension, as chosen in a menu or dropped (whose messages
    // name the file); false when it could not be opened.
    bool open_by_kind(const BString& path, bool dropped);
    // A DXF drawing converted into the script beside it, or an OBJ model's starter
    // script written beside it, which then opens as a script job.
    bool import_drawing(const BString& path, bool dropped);
    bool import_model(const BString& path, bool dropped);
    // Before an import writes the script: false when a script job holds it (a box names
    // the tab) or the user keeps the file there; an editor-only tab on it is closed.
    bool clear_import_target(const BString& script, bool dropped);
    // Selects the job's tab and gives its commands to the main window.
    void bring_to_front(PageItem* job);
    // True, after a box naming the tab, when a job other than the given one holds the
    // path.
    bool refuse_held(const BString& path, PageItem* except);
    bool choose_save_path(PageItem* job, BString& path);
    wxString start_folder() const;

    int16_t thread_index_ = 0;
    wxTimer status_timer_;
    bool status_suspended_ = false;
    PageItem* menu_target_ = nullptr;
    std::unique_ptr<PageStackDrop> drop_target_;

    wxDECLARE_EVENT_TABLE();
};
