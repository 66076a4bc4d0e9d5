// The desktop program's job window services. The job tabs, editors and plot pages are
// moved here; the windows not built yet (plot panels, side panels, gauges) do what the
// batch program does, no window work. The operations that hand a job to the main
// thread go through the task queue like every window operation.
#include "run/job_window.h"

#include <wx/app.h>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/page_stack.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

void job_window::link(PageItem* page, PDEThread* thread) {
    if (!page || !thread) return;
    page->consolidate = thread->consolidate;
    page->output_subfolder = thread->output_subfolder;
}

PDEThread* job_window::create_job(const BString& path, bool batch_child) {
    check_gui_thread("PageStack::GUIcreatejob");
    PageStack* notebook = global_data().job_notebook;
    PageItem* job = notebook ? notebook->GUIcreatejob(path, job_type::kScript, batch_child, batch_child) : nullptr;
    return job ? job->thread.get() : nullptr;
}

void job_window::edit_mode(PageItem* page, int flags) {
    if (!page) return;
    task_list().call(kTaskEditMode, page, flags, nullptr, 0, nullptr, "PageStack::editmode", current_thread_index(-1));
}

void job_window::active_tab(PageItem* page, bool flag) {
    if (!page) return;
    task_list().call(kTaskActiveTab, page, flag ? 1 : 0, nullptr, 0, nullptr, "PageStack::activetab",
                     current_thread_index(-1));
}

void job_window::hide_tab(PDEThread& thread) {
    task_list().call(kTaskHideTab, thread.page, 0, nullptr, 0, nullptr, "PageStack::hidetab", thread.index());
}

void job_window::check_save(const BString& path) {
    task_list().call(kTaskCheckSave, const_cast<BString*>(&path), 0, nullptr, 0, nullptr, "PageStack::check_save",
                     current_thread_index(-1));
}

void job_window::clear_plot_panel(PDEThread&) {}
// The job thread never touches a window: the item is switched on the main thread.
void job_window::enable_stop_batch(bool on) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([on] {
        if (MainWindow* window = global_data().main_window) window->enable_stop_batch(on);
    });
}
void job_window::delay_progress(PDEThread&, int, int) {}
void job_window::resize_side_panel(PDEData&, int, int) {}
void job_window::clear_status_rows(PDEData&, int) {}
int job_window::report_status_row(PDEData&, int, const char*, const char*) { return 0; }
int job_window::report_times(PDEData&, int row, const BString&, const BString&, int) { return row; }
void job_window::poll_console_interrupt(PDEData&, int) {}

void job_window::show_parse_error(PDEThread& thread, const RTException& error) {
    PDEPage* page = thread.page ? thread.page->plot_page : nullptr;
    if (page) page->catch_parserror(error.place(), error.message() ? error.message() : "");
}

void job_window::start_batch_child(PDEThread& parent, const BString& name) { PageStack::batch_run(name, parent); }

void job_window::auto_quit(PDEThread&) { PageStack::autoquit(); }

void job_window::close_job(PDEThread& thread) {
    task_list().push(kTaskCloseJob, thread.page, 0, &thread, 0, nullptr, nullptr, thread.index());
}
