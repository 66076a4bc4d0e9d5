// The descriptor parser over a generated 5000-line descriptor: definitions, equations,
// a long boundary path and plots, fed as terminals read ahead of the timed loop, with
// reduce actions that do nothing. Shows what the engine, the tables, the value stack
// and the dispatcher cost per parse, without the lexer and the actions' own work.
//     build/release/bench/pde_parser_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"

namespace {

// With the fixed lines these counts give 5003 lines: 2000 definitions, 2500 path lines counting
// LINE TO CLOSE, 490 plots and 13 others.
constexpr int kDefinitions = 2000;
constexpr int kPathLines = 2500;
constexpr int kPlots = 490;

// Every token must have blanks around it, since tokenize splits on white space alone: "sin(" would
// be taken as one identifier, and a title with a blank in it as two words.
std::string generated_descriptor() {
    std::ostringstream d;
    d << "TITLE 'bench'\nSELECT ngrid = 20\nCOORDINATES cartesian2\nVARIABLES u v\nDEFINITIONS\nk0 = 1\n";
    for (int i = 1; i < kDefinitions; ++i)
        d << "k" << i << " = 3.5 * x + sin ( y ) / ( 1 + u ^ 2 ) - k" << i - 1 << "\n";
    d << "EQUATIONS\nu : div ( k1 * grad ( u ) ) + v = 0\nv : div ( grad ( v ) ) - u = 0\n";
    d << "BOUNDARIES\nREGION 1\nSTART ( 0 , 0 )\n";
    // Odd i gives a line segment and even i a boundary value, so the path alternates between the
    // two and ends on a segment at i = 2499.
    for (int i = 1; i < kPathLines; ++i) {
        if (i % 2) d << "LINE TO ( " << i << " , 0.5 * " << i << " )\n";
        else d << "VALUE ( u ) = " << i << "\n";
    }
    d << "LINE TO CLOSE\nPLOTS\n";
    for (int i = 0; i < kPlots; ++i) d << "CONTOUR ( u * k" << i << " )\n";
    d << "END\n";
    return d.str();
}

// The terminals of a text of blank-separated words: keywords, punctuation, numbers,
// the built-in names below and identifiers.
struct Token {
    // The spelling is dropped, so the parser sees neither names nor numeric values, only the kind
    // of each token and its line.
    int terminal;
    int line;
};

std::vector<Token> tokenize(const std::string& text) {
    const std::map<std::string, int> punctuation = {
        {"(", pde_terminal::open_paren}, {")", pde_terminal::close_paren}, {"*", pde_terminal::times},
        {"+", pde_terminal::plus},       {",", pde_terminal::comma},       {"-", pde_terminal::minus},
        {"/", pde_terminal::divide},     {":", pde_terminal::colon},       {"=", pde_terminal::equal},
        {"^", pde_terminal::caret},
    };
    const std::map<std::string, int> names = {{"sin", pde_terminal::func_ident}, {"div", pde_terminal::func_ident},
                                              {"grad", pde_terminal::func_ident}};
    std::vector<Token> tokens;
    std::istringstream lines(text);
    std::string line, word;
    for (int l = 1; std::getline(lines, line); ++l) {
        std::istringstream words(line);
        while (words >> word) {
            // Words that no test below matches stay identifiers, such as u, ngrid or k12. Keywords
            // are looked up only for words with a capital first letter; 20 becomes an integer and
            // 3.5 a real.
            int t = pde_terminal::identifier;
            if (auto p = punctuation.find(word); p != punctuation.end()) t = p->second;
            else if (auto n = names.find(word); n != names.end()) t = n->second;
            else if (word.front() == '\'') t = pde_terminal::string;
            else if (std::isdigit(static_cast<unsigned char>(word.front())))
                t = word.find('.') == std::string::npos ? pde_terminal::integer : pde_terminal::real;
            else if (std::isupper(static_cast<unsigned char>(word.front())) && pde_grammar::symbol_number(word.c_str()) > 0)
                t = pde_grammar::symbol_number(word.c_str());
            tokens.push_back({t, l});
        }
    }
    return tokens;
}

// Stands in for the lexer: readsymbol hands out the stored tokens in order, and rewind starts them
// again for the next parse.
class ReadAheadData : public PDEParserData {
public:
    explicit ReadAheadData(const std::vector<Token>& tokens) : tokens_(tokens) {}
    void rewind() { next_ = 0; }
    int readsymbol(int position, int flag) override {
        PDEValue& v = values[position];
        // A nonzero flag asks again for the symbol already in this slot, so no token is consumed.
        if (flag) return v.kind;
        v.clear();
        Token t = next_ < tokens_.size() ? tokens_[next_++] : Token{pde_terminal::eof, 0};
        v.kind = t.terminal;
        v.loc.set(nullptr, t.line, 1, t.line, 2);
        return t.terminal;
    }

private:
    // A reference, not a copy: the vector must outlive this object, as it does in the benchmark
    // below.
    const std::vector<Token>& tokens_;
    size_t next_ = 0;
};

void BM_ParseGeneratedDescriptor(benchmark::State& state) {
    const std::string text = generated_descriptor();
    const std::vector<Token> tokens = tokenize(text);
    PDEActionTable nothing;
    // Every action number from 1 up gets an empty function, so a reduction still goes through the
    // dispatcher but does no work of its own.
    for (int a = 1; a <= PDEActionTable::kHighestAction; ++a) nothing.set(a, [](PDEParser&, PDEValue*, int) {});
    ReadAheadData data(tokens);
    PDEParser parser(data);
    parser.set_actions(&nothing);
    for (auto _ : state) {
        // The last parse left the tokens used up; without this the next one would read eof at
        // once.
        data.rewind();
        parser.parse();
        // A refused text may end the parse early, and its time would then not stand for the whole
        // descriptor.
        if (parser.error()) state.SkipWithError("the generated descriptor was refused");
    }
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    state.counters["tokens"] = static_cast<double>(tokens.size());
    // The token count is that of one parse; the flag multiplies it by the iterations before
    // dividing by the time.
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseGeneratedDescriptor)->Unit(benchmark::kMillisecond);

}  // namespace
