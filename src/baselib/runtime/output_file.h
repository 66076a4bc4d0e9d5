// OutputFile: the one way the system makes a file for the user to read (plot pages,
// print and table files, data exports, TRANSFER, restart and mesh files, eigenvalues
// and the plot file). The bytes go to "<path>.tmp" beside the file, and the file takes
// its name only once every byte has been written and the temporary closed: a full disk,
// an error or a stop part-way leave no file cut short under its name, and the earlier
// file of that name stays as it was. A failure keeps the system's reason, and the
// raisers name the file with it.
//
// A name that exists and is not a regular file (a device such as /dev/null, a pipe) is
// written in place, never renamed over; a folder in the file's place fails when it is
// created ("Is a directory"). A symbolic link is followed: the file it names is the one
// replaced. The logs (job log, debug files, process log) are written as they go, so
// that they can be read while a job runs, and do not come here.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    explicit OutputFile(std::string path, unsigned mode = 0666);
    // A temporary that was never committed is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary; with append it starts as a copy of the file, when there is
    // one. False, with the reason, when it cannot be made.
    bool create(bool append = false);
    // create, or stop_exec "<refusal> <path>: <reason>".
    void create_or_raise(const char* refusal, bool append = false);
    // The file as a stdio stream, made on the first call; null when not created.
    FILE* stream();
    // The file's descriptor, for writers that write it themselves; -1 when not created.
    int descriptor() const { return descriptor_; }
    // A write through descriptor() failed with this error: commit refuses the file.
    void note_failure(int error_number);
    // Flushes and closes the temporary and gives it the file's name. False, with the
    // reason, when any step failed; the temporary is then removed.
    bool commit();
    // commit, or stop_exec "<failure> <path>: <reason>" ("Can't write" by default).
    void commit_or_raise(const char* failure = nullptr);
    // Closes and removes the temporary without touching the file.
    void discard();

    bool is_open() const { return descriptor_ >= 0; }
    // The file's name as given.
    const std::string& path() const { return path_; }
    // The system's text for the step that failed; empty while none did.
    const std::string& reason() const { return reason_; }
    // "<text> <path>: <reason>" as one line.
    std::string failure_text(const char* text) const;
    [[noreturn]] void raise(const char* text) const;

    // Removes every temporary that is still being written, in any thread: the last step
    // of a program that is made to end at once.
    static void remove_temporaries();

private:
    bool fail(int error_number);
    bool copy_existing();
    void close_descriptor();

    std::string path_;          // the name the caller gave
    std::string target_;        // the file replaced: the path, or what its link names
    std::string temporary_;     // empty when written in place
    unsigned mode_;
    int descriptor_ = -1;
    FILE* stream_ = nullptr;
    int failure_ = 0;           // a write failure noted by the caller
    bool in_place_ = false;
    bool append_ = false;
    std::string reason_;
};
