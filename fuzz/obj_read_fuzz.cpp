// Fuzz target over the OBJ model reader: the bytes are a model file, read into a model
// (vertices, face runs, names) and scanned for the starter script's names; the script
// is then written from those names. A refused file (false, result 1) and the internal
// error of a vertex number out of range are expected outcomes; a crash, hang or
// sanitizer report is a fault, and so is a face that names a vertex the model lacks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "output/transfer/obj_import.h"
#include "fuzz_support.h"

namespace {

const std::string& folder() { return fuzz_support::folder("obj-fuzz"); }

// Every triangle the reader kept names vertices it has.
void check_faces(const OBJData& data) {
    for (const OBJFaceList& list : data.face_lists)
        for (const auto& t : list.triangles)
            for (int v : t)
                if (v < 1 || v > data.vertices.length()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    const std::string path = folder() + "m.obj";
    fuzz_support::write_file(path, data, size);
    OBJData model(nullptr);
    try {
        if (ReadOBJ::read_obj(model, path.c_str(), nullptr, TextLoc{})) check_faces(model);
    } catch (const RTException&) {
        // a vertex number out of range ends the reading
    }
    BStringVector objects, groups;
    if (ReadOBJ::read_group_names(path.c_str(), objects, groups) == 0)
        ReadOBJ::write_script((folder() + "m.pde").c_str(), "m", objects, groups);
    return 0;
}
