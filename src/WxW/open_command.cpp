// File > Open File, File > View and File > Import run under a recovery point of the main thread: a
// fatal signal inside the command becomes an error of the command for its caller. It
// sits apart from the other file commands because the editor's header declares a
// class Platform that the recovery point's header also names.
#include "WxW/page_stack.h"
#include "WxW/rules/file_kinds.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"

void PageStack::openfile(int mode) {
    int signal = platform::run_with_recovery([this, mode] { open_chosen_file(mode); }, thread_index_);
    if (signal) throw platform::signal_error("PageStack::openfile");
}

void PageStack::viewfile() { openfile(open_mode::kPlot); }

void PageStack::importdxf() { openfile(open_mode::kDxf); }

void PageStack::importobj() { openfile(open_mode::kObj); }
