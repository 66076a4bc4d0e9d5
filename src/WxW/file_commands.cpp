// The job notebook's file commands: New Script, Open File and View, Save As, Save Copy
// As and the file drop. Every command runs on the main thread and opens its jobs
// through PageStack::GUIcreatejob. A file that a job holds belongs to that job's
// editor: a command that would write it from elsewhere refuses, since the two editors
// would then save over each other's work.
#include "WxW/file_commands.h"

#include <filesystem>
#include <string>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "WxW/about.h"
#include "WxW/edit_page.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/rules/file_kinds.h"
#include "WxW/rules/script_file.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

MainWindow* main_window() { return global_data().main_window; }

struct PathParts {
    BString directory;   // with its trailing separator
    BString name;
    BString extension;   // with its point
};

PathParts parts_of(const BString& path) {
    PathParts parts;
    split_path(path, parts.directory, parts.name, parts.extension, '/');
    return parts;
}

// DIR, the folder the next chooser starts in.
void store_last_folder(const BString& path) {
    if (Config* preferences = global_data().preferences) preferences->last_folder = parts_of(path).directory;
}

BString chosen_path(const wxFileDialog& chooser) { return BString(chooser.GetPath().utf8_str().data()); }

wxString text_of(const BString& text) { return wxString::FromUTF8(text.c_str()); }

}  // namespace

bool PageStackDrop::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) {
    PageStack* notebook = global_data().job_notebook;
    return notebook && notebook->OnDropFiles(x, y, files);
}

PageStackDrop* PageStack::release_drop_target() { return drop_target_.release(); }

// The selected job's folder, else DIR.
wxString PageStack::start_folder() const {
    if (PageItem* job = active_job()) return text_of(job->directory);
    Config* preferences = global_data().preferences;
    return preferences ? text_of(preferences->last_folder) : wxString();
}

void PageStack::bring_to_front(PageItem* job) {
    int tab = tabindex(job);
    if (tab < 0) return;
    ChangeSelection(static_cast<size_t>(tab));
    // The selection changed without its event: the job's commands follow by hand.
    if (main_window()) main_window()->setbuttonstate(job->button_state);
}

bool PageStack::refuse_held(const BString& path, PageItem* except) {
    PageItem* holder = find_item(normal_job_path(path));
    if (!holder || holder == except) return false;
    int tab = tabindex(holder);
    wxString label = tab >= 0 ? GetPageText(static_cast<size_t>(tab)) : text_of(holder->name);
    std::string message = format_text("%s is open in tab %s.", holder->path.c_str(), label.utf8_str().data());
    Dialog::warndlg(main_window(), nullptr, message.c_str(), false);
    return true;
}

void PageStack::newfile() {
    hide_about_window();
    wxFileDialog chooser(this, "Create New File", start_folder(), "", "Scripts(*.pde)|*.pde",
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() != wxID_OK) return;
    BString path = chosen_path(chooser);
    if (path.empty() || refuse_held(path, nullptr)) return;
    store_last_folder(path);
    // Written as the editor saves, through a new file renamed into place: a write that
    // fails half way leaves no partial script to open.
    if (!write_script_bytes(path.c_str(), new_script_text())) {
        wxMessageBox("Error", "File Creation Failed.", wxOK | wxCENTRE, main_window());
        return;
    }
    GUIcreatejob(path, job_type::kScript, false, false);
}

void PageStack::open_chosen_file(int mode) {
    hide_about_window();
    wxFileDialog chooser(this, "Choose a file", start_folder(), "", file_filter(mode),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() != wxID_OK) return;
    BString path = chosen_path(chooser);
    if (path.empty()) return;
    if (PageItem* held = find_item(normal_job_path(path))) {
        bring_to_front(held);
        return;
    }
    store_last_folder(path);
    open_by_kind(path, false);
}

bool PageStack::open_by_kind(const BString& path, bool dropped) {
    switch (file_kind(parts_of(path).extension.c_str())) {
        case FileKind::script: return GUIcreatejob(path, job_type::kScript, false, false) != nullptr;
        case FileKind::plot: return GUIcreatejob(path, job_type::kView, false, false) != nullptr;
        case FileKind::dxf: return import_drawing(path, dropped);
        case FileKind::obj: return import_model(path, dropped);
        case FileKind::other: return GUIcreatejob(path, job_type::kEditorOnly, false, false) != nullptr;
    }
    return false;
}

// The Save As chooser, in the folder of the job's file with its name offered; scripts
// first for a script job, all files first for any other.
bool PageStack::choose_save_path(PageItem* job, BString& path) {
    PathParts parts = parts_of(job->editor->file_name);
    int filter = job->type == job_type::kScript ? open_mode::kScript : open_mode::kAnyFile;
    wxFileDialog chooser(this, "Save to what File?", text_of(parts.directory), text_of(parts.name),
                         file_filter(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                         "filedlg");
    if (chooser.ShowModal() != wxID_OK) return false;
    path = chosen_path(chooser);
    return !path.empty();
}

void PageStack::saveasfile(PageItem* job) {
    log_message("entering saveasfile\n");
    hide_about_window();
    if (!job || !job->editor) return;
    BString path;
    if (!choose_save_path(job, path)) return;
    // The job's own file under its own name is a plain save: a second job on it would
    // be two editors of one file.
    if (find_item(normal_job_path(path)) == job) {
        savefile(job);
        return;
    }
    if (refuse_held(path, job)) return;
    // The old job's own file still lacks the changes: its editor stays changed, so that
    // closing it asks.
    if (!job->editor->writefile(path)) {
        wxMessageBox("Calydor was unable to write the script file.", "Error", wxOK | wxCENTRE, main_window());
        return;
    }
    store_last_folder(path);
    if (!GUIcreatejob(path, job->type, false, false)) return;
    if (job->plot_page) {
        if (job->plot_page->oktoclose()) closefile(job, true);
    } else {
        job->editor->SetSavePoint();
    }
}

void PageStack::savecopyas(PageItem* job) {
    log_message("entering savecopyas\n");
    hide_about_window();
    if (!job || !job->editor) return;
    BString path;
    if (!choose_save_path(job, path) || refuse_held(path, job)) return;
    // A copy leaves the job as it was: its own file, its changes still unsaved, DIR.
    if (!job->editor->writefile(path))
        wxMessageBox("Calydor was unable to write the file.", "Error", wxOK | wxCENTRE, main_window());
}

bool PageStack::OnDropFiles(int, int, const wxArrayString& files) {
    if (main_window()) main_window()->Raise();
    bool handled = true;
    for (const wxString& file : files) {
        BString path(file.utf8_str().data());
        std::error_code failure;
        if (!std::filesystem::is_regular_file(path.c_str(), failure)) continue;
        if (PageItem* held = find_item(normal_job_path(path))) {
            bring_to_front(held);
            continue;
        }
        if (!open_by_kind(path, true)) handled = false;
    }
    return handled;
}
