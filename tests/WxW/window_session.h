// The in-process window tests' session: the toolkit started with windows, the real main
// window with its notebook (whose idle handler serves the task queue), the process log
// in a file of its own, and helpers that run the event loop and answer the program's
// dialogs as a user would, by a button or by the close box.
#pragma once

#include <functional>
#include <string>
#include <vector>

class PageItem;
class PageStack;
class wxDialog;

namespace window_test {

// The real notebook of the session's main window.
PageStack& notebook();
// Opens the descriptor as a script job of its own tab.
PageItem* open_script(const std::string& path);
// Closes every job of the notebook and waits until their tabs are gone.
void close_all();
// Whether the job's thread has started and waits for its next run.
bool idle(PageItem* job);

// The process log's text so far.
std::string process_log();

// Runs the event loop until done() holds; false when it did not within the time.
bool run_events_until(const std::function<bool()>& done, int timeout_ms = 10000);

// The top-level dialogs shown now, the About window aside.
std::vector<wxDialog*> shown_dialogs();

// While it lives, answers each dialog that is shown with the next action of the list:
// the action is called with the window once the window has been shown for a few timer
// ticks, and is given the ticks the event loop served while it was shown.
class Answerer {
public:
    using Action = std::function<void(wxDialog*)>;
    explicit Answerer(std::vector<Action> actions);
    ~Answerer();
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    int answered() const;
    // The titles of the windows answered, in order.
    const std::vector<std::string>& titles() const;
    // Event-loop ticks served while the first window was shown, before its answer.
    int ticks_while_shown() const;

private:
    struct State;
    State* state_;
};

// Actions: a press of the button with the identifier; the close box.
Answerer::Action press(int button_id);
Answerer::Action close_box();

}  // namespace window_test
