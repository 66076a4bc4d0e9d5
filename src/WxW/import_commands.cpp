// DXF drawings opened from the desktop: File > Import > DXF 2d, File > Open File, a
// drop, Open Recent or a drawing named at start-up convert the drawing into the script
// beside it (folder + name + ".pde"), which then opens as a script job. A script that
// another tab holds is that tab's: a script job's file is never converted over, and an
// editor-only tab on it is closed first, so that one file never has two tabs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/rules/script_file.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "output/transfer/dxf_converter.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

MainWindow* main_window() { return global_data().main_window; }

// Text for the calling thread's debug file (the main thread's "Calydor8_debug.txt"), as
// it is: no stamp, no line feed.
void thread_log(const std::string& text) {
    ThreadContext* context = find_thread_context(-1);
    FILE* file = context && context->error_file ? context->error_file : default_error_file();
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fflush(file);
}

bool ask_overwrite(const std::string& script, bool dropped) {
    std::string question = dropped ? format_text("Target PDE file exists :\n%s\nOverwrite?", script.c_str())
                                   : std::string("Target PDE file exists.  Overwrite?");
    return Dialog::askyesno(main_window(), nullptr, question.c_str(), true, Dialog::kQuestion, false);
}

}  // namespace

bool PageStack::import_drawing(const BString& path, bool dropped) {
    BString directory, name, extension;
    split_path(path, directory, name, extension, '/');
    if (!dropped) {
        thread_log(format_text("DXF File %s", path.c_str()));
        thread_log(format_text("PATH=<%s> PDENAME=<%s> EXT=<%s>", directory.c_str(), name.c_str(), extension.c_str()));
    }
    DxfConverter converter;
    converter.set_names(name.c_str(), directory.c_str(), ".pde");
    BString script(converter.output_path().c_str());
    PageItem* holder = find_item(normal_job_path(script));
    // A script job's thread reads its file while it runs: its script is not replaced.
    if (holder && holder->type != job_type::kEditorOnly && refuse_held(script, nullptr)) return false;
    std::error_code failure;
    if (std::filesystem::exists(script.c_str(), failure) && !ask_overwrite(script.c_str(), dropped)) return false;
    // The user agreed to overwrite: an editor-only tab on the script goes without
    // questions before the conversion, so that the new job is the file's only tab.
    if ((holder = find_item(normal_job_path(script)))) GUIclosejob(holder);
    int result = 0;
    try {
        result = converter.convert();
    } catch (const RTException& e) {
        // A drawing refused whole leaves no script. Raised through the toolkit's event
        // dispatch, the error would end the program and every job with it.
        Dialog::errordlg(main_window(), "Error", e.message(), false);
        return false;
    }
    if (result != 0) {
        if (dropped) {
            Dialog::askok(main_window(), nullptr, format_text("DXF conversion failed :\n%s", path.c_str()).c_str(),
                          Dialog::kInformation, false);
            return false;
        }
        Dialog::askok(main_window(), nullptr, "DXF Conversion Failed!", Dialog::kInformation, false);
    }
    return GUIcreatejob(script, job_type::kScript, false, false) != nullptr;
}
