// The batch program's job window services: the window operations do nothing, a job's
// end is handed to the task loop (task 37), BATCH children are started on the main
// thread, and the Q key of the console interrupts a run (read on the main thread
// without holding the job up, console_key.h).
#include "run/job_window.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "batch/console_key.h"
#include "batch/page_item.h"
#include "drawing/fdrawing.h"
#include "drawing/vector_export.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {

// The console is read on the main thread, several system calls a reading, while the
// solver's loops test for an interrupt every few dozen cells on every worker: the key
// is read at most once in this many milliseconds, far below what a typist notices.
constexpr int64_t kKeyPollMilliseconds = 10;

// Whether the calling thread is the one to read the console now: the first to ask once
// the interval since the last reading is over.
bool key_poll_due() {
    static std::atomic<int64_t> last_poll{INT64_MIN / 2};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = last_poll.load(std::memory_order_relaxed);
    if (now - last < kKeyPollMilliseconds) return false;
    return last_poll.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

// The reading asked of the main thread and not made yet, and the key of the last one
// made; the main thread writes the key before it clears the request.
std::atomic<bool> reading_asked{false};
std::atomic<char> key_read{0};

bool is_interrupt_key(char key) { return key == 'Q' || key == 'q'; }

// Asks until a Y or N arrives (either case; line ends are skipped, any other character
// asks again). The end of input answers N, so that a closed console never loops.
bool ask_terminate(const char* question) {
    for (;;) {
        std::fputs(question, stdout);
        std::fflush(stdout);
        for (;;) {
            int c = std::getchar();
            if (c == EOF || c == 'N' || c == 'n') return false;
            if (c == 'Y' || c == 'y') return true;
            if (c != '\n' && c != '\r') break;
        }
    }
}

}  // namespace

void console_key::read_for_poll() {
    char key = 0;
    if (platform::poll_console_key()) {
        const int c = std::getchar();
        if (c != EOF) key = static_cast<char>(c);
    }
    key_read.store(key, std::memory_order_relaxed);
    reading_asked.store(false, std::memory_order_release);
}

char console_key::take(int caller) {
    bool idle = false;
    if (!reading_asked.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return 0;
    const char key = key_read.exchange(0, std::memory_order_relaxed);
    if (is_interrupt_key(key)) {
        reading_asked.store(false, std::memory_order_release);
        return key;
    }
    // On the main thread the reading is made here: a task it pushed would wait for its
    // own loop.
    if (is_thread_at(kMainThreadIndex))
        read_for_poll();
    else
        task_list().push(kTaskKeyPoll, nullptr, 0, nullptr, 0, nullptr, nullptr, caller);
    return key;
}

void job_window::link(PageItem* page, PDEThread* thread) {
    if (!page || !thread) return;
    page->consolidate = thread->consolidate;
    page->output_subfolder = thread->output_subfolder;
}

PDEThread* job_window::create_job(const BString& path, bool batch_child) {
    check_gui_thread("PDEThread::nogui_batch_run");
    PageItem* page = PageItem::make(path);
    try {
        page->thread = std::make_unique<PDEThread>(path, batch_child, page);
    } catch (...) {
        PageItem::destroy(page);
        throw;
    }
    if (page->thread->construction_failed()) {
        count_failed_job();
        PageItem::destroy(page);
        return nullptr;
    }
    return page->thread.get();
}

void job_window::edit_mode(PageItem*, int) {}
void job_window::active_tab(PageItem*, bool) {}
void job_window::clear_plot_panel(PDEThread&) {}
void job_window::create_plot_panel(PDEData&, int) {}
void job_window::set_pane_plot(PDEData&, int, Plot*) {}
void job_window::set_pane_caption(PDEData&, int, const char*) {}
void job_window::set_pane_sequence(PDEData&, int, int) {}
void job_window::connect_pane(PDEData&, int, FDrawing&, int, bool) {}
void job_window::redraw_drawing(FDrawing&) {}
void job_window::explode_drawing(FDrawing&) {}
void job_window::set_drawing_rotatable(FDrawing&, bool) {}
void job_window::set_pane_rotatable(PDEData&, int, bool) {}
void job_window::set_pane_redraw_kind(void*, int) {}
void job_window::release_drawing(FDrawing&) {}
// No panes to take bitmaps from: the vector kinds are written on the calling thread.
bool job_window::export_drawing(FDrawing& drawing, const char* file, int kind, int width, int pen_width) {
    if (kind < 1 || kind > VectorExport::kSvg) return false;
    drawing.export_page(file, kind, width, pen_width);
    return true;
}
void job_window::display_plot_group(PDEData&, const NVector&) {}
void job_window::display_all(PDEData&) {}
void job_window::sync_plot_panel(PDEData&, const char*) {}
void job_window::enable_stop_batch(bool) {}
void job_window::hide_tab(PDEThread&) {}
void job_window::auto_quit(PDEThread&) {}
void job_window::check_save(const BString&) {}
void job_window::delay_progress(PDEThread&, int, int) {}
void job_window::progress_start(PDEData&, const char*, int, bool) {}
void job_window::progress_update(PDEData&, int) {}
void job_window::progress_increment(PDEData&, int) {}
void job_window::progress_idle(PDEData&) {}
void job_window::node_status_start(PDEData&, int) {}
void job_window::conv_status_start(PDEData&, int, double) {}
void job_window::error_status_start(PDEData&, int, double, double) {}
void job_window::error_status_start2(PDEData&, int, double, double, double, double) {}
void job_window::time_status_start(PDEData&, int) {}
void job_window::status_push_xy(PDEData&, StatusChart, int, double, double) {}
void job_window::status_push_step(PDEData&, StatusChart, int, double) {}
void job_window::status_push_bar(PDEData&, StatusChart, double) {}
void job_window::status_sync(PDEData&, StatusChart) {}
void job_window::status_rename(PDEData&, StatusChart, const char*) {}
void job_window::status_clear(PDEData&, StatusChart) {}
void job_window::resize_side_panel(PDEData&, int, int) {}
void job_window::clear_status_rows(PDEData&, int) {}
int job_window::report_status_row(PDEData&, int, const char*, const char*) { return 0; }
int job_window::report_times(PDEData&, int row, const BString&, const BString&, int) { return row; }

void job_window::show_parse_error(PDEThread&, const RTException& error) {
    std::printf("***** %s\n", error.message() ? error.message() : "");
}

void job_window::start_batch_child(PDEThread& parent, const BString& name) { parent.nogui_batch_run(name); }

void job_window::close_job(PDEThread& thread) {
    task_list().push(kTaskDestroyJob, &thread, 0, nullptr, 0, nullptr, nullptr, thread.index());
}

void job_window::poll_console_interrupt(PDEData& run, int caller) {
    TRACE_OWNED("PDEData::test_interrupt", caller);
    if (!key_poll_due()) return;
    const char key = console_key::take(caller);
    if (key != 'Q' && key != 'q') return;
    std::string question = format_text("\nTerminate %s (Y/N)?", run.script_name.c_str());
    if (!ask_terminate(question.c_str())) return;
    PDEThread* job = run.job_thread;
    if (job && job->batch_child && ask_terminate("\nTerminate Batch run (Y/N)?") && job->parent)
        job->parent->terminate_batch = true;
    run.log_line("User Interrupt");
    throw_close();
}
