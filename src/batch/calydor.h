// Calydor: the application object of the batch program. Start-up builds the process
// state (user folder, debug files, preferences, command line) and checks the named
// descriptor; the run stage serves the jobs; exit writes the preferences back and closes
// the logs. Each stage records how the program is to end (exit_status.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <wx/app.h>

#include "baselib/runtime/bstring.h"
#include "batch/exit_status.h"

class Config;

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
    void open_user_files();
    void run_without_user_folder(const std::string& folder, int error);
    bool resolve_script(BString& path);
    // The named script is not run: the text is logged and shown as a halt.
    void refuse_script(const std::string& text);
    void report_failure(const char* stage, const char* message, const char* traceback);
    void fail(ExitStatus status);

    int argc_ = 0;
    const char* const* argv_ = nullptr;
    int status_ = kExitDone;
    FILE* debug_file_ = nullptr;     // "Calydor8_debug.txt": the main thread's error file
    FILE* console_file_ = nullptr;   // "C8console_debug.txt": the process log
    std::unique_ptr<Config> preferences_;
    bool stored_consolidate_ = true;   // the CONSOLIDATE_OUTPUT preference that -NC overrides
};
