// The named form of a grammar file, in which the TABLE and preferences grammars are
// written: symbols numbered in the order listed, the first nonterminal the start, actions
// numbered by first use; and the refusal of malformed files.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "language/descriptor/tablegen/grammar_file.h"
#include "language/descriptor/tablegen/lalr_tables.h"
#include "support/temp_folder.h"

namespace {

constexpr int kNameLength = 40;

// Adjacent literals join into one text, so each needs its own line break to end a line of the
// file. The terminals are spread over two directives to show that numbering carries on from one to
// the next, and comments stand both on their own line and after a production.
const char* const kListGrammar =
    "# a list of numbers, each maybe negated\n"
    "%name List\n"
    "%namespace list_grammar\n"
    "%terminals <eof> <integer>\n"
    "%terminals <minus> <plus>\n"
    "%nonterminals <list> <items> <item>\n"
    "<list> : <items> <eof> = End\n"
    "<items> : <item>\n"
    "<items> : <items> <item> = Add   # a trailing comment\n"
    "<item> : <integer> = Number\n"
    "<item> : <minus> <item> = Negate\n"
    "<item> : <plus> <integer> = Number\n";

// Goes through a real file because the reader takes a path. The grammar comes back by value, so it
// does not depend on the file once read.
tablegen::GrammarFile read_text(const test_support::TempFolder& folder, const std::string& text) {
    return tablegen::read_grammar_file(folder.write("g.grammar", text), kNameLength);
}

}  // namespace

TEST(SmallGrammar, NumbersSymbolsInOrderAndActionsByFirstUse) {
    test_support::TempFolder folder;
    const tablegen::GrammarFile g = read_text(folder, kListGrammar);
    EXPECT_EQ(g.grammar_name, "List");
    EXPECT_EQ(g.name_space, "list_grammar");
    // Number 0 is `<empty>`, which the file does not list. The seven listed symbols follow as 1 to
    // 7, which makes a count of 8: terminals 1 to 4, then the nonterminals, with the start at 5.
    const char* names[] = {"<empty>", "<eof>", "<integer>", "<minus>", "<plus>", "<list>", "<items>", "<item>"};
    ASSERT_EQ(g.symbol_count(), 8);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(g.names[s], names[s]);
    EXPECT_EQ(g.highest_terminal, 4);
    EXPECT_EQ(g.start, 5);
    EXPECT_EQ(g.end_marker, 1);

    // Holds the left symbol's number, the length of the right side and the action's number, 0 for
    // a production without one. The last row, {7, 2, 3}, is `<item> : <plus> <integer>`: it names
    // Number again and so gets the 3 given at that name's first use.
    struct Case { int left; size_t right; int action; };
    const Case productions[] = {{5, 2, 1}, {6, 1, 0}, {6, 2, 2}, {7, 1, 3}, {7, 2, 4}, {7, 2, 3}};
    ASSERT_EQ(g.production_count(), 6);
    // Productions are numbered from 1, while the expected rows start at index 0, hence the `p -
    // 1`.
    for (int p = 1; p <= 6; ++p) {
        EXPECT_EQ(g.productions[p].number, p);
        EXPECT_EQ(g.productions[p].left, productions[p - 1].left) << p;
        EXPECT_EQ(g.productions[p].right.size(), productions[p - 1].right) << p;
        EXPECT_EQ(g.productions[p].action, productions[p - 1].action) << p;
    }
    const char* actions[] = {"", "End", "Add", "Number", "Negate"};
    // Entry 0 stands for "no action", so four names make a list of five and the highest action is
    // 4.
    ASSERT_EQ(g.action_names.size(), 5u);
    for (int a = 1; a < 5; ++a) EXPECT_EQ(g.action_names[a], actions[a]);
    EXPECT_EQ(g.highest_action(), 4);

    // The grammar read must also be usable: building its tables reports neither faults nor
    // shift/reduce conflicts.
    const tablegen::LalrTables t = tablegen::build_lalr_tables(g);
    EXPECT_TRUE(t.faults.empty()) << (t.faults.empty() ? "" : t.faults.front());
    EXPECT_TRUE(t.shift_reduce.empty());
}

TEST(SmallGrammar, RefusesMalformedFiles) {
    const std::string head = "%name G\n%namespace g\n%terminals <eof> a\n";
    struct Case { const char* body; const char* fault; };
    const Case cases[] = {
        {"%nonterminals S\n%terminals b\nS : a <eof>\n", ":5: terminals after the nonterminals"},
        {"%nonterminals S\nS a <eof>\n", ":5: a production reads 'left : right side'"},
        {"%nonterminals S\nS : a <eof> = One Two\n", ":5: '=' is followed by one action name"},
        {"%nonterminals S\nS : b <eof>\n", ":5: unknown symbol 'b'"},
        {"%nonterminals S\na : S\n", ":5: the left side 'a' is a terminal"},
        {"%nonterminals S\nS : = Empty\n", ":5: a right side has 1 to 10 symbols"},
        {"%nonterminals S T\nS : a <eof>\n", "nonterminal T has no production"},
        {"%nonterminals S\n%grammar x\n", ":5: unknown directive '%grammar'"},
        {"%nonterminals S a\n", ":4: symbol name 'a' given twice"},
        {"S : a <eof>\n", "unknown symbol 'S'"},
    };
    test_support::TempFolder folder;
    for (const auto& c : cases) {
        // The fault is looked for inside the message, leaving open what stands before it. A file
        // that is accepted is recorded as a failure without ending the loop, so the remaining
        // cases still run.
        try {
            read_text(folder, head + c.body);
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.body << " -> " << e.what();
        }
    }
}
