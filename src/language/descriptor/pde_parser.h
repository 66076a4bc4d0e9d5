// PDEParser: the descriptor grammar bound to the table-driven LALR engine. It gives the
// engine the generated tables (pde_grammar.h), takes its tokens from the parse state's
// lexer, keeps the semantic values on the parse state's value stack, runs the reduce
// action of every production through the action table (pde_actions.h) and reports
// syntax errors in the descriptor language's words.
//
// One parser belongs to one parse state, which it names in its constructor; both stay
// with the run context for its later parses.
#pragma once

#include <cstdint>

#include "baselib/runtime/parser.h"

class PDEActionTable;
class PDEParserData;
struct PDEValue;

class PDEParser : public Parser {
public:
    static constexpr int kStackIncrement = 200;

    // Binds the grammar's tables and stores the parser in the parse state.
    explicit PDEParser(PDEParserData& data);
    ~PDEParser();
    PDEParser(const PDEParser&) = delete;
    PDEParser& operator=(const PDEParser&) = delete;

    // One parse of the descriptor (Parser::parse). A parse error at a place in an
    // include file or a TABLE file names that file before its line and column, which
    // are not the descriptor's.
    void parse();

    PDEParserData& data() { return *data_; }
    PDEValue& value(int position);
    // The action routines the reductions run: the program's table, unless a test
    // gives its own (null restores the program's).
    void set_actions(const PDEActionTable* actions);
    const PDEActionTable& actions() const { return *actions_; }

protected:
    int next_token(int position) override;
    void syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest_terminal) override;
    void resize_values(int capacity) override;
    void release_values() override;
    void copy_value(int to, int from) override;
    void clear_value(int position) override;
    // The value at to ends where the one at from ends (nothing when they are one).
    void merge_location(int to, int from) override;
    int stack_increment() override { return kStackIncrement; }
    // A held identifier that moved after a default reduction is classified again, so
    // that a name the reduction declared is read as what it has become.
    int reread_token(int position) override;
    // The dispatcher: runs the action of the production (1 to 485; 0 runs none), lets
    // the left side's value end where its last symbol ends, and clears the values of
    // the right side after the first.
    void reduce(int action, int first, int length_less_one) override;

private:
    PDEParserData* data_;
    const PDEActionTable* actions_;
};

namespace PDEParserActions {

// The syntax-error report: logs the state, the token and the first expected symbol,
// counts the error in the parse state and raises the parse error at the current token.
[[noreturn]] void rpterror(PDEParser& parser, int state, int token, const uint16_t* expected, int count,
                           int highest_terminal);

}  // namespace PDEParserActions
