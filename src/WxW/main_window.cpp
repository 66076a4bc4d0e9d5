/*
 * Builds the frame with its menus and toolbar, and turns their commands into calls on the
 * notebook, the job in front or that job's view thread. The event table routes commands by id, so
 * a menu entry and a tool with the same id share a handler. setbuttonstate() switches entries and
 * tools by a mask once the constructor has built both. Opening a stop menu tries to take the job's
 * close lock, and closing that menu releases it. Closing the window does not destroy it but queues
 * an exit task. The notebook, settings and About window are reached through global_data(), and
 * handlers test for those that may be missing.
 */
#include "WxW/main_window.h"

#include <filesystem>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "WxW/about.h"
#include "WxW/edit_page.h"
#include "WxW/export_dialog.h"
#include "WxW/art/domain_review.xpm"
#include "WxW/art/frame_icon.xpm"
#include "WxW/art/help.xpm"
#include "WxW/art/new_script.xpm"
#include "WxW/art/open_script.xpm"
#include "WxW/art/print_script.xpm"
#include "WxW/art/run_script.xpm"
#include "WxW/art/save_script.xpm"
#include "WxW/art/show_editor.xpm"
#include "WxW/art/show_plots.xpm"
#include "WxW/art/stop.xpm"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/preferences_dialog.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/entry_texts.h"
#include "WxW/rules/export_rules.h"
#include "WxW/rules/file_kinds.h"
#include "WxW/rules/recent_files.h"
#include "WxW/rules/stop_menu.h"
#include "WxW/view_page.h"
#include "WxW/view_thread.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

using namespace command;

// The movie's delay in milliseconds, half a second at the start. It is atomic so that another
// thread can read it while framedelay() changes it.
std::atomic<int> MainWindow::frame_delay{500};

namespace {

struct MenuEntry {
    int id;
    const char* label;   // null: a separator
};

// Appends in the order given. A null label makes a separator, whose id is ignored.
void append_entries(wxMenu* menu, std::initializer_list<MenuEntry> entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.label)
            menu->Append(entry.id, entry.label, "");
        else
            menu->AppendSeparator();
    }
}

// Can be null, so callers test it before they read a setting.
Config* preferences() { return global_data().preferences; }

}  // namespace

// The ranges include both ends, so the ids must keep their order: an id put between kNextFrame and
// kMovie would land in viewcommand(). Recent files use ids from kRecentBase + 1 up to kRecentBase
// + kRecentFiles.
wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_MENU_OPEN(MainWindow::menuopen)
    EVT_MENU_CLOSE(MainWindow::menuclose)
    EVT_CLOSE(MainWindow::exitbutton)
    EVT_SIZE(MainWindow::resizewindow)
    EVT_MOVE(MainWindow::movewindow)
    EVT_MENU(kExit, MainWindow::exitcommand)
    EVT_MENU(kHelp, MainWindow::help)
    EVT_MENU(kAbout, MainWindow::about)
    EVT_MENU(kPreferences, MainWindow::preferencescommand)
    EVT_MENU(kFont, MainWindow::preferencescommand)
    EVT_MENU(kStopTool, MainWindow::stoptool)
    EVT_MENU(kClose, MainWindow::closecommand)
    EVT_MENU(kSaveScript, MainWindow::savecommand)
    EVT_MENU(kNewScript, MainWindow::filecommand)
    EVT_MENU(kOpenFile, MainWindow::filecommand)
    EVT_MENU(kViewFile, MainWindow::filecommand)
    EVT_MENU(kSaveAs, MainWindow::filecommand)
    EVT_MENU(kSaveCopyAs, MainWindow::filecommand)
    EVT_MENU(kImportDxf, MainWindow::filecommand)
    EVT_MENU(kImportObj, MainWindow::filecommand)
    EVT_MENU_RANGE(kRecentBase, kRecentBase + Config::kRecentFiles, MainWindow::openrecent)
    EVT_MENU(kShowEditor, MainWindow::showpage)
    EVT_MENU(kShowPlots, MainWindow::showpage)
    EVT_MENU(kFind, MainWindow::editcommand)
    EVT_MENU(kRunScript, MainWindow::runscript)
    EVT_MENU(kDomainReview, MainWindow::domainreview)
    EVT_MENU(kStopBatch, MainWindow::stopbatch)
    EVT_MENU_RANGE(kStopNow, kFinishTimestep, MainWindow::stopcommand)
    EVT_MENU(kPause, MainWindow::pausecommand)
    EVT_MENU(kPrintScript, MainWindow::printcommand)
    EVT_MENU(kPrintPreview, MainWindow::printcommand)
    EVT_MENU(kPrintSetup, MainWindow::pagesetup)
    EVT_MENU_RANGE(kNextFrame, kMovie, MainWindow::viewcommand)
    EVT_MENU(kExportMovie, MainWindow::exportmovie)
    EVT_MENU_RANGE(kFrameDelay, kStopMovie, MainWindow::viewcommand)
    EVT_MENU(kUndo, MainWindow::editcommand)
    EVT_MENU(kRedo, MainWindow::editcommand)
    EVT_MENU(kCut, MainWindow::editcommand)
    EVT_MENU(kCopy, MainWindow::editcommand)
    EVT_MENU(kPaste, MainWindow::editcommand)
    EVT_MENU(kSelectAll, MainWindow::editcommand)
