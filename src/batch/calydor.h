// Calydor: the application object of the batch program. Start-up builds the process
// state (user folder, debug files, preferences, command line) and checks the named
// descriptor; the run stage serves the jobs; exit writes the preferences back and closes
// the logs. Each stage records how the program is to end (exit_status.h).
#pragma once

#include <string>
#include <wx/app.h>

#include "baselib/runtime/bstring.h"
#include "batch/exit_status.h"
#include "run/process_start.h"

class Calydor : public wxAppConsole {
public:
    Calydor();
    ~Calydor() override;

    // The stages take the command line handed to main.
    void set_arguments(int argc, const char* const* argv) {
        argc_ = argc;
        argv_ = argv;
    }
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    int exit_status() const { return status_; }

private:
    bool start_up();
    bool resolve_script(BString& path);
    // The named script is not run: the text is logged and shown as a halt.
    void refuse_script(const std::string& text);
    void report_failure(const char* stage, const char* message, const char* traceback);
    void fail(ExitStatus status);

    int argc_ = 0;
    const char* const* argv_ = nullptr;
    int status_ = kExitDone;
    ProcessStart process_;   // the start-up and shut-down steps both programs share
};
