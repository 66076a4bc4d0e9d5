// Running jobs from the desktop: the notebook's run, stop and pause of the selected job,
// the child jobs of a BATCH list and the exit once every job is done (-X). Everything
// here runs on the main thread, apart from the thread halves that hand their work to it.
#include <string>

#include "WxW/edit_page.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rotate_window.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "WxW/view_thread.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/stop_menu.h"
#include "baselib/runtime/thread_table.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {

// The states in which a job runs nothing that a stop or a pause could reach.
bool between_runs(const PDEThread& thread) {
    int state = thread.job_state.load();
    return state == PDEIdle || state == PDEDone || state == PDEClose;
}

// The rotation controls of the job's plot panel hold its run's plot action lock; a new
// run closes them first.
void cancel_rotation(PageItem& job) {
    RotateControls* controls = rotation_controls_of(job.plot_page ? job.plot_page->plot_panel : nullptr);
    if (controls && controls->is_open()) controls->cancel();
}

// The Stop command's hold on the job's close lock, under which the close stage frees the
// run context: an open Stop menu holds it already for the main thread; otherwise it is
// taken here. A lock held elsewhere means the job is closing, with nothing to stop.
class StopHold {
public:
    explicit StopHold(BMutex& close_lock) : lock_(close_lock) {
        const MainWindow* frame = global_data().main_window;
        if (frame && frame->holds_close_lock(lock_)) {
            held_ = true;
            return;
        }
        taken_ = lock_.try_lock("PageStack::stopbutton", kMainThreadIndex);
        held_ = taken_;
    }
    ~StopHold() {
        if (taken_) lock_.unlock("PageStack::stopbutton");
    }
    StopHold(const StopHold&) = delete;
    StopHold& operator=(const StopHold&) = delete;

    bool held() const { return held_; }

private:
    BMutex& lock_;
    bool held_ = false;
    bool taken_ = false;
};

}  // namespace

void PageStack::runjob(PageItem* job, bool review) {
    if (!job || !job->plot_page || !job->thread) return;
    // Only an idle job thread waits for a run: the state is the thread's own otherwise.
    int state = job->thread->job_state.load();
    if (state != PDEIdle && state != PDEStart) return;
    if (job->editor && job->editor->modified() && !job->editor->save()) {
        Dialog::errordlg(job, "Error",
                         "Calydor was not able to automatically save the script file.\nRun aborted.Please save "
                         "the script to a new name.",
                         false);
        return;
    }
    cancel_rotation(*job);
    job->plot_page->plot_panel->GUIclearplotpanel(false);
    if (job->editor) job->editor->Hide();
    job->plot_page->Show();
    if (PlotPane* mesh = job->plot_page->side_panel->mesh_pane) {
        mesh->displayed = true;
        mesh->Show();
    }
    job->Layout();
    job->plot_page->runjob(review);
}

namespace {

// A view job's Stop and Pause reach its thread while it reads the file.
bool reading(const ViewThread* viewer) { return viewer && viewer->request_word.load() == view_request::kRead; }

void stop_reading(PageItem& job, ViewThread& viewer) {
    const std::string question = format_text("Stop Reading %s?", job.name.c_str());
    // The reading waits for the answer: the question's loop goes on serving its tasks.
    viewer.interrupt_word = view_interrupt::kPause;
    const bool stop = Dialog::askyesno(&job, "Interrupt", question.c_str(), true, Dialog::kQuestion, false);
    viewer.interrupt_word = stop ? view_interrupt::kStop : view_interrupt::kNone;
}

void pause_reading(PageItem& job, ViewThread& viewer) {
    const std::string question = format_text("Pause %s\nContinue?", viewer.file_name().c_str());
    viewer.interrupt_word = view_interrupt::kPause;
    const int answer = Dialog::yesnodlg(&job, "Pause", question.c_str(), "Continue", "Halt", nullptr, false);
    viewer.interrupt_word = answer == 1 ? view_interrupt::kNone : view_interrupt::kStop;
}

ViewThread* viewer_of(PageItem* job) { return job && job->view_page ? job->view_page->viewer() : nullptr; }

}  // namespace

void PageStack::stopbutton(int id) {
    PageItem* job = active_job();
    if (ViewThread* viewer = viewer_of(job)) {
        if (id == command::kStopNow && reading(viewer)) stop_reading(*job, *viewer);
        return;
    }
    PDEThread* thread = job && job->plot_page ? job->thread.get() : nullptr;
    if (!thread) return;
    StopHold hold(thread->close_lock);
    if (!hold.held()) return;
    // Read at the moment of the change: a new stage replaces the run context while the
    // question is shown.
    auto set_stop_level = [thread, id] {
        if (PDEData* run = thread->run_context.get()) run->stop_code = stop_level(id);
    };
    if (id != command::kStopNow) {
        set_stop_level();
        return;
    }
    if (between_runs(*thread)) return;
    std::string question = format_text("Halt %s?", thread->script_name.c_str());
    if (!Dialog::askyesno(job, "Interrupt", question.c_str(), true, Dialog::kQuestion, false)) return;
    set_stop_level();
    PDEThread* child = thread->child.load();
    (child ? child : thread)->set_request(kRequestStopNow);
}

void PageStack::pausebutton() {
    PageItem* job = active_job();
    if (ViewThread* viewer = viewer_of(job)) {
        if (reading(viewer)) pause_reading(*job, *viewer);
        return;
    }
    PDEThread* thread = job && job->plot_page ? job->thread.get() : nullptr;
    if (!thread || between_runs(*thread)) return;
    std::string question =
        format_text("Pause:  %s\n\nDo you want to Continue running\nor stop and return to the Editor?",
                    thread->script_name.c_str());
    thread->set_request(kRequestPause);
    int answer = Dialog::yesnodlg(job, "Pause", question.c_str(), "Continue", "Edit", nullptr, false);
    thread->set_request(answer == 1 ? kRequestNone : kRequestStopNow);
}

void PageStack::GUIbatchrun(const BString& path, PDEThread& parent) {
    PageItem* made = GUIcreatejob(path, job_type::kScript, true, true);
    PDEThread* child = made ? made->thread.get() : nullptr;
    if (!child) {
        // No child will end and wake the parent: it goes on with its next name.
        parent.run_semaphore.post("PageStack::GUIbatchrun");
        return;
    }
    child->batch_child = true;
    child->batch_delay = parent.batch_delay;
    child->parent = &parent;
    parent.child = child;
    child->job_state = PDENamed;
    child->run_semaphore.post("PageStack::GUIbatchrun->gopde");
}

void PageStack::batch_run(const BString& path, PDEThread& parent) {
    task_list().call(kTaskBatchRun, const_cast<BString*>(&path), 0, &parent, 0, nullptr, "PageStack::batch_run",
                     current_thread_index(-1));
}

void PageStack::autoquit() {
    if (is_thread_at(kMainThreadIndex)) {
        if (PageStack* notebook = global_data().job_notebook) notebook->GUIexitall();
        return;
    }
    task_list().push(kTaskExitAll, nullptr, 0, nullptr, 0, nullptr, nullptr, current_thread_index(-1));
}
