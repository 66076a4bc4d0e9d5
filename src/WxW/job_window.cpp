// The desktop program's job window services. The windows they move (job tabs, plot
// panels, side panels, gauges) come with the job pages; until then each does what the
// batch program does, no window work, and the operations that hand a job to the main
// thread go through the task queue like every window operation.
#include "run/job_window.h"

#include <memory>

#include "WxW/page_item.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

void job_window::link(PageItem* page, PDEThread* thread) {
    if (!page || !thread) return;
    page->consolidate = thread->consolidate;
    page->output_subfolder = thread->output_subfolder;
}

PDEThread* job_window::create_job(const BString& path, bool batch_child) {
    check_gui_thread("PageStack::GUIcreatejob");
    PageItem* page = PageItem::make(path);
    try {
        page->thread = std::make_unique<PDEThread>(path, batch_child, page);
    } catch (...) {
        PageItem::destroy(page);
        throw;
    }
    if (page->thread->construction_failed()) {
        PageItem::destroy(page);
        return nullptr;
    }
    return page->thread.get();
}

void job_window::edit_mode(PageItem*, int) {}
void job_window::active_tab(PageItem*, bool) {}
void job_window::clear_plot_panel(PDEThread&) {}
void job_window::enable_stop_batch(bool) {}
void job_window::hide_tab(PDEThread&) {}
void job_window::delay_progress(PDEThread&, int, int) {}
void job_window::resize_side_panel(PDEData&, int, int) {}
void job_window::clear_status_rows(PDEData&, int) {}
int job_window::report_status_row(PDEData&, int, const char*, const char*) { return 0; }
int job_window::report_times(PDEData&, int row, const BString&, const BString&, int) { return row; }
void job_window::poll_console_interrupt(PDEData&, int) {}

void job_window::show_parse_error(PDEThread& thread, const RTException& error) {
    task_list().call(kTaskCatchParseError, &thread, 0, const_cast<RTException*>(&error), 0, nullptr,
                     "PDEPage::catch_parserror", current_thread_index(-1));
}

void job_window::start_batch_child(PDEThread& parent, const BString& name) {
    task_list().call(kTaskBatchRun, const_cast<BString*>(&name), 0, &parent, 0, nullptr, "PageStack::batch_run",
                     current_thread_index(-1));
}

void job_window::close_job(PDEThread& thread) {
    task_list().push(kTaskCloseJob, thread.page, 0, &thread, 0, nullptr, nullptr, thread.index());
}
