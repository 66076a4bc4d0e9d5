// Fuzz target over the descriptor lexer: the bytes become a descriptor (and, after a
// NUL byte, an include file "part.inc" beside it), read by PDEParserData::readsymbol to
// the end through includes, directives, coded text and every token class. The first
// byte picks options. Any RTException is an expected outcome (the lexer's parse errors,
// refused includes); a crash, hang or sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "language/descriptor/parse_fixture.h"

namespace {

constexpr int kTokenLimit = 5000;   // an input that includes its include file often ends here

const std::string& folder() { return fuzz_support::folder("lexer-fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    if (size == 0) return 0;
    uint8_t options = data[0];
    set_raiser_variant(options & 1 ? RaiserVariant::console : RaiserVariant::desktop);
    const uint8_t* text = data + 1;
    size_t length = size - 1;
    size_t split = 0;
    while (split < length && text[split] != 0) ++split;
    fuzz_support::write_file(folder() + "main.pde", text, split);
    bool has_include = split < length;
    fuzz_support::write_file(folder() + "part.inc", has_include ? text + split + 1 : text,
                             has_include ? length - split - 1 : 0);
    try {
        pde_test::FakeRun run;
        run.folder = folder();
        run.stage = options >> 4;
        PDEParserData parser_data(&run);
        parser_data.values.grow(4);
        if (options & 2) parser_data.disable_name("PLOTS");
        if (!parser_data.initialize((folder() + "main.pde").c_str())) return 0;
        for (int i = 0; i < kTokenLimit; ++i) {
            if (parser_data.readsymbol(1, 0) == 1) break;
            (void)parser_data.token_text();
            // A held name is classified again, as the parser does after a reduction.
            if ((options & 4) && parser_data.values[1].kind == 2) parser_data.readsymbol(1, 1);
        }
    } catch (const RTException&) {
        // lexical errors and refused includes end a parse; nothing else may
    }
    return 0;
}