wxEND_EVENT_TABLE()

MainWindow::MainWindow(const wxString& title, const Place& area)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame") {
    SetName("MainWindow");
    TRACE("MainWindow");
    // Kept for the close lock, which showstopmenu() tries under this index.
    thread_index_ = static_cast<int16_t>(current_thread_index(-1));
    global_data().main_window = this;

    Config* settings = preferences();
    // Without settings the remember flag below is false and these four zeros are passed as the
    // stored place.
    static const int kNoStoredPlace[4] = {};
    Place place = main_window_place(settings && settings->remember_window,
                                    settings ? settings->window : kNoStoredPlace, area);
    log_message("Create MAINWIN %d x %d @(%d,%d) (debug=%s)\n", place.width, place.height, place.x, place.y,
                "Off");
    SetSize(place.x, place.y, place.width, place.height);
    SetIcon(wxIcon(frame_icon_xpm));
    build_menus();
    // A menu that belongs to the menu bar cannot also be shown as a popup, so the toolbar's Stop
    // gets a second menu with the same ids.
    stop_popup_ = createstopmenu();
    build_toolbar();
}

void MainWindow::build_menus() {
    menubar_ = new wxMenuBar();
    SetMenuBar(menubar_);

    file_menu_ = new wxMenu();
    append_entries(file_menu_, {{kNewScript, "&New Script\tCtrl+N"}, {kOpenFile, "&Open File\tCtrl+O"}});
    recent_menu_ = new wxMenu();
    // The submenu is kept in a member because addrecentfile() empties and refills it later.
    buildrecentmenu(recent_menu_);
    file_menu_->AppendSubMenu(recent_menu_, "Open &Recent", "");
    append_entries(file_menu_, {{kSaveScript, "&Save Script\tCtrl+S"}, {kSaveAs, "Save &As\tCtrl+Shift+S"},
                                {kSaveCopyAs, "Save Cop&y As\tCtrl+Shift+Y"}, {kClose, "&Close\tCtrl+W"},
                                {0, nullptr}});
    // The print entries are appended one by one so that each can be disabled at once; like the
    // print tool, they start out grey.
    for (MenuEntry print : {MenuEntry{kPrintScript, "&Print Script...\tCtrl+P"},
                            MenuEntry{kPrintPreview, "Print Pre&view\tCtrl+Shift+P"},
                            MenuEntry{kPrintSetup, "Print Set&up..."}}) {
        file_menu_->Append(print.id, print.label, "");
        file_menu_->Enable(print.id, false);
    }
    file_menu_->AppendSeparator();
    wxMenu* import = new wxMenu();
    append_entries(import, {{kImportDxf, "&DXF 2d"}, {kImportObj, "&OBJ 3d"}});
    file_menu_->AppendSubMenu(import, "&Import", "");
    append_entries(file_menu_, {{kViewFile, "&View\tCtrl+Shift+V"}, {0, nullptr}, {kExit, "E&xit"}});
    menubar_->Append(file_menu_, "&File");

    wxMenu* controls = new wxMenu();
    append_entries(controls, {{kDomainReview, "&Domain Review\tCtrl+D"}, {kRunScript, "&Run Script\tCtrl+R"},
                              {kShowEditor, "Show &Editor\tCtrl+E"}, {kShowPlots, "Show &Plots\tCtrl+L"},
                              {kStopBatch, "Stop &Batch\tCtrl+B"}});
    menubar_->Append(controls, "&Controls");

    view_menu_ = new wxMenu();
    // The frame and movie commands need a viewer, so they start disabled.
    for (MenuEntry frame : {MenuEntry{kNextFrame, "&Next Frame\tCtrl+Shift+N"}, MenuEntry{kBackFrame, "&Back\tCtrl+Shift+B"},
                            MenuEntry{kRestartFrames, "&Restart\tCtrl+Shift+R"},
                            MenuEntry{kLastFrame, "&Last Frame\tCtrl+Shift+L"},
                            MenuEntry{kSelectFrame, "Select &Frame\tCtrl+Shift+F"}, MenuEntry{0, nullptr},
                            MenuEntry{kMovie, "&Movie\tCtrl+Shift+M"}, MenuEntry{kExportMovie, "&Export Movie\tCtrl+Shift+E"},
                            MenuEntry{kFrameDelay, "Frame &Delay\tCtrl+Shift+D"},
                            MenuEntry{kStopMovie, "&Stop Movie\tCtrl+Shift+S"}}) {
        append_entries(view_menu_, {frame});
        // A separator has no item to disable, and its id 0 must not be looked up.
        if (frame.label) view_menu_->Enable(frame.id, false);
    }
    append_entries(view_menu_, {{0, nullptr}, {kViewFile, "&View File\tCtrl+Shift+V"}});
    menubar_->Append(view_menu_, "&View");

    stop_menu_ = createstopmenu();
    menubar_->Append(stop_menu_, "&Stop");
    // EnableTop() wants a position, not an id. Counted from 0, File, Controls and View come first,
    // so Stop is 3 and Edit is 4. A menu inserted before them later would make the stored
    // positions wrong.
    stop_position_ = menubar_->FindMenu("&Stop");
    menubar_->EnableTop(stop_position_, false);

    menubar_->Append(buildeditmenu(), "&Edit");
    edit_position_ = menubar_->FindMenu("&Edit");
    menubar_->EnableTop(edit_position_, false);

    wxMenu* help = new wxMenu();
    wxMenuItem* help_item = new wxMenuItem(help, kHelp, "&Help\tCtrl+H", "");
    // Some ports of the toolkit show the picture just when it is set before the item is appended,
    // which is why this item is made by hand.
    help_item->SetBitmap(wxBitmap(help_xpm));
    help->Append(help_item);
    append_entries(help, {{kPreferences, "&Preferences\tCtrl+Shift+P"}, {0, nullptr}, {kAbout, "&About Calydor"}});
    menubar_->Append(help, "&Help");
}

