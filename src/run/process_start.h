// ProcessStart: the start-up and shut-down steps both programs share. The application
// object of each program holds one and calls it: begin opens the user folder, the two
// debug files and the process log, reads the preferences, installs the signals, seeds
// the generator, builds the tables, raises the stack limit and reads the command line;
// write_back stores the preferences and logs the peak memory, close_files closes the
// files. Signals that ask a program to stop are the program's own affair.
//
//     ProcessStart process;
//     if (!process.begin(argc, argv, script)) return refuse();
//     ...
//     process.write_back();
//     process.close_files();
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "baselib/runtime/bstring.h"

class Config;

class ProcessStart {
public:
    ProcessStart();
    ~ProcessStart();
    ProcessStart(const ProcessStart&) = delete;
    ProcessStart& operator=(const ProcessStart&) = delete;

    // Every shared step up to and including the command line, whose named file is left
    // in script. False when the command line was refused (a malformed "-param" word).
    bool begin(int argc, const char* const* argv, BString& script);
    // The preferences written back (the CONSOLIDATE_OUTPUT that -NC overrode restored)
    // and released, "Final WMEM=" logged. Throws what the steps throw.
    void write_back();
    // Closes the debug files; nothing logs after this.
    void close_files();

    Config* preferences() const { return preferences_.get(); }

private:
    void open_user_files();
    void run_without_user_folder(const std::string& folder, int error);

    FILE* debug_file_ = nullptr;     // "Calydor8_debug.txt": the main thread's error file
    FILE* console_file_ = nullptr;   // "C8console_debug.txt": the process log
    std::unique_ptr<Config> preferences_;
    bool stored_consolidate_ = true;   // the CONSOLIDATE_OUTPUT preference that -NC overrides
};
