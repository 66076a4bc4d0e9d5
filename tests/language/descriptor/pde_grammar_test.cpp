// The descriptor grammar's generated parse tables, and the table generator on small
// grammars: conflicts resolved by shifting, reduce/reduce conflicts and states that
// would need two reductions reported, single-reduction states folded.
#include "language/descriptor/pde_grammar.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "language/descriptor/tablegen/grammar_file.h"
#include "language/descriptor/tablegen/lalr_tables.h"
#include "support/temp_folder.h"

namespace {

const tablegen::GrammarFile& grammar() {
    static const tablegen::GrammarFile g = tablegen::read_grammar_file(CALYDOR_DESCRIPTOR_GRAMMAR, 40);
    return g;
}

const ParserState& state(int s) { return pde_grammar::kStates[s]; }
int entry_symbol(int s, int i) { return pde_grammar::kEntrySymbols[state(s).first_entry + i]; }
int entry_value(int s, int i) { return pde_grammar::kEntryValues[state(s).first_entry + i]; }

// The productions some state reduces by default, after reading a lookahead.
std::set<int> default_productions() {
    std::set<int> found;
    for (int s = 1; s <= pde_grammar::kCounts.states; ++s)
        if (state(s).lookahead_set) found.insert(state(s).default_production);
    return found;
}

bool set_holds(int set, int symbol) {
    uint32_t word = pde_grammar::kLookaheadSets[Parser::kSetWords * (set - 1) + symbol / 32];
    return (word >> (31 - symbol % 32)) & 1u;
}

bool has_shift_reduce_entry(int symbol, int production) {
    for (int s = 1; s <= pde_grammar::kCounts.states; ++s)
        for (int i = 0; i < state(s).reduce_count; ++i)
            if (entry_symbol(s, i) == symbol && entry_value(s, i) == production) return true;
    return false;
}

}  // namespace

TEST(PDEGrammarTables, CountsAreThoseOfTheGrammar) {
    const ParserCounts& c = pde_grammar::kCounts;
    EXPECT_EQ(c.states, 960);
    EXPECT_EQ(c.productions, pde_grammar::kProductionCount);
    EXPECT_EQ(c.nonterminals, 226);
    EXPECT_EQ(c.words_per_set, 8);
    EXPECT_EQ(c.highest_action, pde_grammar::kHighestAction);
    EXPECT_EQ(c.highest_terminal, pde_grammar::kHighestTerminal);
    EXPECT_EQ(c.highest_symbol, pde_grammar::kSymbolCount - 1);
    EXPECT_EQ(grammar().names[pde_grammar::kStartSymbol], "<descriptor>");
}

TEST(PDEGrammarTables, HoldTheGrammarFilesSymbolsAndProductions) {
    ASSERT_EQ(grammar().symbol_count(), pde_grammar::kSymbolCount);
    for (int s = 0; s < pde_grammar::kSymbolCount; ++s) EXPECT_EQ(pde_grammar::kSymbolNames[s], grammar().names[s]);
    for (int p = 1; p <= pde_grammar::kProductionCount; ++p) {
        const ParserProduction& row = pde_grammar::kProductions[p];
        EXPECT_EQ(row.action, grammar().productions[p].action) << p;
        EXPECT_EQ(row.length, grammar().productions[p].right.size()) << p;
        EXPECT_EQ(row.left, grammar().productions[p].left) << p;
    }
}

