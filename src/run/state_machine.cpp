// The job thread's body: one loop over the job states. Each pass polls the request
// word, runs the action of the current state under a recovery point and turns any
// error into the job's next state. Every path ends in PDEClose, which always finishes:
// the front end then destroys the job.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "output/plots/status_mesh.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "run/task_list.h"

namespace {

constexpr int kBannerWidth = 64;
constexpr int kDelayStepMs = 1000;

bool batch_program() { return global_data().batch_program; }

PDEData& run_of(PDEThread& thread) {
    if (!thread.run_context) exec_error("The job has no run context");
    return *thread.run_context;
}

}  // namespace

void PDEThread::run() {
    try {
        state_machine();
    } catch (...) {
        log_message("PDEThread %s left its state loop by an exception\n", script_name.c_str());
    }
    // However the loop ended, the job is closed so that the front end can destroy it.
    if (job_state.load() != PDEEnded) state_close();
}

void PDEThread::state_machine() {
    TRACE_OWNED("PDEThread::state_machine", index());
    std::string start = format_text("START THREAD %d %s %s\n", index(), script_name.c_str(),
                                    batch_child ? "BATCHSLAVE" : "");
    if (FILE* process_debug = thread_context_at(kMainThreadIndex)->error_file) {
        std::fputs(start.c_str(), process_debug);
        std::fflush(process_debug);
    }
    std::fputs(start.c_str(), debug_file_);
    std::fflush(debug_file_);
    platform::set_signals();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    while (job_state.load() != PDEEnded) one_pass();
}

void PDEThread::one_pass() {
    int state = job_state.load();
    try {
        try {
            poll_request();
            int signal = platform::run_with_recovery([this] { run_state(); }, index());
            if (signal) throw platform::signal_error("PDEThread::state_machine");
        } catch (const RTException& e) {
            if (is_out_of_memory(e))
                handle_out_of_memory(state);
            else
                handle_error(e);
        } catch (const std::bad_alloc&) {
            handle_out_of_memory(state);
        } catch (int code) {
            handle_integer(code);
        } catch (...) {
            handle_unknown();
        }
    } catch (...) {
        log_message("PDEThread %s: an error while handling an error; the job closes\n", script_name.c_str());
        failed_ = true;
        job_state = PDEClose;
    }
    // An error in the end of a run does not repeat it: the job closes instead.
    if (state == PDEDone && job_state.load() == PDEDone) job_state = PDEClose;
}

// A stop written between the poll and the reset is not lost: the reset takes the word
// as it is then.
void PDEThread::poll_request() {
    take_stop_signal();
    int first = test_interrupt_flag(&request_word);
    int latest = request_word.exchange(kRequestNone);
    int request = latest == kRequestClose || latest == kRequestStopNow ? latest : first;
    if (request == kRequestClose) job_state = PDEClose;
    else if (request == kRequestStopNow) job_state = PDEDone;
}

void PDEThread::run_state() {
    int state = job_state.load();
    if (report_flags::timing()) {
        if (const char* name = pde_state_name(state)) log_line(name);
    }
    RunStages& stages = run_stages();
    switch (state) {
        case PDEStart:
            job_state = PDEIdle;
            started.post("PDEThread::run");
            state_idle();
            break;
        case PDEIdle: state_idle(); break;
        case PDENamed: state_named(); break;
        case PDEDefined: state_defined(); break;
        case PDEParsed: state_parsed(); break;
        case PDEGridded: state_gridded(); break;
        case PDEAnalyzed: job_state = stages.runjob(run_of(*this)); break;
        case PDESolved: job_state = stages.finalplots(run_of(*this)); break;
        case PDEEndStage: state_end_stage(); break;
        case PDEDone: state_done(); break;
        case PDEStop: state_stop(); break;
        case PDEClose: state_close(); break;
        case PDEBatchrun: state_batchrun(); break;
        default: break;   // numbers without an action
    }
}

void PDEThread::state_idle() {
    job_window::edit_mode(page, 8);
    job_window::active_tab(page, false);
    run_semaphore.wait("PDEThread::run::pdeidle");
    if (report_flags::timing()) log_line("PDEIdle Resumes\n");
}

void PDEThread::state_named() {
    last_elapsed_shown = 0;
    last_cpu_shown = 0;
    job_start = GlobalData::clock_ms();
    set_log_origin(job_start);
    job_cpu_start = platform::cpu_milliseconds();
    open_logfile();
    context()->memory = 0;
    stage_number = 1;
    job_window::clear_plot_panel(*this);
    close_plot_file();
    write_banner();
    job_state = PDEDefined;
}

