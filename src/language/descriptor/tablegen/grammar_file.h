// GrammarFile: a grammar read from its data file. Two forms are read:
//  - the numbered form of the descriptor grammar: numbered symbols, numbered productions
//    with their reduce actions, the shift/reduce conflicts the LALR(1) construction must
//    meet and the state count the tables must have;
//  - the named form of the small grammars (TABLE files, preferences): "%name",
//    "%namespace", "%terminals" and "%nonterminals" lines (symbols numbered in order,
//    the first nonterminal the start symbol, the first terminal the end marker), then
//    productions "left : right side... = Action", actions numbered by first use.
// The table generator builds its tables from one; the grammar tests read the same file.
// Plain standard C++: the generator runs at build time, before any library is built.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tablegen {

struct GrammarProduction {
    int number = 0;
    int left = 0;
    std::vector<int> right;
    int action = 0;   // 0: no action of its own
};

// A production that is not reduced on these lookaheads: the shift wins.
struct GrammarConflict {
    int production = 0;
    std::vector<int> lookaheads;
};

struct GrammarFile {
    std::vector<std::string> names;              // by symbol number, from 0
    int highest_terminal = 0;
    int start = 0;                               // the start symbol
    int end_marker = 0;                          // the lookahead at the end of the text
    int expected_states = 0;                     // 0: not given
    std::vector<GrammarProduction> productions;  // from 1; element 0 is unused
    std::vector<GrammarConflict> conflicts;
    std::map<std::string, int> numbers;          // symbol number by name
    // The named form only: the grammar's name, the namespace of its tables and the
    // action names by number (from 1; element 0 is unused).
    std::string grammar_name;
    std::string name_space;
    std::vector<std::string> action_names;

    int symbol_count() const { return static_cast<int>(names.size()); }
    int production_count() const { return static_cast<int>(productions.size()) - 1; }
    int nonterminal_count() const { return symbol_count() - 1 - highest_terminal; }
    bool is_terminal(int symbol) const { return symbol <= highest_terminal; }
    int highest_action() const;
    // The symbol's number, or -1.
    int find(const std::string& name) const;
};

// Reads and checks a grammar file. Throws std::runtime_error naming the file and line
// of the first fault (unknown keyword or symbol, numbers out of order, a name longer
// than max_name_length, a nonterminal without productions, an empty right side).
GrammarFile read_grammar_file(const std::string& path, int max_name_length);

}  // namespace tablegen