// Called once for the menu bar and once for the toolbar's popup. Both menus use the same ids, so
// the handlers and showstopmenu() need not tell them apart.
wxMenu* MainWindow::createstopmenu() {
    wxMenu* menu = new wxMenu();
    append_entries(menu, {{kStopNow, "Stop Now!"}, {kStopSolver, "Stop Solver"}, {kFinishModes, "Finish Modes"},
                          {kFinishIteration, "Finish Iteration"}, {kFinishGrid, "Finish Grid"},
                          {kFinishStage, "Finish Stage"}, {kFinishTimestep, "Finish Timestep"}, {kPause, "Pause"},
                          {kStopBatch, "Stop Batch"}});
    return menu;
}

wxMenu* MainWindow::buildeditmenu() {
    wxMenu* menu = new wxMenu();
    append_entries(menu, {{kSelectAll, "Select &All\tCtrl+A"}, {kUndo, "&Undo\tCtrl+Z"},
                          {kRedo, "&Redo\tCtrl+Shift+Z"}, {0, nullptr}, {kCut, "Cu&t\tCtrl+X"},
                          {kCopy, "&Copy\tCtrl+C"}, {kPaste, "&Paste\tCtrl+V"}, {0, nullptr},
                          {kFind, "&Find\tCtrl+F"}, {kFont, "F&ont"}});
    return menu;
}

// Appends to what the menu already holds, so a refill has to clear it first. Without settings or a
// list the menu stays empty.
void MainWindow::buildrecentmenu(wxMenu* menu) {
    Config* settings = preferences();
    if (!settings || !settings->recent_files) return;
    for (const RecentItem& item : recent_menu_items(*settings->recent_files))
        menu->Append(item.id, wxString::FromUTF8(item.label.c_str()), "");
}

