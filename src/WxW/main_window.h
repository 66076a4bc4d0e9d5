// MainWindow: the frame of Calydor8. It carries the menu bar (File, Controls, View,
// Stop, Edit, Help), the vertical toolbar and the job notebook; it applies the active
// job's button-state mask, fills the Stop menu from the active job each time the menu
// opens, keeps the Open Recent submenu, opens the help pages in the browser and records
// its own place in the preferences. Every handler runs on the main thread.
#pragma once

#include <atomic>

#include <wx/frame.h>

#include "WxW/rules/button_mask.h"
#include "WxW/rules/window_places.h"

class BMutex;
class BString;
class wxMenu;
class wxMenuBar;
class wxToolBar;
class ViewThread;

class MainWindow : public wxFrame {
public:
    MainWindow(const wxString& title, const Place& area);

    // Applies a job's button-state mask; the same mask again only redraws the menu bar.
    void setbuttonstate(unsigned mask);
    // Puts the path at the front of the recent-file list and rebuilds Open Recent.
    void addrecentfile(const BString& path);
    // A new Edit menu: the window's own, and the script editor's context menu.
    static wxMenu* buildeditmenu();
    // The Controls menu's Stop Batch item; a job thread's request reaches it on the
    // main thread.
    void enable_stop_batch(bool on);
    // Whether an open Stop menu holds this close lock for the main thread.
    bool holds_close_lock(const BMutex& lock) const { return held_close_lock_ == &lock; }

    // The movie frame delay in milliseconds, read by the viewer's movie loop.
    static std::atomic<int> frame_delay;   // read by the view threads' movies

private:
    void build_menus();
    void build_toolbar();
    static wxMenu* createstopmenu();
    void buildrecentmenu(wxMenu* menu);
    void set_command_enabled(const MaskSwitch& command);

    // File > Print Setup: the page-setup dialog on the shared print settings, and File >
    // Print Script and Print Preview (print_script.cpp).
    void pagesetup(wxCommandEvent& event);
    void printcommand(wxCommandEvent& event);
    void menuopen(wxMenuEvent& event);
    void menuclose(wxMenuEvent& event);
    void showstopmenu(wxMenu* menu);
    void exitstopmenu();
    void exitbutton(wxCloseEvent& event);
    void exitcommand(wxCommandEvent& event);
    void resizewindow(wxSizeEvent& event);
    void movewindow(wxMoveEvent& event);
    void store_place();
    void help(wxCommandEvent& event);
    void about(wxCommandEvent& event);
    void preferencescommand(wxCommandEvent& event);
    void stoptool(wxCommandEvent& event);
    void runscript(wxCommandEvent& event);
    void domainreview(wxCommandEvent& event);
    void stopbatch(wxCommandEvent& event);
    void stopcommand(wxCommandEvent& event);
    void pausecommand(wxCommandEvent& event);
    void viewcommand(wxCommandEvent& event);
    void exportmovie(wxCommandEvent& event);
    // Frame Delay: the movie frame delay typed in a text entry.
    void framedelay();
    // The view thread of the job in front when it is a view job; null otherwise.
    static ViewThread* activeviewer();
    void closecommand(wxCommandEvent& event);
    void savecommand(wxCommandEvent& event);
    void filecommand(wxCommandEvent& event);
    void openrecent(wxCommandEvent& event);
    void showpage(wxCommandEvent& event);
    void editcommand(wxCommandEvent& event);

    int16_t thread_index_ = 0;
    wxMenuBar* menubar_ = nullptr;
    wxMenu* file_menu_ = nullptr;
    wxMenu* recent_menu_ = nullptr;
    wxMenu* view_menu_ = nullptr;
    wxMenu* stop_menu_ = nullptr;
    wxMenu* stop_popup_ = nullptr;   // the "Stop..." tool's copy of the Stop menu
    int stop_position_ = -1;
    int edit_position_ = -1;
    wxToolBar* toolbar_ = nullptr;
    ButtonMask mask_;
    wxMenu* opened_menu_ = nullptr;   // the menu that opened last, until a menu closes
    // The close lock that an opening of the Stop menu took, and that only its closing
    // releases; null while none is held.
    BMutex* held_close_lock_ = nullptr;
    wxMenu* lock_menu_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
