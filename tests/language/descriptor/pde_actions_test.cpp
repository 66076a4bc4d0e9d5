// The reduce-action table: every action number belongs to one family, every action the
// grammar's productions name has its routine, an action whose routine is not installed
// names itself and its family, and installing is checked.
#include "language/descriptor/pde_actions.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/tablegen/grammar_file.h"
#include "support/capture.h"

namespace {

std::string message_of_run(const PDEActionTable& table, int action) {
    PDEParserData data;
    PDEParser parser(data);
    data.values.grow(4);
    try {
        table.run(parser, action, &data.values[1], 0);
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(PDEActionTable, EveryActionBelongsToAFamily) {
    for (int a = 1; a <= PDEActionTable::kHighestAction; ++a) EXPECT_STRNE(PDEActionTable::family_name(a), "") << a;
    EXPECT_STREQ(PDEActionTable::family_name(0), "");
    EXPECT_STREQ(PDEActionTable::family_name(486), "");
    struct Case { int action; const char* family; };
    const Case cases[] = {
        {1, "end of the script"},
        {7, "no action of its own"},
        {45, "passing a value through \"=\" or \",\""},
        {420, "passing a value through \"=\" or \",\""},
        {421, "operators, primaries, constructors, strings, literals, relations, conditionals"},
        {438, "points and point functions"},
        {450, "SUM, ASK USER, REPEAT, ENDREPEAT, MINIMIZE/MAXIMIZE and VS variables"},
        {485, "SUM, ASK USER, REPEAT, ENDREPEAT, MINIMIZE/MAXIMIZE and VS variables"},
    };
    for (const auto& c : cases) EXPECT_STREQ(PDEActionTable::family_name(c.action), c.family) << c.action;
}

// A descriptor that reaches a production whose action has no routine stops with an
// internal error, so every action the grammar names is installed.
TEST(PDEActionTable, EveryActionTheGrammarNamesIsInstalled) {
    const std::set<int> not_built = {};
    const tablegen::GrammarFile grammar = tablegen::read_grammar_file(CALYDOR_DESCRIPTOR_GRAMMAR, 40);
    const PDEActionTable& program = PDEActionTable::program();
    std::set<int> missing;
    for (int p = 1; p <= grammar.production_count(); ++p) {
        int action = grammar.productions[p].action;
        if (action != 0 && !not_built.count(action) && !program.routine(action)) missing.insert(action);
    }
    std::string listed;
    for (int action : missing) listed += " " + std::to_string(action);
    EXPECT_EQ(listed, "") << "actions without a routine";
    for (int action : not_built) EXPECT_EQ(program.routine(action), nullptr) << action << " is built: take it off the list";
}

// The program's table is built from the families' installers without a fault; the
// actions not yet built raise the internal error naming themselves.
TEST(PDEActionTable, AnActionNotBuiltRaisesAnInternalErrorNamingIt) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    const PDEActionTable& program = PDEActionTable::program();
    EXPECT_NE(program.routine(7), nullptr);
    // The program's table with the TITLE action left out, as a build without it would be.
    PDEActionTable table;
    for (int a = 1; a <= PDEActionTable::kHighestAction; ++a)
        if (a != 19 && program.routine(a)) table.set(a, program.routine(a));
    std::string message = message_of_run(table, 19);
    EXPECT_NE(message.find("Reduce action 19 (VARIABLES paragraph, TITLE, variable declarations) is not "
                           "available in this build"),
              std::string::npos)
        << message;
    EXPECT_EQ(message_of_run(program, 7), "");
}

TEST(PDEActionTable, RefusesABadOrASecondRoutine) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    auto nothing = [](PDEParser&, PDEValue*, int) {};
    struct Case { int action; const char* fault; };
    const Case cases[] = {{0, "Reduce action 0 does not exist"}, {486, "Reduce action 486 does not exist"},
                          {5, "Reduce action 5 is installed twice"}};
    PDEActionTable table;
    table.set(5, nothing);
    for (const auto& c : cases) {
        try {
            table.set(c.action, nothing);
            ADD_FAILURE() << c.action;
        } catch (const RTException& e) {
            EXPECT_NE(std::string(e.message()).find(c.fault), std::string::npos) << e.message();
        }
    }
}