void PDEThread::write_banner() {
    const GlobalData& settings = global_data();
    std::string rule(kBannerWidth, '=');
    DateTime now;
    now.now(0);
    BString when;
    now.text(when);
    std::fprintf(debug_file_, "\n%s\n", rule.c_str());
    std::fprintf(debug_file_, "===  %s  %s\n", settings.full_title.c_str(), settings.banner[kRightsNotice].c_str());
    std::fprintf(debug_file_, "===  %s%s%s %s\n", script_folder.c_str(), script_name.c_str(), extension.c_str(),
                 when.c_str());
    std::fprintf(debug_file_, "%s\n", rule.c_str());
    std::fflush(debug_file_);
}

// The previous run's context goes, with its workers' memory folded into the thread's.
void PDEThread::end_run_context() {
    if (!run_context) return;
    // A pane menu or the rotation controls may hold the run's plot action lock on the
    // main thread: the context goes only once they have let it go.
    run_context->plot_lock.lock("PDEData::destructor", index());
    run_context->plot_lock.unlock("PDEData::destructor");
    run_context->remove_tree_names();
    run_context.reset();
    memory_kib(true);
    context()->memory = 0;
}

void PDEThread::state_defined() {
    job_window::edit_mode(page, 4);
    job_window::active_tab(page, true);
    {
        // The Stop command reads the run context under the close lock, so the old context
        // goes and the new one comes under it too.
        Locker hold(close_lock, "PDEThread::pdedefined", index());
        end_run_context();
        run_context = std::make_unique<PDEData>(this, script_name, script_folder, stage_number, batch_child);
    }
    PDEData& run = *run_context;
    run.domain_review = domain_review;
    run.stage = stage_number;
    parse_start = GlobalData::elapsed_ms(0);
    run.plot_file = &plot_file_;
    run.install_tree_names();
    job_state = run_stages().parse(run);
    start_pool();
}

void PDEThread::state_parsed() {
    PDEData& run = run_of(*this);
    if (batch_list) job_window::enable_stop_batch(true);
    job_window::edit_mode(page, 2);
    if (domain_review) run.automesh = false;
    job_state = run_stages().gridgen(run);
    task_list().sync("PDEThread::state_machine", index());
}

void PDEThread::state_gridded() {
    PDEData& run = run_of(*this);
    if (optimise) run_stages().optimize(run);
    job_state = run_stages().analyze(run);
}

void PDEThread::state_end_stage() {
    task_list().sync("PDEThread::run:pdeendstage", index());
    PDEData& run = run_of(*this);
    job_state = run_stages().nextstage(run);
    stage_number = run.stage;
}

void PDEThread::state_done() {
    task_list().sync("PDEThread::run:pdedone", index());
    if (run_context) DoPlot::job_ended(*run_context);   // its mesh stays as it is now
    job_window::edit_mode(page, 8);
    if (!batch_child && run_context && run_context->stop_code.load() > 0) log_line(" User Interrupt\n");
    // Only a run that has a solution has anything to restart from.
    const Config* preferences = global_data().preferences;
    if (run_context && run_context->autotransfer && preferences && preferences->autotransfer &&
        run_context->has_solution)
        run_stages().write_restart(*run_context);
    stop_pool("PDEThread::pdedone");
    if (batch_child || global_data().exit_when_done) {
        job_state = PDEClose;
    } else {
        log_time_stamp("Problem");
        job_state = PDEIdle;
    }
}

void PDEThread::state_stop() {
    task_list().sync("PDEThread::run:pdestop", index());
    job_state = run_stages().stop(run_of(*this), job_state.load());
    job_window::edit_mode(page, 8);
}

// The close of a job: every step runs even when one before it fails, and the job always
// ends with the front end told to destroy it.
void PDEThread::state_close() {
    auto step = [this](const char* what, auto&& action) {
        try {
            action();
        } catch (const RTException& e) {
            failed_ = true;
            e.report(debug_file_, what);
        } catch (...) {
            failed_ = true;
            log_message("PDEThread %s: unknown exception in %s\n", script_name.c_str(), what);
        }
    };
    step("PDEThread::run:pdeclose", [this] { task_list().sync("PDEThread::run:pdeclose", index()); });
    bool locked = false;
    step("PdeClose", [this, &locked] { locked = close_lock.lock("PdeClose", index()); });
    step("serviceshutdown", [this] {
        stop_pool("serviceshutdown");
        context()->release_work_matrices();
    });
    if (!batch_program()) step("PDEThread::close", [this] { close_steps(); });
    // Told while the job log is open, and before the front end counts the job.
    flush_debug_file();
    if (batch_child) {
        job_log_ = nullptr;   // the parent's
    } else if (job_log_) {
        log_time_stamp("Stop");
        std::fclose(job_log_);
        job_log_ = nullptr;
    }
    context()->job_log = debug_file_;
    if (run_context) {
        step("Control::do_close", [this] { run_stages().close(*run_context); });
        step("PDEThread::run:pdeclose", [this] { task_list().sync("PDEThread::run:pdeclose", index()); });
        step("PDEData::destructor", [this] { end_run_context(); });
        run_context.reset();
    }
    job_state = PDEEnded;
    step("PDEThread::run:pdeclose", [this] { task_list().sync("PDEThread::run:pdeclose", index()); });
    flush_debug_file();
    if (global_data().exit_when_done && !batch_child)
        step("PageStack::autoquit", [this] { job_window::auto_quit(*this); });
    step("PDEThread::closejob", [this] { job_window::close_job(*this); });
    if (locked) close_lock.unlock("PdeClose");
}

