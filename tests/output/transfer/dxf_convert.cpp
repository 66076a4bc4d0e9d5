// dxf_convert: converts the drawing a user names into the descriptor script beside it,
// as the desktop program's open and drop commands will: "dxf_convert part.dxf" writes
// part.pde in the drawing's folder, which Calydor8n then runs. The console shows the
// converter's warnings. Exit status 0 when converted, 1 after an error in the drawing
// (the script holds what was read) or a file that could not be opened, 2 for a wrong
// command line or a drawing refused whole.
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "output/transfer/dxf_converter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dxf_convert DRAWING.dxf\n");
        return 2;
    }
    // No process log or error files: the console shows what the user needs.
    set_log_file(nullptr, false);
    find_thread_context(-1)->error_file = nullptr;
    find_thread_context(-1)->job_log = nullptr;
    set_default_error_file(nullptr);
    BString folder, name, extension;
    split_path(BString(argv[1]), folder, name, extension, '/');
    DxfConverter converter;
    converter.set_names(name.c_str(), folder.c_str(), ".pde");
    try {
        int result = converter.convert();
        if (result == 0) std::printf("%s\n", converter.output_path().c_str());
        return result == 0 ? 0 : 1;
    } catch (const RTException& e) {
        std::printf("Error: %s\n", e.message() ? e.message() : "");
        return 2;
    }
}
