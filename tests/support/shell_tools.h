// Outside tools the program tests read their files back with (ghostscript, ncdump,
// xmllint, python): whether one is installed, and what a shell command prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// Whether the shell finds the named tool on the PATH.
inline bool tool_present(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command and its exit status (0 when it cannot start).
inline std::string run_command(const std::string& command, int& status) {
    std::string text;
    status = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        status = ::pclose(pipe);
    }
    return text;
}

// Standard output of a shell command, whatever its status; empty when it cannot start.
inline std::string command_output(const std::string& command) {
    int status;
    return run_command(command, status);
}

// Standard output of a shell command, with "(failed)" on a line of its own when the
// command ends with a nonzero status, so a check for empty output also sees the status.
inline std::string checked_output(const std::string& command) {
    int status;
    std::string text = run_command(command, status);
    if (status != 0) text += "\n(failed)";
    return text;
}

// The text ghostscript reads off an EPS page (with its messages, should it fail).
inline std::string page_text(const std::string& eps) {
    return checked_output("gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- " + eps + " 2>&1");
}

// The system's interpreter, where the Debian package python3-meshio installs; another
// python3 earlier on the PATH may lack it.
inline std::string system_python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline bool meshio_present() {
    return std::system((system_python() + " -c 'import meshio' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace test_support
