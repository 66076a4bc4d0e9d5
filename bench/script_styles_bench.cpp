// The script editor's colouring over a 5,000-line descriptor (about 140 KB): the editor
// restyles the whole text from the start at every styling request, so one pass is also
// the colouring's cost of each keystroke. BM_StylePass styles the text as opened;
// BM_KeystrokeAtEnd styles it again after each character typed at its end. One run on a
// loaded 15-core machine gave 1.6 ms per pass, the same for a keystroke: the tokenizer
// alone, without the control's own work for the styles it is given.
#include <benchmark/benchmark.h>

#include <string>

#include "WxW/rules/script_styles.h"
#include "language/descriptor/pde_grammar.h"

namespace {

class TextSource : public StyleSource {
public:
    int length() const override { return static_cast<int>(text.size()); }
    int char_at(int position) const override {
        return position < length() ? static_cast<unsigned char>(text[position]) : 0;
    }
    std::string text;
};

class CountingSink : public StyleSink {
public:
    void style(int length, int) override { styled += length; }
    long styled = 0;
};

TextSource descriptor_lines(int lines) {
    const char* pattern[] = {"{ a note on the plate }\n", "TITLE 'Heated square plate'\n",
                             "  u = 3.5*x + sin(y) ! the heat source\n", "  div(grad(u)) + s = 0\n"};
    TextSource source;
    for (int i = 0; i < lines; ++i) source.text += pattern[i % 4];
    return source;
}

const KeywordSet& keywords() {
    static const KeywordSet set(pde_grammar::kSymbolNames[0], Parser::kNameLength, pde_grammar::kSymbolCount);
    return set;
}

void BM_StylePass(benchmark::State& state) {
    TextSource source = descriptor_lines(5000);
    EditToken tokens;
    CountingSink sink;
    for (auto _ : state) style_script(tokens, source, keywords(), sink);
    state.counters["bytes"] = source.length();
}
BENCHMARK(BM_StylePass)->Unit(benchmark::kMillisecond);

void BM_KeystrokeAtEnd(benchmark::State& state) {
    TextSource source = descriptor_lines(5000);
    EditToken tokens;
    CountingSink sink;
    for (auto _ : state) {
        source.text.push_back('x');
        style_script(tokens, source, keywords(), sink);
    }
}
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMillisecond);

}  // namespace