void MainWindow::addrecentfile(const BString& path) {
    Config* settings = preferences();
    if (!settings || !settings->recent_files) return;
    add_recent_file(*settings->recent_files, path);
    // The count is taken before the loop, because it shrinks with each item destroyed.
    int held = static_cast<int>(recent_menu_->GetMenuItemCount());
    // Relies on the items having consecutive ids from kRecentBase + 1: with three held, + 1, + 2
    // and + 3 are destroyed. The menu is then refilled from the updated list.
    for (int id = kRecentBase + 1; id <= kRecentBase + held; ++id) recent_menu_->Destroy(id);
    buildrecentmenu(recent_menu_);
}

void MainWindow::build_toolbar() {
    toolbar_ = CreateToolBar(wxTB_FLAT | wxTB_VERTICAL, wxID_ANY, "toolbar");
    struct Tool {
        int id;
        const char* tip;
        const char* const* image;
        const char* const* grey;
        bool enabled;
    };
    // A row without a tip is a separator. The grey image is the one shown while the tool is
    // disabled, and the last field is the state at the start.
    const Tool tools[] = {
        {kNewScript, "New Script", new_script_xpm, new_script_grey_xpm, true},
        {kOpenFile, "Open Script", open_script_xpm, open_script_grey_xpm, true},
        {kSaveScript, "Save Script", save_script_xpm, save_script_grey_xpm, false},
        {kPrintScript, "Print Script", print_script_xpm, print_script_grey_xpm, false},
        {0, nullptr, nullptr, nullptr, false},
        {kDomainReview, "Domain Review", domain_review_xpm, domain_review_grey_xpm, false},
        {kRunScript, "Run Script", run_script_xpm, run_script_grey_xpm, false},
        {kStopTool, "Stop...", stop_xpm, stop_grey_xpm, false},
        {0, nullptr, nullptr, nullptr, false},
        {kShowEditor, "Show Editor", show_editor_xpm, show_editor_grey_xpm, false},
        {kShowPlots, "Show Plots", show_plots_xpm, show_plots_grey_xpm, false},
        {kHelp, "Help", help_xpm, help_xpm, true},
    };
    for (const Tool& tool : tools) {
        if (!tool.tip) {
            toolbar_->AddSeparator();
            continue;
        }
        toolbar_->AddTool(tool.id, "", wxBitmap(tool.image), wxBitmap(tool.grey), wxITEM_NORMAL, tool.tip, "");
        if (!tool.enabled) toolbar_->EnableTool(tool.id, false);
    }
    // Has to come after the last tool is added; tools added before it are not laid out until then.
    toolbar_->Realize();
}

void MainWindow::set_command_enabled(const MaskSwitch& command) {
    switch (command.target) {
        case MaskTarget::item: menubar_->Enable(command.id, command.enabled); break;
        case MaskTarget::tool: toolbar_->EnableTool(command.id, command.enabled); break;
        // For a whole menu the id is a marker and not a position: kStopMenuWhole means Stop, and
        // another value means Edit. The positions are those found in build_menus().
        case MaskTarget::menu:
            menubar_->EnableTop(command.id == kStopMenuWhole ? stop_position_ : edit_position_, command.enabled);
            break;
    }
}

// mask_ translates the bits into a list of single switches, each naming its target and new state.
// Menu bar and toolbar must both exist by now.
void MainWindow::setbuttonstate(unsigned mask) {
    for (const MaskSwitch& command : mask_.apply(mask)) set_command_enabled(command);
    menubar_->Refresh();
}

namespace {
PageStack* notebook() { return global_data().job_notebook; }
// Null both without a notebook and when the notebook has no job in front.
PageItem* active_job() { return notebook() ? notebook()->active_job() : nullptr; }
}  // namespace

// The viewer's commands ask the view thread of the job in front.
ViewThread* MainWindow::activeviewer() {
    PageItem* job = active_job();
    return job && job->view_page ? job->view_page->viewer() : nullptr;
}

