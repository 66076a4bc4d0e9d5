// The desktop program's table of task codes: the operations the main thread runs for
// job, viewer and worker threads, from the notebook's idle handler, besides those both
// programs share. A code whose operation is not built yet, like every code without an
// operation, is an "Illegal Task".
#include <cstdint>
#include <cstdio>
#include <string>
#include <wx/app.h>
#include <wx/defs.h>

#include "WxW/inner_dialog.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/plot_panel.h"
#include "WxW/plot_pane.h"
#include "WxW/progress_gauge.h"
#include "WxW/rules/export_rules.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "baselib/runtime/bfile.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/shared_tasks.h"
#include "run/task_list.h"

namespace {

// Task 11: every job closes; when all have, the event loop ends.
void exit_all() {
    GlobalData& settings = global_data();
    if (!settings.loop_running || !settings.job_notebook) return;
    if (!settings.job_notebook->GUIexitall()) return;
    settings.loop_running = false;
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

// Task 46: the window of a question from another thread, shown without a modal loop.
void show_dialog(Dialog* request) {
    auto* window = new innerDialog(request, false);
    window->Show();
    // No modal loop gives the first button the keyboard: Return answers it, as in a
    // question asked on the main thread.
    if (wxWindow* first = window->FindWindow(wxID_YES)) first->SetFocus();
}

// Task 47: the answered question's window goes.
void destroy_dialog(Dialog* request) {
    if (request->window) request->window->Destroy();
    request->window = nullptr;
}

PDEPanel* panel_of(const TaskRecord& task) { return static_cast<PDEPanel*>(task.target); }

// Task 23: a damaged list is the plot file's fault, told to the reading thread rather
// than reported here as an internal one.
void read_plot(const TaskRecord& task) {
    try {
        panel_of(task)->GUIreadplot(*static_cast<BFile*>(task.first_pointer), task.first_int, task.second_int > 1,
                                    (task.second_int & 1) != 0);
    } catch (const RTException& error) {
        if (auto* refusal = static_cast<std::string*>(task.second_pointer))
            *refusal = error.message() ? error.message() : "Bad Drawlist";
        else
            throw;
    }
}

// The plot panel's tasks; true when the code is one of them.
bool run_panel_task(const TaskRecord& task) {
    PDEPanel* panel = panel_of(task);
    switch (task.code) {
        case kTaskExplode: panel->GUIexplode(task.first_int); return true;
        case kTaskImplode: panel->GUIimplode(task.first_int); return true;
        case kTaskNewPane: panel->GUIcreatepane(task.first_int, static_cast<const char*>(task.first_pointer)); return true;
        case kTaskDisplayPlotGroup: panel->GUIdisplayplotgroup(*static_cast<const NVector*>(task.first_pointer)); return true;
        case kTaskDisplayAll: panel->GUIdisplayall(); return true;
        case kTaskRedraw: panel->GUIredraw(task.first_int); return true;
        case kTaskShowLayout: panel->GUIshowlayout(); return true;
        case kTaskClearPlotPanel: panel->GUIclearplotpanel(task.first_int > 0); return true;
        case kTaskSetCaption: panel->GUIsetcaption(task.first_int, static_cast<const char*>(task.first_pointer)); return true;
        case kTaskReadPlot: read_plot(task); return true;
        default: return false;
    }
}

// Task 34: the viewer's group selector.
void build_selector(const TaskRecord& task) { static_cast<ViewPage*>(task.target)->build_selector(); }

PageStack* notebook() { return global_data().job_notebook; }
PageItem* job_of(const TaskRecord& task) { return static_cast<PageItem*>(task.target); }

// Task 8: the job thread has ended its close; once it is joined its job goes.
void close_job(const TaskRecord& task) {
    if (auto* thread = static_cast<BThread*>(task.first_pointer)) thread->wait();
    if (notebook()) notebook()->GUIclosejob(job_of(task));
}

}  // namespace

void TaskList::run_task(TaskRecord& task) {
    switch (task.code) {
        case kTaskNewFile: if (notebook()) notebook()->newfile(); break;
        case kTaskOpenFile: if (notebook()) notebook()->openfile(task.first_int); break;
        case kTaskSaveAsFile: if (notebook()) notebook()->saveasfile(job_of(task)); break;
        case kTaskViewFile: if (notebook()) notebook()->viewfile(); break;
        case kTaskExitAll: exit_all(); break;
        case kTaskCloseFile: if (notebook()) notebook()->closefile(job_of(task), false); break;
        case kTaskCloseJob: close_job(task); break;
        case kTaskEditMode: if (notebook()) notebook()->GUIeditmode(job_of(task), static_cast<unsigned>(task.first_int)); break;
        case kTaskButtonState:
            if (notebook()) notebook()->GUIsetbuttonstate(job_of(task), static_cast<unsigned>(task.first_int));
            break;
        case kTaskHideTab: if (notebook()) notebook()->GUIhidetab(job_of(task)); break;
        case kTaskActiveTab: if (notebook()) notebook()->GUIactivetab(job_of(task), task.first_int > 0); break;
        case kTaskRunJob: if (notebook()) notebook()->runjob(job_of(task), task.first_int > 0); break;
        case kTaskStopMenu: exec_error("StopMenu Task"); break;
        case kTaskBatchRun:
            if (notebook())
                notebook()->GUIbatchrun(*static_cast<const BString*>(task.target),
                                        *static_cast<PDEThread*>(task.first_pointer));
            break;
        case kTaskCatchParseError:
            if (auto* page = static_cast<GUIPage*>(task.target))
                page->GUIcatch_parserror(static_cast<const TextLoc*>(task.first_pointer),
                                         static_cast<const char*>(task.second_pointer));
            break;
        case kTaskCheckSave:
            if (notebook()) notebook()->check_save(*static_cast<const BString*>(task.target));
            break;
        case kTaskResizeSidePanel:
            static_cast<SidePanel*>(task.target)->GUIresizesidepanel(task.first_int);
            break;
        case kTaskProgress:
            static_cast<Progress*>(task.target)->GUIprogress(task.first_int, static_cast<const char*>(task.first_pointer),
                                                             task.second_int);
            break;
        case kTaskExportPlot:
            if (auto* window = static_cast<PlotWindow*>(task.target))
                window->exportplot(static_cast<const char*>(task.first_pointer), task.first_int & 0xFFFF,
                                   export_rules::unpacked_width(task.second_int),
                                   export_rules::unpacked_pen(task.second_int));
            break;
        case kTaskBuildSelector: build_selector(task); break;
        case kTaskShowDialog: show_dialog(static_cast<Dialog*>(task.target)); break;
        case kTaskDestroyDialog: destroy_dialog(static_cast<Dialog*>(task.target)); break;
        default:
            if (run_panel_task(task)) break;
            if (!run_shared_task(task)) Dialog::askok("Error", "Illegal Task");
            break;
    }
}

// The main thread sleeps in the event loop: the first task of an empty queue wakes it
// with an idle event, and the notebook's idle handler drains the queue.
void TaskList::wake_main_thread(int count) {
    if (count == 1) wxWakeUpIdle();
}
