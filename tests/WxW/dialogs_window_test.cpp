// The questions of the front end as the desktop shows them: modal on the main thread,
// modeless for a job thread (which sleeps until the answer while the main window goes
// on serving events), answered by a button or by the close box.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <wx/dialog.h>
#include <wx/textdlg.h>

#include "baselib/runtime/rt_exception.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "window_session.h"

namespace {

using window_test::Answerer;
using window_test::close_box;
using window_test::press;
using window_test::run_events_until;

// A question as the core asks it; its answer as a number (-1: the question raised).
using Question = std::function<int()>;

// Turns the two outcomes of pause_quit into numbers: a normal return is 0, a stop_quit exception
// is -1. Any other RTException category gives -2, which no case expects, so it fails the
// comparison.
int answer_of_pause() {
    try {
        Dialog::pause_quit("Pause", "Go on?");
        return 0;
    } catch (const RTException& e) {
        return e.category() == stop_quit ? -1 : -2;
    }
}

// Asks on the main thread, or on a job thread while the main thread serves events.
int ask(const Question& question, bool from_job_thread) {
    if (!from_job_thread) return question();
    // The job writes the answer before it sets the flag, so once the main thread sees the flag the
    // answer is complete.
    std::atomic<bool> done{false};
    int answer = 0;
    std::thread job([&] {
        answer = question();
        done = true;
    });
    bool finished = run_events_until([&] { return done.load(); });
    // A timeout is recorded without leaving the function, because the thread must still be joined:
    // destroying a joinable std::thread ends the whole program.
    if (!finished) ADD_FAILURE() << "the job thread never got its answer";
    job.join();
    return answer;
}

// The reply is what the Answerer does to the dialog; the answer is the number the question must
// then return. The text only labels a failure.
struct Case {
    const char* what;
    Question question;
    Answerer::Action reply;
    int answer;
};

// The close box has its own expected answers: askyesno gives 0 even when its last argument is
// true, yesnodlg gives 3 even when the third label is null, and pause_quit goes on as with
// Continue.
const Case kCases[] = {
    {"askok, OK", [] { Dialog::askok("Note", "Done."); return 0; }, press(wxID_YES), 0},
    {"askok, close box", [] { Dialog::askok("Note", "Done."); return 0; }, close_box(), 0},
    {"askyesno, YES", [] { return int(Dialog::askyesno("Q", "Go?", false)); }, press(wxID_YES), 1},
    {"askyesno, NO", [] { return int(Dialog::askyesno("Q", "Go?", true)); }, press(wxID_NO), 0},
    {"askyesno, close box", [] { return int(Dialog::askyesno("Q", "Go?", true)); }, close_box(), 0},
    {"yesnodlg, second", [] { return Dialog::yesnodlg("Q", "Which?", "A", "B", "C"); }, press(wxID_NO), 2},
    {"yesnodlg, third", [] { return Dialog::yesnodlg("Q", "Which?", "A", "B", "C"); }, press(wxID_CANCEL), 3},
    {"yesnodlg, close box", [] { return Dialog::yesnodlg("Q", "Which?", "A", "B", "C"); }, close_box(), 3},
    {"yesnodlg two answers, close box", [] { return Dialog::yesnodlg("Q", "Which?", "A", "B", nullptr); },
     close_box(), 3},
    {"pause_quit, Continue", answer_of_pause, press(wxID_YES), 0},
    {"pause_quit, Edit", answer_of_pause, press(wxID_NO), -1},
    {"pause_quit, close box", answer_of_pause, close_box(), 0},
};

TEST(DialogServices, EveryAnswerOnTheMainThreadAndFromAJobThread) {
    for (bool from_job_thread : {false, true}) {
        for (const Case& c : kCases) {
            // A new Answerer for each case keeps its count at one question, so a dialog shown
            // twice or not at all is noticed.
            Answerer answerer({c.reply});
            EXPECT_EQ(ask(c.question, from_job_thread), c.answer) << c.what << (from_job_thread ? " (job)" : "");
            EXPECT_EQ(answerer.answered(), 1) << c.what;
            EXPECT_TRUE(window_test::shown_dialogs().empty()) << c.what;
        }
    }
}

TEST(DialogServices, AJobThreadsQuestionLeavesTheMainWindowServingEvents) {
    Answerer answerer({press(wxID_YES)});
    std::atomic<bool> returned{false};
    // Latched by the polling below: if the job is seen to have returned while no answer has been
    // given, the flag stays set for the check after the join.
    std::atomic<bool> returned_before_answer{false};
    std::thread job([&] {
        Dialog::askok("Note", "Done.");
        returned = true;
    });
    run_events_until([&] {
        if (returned && answerer.answered() == 0) returned_before_answer = true;
        return returned.load();
    });
    job.join();
    EXPECT_FALSE(returned_before_answer);
    // The ticks counted while the dialog was up show that the main thread kept serving events as
    // the job waited.
    EXPECT_GE(answerer.ticks_while_shown(), 5);
}

TEST(DialogServices, TheTitleIsTheProductNameWhenNoneIsGiven) {
    for (bool from_job_thread : {false, true}) {
        Answerer answerer({press(wxID_YES)});
        ask([] { Dialog::askok(nullptr, "Done."); return 0; }, from_job_thread);
        // The size is asserted, not just expected, because the next line indexes the first title.
        ASSERT_EQ(answerer.titles().size(), 1u);
        EXPECT_EQ(answerer.titles()[0], "Calydor");
    }
}

// In silent mode yesnodlg returns 0, which none of its buttons gives, and askyesno returns its
// last argument. The Answerer is there to count any window that appears all the same.
TEST(DialogServices, ASilentRunAnswersAtOnceWithoutAWindow) {
    global_data().silent = true;
    Answerer answerer({press(wxID_YES)});
    EXPECT_EQ(Dialog::yesnodlg("Q", "Which?", "A", "B", "C"), 0);
    EXPECT_TRUE(Dialog::askyesno("Q", "Go?", true));
    EXPECT_FALSE(Dialog::askyesno("Q", "Go?", false));
    Dialog::askok("Note", "Done.");
    // The flag is global and must be cleared for later tests. The checks above are EXPECTs, so a
    // failure among them still reaches this line.
    global_data().silent = false;
    // The condition is never true, so events are served until the time limit, giving a window
    // queued by the calls above the chance to appear and be counted.
    run_events_until([] { return false; }, 200);
    EXPECT_EQ(answerer.answered(), 0);
}

// Types each text into the number entry in turn and presses OK.
std::vector<Answerer::Action> typing(const std::vector<std::string>& texts, std::vector<std::string>& shown) {
    std::vector<Answerer::Action> actions;
    for (const std::string& text : texts) {
        // The text is copied because the action runs after this loop, while the list of shown
        // texts is held by reference and must outlive the actions.
        actions.push_back([text, &shown](wxDialog* dialog) {
            auto* entry = wxDynamicCast(dialog, wxTextEntryDialog);
            ASSERT_NE(entry, nullptr);
            // Read before the new text is set, so it records what the dialog opened with.
            shown.push_back(entry->GetValue().utf8_string());
            entry->SetValue(wxString::FromUTF8(text.c_str()));
            entry->EndModal(wxID_OK);
        });
    }
    return actions;
}

TEST(NumberEntry, ShowsTheValueAndAsksAgainUntilTheTextIsAFiniteNumber) {
    struct Entry {
        double start;
        std::vector<std::string> typed;
        double stored;
        std::vector<std::string> shown;
    };
    // In the second entry the dialog opens with 1, then with each refused text in turn; 4 is
    // accepted, so it is typed but never shown. The texts nan and inf are refused because the
    // value must be finite.
    const Entry entries[] = {
        {0.001, {"2.5e-3"}, 0.0025, {"0.001"}},
        {1, {"abc", "nan", "inf", "4"}, 4, {"1", "abc", "nan", "inf"}},
    };
    for (const Entry& e : entries) {
        std::vector<std::string> shown;
        Answerer answerer(typing(e.typed, shown));
        double value = e.start;
        EXPECT_EQ(Get_Double(nullptr, value, "Enter a numeric value", "k"), 1);
        EXPECT_DOUBLE_EQ(value, e.stored);
        EXPECT_EQ(shown, e.shown);
    }
}

TEST(NumberEntry, RefusesAJobThread) {
    std::string message;
    std::thread job([&] {
        double value = 1;
        // The exception is caught inside the thread, since one that escapes a thread function ends
        // the program. The message is read only after the join, so it needs no lock.
        try {
            Get_Double(nullptr, value, "Input", "x");
        } catch (const RTException& e) {
            message = e.message();
        }
    });
    job.join();
    EXPECT_EQ(message, "Call Get_Double from wrong thread!");
}

}  // namespace