void MainWindow::viewcommand(wxCommandEvent& event) {
    ViewThread* viewer = activeviewer();
    if (!viewer) return;
    // A viewer is found just through the active job's view page, so neither pointer can be null
    // here.
    ViewPage& page = *active_job()->view_page;
    switch (event.GetId()) {
        case kNextFrame: viewer->ask(view_request::kNext, "MainWindow::nextframe->goview"); break;
        case kBackFrame: viewer->ask(view_request::kBack, "MainWindow::backframe->goview"); break;
        case kRestartFrames:
            // Reset before the request goes out, so that the view thread finds the group already
            // set back.
            page.selected_group = 0;
            viewer->ask(view_request::kFirst, "MainWindow::firstframe->goview");
            break;
        case kLastFrame: viewer->ask(view_request::kLast, "MainWindow::lastframe->goview"); break;
        case kSelectFrame: page.selectframe(); break;
        case kMovie: viewer->ask(view_request::kMovie, "MainWindow::movie->goview"); break;
        // Stopping asks for no new frame: it overwrites the request word with idle directly
        // instead of going through ask().
        case kStopMovie: viewer->request_word = view_request::kIdle; break;
        case kFrameDelay: framedelay(); break;
        default: break;
    }
}

// The movie of the exploded pane, every frame written as a graphic file. A cancelled
// dialog or file chooser leaves the viewer as it was.
void MainWindow::exportmovie(wxCommandEvent&) {
    ViewThread* viewer = activeviewer();
    if (!viewer) return;
    // As in viewcommand(), having a viewer guarantees the job and its view page.
    PDEPanel& panel = *active_job()->view_page->plot_panel;
    const int exploded = panel.exploded();
    // Pane numbers start at 1; a smaller number means that no pane is exploded, and getplot() is
    // not asked.
    PlotPane* pane = exploded >= 1 ? panel.getplot(exploded) : nullptr;
    if (!pane) {
        Dialog::warndlg(this, nullptr, "Explode a single plot pane\nbefore exporting a movie.", false);
        return;
    }
    ExportDialog dialog(this, "Graphic Export", 4.0 / 3.0);
    // A result of 0 or less is a cancel. The export settings are read after this point, so they
    // hold what the user has just chosen.
    if (dialog.ShowModal() <= 0) return;
    const export_rules::ExportSettings& settings = export_rules::export_settings();
    BString directory, base;
    if (!pane->choosefile(directory, base, settings.extension.c_str())) return;
    // This refers to the view thread's own record, so the fields below are filled in place.
    MovieExport& movie = viewer->movie_export;
    movie.kind = settings.format;
    movie.width = settings.width;
    movie.pen = settings.pen;
    movie.start_ms = GlobalData::clock_ms();
    movie.base = base;
    // Fills in movie.frame, the file name the next line writes to.
    pane->exportname(movie.frame, movie.base);
    // The frame now on display is written here, before the view thread is asked to run the movie.
    pane->exportplot(movie.frame.c_str(), movie.kind, movie.width, movie.pen);
    // Switched on after kind, width, pen and names are set, and before the request, so the view
    // thread does not start on a half-filled record.
    movie.on = true;
    viewer->ask(view_request::kMovie, "MainWindow::exportmovie");
}

void MainWindow::framedelay() {
    wxTextEntryDialog entry(this, "Enter Delay in Milliseconds:", "Movie Frame Delay", wxString::Format("%d", frame_delay.load()),
                            wxOK | wxCANCEL | wxCENTRE);
    const bool accepted = entry.ShowModal() == wxID_OK;
    // The old delay, the way the dialog was left and the raw text all go to frame_delay_after(),
    // which decides the delay to keep; no check of the text is made here.
    frame_delay = frame_delay_after(frame_delay.load(), accepted, entry.GetValue().ToStdString());
}

void MainWindow::closecommand(wxCommandEvent&) {
    if (PageItem* job = active_job()) notebook()->closefile(job, false);
}

void MainWindow::savecommand(wxCommandEvent&) {
    log_message("savefile\n");
    if (notebook()) notebook()->savefile(active_job());
}

// The file commands of the notebook; the save commands act on the job in front.
void MainWindow::filecommand(wxCommandEvent& event) {
    PageStack* stack = notebook();
    if (!stack) return;
    switch (event.GetId()) {
        case kNewScript: stack->newfile(); break;
        // Open and the two imports have their own calls on the notebook, and the mode given here
        // marks the file as a script.
        case kOpenFile: stack->openfile(open_mode::kScript); break;
        case kViewFile: stack->viewfile(); break;
        case kImportDxf: stack->importdxf(); break;
        case kImportObj: stack->importobj(); break;
        case kSaveAs:
            log_message("saveasfile\n");
            stack->saveasfile(active_job());
            break;
        case kSaveCopyAs:
            log_message("savecopyas\n");
            stack->savecopyas(active_job());
            break;
        default: break;
    }
}

