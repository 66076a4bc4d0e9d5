// Fuzz target over the whole descriptor parse: the bytes are a descriptor, read by the
// parser and its reduce actions into a run context exactly as the parse stage of a job
// does. The first byte picks the error-report variant. Any RTException is an expected
// outcome (a parse error or a part not available in this build ends the parse); a
// crash, hang, leak or sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "baselib/runtime/rt_exception.h"
#include "fuzz_support.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "run/control_parse.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

const std::string& folder() { return fuzz_support::folder("parse-fuzz"); }

// The steps of the parse stage without a job thread.
void parse(const std::string& path) {
    PDEData run{nullptr, BString("main"), BString(folder().c_str()), 1, false};
    run.parse_link = make_stage<RunParseLink>(run);
    run.parser_data = make_stage<PDEParserData>(run.parse_link.get());
    run.parser_engine = make_stage<PDEParser>(*run.parser_data);
    PDEParserData& data = *run.parser_data;
    if (!data.initialize(path.c_str())) return;
    Control::preset(run);
    run.parse_link->symbol_nest().nest();
    data.files->reset(nullptr);
    data.token.set_file(data.files->current_file());
    try {
        run.parser_engine->parse();
    } catch (...) {
        pde_actions::release_value_trees(data.values);
        throw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    if (size == 0) return 0;
    set_raiser_variant(data[0] & 1 ? RaiserVariant::console : RaiserVariant::desktop);
    std::string path = folder() + "main.pde";
    fuzz_support::write_file(path, data + 1, size - 1);
    try {
        parse(path);
    } catch (const RTException&) {
        // parse errors and parts not available in this build end a parse; nothing else may
    }
    return 0;
}
