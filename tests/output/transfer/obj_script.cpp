// obj_script: writes the starter descriptor of the OBJ model a user names beside it, as
// the desktop program's open and drop commands will: "obj_script part.obj" scans the
// model's names and writes part.pde in the model's folder, which Calydor8n then runs.
// Exit status 0 when written, 1 when the model's names cannot be read or the script
// cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "output/transfer/obj_import.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: obj_script MODEL.obj\n");
        return 2;
    }
    set_log_file(nullptr, false);
    find_thread_context(-1)->error_file = nullptr;
    set_default_error_file(nullptr);
    BString folder, name, extension;
    split_path(BString(argv[1]), folder, name, extension, '/');
    BStringVector objects, groups;
    if (ReadOBJ::read_group_names(argv[1], objects, groups) != 0) return 1;
    const std::string script = std::string(folder.c_str()) + name.c_str() + ".pde";
    if (ReadOBJ::write_script(script.c_str(), name.c_str(), objects, groups) != 0) return 1;
    std::printf("%s\n", script.c_str());
    return 0;
}
