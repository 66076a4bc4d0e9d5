/*
 * Forwards a drawing's window operations to the job_window services, and hands changes of its
 * page's lists to the task list as tasks on the page pointer. The two kinds meet in swap_redraw
 * and merge_redraw, which end with redraw. The thread index taken at construction goes into the
 * trace entries and the tasks, whichever thread makes the later call.
 */
#include "drawing/fdrawing.h"

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/job_window.h"
#include "run/task_list.h"

FDrawing::FDrawing() : owner_thread(static_cast<int16_t>(current_thread_index(-1))) {
    TRACE_OWNED("FDrawing::FDrawing1", owner_thread);
}

FDrawing::FDrawing(void* window, PlotStyle* plot_style)
    : Drawing(window, plot_style), owner_thread(static_cast<int16_t>(current_thread_index(-1))) {
    TRACE_OWNED("FDrawing::FDrawing2", owner_thread);
}

FDrawing::~FDrawing() { job_window::release_drawing(*this); }

void FDrawing::redraw() { job_window::redraw_drawing(*this); }

void FDrawing::explode() { job_window::explode_drawing(*this); }

void FDrawing::setrotatable(bool flag) { job_window::set_drawing_rotatable(*this, flag); }

void FDrawing::swap_redraw() {
    TRACE_OWNED("FDrawing::swap_redraw", owner_thread);
    task_list().call(kTaskSwapLists, page.get(), 0, nullptr, 0, nullptr, "FDrawing::swap_redraw", owner_thread);
    // The repaint comes after the task so that the pane shows the lists just swapped in.
    redraw();
}

void FDrawing::merge_redraw() {
    TRACE_OWNED("FDrawing::merge_redraw", owner_thread);
    task_list().call(kTaskMergeLists, page.get(), 0, nullptr, 0, nullptr, "FDrawing::merge_redraw", owner_thread);
    redraw();
}

bool FDrawing::exportplot(const char* file, int kind, int width, int pen_width) {
    TRACE_OWNED("FDrawing::exportplot", owner_thread);
    return job_window::export_drawing(*this, file, kind, width, pen_width);
}