TEST(PDEGrammarTables, TerminalNumbersNameTheirSymbols) {
    struct Case { int terminal; const char* name; };
    const Case cases[] = {
        {pde_terminal::eof, "<eof>"},           {pde_terminal::identifier, "<identifier>"},
        {pde_terminal::real, "<float>"},        {pde_terminal::sharp, "<sharp>"},
        {pde_terminal::open_paren, "<(>"},      {pde_terminal::close_paren, "<)>"},
        {pde_terminal::colon, "<:>"},           {pde_terminal::open_bracket, "<[>"},
        {pde_terminal::close_bracket, "<]>"},   {pde_terminal::caret, "<^>"},
        {pde_terminal::divdiv, "<divdiv>"},     {pde_terminal::func_ident, "<func.ident>"},
        {pde_terminal::ufunc_ident, "<ufunc.ident>"}, {pde_terminal::string_ident, "<string.ident>"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(pde_grammar::kSymbolNames[c.terminal], c.name);
        EXPECT_EQ(pde_grammar::symbol_number(c.name), c.terminal);
    }
    EXPECT_EQ(pde_grammar::symbol_number("ACUMESH"), pde_terminal::last_special + 1);
    EXPECT_EQ(pde_grammar::symbol_number("NO_SUCH_SYMBOL"), -1);
}

// Per state: shift-reduce entries first, then shifts, each ascending by symbol; entries
// consecutive from state to state; shift-reduce values are productions, shift values
// states; a default reduction always has its lookahead set of terminals.
TEST(PDEGrammarTables, StatesHaveTheEnginesLayout) {
    const ParserCounts& c = pde_grammar::kCounts;
    int next_entry = 0;
    for (int s = 1; s <= c.states; ++s) {
        const ParserState& row = state(s);
        EXPECT_EQ(row.first_entry, next_entry) << s;
        next_entry += row.entry_count;
        ASSERT_LE(row.reduce_count, row.entry_count) << s;
        for (int i = 1; i < row.entry_count; ++i) {
            if (i == row.reduce_count) continue;   // the shifts start again from the lowest symbol
            EXPECT_LT(entry_symbol(s, i - 1), entry_symbol(s, i)) << s;
        }
        for (int i = 0; i < row.entry_count; ++i) {
            bool shift_reduce = i < row.reduce_count;
            int limit = shift_reduce ? c.productions : c.states;
            EXPECT_TRUE(entry_value(s, i) >= (shift_reduce ? 0 : 1) && entry_value(s, i) <= limit) << s;
        }
        EXPECT_EQ(row.lookahead_set == 0, row.default_production == 0) << s;
        EXPECT_LE(row.lookahead_set, c.lookahead_sets) << s;
    }
    EXPECT_EQ(next_entry + 1, c.entries_plus_one);
    for (int k = 1; k <= c.lookahead_sets; ++k)
        for (int symbol = c.highest_terminal + 1; symbol < Parser::kSetBits; ++symbol)
            EXPECT_FALSE(set_holds(k, symbol)) << "set " << k << " symbol " << symbol;
}

// Recognising <descriptor> in state 1 accepts: the only entry whose value is the
// accept production 0.
TEST(PDEGrammarTables, TheStartSymbolAcceptsInStateOne) {
    int accepts = 0;
    for (int s = 1; s <= pde_grammar::kCounts.states; ++s)
        for (int i = 0; i < state(s).reduce_count; ++i)
            if (entry_value(s, i) == 0) {
                ++accepts;
                EXPECT_EQ(s, 1);
                EXPECT_EQ(entry_symbol(s, i), pde_grammar::kStartSymbol);
            }
    EXPECT_EQ(accepts, 1);
}

// Section keywords whose actions change how the next token is read reduce as soon as
// they are shifted. BOUNDARIES cannot: IMPORT may follow it, so its production is a
// default reduction on the next token.
TEST(PDEGrammarTables, SectionKeywordsReduceWithoutALookahead) {
    struct Case { const char* keyword; int production; };
    const Case cases[] = {{"DEFINITIONS", 128}, {"EQUATIONS", 269}, {"VALUES", 239}, {"VALUE", 240},
                          {"ENDREPEAT", 819},   {"PLOTS", 501},     {"MONITORS", 502}};
    const std::set<int> defaults = default_productions();
    for (const auto& c : cases) {
        EXPECT_TRUE(has_shift_reduce_entry(pde_grammar::symbol_number(c.keyword), c.production)) << c.keyword;
        EXPECT_FALSE(defaults.count(c.production)) << c.keyword;
    }
    EXPECT_TRUE(defaults.count(328));   // <boundary.SBCs> -> BOUNDARIES
}

namespace {

tablegen::LalrTables tables_of(const std::string& text) {
    test_support::TempFolder folder;
    return tablegen::build_lalr_tables(tablegen::read_grammar_file(folder.write("g.txt", text), 40));
}

// Symbols 1 <eof>, 2 if, 3 else, 4 x, 5 y, 6 z; nonterminals from 7.
const char* const kSmallHead =
    "highest_terminal 6\nstart S\nend_marker <eof>\n"
    "symbol 0 <empty>\nsymbol 1 <eof>\nsymbol 2 if\nsymbol 3 else\nsymbol 4 x\nsymbol 5 y\nsymbol 6 z\n"
    "symbol 7 S\nsymbol 8 A\nsymbol 9 B\n";

}  // namespace

TEST(TableGenerator, ShiftsOnTheDanglingElse) {
    auto t = tables_of(std::string(kSmallHead) +
                       "production 1 S -> if S action 1\nproduction 2 S -> if S else S action 2\n"
                       "production 3 S -> x action 3\nproduction 4 A -> x action 0\nproduction 5 B -> x action 0\n");
    EXPECT_TRUE(t.faults.empty());
    EXPECT_EQ(t.shift_reduce, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST(TableGenerator, ReportsWhatTheEnginesFormatCannotHold) {
    struct Case { const char* productions; const char* fault; };
    const Case cases[] = {
        {"production 1 S -> A action 0\nproduction 2 S -> B action 0\n"
         "production 3 A -> x action 0\nproduction 4 B -> x action 0\n",
         "reduce/reduce conflict between productions 3 and 4"},
        {"production 1 S -> A y action 0\nproduction 2 S -> B z action 0\n"
         "production 3 A -> x action 0\nproduction 4 B -> x action 0\n",
         "a state needs 2 reductions"},
    };
    for (const auto& c : cases) {
        auto t = tables_of(std::string(kSmallHead) + c.productions);
        ASSERT_FALSE(t.faults.empty()) << c.fault;
        EXPECT_EQ(t.faults[0], c.fault);
    }
}

// S -> x y | x S z: after x the state shifts y or x or S, so it stays; y and z lead to
// states that only reduce and become shift-reduce entries, and S in state 1 accepts.
TEST(TableGenerator, FoldsSingleReductionStates) {
    auto t = tables_of(std::string(kSmallHead) +
                       "production 1 S -> x y action 1\nproduction 2 S -> x S z action 2\n"
                       "production 3 A -> x action 0\nproduction 4 B -> x action 0\n");
    ASSERT_TRUE(t.faults.empty());
    EXPECT_EQ(t.lr0_states, 6);
    ASSERT_EQ(t.state_count(), 3);   // start, after x, after x S
    auto entries = [&](int s) {
        std::vector<std::pair<int, int>> list;
        for (int i = 0; i < t.states[s].entry_count; ++i)
            list.push_back({t.entry_symbols[t.states[s].first_entry + i], t.entry_values[t.states[s].first_entry + i]});
        return list;
    };
    EXPECT_EQ(t.states[1].reduce_count, 1);
    EXPECT_EQ(entries(1), (std::vector<std::pair<int, int>>{{7, 0}, {4, 2}}));
    EXPECT_EQ(t.states[2].reduce_count, 1);
    EXPECT_EQ(entries(2), (std::vector<std::pair<int, int>>{{5, 1}, {4, 2}, {7, 3}}));
    EXPECT_EQ(entries(3), (std::vector<std::pair<int, int>>{{6, 2}}));
    EXPECT_EQ(t.set_count(), 0);
}
