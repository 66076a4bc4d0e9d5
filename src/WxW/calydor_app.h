// Calydor: the application object of the desktop program. Start-up builds the process
// state the two programs share (run/process_start.h), then the main window with its
// notebook, the About window, the image handlers, the print settings and the standard
// fonts; the run stage is the toolkit's event loop, left when the exit task has closed
// every job; exit writes the preferences back and releases the windows.
#pragma once

#include <memory>
#include <string>
#include <wx/app.h>

#include "run/process_start.h"

class wxPageSetupDialogData;
class wxPrintData;

class Calydor : public wxApp {
public:
    Calydor();
    ~Calydor() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    bool start_up();
    void create_windows();
    bool open_named_file(BString& script);
    void report_failure(const char* stage, const char* message, const char* traceback);
    void report_unknown(const char* stage);

    ProcessStart process_;
};

// The shared print and page-setup settings that script and plot printing use.
wxPrintData& print_settings();
wxPageSetupDialogData& page_setup_settings();
