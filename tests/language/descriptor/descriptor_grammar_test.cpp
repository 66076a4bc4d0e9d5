// The descriptor grammar's data file: its symbols, productions, actions and the
// shift/reduce conflicts it declares, and the reader's refusal of malformed files.
#include "language/descriptor/tablegen/grammar_file.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace {

// The longest symbol name the reader is asked to accept. The malformed case with a 48-character
// name relies on this limit being below 48.
constexpr int kNameLength = 40;

// The grammar is read on the first call and kept for the later ones, so the tests share one
// constant copy. If reading throws, the static stays uninitialised and the next call reads the
// file again.
const tablegen::GrammarFile& grammar() {
    static const tablegen::GrammarFile g = tablegen::read_grammar_file(CALYDOR_DESCRIPTOR_GRAMMAR, kNameLength);
    return g;
}

// Joins the names with single spaces and none in front, the form in which the expected right sides
// are written. The symbol numbers are looked up in the shared grammar, so the production must come
// from it.
std::string right_side(const tablegen::GrammarProduction& p) {
    std::string text;
    for (int s : p.right) text += (text.empty() ? "" : " ") + grammar().names[s];
    return text;
}

}  // namespace

TEST(DescriptorGrammar, HasItsSymbolsProductionsAndActions) {
    const auto& g = grammar();
    // The counts hang together: symbols run from 0 to 462, terminals end at 236, and 237 to 462
    // gives the 226 nonterminals. Adding a symbol therefore moves several of these numbers at
    // once.
    EXPECT_EQ(g.symbol_count(), 463);
    EXPECT_EQ(g.highest_terminal, 236);
    EXPECT_EQ(g.nonterminal_count(), 226);
    EXPECT_EQ(g.production_count(), 827);
    EXPECT_EQ(g.highest_action(), 485);
    EXPECT_EQ(g.expected_states, 960);
    EXPECT_EQ(g.names[g.start], "<descriptor>");
    EXPECT_EQ(g.start, 237);
    EXPECT_EQ(g.end_marker, 1);
}

TEST(DescriptorGrammar, SymbolsHaveTheirNumbers) {
    struct Case { int number; const char* name; };
    const Case cases[] = {
        {0, "<empty>"},      {1, "<eof>"},         {2, "<identifier>"},         {12, "<(>"},
        {33, "<power>"},     {40, "<func.ident>"}, {43, "<string.ident>"},      {44, "ACUMESH"},
        {118, "@GRIDSIZE"},  {160, "OFF"},         {232, "<conic.seg>"},        {236, "TODEGREES"},
        {237, "<descriptor>"}, {292, "<parameter.definition"}, {461, "<vs.vars>"}, {462, "<vs.var>"},
    };
    // Names are matched in full, brackets included, so the name for 292 is written without a
    // closing one.
    for (const auto& c : cases) EXPECT_EQ(grammar().find(c.name), c.number) << c.name;
}

TEST(DescriptorGrammar, ProductionsHaveTheirSidesAndActions) {
    struct Case { int number; const char* left; const char* right; int action; };
    const Case cases[] = {
        {1, "<descriptor>", "<paragraphs> <end_key>", 1},
        {9, "<junk>", "<eof>", 0},
        {128, "<definitions>", "DEFINITIONS", 66},
        {149, "<parameter.definition", "<identifier> <equal> <conditional>", 78},
        {158, "<parameter.definition",
         "<identifier> <equal> <tablemod> <tabulate.ref> <:> LIST <(> <simplex.list> <)>", 86},
        {696, "<vterm>", "<vterm> <timestimes> <vfactor>", 407},
        {766, "<primary>",
         "<func.ident> <(> <conditional> <,> <string.term> <,> <string.term> <,> <string.term> <)>", 447},
        {819, "<end.repeat>", "ENDREPEAT", 482},
        {827, "<vs.var>", "<identifier> <(> <simplex> <,> <simplex> <,> <simplex> <,> <simplex> <)>", 485},
    };
    for (const auto& c : cases) {
        // Productions are indexed by their own number, counted from 1.
        const auto& p = grammar().productions[c.number];
        EXPECT_EQ(grammar().names[p.left], c.left) << c.number;
        EXPECT_EQ(right_side(p), c.right) << c.number;
        EXPECT_EQ(p.action, c.action) << c.number;
    }
}

// The reduce dispatcher covers every action number; each of them belongs to a production.
TEST(DescriptorGrammar, EveryActionNumberIsRunBySomeProduction) {
    std::set<int> actions;
    // Starts at 1 because the productions are numbered from 1. Action 0 gets into the set through
    // productions such as number 9.
    for (int i = 1; i <= grammar().production_count(); ++i) actions.insert(grammar().productions[i].action);
    for (int a = 0; a <= 485; ++a) EXPECT_TRUE(actions.count(a)) << a;
}

TEST(DescriptorGrammar, DeclaresFiftyFiveConflictPairs) {
    // A conflict entry holds one production and a list of lookaheads, so the entries are flattened
    // into pairs. The set counts a repeated pair once.
    std::set<std::pair<int, int>> pairs;
    for (const auto& c : grammar().conflicts)
        for (int t : c.lookaheads) pairs.insert({c.production, t});
    EXPECT_EQ(pairs.size(), 55u);
    EXPECT_TRUE(pairs.count({1, grammar().find("<eof>")}));
    EXPECT_TRUE(pairs.count({806, grammar().find("ELSE")}));
    EXPECT_TRUE(pairs.count({333, grammar().find("ANTIPERIODIC")}));
}

TEST(GrammarFile, RefusesMalformedFiles) {
    const std::string head =
        "highest_terminal 2\nstart S\nend_marker <eof>\nsymbol 0 <empty>\nsymbol 1 <eof>\nsymbol 2 a\nsymbol 3 S\n";
    struct Case { const char* body; const char* fault; };
    const Case cases[] = {
        {"production 1 S -> a b action 1\n", ":8: unknown symbol 'b'"},
        {"production 2 S -> a action 1\n", ":8: production 2 out of order"},
        {"production 1 a -> S action 1\n", ":8: the left side 'a' is a terminal"},
        {"production 1 S -> a\n", ":8: 'action' is missing"},
        {"production 1 S -> action 1\n", ":8: a right side has 1 to 10 symbols"},
        {"symbol 5 T\n", ":8: symbol 5 out of order"},
        {"symbol 4 a_name_that_is_much_longer_than_forty_characters\n", "is too long"},
        {"symbol 4 T\nproduction 1 S -> a action 1\n", "nonterminal T has no production"},
        {"production 1 S -> a action 1\nconflict 1 S\n", ":9: the lookahead 'S' is not a terminal"},
        {"production 1 S -> a action x\n", ":8: 'x' is not a number"},
        {"grammar 1\n", ":8: unknown keyword 'grammar'"},
    };
    test_support::TempFolder folder;
    for (const auto& c : cases) {
        std::string path = folder.write("g.txt", head + c.body);
        try {
            tablegen::read_grammar_file(path, kNameLength);
            // Reached only if the reader did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const std::runtime_error& e) {
            // Looks for the fault anywhere in the message, so the text around it is free to
            // differ. An exception not derived from runtime_error would leave the loop and fail
            // the test.
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
}