// The desktop program's close of an interrupted or delayed BATCH child.
void PDEThread::close_steps() {
    if (!batch_child) return;
    if (run_context && run_context->stop_code.load() > 0) {
        terminate_batch = true;
        if (parent && global_data().stop_batch) parent->terminate_batch = true;
        Dialog::warndlg("Interrupt", "Program Stopped by User!");
        log_line(" User Interrupt\n");
        std::string question = format_text("Do you want to terminate BATCH run\n %s?",
                                           parent ? parent->script_name.c_str() : "");
        if (Dialog::askyesno(nullptr, question.c_str(), true) && parent) parent->terminate_batch = true;
    }
    if (terminate_batch.load()) return;
    job_window::delay_progress(*this, 0, batch_delay);
    task_list().sync("PDEThread::run:batchdelay", index());
    for (int second = 1; second <= batch_delay; ++second) {
        job_window::delay_progress(*this, second, batch_delay);
        task_list().sync("PDEThread::run:batchdelay", index());
        if (!terminate_batch.load()) sleep_ms(kDelayStepMs);
    }
}

void PDEThread::state_batchrun() {
    GlobalData& settings = global_data();
    if (settings.parse_only) batch_delay = 0;
    if (batch_names.length() > 0 && !terminate_batch.load() && !settings.stop_batch &&
        settings.stop_signal.load() == 0) {
        BString name(batch_names[1]);
        if (runs_already(name)) {
            std::string text = format_text("BATCH entry %s is refused: it is this list itself or a list that runs it.",
                                           name.c_str());
            log_message("%s\n", text.c_str());
            Dialog::warndlg("Batch", text.c_str());
            count_failed_entry();
            batch_names.remove_at(1);
            return;
        }
        std::string line = format_text("Batch_Run %s\n", name.c_str());
        std::fputs(line.c_str(), debug_file_);
        std::fflush(debug_file_);
        if (batch_program()) std::printf("--START-- %s\n", name.c_str());
        job_window::start_batch_child(*this, name);
        job_window::enable_stop_batch(true);
        run_semaphore.wait("PDEThread::run:pdebatchrun");
        task_list().sync("PDEThread::run:pdebatchrun", index());
        std::fprintf(debug_file_, "AFTER Batch_Run %s\n", name.c_str());
        if (report_flags::flush()) std::fflush(debug_file_);
        child = nullptr;
        batch_names.remove_at(1);
        return;
    }
    log_time_stamp("Batch");
    job_state = PDEClose;
    if (batch_program() || settings.exit_when_done || batch_child) return;
    Dialog::askok(settings.product_name.c_str(), "Batch Done.");
    job_window::edit_mode(page, 1);
    job_state = PDEIdle;
}

// ---- errors of an action ----

void PDEThread::handle_error(const RTException& e) {
    e.report(debug_file_, "PDEThread");
    int category = e.category();
    switch (category) {
        case stop_exec: handle_stop_exec(e); break;
        case sys_err: handle_system_error(e); break;
        case stop_parse: handle_parse_error(e); break;
        case stop_close: job_state = PDEClose; return;
        case stop_stages:
        case stop_grids:
        case stop_resits:
        case stop_modes:
        case stop_step:
        case stop_solver:
            // A finish level that no solver loop took: the run stops, where keeping the
            // state would run the same stage again for ever.
            job_state = job_state.load() < PDEEndStage ? PDEStop : PDEDone;
            return;
        case stop_now:
            Dialog::warndlg("Interrupt", "Program Stopped by User!");
            handle_user_stop(category);
            break;
        case stop_quit: handle_user_stop(category); break;
        default:
            // An unknown category would leave the state as it is and repeat the stage:
            // it ends the run like an internal fault.
            handle_stop_exec(e);
            break;
    }
    if (run_context) run_context->autotransfer = false;
}