// A recent file opens as a dropped one would; a file that has gone is reported and
// keeps its entry.
void MainWindow::openrecent(wxCommandEvent& event) {
    TRACE("MainWindow::openrecent");
    hide_about_window();
    Config* settings = preferences();
    if (!settings || !settings->recent_files || !notebook()) return;
    // An id that stands for no entry gives an empty path, and nothing is opened.
    std::string path = recent_file_of(*settings->recent_files, event.GetId());
    if (path.empty()) return;
    std::error_code failure;
    // With the error code the check does not throw: a path that cannot be examined gives false and
    // is reported like a missing file.
    if (!std::filesystem::is_regular_file(path, failure)) {
        std::string message = format_text("Cannot find file :\n\"%s\"", path.c_str());
        Dialog::warndlg(this, "File Error - ", message.c_str(), false);
        return;
    }
    BString directory, name, extension;
    split_path(BString(path.c_str()), directory, name, extension, '/');
    // Set once the file is known to exist, so a vanished file does not move the folder that later
    // dialogs may start from.
    settings->last_folder = directory;
    wxArrayString files;
    files.Add(wxString::FromUTF8(path.c_str()));
    // Nothing was dropped, so a fixed 10, 10 stands in for the drop position.
    notebook()->OnDropFiles(10, 10, files);
}

void MainWindow::showpage(wxCommandEvent& event) {
    PageItem* job = active_job();
    if (!job) return;
    // Just two commands are bound here, so an id other than kShowEditor is kShowPlots.
    notebook()->GUIeditmode(job, event.GetId() == kShowEditor ? edit_bits::kEdit : edit_bits::kPlot);
}

// The Edit menu acts on the editor of the job in front.
void MainWindow::editcommand(wxCommandEvent& event) {
    PageItem* job = active_job();
    if (!job || !job->editor) return;
    if (event.GetId() == kFind)
        job->editor->findreplace_evt();
    else
        job->editor->edit_command(event.GetId());
}

void MainWindow::menuopen(wxMenuEvent& event) {
    opened_menu_ = event.GetMenu();
    // This event comes for other menus too, submenus included; just the bar's Stop menu and the
    // toolbar's popup need the lock.
    if (opened_menu_ && (opened_menu_ == stop_menu_ || opened_menu_ == stop_popup_)) showstopmenu(opened_menu_);
}

// The job thread cannot pass its close stage while the menu holds the job's close lock;
// only this opening's menu releases it when it closes. The lock is only tried: a
// closing job holds it while it waits for the main thread, so the menu then offers no
// run item and takes nothing.
void MainWindow::showstopmenu(wxMenu* menu) {
    TRACE("MainWindow::showstopmenu");
    PageStack* notebook = global_data().job_notebook;
    PageItem* job = notebook ? notebook->active_job() : nullptr;
    // A lock already held means that a stop menu is open, so a second one is not taken.
    if (!job || !job->thread || held_close_lock_) return;
    PDEThread& thread = *job->thread;
    if (!thread.close_lock.try_lock("MainWindow::buildstopmenu", thread_index_)) {
        // A default run is passed just to get the list of items; its enabled flags are ignored and
        // each listed item is greyed.
        for (const StopItem& item : stop_items({})) menu->Enable(item.id, false);
        return;
    }
    // Lock and menu are remembered together, so that menuclose() can tell this menu's closing from
    // another's.
    held_close_lock_ = &thread.close_lock;
    lock_menu_ = menu;
    // Read after the lock is taken. If there is no run, the items keep their state, and the lock
    // stays held until the menu closes.
    const PDEData* run = thread.run_context.get();
    if (!run) return;
    // The shape of the run decides what can be stopped: whether it has modes, time steps or
    // stages, and whether it belongs to a batch.
    StopRun shape{run->eigenvalue, run->time_dependent, run->stage_count, thread.batch_list || thread.batch_child};
    for (const StopItem& item : stop_items(shape)) menu->Enable(item.id, item.enabled);
}

void MainWindow::menuclose(wxMenuEvent& event) {
    // Another menu's closing, such as a submenu's, leaves the lock in place.
    if (held_close_lock_ && event.GetMenu() == lock_menu_) exitstopmenu();
    opened_menu_ = nullptr;
}

// Must be called with the lock held, because the pointer is used without a test. Clearing both
// members lets the next stop menu take a lock again.
void MainWindow::exitstopmenu() {
    held_close_lock_->unlock("MainWindow::exitstopmenu");
    held_close_lock_ = nullptr;
    lock_menu_ = nullptr;
}

