// The front-end services of the batch program: a message becomes a line on standard
// output (and in the calling thread's job log), a question reads one word from standard
// input (a question with answers of its own takes the first and says so), progress
// prints a dot, and a silent run (-S) reads nothing.
#include <cctype>
#include <cstdio>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

const char* title_or_product(const char* title) { return title ? title : "Calydor"; }

// The calling thread's job log when it has one of its own (not standard output).
FILE* job_log() {
    FILE* log = find_thread_context(-1)->job_log;
    return log && log != stdout ? log : nullptr;
}

void to_job_log(const char* format, const char* first, const char* second) {
    if (FILE* log = job_log()) {
        std::fprintf(log, format, first, second);
        std::fflush(log);
    }
}

// Reads one whitespace-delimited word and returns its first character; 0 when standard
// input is at its end, which every question takes as its default answer.
int read_answer() {
    std::fflush(stdout);
    int c;
    do c = std::getchar();
    while (c != EOF && std::isspace(c));
    int first = c == EOF ? 0 : c;
    while (c != EOF && !std::isspace(c)) c = std::getchar();
    if (c != EOF) std::ungetc(c, stdin);   // the delimiter stays, as a word read leaves it
    return first;
}

}  // namespace

void Dialog::askok(const char* title, const char* message) {
    title = title_or_product(title);
    to_job_log("Warning: %s: %s\n", title, message);
    std::printf("%s: %s: OK to continue? ", title, message);
    if (global_data().silent || read_answer() == 0) std::printf("\n");
}

void Dialog::warndlg(const char* title, const char* message) {
    if (title) {
        to_job_log("Warning: %s: %s\n", title, message);
        std::printf("Warning: %s: %s\n", title, message);
    } else {
        to_job_log("Warning: %s%s\n", message, "");
        std::printf("Warning: %s\n", message);
    }
}

void Dialog::errordlg(const char* title, const char* message) {
    title = title_or_product(title);
    to_job_log("Halt: %s: %s\n", title, message);
    std::printf("Halt: %s: %s\n", title, message);
}

bool Dialog::askyesno(const char* title, const char* message, bool default_answer) {
    std::printf("%s: %s:\nContinue(y/n)? ", title_or_product(title), message);
    if (global_data().silent) return default_answer;
    int answer = read_answer();
    if (answer == 0) {
        std::printf("\n");
        return default_answer;
    }
    return answer == 'Y' || answer == 'y';
}

void Dialog::pause_quit(const char* title, const char* message) {
    if (!askyesno(title, message, true)) throw RTException::RTException_category(stop_quit);
}

// The console reads nothing here and takes the first answer; the question, its answers
// and the one taken are shown on the console and in the job log, so that a run that
// goes on after it says why.
int Dialog::yesnodlg(const char* title, const char* message, const char* first, const char* second,
                     const char* third) {
    std::string answers = first ? first : "";
    for (const char* other : {second, third})
        if (other) answers.append("/").append(other);
    std::string line = format_text("%s: %s: %s? %s\n", title_or_product(title), message, answers.c_str(),
                                   first ? first : "");
    to_job_log("%s%s", line.c_str(), "");
    std::printf("%s", line.c_str());
    return 1;
}

int Get_Double(void*, double&, const char*, const char*) { return 0; }

void under_construction() { rt_trap("UNDER CONSTRUCTION"); }

void batch_progress(int32_t& progress_counter) {
    std::printf(".");
    if (++progress_counter % 50 == 0) std::printf("\n(%d)", progress_counter);
}
