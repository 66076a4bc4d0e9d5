// DXF drawings and OBJ models opened from the desktop: File > Import, File > Open File,
// a drop, Open Recent or a file named at start-up write a script beside the file
// (folder + name + ".pde"): a drawing is converted, a model gets a starter script that
// names its objects and groups. The script then opens as a script job. A script that
// another tab holds is that tab's: a script job's file is never written over, and an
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
#include "output/transfer/obj_import.h"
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

void say(const std::string& message) {
    Dialog::askok(main_window(), nullptr, message.c_str(), Dialog::kInformation, false);
}

struct ImportNames {
    BString directory;   // with its trailing separator
    BString name;
    BString extension;
};

// The file's parts; a menu's import notes them in the main thread's debug file under
// the kind's heading ("DXF File", "OBJ File").
ImportNames import_names(const BString& path, const char* heading, bool dropped) {
    ImportNames names;
    split_path(path, names.directory, names.name, names.extension, '/');
    if (!dropped) {
        thread_log(format_text("%s %s", heading, path.c_str()));
        thread_log(format_text("PATH=<%s> PDENAME=<%s> EXT=<%s>", names.directory.c_str(), names.name.c_str(),
                               names.extension.c_str()));
    }
    return names;
}

}  // namespace

bool PageStack::clear_import_target(const BString& script, bool dropped) {
    PageItem* holder = find_item(normal_job_path(script));
    // A script job's thread reads its file while it runs: its script is not replaced.
    if (holder && holder->type != job_type::kEditorOnly && refuse_held(script, nullptr)) return false;
    std::error_code failure;
    if (std::filesystem::exists(script.c_str(), failure) && !ask_overwrite(script.c_str(), dropped)) return false;
    // The user agreed to overwrite: an editor-only tab on the script goes without
    // questions before it is written, so that the new job is the file's only tab.
    if ((holder = find_item(normal_job_path(script)))) GUIclosejob(holder);
    return true;
}

bool PageStack::import_drawing(const BString& path, bool dropped) {
    ImportNames names = import_names(path, "DXF File", dropped);
    DxfConverter converter;
    converter.set_names(names.name.c_str(), names.directory.c_str(), ".pde");
    BString script(converter.output_path().c_str());
    if (!clear_import_target(script, dropped)) return false;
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
            say(format_text("DXF conversion failed :\n%s", path.c_str()));
            return false;
        }
        say("DXF Conversion Failed!");
    }
    return GUIcreatejob(script, job_type::kScript, false, false) != nullptr;
}

bool PageStack::import_model(const BString& path, bool dropped) {
    ImportNames names = import_names(path, "OBJ File", dropped);
    BStringVector objects, groups;
    if (ReadOBJ::read_group_names(path.c_str(), objects, groups) != 0) {
        say(dropped ? format_text("Open file failed :\n%s", path.c_str()) : std::string("Open file failed!"));
        return false;
    }
    BString script;
    script.assign_concat(names.directory.c_str(), names.name.c_str(), ".pde");
    if (!clear_import_target(script, dropped)) return false;
    if (ReadOBJ::write_script(script.c_str(), names.name.c_str(), objects, groups) != 0) {
        say("Automatic OBJ script generator failed!");
        return false;
    }
    return GUIcreatejob(script, job_type::kScript, false, false) != nullptr;
}