void MainWindow::exitbutton(wxCloseEvent&) {
    TRACE("MainWindow::exitbutton");
    hide_about_window();
    // The event is not skipped, so the toolkit's default handler does not destroy the frame; the
    // exit is left to the queued task.
    task_list().push(kTaskExitAll, nullptr, 0, nullptr, 0, nullptr, nullptr, current_thread_index(-1));
}

// Gives File > Exit the same path as the close box by calling exitbutton() directly with an event
// made up here.
void MainWindow::exitcommand(wxCommandEvent&) {
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
    close.SetEventObject(this);
    close.SetCanVeto(true);
    close.SetLoggingOff(false);
    exitbutton(close);
}

// Keeps the settings up to date while the window changes, so nothing has to be read from it at
// exit. Position and size are stored together because dragging the left or top edge changes both.
void MainWindow::store_place() {
    Config* settings = preferences();
    if (!settings) return;
    wxPoint at = GetPosition();
    wxSize size = GetSize();
    settings->set_window(at.x, at.y, size.x, size.y);
}

void MainWindow::resizewindow(wxSizeEvent& event) {
    store_place();
    // Without Skip() the toolkit would not do its own work on a resize, such as fitting the
    // frame's contents to the new size.
    event.Skip();
}

void MainWindow::movewindow(wxMoveEvent& event) {
    hide_about_window();
    store_place();
    event.Skip();
}

void MainWindow::help(wxCommandEvent&) {
    hide_about_window();
    // Nothing is put between the two parts, so program_folder has to end with a separator.
    wxString page = wxString::FromUTF8(global_data().program_folder.c_str()) + "Help/index.html";
    if (!wxLaunchDefaultBrowser(page))
        Dialog::warndlg(this, "Browser Error",
                        "Calydor could not open your default browser.\nPlease direct your browser to "
                        "'Help/index.html'\n in the Calydor installation directory.",
                        false);
}

void MainWindow::about(wxCommandEvent&) {
    // The window already exists and is just shown again; the other commands hide it through
    // hide_about_window().
    if (About* about = global_data().about_window) {
        about->Show();
        about->Raise();
    }
}

// Edit > Font opens the dialog on "Font Settings", Help > Preferences on the tab it was
// last closed on with Close.
void MainWindow::preferencescommand(wxCommandEvent& event) {
    hide_about_window();
    Config* settings = preferences();
    if (!settings) return;
    constexpr int kFontTab = 1;
    // Font and Preferences share one dialog; the menu id decides which tab it opens on.
    Preferences dialog(this, "Calydor Preferences Dialog", event.GetId() == kFont ? kFontTab : settings->dialog_page);
    dialog.ShowModal();
}

void MainWindow::runscript(wxCommandEvent&) {
    // Clears an earlier Stop Batch, which would otherwise still be set when the new run starts.
    global_data().stop_batch = false;
    hide_about_window();
    if (PageItem* job = active_job()) notebook()->runjob(job, false);
}

void MainWindow::domainreview(wxCommandEvent&) {
    hide_about_window();
    // Takes the same way as runscript(), with true for a domain review, and leaves stop_batch as
    // it is.
    if (PageItem* job = active_job()) notebook()->runjob(job, true);
}

// Just raises a flag; the batch goes on until the code that runs it looks at the flag.
void MainWindow::stopbatch(wxCommandEvent&) { global_data().stop_batch = true; }

void MainWindow::stopcommand(wxCommandEvent& event) {
    hide_about_window();
    // The menu id itself says which kind of stop is wanted, so the whole range needs one handler.
    if (notebook()) notebook()->stopbutton(event.GetId());
}

void MainWindow::pausecommand(wxCommandEvent&) {
    hide_about_window();
    if (notebook()) notebook()->pausebutton();
}

// Must run on the main thread; job_window::enable_stop_batch() sees to that for job threads.
void MainWindow::enable_stop_batch(bool on) { menubar_->Enable(kStopBatch, on); }

void MainWindow::stoptool(wxCommandEvent&) {
    hide_about_window();
    // Returns when the popup has closed. Its open, close and command events come to this window,
    // so the popup goes through menuopen(), menuclose() and the event table like the Stop menu on
    // the bar.
    PopupMenu(stop_popup_);
}
