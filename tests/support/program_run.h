// ProgramRun: one run of a real program the way a user starts it: a HOME of the test's
// choosing, a working folder, standard input from a file (/dev/null unless given), the
// console output and the standard error collected, and the exit status. The program
// tests of every subsystem run Calydor8n through it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace test_support {

struct Outcome {
    int status = -1;
    std::string output;   // standard output
    std::string errors;   // standard error
};

// One run of the program, started at once and finished by wait(); standard input comes
// from the named file.
class ProgramRun {
public:
    ProgramRun(const std::vector<std::string>& arguments, const std::string& home, const std::string& folder,
               const char* program = CALYDOR8N_PROGRAM, const std::string& input = "/dev/null")
        : errors_path_(folder + "/.stderr." + std::to_string(counter_++)) {
        int output[2];
        if (pipe(output) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int in = open(input.c_str(), O_RDONLY);
            int errors = open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(output[1], 1);
            dup2(errors, 2);
            close(output[0]);
            if (chdir(folder.c_str()) != 0) _exit(127);
            setenv("HOME", home.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(output[1]);
        output_ = output[0];
    }

    // The program's process, for a test that signals it.
    pid_t pid() const { return pid_; }

    Outcome wait() {
        Outcome outcome;
        char buffer[4096];
        for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
        close(output_);
        int status = 0;
        waitpid(pid_, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.errors = read_file(errors_path_);
        std::filesystem::remove(errors_path_);
        return outcome;
    }

private:
    static inline int counter_ = 0;
    std::string errors_path_;
    pid_t pid_ = -1;
    int output_ = -1;
};

// The working folder that run_descriptor writes the descriptor into, under its root.
inline std::string descriptor_folder(const std::string& root) { return root + "/descriptors"; }

// Writes the descriptor text as work/name and runs Calydor8n on it with HOME at home (both
// folders made when missing), the given switches before the descriptor's name.
inline Outcome run_in(const std::string& home, const std::string& work, const std::string& name,
                      const std::string& text, std::vector<std::string> switches = {}) {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    write_file(work + "/" + name, text);
    switches.push_back(name);
    return ProgramRun(switches, home, work).wait();
}

// Runs Calydor8n on one descriptor text in a fresh HOME and working folder of the given
// temporary root, with the given switches before the descriptor's name.
inline Outcome run_descriptor(const std::string& root, const std::string& name, const std::string& text,
                              const std::vector<std::string>& switches = {"-P"}) {
    return run_in(root + "/home", descriptor_folder(root), name, text, switches);
}

}  // namespace test_support
