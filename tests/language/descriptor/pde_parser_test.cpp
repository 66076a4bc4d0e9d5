// The descriptor parser's binding to the engine: the reduce dispatcher's order of
// action, location merge and clearing, the held name classified again after a
// reduction, and section keywords reduced before the next token is read.
#include "language/descriptor/pde_parser.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"
#include "language/descriptor/pde_token_stream.h"

namespace {

// The dispatcher called directly on values set by hand.
class OpenParser : public PDEParser {
public:
    using PDEParser::PDEParser;
    using PDEParser::reduce;
};

struct DispatchFixture {
    PDEParserData data;
    OpenParser parser{data};
    pde_test::RecordingActions actions;

    DispatchFixture() {
        parser.set_actions(&actions.table);
        data.values.grow(8);
        for (int i = 1; i <= 4; ++i) {
            data.values[i].text = std::to_string(i).c_str();
            data.values[i].loc.set(nullptr, 1, 10 * i, 1, 10 * i + 2);
        }
    }
    const PDEValue& value(int i) const { return data.values[i]; }
};

}  // namespace

// An action runs, the left side's value then ends where the last right-side symbol
// ends, and the values after the first are cleared from the last down.
TEST(PDEParserDispatch, RunsTheActionMergesTheLocationAndClearsTheRest) {
    struct Case { int action; int n; int end_column; bool runs; };
    const Case cases[] = {
        {19, 2, 32, true},    // three symbols: ends where the third ends
        {19, 0, 12, true},    // one symbol: its place is kept
        {0, 2, 12, false},    // no action: the first value and its place stay
        {486, 1, 12, false},  // beyond the highest action: as no action
    };
    for (const auto& c : cases) {
        DispatchFixture f;
        pde_test::RecordingActions::log.clear();
        f.parser.reduce(c.action, 1, c.n);
        EXPECT_EQ(pde_test::RecordingActions::log.size(), c.runs ? 1u : 0u) << c.action;
        EXPECT_EQ(f.value(1).text, "1") << c.action;
        EXPECT_EQ(f.value(1).loc.start_column, 10) << c.action;
        EXPECT_EQ(f.value(1).loc.end_column, c.end_column) << c.action;
        for (int k = 2; k <= 1 + c.n; ++k) EXPECT_TRUE(f.value(k).text.empty()) << c.action << " " << k;
        EXPECT_EQ(f.value(2 + c.n).text, std::to_string(2 + c.n).c_str()) << c.action;
    }
}

TEST(PDEParserDispatch, AnActionNotBuiltEndsTheParseNamingIt) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    pde_test::TokenStreamData data;
    PDEParser parser(data);
    // The program's table with the TITLE action left out, as a build without it would be.
    const PDEActionTable& program = PDEActionTable::program();
    PDEActionTable table;
    for (int a = 1; a <= PDEActionTable::kHighestAction; ++a)
        if (a != 19 && program.routine(a)) table.set(a, program.routine(a));
    parser.set_actions(&table);
    data.set_text("TITLE 'flow' END");
    try {
        parser.parse();
        ADD_FAILURE() << "accepted";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("Reduce action 19 ("), std::string::npos) << e.message();
    }
}

TEST(PDEParser, BindsTheGrammarAndItsParseState) {
    pde_test::TokenStreamData data;
    {
        PDEParser parser(data);
        EXPECT_EQ(data.parser, &parser);
        EXPECT_STREQ(parser.grammar_name(), "PDE");
        EXPECT_EQ(parser.counts().states, 960);
        EXPECT_EQ(parser.counts().highest_terminal, 236);
        EXPECT_STREQ(parser.symbol_name(292), "<parameter.definition");
    }
    EXPECT_EQ(data.parser, nullptr);
}

// In "DEFINITIONS a = 1 q = 2" the definition of a is reduced while q is the held
// lookahead. When q has meanwhile become a built-in function name, it is read as one.
TEST(PDEParser, AHeldNameIsClassifiedAgainAfterAReduction) {
    struct Case { bool declared; int production; };
    const Case cases[] = {{false, 149}, {true, 144}};   // <identifier> = ... ; <func.ident> = ...
    for (const auto& c : cases) {
        pde_test::StreamParser p;
        if (c.declared) p.data.declared_later["q"] = pde_terminal::func_ident;
        ASSERT_TRUE(p.parse("DEFINITIONS a = 1 q = 2 END"));
        EXPECT_FALSE(p.data.rereads.empty());
        auto reduced = p.productions();
        EXPECT_EQ(std::count(reduced.begin(), reduced.end(), 149), c.declared ? 1 : 2);
        EXPECT_EQ(p.reduced(144), c.declared);
    }
}

// The keyword's action runs before the lexer is asked for the token after it.
TEST(PDEParser, SectionKeywordsReduceBeforeTheNextTokenIsRead) {
    struct Case { const char* text; int production; size_t tokens_read; };
    const Case cases[] = {
        {"DEFINITIONS a = 1 END", 128, 1},
        {"EQUATIONS u = 0 END", 269, 1},
        {"INITIAL VALUES u = 0 END", 239, 2},
        {"VARIABLES u REPEAT i = 1 TO 3 v ENDREPEAT END", 819, 10},
        {"PLOTS CONTOUR ( u ) END", 501, 1},
    };
    for (const auto& c : cases) {
        pde_test::StreamParser p;
        ASSERT_TRUE(p.parse(c.text)) << c.text;
        bool found = false;
        for (const auto& r : pde_test::RecordingActions::log) {
            if (r.production != c.production) continue;
            found = true;
            EXPECT_EQ(r.tokens_read, c.tokens_read) << c.text;
        }
        EXPECT_TRUE(found) << c.text;
    }
}

// A parse deeper than the stack increment grows the stacks and keeps every value.
TEST(PDEParser, DeepNestingGrowsTheStacks) {
    std::string text = "DEFINITIONS a =";
    const int depth = 3 * PDEParser::kStackIncrement;
    for (int i = 0; i < depth; ++i) text += " (";
    text += " 1";
    for (int i = 0; i < depth; ++i) text += " )";
    pde_test::StreamParser p;
    EXPECT_TRUE(p.parse(text + " END"));
}