// The user reads the message once, on the console or in the error box; the traceback,
// which only a developer can read, goes to the process log and the debug file.
void PDEThread::handle_stop_exec(const RTException& e) {
    failed_ = true;
    const char* traceback = e.traceback() ? e.traceback() : "";
    log_message("STOP_EXEC %s\n", traceback);
    const std::string shown = std::string("***** ") + (e.message() ? e.message() : "") + "\n";
    log_line(shown.c_str());
    const std::string traced = shown + traceback;
    log_message("%s\n", traced.c_str());
    std::fprintf(debug_file_, "%s\n", traced.c_str());
    std::fflush(debug_file_);
    if (batch_program()) {
        // The console line is the batch program's error box.
        std::printf("%s", shown.c_str());
        job_state = batch_child || global_data().silent ? PDEClose : PDEDone;
        return;
    }
    if (batch_child || global_data().silent) {
        job_state = PDEClose;
        return;
    }
    Dialog::errordlg(script_name.c_str(), shown.c_str());
    job_window::edit_mode(page, 1);
    job_state = PDEDone;
}

void PDEThread::handle_system_error(const RTException& e) {
    failed_ = true;
    ++system_errors;
    const std::string shown = std::string(e.message() ? e.message() : "") + "\n";
    log_line(shown.c_str());
    std::fprintf(debug_file_, "Catch System Error %d\n%s%s\n", e.saved_errno(), shown.c_str(),
                 e.traceback() ? e.traceback() : "");
    std::fflush(debug_file_);
    if (batch_child || global_data().silent || system_errors > 1) {
        job_state = PDEClose;
        return;
    }
    Dialog::errordlg(script_name.c_str(), shown.c_str());
    if (!batch_program()) job_window::edit_mode(page, 1);
    job_state = PDEDone;
}

void PDEThread::handle_parse_error(const RTException& e) {
    failed_ = true;
    if (batch_program()) {
        std::printf("***** %s\n", e.message() ? e.message() : "");
        job_state = PDEClose;
        return;
    }
    job_window::show_parse_error(*this, e);
    job_state = PDEIdle;
}

void PDEThread::handle_user_stop(int) {
    if (!batch_program()) job_window::edit_mode(page, 1);
    log_line(" User Interrupt\n");
    if (!batch_child) {
        job_state = PDEDone;
        return;
    }
    terminate_batch = true;
    const char* parent_name = parent ? parent->script_name.c_str() : "";
    bool yes;
    if (batch_program()) {
        std::string question = format_text("Do you want to terminate BATCH run%c%s?", ' ', parent_name);
        yes = Dialog::askyesno("Interrupt", question.c_str(), true);
    } else {
        std::string question = format_text("Do you want to terminate BATCH run%c%s?", '\n', parent_name);
        yes = Dialog::askyesno(nullptr, question.c_str(), true);
    }
    if (yes && parent) parent->terminate_batch = true;
    job_state = PDEClose;
}

void PDEThread::handle_integer(int code) {
    failed_ = true;
    std::string text = format_text("PDEThread has caught an INT=%d exception.\nProblem will terminate.", code);
    std::fprintf(debug_file_, "%s\n", text.c_str());
    std::fflush(debug_file_);
    Dialog::errordlg("Exception", text.c_str());
    if (run_context) run_context->autotransfer = false;
    job_state = PDEDone;
}

namespace {

// The stage a job state's action belongs to, as a user knows the run's steps.
const char* stage_of(int state) {
    switch (state) {
        case PDEDefined: return "the parse";
        case PDEParsed: return "the mesh generation";
        case PDEGridded: return "the equation analysis";
        case PDEAnalyzed: return "the solve";
        case PDESolved: return "the final plots";
        case PDEEndStage: return "the next stage";
        case PDEDone: return "the end of the run";
        default: return "the job";
    }
}

}  // namespace

// Reported like any error that ends a run, with the stage instead of a traceback: the
// allocation that failed says nothing a user can act on, the stage does.
void PDEThread::handle_out_of_memory(int state) {
    handle_stop_exec(RTException::RTException_from(format_text("%s in %s", kOutOfMemory, stage_of(state)).c_str(), "",
                                                   stop_exec));
    if (run_context) run_context->autotransfer = false;
}

// The job still closes: it must reach PDEClose so that the front end destroys it.
void PDEThread::handle_unknown() {
    failed_ = true;
    const char* text = "PDEThread has caught an unknown exception.\nProblem will terminate.";
    log_message("%s\n", text);
    Dialog::errordlg("Exception", text);
    if (run_context) {
        run_context->log_elapsed_time(text);
        run_context->autotransfer = false;
    }
    job_state = PDEClose;
}
