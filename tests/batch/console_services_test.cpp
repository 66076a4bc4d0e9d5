/*
 * Checks the console dialogs and progress output of batch runs against exact text, with standard
 * input and output replaced. All but the last test build a Console, call a service, then compare
 * printed() and often rest(), which shows how much input the call consumed. The silent switch and
 * the thread context's job log are shared state, so they are put back after use. Output capture is
 * also process-wide: one Console must end its capture before the next is built.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "support/capture.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

// Standard input read from a given text, standard output captured, and the silent
// switch set as asked, for the length of a scope.
class Console {
public:
    // The input file is written before stdin is reopened on it, and capture starts last. The
    // previous silent value is taken in the initializer list, before the body overwrites it.
    explicit Console(const std::string& input, bool silent = false) : saved_silent_(global_data().silent) {
        test_support::write_file(folder_.path("input"), input);
        std::fflush(stdin);
        EXPECT_NE(std::freopen((folder_.path("input")).c_str(), "r", stdin), nullptr);
        global_data().silent = silent;
        testing::internal::CaptureStdout();
    }
    // Ends the capture if the test never called printed(), since googletest allows one stdout
    // capture at a time. Members are destroyed after this body, so stdin has left the input file
    // before folder_ goes.
    ~Console() {
        if (!done_) printed();
        global_data().silent = saved_silent_;
        std::freopen("/dev/null", "r", stdin);
    }
    // Ends the capture as well as returning its text, so call it at most once per Console; done_
    // keeps the destructor from ending it again.
    std::string printed() {
        done_ = true;
        return testing::internal::GetCapturedStdout();
    }
    // What standard input still holds.
    std::string rest() {
        std::string text;
        // c is an int so that EOF stays distinct from every byte value. The loop drains the
        // stream, so a second call would return an empty string.
        for (int c; (c = std::getchar()) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    test_support::TempFolder folder_;
    bool saved_silent_;
    bool done_ = false;
};

TEST(ConsoleServices, QuestionsReadOneWordAndTakeItsFirstLetter) {
    struct Case {
        const char* input;
        bool answer;
        // Input expected to remain after the answer word: "maybe later" leaves " later", and the
        // newline after "yes" stays unread.
        const char* left;
    };
    const Case cases[] = {
        {"yes\nnext", true, "\nnext"},
        {"Y", true, ""},
        {"  \n\n  y", true, ""},
        {"no", false, ""},
        {"N", false, ""},
        {"1", false, ""},
        {"maybe later", false, " later"},
        {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", true, ""},
    };
    for (const auto& c : cases) {
        Console console(c.input);
        // The default is the opposite of the expected answer, so falling back to it fails the
        // case: "1" must give false although the default is true.
        bool answer = Dialog::askyesno("Check", "Go on", !c.answer);
        EXPECT_EQ(console.printed(), "Check: Go on:\nContinue(y/n)? ") << c.input;
        EXPECT_EQ(answer, c.answer) << c.input;
        EXPECT_EQ(console.rest(), c.left) << c.input;
    }
}

TEST(ConsoleServices, EndOfInputAndSilentRunsTakeTheDefault) {
    for (bool silent : {false, true}) {
        for (bool default_answer : {false, true}) {
            // The silent run has "no" waiting, so with a default of true, reading it would give
            // the wrong answer. The other run meets end of input at once.
            Console console(silent ? "no" : "", silent);
            EXPECT_EQ(Dialog::askyesno(nullptr, "Go on", default_answer), default_answer);
            // The question gets a closing newline at end of input but not in a silent run; a null
            // title prints as Calydor.
            EXPECT_EQ(console.printed(), silent ? "Calydor: Go on:\nContinue(y/n)? " : "Calydor: Go on:\nContinue(y/n)? \n");
        }
    }
}

TEST(ConsoleServices, AskOkWaitsForAWordUnlessSilent) {
    {
        Console console("ok rest");
        Dialog::askok("Error", "Illegal Task");
        EXPECT_EQ(console.printed(), "Error: Illegal Task: OK to continue? ");
        EXPECT_EQ(console.rest(), " rest");
    }
    {
        Console console("ok rest", true);
        Dialog::askok("Error", "Illegal Task");
        // Unlike askyesno, askok ends its line in a silent run.
        EXPECT_EQ(console.printed(), "Error: Illegal Task: OK to continue? \n");
        EXPECT_EQ(console.rest(), "ok rest");
    }
}

TEST(ConsoleServices, MessagesGoToTheConsoleAndTheJobLog) {
    test_support::TempFile job_log;
    ThreadContext* context = find_thread_context(-1);
    FILE* saved = context->job_log;
    // The context outlives this test while the temporary file does not, so the saved pointer must
    // go back before job_log is destroyed.
    context->job_log = job_log.get();
    // The one word is for askok, the only call of the four that waits for input.
    Console console("ok");
    Dialog::warndlg("Error", "Preference File");
    Dialog::warndlg(nullptr, "Create failed");
    Dialog::errordlg("Error", "File x Does not exist!");
    Dialog::askok("Note", "Mesh done");
    std::string printed = console.printed();
    context->job_log = saved;
    EXPECT_EQ(printed,
              "Warning: Error: Preference File\n"
              "Warning: Create failed\n"
              "Halt: Error: File x Does not exist!\n"
              "Note: Mesh done: OK to continue? ");
    // The log differs from the console in the askok line: it gains a "Warning: " prefix and drops
    // the "OK to continue?" prompt.
    EXPECT_EQ(job_log.text(),
              "Warning: Error: Preference File\n"
              "Warning: Create failed\n"
              "Halt: Error: File x Does not exist!\n"
              "Warning: Note: Mesh done\n");
}

TEST(ConsoleServices, PauseQuitStopsOnNo) {
    {
        Console console("yes");
        EXPECT_NO_THROW(Dialog::pause_quit("Domain", "Overlapping regions"));
    }
    {
        // Empty input with the silent switch on must carry on rather than count as a refusal.
        Console console("", true);
        EXPECT_NO_THROW(Dialog::pause_quit("Domain", "Overlapping regions"));
    }
    // The earlier Consoles sit in blocks of their own so their captures have ended before this one
    // begins.
    Console console("no");
    test_support::LogCapture log;
    try {
        Dialog::pause_quit("Domain", "Overlapping regions");
        ADD_FAILURE() << "no answer did not stop";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), stop_quit);
    }
}

TEST(ConsoleServices, AnswersThatAskNothing) {
    Console console("");
    double value = 0.25;
    // The call returns 0, prints nothing and leaves the caller's 0.25 untouched.
    EXPECT_EQ(Get_Double(nullptr, value, "Enter a numeric value", "k"), 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(console.printed(), "");
}

// A question with answers of its own reads nothing and takes the first answer, but it
// shows the question, its answers and the one taken, on the console and in the job log,
// in a silent run too.
TEST(ConsoleServices, AQuestionWithItsOwnAnswersTakesTheFirstAndSaysSo) {
    struct Case {
        const char* title;
        // A null second or third answer is left out of the printed list, slash included.
        const char* second;
        const char* third;
        bool silent;
        const char* shown;
    };
    const Case cases[] = {
        {"Export", "No", "Cancel", false, "Export: Overwrite?: Yes/No/Cancel? Yes\n"},
        {"Error", "No", nullptr, false, "Error: Overwrite?: Yes/No? Yes\n"},
        {nullptr, nullptr, nullptr, true, "Calydor: Overwrite?: Yes? Yes\n"},
    };
    ThreadContext* context = find_thread_context(-1);
    FILE* saved = context->job_log;
    for (const auto& c : cases) {
        test_support::TempFile job_log;
        context->job_log = job_log.get();
        Console console("no", c.silent);
        // The result is the position of the answer counted from 1, so "Yes" gives 1.
        EXPECT_EQ(Dialog::yesnodlg(c.title, "Overwrite?", "Yes", c.second, c.third), 1) << c.shown;
        EXPECT_EQ(console.printed(), c.shown);
        // The waiting "no" matches the second answer in two of the cases, yet it must stay unread.
        EXPECT_EQ(console.rest(), "no") << c.shown;
        context->job_log = saved;
        EXPECT_EQ(job_log.text(), c.shown);
    }
}

TEST(ConsoleServices, ProgressPrintsADotAndACountEveryFifty) {
    Console console("");
    int32_t counter = 0;
    for (int i = 0; i < 100; ++i) batch_progress(counter);
    EXPECT_EQ(counter, 100);
    // No newline follows the count, so dot 51 lands on the same line as "(50)".
    EXPECT_EQ(console.printed(), std::string(50, '.') + "\n(50)" + std::string(50, '.') + "\n(100)");
}

TEST(ConsoleServices, UnderConstructionIsATrap) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture error_file;
    try {
        under_construction();
    } catch (const RTException& e) {
        // The trap carries stop_exec, whereas a declined pause_quit carries stop_quit.
        EXPECT_EQ(e.category(), stop_exec);
    }
    EXPECT_NE(log.text().find("TRAP: UNDER CONSTRUCTION"), std::string::npos);
}

}  // namespace
