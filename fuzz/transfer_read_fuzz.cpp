// Fuzz target over the TRANSFER reader: the bytes are a TRANSFER file, read into a
// stand-alone reader with its own mesh, then each field item is evaluated at the centre
// of every tenth cell. A refused file (the reader's integer exception, or an
// RTException) is an expected outcome; a crash, hang, leak or sanitizer report is a
// fault, in particular any write through a number of the file that indexes an array.
#include <cstdint>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "fuzz_support.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "output/transfer/transfer_reader.h"

namespace {

const std::string& folder() { return fuzz_support::folder("transfer-fuzz"); }

void evaluate_fields(const Transfer& reader) {
    Element element;
    element.attach(*reader.mesh);
    for (int c = 1; c <= reader.mesh->ncells; c += 10) {
        reader.mesh->load_element(element, c);
        for (int item = 1; item <= reader.nitems; ++item)
            if (reader.isfieldvar[static_cast<size_t>(item - 1)]) reader.load_tslice(element, item, c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    std::string path = folder() + "f.xfr";
    fuzz_support::write_file(path, data, size);
    Transfer reader(nullptr, nullptr);
    try {
        if (reader.open(path)) evaluate_fields(reader);
    } catch (int) {
        // the reader refused the file
    } catch (const RTException&) {
        // a mesh check or a part not available in this build refused it
    }
    return 0;
}
