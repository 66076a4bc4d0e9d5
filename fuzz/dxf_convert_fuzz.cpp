// Fuzz target over the drawing converter: the bytes are a drawing in a folder of its
// own, converted into the script beside it (the merge-distance question takes the
// suggested value, as in the batch program). A refused drawing (an RTException, a
// non-zero result) is an expected outcome; a crash, hang, leak or sanitizer report is
// a fault, in particular any use of a count or an index the drawing gives.
#include <cstdint>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "fuzz_support.h"
#include "output/transfer/dxf_converter.h"

namespace {

const std::string& folder() { return fuzz_support::folder("dxf-fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    fuzz_support::write_file(folder() + "f.dxf", data, size);
    DxfConverter converter;
    converter.set_names("f", folder().c_str(), ".pde");
    try {
        (void)converter.convert();
    } catch (const RTException&) {
        // more texts than the converter holds
    }
    return 0;
}
