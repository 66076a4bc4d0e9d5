// LalrTables: the LALR(1) parse tables of a grammar in the format of the parser engine
// (baselib/runtime/parser.h). The builder makes the LR(0) automaton, finds the LALR(1)
// lookaheads by propagation, resolves every shift/reduce conflict by shifting, folds
// each state whose only action is one reduction into shift-reduce entries of the states
// that lead to it, and gives every other state at most one default reduction, guarded
// by its lookahead set. Production 0 (the start symbol recognised in state 1) accepts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "language/descriptor/tablegen/grammar_file.h"

namespace tablegen {

constexpr int kSetWords = 8;                 // 256 lookahead bits per set
constexpr int kSetBits = kSetWords * 32;

struct TableState {
    int entry_count = 0;
    int reduce_count = 0;        // the first entries are shift-reduce entries
    int lookahead_set = 0;       // 0: no default reduction
    int default_production = 0;
    int first_entry = 0;         // counted from 0
};

using LookaheadSet = std::array<uint32_t, kSetWords>;

struct LalrTables {
    std::vector<TableState> states;        // from 1; element 0 is unused
    std::vector<int> entry_symbols;        // per state: shift-reduce entries, then shifts,
    std::vector<int> entry_values;         // each group ascending by symbol
    std::vector<LookaheadSet> lookahead_sets;   // from 1; element 0 is unused

    int lr0_states = 0;                    // before folding
    // Every (production, lookahead) on which a shift won, ascending.
    std::vector<std::pair<int, int>> shift_reduce;
    // Texts of what the engine's format cannot hold: reduce/reduce conflicts and states
    // that need more than one reduction. The tables are unusable when there are any.
    std::vector<std::string> faults;

    int state_count() const { return static_cast<int>(states.size()) - 1; }
    int set_count() const { return static_cast<int>(lookahead_sets.size()) - 1; }
    int entry_count() const { return static_cast<int>(entry_symbols.size()); }
};

// Symbol s of a lookahead set: bit 31 - (s mod 32) of word s / 32.
inline bool set_holds(const LookaheadSet& set, int symbol) {
    return (set[symbol / 32] >> (31 - symbol % 32)) & 1u;
}

// Builds the tables. Throws std::runtime_error when a terminal does not fit a set.
LalrTables build_lalr_tables(const GrammarFile& grammar);

}  // namespace tablegen
